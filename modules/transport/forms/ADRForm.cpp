/*
 * Lists the items, strikes out those without an ADR entry and prints the forms of the ticked ones.
 * The right to report is checked before the list is built; without it ready_ stays false, and
 * first activation and printing return at once. The strike marks set here are read again when a
 * row is painted or hovered. Printing leads from the ticked ids over the server's records and the
 * template file to a preview for the exporter. The instructions download runs beside this:
 * downloading_ is set on opening and updated by the download messages.
 */
#include "modules/transport/forms/ADRForm.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <memory>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/Utf8Qt.h"
#include "modules/transport/CMRReports.h"
#include "modules/transport/forms/CMRSubForms.h"
#include "modules/transport/forms/InstructionsDownload.h"
#include "reports/engine/ReportPreview.h"
#include "server/ItemFiles.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

constexpr const char* kADRFormTemplate = "adrform.xlsx";

// Without a state there is no right, so the list is not built.
bool ADRListAllowed(QWidget* owner) {
  tState* state = GetState();
  return state && state->HasRight(TUserRights{urReport}, true, owner);
}

}  // namespace

// The right is asked for here because its result decides what the base class constructor receives:
// the private constructor passes the items on only when it was given.
TvtADRForm::TvtADRForm(QWidget* owner, int64_t preselectId, TBasicData* items)
    : TvtADRForm(owner, preselectId, items, ADRListAllowed(owner)) {}

TvtADRForm::TvtADRForm(QWidget* owner, int64_t preselectId, TBasicData* items, bool allowed)
    : TvtModuleListForm(owner, nullptr, allowed ? items : nullptr,
                        TModuleListSetup{"adrform", preselectId, 400, QStringLiteral("adr"), kListOutputs}) {
  setObjectName(QStringLiteral("vtADRForm"));
  // After this return InstructionsButton is still null and ready_ false, which is why the
  // destructor and the other methods test them.
  if (!allowed || !CreatedOk() || !Wrapper()) return;
  invalidText_ = CMRTranslation("invadr", "t", QStringLiteral("Položka nemá záznam ADR."));
  KeepColumns({"prod_id", "nazev_prod"}, {100, 300});

  InstructionsButton = CreateInstructionsButton(PanelBottomLeft, btn_check, this);
  InstructionsButton->OnClick = [this] { OpenADRInstructions(); };
  InstructionsButton->show();

  // struck out by the list, then in the report colour and bold
  const auto struck = vt->ChainedPaintText;
  // The handler that was there is copied into the new one and runs first, so the font and colour
  // set by PaintRow have the last word.
  vt->ChainedPaintText = [this, struck](QStyleOptionViewItem& option, const QModelIndex& index) {
    if (struck) struck(option, index);
    PaintRow(option, index);
  };
  // The list's own click handler is kept, because PopupShortcut passes on to it whatever it does
  // not handle itself.
  listPopupClick_ = OnPopupItemClick;
  OnPopupItemClick = [this](TMenuItem* item) { PopupShortcut(item); };
  // Qt reports mouse moves without a pressed button only while tracking is on; the hover hint
  // depends on it.
  vt->viewport()->setMouseTracking(true);
  vt->viewport()->installEventFilter(this);

  CheckReportTemplate(QString::fromLatin1(kADRFormTemplate));
  const QString language = Utf8ToQ(GetState() ? GetState()->GetLanguage() : RawUTF8("CZ"));
  // fetched ahead, so that printing does not wait for it
  (void)GetItemFile(this, QString::fromLatin1(kADRFormTemplate), language, CommonFileOwner, nullptr, 0);
  MarkRowsWithoutEntry();
  ready_ = true;
}

TvtADRForm::~TvtADRForm() {
  if (InstructionsButton) AllControls().RemoveControls({InstructionsButton});
}

void TvtADRForm::MarkRowsWithoutEntry() {
  if (!FData) return;
  StrikeRowsWhere([this](int64_t id) { return !HasAdrEntry(FData, id); }, invalidText_);
}

void TvtADRForm::FirstActivation() {
  if (!ready_) return;
  MarkRowsWithoutEntry();
  const QString title = CMRTranslation("adrformtitle", "t", QStringLiteral("ADR"));
  SetTopPanelText(title);
  // A title already there is kept in front: "Items" becomes "Items - ADR" when the form's title is
  // "ADR".
  if (gb_vt) gb_vt->setTitle(gb_vt->title().isEmpty() ? title : gb_vt->title() + QStringLiteral(" - ") + title);
  if (TableSetting().ld == ldNone) KeepColumns({"prod_id", "nazev_prod"}, {100, 300});
  TVgWrap* wrap = Wrapper();
  // an item that is not in the list is not ticked: the first row is selected
  if (wrap && (PreselectId() <= 0 || wrap->FindNodeByID(PreselectId()) < 0) && wrap->VisibleCount() > 0)
    wrap->SelectIndex(0);
  UpdateCheckState();
  if (edt_search) edt_search->setFocus();
}

