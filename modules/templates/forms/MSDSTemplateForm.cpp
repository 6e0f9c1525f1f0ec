/*
 * Runs the editor window of a text template. The constructor builds the controls, loads the record
 * into doc_ and stored_ and then fills the first tab. Edits go into doc_ at once, so a tab change
 * can replace the field widgets without losing texts. Picked phrases and translations are set as
 * field text and take the same path as typing. building_ mutes the change handler while code fills
 * the fields, and busy_ holds off commands and closing during a server request. Saving compares
 * with stored_, and FormClose gives back the menu items, captions and filter shared with other
 * windows.
 */
#include "modules/templates/forms/MSDSTemplateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "controls/AlignLayout.h"
#include "controls/CloseBar.h"
#include "controls/ControlRegistry.h"
#include "controls/EditPopupMenu.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/DialogResult.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "data/text/Identifiers.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ReportTranslation.h"
#include "platform/MainThread.h"
#include "server/DataModule.h"
#include "server/HTTPThread.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/UpdateThread.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int kWheelStep = 40;            // pixels a notch of the wheel scrolls
constexpr int kTallFormHeight = 1020;     // on a work area of at least 1080 pixels
constexpr int kTallWorkArea = 1080;
constexpr int kFormHeightMargin = 60;
constexpr int kMinFormWidth = 650;
constexpr int kTranslatePollMs = 250;
constexpr int kPhraseSyncWaitMs = 1000000;  // the update thread after a phrase was added
constexpr int kPauseMs = 500;
constexpr int kHelpContext = 1500;
// FollowTranslateCaptions finds the two menu items by these tags, since their captions change with
// the language.
constexpr int kTagTranslate = 1, kTagTranslateAndAdd = 2;
constexpr const char* kPhraseServerTable = "msds_templatetext";

QString TemplateTheText(const RawUTF8& text) { return QString::fromStdString(text); }

RawUTF8 TemplateUtf8(const QString& text) { return text.toStdString(); }

// The ids of a pick: a JSON array of ids (numbers or texts), or one id.
std::vector<int64_t> TemplatePickedIds(const RawUTF8& text) {
  std::vector<int64_t> ids;
  const json v = ParseJSONOrNull(text);
  auto take = [&ids](const json& e) {
    if (e.is_number_integer()) ids.push_back(e.get<int64_t>());
    else if (e.is_string()) {
      // A text that is no whole number is skipped instead of counting as 0: [5, " 7 ", "x"] gives
      // 5 and 7.
      bool ok = false;
      const int64_t id = QString::fromStdString(e.get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) ids.push_back(id);
    }
  };
  if (v.is_array())
    for (const json& e : v) take(e);
  else take(v);
  return ids;
}

void LogTemplateNote(const std::string& text) { TUlvekLog::Family().Add(sllInfo, "TMSDSTemplateForm: " + text); }

}  // namespace

// A recordId of -1 stands for a new template. When the record cannot be loaded or a step throws,
// the object still exists but ready_ is false; no exception derived from std::exception leaves the
// constructor.
TMSDSTemplateForm::TMSDSTemplateForm(QWidget* owner, bool cardKind, const RawUTF8& schema, int64_t recordId)
    : TUlvekAppForm(owner),
      kind_(cardKind ? TTextTemplateKind::EmergencyCard : TTextTemplateKind::SafetyDataSheet),
      schema_(schema),
      recordId_(recordId) {
  setObjectName(QStringLiteral("MSDSTemplateForm"));
  setWindowFlag(Qt::Window, true);
  setWindowModality(Qt::ApplicationModal);
  HelpContext = kHelpContext;
  try {
    BuildControls();
    // 1. the translate items of the edit menu act on this window's fields
    BindTranslateItems(true);
    batchId_ = NewGUIDText();
    // 2. the tab prefix and the read-only text
    const QString list = TemplateTranslatorText("msdstemplatetext", "v");
    const json items = ParseJSONOrNull(TemplateUtf8(list));
    // The translator text is expected to be a JSON array with the tab prefix first and the
    // read-only text second. Each is tested by itself, so a short or broken list leaves the rest
    // as it was.
    if (items.is_array() && items.size() > 0 && items[0].is_string()) tabPrefix_ = TemplateTheText(items[0]);
    if (items.is_array() && items.size() > 1 && items[1].is_string()) readOnlyText_ = TemplateTheText(items[1]);
    // 3. to 5. the record, its language, name and texts
    ready_ = LoadRecord(recordId);
    // Without a record there is nothing to edit, so the window gets no tabs, and OnChange stays
    // unset.
    if (!ready_) return;
    // 6. the tabs, the phrase receiver, the first section
    const int sections = TemplateTables(kind_).Sections;
    for (int n = 1; n <= sections; ++n)
      TabSet->AddTab((tabPrefix_.isEmpty() ? QString() : tabPrefix_ + QStringLiteral(" ")) + QString::number(n));
    TabSet->SetActiveTabIndex(0);
    // Read once for all sections; each tab change filters this list again. It must be filled
    // before the first TabSetChange.
    keyRows_ = ReadTemplateKeyRows(kind_);
    TabSetChange();
    // Set only now, after the first section was built by hand, so that adding the tabs and
    // choosing the first one does not build sections too early.
    TabSet->OnChange = [this] { TabSetChange(); };
    // 7. the height
    const int area = std::max(WorkareaHeight(), DefaultFormHeight());
    // A work area of 1200 pixels gives a height of 1020, one of 900 gives 900 - 60 = 840.
    resize(std::max(width(), kMinFormWidth), area >= kTallWorkArea ? kTallFormHeight : area - kFormHeightMargin);
    setMinimumWidth(kMinFormWidth);
    Loaded();
    SetFormStyle();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("TMSDSTemplateForm: not built: ") + e.what());
    ready_ = false;
  }
}

