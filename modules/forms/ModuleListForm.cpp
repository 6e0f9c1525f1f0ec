/*
 * Runs a view-only list window with check marks, whose export button starts the report that a
 * derived class supplies in RunModuleReport. The map struck_ is the shared state behind the rows
 * that may not be checked: it steers their check state, painting, status text and exclusion from
 * reports. A report can take its ids from CheckedRowIdsForReport, its rows from ReportRowNames,
 * and pass a builder to HandPreviewToExporter, which owns the error handling. Work that needs the
 * finished derived object waits for the first showEvent.
 */
#include "modules/forms/ModuleListForm.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>
#include <any>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/text/TextUtils.h"
#include "reports/engine/ReportPreview.h"
#include "data/settings/State.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

// Matched by exact, case-sensitive object name; a name the menu does not have is skipped.
constexpr const char* kModuleHiddenItems[] = {"popup_add2",    "popup_adduser2", "popup_edititem", "popup_delitem",
                                              "popup_history", "Popup_copy",     "popup_showfile"};

TvtFormOptions ModuleListOptions(const TModuleListSetup& setup) {
  TvtFormOptions o;
  o.PickMode = 1;
  o.CheckMarks = 1;
  o.ListName = setup.ViewName;
  return o;
}

}  // namespace

// The index is a position in the menu's full item list, as ModulePopupClick counts it, so
// inserting or moving a menu item shifts these numbers. An item that was not found arrives as -1
// and gives None.
TModulePopupAction ModulePopupActionAt(int index) {
  switch (index) {
    case 3: return TModulePopupAction::Copy;
    case 8: return TModulePopupAction::Ok;
    case 9: return TModulePopupAction::Search;
    case 12: return TModulePopupAction::Check;
    default: return TModulePopupAction::None;
  }
}

TvtModuleListForm::TvtModuleListForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> rows, TBasicData* data,
                                     const TModuleListSetup& setup)
    : TvtForm(owner, std::move(rows), 0, data, ModuleListOptions(setup)), setup_(setup) {
  HelpContext = setup.HelpContext;
  SetViewOnly(true);
  if (PanelEdit) PanelEdit->hide();
  FShowEditPanel = false;
  if (btn_sortresult) btn_sortresult->hide();
  if (vtPopup)
    for (const char* name : kModuleHiddenItems)
      if (auto* item = vtPopup->findChild<TMenuItem*>(QLatin1String(name))) item->Visible = false;
  OnPopupItemClick = [this](TMenuItem* item) { ModulePopupClick(item); };
  // the export button runs the module's own report
  // the export button shows the report; the outputs beside it write it straight to a file
  btn_output = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_output"), LabelPanel2, this);
  btn_output->SetCaption(QStringLiteral("Soubor"));
  btn_output->SetImageName(QStringLiteral("caret-down"));
  // The panel grows so that the second button fits to the right of the export button.
  LabelPanel2->resize(LabelPanel2->width() + 110, LabelPanel2->height());
  btn_output->setGeometry(btn_export->geometry().translated(btn_export->width() + 4, 0));
  TExporterSetup exporter;
  exporter.ReportName = setup.ReportName;
  exporter.Outputs = setup.Outputs;
  exporter.MainButton = btn_export;
  exporter.SecondControl = btn_output;
  // Released before the new exporter is created; the assignment alone would let go of the old one
  // only after CreateExporter had returned.
  FExporter.reset();
  FExporter = CreateExporter(this, exporter);
  // RunModuleReport is pure virtual, so it cannot be called while this constructor runs; the
  // lambda defers it until an export is started.
  if (FExporter) FExporter->OnBeforeExport = [this] { RunModuleReport(); };
  else if (btn_export) btn_export->OnClick = [this] { RunModuleReport(); };

  // the web button stands in the title bar, left of the quick search
  btn_web = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_web"), PanelTop, this);
  btn_web->SetImageName(QStringLiteral("globe"));
  btn_web->resize(90, btn_web->height());
  SetAlign(btn_web, TAlign::alRight);
  SetAlignMargins(btn_web, QMargins(4, 6, 4, 6));
  // Stays hidden until SetWebLink finds an address. The click handler reads webAddress_ at click
  // time, so a later SetWebLink needs no new handler.
  btn_web->hide();
  btn_web->OnClick = [this] {
    if (!webAddress_.isEmpty()) ExecuteFile(webAddress_);
  };
  if (vt && vt->selectionModel())
    connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowFocusedReason(); });
  // Strikes through and greys the struck rows while painting. The view's row is translated to a
  // node first, because struck_ is keyed by the node's id and not by its place on screen.
  if (vt)
    vt->ChainedPaintText = [this](QStyleOptionViewItem& option, const QModelIndex& index) {
      if (struck_.empty() || !wrap_) return;
      const int node = wrap_->NodeOfRow(index.row());
      if (node < 0 || !struck_.count(wrap_->NodeID(node))) return;
      option.font.setStrikeOut(true);
      option.palette.setColor(QPalette::Text, QColor(0x99, 0x99, 0x99));
    };
}

