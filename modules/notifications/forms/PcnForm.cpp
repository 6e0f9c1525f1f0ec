/*
 * Lists a register file's items, checks the ticked ones, requests one dossier for all of them and
 * records the outcome in their history. SendNotification makes the checks, asks the user and
 * starts the job, then returns with busy_ still set. The answer comes through HandleMessage and
 * PendingCallback to PcnAnswered, which fetches the dossier file or handles a direct submission
 * and ends the send. Component dossiers arrive by the same message path while SendNotification
 * waits for them. The checked ids, the composition and the UFIs are members because these steps
 * share them.
 */
#include "modules/notifications/forms/PcnForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "hazard/PcnCheck.h"
#include "hazard/ReferenceLookups.h"
#include "modules/notifications/forms/PcnEditForm.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/FileTransfer.h"
#include "server/HTTPThread.h"
#include "server/ItemAmounts.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/UpdateThread.h"
#include "server/RequestBuilders.h"
#include "server/ThreadPool.h"
#include "server/UfiLookups.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A share of one common deadline, added for each component dossier requested.
constexpr int kPcnDossierWaitMs = 10000;
// Each poll in FetchDossierFile waits 50 ms, so 400 polls allow about 20 seconds.
constexpr int kPcnDownloadPolls = 400;
// The download list is cleared before each fetch, so one fixed id is enough to find the file
// again.
constexpr int64_t kPcnDossierFileId = 999;
constexpr uint8_t kPcnDossierFileType = 15;

RawUTF8 PcnText(const char* key, const char* field) {
  auto row = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {key});
  return row && row->HasRows() ? RawUTF8(row->GetU(1, field)) : RawUTF8();
}

QString PcnTextQ(const char* key, const char* field, const char* fallback) {
  const RawUTF8 text = PcnText(key, field);
  return text.empty() ? QString::fromUtf8(fallback) : QString::fromUtf8(text);
}

// A text of the JSON array of a translation row's field.
QString PcnArrayText(const char* key, const char* field, size_t index) {
  // An index past the end, or a missing translation, gives an empty text.
  const TTexts texts = JSONArrayToRawUTF8Array(PcnText(key, field));
  return index < texts.size() ? QString::fromUtf8(texts[index]) : QString();
}

// The item's new history reaches the open grids with the next synchronisation.
void TriggerPcnUpdate() {
  // Without an update thread nothing is triggered; the callers have saved the history by then.
  if (auto update = ServerServices().UpdateThread) update->TriggerAndWait(false, 1000000);
}

}  // namespace

// Asks for the report right and for an active company whose chn is not blank. A blank chn shows
// its error from here, before the form has a list.
static bool PcnAllowed(QWidget* owner) {
  tState* state = GetState();
  if (!state || !state->HasRight(TUserRights{urReport}, false, owner)) return false;
  auto company = QuietSelectByID(ldCompany, {"chn"}, state->ActiveCompany.load());
  if (!company || company->RowCount() == 0 || TrimUTF8(company->GetU(1, "chn")).empty()) {
    EUlvekException error({}, Err_CHES_Incomplete, GetAllData(), owner);
    error.Show();
    return false;
  }
  return true;
}

// The right is settled before the base is built. With no items PcnAllowed is not called, so it
// shows no message either.
TvtPCNForm::TvtPCNForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items)
    : TvtPCNForm(owner, preselectId, mode, items, items && PcnAllowed(owner)) {}

TvtPCNForm::TvtPCNForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items, bool allowed)
    : TvtModuleListForm(owner, nullptr, allowed ? items : nullptr,
                        TModuleListSetup{"pcn", preselectId, 700, QStringLiteral("ches"), kListOutputs}),
      mode_(mode == 1 ? 1 : 0) {
  setObjectName(QStringLiteral("vtPCNForm"));
  // A refused or failed list ends here with ready_ false and without the send bar; FirstActivation
  // and SendNotification then return at once.
  if (!allowed || !CreatedOk() || !Wrapper()) return;
  setMinimumWidth(808);
  KeepColumns({"prod_id", "nazev_prod", "uuid"}, {100, 300, 260});
  download_ = std::make_unique<TFileDownload>(this);
  // The handler does nothing, because FetchDossierFile polls for the end of the download itself.
  download_->OnChange = [this](const TDownloadFileRecord*, int) {};
  // the export button sends; it offers no outputs of its own
  if (btn_output) btn_output->hide();
  if (btn_export) btn_export->OnClick = [this] { SendNotification(); };
  BuildControls();
  ready_ = true;
}