// closeEvent calls FormClose too, so its steps must bear being repeated. The call here covers a
// window that is destroyed without having been closed.
TMSDSTemplateForm::~TMSDSTemplateForm() { FormClose(); }

void TMSDSTemplateForm::BuildControls() {
  resize(760, 700);
  const TDialogFrame frame = AddDialogFrame(this, [this] { btn_okClick(); });
  PanelTop = frame.Title;
  StatusBarPanel = frame.Status;
  PanelBottom = frame.Buttons.Panel;
  btn_ok = frame.Buttons.Ok;
  btn_cancel = frame.Buttons.Cancel;

  gbtop = MakeAligned<TUlvekGroupBox>(this, "gbtop", TAlign::alTop, 62);
  SetAlignMargins(gbtop, QMargins(8, 5, 8, 0));
  auto* top = new QHBoxLayout(gbtop);
  top->setContentsMargins(10, 8, 10, 8);
  auto* nameLabel = new QLabel(QStringLiteral("Název šablony "), gbtop);
  nameLabel->setObjectName(QStringLiteral("lbl_name"));
  top->addWidget(nameLabel);
  edt_name = new TUlvekEdit(gbtop);
  edt_name->setObjectName(QStringLiteral("edt_name"));
  TStaticActions::SetupEdit(edt_name, TEditControlType::AETranslator, 0);
  edt_name->OnRightButtonClick = [this](TButtonedEdit2*) { Translate(edt_name); };
  edt_name->setMinimumHeight(24);
  top->addWidget(edt_name, 1);
  btn_lang = new TUlvekSVGButton(gbtop);
  btn_lang->setObjectName(QStringLiteral("btn_lang"));
  btn_lang->setFixedSize(80, 36);
  top->addWidget(btn_lang);

  TabSet = MakeAligned<TUlvekTabSet>(this, "TabSet", TAlign::alTop, 23);
  SetAlignMargins(TabSet, QMargins(8, 5, 8, 0));
  // sixteen sections do not fit the strip: the menu lists them all
  dropdownpopup = new QMenu(this);
  dropdownpopup->setObjectName(QStringLiteral("dropdownpopup"));
  TabSet->DropDownMenu = dropdownpopup;
  TabSet->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TabSet, &QWidget::customContextMenuRequested, this, [this] { TabSet->ShowTabMenu(); });
  ScrollBox = MakeAligned<QScrollArea>(this, "ScrollBox", TAlign::alClient);
  SetAlignMargins(ScrollBox, QMargins(8, 0, 8, 4));
  ScrollBox->setWidgetResizable(true);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("ScrollContent"));
  // The scroll area takes ownership of the content widget, which is why it was created without a
  // parent.
  ScrollBox->setWidget(content_);
  // Lets eventFilter replace the normal wheel step with the window's own.
  ScrollBox->viewport()->installEventFilter(this);

  // the window's own translation menu, opened by a field's left button
  TranslateMenu = new TUlvekMenuPopup(this);
  TranslateMenu->setObjectName(QStringLiteral("TranslateMenu"));
  // The fixed captions serve only while there is no DataModul; FollowTranslateCaptions later
  // replaces them with those of the template's language.
  const QString translate = DataModul ? DataModul->TranslateCaption : QStringLiteral("Translate");
  const QString add = DataModul ? DataModul->AddTranslatedCaption : QStringLiteral("Add And Translate");
  // menuField_ is read when the item is clicked, so one menu serves all fields; the left button of
  // a field sets it just before the menu opens.
  TMenuItem* one = TranslateMenu->Items()->Add(translate, [this](TMenuItem*) { Translate(menuField_); });
  one->setObjectName(QStringLiteral("popup_translate"));
  one->Tag = kTagTranslate;
  TMenuItem* two =
      TranslateMenu->Items()->Add(add, [this](TMenuItem*) { TranslateAndAddNewSubItem(menuField_); });
  two->setObjectName(QStringLiteral("popup_translateadd"));
  two->Tag = kTagTranslateAndAdd;

  // the picked phrase arrives in a hidden edit of the phrase table
  PhraseReceiver = new TUlvekEdit(this);
  PhraseReceiver->setObjectName(QStringLiteral("edt_phrase"));
  PhraseReceiver->hide();
  TControlData* data = AllControls().GetObject(PhraseReceiver);
  data->SetPickAction(static_cast<uint8_t>(TemplateTables(kind_).Phrases), 0, 0, 0);
  // The receiver is no field of the template. A pick changes its data, and this handler carries
  // the phrase text over to the field that asked for it.
  data->OnValueChange() = [this](QObject*) { OnTemplateBtnJSONChange(); };

  FindFormControls();
  StatusBarPanel->SetupPanels({420, 200}, {true, false}, true);
  // Field labels arrive with bold tags, so this panel reads HTML and other texts have to be
  // escaped before they go to SetStatus.
  if (TLabelPanel* first = StatusBarPanel->GetPanel(0)) first->SetTyp(TLabelPanelTyp::lptHTML);
  installEventFilter(this);
}