TvtModuleListForm::~TvtModuleListForm() = default;

void TvtModuleListForm::SetWebLink(const RawUTF8& infoKey, const RawUTF8& field, const QString& caption) {
  webAddress_.clear();
  auto row = QuietSelect(ldInfo, {"n"}, "", qfLimit1, {field}, {infoKey});
  if (row && row->HasRows()) webAddress_ = QString::fromUtf8(TrimUTF8(row->GetU(1, field)));
  // only web addresses: the row is reference data, not a place to start programs from
  if (!webAddress_.startsWith(QLatin1String("https://")) && !webAddress_.startsWith(QLatin1String("http://")))
    webAddress_.clear();
  btn_web->SetCaption(caption);
  btn_web->setToolTip(webAddress_);
  btn_web->setVisible(!webAddress_.isEmpty());
  Realign(PanelTop);
}

// Replaces the whole set of struck rows: one struck earlier is released unless refused names it
// again.
void TvtModuleListForm::StrikeRowsWhere(const std::function<bool(int64_t id)>& refused, const QString& reason) {
  TVgWrap* wrap = Wrapper();
  if (!wrap) return;
  std::map<int64_t, QString> reasons;
  for (int node = 0; node < wrap->RowCount; ++node) {
    const int64_t id = wrap->NodeID(node);
    if (refused(id)) reasons[id] = reason;
  }
  SetStruckRows(std::move(reasons));
}

std::vector<int64_t> TvtModuleListForm::CheckedRowIds() const {
  std::vector<int64_t> checked;
  TVgWrap* wrap = Wrapper();
  if (!wrap) return checked;
  for (int node = 0; node < wrap->RowCount; ++node) {
    const TGridNode& n = wrap->Tree()->Nodes[static_cast<size_t>(node)];
    // A row can stay checked while it is not visible; such a row does not count.
    if (n.CheckState == csCheckedNormal && n.Visible() && !IsStruck(wrap->NodeID(node)))
      checked.push_back(wrap->NodeID(node));
  }
  return checked;
}

// An empty result tells the caller to stop, as the message has already been shown. The exporter
// must not be null.
std::vector<int64_t> TvtModuleListForm::CheckedRowIdsForReport(IExporter* exporter) {
  std::vector<int64_t> checked = CheckedRowIds();
  if (checked.empty()) {
    exporter->FreePreview();
    EUlvekException error({}, Err_no_report_data, GetAllData(), this);
    error.Show();
  }
  return checked;
}

std::unique_ptr<TSQLUlvekTableDB> TvtModuleListForm::ReportRowNames(IExporter* exporter,
                                                                   const std::vector<int64_t>& ids) {
  std::unique_ptr<TSQLUlvekTableDB> rows = FData->Select({"id"}, "", qfIn, {"nazev_prod"}, {IntegersToSQLList(ids)});
  // A failed query and an empty one are treated alike. Unlike CheckedRowIdsForReport this shows no
  // message, so the caller only gets the null.
  if (!rows || rows->RowCount() == 0) {
    exporter->FreePreview();
    return nullptr;
  }
  return rows;
}

// Falls back in steps: the exporter's language, then that of the program state, then "CZ" when
// there is no state.
RawUTF8 TvtModuleListForm::ReportLanguageOrProgram() const {
  RawUTF8 language = Exporter() ? Exporter()->ReportLanguage() : RawUTF8();
  if (language.empty()) language = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
  return language;
}

// Does nothing without an exporter, so build is not even called then. build has to return a
// preview or throw, because its result is used without a null test.
void TvtModuleListForm::HandPreviewToExporter(
    const std::function<std::unique_ptr<TReportPreview>(const QString& caption)>& build, const char* what) {
  IExporter* exporter = Exporter();
  if (!exporter) return;
  try {
    const QString caption = PanelTop->Caption();
    std::unique_ptr<TReportPreview> preview = build(caption);
    // The title has to be set before the preview is handed over: after the move, OutputFileName
    // can no longer be read through it.
    exporter->SetTitle(preview->OutputFileName.isEmpty() ? caption : preview->OutputFileName);
    exporter->SetPreview(std::move(preview));
  } catch (const EUlvekException& e) {
    exporter->FreePreview();
    EUlvekException shown = e;
    shown.Log();
    shown.Show();
  } catch (const std::exception& e) {
    exporter->FreePreview();
    TUlvekLog::Family().Add(sllError, std::string(what) + ": " + e.what());
  }
}