// The constructor may have stopped before the controls were made, so just the existing ones are
// taken out of the registry.
TvtPCNForm::~TvtPCNForm() {
  std::vector<const QObject*> controls;
  for (const QObject* c : {static_cast<const QObject*>(edt_lang), static_cast<const QObject*>(btn_join),
                           static_cast<const QObject*>(btn_aou)})
    if (c) controls.push_back(c);
  AllControls().RemoveControls(controls);
  // A send may still be running when the form goes, so the threads that belong to it are ended
  // with it.
  if (TThreadPool* pool = ToolkitThreadPool()) pool->TerminateOwner(this);
}

void TvtPCNForm::BuildControls() {
  // the send options in a bar of their own above the buttons
  pnl_pcn = MakeAligned<TUlvekPanel>(this, "pnl_pcn", TAlign::alBottom, 44);
  pnl_pcn->move(0, 0);

  // attach the items' documents
  btn_join = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_join"), pnl_pcn, this);
  btn_join->SetImageName(QStringLiteral("documentdark"));
  btn_join->SetCaption(PcnTextQ("btn_join", "t", "Přiložit dokumenty"));
  // Alone in its group and with AllowAllUp, the button works as a toggle that can be released
  // again. SendNotification reads its state as the choice to attach the documents.
  btn_join->GroupIndex = 1;
  btn_join->AllowAllUp = true;
  btn_join->SetDown(false);
  btn_join->setGeometry(12, 8, 170, 28);
  btn_join->show();

  // the notification languages
  edt_lang = TStaticControlAction::CreateEdit(QStringLiteral("edt_lang"), {}, pnl_pcn, this);
  TStaticActions::SetupEdit(edt_lang, TEditControlType::AEButton, -1);
  // The registry entry holds the kind of list and, in DataText, the chosen codes. The edit is
  // read-only because its text just displays them.
  if (TControlData* data = AllControls().GetObject(edt_lang)) data->SetKind(static_cast<uint8_t>(ldLang));
  edt_lang->setReadOnly(true);
  const QString languageLabel = PcnTextQ("edt_lang", "t", "Jazyky oznámení");
  edt_lang->LabelCaption()->hide();
  edt_lang->setToolTip(languageLabel);
  auto* languageCaption = new QLabel(languageLabel, pnl_pcn);
  languageCaption->setObjectName(QStringLiteral("lbl_lang"));
  languageCaption->adjustSize();
  languageCaption->move(btn_join->x() + btn_join->width() + 16, (44 - languageCaption->height()) / 2);
  languageCaption->show();
  edt_lang->setGeometry(languageCaption->x() + languageCaption->width() + 6, (44 - edt_lang->height()) / 2, 160,
                        edt_lang->height());
  edt_lang->show();
  RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
  // No language and EN both start as CZ.
  if (language.empty() || language == "EN") language = "CZ";
  SetLanguages({language});

  // system-to-system submission
  chck_s2s = new TUlvekCheckBox(pnl_pcn);
  chck_s2s->setObjectName(QStringLiteral("chck_s2s"));
  chck_s2s->SetCaption(PcnTextQ("chck_s2s", "t", "S2S"));
  chck_s2s->SetChecked(false);
  // The box can be ticked only when the active company has the settings for it.
  chck_s2s->setEnabled(HasS2SSettings());
  chck_s2s->setGeometry(edt_lang->x() + edt_lang->width() + 16, edt_lang->y(), 260, edt_lang->height());
  chck_s2s->show();

  // the workplace filter beside the search edit
  btn_aou = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_aou"), PanelTop, this);
  btn_aou->SetCaption(PcnTextQ("all", "t", "Vše"));
  if (edt_search) {
    btn_aou->setFont(edt_search->font());
    btn_aou->resize(110, edt_search->height());
  } else {
    btn_aou->resize(120, btn_aou->height());
  }
  SetAlign(btn_aou, TAlign::alRight);
  SetAlignMargins(btn_aou, QMargins(4, 6, 4, 6));
  lbl_aou = new QLabel(PcnTextQ("btn_aou", "t", "Provoz"), PanelTop);
  lbl_aou->setObjectName(QStringLiteral("lbl_aou"));
  if (edt_search) lbl_aou->setFont(edt_search->font());
  SetAlign(lbl_aou, TAlign::alRight);
  SetAlignMargins(lbl_aou, QMargins(4, 6, 4, 6));
  AouPopup = new TUlvekMenuPopup(this);
  AouPopup->setObjectName(QStringLiteral("AouPopup"));
  // The menu is filled anew at each opening, so it follows the workplace list and ticks the
  // current filter. When the select fails, the entry for all workplaces is still there.
  AouPopup->BeforePopup = [this] {
    TMenuItem* root = AouPopup->Items();
    root->Clear();
    auto rows = QuietSelect(FData->PairedAouList(), {}, "order by aou", qfOrderBy, {"id", "aou"}, {});
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      const int64_t id = rows->GetID(r);
      const QString name = QString::fromUtf8(rows->GetU(r, "aou"));
      // The id is captured by value, since the entry is clicked long after this loop has ended.
      TMenuItem* item = root->Add(name, [this, id](TMenuItem*) { FilterByWorkplace(id); });
      item->setObjectName(QStringLiteral("aou_%1").arg(id));
      item->Checked = id == workplace_;
    }
    root->Add(QStringLiteral("-"));
    TMenuItem* all = root->Add(PcnTextQ("all", "t", "Vše"), [this](TMenuItem*) { FilterByWorkplace(-1); });
    all->setObjectName(QStringLiteral("aou_all"));
    all->Checked = workplace_ < 0;
  };
  btn_aou->DropDownPopup = AouPopup;
  btn_aou->DropDownButton = true;
  btn_aou->show();
  Realign(PanelTop);
}

