/*
 * Edits the web server records of the running service and, in a second window, the contact row of
 * the web title table. The first window works on list_: the selected record is copied into the
 * controls, and UItoSetting copies them back when a message to the service is built. Each message
 * carries the whole list, and TakeAnswer rebuilds list_ and the controls from the state that comes
 * back. Throughout, filling_ marks changes the program makes itself, so that they do not count as
 * the user's. The second window writes its row through the data set and then tells the service to
 * reload.
 */
#include "webapi/config/WebApiConfigForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/CloseBar.h"
#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "data/text/Utf8Qt.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/RecordDocuments.h"
#include "views/widgets/StaticActions.h"
#include "webapi/service/ControlChannel.h"
#include "webapi/service/UlvekDaemon.h"

namespace ulvek {
namespace {

using cjson = nlohmann::ordered_json;

constexpr int kConfigWidth = 659;
constexpr int kConfigHeight = 422;
const char* const kConfigCaption = "Konfigurace";
const char* const kSaveFailed = "Chyba při ukládání konfigurace";

QString ConfigText(const char* text) { return QString::fromUtf8(text); }

TUlvekSVGButton* ConfigButton(QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* b = new TUlvekSVGButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(QString::fromUtf8(caption));
  b->setGeometry(place);
  return b;
}

TUlvekEdit* ConfigEdit(QWidget* parent, const char* name, const char* label, QRect place) {
  auto* e = new TUlvekEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetLabelPosition(TLabelPosition::lpLeft);
  if (TMYBoundLabel* l = e->LabelCaption()) l->setText(QString::fromUtf8(label));
  e->setGeometry(place);
  return e;
}

// The names of the rows a pick edit's value holds.
QString PickText(const RawUTF8& value, LoadData table) {
  // A missing table, an empty value and "[]" all give a blank text. A value that cannot be
  // formatted is shown raw, so the user still sees that something is stored.
  TAllData* all = GetAllData();
  if (!all || !all->GetObject(table) || value.empty() || value == "[]") return {};
  try {
    return FormatDataValue(value, {}, table, {}, DesktopTextContext());
  } catch (const std::exception&) {
    return Utf8ToQ(value);
  }
}

// Reads the stored value behind the edit, not the names it displays. An empty one becomes "[]",
// the form PickText also takes as nothing chosen, so the messages carry one spelling of an empty
// pick.
RawUTF8 PickValue(TUlvekEdit* edit) {
  const RawUTF8 v = AllControls().GetObject(edit)->DataText;
  return v.empty() ? RawUTF8("[]") : v;
}

// The value and the visible names are set separately and must be changed together, because
// PickValue later reads only the value. Both callers raise filling_ first, so the change is not
// taken for an edit by the user.
void SetPickValue(TUlvekEdit* edit, const RawUTF8& value, LoadData table) {
  AllControls().GetObject(edit)->DataText = value;
  edit->setText(PickText(value, table));
}

}  // namespace

TWebApiConfigForm::TWebApiConfigForm(TWebApiConfigLinks links, QWidget* owner)
    : TUlvekAppForm(owner), links_(std::move(links)) {
  setObjectName(QStringLiteral("WebApiConfigForm"));
  setWindowFlag(Qt::Window, true);
  resize(kConfigWidth, kConfigHeight);
  BuildControls();
  // A closed gate leaves opened_ false and the controls without a record; nothing below may run
  // then, since list_ and state_ are not filled.
  opened_ = OpenGates();
  if (!opened_) return;
  // the state of the first server, shown without asking
  filling_ = true;
  FillServerList(0);
  filling_ = false;
  // cmb_labelChange returns when the index equals selected_, so -1 forces the first record to
  // load: index 0 differs from -1. With an empty list the combo stands at -1 too, and nothing is
  // loaded.
  selected_ = -1;
  cmb_labelChange();
  SetStatus(0, QStringLiteral("Služba běží od ") + state_.Start.toString(QStringLiteral("d.M.yyyy hh:mm:ss")));
  setMinimumSize(size());
  setWindowTitle(QStringLiteral(" Ulvek v ") + QCoreApplication::applicationVersion());
  SetModified(false);
  saving_ = false;
  added_.clear();
}

TWebApiConfigForm::~TWebApiConfigForm() {
  // The edits are child widgets and are destroyed only after this body, so the registry drops its
  // entries while the pointers still refer to living controls.
  AllControls().RemoveControls({edt_webport, edt_webcolumns, edt_webcompany, edt_webfile});
}

void TWebApiConfigForm::BuildControls() {
  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 48);
  PanelTop->SetCaption(QStringLiteral("WEB API Konfigurace"));
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(16);
  StatusBarPanel = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  auto* bottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, 48);
  auto* client = MakeAligned<TUlvekPanel>(this, "PanelClient", TAlign::alClient);

  gb_http = new TUlvekGroupBox(client);
  gb_http->setObjectName(QStringLiteral("gb_http"));
  gb_http->SetCaption(QStringLiteral("  HTTP Server "));
  gb_http->setGeometry(8, 4, kConfigWidth - 16, 84);
  cmb_label = new TUlvekComboList(gb_http);
  cmb_label->setObjectName(QStringLiteral("cmb_label"));
  cmb_label->SetLabelPosition(TLabelPosition::lpLeft);
  if (TMYBoundLabel* l = cmb_label->LabelCaption()) l->setText(QStringLiteral("ID"));
  cmb_label->setGeometry(40, 26, 140, 24);
  cmb_label->setReadOnly(true);
  btn_add = ConfigButton(gb_http, "btn_add", "Přidat", {200, 24, 90, 28});
  btn_del = ConfigButton(gb_http, "btn_del", "Odebrat", {296, 24, 90, 28});
  btn_startservice = ConfigButton(gb_http, "btn_startservice", "Spustit", {420, 24, 100, 28});
  btn_stopservice = ConfigButton(gb_http, "btn_stopservice", "Ukoncit", {526, 24, 100, 28});
  ServerLabel = new THtmlLabel(gb_http);
  ServerLabel->setObjectName(QStringLiteral("ServerLabel"));
  ServerLabel->setGeometry(16, 56, kConfigWidth - 48, 22);
  ServerLabel->SetText(QStringLiteral("Neběží"));

  gb_webapi = new TUlvekGroupBox(client);
  gb_webapi->setObjectName(QStringLiteral("gb_webapi"));
  gb_webapi->SetCaption(QStringLiteral("  Konfigurace  "));
  gb_webapi->setGeometry(8, 92, kConfigWidth - 16, 174);
  edt_webport = ConfigEdit(gb_webapi, "edt_webport", "Port", {140, 22, 100, 24});
  edt_webcolumns = ConfigEdit(gb_webapi, "edt_webcolumns", "Sloupce webu", {140, 52, 480, 24});
  edt_webcompany = ConfigEdit(gb_webapi, "edt_webcompany", "Zobrazene firmy", {140, 82, 480, 24});
  edt_webfile = ConfigEdit(gb_webapi, "edt_webfile", "Zobrazene soubory", {140, 112, 480, 24});
  chck_enclass = new TUlvekCheckBox(gb_webapi);
  chck_enclass->setObjectName(QStringLiteral("chck_enclass"));
  chck_enclass->SetCaption(QStringLiteral("Používat anglické názvy klasifikací"));
  chck_enclass->setGeometry(140, 142, 420, 22);

  btn_log = ConfigButton(bottom, "btn_log", "Log", {12, 10, 80, 28});
  btn_other = ConfigButton(bottom, "btn_other", "Kontakt", {98, 10, 100, 28});
  btn_save = ConfigButton(bottom, "btn_save", "Ok", {kConfigWidth - 200, 10, 90, 28});
  btn_close = ConfigButton(bottom, "btn_close", "Zrušit", {kConfigWidth - 104, 10, 90, 28});

  StatusBarPanel->SetupPanels({200, 200, 100, 20}, {true, true, false, true}, true);
  // the edits: the port a number, the three others picked from their lists
  TStaticActions::SetupEdit(edt_webport, TEditControlType::AEInteger, 5);
  const std::pair<TUlvekEdit*, LoadData> picks[] = {
      {edt_webcolumns, ldWebColumns}, {edt_webcompany, ldCompany}, {edt_webfile, ldFiles}};
  // The three picks are read-only, so their text comes from a chosen value and not from typing.
  // The filling_ test must come before ONJSONChange: loading a record sets the companies and then
  // the files, and treating the second as a user's choice would blank the first.
  for (const auto& [edit, table] : picks) {
    AllControls().GetObject(edit)->SetKind(static_cast<uint8_t>(table));
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, 0);
    edit->setReadOnly(true);
    AllControls().GetObject(edit)->OnValueChange() = [this](QObject* sender) {
      if (filling_) return;
      ONJSONChange(qobject_cast<TUlvekEdit*>(sender));
      edt_webcompanyChange();
    };
  }
  if (!links_.EnClassCaption.isEmpty()) chck_enclass->SetCaption(links_.EnClassCaption);
  connect(edt_webport, &QLineEdit::textChanged, this, [this] { edt_webcompanyChange(); });
  chck_enclass->OnClick = [this](TUlvekCheckBox*) { edt_webcompanyChange(); };
  cmb_label->OnChange = [this](TUlvekComboList*) { cmb_labelChange(); };
  btn_add->OnClick = [this] { btn_addClick(); };
  btn_del->OnClick = [this] { btn_delClick(); };
  btn_startservice->OnClick = [this] { btn_startserviceClick(true); };
  btn_stopservice->OnClick = [this] { btn_startserviceClick(false); };
  btn_save->OnClick = [this] { btn_saveClick(); };
  btn_close->OnClick = [this] { btn_closeClick(); };
  btn_log->OnClick = [this] { btn_logclick(); };
  btn_other->OnClick = [this] { btn_otherclick(); };
  connect(ServerLabel, &THtmlLabel::LinkClicked, this, &TWebApiConfigForm::ServerLabelLinkClick);
  ApplyThemeToControls(ActiveTheme(),
                       {gb_http, gb_webapi, btn_add, btn_del, btn_startservice, btn_stopservice, btn_log, btn_other,
                        btn_save, btn_close, chck_enclass},
                       {});
}