// Brings the check states in line with the new map. If 7 and 9 were struck and only 9 is now, 7
// becomes csUncheckedNormal, 9 stays disabled, and a checked row 5 keeps its check. A check that a
// row lost by being struck does not come back. Without a grid only the map is stored.
void TvtModuleListForm::SetStruckRows(std::map<int64_t, QString> reasons) {
  struck_ = std::move(reasons);
  if (!wrap_) return;
  for (int node = 0; node < wrap_->RowCount; ++node) {
    const int64_t id = wrap_->NodeID(node);
    if (struck_.count(id)) wrap_->SetNodeCheckState(node, csUncheckedDisabled);
    else if (wrap_->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csUncheckedDisabled)
      wrap_->SetNodeCheckState(node, csUncheckedNormal);
  }
  // The strike-through comes from struck_ at paint time, so the view has to be told to repaint.
  vt->viewport()->update();
  ShowFocusedReason();
}

QString TvtModuleListForm::StatusText(int panel) const {
  TUlvekStatusBar* bar = StatusBar();
  TLabelPanel* p = bar ? bar->GetPanel(panel) : nullptr;
  return p ? p->Caption() : QString();
}

// Moving to an ordinary row empties the panel; with no struck rows at all the panel is left as it
// is.
void TvtModuleListForm::ShowFocusedReason() {
  if (!wrap_ || struck_.empty()) return;
  const auto it = struck_.find(wrap_->FocusedID());
  SetStatusPanel(tableview::kReferencePanel, it != struck_.end() ? it->second : QString());
}

int64_t TvtModuleListForm::HandleMessage(const TWindowMessage& message) {
  // the download of a file shows in the status bar like any other progress
  if (message.Msg == WM_DOWNLOAD_NOTIFICATION) return ReportProgressNotification(message);
  return TvtForm::HandleMessage(message);
}

void TvtModuleListForm::ModulePopupClick(TMenuItem* item) {
  if (!item || !vtPopup) return;
  int index = -1;
  for (int i = 0; i < vtPopup->Items()->Count(); ++i)
    if (vtPopup->Items()->Item(i) == item) index = i;
  switch (ModulePopupActionAt(index)) {
    case TModulePopupAction::Copy:
      // A focused edit field wins over the grid, and only its selected text is copied. Otherwise
      // the focused row's visible cells go out separated by tabs, which spreadsheets paste into
      // separate columns.
      if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) CopyTextToClipboard(edit->selectedText());
      else if (wrap_ && wrap_->FocusedID() > 0) {
        const int node = wrap_->FindNodeByID(wrap_->FocusedID());
        QStringList cells;
        for (int c = 0; c < wrap_->ColumnCount; ++c)
          if (!vt->isColumnHidden(c)) cells << wrap_->CellText(node, c);
        CopyTextToClipboard(cells.join(QLatin1Char('\t')));
      }
      break;
    case TModulePopupAction::Ok: btn_okClick(); break;
    case TModulePopupAction::Search: edt_search->setFocus(); break;
    case TModulePopupAction::Check:
      if (btn_check && btn_check->OnClick) btn_check->OnClick();
      break;
    case TModulePopupAction::None: break;
  }
}

// Hides each column whose key is not in keys. widths runs parallel to keys and may be shorter:
// with two keys and one width, the second column keeps the width it has.
void TvtModuleListForm::KeepColumns(const TTexts& keys, const std::vector<int>& widths) {
  if (!wrap_ || !vt) return;
  const TTexts gridKeys = GridKeys();
  for (int c = 0; c < static_cast<int>(gridKeys.size()) && c < wrap_->ColumnCount; ++c) {
    const auto at = std::find(keys.begin(), keys.end(), gridKeys[static_cast<size_t>(c)]);
    vt->setColumnHidden(c, at == keys.end());
    // Widths are set only while ld is ldNone, so they do not overwrite those of a stored view.
    if (at != keys.end() && FTableSetting.ld == ldNone) {
      const size_t k = static_cast<size_t>(at - keys.begin());
      if (k < widths.size()) vt->setColumnWidth(c, widths[k]);
    }
  }
}

void TvtModuleListForm::showEvent(QShowEvent* e) {
  TvtForm::showEvent(e);
  // beside the export button, as tall as it
  if (btn_output && btn_export) btn_output->setGeometry(btn_export->geometry().translated(btn_export->width() + 4, 0));
  // The flag is set before the work below, so a further show event raised during it cannot run the
  // activation twice.
  if (activated_) return;
  activated_ = true;
  if (wrap_ && setup_.PreselectId > 0) {
    const int node = wrap_->FindNodeByID(setup_.PreselectId);
    // The item may be absent from the grid or already struck; in both cases nothing is checked or
    // selected.
    if (node >= 0 && !struck_.count(setup_.PreselectId)) {
      wrap_->ChangeCheck(node, csCheckedNormal);
      wrap_->SelectNode(node);
      UpdateCheckState();
    }
  }
  FirstActivation();
}

}  // namespace ulvek