void TvtPCNForm::FirstActivation() {
  if (!ready_) return;
  if (btn_check) btn_check->hide();
  const QString caption = mode_ == 1 ? QStringLiteral("SCIP") : QStringLiteral("PCN");
  SetTopPanelText(caption);
  if (gb_vt) gb_vt->setTitle(gb_vt->title().isEmpty() ? caption : gb_vt->title() + QStringLiteral(" - ") + caption);
  SetWebLink("ches", "pcnweb", PcnTextQ(mode_ == 1 ? "btn_scip" : "btn_pcn", "t", mode_ == 1 ? "SCIP" : "PCN") +
                                   QStringLiteral(" Web"));
  if (btn_web) {
    btn_web->setToolTip(PcnTextQ("btn_pcn", "t2", "") + QLatin1Char(' ') + WebAddress());
    // The width follows the translated caption, so the panel has to be aligned again afterwards.
    btn_web->resize(btn_web->fontMetrics().horizontalAdvance(btn_web->Caption()) + 40, btn_web->height());
    Realign(PanelTop);
  }
  if (TableSetting().ld == ldNone) KeepColumns({"prod_id", "nazev_prod", "uuid"}, {100, 300, 260});
  if (edt_search) edt_search->setFocus();
}

// The filter sits on the item table, which was passed in from outside, so it would stay in force
// after this form closes. A workplace_ of 0 or more means that a filter is on.
void TvtPCNForm::closeEvent(QCloseEvent* e) {
  // the item table shows every workplace again
  if (workplace_ >= 0 && FData) FilterByWorkplaces(FData, "[]");
  TvtModuleListForm::closeEvent(e);
}

// Gives the codes as JSON array text, or an empty text when the edit has no registry entry.
RawUTF8 TvtPCNForm::Languages() const {
  TControlData* data = edt_lang ? AllControls().GetObject(edt_lang) : nullptr;
  return data ? data->DataText : RawUTF8();
}

// Keeps the codes twice: CZ and DE are stored as ["CZ","DE"] for the request and shown as "CZ,
// DE".
void TvtPCNForm::SetLanguages(const TTexts& codes) {
  json list = json::array();
  QStringList shown;
  for (const RawUTF8& c : codes) {
    list.push_back(c);
    shown << QString::fromUtf8(c);
  }
  if (TControlData* data = AllControls().GetObject(edt_lang)) data->DataText = list.dump();
  edt_lang->setText(shown.join(QStringLiteral(", ")));
}

bool TvtPCNForm::HasS2SSettings() const {
  tState* state = GetState();
  // The ulvek prefix picks the free function, which the member of the same name hides here.
  return state && ulvek::HasS2SSettings(state->ActiveCompany.load());
}

