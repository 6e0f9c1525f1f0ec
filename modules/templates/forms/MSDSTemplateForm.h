#pragma once
// The editor of one text template of safety data sheets (16 sections) or
// emergency cards (4 sections): a named, per-language set of texts keyed by
// field keys. Each section's fields are built from the key table when its
// tab is chosen; a field's text is typed, picked from the stored phrases of
// its key and language, machine-translated, or translated and added to the
// phrases. A change of language translates the filled fields of a stored
// template. Ok saves the template through its record.

#include <QPointer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "controls/EditPopupMenu.h"
#include "controls/UlvekAppForm.h"
#include "data/store/UpdateRecord.h"
#include "modules/templates/TemplateDocument.h"
#include "modules/templates/forms/TemplateSectionView.h"

class QMenu;
class QScrollArea;

namespace ulvek {

class TJSONData;
class TLabelPanel;
class TMenuItem;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekStatusBar;
class TUlvekSVGButton;
class TUlvekTabSet;

class TMSDSTemplateForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // recordId -1: a new template.
  TMSDSTemplateForm(QWidget* owner, bool cardKind, const RawUTF8& schema, int64_t recordId);
  ~TMSDSTemplateForm() override;

  // Built and its record loaded: only then it is shown.
  bool Ready() const { return ready_; }
  TTextTemplateKind Kind() const { return kind_; }
  bool Modified() const { return modified_; }
  const nlohmann::ordered_json& TemplateTexts() const { return doc_; }
  QString TemplateLanguage() const { return language_; }
  // The rows a successful save changed.
  TUpdateRecordArray SavedRecords;

  // --- controls ---
  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gbtop = nullptr;
  TUlvekEdit* edt_name = nullptr;
  TUlvekSVGButton* btn_lang = nullptr;
  TUlvekTabSet* TabSet = nullptr;
  QMenu* dropdownpopup = nullptr;  // the sections, from the strip's button or its context menu
  QScrollArea* ScrollBox = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;
  TUlvekMenuPopup* TranslateMenu = nullptr;  // translate; translate and add to the phrases
  TUlvekEdit* PhraseReceiver = nullptr;      // hidden: takes the picked phrase

  // The fields of the shown section, in order.
  const std::vector<TTemplateField>& SectionFields() const { return fields_.Fields; }
  // The shown field of a key; none when the section has none.
  TUlvekEdit* FieldOf(const std::string& key) const;
  // The text of status panel 0.
  QString StatusText() const;

  // --- handlers ---
  void TabSetChange();
  void OnEditChange(TUlvekEdit* edit);
  void OnEditEnter(QWidget* control);
  void ROEditMouseMove(QWidget* control);
  void TemplateBtnClick(TUlvekEdit* field);
  void OnTemplateBtnJSONChange();
  void Translate(TUlvekEdit* field);
  void TranslateAndAddNewSubItem(TUlvekEdit* field);
  void btn_langClick();
  void TranslateTemplate(const QString& from, const QString& to);
  bool CheckEmpty();
  bool CheckUnique();
  void btn_okClick();
  void SetFirstVisibleFocus();
  // A notch of the wheel (delta 120) scrolls the fields by 40 pixels.
  void ScrollBoxMouseWheel(int delta);
  void SetFormStyle() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  bool LoadRecord(int64_t recordId);
  void FormActivate();
  void FormClose();
  void SetStatus(const QString& html);
  void BindTranslateItems(bool on);
  // The data module's translate captions (and this window's menu) name the language; empty: none.
  void FollowTranslateCaptions(const QString& language);
  void ClearPhraseFilter();
  // The machine translation of a text; empty when it failed.
  QString TranslatedText(const QString& text, const QString& from, const QString& to);
  // Runs a step that waits for the central server: the window refuses to close meanwhile.
  void WhileBusy(const std::function<void()>& step);
  void ShowFieldError(int errorKind);

  TTextTemplateKind kind_ = TTextTemplateKind::SafetyDataSheet;
  RawUTF8 schema_;
  int64_t recordId_ = -1;
  TJSONData* record_ = nullptr;
  nlohmann::ordered_json doc_ = nlohmann::ordered_json::object();
  TTemplateState stored_;
  QString language_;
  QString batchId_;
  QString tabPrefix_, readOnlyText_;
  bool modified_ = false;
  bool ready_ = false;
  bool building_ = false;
  bool activated_ = false;
  int busy_ = 0;
  TTemplateSectionWidgets fields_;
  QPointer<TUlvekEdit> pickField_;
  QPointer<TUlvekEdit> menuField_;
  QPointer<QObject> lastHover_;
  std::vector<TTemplateKeyRow> keyRows_;
  TEditMenuItemLoan translateLoan_, addTranslatedLoan_;
  QWidget* content_ = nullptr;
};

}  // namespace ulvek