// Fills the record, the language, the name and doc_, and sets stored_ as the base for the later
// comparison. False means that the data set is missing or the record is not valid.
bool TMSDSTemplateForm::LoadRecord(int64_t recordId) {
  TAllData* all = GetAllData();
  const TTemplateTables& tables = TemplateTables(kind_);
  if (all && !all->GetObject(tables.Records)) all->CreateObject(tables.Records);
  TBasicData* ds = all ? all->GetObject(tables.Records) : nullptr;
  if (!ds) return false;
  if (!ds->Columns || ds->Columns->empty()) ds->LoadColumns();
  if (ds->Columns) {
    const QString caption = ColumnCaption(*ds->Columns, "name");
    if (!caption.isEmpty())
      if (auto* label = gbtop->findChild<QLabel*>(QStringLiteral("lbl_name"))) label->setText(caption + QStringLiteral(" "));
  }
  // The schema given by the caller comes first, then that of the stored row, then the customer's
  // own. A new template has no row to ask and goes straight to the last.
  if (schema_.empty() && recordId > 0) schema_ = ds->GetRowSchema(recordId);
  if (schema_.empty())
    if (const tState* state = GetState()) schema_ = state->GetCustomerId();
  record_ = new TJSONData(this, "ulvek", MainWindowTarget(), false, recordId, ds, schema_);
  if (!record_->Valid) return false;
  const json record = record_->GetObject(0);
  const json* lng = FindMemberNoCase(record, "lng");
  // The language of the record wins; a missing, blank or non-text one is replaced below by the
  // state's language.
  language_ = lng && lng->is_string() ? TemplateTheText(lng->get<std::string>()).trimmed() : QString();
  if (language_.isEmpty())
    if (const tState* state = GetState()) language_ = TemplateTheText(state->GetLanguage());
  TStaticButton::SetupLanguageButton(btn_lang, tables.LanguageList, 0, [this](QObject*) { btn_langClick(); });
  TStaticButton::SetLanguage(btn_lang, language_);
  FollowTranslateCaptions(language_);
  QString name;
  if (recordId == -1) {
    name = TemplateTranslatorText("ntemplate", "t", TemplateUtf8(language_));
    // A new template counts as changed from the start, so OK saves it even when the proposed name
    // is accepted as it stands.
    modified_ = true;
  } else {
    const json* n = FindMemberNoCase(record, "name");
    name = n && n->is_string() ? TemplateTheText(n->get<std::string>()) : QString();
  }
  const json* value = FindMemberNoCase(record, "value");
  doc_ = ParseTemplateValue(value ? *value : json());
  // Nothing is stored yet of a new template, so its stored name is empty although the edit shows a
  // proposal.
  stored_ = {recordId == -1 ? QString() : name, TemplateUtf8(language_), doc_};
  building_ = true;
  edt_name->setText(name);
  building_ = false;
  PanelTop->SetCaption(name);
  // Connected after the name was set, so that loading does not count as an edit.
  connect(edt_name, &QLineEdit::textChanged, this, [this] { OnEditChange(edt_name); });
  edt_name->installEventFilter(this);
  return true;
}