// The gates build on each other: the service must run before it can be asked, the rights check
// stores serviceTemp_, and the records are parsed from the Config of the state just read. The
// first failure shows its message, closes the window and skips the rest.
bool TWebApiConfigForm::OpenGates() {
  if (!links_.ServiceRunning || !links_.ServiceRunning()) {
    CloseWithError(QStringLiteral("Služba neběži"));
    return false;
  }
  if (!CanManageServices()) {
    CloseWithError(QStringLiteral("Program musíte spustit s právy správce"));
    return false;
  }
  // The second call runs only when the first one failed, so a single missed answer does not close
  // the window.
  if (!ReadServiceState() && !ReadServiceState()) {
    CloseWithError(QStringLiteral("Nelze zjistit status služby"));
    return false;
  }
  if (!ServiceWebRecordsFromJSON(list_, state_.Config)) {
    CloseWithError(QStringLiteral("Nepodařilo se nahrát konfiguraci"));
    return false;
  }
  if (TAllData* all = GetAllData()) all->LoadColumns();
  return true;
}

// Besides answering, this keeps the folder in serviceTemp_, which the log and close buttons use
// later. A missing Send link counts like an empty answer: no right to manage the service.
bool TWebApiConfigForm::CanManageServices() {
  // the channel serves only those who may manage the service; its answer is the service's temp folder
  serviceTemp_ = links_.Send ? QString::fromStdString(links_.Send("temp", "")) : QString();
  return !serviceTemp_.isEmpty();
}

