/*
 * Lets the user check products and exports them as the XML of the national notification system,
 * with their sheets embedded on request. Allowed decides before the list is built; a refused form
 * gets no data and never becomes ready, which keeps activation and export from doing anything.
 * Export runs in a fixed order: it selects the checked rows, tests their H statements against
 * their classes, downloads the sheets, requests the XML, embeds the sheets and hands a text
 * preview to the exporter. Members such as exportText_ and download_ carry results between these
 * steps and are cleared when the next export starts.
 */
#include "modules/notifications/forms/CHESForm.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HazardChecks.h"
#include "modules/notifications/ChesExport.h"
#include "modules/transport/CMRTexts.h"
#include "platform/MainThread.h"
#include "reports/engine/ReportPreview.h"
#include "server/FileTransfer.h"
#include "server/RequestBuilders.h"
#include "views/GridModel.h"
#include "views/TableViewLogic.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

constexpr int kChesHelp = 700;
constexpr const char* kChesCaption = "IS CHLAP";
constexpr uint8_t kChesSheetType = 7;
// The sheets are polled every 50 ms, 400 times at most.
constexpr int kChesPollMs = 50;
// 400 waits of 50 ms make a limit of about 20 seconds for all the sheets together.
constexpr int kChesPolls = 400;

// The fallback is a UTF-8 literal with Czech letters, hence fromUtf8 and not fromLatin1.
QString ChesText(const char* key, const char* field, const char* fallback) {
  const RawUTF8 text = TranslatorField(key, field);
  return text.empty() ? QString::fromUtf8(fallback) : Utf8ToQ(text);
}

// The current company's fields of the notification system.
struct TChesCompany {
  RawUTF8 Number, User, Password;
};

// Without an active company or its row, all fields stay empty. The number is trimmed so that a
// blank one counts as missing in Allowed; user and password are taken as stored.
TChesCompany ChesCompany() {
  TChesCompany c;
  const tState* state = GetState();
  const int64_t id = state ? state->ActiveCompany.load() : 0;
  if (id <= 0) return c;
  auto row = QuietSelect(ldCompany, {"id"}, "", qfLimit1, {"chn", "chcu", "chcp"}, {std::to_string(id)});
  if (!row || !row->HasRows()) return c;
  c.Number = TrimUTF8(row->GetU(1, "chn"));
  c.User = RawUTF8(row->GetU(1, "chcu"));
  c.Password = RawUTF8(row->GetU(1, "chcp"));
  return c;
}

// The exception object is used for its text and display and is not thrown, so control returns to
// the caller after the message.
void ShowChesError(TError code, QWidget* owner, const QStringList& args = {}, bool log = false) {
  EUlvekException error(args, code, GetAllData(), owner);
  if (log) error.Log();
  error.Show();
}

}  // namespace

// The tests run from language to user right to company number, and the first that fails ends them.
// This runs while the constructor's arguments are evaluated, before the form exists, so it must
// not rely on any member.
bool TvtCHESForm::Allowed(QWidget* owner) {
  tState* state = GetState();
  if (!state) return false;
  if (!CheckLanguageEnabled(owner, "ches", state->GetLanguage(), false)) return false;
  if (!state->HasRight(TUserRights{urReport}, false, owner)) return false;
  if (ChesCompany().Number.empty()) {
    ShowChesError(Err_CHES_Incomplete, owner);
    return false;
  }
  return true;
}

// Delegating lets Allowed run exactly once: its result chooses the data given to the base class
// and is used again in the constructor body.
TvtCHESForm::TvtCHESForm(QWidget* owner, int64_t preselectId, TBasicData* items)
    : TvtCHESForm(owner, preselectId, items, Allowed(owner)) {}

// A refused form passes null items to the list and returns early, leaving ready_ unset. The last
// setup argument is a bit mask of preview outputs with the single bit for XML.
TvtCHESForm::TvtCHESForm(QWidget* owner, int64_t preselectId, TBasicData* items, bool allowed)
    : TvtModuleListForm(owner, nullptr, allowed ? items : nullptr,
                        TModuleListSetup{"ches", preselectId, kChesHelp, QStringLiteral("ches"),
                                         1u << static_cast<unsigned>(TPreviewOutput::pfXML)}) {
  setObjectName(QStringLiteral("vtCHESForm"));
  if (!allowed || !CreatedOk() || !Wrapper()) return;
  // Set before MarkIrrelevantRows and the event filter below, which both use this text.
  invalidText_ = ChesText("invchlap", "t", "Položka nemá věty H ohlašované do IS CHLAP.");
  KeepColumns({"prod_id", "nazev_prod"}, {100, 300});
  SetWebLink("ches", "web", ChesText("btn_ches", "t", "CHES") + QStringLiteral(" Web"));
  btn_web->setToolTip(ChesText("btn_ches", "t2", "") + QLatin1Char('\n') + WebAddress());
  BuildFormPanel();

  // struck out by the list, then bold in the theme's mark colour
  const auto struck = vt->ChainedPaintText;
  vt->ChainedPaintText = [this, struck](QStyleOptionViewItem& option, const QModelIndex& index) {
    if (struck) struck(option, index);
    TVgWrap* wrap = Wrapper();
    const int node = wrap && index.isValid() ? wrap->NodeOfRow(index.row()) : -1;
    if (node < 0 || !IsStruck(wrap->NodeID(node))) return;
    option.font.setBold(true);
    option.palette.setColor(QPalette::Text, ToQColor(ActiveTheme().ButtonReport));
  };
  // Without mouse tracking Qt reports moves over the viewport only while a button is held, and the
  // reason for a struck row would not appear on hovering.
  vt->viewport()->setMouseTracking(true);
  vt->viewport()->installEventFilter(this);
  MarkIrrelevantRows();
  // Set last, so that Export and FirstActivation do nothing on a form that was left half built.
  ready_ = true;
}