// ----- sections ---------------------------------------------------------------------

void TMSDSTemplateForm::TabSetChange() {
  if (!content_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  content_->setUpdatesEnabled(false);
  SetStatus({});
  // Tabs count from 0 and sections from 1, so tab 2 shows section 3; without an active tab section
  // 1 is shown.
  const int section = std::max(0, TabSet->ActiveTabIndex()) + 1;
  const TTemplateSection model = BuildTemplateSection(SectionKeyRows(keyRows_, section, kind_), section);
  for (const std::string& note : model.Notes) LogTemplateNote(note);
  building_ = true;
  // The widgets take their texts from doc_, so changes made before must already be there. fields_
  // is replaced as a whole: code that holds an edit across a tab change must check that it still
  // exists.
  fields_ = BuildTemplateSectionWidgets(content_, model, doc_, readOnlyText_);
  building_ = false;
  for (const TTemplateField& f : fields_.Fields) {
    TUlvekEdit* edit = f.Edit;
    if (!edit) continue;
    edit->installEventFilter(this);
    // Read-only fields keep the event filter, which shows their text in the status line on focus,
    // but get no change handler and no buttons.
    if (!f.Writable) continue;
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnEditChange(edit); });
    edit->OnLeftButtonClick = [this](TButtonedEdit2* e) {
      menuField_ = qobject_cast<TUlvekEdit*>(e);
      TranslateMenu->PopupAtControl(e, 0, 0, 0);
    };
    edit->OnRightButtonClick = [this](TButtonedEdit2* e) { TemplateBtnClick(qobject_cast<TUlvekEdit*>(e)); };
  }
  for (const QPointer<TUlvekGroupBox>& box : fields_.Groups) {
    if (!box) continue;
    // Without tracking Qt sends move events only while a mouse button is down, and the status line
    // could not follow the pointer.
    box->setMouseTracking(true);
    box->installEventFilter(this);
  }
  ApplyThemeToControls(ActiveTheme(), {content_}, {0});
  content_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  SetFirstVisibleFocus();
}

// Searches the section on display only, so the key of another section gives nullptr even if doc_
// has a text for it. Case is ignored as in the document.
TUlvekEdit* TMSDSTemplateForm::FieldOf(const std::string& key) const {
  for (const TTemplateField& f : fields_.Fields)
    if (f.Edit && !key.empty() && QString::fromStdString(f.Key).compare(QString::fromStdString(key),
                                                                        Qt::CaseInsensitive) == 0)
      return f.Edit;
  return nullptr;
}

void TMSDSTemplateForm::SetFirstVisibleFocus() {
  for (const TTemplateField& f : fields_.Fields) {
    // A read-only or disabled field cannot be typed into, so the focus goes to the first one that
    // can.
    if (!f.Edit || !f.Writable || !f.Edit->isEnabled()) continue;
    if (isVisible() && !f.Edit->isVisibleTo(this)) continue;
    f.Edit->setFocus();
    ScrollBox->ensureWidgetVisible(f.Edit);
    return;
  }
}

// ----- editing ----------------------------------------------------------------------

void TMSDSTemplateForm::OnEditChange(TUlvekEdit* edit) {
  if (building_ || !edit) return;
  if (edit == edt_name) {
    PanelTop->SetCaption(edt_name->text());
    // The name is not part of doc_; btn_okClick reads it from the edit when saving.
    modified_ = true;
    return;
  }
  for (const TTemplateField& f : fields_.Fields)
    if (f.Edit == edit && f.Writable && !f.Key.empty()) {
      // The document gets the trimmed text while the edit keeps the blanks typed so far. Emptying
      // the field removes its key. modified_ is set even if the document stays the same, since
      // btn_okClick compares the texts once more.
      SetTemplateText(doc_, f.Key, edit->text());
      SetStatus(TemplateFieldStatus(f.Label, edit->text()));
      modified_ = true;
      return;
    }
}

void TMSDSTemplateForm::OnEditEnter(QWidget* control) {
  if (control == edt_name) {
    SetStatus(TemplateFieldStatus(gbtop->findChild<QLabel*>(QStringLiteral("lbl_name"))->text(), edt_name->text()));
    return;
  }
  for (const TTemplateField& f : fields_.Fields)
    if (f.Edit == control) {
      SetStatus(TemplateFieldStatus(f.Label, f.Edit->text()));
      return;
    }
}