void TWebApiConfigForm::btn_otherclick() {
  if (links_.ShowOther) links_.ShowOther(this);
}

void TWebApiConfigForm::ServerLabelLinkClick(const QString& target) {
  if (links_.Open) links_.Open(target);
}

void TWebApiConfigForm::CloseWithError(const QString& text) {
  if (links_.Show) links_.Show(text, QStringLiteral("Chyba"));
  hide();
  close();
}

// Uses the answer passed in, or asks for "status" when it is empty. The text is parsed into a
// local state first, and state_ is replaced only if parsing succeeds and Temp is filled, so a bad
// answer leaves the previous state in place.
bool TWebApiConfigForm::ReadServiceState(const std::string& answer) {
  const std::string text = !answer.empty() ? answer : (links_.Send ? links_.Send("status", "") : std::string());
  TServiceState s;
  if (!ServiceStateFromJSON(s, text) || s.Temp.isEmpty()) return false;
  state_ = s;
  return true;
}

// Keeps the combo in the order of list_, which lets SelectedId use the combo's index as the list
// index. The index is clamped: with three servers 5 becomes 2 and -1 becomes 0, while an empty
// list gives -1. The earlier value of filling_ is put back because the constructor calls this with
// the flag already raised.
void TWebApiConfigForm::FillServerList(int index) {
  QStringList ids;
  for (const TServiceWebRecord& r : list_) ids << Utf8ToQ(r.ServerID);
  const bool was = filling_;
  filling_ = true;
  cmb_label->SetItems(ids);
  cmb_label->SetItemIndex(ids.isEmpty() ? -1 : std::clamp(index, 0, static_cast<int>(ids.size()) - 1));
  filling_ = was;
}