TvtCHESForm::~TvtCHESForm() {
  // The two edits exist only after BuildFormPanel has run, which a refused form never reaches.
  if (edt_chcu && edt_chcp) AllControls().RemoveControls({edt_chcu, edt_chcp});
}

void TvtCHESForm::BuildFormPanel() {
  const TChesCompany company = ChesCompany();
  pnl_form = MakeAligned<TUlvekPanel>(this, "pnl_form", TAlign::alBottom, 100);
  pnl_form->move(0, 0);  // above the button bar
  // the attach toggle: the sheets go into the XML when it is down
  btn_join = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_join"), pnl_form, this);
  btn_join->SetCaption(ChesText("btn_join", "t", "Přiložit BL"));
  btn_join->SetImageName(QStringLiteral("documentdark"));
  btn_join->GroupIndex = 1;
  btn_join->AllowAllUp = true;
  // Starts up, so an export carries no sheets until the user presses the button.
  btn_join->SetDown(false);
  btn_join->setGeometry(12, 18, 90, 66);
  btn_join->show();
  // shown, never sent: the company's account of the notification system
  const int left = btn_join->x() + btn_join->width() + 24;
  edt_chcu = TStaticControlAction::CreateEdit(QStringLiteral("edt_chcu"), {}, pnl_form, this);
  edt_chcu->setGeometry(left, 18, 220, 22);
  edt_chcu->setText(Utf8ToQ(company.User));
  edt_chcu->setReadOnly(true);
  edt_chcu->LabelCaption()->setText(ChesText("edt_chcu", "t", "Uživatel IS CHLAP"));
  edt_chcu->show();
  edt_chcp = TStaticControlAction::CreateEdit(QStringLiteral("edt_chcp"), {}, pnl_form, this);
  edt_chcp->setGeometry(left, 63, 220, 22);
  edt_chcp->setEchoMode(QLineEdit::Password);
  edt_chcp->setText(Utf8ToQ(company.Password));
  edt_chcp->setReadOnly(true);
  edt_chcp->LabelCaption()->setText(ChesText("edt_chcp", "t", "Heslo IS CHLAP"));
  edt_chcp->show();
  Realign(pnl_form);
}

void TvtCHESForm::MarkIrrelevantRows() {
  if (!FData) return;
  // The function returns true for rows to strike, hence the negation.
  StrikeRowsWhere([this](int64_t id) { return !IsChesRelevant(FData, id); }, invalidText_);
}

void TvtCHESForm::FirstActivation() {
  if (!ready_) return;
  if (btn_check) btn_check->hide();
  SetTopPanelText(QString::fromLatin1(kChesCaption));
  // An empty title becomes the caption alone; a title "Items" becomes "Items - IS CHLAP".
  if (gb_vt)
    gb_vt->setTitle(gb_vt->title().isEmpty() ? QString::fromLatin1(kChesCaption)
                                             : gb_vt->title() + QStringLiteral(" - ") + QString::fromLatin1(kChesCaption));
  if (TableSetting().ld == ldNone) KeepColumns({"prod_id", "nazev_prod"}, {100, 300});
  UpdateCheckState();
  if (edt_search) edt_search->setFocus();
}

bool TvtCHESForm::eventFilter(QObject* watched, QEvent* e) {
  if (vt && watched == vt->viewport() && e->type() == QEvent::MouseMove) {
    TVgWrap* wrap = Wrapper();
    const QModelIndex index = vt->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    const int node = wrap && index.isValid() ? wrap->NodeOfRow(index.row()) : -1;
    // Over any other row, or beside the rows, an empty text is shown, which clears the reason left
    // by the last struck row.
    ShowStatusText(tableview::kReferencePanel, node >= 0 && IsStruck(wrap->NodeID(node)) ? invalidText_ : QString());
  }
  return TvtModuleListForm::eventFilter(watched, e);
}