void TMSDSTemplateForm::ROEditMouseMove(QWidget* control) {
  // once per control: moving inside the same one changes nothing
  if (!control || lastHover_ == control) return;
  lastHover_ = control;
  // A box that holds a field shows the label and text of that field; a plain group has none and
  // shows its caption alone.
  for (const TTemplateField& f : fields_.Fields)
    if (f.Group == control && f.Edit) {
      SetStatus(TemplateFieldStatus(f.Label, f.Edit->text()));
      return;
    }
  if (auto* box = qobject_cast<TUlvekGroupBox*>(control)) SetStatus(TemplateFieldStatus(box->Caption().trimmed(), {}));
}

void TMSDSTemplateForm::SetStatus(const QString& html) {
  if (TLabelPanel* panel = StatusBarPanel ? StatusBarPanel->GetPanel(0) : nullptr) panel->SetCaption(html);
}

QString TMSDSTemplateForm::StatusText() const {
  TLabelPanel* panel = StatusBarPanel ? StatusBarPanel->GetPanel(0) : nullptr;
  return panel ? panel->Caption() : QString();
}

// ----- phrases ----------------------------------------------------------------------

void TMSDSTemplateForm::TemplateBtnClick(TUlvekEdit* field) {
  if (!field || busy_) return;
  const std::string key = [&] {
    for (const TTemplateField& f : fields_.Fields)
      if (f.Edit == field) return f.Key;
    return std::string();
  }();
  TAllData* all = GetAllData();
  const LoadData phrases = TemplateTables(kind_).Phrases;
  if (all && !all->GetObject(phrases)) all->CreateObject(phrases);
  TBasicData* ds = all ? all->GetObject(phrases) : nullptr;
  // Leaves before the shared column list is touched, so there is no filter to take back.
  if (!ds || key.empty()) return;
  if (!ds->Columns || ds->Columns->empty()) ds->LoadColumns();
  if (!ds->Columns) ds->Columns = std::make_shared<TColumnsInfo>();
  // The pick list shows only phrases of this field's key in the language of the button. The filter
  // sits in the shared columns of the phrase table, so it has to be cleared after the pick.
  SetFixedFilter(*ds->Columns, {"msdstkey", "lng"}, {key, TemplateUtf8(TStaticButton::GetLanguage(btn_lang))});
  for (TColumnInfo& c : *ds->Columns) {
    if (c.Key == "msdstkey") c.Visible = false;
    if (c.Key == "lng") c.Width = 40;
  }
  pickField_ = field;
  // the edit menu's items belong to the pick list while it is open
  BindTranslateItems(false);
  // OnTemplateBtnJSONChange has to run within this call, because it needs pickField_, which is
  // cleared a few steps further down.
  TStaticVTPick::EditButtonClick(PhraseReceiver);
  BindTranslateItems(true);
  // The list was opened under this field's filter and must not outlive it.
  if (TVTFormList* forms = ServerServices().VTFormList) forms->CloseFormOf(phrases);
  ClearPhraseFilter();
  pickField_.clear();
}

void TMSDSTemplateForm::OnTemplateBtnJSONChange() {
  TControlData* data = AllControls().GetObject(PhraseReceiver);
  // The receiver may hold several ids, but a field takes one phrase, so only the first is used.
  const std::vector<int64_t> ids = TemplatePickedIds(data->DataText);
  QString text;
  if (!ids.empty())
    if (auto row = QuietSelectByID(TemplateTables(kind_).Phrases, {"t"}, ids.front()); row && row->HasRows())
      text = QString::fromUtf8(row->GetU(1, "t"));
  // pickField_ is empty when no pick is under way or when the field vanished meanwhile. A pick
  // without text leaves the field as it was.
  if (!pickField_ || text.trimmed().isEmpty()) {
    LogTemplateNote("the phrase pick gave no text");
    return;
  }
  // The change signal of the edit brings the text into doc_ through OnEditChange.
  pickField_->setText(text);
  modified_ = true;
  ClearPhraseFilter();
}

void TMSDSTemplateForm::ClearPhraseFilter() {
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(TemplateTables(kind_).Phrases) : nullptr;
  if (ds && ds->Columns) SetFixedFilter(*ds->Columns, {}, {});
}

// ----- translation ------------------------------------------------------------------