RawUTF8 TWebApiConfigForm::SelectedId() const {
  const int i = cmb_label->ItemIndex();
  return i >= 0 && i < static_cast<int>(list_.size()) ? list_[static_cast<size_t>(i)].ServerID : RawUTF8();
}

// Blanks the edits first, so an unknown or empty id leaves no values of the previous server in
// them and offers only the start button. It ends with filling_ off whatever it was before, unlike
// FillServerList, so it must not be called inside another fill.
void TWebApiConfigForm::SettingtoUI(const RawUTF8& serverId) {
  filling_ = true;
  edt_webport->clear();
  SetPickValue(edt_webcolumns, {}, ldWebColumns);
  SetPickValue(edt_webcompany, {}, ldCompany);
  SetPickValue(edt_webfile, {}, ldFiles);
  btn_startservice->setEnabled(true);
  btn_stopservice->setEnabled(false);
  ServerLabel->SetText(QStringLiteral("Neběží"));
  const int i = IndexOfServiceWeb(list_, serverId);
  if (i >= 0) {
    const TServiceWebRecord& r = list_[static_cast<size_t>(i)];
    edt_webport->setText(Utf8ToQ(r.Port));
    SetPickValue(edt_webcolumns, r.WebColumns, ldWebColumns);
    SetPickValue(edt_webcompany, r.WebCompany, ldCompany);
    SetPickValue(edt_webfile, r.WebFile, ldFiles);
    if (r.Active) {
      const QString port = Utf8ToQ(r.Port);
      ServerLabel->SetText(QStringLiteral("Běží na <a:http://localhost:%1/>http://localhost:%1/</a>").arg(port));
    }
    chck_enclass->SetChecked(r.EnClass == "1");
    // Active decides both buttons, so exactly one of start and stop can be pressed for a loaded
    // record.
    btn_stopservice->setEnabled(r.Active);
    btn_startservice->setEnabled(!r.Active);
  }
  filling_ = false;
}

