// The item editor's child rows (workplaces, sheet files, trade names and PCN
// history) edited through the record editor, the composition's text buttons
// that open a component in the substance editor, and the HTML panes with
// their copy menu and the machine translation of text fields.

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/LocalRows.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailServiceRules.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ItemCompositionRules.h"
#include "editors/ItemForm.h"
#include "editors/ItemSaveRules.h"
#include "data/files/FileUtils.h"
#include "data/store/VTFormList.h"
#include "views/widgets/PickLists.h"
#include "reports/HtmlTemplates.h"
#include "server/PendingMessages.h"
#include "server/RequestBuilders.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "data/text/JsonArrays.h"
#include "views/widgets/CopyItemForm.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// Passed to TvtEditDetailForm, one value for each kind of child row that btn_addClick can open.
constexpr int kRecordEditorFilesFlags = 515, kRecordEditorTradeNameFlags = 4194, kRecordEditorWorkplaceFlags = 131072;
// OnCopyHTMLPopupClick tells the entries of the copy menu apart by these tags, so they must stay
// distinct.
constexpr int kCopyOpenTag = 100002, kCopyLinkTag = 100000, kCopySelectionTag = 100001;

// Gives the first selected row, or -1 for a null grid, a grid without a selection model or an
// empty selection. Callers must test for a negative result before using it as an index.
int SelectedGridRow(const QTableWidget* grid) {
  if (!grid) return -1;
  const QModelIndexList rows = grid->selectionModel() ? grid->selectionModel()->selectedRows() : QModelIndexList();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Names a row in the delete question from its first three columns, leaving out empty cells: "A",
// "" and "C" give "A, C".
QString ChildRowText(const QTableWidget* grid, int row) {
  QStringList cells;
  for (int c = 0; grid && c < grid->columnCount() && c < 3; ++c)
    if (const QTableWidgetItem* item = grid->item(row, c); item && !item->text().isEmpty()) cells << item->text();
  return cells.join(QStringLiteral(", "));
}

// The child rows numbered 1..n in their local table (the sheet files keep their ids).
std::vector<json>* PlainChildRows(TItemForm& form, LoadData table) {
  // Returns a pointer to the form's own list, so writing through it changes the form. Sheet files
  // give null here because they are stored with their ids, and callers handle them separately.
  switch (table) {
    case ldAouI: return &form.WorkplaceRows;
    case ldPCNTradeNames: return &form.TradeNameRows;
    case ldPCNHistory: return &form.HistoryRows;
    case ldMSDSMixture: return &form.MixtureRows;
    default: return nullptr;
  }
}

}  // namespace

// ----- the buttons ------------------------------------------------------------------

void TItemForm::SetupChildButtons() {
  btn_add->OnClick = [this] { btn_addClick(btn_add); };
  btn_edt->OnClick = [this] { btn_addClick(btn_edt); };
  btn_del->OnClick = [this] { btn_delClick(btn_del); };
  btn_del2->OnClick = [this] { btn_delClick(btn_del2); };
  btn_copy->OnClick = [this] { btn_copyClick(); };
  // The grid itself is the sender. btn_addClick opens the selected row for editing unless the
  // sender's object name contains "add".
  for (QTableWidget* grid : {msdsvt, tnvt, aouvt})
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid](int, int) { btn_addClick(grid); });
  btn_mixture->OnClick = [this] {
    if (ReadOnlyMode || !IsLibraryItem) return;
    beforeMixtureChange();
    if (TBasicData* list = WriteChildTable(ldMSDSMixture)) {
      // the list of contained sheets is edited as a list of its own
      TVTFormList* forms = TStaticVTPick::FormList();
      TVTFormArgs args;
      args.Owner = this;
      args.DataSet = list;
      args.Mode = 1;
      args.Options = Entry(btn_mixture)->PickViewFlags;
      // The form belongs to the list that made it and is handed back through CloseForm. If no form
      // is available, the rows just written are read back unchanged.
      if (IVTForm* form = forms ? forms->GetForm(args) : nullptr) {
        form->SetParentForm(this);
        form->ShowModal();
        forms->CloseForm(form);
      }
      ReadChildTable(ldMSDSMixture);
    }
    MixtureChange(btn_mixture);
    afterMixtureClick();
  };
}