void TvtADRForm::PaintRow(QStyleOptionViewItem& option, const QModelIndex& index) {
  TVgWrap* wrap = Wrapper();
  // The view's row number is not the node number, so it is translated first. The -1 covers a
  // missing wrapper and an invalid index alike.
  const int node = wrap && index.isValid() ? wrap->NodeOfRow(index.row()) : -1;
  if (node < 0 || !IsStruck(wrap->NodeID(node))) return;
  option.font.setStrikeOut(true);
  option.font.setBold(true);
  option.palette.setColor(QPalette::Text, ToQColor(ActiveTheme().ButtonReport));
}

void TvtADRForm::PopupShortcut(TMenuItem* item) {
  if (!item || !vtPopup) return;
  // The action depends on the position in the menu, but the click hands over only the item, so its
  // position is searched by pointer.
  int index = -1;
  for (int i = 0; i < vtPopup->Items()->Count(); ++i)
    if (vtPopup->Items()->Item(i) == item) index = i;
  // the check item opens the instructions; Ok, search and copy as in every module list
  if (ModulePopupActionAt(index) == TModulePopupAction::Check) OpenADRInstructions();
  else if (listPopupClick_) listPopupClick_(item);
}

bool TvtADRForm::eventFilter(QObject* watched, QEvent* e) {
  if (vt && watched == vt->viewport() && e->type() == QEvent::MouseMove)
    ShowRowHint(static_cast<QMouseEvent*>(e)->position().toPoint());
  // The move is only watched, not used up: the base class still gets every event.
  return TvtModuleListForm::eventFilter(watched, e);
}

void TvtADRForm::ShowRowHint(const QPoint& viewportPos) {
  TVgWrap* wrap = Wrapper();
  if (!wrap) return;
  const QModelIndex index = vt->indexAt(viewportPos);
  const int node = index.isValid() ? wrap->NodeOfRow(index.row()) : -1;
  const bool marked = node >= 0 && IsStruck(wrap->NodeID(node));
  // A row without a mark, or the empty area below the rows, sends an empty text, which clears the
  // hint of the row before.
  ShowStatusText(tableview::kReferencePanel, marked ? invalidText_ : QString());
}

void TvtADRForm::OpenADRInstructions() {
  // One download at a time: further clicks do nothing until a download message resets the flag.
  if (downloading_) return;
  downloading_ = OpenInstructionsFile(this, QStringLiteral("pokyny_baleni_adr.pdf"), MessageTarget(), StatusBar());
}

int64_t TvtADRForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_DOWNLOAD_NOTIFICATION) {
    downloading_ = InstructionsDownloadNotice(this, message, StatusBar(), downloading_, false);
    return 1;
  }
  return TvtModuleListForm::HandleMessage(message);
}

void TvtADRForm::PrintADRForms() {
  IExporter* exporter = Exporter();
  TVgWrap* wrap = Wrapper();
  if (!ready_ || !wrap || !exporter) return;
  // The ticked ids are settled first; the names and the server's records are then fetched for just
  // these rows.
  const std::vector<int64_t> checked = CheckedRowIdsForReport(exporter);
  if (checked.empty()) return;
  const RawUTF8 language = ReportLanguageOrProgram();
  std::unique_ptr<TSQLUlvekTableDB> rows = ReportRowNames(exporter, checked);
  if (!rows) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on each way out below, the early returns and exceptions
  // included. Qt stacks override cursors, so every set needs exactly one restore.
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  std::unique_ptr<TJSONData> data(GetAdrInfoForRows(this, rows.get(), std::nullopt, FData));
  std::vector<nlohmann::ordered_json> records;
  // A null answer skips the loop and ends as an empty one does.
  for (int i = 0; data && i < data->Count(); ++i) records.push_back(data->GetObject(i));
  // an empty answer prints nothing
  if (records.empty()) {
    exporter->FreePreview();
    return;
  }
  // The exporter's template owner goes first; when it names none, the common template is used.
  const RawUTF8 owner = exporter->ReportTemplateOwner().empty() ? RawUTF8(CommonFileOwner) : exporter->ReportTemplateOwner();
  const QString path = GetItemFile(this, QString::fromLatin1(kADRFormTemplate), Utf8ToQ(language), owner, MessageTarget(), 1);
  if (path.isEmpty()) {
    exporter->FreePreview();
    EUlvekException error({QString::fromLatin1(kADRFormTemplate)}, Err_Template, GetAllData(), this);
    error.Log();
    error.Show();
    return;
  }
  // The builder captures local variables by reference, so it has to run before this method
  // returns.
  HandPreviewToExporter(
      [&](const QString& caption) {
        auto preview = std::make_unique<TReportPreview>(this, caption, rows.get(), true, QStringLiteral("adr"),
                                                        MessageTarget(), language, GetAllData());
        CreateADRPreview(*preview, records, *rows, static_cast<LoadData>(FData->Table), path);
        return preview;
      },
      "ADR forms");
}

}  // namespace ulvek