// An id of 7 filters the table by the list [7]; a negative id gives [] and lifts the filter.
void TvtPCNForm::FilterByWorkplace(int64_t workplaceId) {
  if (!FData || !wrap_) return;
  workplace_ = workplaceId;
  FilterByWorkplaces(FData, workplaceId >= 0 ? "[" + std::to_string(workplaceId) + "]" : std::string("[]"));
  QString caption = PcnTextQ("all", "t", "Vše");
  if (workplaceId >= 0)
    if (auto row = QuietSelectByID(FData->PairedAouList(), {"aou"}, workplaceId); row && row->HasRows())
      caption = QString::fromUtf8(row->GetU(1, "aou"));
  btn_aou->SetCaption(caption);
  // The row selected before may have been filtered out, so the first visible one is taken.
  if (wrap_->VisibleCount() > 0) wrap_->SelectIndex(0);
  OnSearchResult(wrap_->VisibleCount(), wrap_->RowCount, -1, wrap_->CheckedCount());
}

// The argument only tells a running send from a finished one, which is why callers pass progress_
// itself. The position shown comes from the advanced progress_ and is held at 99 until step 100
// reports the end.
void TvtPCNForm::StepProgress(int step) {
  progress_ = NextPcnProgress(progress_);
  TThreadProgressInfo info;
  info.Kind = step < 100 ? pkProgress : pkFinished;
  info.Position = step < 100 ? std::min(progress_, 99) : 100;
  info.Percent = static_cast<int32_t>(info.Position);
  ReportProgress(info);
}

// Closes a send that has begun and must run once for it. It takes back exactly one override
// cursor, and Qt stacks these, so one must be set when it is called.
void TvtPCNForm::EndSend() {
  busy_ = false;
  pendingDossiers_ = 0;
  StepProgress(100);
  QGuiApplication::restoreOverrideCursor();
}

void TvtPCNForm::ShowPcnError(const QString& first, const QString& second) {
  EUlvekException error({first, second}, ERR_PCN, GetAllData(), this);
  error.Log();
  error.Show();
}

// An empty table name, or a table of another type, falls back to the server's name for the file.
QString TvtPCNForm::RegisterName() const {
  if (auto* table = dynamic_cast<TTableData*>(FData); table && !table->Name.isEmpty()) return table->Name;
  return FData ? QString::fromUtf8(FData->ServerName) : QString();
}