// Writes the controls into the record before building the message, so the controls must be showing
// serverId when this is called. The message holds all records, the id it concerns and the
// operation. Only btn_del as sender gives "delete"; save, start and stop all send "update", and
// the last two differ only in the record's Active flag. An unknown id gives an empty string.
std::string TWebApiConfigForm::UItoSetting(QObject* sender, const RawUTF8& serverId) {
  const int i = IndexOfServiceWeb(list_, serverId);
  if (i < 0) return {};
  TServiceWebRecord& r = list_[static_cast<size_t>(i)];
  r.WebColumns = PickValue(edt_webcolumns);
  r.WebCompany = PickValue(edt_webcompany);
  r.WebFile = PickValue(edt_webfile);
  r.Port = QToUtf8(edt_webport->text().trimmed());
  r.EnClass = chck_enclass->Checked() ? "1" : "0";
  return cjson{{"data", ServiceWebRecordsToJSON(list_)},
               {"id", serverId},
               {"operation", sender == btn_del ? "delete" : "update"}}
      .dump();
}

void TWebApiConfigForm::cmb_labelChange() {
  if (filling_) return;
  const int index = cmb_label->ItemIndex();
  // Choosing the same entry again does nothing. Callers that need a reload of the current entry
  // set selected_ to -1 beforehand.
  if (index == selected_) return;
  try {
    if (modified_) {
      // back to the old entry while the question is open
      const int wanted = index;
      // This moves only the combo's selection and leaves the controls alone, so the unsaved edits
      // are still there after a No. After a Yes an unsent server may have been dropped, so the
      // wanted index is capped again: with servers 0 to 2, the unsent one at 2, a choice of 1
      // still fits the two that remain.
      FillServerList(selected_);
      if (!CancelNotSaved()) return;
      FillServerList(std::min(wanted, static_cast<int>(list_.size()) - 1));
    }
    SettingtoUI(SelectedId());
    SetModified(false);
    selected_ = cmb_label->ItemIndex();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("service configuration: ") + e.what());
  }
}

// True means the caller may go on; a missing Ask link counts as No. Edits to a server the service
// knows are not reset here, because the caller loads another record over them. A server added but
// not yet sent exists only in list_, so it is removed and the first one shown.
bool TWebApiConfigForm::CancelNotSaved() {
  if (!links_.Ask || !links_.Ask(QStringLiteral("Přijdete o neuložené změny,pokračovat?"), ConfigText(kConfigCaption)))
    return false;
  if (!added_.empty()) {
    DeleteServiceWeb(list_, added_);
    added_.clear();
    FillServerList(0);
    selected_ = -1;
    SettingtoUI(SelectedId());
    selected_ = cmb_label->ItemIndex();
  }
  SetModified(false);
  return true;
}

void TWebApiConfigForm::ONJSONChange(TUlvekEdit* edit) {
  // a server shows either companies or files
  TUlvekEdit* other = edit == edt_webfile ? edt_webcompany : edit == edt_webcompany ? edt_webfile : nullptr;
  if (!other) return;
  // Clearing the other edit must not come back through its change handler, which would then clear
  // the value the user has just picked. Changing the columns does not get this far, as they have
  // no counterpart.
  const bool was = filling_;
  filling_ = true;
  SetPickValue(other, {}, other == edt_webfile ? ldFiles : ldCompany);
  filling_ = was;
}

void TWebApiConfigForm::edt_webcompanyChange() {
  if (!filling_) SetModified(true);
}

// Keeps the flag and the save button in step; changing modified_ alone would leave the button
// wrong.
void TWebApiConfigForm::SetModified(bool on) {
  modified_ = on;
  btn_save->setEnabled(on);
}

void TWebApiConfigForm::btn_addClick() {
  if (modified_ && !CancelNotSaved()) return;
  // Takes the first port from 8080 upwards that no record in the list uses: with 8080 and 8081
  // taken, the new server gets 8082.
  int port = 8080;
  while (IndexOfServicePort(list_, std::to_string(port)) >= 0) ++port;
  const RawUTF8 id = AddServiceWeb(list_, std::to_string(port), "[]", "[]", "1", NextFreeServerID(list_));
  FillServerList(static_cast<int>(list_.size()) - 1);
  selected_ = -1;
  cmb_labelChange();
  // Both lines must follow cmb_labelChange, which ends by clearing the modified flag. added_ marks
  // the server as unknown to the service until an answer has been accepted, so that giving up or
  // deleting it needs no message.
  added_ = id;
  SetModified(true);
}

