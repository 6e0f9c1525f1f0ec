#pragma once
// The base of the application's windows. On top of the borderless base
// window it themes the caption bar and its buttons (help, language,
// read-only), translates the form's controls from the translator table,
// routes control hints into the status bar, builds button panels and tab
// sets, follows a change of pixel density, and on destruction stops the
// form's own "manualthread" threads and forgets its registry entries.
//
// A C++ constructor runs before the descendant has built its controls, so
// the part of the creation that works on them (translation, hint routing,
// styling) is Loaded(): descendants call it at the end of their
// constructor, and the first show runs it when they did not.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "controls/UlvekBaseForm.h"
#include "data/base/UlvekColors.h"
#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"
#include "platform/Seams.h"

class QMenu;

namespace ulvek {

// Where a form's window position is kept (the window-position helpers); the
// null object keeps nothing.
class IFormPositionStore {
 public:
  static constexpr const char* kSeamName = "FormPositionStore";
  class TNull;
  virtual ~IFormPositionStore() = default;
  // Restores the saved position of a key on the form; false when none was saved.
  virtual bool Load(QWidget* form, const RawUTF8& key) = 0;
  virtual void Save(QWidget* form, const RawUTF8& key) = 0;
};
class IFormPositionStore::TNull final : public IFormPositionStore {
 public:
  bool Load(QWidget* form, const RawUTF8& key) override;
  void Save(QWidget* form, const RawUTF8& key) override;
};

class TUlvekAppForm : public TUlvekBaseForm {
  Q_OBJECT
 public:
  // positionKey: the key of the saved window position; empty: none.
  explicit TUlvekAppForm(QWidget* parent = nullptr, const RawUTF8& positionKey = {});
  ~TUlvekAppForm() override;

  // Creates a form of type T translated or not (not: it copies the main
  // form's help caption); the next form is translated again.
  template <class T, class... Args>
  static T* CreateTranslated(bool translate, Args&&... args) {
    TranslateNextForm() = translate;
    T* form = new T(std::forward<Args>(args)...);
    TranslateNextForm() = true;
    return form;
  }
  static bool& TranslateNextForm();

  // Translation, hint routing and styling of the built form (once).
  void Loaded();
  bool IsLoaded() const { return loaded_; }

  const RawUTF8 PositionKey;
  // The last key the form's key preview saw (before its controls), as a
  // virtual key code: 27 Escape aborts long loops; kLastKeyCancel is the
  // filter engine's own cancel mark and never comes from a key.
  static constexpr int kLastKeyCancel = 0xFFFF;
  int LastKey = 0;
  // The virtual key code of a Qt key (0 for keys without one).
  static int VirtualKeyOf(int qtKey);
  bool Translated = false;
  bool IsMainForm = false;
  bool AppBusy = false;
  bool InDPIChange = false;
  int64_t HelpContext = 0;
  std::function<void(TUlvekAppForm*)> OnBeforeDPIChange;
  std::function<void(TUlvekAppForm* scaled)> OnDPIChanged;
  std::function<void(TUlvekAppForm*)> OnAfterDPIChanged;

  // Styles the form, its status bar, top panel and button panel by the active theme.
  virtual void SetFormStyle();
  // A row of a table changed (the register grids apply it).
  virtual void RemoteUpdate(LoadData table, const TUpdateRecord& update);

  void ApplyPPI(int value) override;
  TUlvekQuickButton* CreateCaptionButton(int kind) override;

  void TranslateForm();
  void TranslateControls(const std::vector<QObject*>& controls);
  void SetBusy(bool flag) { AppBusy = flag; }
  // Marks edits, combo lists and check boxes (when the "Modified" setting is on).
  static void SetControlModified(QObject* control, bool flag);
  static void SetControlsModified(const std::vector<QObject*>& controls, bool flag);
  void CopyHelpCaption();
  void SizeHelpButton();
  // The hint of a control (a slider adds its position) into the message panel.
  void ShowHintInStatus(QObject* sender);
  void CaptionBarMouseMove();
  void RouteHintsToStatusBar();
  void HintInStatusBar(QObject* control);
  // A button panel with a sub-panel per width (the last one fills the rest).
  void AddUlvekPanel(const std::vector<int>& widths, bool spacer, int variant);
  // A tab set under the top panel; one name that is a JSON array gives the names.
  void AddTabSet(const std::vector<RawUTF8>& names, std::function<void()> onChange, QMenu* menu);
  void HelpButtonClick();

  // A change of the monitor's pixel density (answers 1, the message result).
  int DPIChanged(int newDpi);
  void ChangeDPI(int oldDpi, int newDpi);
  void FixupAfterScale(TUlvekAppForm* scaled);

  // The spacer panel of AddUlvekPanel, none without one.
  TLabelPanel* SpacerPanel() const { return spacer_; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void DecorateCaptionButton(int kind, TUlvekQuickButton* b);
  TUlvekColors Theme() const;

  bool translateOnCreate_ = true;
  bool loaded_ = false;
  bool positionLoaded_ = false;
  TLabelPanel* spacer_ = nullptr;
};

}  // namespace ulvek