// Goes from checking each item to the batch, the questions, the confirmation and the request. Each
// early return after busy_ is set goes through EndSend; after a successful start PcnAnswered has
// that duty.
void TvtPCNForm::SendNotification() {
  if (busy_ || !ready_ || !wrap_ || !FData) return;
  // Set before anything that waits: messages are handled during the waits, and a second click
  // would otherwise start another send.
  busy_ = true;
  progress_ = 1;
  majorUpdate_ = false;
  composition_.clear();
  newUfi_.clear();
  oldUfi_.clear();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<TSQLUlvekTableDB> checked = wrap_->GetCheckedTable();
  // Kept in a member because the history is saved for these ids when the answer arrives, and the
  // ticks in the grid may have changed by then.
  checkedIds_ = checked ? checked->GetIDArray() : std::vector<int64_t>{};
  if (checkedIds_.empty()) {
    // EndSend comes before the message, so the error shows with the normal cursor.
    EndSend();
    EUlvekException error({}, Err_no_report_data, GetAllData(), this);
    error.Show();
    return;
  }
  TTexts languages = JSONArrayToRawUTF8Array(Languages());
  if (languages.empty()) languages = {"CZ"};

  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = FData->Select({"id"}, "order by id", qfIn | qfOrderBy,
                         {"id", "prod_id", "nazev_prod", "bl", "uuid", "items", "zpusob_skladovani", "reg_no", "class",
                          "h", "ph", "barva", "urceni", "pcat", "skupenstvi", "files"},
                         {IntegersToSQLList(checkedIds_)});
  } catch (const std::exception&) {
    // A failing select ends the send in the same way as one without rows.
    rows.reset();
  }
  if (!rows || rows->RowCount() == 0) {
    EndSend();
    return;
  }
  std::vector<TPcnItemFacts> facts;
  RawUTF8 warnings;
  const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
  for (int r = 1; r <= rows->RowCount(); ++r) {
    TPcnItemFacts f;
    f.Id = rows->GetID(r);
    f.ProdId = rows->GetU(r, "prod_id");
    f.Uuid = TrimUTF8(rows->GetU(r, "uuid"));
    f.PhMissing = TrimUTF8(rows->GetU(r, "ph")).empty();
    // Without brackets, [1] and 1 compare alike; a list such as [1,2] does not match.
    f.Gaseous = StripBrackets(TrimUTF8(rows->GetU(r, "skupenstvi"))) == "1";
    facts.push_back(f);
    // Holds the components of one item at a time. DossierAnswered fills their dossiers in while
    // RequestMissingDossiers waits, so this must be complete before the requests go out.
    composition_.clear();
    ItemInfosFromJSON(composition_, RawUTF8(rows->GetU(r, "items")), 3, false, language);
    // The user has already seen the error when this fails.
    if (!RequestMissingDossiers()) {
      EndSend();
      return;
    }
    StepProgress(progress_);
    oldUfi_ = TrimUTF8(rows->GetU(r, "reg_no"));
    TPcnItemValues values;
    values.Name = QString::fromUtf8(rows->GetU(r, "nazev_prod"));
    values.Categories = rows->GetU(r, "pcat");
    values.Packaging = rows->GetU(r, "zpusob_skladovani");
    values.SdsFiles = rows->GetU(r, "files");
    values.MixtureKind = rows->GetU(r, "urceni");
    values.PhRange = QString::fromUtf8(rows->GetU(r, "ph"));
    values.Classes = rows->GetU(r, "class");
    values.HStatements = rows->GetU(r, "h");
    values.Colour = rows->GetU(r, "barva");
    values.Ufi = QString::fromUtf8(oldUfi_);
    values.RegisterFile = FData->ServerName;
    QString notes, html;
    // The first item that fails the check stops the whole send. Notes on items that pass are
    // collected under the item's name and shown in the confirmation further down.
    if (!CheckPcnData(this, composition_, values, true, notes, html)) {
      EndSend();
      ShowTranslatedMessage(36, this, StringToUTF8Text(html.isEmpty() ? notes : html));
      return;
    }
    if (!notes.isEmpty()) AppendSeparatedIfAny(warnings, StringToUTF8Text(values.Name + QStringLiteral(": ") + notes), "<br>");
  }

  // one request for all: they must make one notification together
  const TPcnBatch batch = PcnBatchOf(facts);
  if (!batch.Valid) {
    EndSend();
    ShowMessageText(PcnTextQ("pcn_separately", "t",
                             "The items belong to different earlier notifications; send them one by one."),
                    QStringLiteral("PCN"), {}, dkInformation, this);
    return;
  }
  TPcnDossierOptions options;
  options.Uuid = batch.Uuid;
  options.Ph = batch.PhReason;
  // Empty arrays stand for the reasons when no question is asked.
  options.Ur = "[]";
  options.Urn = "[]";
  if (PcnAsksReasons(batch)) {
    // The wait cursor is lifted while a dialog waits for the user and set again after it, so that
    // EndSend finds one override to take back.
    QGuiApplication::restoreOverrideCursor();
    // An empty UUID makes this a new notification, for which the dialog hides the kind and the
    // reasons. The UUID itself is read-only in both cases.
    TPCN_edit dialog(this, 0, batch.Uuid.empty(), batch.PhReason, batch.PhMissing, true, PcnText("cmb_pcn", "v"),
                     PcnTextQ("cmb_pcn", "t", "Druh oznámení"), PcnTextQ("cmb_pcn", "t2", "PCN"), {"PCN UUID"},
                     {batch.Uuid});
    // The dialog lives on the stack, so whoever receives it here must not keep the pointer.
    if (OnReasonDialog) OnReasonDialog(&dialog);
    const TPcnReasonAnswer answer = ReadPcnReasonAnswer(dialog.Execute(this));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // An answer that cannot be read counts as cancelled.
    if (answer.Cancelled || !answer.Parsed) {
      EndSend();
      return;
    }
    ApplyPcnReasonAnswer(answer, !batch.Uuid.empty(), options, majorUpdate_);
  }
  // A major update needs a new UFI, generated from the VAT number decoded from the old one. If no
  // number can be decoded, code stays empty and the send ends with an error instead of going out
  // without a UFI.
  if (majorUpdate_) {
    QString code;
    const RawUTF8 vat = DecodeUfiVat(oldUfi_);
    if (!vat.empty()) GenerateUniqueUfi(vat, 0, code);
    newUfi_ = StringToUTF8Text(code);
    if (newUfi_.empty()) {
      EndSend();
      EUlvekException error({}, ERR_ECHA, GetAllData(), this);
      error.Show();
      return;
    }
  }
  // The user is asked to confirm only when the UFI changes or a check left a warning; otherwise
  // the request goes out directly.
  if (majorUpdate_ || !warnings.empty()) {
    QGuiApplication::restoreOverrideCursor();
    const QString table = BuildConfirmationTable(PcnConfirmationTexts(PcnText("m38", "t")), majorUpdate_, oldUfi_,
                                                 newUfi_, warnings);
    const TDialogResult answer = ShowQueryDialog(StringToUTF8Text(QStringLiteral("<html>") + table),
                                                 mode_ == 1 ? "SCIP" : "PCN", {mrDialogYes, mrDialogNo}, this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (answer != mrDialogYes && answer != mrDialogYesVerified) {
      EndSend();
      return;
    }
  }
  StepProgress(progress_);
  options.AddFile = btn_join->Down();
  // The box must also be enabled, so a tick does not count while the company lacks the settings.
  options.S2S = chck_s2s->isEnabled() && chck_s2s->Checked();
  options.Scip = mode_ == 1;
  options.MajorUpdate = majorUpdate_;
  options.NewUfi = newUfi_;
  options.Languages = languages;
  options.File = FData->ServerName;
  // The table of checked rows is freed when this method returns, while the job goes on, so the
  // request must take what it needs from it during this call.
  job_ = RequestPcnDossier(this, checked.get(), options, MessageTarget());
  // No job means that no callback will come, so the send has to be ended here.
  if (!job_) {
    EndSend();
    EUlvekException error({}, Err_connection_server, GetAllData(), this);
    error.Show();
  }
  // busy until the job answers
}