// Copies the form's child rows into the local table that the record editors work on. Null means
// that the table can't be used or doesn't hold the rows, and callers must stop, since reading it
// back would lose them.
TBasicData* TItemForm::WriteChildTable(LoadData table) {
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (!all->GetObject(table)) all->CreateObject(table);
  TBasicData* ds = all->GetObject(table);
  if (!ds) return nullptr;
  if (!ds->Columns || ds->Columns->empty()) ds->LoadColumns();
  json rows = json::array();
  auto add = [&rows](int64_t id, const json& data) { rows.push_back({{"id", id}, {"lang", "A"}, {"data", data}}); };
  if (table == ldMSDSI) {
    for (const auto& [id, row] : SheetFileRows) add(id, row);
  } else if (std::vector<json>* plain = PlainChildRows(*this, table)) {
    // The position becomes the id, counted from 1: the row at index 2 gets id 3. btn_addClick and
    // btn_copyClick count on this when they pass the grid row plus one.
    for (size_t k = 0; k < plain->size(); ++k) add(static_cast<int64_t>(k) + 1, (*plain)[k]);
  } else {
    return nullptr;
  }
  // Clearing first makes the table match the form exactly. Rows deleted in the form would
  // otherwise come back with the next read. An empty list simply leaves the table empty.
  ds->DeleteAll();
  // rows that did not reach the table must not be read back as none
  if (!rows.empty() && !WriteLocalRows(*ds, rows)) {
    LogEditorError("the child rows were not written to their table");
    return nullptr;
  }
  return ds;
}

// The counterpart of WriteChildTable. The rows are gathered in a local list, and the form's list
// is replaced only after the whole read has succeeded, so an exception leaves it as it was.
void TItemForm::ReadChildTable(LoadData table) {
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(table) : nullptr;
  if (!ds) return;
  std::vector<std::pair<int64_t, json>> rows;
  try {
    // the row id comes first, then the document
    auto result = ds->Select({}, "", 0, {"data"}, {});
    // Result rows are counted from 1 up to and including RowCount. Text that doesn't parse to a
    // JSON object is left out.
    for (int r = 1; result && r <= result->RowCount(); ++r) {
      json data = ParseJson<json>(RawUTF8(result->GetU(r, 1)), nullptr, false);
      if (data.is_object()) rows.emplace_back(result->GetAsInt64(r, 0), std::move(data));
    }
  } catch (const std::exception& e) {
    LogEditorError(std::string("child rows not read: ") + e.what());
    return;
  }
  // No order is asked for in the query. Sorting by id restores the order that the grid rows and
  // list positions depend on.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<json> plain;
  // Only the documents are kept for the plain lists. If ids 1 and 3 are left, the rows are
  // numbered 1 and 2 at the next write.
  for (auto& [id, data] : rows) plain.push_back(data);
  if (table == ldMSDSI) SheetFileRows = rows;
  else if (std::vector<json>* target = PlainChildRows(*this, table)) *target = plain;
}