bool TWebApiConfigForm::TakeAnswer(const std::string& answer, const RawUTF8& show) {
  // The empty test must come first: ReadServiceState would meet an empty answer by asking for the
  // status, and a command that got no reply would then pass for a success.
  if (answer.empty() || !ReadServiceState(answer) || !ServiceWebRecordsFromJSON(list_, state_.Config)) {
    if (links_.Show) links_.Show(ConfigText(kSaveFailed), QStringLiteral("Chyba"));
    return false;
  }
  const int i = IndexOfServiceWeb(list_, show);
  FillServerList(i < 0 ? 0 : i);
  selected_ = -1;
  // Cleared before cmb_labelChange, which would otherwise ask about unsaved changes. An id no
  // longer in the list, as after a deletion, selects the first server.
  SetModified(false);
  cmb_labelChange();
  return true;
}

void TWebApiConfigForm::btn_delClick() {
  const RawUTF8 id = SelectedId();
  if (id.empty()) return;
  if (!links_.Ask || !links_.Ask(QStringLiteral("Opravdu smazat %1?").arg(Utf8ToQ(id)), ConfigText(kConfigCaption)))
    return;
  if (id == added_) {
    // never sent: nothing to tell the service
    DeleteServiceWeb(list_, id);
    added_.clear();
    FillServerList(0);
    selected_ = -1;
    SetModified(false);
    cmb_labelChange();
    return;
  }
  // The id comes from list_ through SelectedId, so the lookup finds it. The record stays in the
  // list that is sent, now inactive, and the "delete" operation with its id tells the service
  // which one to remove. It leaves list_ when the answer is read.
  list_[static_cast<size_t>(IndexOfServiceWeb(list_, id))].Active = false;
  const std::string answer = links_.Send ? links_.Send("serviceconfig", UItoSetting(btn_del, id)) : std::string();
  if (TakeAnswer(answer, {})) added_.clear();
}

void TWebApiConfigForm::btn_startserviceClick(bool start) {
  const RawUTF8 id = SelectedId();
  const int i = IndexOfServiceWeb(list_, id);
  if (i < 0) return;
  // Active is set before UItoSetting, which serialises the list. The message also takes the
  // current controls, so starting or stopping sends unsaved edits along, and a new server started
  // this way no longer counts as unsent once the answer is accepted.
  list_[static_cast<size_t>(i)].Active = start;
  const std::string data = UItoSetting(start ? btn_startservice : btn_stopservice, id);
  const std::string answer = links_.Send ? links_.Send("serviceconfig", data) : std::string();
  if (TakeAnswer(answer, id) && id == added_) added_.clear();
}

void TWebApiConfigForm::SendServiceLog(const QString& title, const QString& text) {
  if (links_.Send) links_.Send("log", cjson{{"m", QToUtf8(title)}, {"t", QToUtf8(text)}}.dump());
}