// Requests the dossiers that the current item's components lack and waits for them. False means
// that the deadline passed and the error was shown; with nothing to request the answer is true at
// once.
bool TvtPCNForm::RequestMissingDossiers() {
  const TMessageTargetPtr window = MessageTarget();
  // Starts at the present time and grows by 10 seconds per request, so three requests have 30
  // seconds together and not 10 each.
  qint64 deadline = QDateTime::currentMSecsSinceEpoch();
  RawUTF8 lastName;
  for (const TItemInfoRecord& component : composition_) {
    if (!EccsListContains("D", component.ID) || DossierHasData(component.Dossier)) continue;
    // A request that could not be started is not counted, as the wait below would then run until
    // the deadline.
    if (!RequestDossier(this, component.DossierURL, window, 0, false, component.ID)) continue;
    ++pendingDossiers_;
    deadline += kPcnDossierWaitMs;
    lastName = ItemInfoName(component);
  }
  while (pendingDossiers_ > 0) {
    // Messages are handled during the wait, which lets DossierAnswered lower the count; the
    // condition ends the wait as soon as the last answer is in.
    WaitMs(1000, [this] { return pendingDossiers_ <= 0; });
    StepProgress(progress_);
    WaitMs(100, [this] { return pendingDossiers_ <= 0; });
    if (pendingDossiers_ > 0 && QDateTime::currentMSecsSinceEpoch() > deadline) {
      pendingDossiers_ = 0;
      EUlvekException error({QString::fromUtf8(lastName)}, Err_Dossier, GetAllData(), this);
      error.Log();
      error.Show();
      return false;
    }
  }
  return true;
}

// Messages from the worker threads arrive here. The two kinds this form handles answer 1, and the
// rest go to the base form.
int64_t TvtPCNForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_PENDING_CALLBACK) return PendingCallback(message);
  if (message.Msg == WM_REPORT_PROGRESS) {
    TThreadProgressInfo info;
    if (DecodeProgressMessage(message, info)) ReportProgress(info);
    return 1;
  }
  return TvtModuleListForm::HandleMessage(message);
}