void TMSDSTemplateForm::WhileBusy(const std::function<void()>& step) {
  // A counter and not a flag, so that with nested calls the window stays busy until the outermost
  // one ends.
  ++busy_;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor runs on each way out of the step, exceptions included. If busy_ stayed above
  // zero, closeEvent would refuse to close the window from then on.
  struct TEnd {
    TMSDSTemplateForm* f;
    ~TEnd() {
      QApplication::restoreOverrideCursor();
      --f->busy_;
    }
  } end{this};
  step();
}

QString TMSDSTemplateForm::TranslatedText(const QString& text, const QString& from, const QString& to) {
  const RawUTF8 target = TemplateUtf8(to);
  // An empty source language is sent as "auto". Translate works this way, while TranslateTemplate
  // names the language the template had before.
  const RawUTF8 answer = RequestTranslation(this, nullptr, TemplateUtf8(text), kTranslatePollMs, {}, nullptr, target,
                                            from.isEmpty() ? RawUTF8("auto") : TemplateUtf8(from));
  return TemplateTheText(TranslationOfAnswer(answer, target));
}

void TMSDSTemplateForm::Translate(TUlvekEdit* field) {
  if (!field || busy_) return;
  const QString text = field->text().trimmed();
  if (text.isEmpty()) return;
  // Events are still handled while the answer is awaited, so the field can be gone afterwards.
  QPointer<TUlvekEdit> guard(field);
  QString translated;
  WhileBusy([&] { translated = TranslatedText(text, {}, language_); });
  if (!guard) return;
  if (translated.trimmed().isEmpty()) {
    LogTemplateNote("a translation failed");
    SetStatus(HTMLEscape(QStringLiteral("Překlad se nezdařil.")));
    return;
  }
  // the user typed on meanwhile: his text stays
  if (guard->text().trimmed() != text) {
    SetStatus(HTMLEscape(QStringLiteral("Překlad nebyl použit: text pole se mezitím změnil.")));
    return;
  }
  // Setting the text triggers OnEditChange, which stores it in doc_ and marks the template as
  // changed.
  guard->setText(translated);
}

void TMSDSTemplateForm::TranslateAndAddNewSubItem(TUlvekEdit* field) {
  if (!field || busy_) return;
  std::string key;
  // The key is taken before the translation, because fields_ may hold another section after the
  // wait.
  for (const TTemplateField& f : fields_.Fields)
    if (f.Edit == field && f.Writable) key = f.Key;
  if (key.empty()) return;
  QPointer<TUlvekEdit> guard(field);
  // Has to stand before the WhileBusy below, since Translate returns at once while busy_ is set.
  // It reports no outcome; the phrase is whatever text the field holds afterwards.
  Translate(field);
  if (!guard || guard->text().trimmed().isEmpty()) return;
  json phrase = json::object();
  phrase["t"] = TemplateUtf8(guard->text().trimmed());
  phrase["msdstkey"] = key;
  phrase["lng"] = TemplateUtf8(language_);
  WhileBusy([&] {
    RawUTF8 answer;
    const bool sent = RequestUpdateData(this, kPhraseServerTable, schema_, answer, "A", 1, 0, {}, -1, phrase);
    // A request that was sent but answered with nothing counts as failed too. The return below
    // leaves only this step, and WhileBusy still restores the cursor and busy_.
    if (!sent || TrimUTF8(answer).empty()) {
      EUlvekException e({QStringLiteral("TMSDSTemplateForm.TranslateAndAddNewSubItem")}, Err_connection_server,
                        GetAllData(), this);
      e.Log();
      e.Show();
      return;
    }
    // a paused update thread serves no request: waiting for it would only hang the window
    if (auto updates = ServerServices().UpdateThread; updates && updates->IsEnabled())
      updates->TriggerAndWait(true, kPhraseSyncWaitMs);
    WaitMs(kPauseMs);
  });
}

void TMSDSTemplateForm::btn_langClick() {
  const QString chosen = TStaticButton::GetLanguage(btn_lang);
  if (chosen.isEmpty() || chosen == language_ || busy_) return;
  const QString previous = language_;
  // Set before anything is translated, so that Translate, new phrases and the saved record use the
  // new language.
  language_ = chosen;
  FollowTranslateCaptions(language_);
  // A new template is not asked about. Declining keeps the texts as they are, but the changed
  // language alone still has to be saved.
  if (recordId_ != -1 &&
      ShowTranslatedQuestion(42, {}, {mrDialogYes, mrDialogNo}, this) == mrDialogYes)
    TranslateTemplate(previous, language_);
  modified_ = true;
}