// Adds or edits one child row: the rows go to the local table, the editor changes that table, and
// the result is read back into the form. The item kind and the active tab choose the grid, the
// table and the editor's flags.
void TItemForm::btn_addClick(QObject* sender) {
  if (ReadOnlyMode || !sender) return;
  const bool register5 = !IsLibraryItem && TabSet() && TabSet()->ActiveTabIndex() == 5;
  QTableWidget* grid = IsLibraryItem ? msdsvt : register5 ? tnvt : aouvt;
  const LoadData table = IsLibraryItem ? ldMSDSI : register5 ? ldPCNTradeNames : ldAouI;
  QString caption;
  int flags = 0;
  if (IsLibraryItem) {
    QString files = TranslatorText("btn_msds");
    if (files.isEmpty()) files = gb_msdsfile->Caption();
    auto* name = findChild<TUlvekEdit*>(QStringLiteral("edt_nazev_prod"));
    caption = files + QLatin1Char(' ') + (name ? name->text() : QString());
    flags = kRecordEditorFilesFlags;
  } else if (register5) {
    caption = gb_tn->Caption().trimmed();
    flags = kRecordEditorTradeNameFlags;
  } else {
    auto* size = findChild<TUlvekEdit*>(QStringLiteral("edt_baleni"));
    auto* unit = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
    caption = LabelOf("edt_baleni") + QLatin1Char(' ') + (size ? size->text() : QString()) + QLatin1Char(' ') +
              (unit ? unit->text() : QString());
    flags = kRecordEditorWorkplaceFlags;
  }
  // The value -1 stands for a new row, both for the editor and for the upload handling below.
  int64_t id = -1;
  if (!sender->objectName().contains(QLatin1String("add"))) {
    const int row = SelectedGridRow(grid);
    if (row < 0) return;
    // A sheet file is found by its stored id, the other rows by position: grid row 0 is id 1. A
    // sheet row beyond the list gives -1 and ends the call, so it can't be mistaken for an add.
    id = IsLibraryItem ? (row < static_cast<int>(SheetFileRows.size()) ? SheetFileRows[row].first : -1) : row + 1;
    if (id < 0) return;
  }
  TBasicData* ds = WriteChildTable(table);
  if (!ds) return;
  // Remembers the sheet ids known before the editor runs, since a new row's id can only be found
  // afterwards by comparison.
  std::set<int64_t> before;
  for (const auto& [rowId, row] : SheetFileRows) before.insert(rowId);
  int result = TvtEditDetailForm::mrCancel;
  RawUTF8 oldFile;
  TFileUpload editorUploads;
  {
    // The editor lives only in this block, so its uploads and the old file name are copied out
    // before it is destroyed.
    TvtEditDetailForm editor(this, flags, ds, caption, Schema, id);
    if (!editor.RecordLoaded) return;
    if (IsLibraryItem) {
      // Read before the editor is shown, while the record still holds the file name from before
      // the user's changes.
      editor.GetValue("file", oldFile);
    } else {
      auto* size = findChild<TUlvekEdit*>(QStringLiteral("edt_baleni"));
      auto* unit = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
      // The editor gets the package size in the base unit. A missing size field counts as 0 and a
      // missing unit as empty text.
      editor.ItemQuantity = QuantityToBaseUnit(unit ? QToUtf8(unit->text()) : RawUTF8(),
                                               size ? ParseEditNumber(size->text(), 0, LocalFormatSettings()) : 0);
    }
    result = editor.ShowModal();
    editorUploads = editor.Uploads;
  }
  // On cancel the table isn't read back, so the form's rows and uploads stay untouched.
  if (result == TvtEditDetailForm::mrCancel || result == TvtEditDetailForm::mrNone) return;
  ReadChildTable(table);
  if (IsLibraryItem) {
    const int op = IndexOfUpload(editorUploads, ldMSDSI);
    if (op >= 0) {
      int64_t savedId = id;
      // The added row is the one whose id wasn't there before. If before held 4 and 7 and the rows
      // are now 4, 7 and 8, the upload is tied to 8.
      if (id == -1)
        for (const auto& [rowId, row] : SheetFileRows)
          if (!before.count(rowId)) savedId = rowId;
      const TUPloadFileRecord& made = editorUploads[static_cast<size_t>(op)];
      const int at = AddUploadFile(Uploads, ldMSDSI, savedId);
      TUPloadFileRecord& u = Uploads[static_cast<size_t>(at)];
      u.Command = id == -1 ? ucAdd : ucRename;
      // For an added row this is the name the editor made. For an existing row it carries the
      // earlier file name, and FileName holds the new one.
      u.NewFileName = id == -1 ? made.NewFileName : oldFile;
      u.FileName = made.FileName;
      u.Lic = made.Lic;
      u.Pending = false;
    }
    // Once a sheet file row has been saved, the list of contained sheets can no longer be opened
    // from this button.
    btn_mixture->setEnabled(false);
    ShowSDSKind();
  } else {
    RefreshWorkplaceSums();
  }
  SetModified(true);
  SetupGrids();
  if (!IsLibraryItem) RefreshWorkplaceSums();
}