// The message carries a thread id, and the answer itself is read from that thread in the pool. A
// thread that is no longer there is passed over. The text tells a component's dossier from the
// notification's own answer.
int64_t TvtPCNForm::PendingCallback(const TWindowMessage& message) {
  TThreadProgressInfo info;
  if (!DecodeProgressMessage(message, info)) return 1;
  TThreadPool* pool = ToolkitThreadPool();
  auto thread = pool ? std::dynamic_pointer_cast<THTTPThread>(pool->FindById(info.ThreadId)) : nullptr;
  if (!thread) return 1;
  if (info.Text == "dossier") {
    DossierAnswered(thread->GetAnswer(), dynamic_cast<THTTPLocalPendingThread*>(thread.get()) != nullptr);
    pool->TerminateId(info.ThreadId);
    return 1;
  }
  if (info.Text == "dossierpcn") {
    const bool ok = thread->GetRequestState() == rsOk;
    // The answer and the body are copied out before the thread is ended. PcnAnswered comes last
    // because it can wait and open dialogs.
    const RawUTF8 answer = thread->GetAnswer(), body = thread->GetBody();
    pool->TerminateId(info.ThreadId);
    // The answer of another job leaves the current one in place.
    if (job_ == thread) job_.reset();
    PcnAnswered(answer, body, ok);
  }
  return 1;
}

// Counts the request as answered before reading it, so an unreadable answer does not keep
// RequestMissingDossiers waiting; that component just stays without data.
void TvtPCNForm::DossierAnswered(const RawUTF8& answer, bool local) {
  if (pendingDossiers_ > 0) --pendingDossiers_;
  json doc = ParseJSONOrNull(StripBrackets(TrimUTF8(answer)));
  if (doc.is_array() && !doc.empty()) doc = doc.front();
  if (!doc.is_object()) return;
  const int64_t rid = doc.contains("rid") ? VariantToInt64(doc["rid"]) : 0;
  const int index = rid > 0 ? IndexOfItemInfo(composition_, rid) : -1;
  // An answer without a rid, or for a component that is not in the present item's composition, is
  // dropped here.
  if (index < 0) return;
  // An answer that came from a local thread is not added to the pool.
  if (!local) TSeam<IDossierPool>::Get()->Add(TrimUTF8(answer));
  // A missing key gives an empty text; a string is taken as it is and any other value as its JSON
  // text.
  const auto part = [&doc](const char* key) {
    if (!doc.contains(key)) return RawUTF8();
    return StripBrackets(doc[key].is_string() ? doc[key].get<std::string>() : doc[key].dump());
  };
  const int64_t id = doc.contains("id") ? VariantToInt64(doc["id"]) : rid;
  ParseDossierJSON(composition_[static_cast<size_t>(index)].Dossier, part("Dossier"), part("Study"), id);
}

// Each path calls EndSend once. A failed request, an unreadable answer and a status other than Ok
// show the raw answer with the error; a good one goes on by its S2S flag.
void TvtPCNForm::PcnAnswered(const RawUTF8& answer, const RawUTF8& body, bool ok) {
  StepProgress(progress_);
  busy_ = false;
  if (!ok) {
    // the job failed: the user hears of it (the send is over)
    EndSend();
    ShowPcnError(QStringLiteral("Request: ") + QString::fromUtf8(body), QStringLiteral("Result: ") + QString::fromUtf8(answer));
    return;
  }
  const TPcnAnswer a = ReadPcnAnswer(answer);
  if (!a.Parsed) {
    EndSend();
    ShowPcnError(QStringLiteral("Request: ") + QString::fromUtf8(body), QStringLiteral("Result: ") + QString::fromUtf8(answer));
    return;
  }
  if (a.Status != "Ok") {
    EndSend();
    // The server's message is shown if there is one, else the bare status.
    ShowPcnError(QString::fromUtf8(a.Message.empty() ? a.Status : a.Message),
                 QStringLiteral("Result: ") + QString::fromUtf8(answer));
    return;
  }
  if (a.S2S) {
    // Returns nothing to check, because it shows its own errors and leaves EndSend to this method.
    HandleS2SAnswer(a);
  } else {
    QString error;
    if (!FetchDossierFile(a, error)) {
      EndSend();
      ShowPcnError(error, QStringLiteral("Result: ") + QString::fromUtf8(answer));
      return;
    }
  }
  EndSend();
}