// The first row whose statements do not match its classes stops the check. Its message stays in
// exportText_ and is shown to the user here, so the caller must not report the refusal again.
bool TvtCHESForm::CheckStatements(const TSQLUlvekTableDB& rows) {
  RawUTF8 problems;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    RawUTF8 message;
    if (CheckHSentencesAgainstClasses(this, RawUTF8(rows.GetU(r, "h")), RawUTF8(rows.GetU(r, "class")), true, message,
                                      RawUTF8(rows.GetU(r, "nazev_prod")), RawUTF8(rows.GetU(r, "prod_id"))))
      continue;
    problems += message;
    exportText_ = Utf8ToQ(problems);
    const QString text = ChesText("m26", "t", "Věty H položky neodpovídají jejím třídám nebezpečnosti.");
    TUlvekLog::Family().Add(sllInfo, "national export refused: statements do not match the classes");
    ShowMessageText(text + QStringLiteral("\n\n") + exportText_, {}, {}, dkError, this);
    return false;
  }
  return true;
}

// 0 to 99 is reported as running, 100 as finished.
void TvtCHESForm::DownloadProgress(int percent) {
  TThreadProgressInfo info;
  info.Kind = percent < 100 ? pkProgress : pkFinished;
  info.Position = percent;
  info.Percent = percent;
  info.Total = 100;
  ReportProgress(info);
}

// True also when the rows have no sheets to fetch. The download object is a member because Export
// still reads the files from it after this returns.
bool TvtCHESForm::DownloadSheets(const TSQLUlvekTableDB& rows) {
  const tState* state = GetState();
  download_ = std::make_unique<TFileDownload>(this);
  download_->OnChange = [this](const TDownloadFileRecord*, int percent) { DownloadProgress(percent); };
  for (const TChesSheetFile& f : ChesSheetFiles(rows, state ? state->GetCustomerId() : RawUTF8()))
    download_->Add(kChesSheetType, f.FileName, std::to_string(f.SheetId), f.SheetId, f.Lic);
  if (download_->Count() == 0) return true;
  download_->Start();
  // WaitMs keeps handling messages between the polls, so the form can receive input meanwhile;
  // busy_ in Export guards against a second run.
  for (int poll = 1; !download_->AllDone(); ++poll) {
    if (poll > kChesPolls) return false;
    WaitMs(kChesPollMs);
  }
  DownloadProgress(100);
  return true;
}

void TvtCHESForm::Export() {
  IExporter* exporter = Exporter();
  TVgWrap* wrap = Wrapper();
  // the waits below pump messages: a second export must not start inside them
  if (!ready_ || !wrap || !exporter || !FData || busy_) return;
  busy_ = true;
  // Clears busy_ on every way out, early returns and exceptions included; otherwise one failed
  // export would block all later ones.
  struct TBusy {
    bool& flag;
    ~TBusy() { flag = false; }
  } busy{busy_};
  // Leftovers of an earlier export go first, so that an aborted run does not leave its text, flag
  // or files behind.
  exportText_.clear();
  embedded_ = false;
  download_.reset();
  const std::vector<int64_t> checked = CheckedRowIds();
  if (checked.empty()) {
    exporter->FreePreview();
    ShowChesError(Err_no_report_data, this);
    return;
  }
  std::unique_ptr<TSQLUlvekTableDB> rows =
      FData->Select({"id"}, "", qfIn, {"h", "class", "prod_id", "nazev_prod", "bl"}, {IntegersToSQLList(checked)});
  if (!rows || rows->RowCount() == 0) {
    exporter->FreePreview();
    return;
  }
  // An IN query promises no order, so the rows are put back into the order of the checked ids.
  rows->SortByIDList(checked);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    bool on = true;
    void Off() {
      if (on) QGuiApplication::restoreOverrideCursor();
      on = false;
    }
    ~TRestoreCursor() { Off(); }
  } cursor;
  const bool attach = btn_join && btn_join->Down();
  // The wait cursor is taken off before the error is shown, so the user does not answer the
  // message under it. Off clears its flag, so the destructor does not restore a second time.
  const auto fail = [&](TError code) {
    exporter->FreePreview();
    cursor.Off();
    ShowChesError(code, this, {}, true);
  };
  if (!CheckStatements(*rows)) {
    exporter->FreePreview();
    return;
  }
  if (attach && !DownloadSheets(*rows)) return fail(Err_connection_server);
  const RawUTF8 xml = RequestChlap(this, rows.get(), attach, FData->ServerName);
  if (TrimUTF8(xml).empty()) return fail(ERR_CHES);
  // Starts as the plain XML, which is what is exported when no sheets are attached.
  RawUTF8 out = xml;
  if (attach && download_) embedded_ = EmbedChesDocuments(xml, download_.get(), out);
  // with the documents embedded the text report holds them: its XML output is the file with them
  exportText_ = Utf8ToQ(out);
  const RawUTF8 language = ReportLanguageOrProgram();
  // The function given here captures locals by reference, rows and language among them, so it has
  // to be called before Export returns.
  HandPreviewToExporter(
      [&](const QString& caption) {
        auto preview = std::make_unique<TReportPreview>(this, caption, rows.get(), true, QStringLiteral("ches"),
                                                        MessageTarget(), language, GetAllData());
        preview->SetTextContent(exportText_, QString::fromLatin1(kChesCaption));
        return preview;
      },
      "national export");
}

}  // namespace ulvek