void TWebApiConfigForm::btn_saveClick() {
  const RawUTF8 id = SelectedId();
  const int i = IndexOfServiceWeb(list_, id);
  if (i < 0) {
    if (links_.Show) links_.Show(ConfigText(kSaveFailed), QStringLiteral("Chyba"));
    return;
  }
  if (saving_) return;
  // Until this is reset, another click on save returns at once and closeEvent refuses to close the
  // window.
  saving_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A copy, because UItoSetting overwrites the record and TakeAnswer rebuilds the list. It
  // supplies the old values for the service's log, where only changed fields are written: a port
  // changed from 8080 to 8081 is sent as "Port" with "Old: 8080 New: 8081". An exception while
  // logging is noted and does not stop the save.
  const TServiceWebRecord old = list_[static_cast<size_t>(i)];
  try {
    SendServiceLog(QStringLiteral("config"), QStringLiteral("Temp: ") + serviceTemp_);
    const std::pair<const char*, std::pair<RawUTF8, RawUTF8>> changes[] = {
        {"WebColumns", {old.WebColumns, PickValue(edt_webcolumns)}},
        {"WebCompany", {old.WebCompany, PickValue(edt_webcompany)}},
        {"WebFile", {old.WebFile, PickValue(edt_webfile)}},
        {"Port", {old.Port, QToUtf8(edt_webport->text().trimmed())}}};
    for (const auto& [name, values] : changes)
      if (values.first != values.second)
        SendServiceLog(QString::fromLatin1(name),
                       QStringLiteral("Old: %1 New: %2").arg(Utf8ToQ(values.first), Utf8ToQ(values.second)));
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("service configuration log: ") + e.what());
  }
  SetStatus(1, QStringLiteral("Aktualizuji konfiguraci ..."));
  const std::string answer = links_.Send ? links_.Send("serviceconfig", UItoSetting(btn_save, id)) : std::string();
  if (TakeAnswer(answer, id) && id == added_) added_.clear();
  SetStatus(1, {});
  QApplication::restoreOverrideCursor();
  saving_ = false;
  SetModified(false);
  SetStatus(0, QStringLiteral("Hotovo"));
}

// Saving the cache on exit is switched off only when the service's folder and this program's own
// TempPath are the same directory. The paths are compared as QDir objects, so a trailing slash
// makes no difference.
void TWebApiConfigForm::btn_closeClick() {
  // the service's cache is the one this program would write over
  const tState* s = GetState();
  if (s && DataModul && QDir(serviceTemp_) == QDir(Utf8ToQ(s->TempPath))) DataModul->SaveCacheOnExit = false;
  close();
}

void TWebApiConfigForm::closeEvent(QCloseEvent* e) {
  if (saving_) {
    SetStatus(0, QStringLiteral("Probíhá ukládání konfigurace, vyčkejte prosím ..."));
    e->ignore();
    return;
  }
  TUlvekAppForm::closeEvent(e);
}

void TWebApiConfigForm::btn_logclick() {
  const QString file = QDir(serviceTemp_).filePath(QStringLiteral("log/ErrorLog.log"));
  // Both parts must succeed: an unreadable file and an Open link that is missing or reports
  // failure lead to the message below.
  if (QFileInfo(file).isReadable() && links_.Open && links_.Open(file)) return;
  // no editor with raised rights: the user is told where the log is
  if (links_.Show)
    links_.Show(QStringLiteral("Log služby je v souboru %1. Číst jej mohou jen členové skupiny služby (%2).")
                    .arg(file, QStringLiteral("ulvek")),
                QStringLiteral("Log"));
}

void TWebApiConfigForm::SetStatus(int panel, const QString& text) {
  if (TLabelPanel* p = StatusBarPanel->GetPanel(panel)) p->SetCaption(text);
}

QString TWebApiConfigForm::StatusText(int panel) const {
  TLabelPanel* p = StatusBarPanel->GetPanel(panel);
  return p ? p->Caption() : QString();
}

// --- the contact data ---