// Downloads the dossier, moves it to the output folder and then saves the history, in that order,
// so that the history names no file that failed to arrive. On false the error text is set, and the
// caller ends the send and shows it.
bool TvtPCNForm::FetchDossierFile(const TPcnAnswer& answer, QString& error) {
  const QString name = PcnDossierFileName(answer.Result);
  if (name.isEmpty()) {
    error = PcnArrayText("e88", "v", 0);
    return false;
  }
  download_->Clear();
  if (!download_->Add(kPcnDossierFileType, name, {}, kPcnDossierFileId, "ulvek")) {
    error = PcnArrayText("e88", "v", 0);
    return false;
  }
  download_->Start();
  int polls = 0;
  while (!download_->AllDone()) {
    if (++polls > kPcnDownloadPolls) {
      download_->Clear();
      error = PcnArrayText("e88", "v", 0);
      return false;
    }
    WaitMs(50);
    // With 50 ms per poll this comes about once a second.
    if (polls % 20 == 0 && download_->OnChange) download_->OnChange(nullptr, 0);
  }
  const TDownloadFileRecord file = download_->GetFile(kPcnDossierFileId);
  // A finished download counts only if its file is also on the disk.
  if (!file.Done || !QFileInfo::exists(file.LocalPath)) {
    error = PcnArrayText("e88", "v", 0);
    return false;
  }
  const QString folder =
      IncludeTrailingDelimiter(GetOutputFolder(GetAllData(), mode_ == 1 ? QStringLiteral("scip") : QStringLiteral("pcn"),
                                               RegisterName()));
  QDir().mkpath(folder);
  const QString target = folder + name;
  // QFile::rename and QFile::copy do not overwrite, so an earlier file of the same name has to go
  // first.
  QFile::remove(target);
  // If the file cannot be moved a copy will do; the download then also stays where it was.
  if (!QFile::rename(file.LocalPath, target) && !QFile::copy(file.LocalPath, target)) {
    error = PcnArrayText("e88", "v", 0);
    return false;
  }
  if (!SaveNotificationHistory(this, FData, checkedIds_, PcnProductCode(answer.Id), HistoryEntry(answer))) {
    // nothing stays behind that the history does not know of
    QFile::remove(target);
    error = PcnArrayText("e88", "v", 1);
    return false;
  }
  TriggerPcnUpdate();
  QGuiApplication::restoreOverrideCursor();
  const TDialogResult shown = ShowTranslatedQuestion(15, {name, folder}, {mrDialogOk}, this,
                                                     StringToUTF8Text(QStringLiteral("%1 (%2)").arg(name, folder)));
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Only the verified answer opens the folder; a plain Ok just closes the message.
  if (shown == mrDialogYesVerified) ExecuteFile(folder);
  return true;
}

// The UFIs and the kind of update come from the send's own state, so the entry must be built
// before another send clears them.
TPcnHistoryEntry TvtPCNForm::HistoryEntry(const TPcnAnswer& answer) const {
  TPcnHistoryEntry entry;
  entry.Date = answer.Date;
  entry.Lang = answer.Lang;
  entry.Uuid = answer.Uuid;
  entry.OldUfi = oldUfi_;
  entry.NewUfi = newUfi_;
  entry.MajorUpdate = majorUpdate_;
  return entry;
}

// Shows the report of a direct submission and writes the history only if the answer asks for it.
// No file is fetched on this way, and the early returns are fine because PcnAnswered ends the
// send.
void TvtPCNForm::HandleS2SAnswer(const TPcnAnswer& answer) {
  StepProgress(progress_);
  const TPcnSubmission o = ReadPcnSubmission(answer.Result);
  if (!o.Parsed) {
    EUlvekException error({}, Err_connection_server, GetAllData(), this);
    error.Show();
    return;
  }
  QGuiApplication::restoreOverrideCursor();
  const QString report = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(o.Data, 600, 1.2);
  ShowQueryDialog(StringToUTF8Text(QStringLiteral("<html>") + report), "S2S", {mrDialogOk}, this, {}, dkInformation);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The report has been shown by now; without Save the history stays as it was.
  if (!o.Save) return;
  // The common entry is extended by the submission's own three fields, which the file download
  // leaves empty.
  TPcnHistoryEntry entry = HistoryEntry(answer);
  entry.Submission = o.Submission;
  entry.Report = o.Report;
  entry.Invalid = o.Invalid;
  if (!SaveNotificationHistory(this, FData, checkedIds_, PcnProductCode(answer.Id), entry)) {
    EUlvekException error({}, Err_connection_server, GetAllData(), this);
    error.Show();
    return;
  }
  TriggerPcnUpdate();
}

}  // namespace ulvek