// Only the section on display has edits, so the tabs are opened one after another and each
// writable field is translated in its widget; the results reach doc_ through the change handler. A
// field that fails is logged and keeps its text.
void TMSDSTemplateForm::TranslateTemplate(const QString& from, const QString& to) {
  const int first = TabSet->ActiveTabIndex();
  WhileBusy([&] {
    for (int tab = 0; tab < TabSet->TabList()->Count(); ++tab) {
      TabSet->SetActiveTabIndex(tab);
      // Called directly, so the fields belong to this tab whether or not setting the index raises
      // OnChange.
      TabSetChange();
      WaitMs(kPauseMs);
      // Works on a copy of the list, because a tab change during one of the waits replaces fields_
      // and would break the loop.
      for (const TTemplateField& f : std::vector<TTemplateField>(fields_.Fields)) {
        if (!f.Edit || !f.Writable) continue;
        const QString text = f.Edit->text().trimmed();
        if (text.isEmpty()) continue;
        const QString translated = TranslatedText(text, from, to);
        if (!f.Edit) continue;
        if (translated.trimmed().isEmpty()) {
          LogTemplateNote("a field's translation failed: " + f.Key);
          continue;
        }
        // As in Translate, a text changed during the request is kept.
        if (f.Edit->text().trimmed() == text) f.Edit->setText(translated);
      }
    }
    // Returns to the tab the user came from; -1, for no active tab, becomes the first one.
    TabSet->SetActiveTabIndex(std::max(0, first));
    TabSetChange();
  });
  // Stands outside WhileBusy, so the wait cursor is gone and the window can be used again when the
  // message appears.
  ShowTranslatedMessage(43, this);
}

void TMSDSTemplateForm::FollowTranslateCaptions(const QString& language) {
  if (!DataModul) return;
  // This changes the captions in DataModul, from which the items of this window's menu are then
  // updated. FormClose calls with an empty language to take the change back.
  DataModul->SetTranslateMenuCaptions(language);
  TMenuItem* items = TranslateMenu ? TranslateMenu->Items() : nullptr;
  for (int i = 0; items && i < items->Count(); ++i) {
    TMenuItem* item = items->Item(i);
    if (item->Tag == kTagTranslate) item->Caption = DataModul->TranslateCaption;
    if (item->Tag == kTagTranslateAndAdd) item->Caption = DataModul->AddTranslatedCaption;
  }
}

void TMSDSTemplateForm::BindTranslateItems(bool on) {
  if (!on) {
    translateLoan_.Release();
    addTranslatedLoan_.Release();
    return;
  }
  // another window's handlers stay for its own fields
  const auto ownField = [this](QWidget* control) {
    // A control that is no TUlvekEdit, or lies outside this window, is not claimed.
    auto* edit = qobject_cast<TUlvekEdit*>(control);
    return edit && isAncestorOf(edit);
  };
  translateLoan_.Bind(emTranslate, this, ownField,
                      [this](QWidget* control) { Translate(qobject_cast<TUlvekEdit*>(control)); });
  addTranslatedLoan_.Bind(emAddTranslated, this, ownField, [this](QWidget* control) {
    TranslateAndAddNewSubItem(qobject_cast<TUlvekEdit*>(control));
  });
}

// ----- saving -----------------------------------------------------------------------

void TMSDSTemplateForm::ShowFieldError(int errorKind) {
  auto* label = gbtop->findChild<QLabel*>(QStringLiteral("lbl_name"));
  EUlvekException e({label ? label->text().trimmed() : QStringLiteral("name")}, static_cast<TError>(errorKind),
                    GetAllData(), this);
  edt_name->setFocus();
  e.Log();
  e.Show();
  // the message took the focus while it was shown
  edt_name->setFocus();
  // Runs once control is back in the event loop, after events still queued from the message could
  // have moved the focus. With the edit as context, Qt drops the call if the edit is destroyed
  // first.
  QTimer::singleShot(0, edt_name, [name = edt_name] { name->setFocus(); });
}

bool TMSDSTemplateForm::CheckEmpty() {
  if (!edt_name->text().trimmed().isEmpty()) return true;
  ShowFieldError(Err_value_required);
  return false;
}

bool TMSDSTemplateForm::CheckUnique() {
  // Passing the own id keeps a stored template from colliding with itself.
  if (!TemplateNameTaken(kind_, edt_name->text(), recordId_)) return true;
  ShowFieldError(Err_Unique_Value);
  return false;
}