void TItemForm::btn_delClick(QObject* sender) {
  if (ReadOnlyMode || !sender) return;
  const bool register5 = !IsLibraryItem && TabSet() && TabSet()->ActiveTabIndex() == 5;
  // In the trade name tab the pressed button decides between the two grids: btn_del2 removes a
  // history row, any other sender a trade name.
  QTableWidget* grid = IsLibraryItem ? msdsvt : register5 ? (sender == btn_del2 ? pcnvt : tnvt) : aouvt;
  const int row = SelectedGridRow(grid);
  if (row < 0) return;
  const QString text = ChildRowText(grid, row);
  // The last workplace can't be deleted: with one row left the user gets an error instead of the
  // question.
  if (grid == aouvt && WorkplaceRows.size() < 2) {
    ShowError({text}, Err_PreserveLastItem);
    return;
  }
  QString header = TranslatorText("deldlg");
  if (header.isEmpty()) header = QStringLiteral("Smazat");
  if (ShowQueryDialog(QToUtf8(text), QToUtf8(header + QStringLiteral(" ?")), {mrDialogYes, mrDialogNo}, this) !=
      mrDialogYes)
    return;
  if (grid == msdsvt) {
    // Checked against the list itself, because the row number comes from the grid and would be
    // used as an index for the erase.
    if (row >= static_cast<int>(SheetFileRows.size())) return;
    // The pair is copied on purpose. A reference would be invalid after the erase, and the id and
    // document are still needed for the upload list.
    const auto [rowId, data] = SheetFileRows[static_cast<size_t>(row)];
    SheetFileRows.erase(SheetFileRows.begin() + row);
    // The pending uploads must follow the deletion. The flag tells whether the item is new, that
    // is, whether its ItemID is still -1.
    ApplySheetFileDeletion(Uploads, rowId, static_cast<int>(VariantToInt64(data.value("filetyp", json(0)))),
                           ItemID == -1, VariantToUTF8Text(data.value("file", json(""))), Schema);
  } else {
    std::vector<json>& rows = grid == aouvt ? WorkplaceRows : grid == tnvt ? TradeNameRows : HistoryRows;
    if (row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
  }
  if (grid == aouvt) RefreshWorkplaceSums();
  SetupGrids();
  if (grid == aouvt) RefreshWorkplaceSums();
  SetModified(true);
}

// Copies the selected trade name through the copy dialog, in the trade name tab only. The dialog
// works on the local table, so the rows are written before it and read back only if something was
// copied.
void TItemForm::btn_copyClick() {
  if (ReadOnlyMode || !TabSet() || TabSet()->ActiveTabIndex() != 5) return;
  const int row = SelectedGridRow(tnvt);
  if (row < 0) return;
  if (!WriteChildTable(ldPCNTradeNames)) return;
  bool copied = false;
  {
    TCopyItemForm copy(this, 0, ldPCNTradeNames, row + 1);
    if (copy.Ready()) copied = copy.RunCopy();
  }
  if (!copied) return;
  ReadChildTable(ldPCNTradeNames);
  SetupGrids();
  SetModified(true);
}

// ----- the composition's text buttons -----------------------------------------------------

void TItemForm::btn_text1Click(TUlvekSVGButton* button) {
  // RowOfControl counts rows on the page from 1, while ComponentEdits is indexed from 0, hence the
  // minus one below. A button outside the component rows is ignored.
  const int row = RowOfControl(button);
  if (row < 1 || row > kComponentRows) return;
  TUlvekEdit* es = ComponentEdits[row - 1][0];
  const int64_t id = Entry(es)->ItemID;
  if (id <= 0) return;
  TAllData* all = GetAllData();
  TBasicData* eccs = all ? all->GetObject(ldEccs) : nullptr;
  if (!eccs) return;
  int result = TvtEditDetailForm::mrCancel;
  {
    TvtEccsEditDetailForm editor(this, 4104, false, eccs, QString(), eccs->GetRowSchema(id), id);
    if (!editor.RecordLoaded) return;
    result = editor.ShowModal();
  }
  // Only a confirmed edit goes on. Updates are switched off after this test, so no early return
  // can leave the window without repainting.
  if (result != TvtEditDetailForm::mrOk) return;
  setUpdatesEnabled(false);
  // The component is passed by its id in square brackets, so id 57 becomes "[57]".
  const RawUTF8 idText = "[" + std::to_string(id) + "]";
  // The concentration is read from the row's fifth edit and passed back in, so that setting the
  // component again keeps the amount typed there.
  const int at = SetComponent(idText, idText, row, StoredConcentrationOfEdit(ComponentEdits[row - 1][4]->text(),
                                                                             LocalFormatSettings()));
  if (at >= 0) {
    const bool wasBusy = LayoutBusy;
    LayoutBusy = true;
    const TItemInfoRecord& c = Components[static_cast<size_t>(at)];
    // The order must match the first four edits of a row: EC number, CAS number, index number and
    // RField. Texts that are already equal aren't set again.
    const RawUTF8* texts[4] = {&c.ECNumber, &c.CASNumber, &c.IndexNumber, &c.RField};
    for (int k = 0; k < 4; ++k)
      if (ComponentEdits[row - 1][k]->text() != Utf8ToQ(*texts[k])) ComponentEdits[row - 1][k]->setText(Utf8ToQ(*texts[k]));
    LayoutBusy = wasBusy;
  }
  LoadHTMLText(es);
  setUpdatesEnabled(true);
}

// Shows a component's classification in the status bar while the mouse is over its text button,
// and clears it when the mouse moves over something else.
void TItemForm::btn_text1MouseMove(QObject* sender) {
  TUlvekStatusBar* bar = StatusBar();
  if (sender && sender->objectName().startsWith(QLatin1String("btn_text"))) {
    bool ok = false;
    // The hint property holds the component's position in the list as text. If it isn't a number,
    // the status text is emptied.
    const int position = sender->property("ulvekHint").toString().toInt(&ok);
    const QString text = ok ? ItemInfoClassificationText(Components, position, true, DesktopTextContext()) : QString();
    SetStatusText(text, 1);
    return;
  }
  // Mouse moves come in quick succession, so the panels are cleared only while there is still a
  // caption to remove.
  if (bar && bar->GetPanel(1) && !bar->GetPanel(1)->Caption().isEmpty()) {
    SetStatusText(QString(), 2);
    SetStatusText(QString(), 0);
    SetStatusText(QString(), 1);
  }
}

// ----- the HTML panes -----------------------------------------------------------------------

void TItemForm::SetupHtmlPanes() {
  for (QLabel* pane : {html_sl, html_info, html_url}) {
    pane->setTextInteractionFlags(Qt::TextBrowserInteraction);
    pane->setOpenExternalLinks(false);
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt sends an empty link when the mouse leaves one, so this field is either the link under the
    // mouse or empty, and the copy menu can rely on it.
    connect(pane, &QLabel::linkHovered, this, [this](const QString& link) { HoveredLink = link; });
    if (pane != html_url)
      connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& at) {
        html_slRightClick(pane, pane->mapToGlobal(at));
      });
  }
  connect(html_sl, &QLabel::linkActivated, this,
          [this](const QString& link) { html_slHotSpotClick(link, QCursor::pos()); });
  connect(html_url, &QLabel::linkActivated, this, [](const QString& link) {
    if (IsOpenableLink(link)) ExecuteFile(link);
  });
}