TWebApiOtherForm::TWebApiOtherForm(std::function<std::string(const std::string&, const std::string&)> send,
                                   QWidget* owner)
    : TUlvekAppForm(owner), send_(std::move(send)) {
  setObjectName(QStringLiteral("WebApiOtherForm"));
  setWindowFlag(Qt::Window, true);
  resize(420, 230);
  StatusBarPanel = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  const TCloseBar bar = AddCloseBar(this);
  btn_close = bar.Close;
  btn_close->SetCaption(QStringLiteral("Zavrit"));
  btn_save = MakeAligned<TUlvekSVGButton>(bar.Panel, "btn_save", TAlign::alLeft, 100);
  SetAlignMargins(btn_save, QMargins(12, 8, 0, 8));
  btn_save->SetCaption(QStringLiteral("Uložit"));
  btn_save->setEnabled(false);
  gb_contact = MakeAligned<TUlvekGroupBox>(this, "gb_contact", TAlign::alClient);
  SetAlignMargins(gb_contact, QMargins(8, 8, 8, 4));
  gb_contact->SetCaption(QStringLiteral("WebAPI Kontakt"));
  edt_title = ConfigEdit(gb_contact, "edt_title", "Titulek", {100, 28, 290, 24});
  edt_mail = ConfigEdit(gb_contact, "edt_mail", "E-mail", {100, 60, 290, 24});
  edt_tel = ConfigEdit(gb_contact, "edt_tel", "Telefon", {100, 92, 290, 24});
  StatusBarPanel->SetupPanels({200, 20}, {true, true}, true);
  for (TUlvekEdit* e : {edt_title, edt_mail, edt_tel}) {
    TStaticActions::SetupEdit(e, TEditControlType::AEText, 0);
    connect(e, &QLineEdit::textChanged, this, &TWebApiOtherForm::edt_titleChange);
  }
  btn_save->OnClick = [this] { btn_saveClick(); };
  ApplyThemeToControls(ActiveTheme(), {gb_contact, btn_save, btn_close}, {});
  // Comes last, with the change signals already connected; filling_ keeps the loaded texts from
  // enabling the save button.
  FillTitleEdits();
}

TWebApiOtherForm::~TWebApiOtherForm() { AllControls().RemoveControls({edt_title, edt_mail, edt_tel}); }

void TWebApiOtherForm::edt_titleChange() {
  if (!filling_) btn_save->setEnabled(true);
}

void TWebApiOtherForm::FillTitleEdits() {
  filling_ = true;
  // Stays -1 when the table has no row or cannot be read, and btn_saveClick passes it on as the
  // row to write. Result rows count from 1 here, so the single row asked for is row 1.
  rowId_ = -1;
  TAllData* all = GetAllData();
  TBasicData* titles = all ? all->GetObject(ldWebTitle) : nullptr;
  try {
    auto rows = titles ? titles->Select({"title", "mail", "tel"}, "", qfLimit1, {}, {}) : nullptr;
    if (rows && rows->RowCount() > 0) {
      rowId_ = rows->GetID(1);
      edt_title->setText(Utf8ToQ(rows->GetU(1, "title")));
      edt_mail->setText(Utf8ToQ(rows->GetU(1, "mail")));
      edt_tel->setText(Utf8ToQ(rows->GetU(1, "tel")));
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("web contact: ") + e.what());
  }
  filling_ = false;
}

void TWebApiOtherForm::btn_saveClick() {
  TAllData* all = GetAllData();
  const tState* s = GetState();
  TBasicData* titles = all ? all->GetObject(ldWebTitle) : nullptr;
  if (!titles) return;
  auto record =
      std::make_unique<TJSONData>(this, "ulvek", nullptr, false, rowId_, titles, s ? s->GetCustomerId() : RawUTF8());
  bool saved = false;
  // The values go into entry 0, so there must be one. A record without entries leaves saved false
  // and ends in the same logged and displayed error as a failed update.
  if (record->Count() > 0) {
    record->SetValue(0, "title", QToUtf8(edt_title->text()));
    record->SetValue(0, "mail", QToUtf8(edt_mail->text()));
    record->SetValue(0, "tel", QToUtf8(edt_tel->text()));
    saved = record->Update(true);
  }
  if (!saved) {
    EUlvekException error({}, static_cast<TError>(5), all, this);
    error.Log();
    error.Show();
    return;
  }
  // Reached only after the row was written, so the service reloads the new contact. After an error
  // the button stays enabled and the user can try again.
  btn_save->setEnabled(false);
  if (send_) send_("serverreload", "Change WebApi Title");
}

}  // namespace ulvek
