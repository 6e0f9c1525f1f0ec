#pragma once
// The registry of control data (what a control is bound to and how it sits
// in a responsive row), the builders of standard controls, the cache of PNG
// images presized to one edge, the translation of a form's controls from the
// translator table, and the routing of control hints into a status bar.
//
// The registry is a toolkit-side global (AllControls()): the data module is
// headless and holds no widgets, so the one registry lives here, created on
// first use and freed at program end. Main thread only.

#include <QImage>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

class QObject;
class QWidget;

namespace ulvek {

// The exact class of an object, not a descendant (classes without their own
// meta object included); false for none.
template <class T>
bool IsExactly(const QObject* o) {
  return o && typeid(*o) == typeid(T);
}

class TAllData;
class TBasicData;
class TSvgImageList;
class TThreadPool;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekPanel;
class TUlvekSVGButton;

// The data module's data-set registry and thread registry as the toolkit
// sees them; a test (or a program without a data module) may set its own.
TAllData* ToolkitAllData();
TThreadPool* ToolkitThreadPool();
// nullptr returns to the data module's.
void SetToolkitContext(TAllData* allData, TThreadPool* pool);

using TControlEvent = std::function<void(QObject* sender)>;

class TControlData {
 public:
  explicit TControlData(QObject* control);
  // Forgets the control; never frees it.
  ~TControlData() = default;
  TControlData(const TControlData&) = delete;
  TControlData& operator=(const TControlData&) = delete;

  // The nearest owner that is a window (a form); none without one.
  static QWidget* GetOwnerForm(const QObject* control);

  const QObject* Key = nullptr;  // the registered object (identity only)
  QPointer<QObject> Control;     // the same, none once it is gone
  const QObject* OwnerForm = nullptr;
  uint8_t ControlKind = 0;
  QString FieldName;
  int ActionArg2 = -1;
  int ActionArg1 = -1;
  bool Marked = false;
  int ActionArg3 = -1;
  RawUTF8 DataText;
  int Mode = 0;
  uint16_t Options = 0;
  RawUTF8 DataKey;
  TControlEvent Handler1, Handler2, Handler3, Handler4;
  uint8_t EditKind = 0;
  std::vector<QPointer<QWidget>> PrecedingControls;
  double WidthRatio = 0;
  int PlacementMode = 0;
  bool Stretch = false;
  bool AdjustWidth = false;
  uint8_t ActionType = 1;
  QString ExtraText;
  int SetFlags = 0;
  int ClearFlags = 0;
  // The pick state of a control (pick lists, language and list buttons).
  // The list, item type and item index live in the fields above under their
  // registry names; the accessors below give them the pick names.
  int PickResult = 0;  // modal result of the last pick (2 while a list is open, 3 cleared by key)
  bool ContinuePick = false;
  int PickViewFlags = 0;
  int64_t ItemID = 0;  // row ids exceed 32 bits; ActionArg2 keeps the low part

  uint8_t ListID() const { return ControlKind; }
  uint8_t ItemType() const { return ActionType; }
  int ItemIndex() const { return ActionArg1; }
  int& AddFlags() { return SetFlags; }
  int& RemoveFlags() { return ClearFlags; }
  // The pick callbacks in the four handler slots: before a pick list shows,
  // an item chosen, the value changed (or cleared), after the pick.
  TControlEvent& OnBeforePick() { return Handler1; }
  TControlEvent& OnSelect() { return Handler2; }
  TControlEvent& OnValueChange() { return Handler3; }
  TControlEvent& OnAfterPick() { return Handler4; }

  void SetKind(uint8_t kind);
  void SetFieldName(const QString& name);
  void SetAction(uint8_t kind, uint8_t actionType, int a1, int a2, int a3);
  // The list, item type, item index and item id of a pick (ActionArg1 the
  // index, ActionArg2 the id's low 32 bits, ItemID the whole id).
  void SetPickAction(uint8_t listId, uint8_t itemType, int itemIndex, int64_t itemId);
  void SetFieldInfo(const RawUTF8& dataText, const QString& fieldName, const QString& extraText);
  void SetPrecedingControls(const std::vector<QWidget*>& controls, bool stretch);
  // Only for an exact edit, SVG button, combo list or check box that has a parent.
  void SetRelativeWidth(int mode);
  // Puts the control after its visible preceding controls (gap i after
  // control i, margin beyond the gaps given) and, with AdjustWidth, sizes it.
  void PlaceControl(int margin, const std::vector<int>& gaps);

 private:
  void UpdateDataKey();
};

class TAllControls {
 public:
  TAllControls() = default;
  TAllControls(const TAllControls&) = delete;
  TAllControls& operator=(const TAllControls&) = delete;