// Redraws the composition pane. A control in a component row selects that row's component, while a
// menu item or null keeps the present selection.
void TItemForm::LoadHTMLText(QObject* component) {
  if (CurrentPage() != 1 || !html_sl) return;
  int selected = SelectedComponent;
  if (component && !qobject_cast<TMenuItem*>(component)) {
    const int row = RowOfControl(component);
    if (row >= 1 && row <= kComponentRows) selected = ComponentIndex(ActiveCompositionPage(), row);
  }
  // the selected component was removed: the last one is shown selected
  if (!component && selected >= static_cast<int>(Components.size())) selected = static_cast<int>(Components.size()) - 1;
  // Clicking an empty row leaves the pane and the selection as they are. With no components at all
  // the drawing still goes on, so that removed ones don't stay on screen.
  if (!Components.empty() && ItemInfoIsEmpty(Components, selected)) return;
  SelectedComponent = selected;
  const TTextContext context = DesktopTextContext();
  const json doc = ComponentHtmlDocument(Components, selected, [this, &context](int k) {
    return ItemInfoClassificationText(Components, k, false, context);
  });
  const RawUTF8 html = ScaleHtmlPixelSizes(RenderHtmlTemplate("ITEMTABLE", doc), GetScaleFactor(this));
  html_sl->setText(Utf8ToQ(html));
}