void TMSDSTemplateForm::btn_okClick() {
  if (busy_ || !record_) return;
  if (!modified_) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  // The order matters: TemplateNameTaken says no to an empty name, so only CheckEmpty can stop
  // one. Both put the focus back on the name and leave the window open.
  if (!CheckEmpty() || !CheckUnique()) return;
  const TTemplateState edited{edt_name->text().trimmed(), TemplateUtf8(language_), doc_};
  // Catches edits that were undone by hand: modified_ is set, yet nothing differs from the stored
  // state, and the window closes without a request. A new template is always written.
  if (recordId_ != -1 && TemplateUnchanged(stored_, edited)) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  // Starts from the loaded record and replaces three members, so its other members are kept.
  json record = record_->GetObject(0);
  record["name"] = TemplateUtf8(edited.Name);
  record["lng"] = edited.Language;
  // Stored as a text holding the JSON object, a form that ParseTemplateValue reads back.
  record["value"] = doc_.dump();
  record_->SetObject(0, record);
  if (recordId_ == -1) record_->SetNewRecord(true);
  record_->SetNotifyHandle(MainWindowTarget());
  bool saved = false;
  WhileBusy([&] { saved = record_->Update(true); });
  // a refused save keeps the window and the user's texts; the error was shown
  if (!saved) return;
  SavedRecords = record_->ChangedRows;
  stored_ = edited;
  SetModalResult(mrDialogOk);
  close();
}

// ----- the window -------------------------------------------------------------------

void TMSDSTemplateForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  ApplyThemeToControls(ActiveTheme(), {gbtop, edt_name, btn_lang, TabSet, btn_ok, btn_cancel, PanelBottom},
                       {0, 0, 0, 0, 0, 0, 0});
}

void TMSDSTemplateForm::FormActivate() {
  if (!activated_) {
    activated_ = true;
    // the first time: the whole window inside its monitor
    if (QScreen* screen = this->screen()) {
      const QRect area = screen->availableGeometry();
      // Only the upper edge is corrected, so that the title stays within reach: a top of -20 on an
      // area starting at 0 moves to 0, and x is kept.
      if (frameGeometry().top() < area.top()) move(x(), area.top());
    }
    return;
  }
  // Later showings put the focus back into the first field that can be edited.
  SetFirstVisibleFocus();
}

// Undoes what this window changed in shared objects: the edit menu's items, the translation
// captions, the phrase filter and the hidden key column. Whatever else the window borrows has to
// be returned here as well.
void TMSDSTemplateForm::FormClose() {
  BindTranslateItems(false);
  FollowTranslateCaptions({});
  ClearPhraseFilter();
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(TemplateTables(kind_).Phrases) : nullptr;
  if (ds && ds->Columns)
    for (TColumnInfo& c : *ds->Columns)
      if (c.Key == "msdstkey") c.Visible = true;
}

void TMSDSTemplateForm::showEvent(QShowEvent* event) {
  TUlvekAppForm::showEvent(event);
  // The zero timer lets the showing finish first, so that FormActivate works with the window's
  // frame as placed on the screen.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMSDSTemplateForm::closeEvent(QCloseEvent* event) {
  // a wait for the central server is running: the window stays
  if (busy_) {
    event->ignore();
    return;
  }
  // A window closed by its title bar has no result yet and counts as cancelled; a result set by OK
  // is kept.
  if (ModalResult() == 0) SetModalResult(mrDialogCancel);
  FormClose();
  TUlvekAppForm::closeEvent(event);
}

void TMSDSTemplateForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    // close() passes through closeEvent, so Escape cannot end the window during a server request
    // either.
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(event);
}

void TMSDSTemplateForm::ScrollBoxMouseWheel(int delta) {
  QScrollBar* bar = ScrollBox->verticalScrollBar();
  // A notch of the wheel is 120 units and turning it down is negative: -240 gives -2 notches and
  // moves the content on by 80 pixels.
  bar->setValue(bar->value() - delta / 120 * kWheelStep);
}

bool TMSDSTemplateForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (auto* w = qobject_cast<QWidget*>(watched); w && qobject_cast<TUlvekEdit*>(w)) OnEditEnter(w);
      break;
    case QEvent::MouseMove:
      if (auto* box = qobject_cast<TUlvekGroupBox*>(watched)) ROEditMouseMove(box);
      break;
    case QEvent::Wheel:
      if (ScrollBox && watched == ScrollBox->viewport()) {
        ScrollBoxMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // The event ends here, else the scroll area would scroll a second time by its own step.
        // The other events are only observed and go on to their widgets.
        return true;
      }
      break;
    default: break;
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

}  // namespace ulvek