  // The entry index of a component, -1 when absent (newest entries first).
  int IndexOf(const QObject* component);
  int IndexOfOrAdd(QObject* component);
  // The entry of a component, registered on first use; never none.
  TControlData* GetObject(QObject* component);
  // The entry of a field name: the newest form's entries first, then all.
  TControlData* GetObjects(const QString& fieldName) const;
  // A form removes every entry it owns; any other component its own entry.
  void RemoveControls(const std::vector<const QObject*>& components);
  void RemoveFormControls(const QObject* form);
  // Every control of the form gets SetRelativeWidth(1) (registering it).
  void SetRelativeWidths(QWidget* form);

  int Count() const { return static_cast<int>(items_.size()); }
  TControlData* Item(int index) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<TControlData>> items_;
  const QObject* cached_ = nullptr;
  int cachedIndex_ = -1;
};

// The program's one registry (created on first use, freed at program end).
TAllControls& AllControls();

// ----- standard controls -------------------------------------------------------

// What the table views add to a new edit (type, argument); nothing until they exist.
class IEditSetup {
 public:
  static constexpr const char* kSeamName = "EditSetup";
  class TNull;
  virtual ~IEditSetup() = default;
  virtual void SetupEdit(TUlvekEdit* edit, int type, int argument) = 0;
};
class IEditSetup::TNull final : public IEditSetup {
 public:
  void SetupEdit(TUlvekEdit* edit, int type, int argument) override;
};

class TStaticControlAction {
 public:
  TStaticControlAction() = delete;
  static TUlvekSVGButton* CreateSVGButton(const QString& name, QWidget* parent, QObject* owner = nullptr);
  static TUlvekPanel* CreateButtonBar(const std::vector<TUlvekSVGButton*>& buttons, QWidget* groupBox);
  static TUlvekEdit* CreateEdit(const QString& name, const QString& text, QWidget* parent, QObject* owner = nullptr);
  static TUlvekGroupBox* CloneGroupBox(TUlvekGroupBox* box, bool visible);
  static void SetPanelButtonsHover(TUlvekPanel* panel);
  static void SetButtonsHover(const std::vector<QWidget*>& controls);
  // The one-pixel shift of a hovered button and its undoing.
  static void ButtonMouseEnter(QWidget* sender);
  static void ButtonMouseLeave(QWidget* sender);
};

// ----- images -------------------------------------------------------------------

// PNG images kept at one edge length: an image whose height and width both
// differ from the size is scaled to size x size when it is loaded.
class TPresizedImageList {
 public:
  explicit TPresizedImageList(int size);
  int Size() const { return size_; }
  // Where named images are read from: prefix + name + ".png".
  QString ResourcePrefix = QStringLiteral(":/png/");
  // The image of a name, loading it first when needed; none when it is not
  // there. A missing resource throws std::runtime_error.
  QImage* GetObjectPNG(const QString& name);
  // Loads the names not loaded yet (size 0: the list's size); an empty name
  // reserves an empty image. A missing resource throws std::runtime_error.
  void LoadImages(const std::vector<QString>& names, int size = 0);
  int Count() const { return static_cast<int>(images_.size()); }
  int IndexOf(const QString& name) const;

 private:
  int size_;
  std::map<QString, int> index_;
  std::vector<std::unique_ptr<QImage>> images_;
};

// Index of the first image named so, ignoring case; -1 when absent.
int IndexOfSVGImage(const TSvgImageList& list, const QString& name);

// ----- translation and hints ----------------------------------------------------

// The translation kind of a component by its exact class; 0: not translated.
int TranslationKind(const QObject* component);
// A translator row of the controls ("typ" 2).
struct TTranslatorTexts {
  QString T, H, E;
};
using TTranslatorRows = std::map<RawUTF8, TTranslatorTexts>;
// The control rows of a translator data set; empty when it has none.
TTranslatorRows ReadTranslatorRows(TBasicData* translator);
// Translates one component from the rows by its name (without its trailing
// digits when such a row exists, else by its full name).
void TranslateComponent(QObject* component, int kind, const TTranslatorRows& rows);
// Translates the form's components (controls empty) or the given controls
// from the translator rows of kind "2"; false when the table has none.
bool TranslateComponents(QWidget* form, TBasicData* translator, const std::vector<QObject*>& controls = {});

// A hint handler bound to a form: called with the control under the mouse.
using TStatusHintHandler = std::function<void(QWidget* form, QObject* sender)>;
// Mouse moves over the control call the handler (bound to the form) and its
// tooltip stays hidden; nothing for none or for a menu item.
void SetStatusHint(QObject* control, TStatusHintHandler handler, QWidget* form);
// The same for every widget of the form that has a hint.
void SetStatusHints(QWidget* form, TStatusHintHandler handler, QWidget* targetForm);
// The hint of a control, menu item or action.
QString ControlHint(const QObject* object);

}  // namespace ulvek