// Rebuilds the copy menu for one pane from the link under the mouse and the selected text. If
// neither is there, the menu isn't shown.
void TItemForm::html_slRightClick(QLabel* pane, const QPoint& at) {
  CopyPane = pane;
  TMenuItem* root = copyHTMLPopup->Items();
  root->Clear();
  // The translated list is read by position: 0 copies the selection, 1 copies the link, 2 opens
  // it. A short list or an empty entry falls back to the built-in caption.
  const std::vector<QString> captions = TranslatorList("copy_item");
  auto caption = [&captions](size_t k, const char* fallback) {
    return k < captions.size() && !captions[k].isEmpty() ? captions[k] : QString::fromUtf8(fallback);
  };
  // Each link entry keeps its own copy of the link in Hint, because HoveredLink can change while
  // the mouse moves to the menu.
  const QString link = HoveredLink;
  if (!link.isEmpty()) {
    TMenuItem* open = root->Add(caption(2, "Otevřít odkaz"), [this](TMenuItem* i) { OnCopyHTMLPopupClick(i); });
    open->Tag = kCopyOpenTag;
    open->Hint = link;
    // only web addresses open; a component's link is its id
    open->Enabled = IsOpenableLink(link);
    TMenuItem* copy = root->Add(caption(1, "Kopírovat odkaz"), [this](TMenuItem* i) { OnCopyHTMLPopupClick(i); });
    copy->Tag = kCopyLinkTag;
    copy->Hint = link;
    root->Add(QStringLiteral("-"));
  }
  QString selection = PaneSelectionText(pane->selectedText());
  // The line breaks are removed only for the menu caption, which has to fit on one line. The
  // clipboard text is read from the pane again when the entry is clicked.
  selection.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  if (!selection.isEmpty()) {
    TMenuItem* copy = root->Add(CopyEntryCaption(caption(0, "Kopírovat"), selection),
                                [this](TMenuItem* i) { OnCopyHTMLPopupClick(i); });
    copy->Tag = kCopySelectionTag;
    copy->ShortCut = QStringLiteral("Ctrl+C");
    // Tells OnCopyHTMLPopupClick which pane to copy from: "INFO" means html_info, anything else
    // html_sl.
    copy->Hint = pane == html_sl ? QStringLiteral("ITEM") : QStringLiteral("INFO");
  }
  if (root->Count() > 0) copyHTMLPopup->Popup(at.x(), at.y());
}

void TItemForm::OnCopyHTMLPopupClick(TMenuItem* item) {
  if (!item) return;
  switch (item->Tag) {
    case kCopyOpenTag:
      // The link is tested again here, so opening doesn't depend on the entry having been
      // disabled.
      if (IsOpenableLink(item->Hint)) ExecuteFile(item->Hint);
      break;
    case kCopyLinkTag: QApplication::clipboard()->setText(item->Hint); break;
    case kCopySelectionTag: {
      QLabel* pane = item->Hint == QLatin1String("INFO") ? html_info : html_sl;
      if (pane && pane->hasSelectedText()) QApplication::clipboard()->setText(PaneSelectionText(pane->selectedText()));
      break;
    }
    default: break;
  }
}

// Handles Ctrl+C for a pane. The result is true even when nothing is selected, so the caller sees
// the key as used, and the clipboard then keeps its content.
bool TItemForm::html_slKeyDown(QLabel* pane, int key, Qt::KeyboardModifiers modifiers) {
  if (!pane || key != Qt::Key_C || !(modifiers & Qt::ControlModifier)) return false;
  if (pane->hasSelectedText()) QApplication::clipboard()->setText(PaneSelectionText(pane->selectedText()));
  return true;
}

// ----- translation ---------------------------------------------------------------------------

void TItemForm::TranslateFieldClick(TUlvekEdit* control) {
  // Requests a translation of the field's text into the language shown on btn_lang, with the
  // source language left to "auto". Other items, an empty language or an empty text send nothing.
  if (!IsLibraryItem || !control) return;
  const QString language = btn_lang->Caption().trimmed();
  const QString text = control->text().trimmed();
  if (language.isEmpty() || text.isEmpty()) return;
  // The busy cursor is set only after all the checks, because an early return after it would leave
  // the cursor busy with no request running.
  SetEditorBusyCursor(true);
  // The field is remembered before the request is sent, so that it is already known whenever the
  // answer comes.
  TranslationEdit = control;
  RequestTranslation(this, control, QToUtf8(text), 250, FormGUID, MessageTarget(),
                     TranslationTargets({QToUtf8(language)}), "auto");
}

}  // namespace ulvek
