/*
 * Fills the dialog's rows from stored data and turns the edited rows back into a sort, a view, a
 * filter or an order. The constructor picks the starting data by Mode and, when a preset value is
 * given, confirms at once without being shown. The Load methods rebuild the rows from the form's
 * fields; Confirm and SaveFilter read them back through SortedRows, so the order on screen decides
 * the result. A row's controls are found by their tags, and its column is set before its other
 * controls. Confirm leaves its result in public fields for the caller, while views and saved
 * filters are written to their row through SaveRow.
 */
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "server/TableLookups.h"
#include "views/FilterConditions.h"
#include "views/FileGridChoices.h"
#include "views/FilterSavedForm.h"
#include "views/RegisterFileState.h"
#include "views/widgets/AdvFilter.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

// Counted in the UTF-16 units of a QString and cut before trimming, so leading blanks use up part
// of it.
constexpr int kMaxValueLength = 4096;


// The destructor restores the cursor on each way out of a method, early returns and exceptions
// included. Qt stacks override cursors, so nested objects undo only their own.
struct TBusy {
  TBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusy() { QGuiApplication::restoreOverrideCursor(); }
};

// The editor of the views passes no list, so the shared data of the toolkit stands in. The callers
// still test the result for null.
TAllData* AllOf(TBasicData* ds) { return ds && ds->AllData ? ds->AllData : ToolkitAllData(); }

}  // namespace

TAdvFilterForm::TAdvFilterForm(QWidget* owner, int64_t filterID, int presetColumn, const QString& presetValue,
                               const TData& data, uint8_t mode, TBasicData* dataSet)
    : TUlvekAppForm(owner), PresetValue(presetValue), PresetColumn(presetColumn), Mode(mode), dataSet_(dataSet) {
  TBusy busy;
  setObjectName(QStringLiteral("AdvFilterForm"));
  setWindowFlag(Qt::Window, true);
  // The widths are meant for 96 dpi: at 144 dpi the scale is 1.5 and 700 becomes 1050, which the
  // screen's available width then limits.
  const double scale = logicalDpiY() / 96.0;
  int width = static_cast<int>((mode == 3 ? 850 : 700) * scale);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width());
  resize(width, 400);
  StatusBar = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  Panel = new TFilterPanel(this, mode, dataSet);
  SetAlign(Panel, TAlign::alClient);
  SetAlignMargins(Panel, QMargins(1, 0, 1, 1));
  setMinimumWidth(width - 150);
  TUlvekSVGButton* restore = Panel->RestoreButtonControl();
  switch (mode) {
    case 0:
      setProperty("helpContext", 2502);
      // The sort is only kept here. Its rows appear when the restore button calls LoadSortRows, so
      // that button is shown only if there is something to restore.
      SortResult = data.Sort;
      restore->setVisible(!SortResult.empty());
      Panel->OnRestoreFilter = [this](TUlvekCustomFilterPanel*) { LoadSortRows(); };
      break;
    case 1: {
      setProperty("helpContext", 2503);
      restore->hide();
      StoredID = data.ViewID;
      TAllData* all = AllOf(dataSet);
      TBasicData* views = all ? all->GetObject(ldView) : nullptr;
      // the views are kept in the customer's schema
      RowRecord = new TJSONData(this, "ulvek", MainWindowTarget(), false, StoredID, views,
                                views ? views->GetSchema(1) : RawUTF8());
      Panel->CreateNameEdit(Utf8ToQ(VariantToUTF8Text(RowRecord->GetObject(0).value("n", nlohmann::ordered_json()))));
      // textEdited reports typing only, not setText, so filling in the stored name does not count
      // as a change.
      QObject::connect(Panel->NameEdit, &QLineEdit::textEdited, this, [this] { NameEdited(); });
      // A new view counts as changed from the start, so Confirm writes it without depending on the
      // comparison of the columns.
      if (StoredID == -1) {
        NameChanged = true;
      } else {
        if (views) {
          std::unique_ptr<TSQLUlvekTableDB> row;
          try {
            row = views->SelectByID({"cols"}, 0, StoredID);
          } catch (const std::exception&) {
            LogDroppedException("reading the columns of a view");
          }
          // Kept as the text it was stored as, because Confirm compares it with the newly built
          // columns to see whether a write is needed.
          if (row && row->RowCount() > 0) storedCols_ = RawUTF8(row->GetU(1, "cols"));
        }
        LoadViewColumns(ViewColumns, storedCols_, nullptr, false);
        LoadViewRows();
        NameChanged = false;
      }
      // Replaces the minimum set before the switch: from a width of 700 the view dialog shrinks to
      // 685 at the least, the others to 550.
      setMinimumWidth(width - 15);
      break;
    }
    case 2: {
      // Two facts come out of one number: -2 gives FromList false and StoredID -1, 0 gives true
      // and -1, and 7 gives true and 7.
      FromList = filterID >= -1;
      StoredID = filterID >= 1 ? filterID : -1;
      Filters = data.Filters;
      setProperty("helpContext", 2504);
      TAllData* all = AllOf(dataSet);
      TBasicData* filters = all ? all->GetObject(ldFilter) : nullptr;
      RowRecord = new TJSONData(this, "ulvek", MainWindowTarget(), false, StoredID, filters,
                                filters ? filters->GetSchema(1) : RawUTF8());
      // the saved row as the local table holds it
      const TSavedFilter saved = StoredID > 0 ? ReadSavedFilter(filters, StoredID) : TSavedFilter{};
      Panel->CreateNameEdit(saved.Name);
      QObject::connect(Panel->NameEdit, &QLineEdit::textEdited, this, [this] { NameEdited(); });
      // The conditions of the saved row replace those passed in and are shown at once. A grid's
      // conditions wait for the restore button or Ctrl+O.
      if (saved.Found) {
        Filters = saved.Records;
        LoadFilterRows();
      }
      if (FromList) restore->hide();
      else restore->setVisible(!Filters.empty());
      Panel->OnRestoreFilter = [this](TUlvekCustomFilterPanel*) { LoadFilterRows(); };
      break;
    }
    default:
      setProperty("helpContext", 2501);
      restore->hide();
      Panel->Records = data.Records;
      // These rows are numbered from 1, like the rows of the query result, while the Load methods
      // count from 0.
      if (data.Records)
        for (int r = 1; r <= data.Records->RowCount(); ++r) Panel->CreateRow(r);
      break;
  }
  // The local variable width hides the method of that name, hence the explicit this. The width is
  // read again because the panel's extra space comes on top of the size set above.
  resize(this->width() + Panel->ExtraWidth, height());
  Panel->OnApplyFilter = [this](TUlvekCustomFilterPanel*) { Confirm(); };
  // The panel's clear button acts as cancel in this dialog. SetupFooterButtons gives it another
  // handler for a grid's filter, so this one has to be set before that call.
  Panel->ClearButtonControl()->OnClick = [this] {
    SetModalResult(mrDialogCancel);
    close();
  };
  if (!PresetValue.isEmpty()) ApplyPresetFilter();
  else SetupFooterButtons();
  OnAfterDPIChanged = [this](TUlvekAppForm*) { FitValueEditors(); };
  // Installed on the application, the filter sees a wheel event before the control under the
  // cursor does. Qt drops it when the form is destroyed, so the destructor has nothing to undo.
  QCoreApplication::instance()->installEventFilter(this);
  Loaded();
}

TAdvFilterForm::~TAdvFilterForm() = default;

// Modes other than 2 need only captions and styling. A filter opened from the saved list gets an
// Ok button that saves, and a grid's filter gets its cancel button turned into a save button, with
// Escape still cancelling through keyPressEvent.
void TAdvFilterForm::SetupFooterButtons() {
  TUlvekSVGButton* restore = Panel->RestoreButtonControl();
  TUlvekSVGButton* apply = Panel->ApplyButtonControl();
  TUlvekSVGButton* cancel = Panel->ClearButtonControl();
  restore->SetCaption(Panel->UI().Text(TFilterText::RestoreButton));
  apply->SetCaption(Panel->UI().Text(TFilterText::ApplyButton));
  cancel->SetCaption(Panel->UI().Text(TFilterText::ClearButton));
  StyleFooterButton(restore, 0);
  StyleFooterButton(apply, 1);
  StyleFooterButton(cancel, 2);
  if (Mode != 2) return;
  if (FromList) {
    apply->SetCaption(QStringLiteral("Ok"));
    apply->OnClick = [this] { SaveFilter(); };
    return;
  }
  cancel->setObjectName(QStringLiteral("btn_save"));
  const QString save = Panel->Text("btn_save");
  TAllData* all = AllOf(dataSet_);
  std::unique_ptr<TSQLUlvekTableDB> texts;
  if (all) {
    try {
      texts = all->GetTranslations({"btn_save"});
    } catch (const std::exception&) {
      LogDroppedException("reading the save button's caption");
    }
  }
  // The panel's own text is the fallback when the translation cannot be read or has no row.
  cancel->SetCaption(texts && texts->RowCount() > 0 ? Utf8ToQ(texts->GetU(1, "t")) : save);
  // The button gives up its cancel role, so that SaveFilter alone decides whether the dialog
  // closes; after a bad name or date it has to stay open.
  cancel->ModalResult = 0;
  cancel->Cancel = false;
  SetAlign(cancel, TAlign::alLeft);
  SetAlignMargins(cancel, QMargins(16, cancel->y(), 0, 0));
  StyleFooterButton(cancel, 3);
  cancel->show();
  cancel->OnClick = [this] { SaveFilter(); };
}

void TAdvFilterForm::StyleFooterButton(TUlvekSVGButton* button, int slot) {
  button->SetHotTrack(true);
  button->SetRounded(0);
  const int footer = Panel->Footer()->height();
  // Centres the button in the footer: a footer of 50 and a button of 26 give 12 above and below. A
  // button taller than the footer gets 0.
  const int margin = std::max(0, (footer - button->height()) / 2);
  SetAlignMargins(button, QMargins(slot == 3 ? 16 : 0, margin, slot == 3 ? 0 : 12, margin));
}

void TAdvFilterForm::FitValueEditors() {
  for (TUlvekFilterGroupBox* row : Panel->Rows()) {
    auto* edit = qobject_cast<TUlvekEdit*>(Panel->FindRowControl(row, rowtag::kValue));
    // A combo list is also a TUlvekEdit, so the first cast lets it through and it has to be
    // excluded by a second one. Lists and date editors keep their width.
    if (!edit || qobject_cast<TUlvekComboList*>(edit) || edit->EditType() == TEditControlType::AEDate) continue;
    QWidget* add = Panel->FindRowControl(row, rowtag::kAdd);
    // The editor ends 6 pixels before the add button: with the button at 600 and the editor at 300
    // it becomes 294 wide. Without that button, 55 pixels are kept free at the row's end.
    const int right = (add ? add->x() : row->width() - 55) - 6;
    edit->resize(std::max(20, right - edit->x()), edit->height());
  }
}

void TAdvFilterForm::NameEdited() { NameChanged = true; }

// Nothing is thrown: the exception object only carries the logging and the message, so the caller
// has to return by itself. A null focus leaves the focus alone.
void TAdvFilterForm::ShowError(TError code, const QStringList& parts, QWidget* focus) {
  EUlvekException error(parts, code, AllOf(dataSet_), this);
  error.Log();
  error.Show();
  if (focus) focus->setFocus();
}

// Shows its own message on failure, so callers just return. If the existing names cannot be read,
// only the check for an empty name applies.
bool TAdvFilterForm::ValidateName() {
  const QString name = Panel->NameEdit ? Panel->NameEdit->text().trimmed() : QString();
  const QString what = Panel->Text(Mode == 1 ? "btn_view" : "edt_n");
  if (name.isEmpty()) {
    ShowError(Err_Empty, {what}, Panel->NameEdit);
    return false;
  }
  TAllData* all = AllOf(dataSet_);
  TBasicData* rows = all ? all->GetObject(Mode == 1 ? ldView : ldFilter) : nullptr;
  if (rows) {
    std::unique_ptr<TSQLUlvekTableDB> named;
    try {
      named = rows->Select({}, "", 0, {"n"}, {});
    } catch (const std::exception&) {
      LogDroppedException("checking the name of a view or filter");
    }
    // The edited row is left out by its id, so an unchanged name passes. Names are compared
    // trimmed and with case: " Stock" clashes with "Stock", while "stock" does not.
    if (named)
      for (int r = 1; r <= named->RowCount(); ++r)
        if (named->GetID(r) != StoredID && Utf8ToQ(named->GetU(r, "n")).trimmed() == name) {
          ShowError(Err_Unique_Value, {what}, Panel->NameEdit);
          return false;
        }
  }
  return true;
}

RawUTF8 TAdvFilterForm::BuildViewColumns(const TPanelRecords& rows) const {
  nlohmann::ordered_json cols = nlohmann::ordered_json::array();
  for (const TPanelRecord& r : rows) {
    if (!r.Valid) continue;
    auto* column = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kColumn));
    auto* kind = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kOperation));
    auto* align = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kAlignment));
    auto* sum = qobject_cast<TUlvekCheckBox*>(Panel->FindRowControl(r.Row, rowtag::kSum));
    const TColumnInfo info = ColumnByCaption(Panel->PanelColumns, column->text().toStdString());
    const int sortKind = std::max(0, TFilterPanel::SelectedObject(kind));
    // The place in the array gives each value its meaning: key, alignment, sum, sort kind and a
    // constant 0. A column "n" with the second alignment, no sum and sort kind 0 becomes
    // ["n",1,0,0,0]. A hidden sum box counts as unchecked.
    cols.push_back(nlohmann::ordered_json::array(
        {info.Key, align ? std::max(0, align->ItemIndex()) : 0, sum && sum->isVisible() && sum->Checked() ? 1 : 0,
         sortKind, 0}));
  }
  // Written without indentation or spaces, since Confirm compares the text literally. The replace
  // handler exchanges invalid UTF-8 for a substitute character, where the default would throw.
  return cols.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Merges the values into the row's document, so fields not named in them keep their content. The
// caller reports a false result.
bool TAdvFilterForm::SaveRow(const nlohmann::ordered_json& values) {
  nlohmann::ordered_json doc = RowRecord->GetObject(0);
  // Assigning by key throws on an array or a plain value, so anything but an object is replaced by
  // an empty one.
  if (!doc.is_object()) doc = nlohmann::ordered_json::object();
  for (auto it = values.begin(); it != values.end(); ++it) doc[it.key()] = it.value();
  RowRecord->SetObject(0, doc);
  RowRecord->SetNotifyHandle(MainWindowTarget());
  RowRecord->Quiet = true;
  return RowRecord->Update(true);
}

// False stops the whole build and is returned only after a message was shown. A row that merely
// lacks a value returns true and adds no condition.
bool TAdvFilterForm::BuildFilterRow(const TPanelRecord& r) {
  auto* column = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kColumn));
  auto* operation = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kOperation));
  auto* edit = qobject_cast<TUlvekEdit*>(Panel->FindRowControl(r.Row, rowtag::kValue));
  TFilterRecord f;
  f.SearchType = static_cast<tFilterSearch>(std::max(0, TFilterPanel::SelectedObject(operation)));
  TControlData* data = edit ? AllControls().GetObject(edit) : nullptr;
  if (edit) {
    f.FilterShowValue = edit->text().left(kMaxValueLength).trimmed();
    // Only the two tests for emptiness make sense without a value; with other operations a blank
    // editor means the row is unused.
    if (f.SearchType != fsEmpty && f.SearchType != fsNEmpty && f.FilterShowValue.isEmpty()) return true;
    // A producer is compared by the names taken from the picked data, not by the text on display.
    if (data->ListID() == ldProducer) f.FilterValue = ProducerNames(ldProducer, data->DataText);
    else f.FilterValue = FilterComparisonText(f.FilterShowValue);
  }
  const TColumnInfo info = Panel->ColumnInfoOf(column->text());
  f.Column = TFilterPanel::SelectedObject(column);
  f.FilterType = FilterTypeOf(info, f.Column, dataSet_ ? dataSet_->Table : ldNone);
  f.FieldName = Utf8ToQ(info.Key);
  f.FilterCaption = column->text();
  switch (f.SearchType) {
    case fsEmpty:
    case fsNEmpty:
      // Drops text left in the editor from an earlier operation, so it cannot slip into the
      // condition.
      f.FilterShowValue.clear();
      f.FilterValue.clear();
      break;
    case fsEqual:
    case fsLesser:
    case fsGreater:
      if (f.FilterType == fDate) {
        // Read in the editor's own date format, the one the user typed it in.
        const auto date = ParseDateText(f.FilterShowValue.toStdString(), edit->FormatSettings());
        if (!date) {
          ShowError(Err_date, {f.FilterShowValue}, edit);
          return false;
        }
        // Dates are compared as a count of days from ZeroDate, so a date ten days after it becomes
        // 10.
        f.FilterValueDouble = static_cast<double>(ZeroDate().daysTo(*date));
      } else {
        // The number parser gets a point as decimal sign: with a comma as the editor's separator,
        // "12,5" becomes "12.5". Text that is no number gives 0.
        QString number = f.FilterValue;
        if (edit) number.replace(QLatin1Char(edit->FormatSettings().DecimalSeparator), QLatin1Char('.'));
        f.FilterValueDouble = TextToFloatDef(number.trimmed().toStdString(), 0);
      }
      break;
    case fsRange: f.FilterValueRange = ParseRange(f.FilterValue); break;
    default: break;
  }
  f.Active = true;
  f.Description = DescribeFilter(f, operation ? operation->text() : QString());
  f.VTFunction = VTFunctionOf(info, dataSet_ ? dataSet_->Table : ldNone);
  if (data) {
    // The picked data is stored with the condition so that LoadFilterRows can put it back into the
    // editor; the shown text alone would not restore the pick.
    f.srJSON = data->DataText;
    f.srColTyp = data->DataKey;
    f.srLD = static_cast<LoadData>(data->ListID());
    if (f.srLD != ldNone) f.srLDName = LoadDataName(f.srLD);
  }
  AddFilter(Filters, f);
  return true;
}

// Filters is emptied first, so after a failed row it holds just the conditions of the rows above
// that one.
bool TAdvFilterForm::BuildFilters() {
  Filters.clear();
  for (const TPanelRecord& r : Panel->SortedRows())
    if (r.Valid && !BuildFilterRow(r)) return false;
  return true;
}

// A failed check returns early with the dialog still open and the message shown. Otherwise the
// modal result is set at the end, from the mode and from what was built.
void TAdvFilterForm::Confirm() {
  const TPanelRecords rows = Panel->SortedRows();
  const bool anyValid = std::any_of(rows.begin(), rows.end(), [](const TPanelRecord& r) { return r.Valid; });
  bool failed = false;
  if (anyValid) {
    try {
      switch (Mode) {
        case 0:
          SortResult.clear();
          // The rows come from top to bottom, so the topmost becomes the first sort level: rows
          // for name and date give name first, then date.
          for (const TPanelRecord& r : rows) {
            if (!r.Valid) continue;
            TExtendedSortRecord level;
            level.Column = Panel->ChosenColumn(r.Row);
            level.SortKind = std::max(
                0, TFilterPanel::SelectedObject(qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kOperation))));
            auto* direction = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(r.Row, rowtag::kValue));
            level.Direction = static_cast<uint8_t>(direction ? std::max(0, direction->ItemIndex()) : 0);
            SortResult.push_back(level);
          }
          break;
        case 1: {
          if (!ValidateName()) return;
          const RawUTF8 cols = BuildViewColumns(rows);
          // An untouched view is not written again; the dialog then simply closes with OK.
          if (cols != storedCols_ || NameChanged) {
            nlohmann::ordered_json values;
            values["n"] = Panel->NameEdit->text().trimmed().toStdString();
            // Parsed back so that the columns are stored as a JSON array inside the document, not
            // as a quoted string.
            values["cols"] = ParseStoredJSON(cols);
            if (!SaveRow(values)) {
              ShowError(Err_connection_server, {}, nullptr);
              return;
            }
            storedCols_ = cols;
          }
          break;
        }
        case 2:
          if (!BuildFilters()) return;
          break;
        default:
          OrderedIDs.clear();
          // Each row counts here, valid or not, because leaving one out would lose its record from
          // the order.
          for (const TPanelRecord& r : rows) OrderedIDs.push_back(AllControls().GetObject(r.Row)->ItemID);
          break;
      }
    } catch (EUlvekException& e) {
      e.Log();
      e.Show();
      failed = true;
    } catch (const std::exception&) {
      LogDroppedException("confirming the sort, view or filter dialog");
      failed = true;
    }
  }
  if (failed) {
    // Clears the modal result and leaves the dialog open, so the entries are still there for
    // another try.
    SetModalResult(0);
    return;
  }
  int result = mrDialogOk;
  // An empty sort or a filter without active conditions is reported as cancel, so the caller keeps
  // what it had.
  if (Mode == 0) result = SortResult.empty() ? mrDialogCancel : mrDialogOk;
  else if (Mode == 2) result = HasActiveFilters(Filters) ? mrDialogOk : mrDialogCancel;
  SetModalResult(result);
  // During a preset the constructor calls this before the dialog is shown, and there is no window
  // to close.
  if (isVisible()) close();
}

void TAdvFilterForm::SaveFilter() {
  TBusy busy;
  // the conditions are built as the apply button builds them; the dialog stays
  if (!BuildFilters()) return;
  SetModalResult(0);
  // Rows without a column or a needed value add nothing, so a filled panel can still end up with
  // no condition to save.
  if (Filters.empty()) {
    ShowError(Err_items_needed, {}, nullptr);
    return;
  }
  if (!ValidateName()) return;
  nlohmann::ordered_json values;
  values["filter"] = FilterRecordsToDocument(Filters);
  values["n"] = Panel->NameEdit->text().trimmed().toStdString();
  // The type is the list's name without its number: ldtable12 is saved as ldtable, so the filter
  // is not tied to one register list. Without a list the type already in the row is kept.
  RawUTF8 typ = dataSet_ ? LoadDataName(dataSet_->Table) : RawUTF8(VariantToUTF8Text(RowRecord->GetObject(0).value("typ", nlohmann::ordered_json())));
  while (!typ.empty() && typ.back() >= '0' && typ.back() <= '9') typ.pop_back();
  values["typ"] = typ;
  // Written for a new filter only. An existing row keeps its value, as SaveRow leaves unnamed
  // fields alone.
  if (StoredID <= 0) values["cv"] = dataSet_ && IsRegisterTable(dataSet_->Table) ? CurrentViewID(dataSet_->Table) : 0;
  if (!SaveRow(values)) {
    ShowError(Err_connection_server, {}, nullptr);
    return;
  }
  // Saving does not apply the conditions: on cancel EditFilters returns false and the grid's
  // filter stays as it is.
  SetModalResult(mrDialogCancel);
  close();
}

void TAdvFilterForm::LoadSortRows() {
  QWidget* area = Panel->RowsContainer();
  // Painting stays off while rows are deleted and rebuilt, which avoids flicker; it has to be
  // switched on again at the end.
  area->setUpdatesEnabled(false);
  for (TUlvekFilterGroupBox* row : Panel->Rows()) delete row;
  Panel->UsedColumns.clear();
  for (size_t i = 0; i < SortResult.size(); ++i) {
    TUlvekFilterGroupBox* row = Panel->CreateRow(static_cast<int>(i));
    auto* column = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kColumn));
    // If the column is not on offer, the row stays but the rest of its settings is skipped, since
    // they belong to that column.
    if (!TFilterPanel::SelectObject(column, SortResult[i].Column)) continue;
    // Called by hand before the other controls are looked up, so that they already suit the chosen
    // column.
    Panel->ColumnChanged(column);
    if (auto* kind = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kOperation)))
      TFilterPanel::SelectObject(kind, SortResult[i].SortKind);
    if (auto* direction = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kValue)))
      direction->SetItemIndex(SortResult[i].Direction);
  }
  Panel->UpdateRowButtons();
  area->setUpdatesEnabled(true);
}

void TAdvFilterForm::LoadViewRows() {
  QWidget* area = Panel->RowsContainer();
  area->setUpdatesEnabled(false);
  for (TUlvekFilterGroupBox* row : Panel->Rows()) delete row;
  Panel->UsedColumns.clear();
  int number = 0;
  for (const TColViewItem& item : ViewColumns) {
    const int at = IndexOfColumn(Panel->PanelColumns, item.Key);
    // A stored column that the panel does not know gets no row and uses up no number: of the keys
    // a, x and b with x unknown, a becomes row 0 and b row 1.
    if (at < 0) continue;
    TUlvekFilterGroupBox* row = Panel->CreateRow(number++, item.Key);
    auto* column = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kColumn));
    if (!TFilterPanel::SelectObject(column, at)) continue;
    Panel->ColumnChanged(column);
    if (auto* kind = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kOperation)))
      if (!TFilterPanel::SelectObject(kind, item.SortType)) kind->SetItemIndex(0);
    // The stored alignment is limited to the last entry of the list: with three entries a stored 7
    // selects index 2.
    if (auto* align = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kAlignment)))
      align->SetItemIndex(std::min<int>(item.Alignment, static_cast<int>(align->Items().size()) - 1));
    if (auto* sum = qobject_cast<TUlvekCheckBox*>(Panel->FindRowControl(row, rowtag::kSum))) sum->SetChecked(item.Sum);
  }
  // An empty panel gets one blank row, so there is always a place to start from.
  if (Panel->Rows().empty()) Panel->CreateRow(0);
  Panel->UpdateRowButtons();
  area->setUpdatesEnabled(true);
}

void TAdvFilterForm::LoadFilterRows() {
  QWidget* area = Panel->RowsContainer();
  area->setUpdatesEnabled(false);
  for (TUlvekFilterGroupBox* row : Panel->Rows()) delete row;
  Panel->UsedColumns.clear();
  bool dropped = false;
  TFilterRecords built;
  BuildFilterRecords(Filters, dataSet_, dropped, built);
  // the records come back in reverse: shown in the order they were made
  std::reverse(built.begin(), built.end());
  // Filters takes over the rebuilt records, and the next restore starts from them. Without the
  // reversal above, each restore would turn the order of the rows round.
  Filters = built;
  int number = 0;
  for (const TFilterRecord& f : Filters) {
    TUlvekFilterGroupBox* row = Panel->CreateRow(number++);
    auto* column = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kColumn));
    if (!TFilterPanel::SelectObject(column, f.Column)) continue;
    Panel->ColumnChanged(column);
    auto* operation = qobject_cast<TUlvekComboList*>(Panel->FindRowControl(row, rowtag::kOperation));
    if (operation) {
      if (!TFilterPanel::SelectObject(operation, f.SearchType)) operation->SetItemIndex(0);
      Panel->OperationChanged(operation);
    }
    // Looked up only after the column and operation handlers have run, so that the value goes into
    // the editor the row ends up with.
    if (auto* edit = qobject_cast<TUlvekEdit*>(Panel->FindRowControl(row, rowtag::kValue))) {
      edit->setText(f.FilterShowValue);
      // The counterpart of the last part of BuildFilterRow: the picked data, its key and its list
      // return to the editor, so that confirming again yields the same condition.
      if (f.FilterType == fList || f.FilterType == fSVHC || f.FilterType == fEccs) {
        TControlData* data = AllControls().GetObject(edit);
        data->DataText = f.srJSON;
        data->DataKey = f.srColTyp;
        if (f.srLD != ldNone) data->SetPickAction(static_cast<uint8_t>(f.srLD), 0, 0, 0);
      }
      if (f.SearchType == fsEmpty || f.SearchType == fsNEmpty) {
        edit->hide();
        edit->LabelCaption()->hide();
      }
    }
  }
  if (Panel->Rows().empty()) Panel->CreateRow(0);
  Panel->UpdateRowButtons();
  area->setUpdatesEnabled(true);
}

// Sets the first row as a user would and then confirms, so a preset passes the same checks as
// typed input.
void TAdvFilterForm::ApplyPresetFilter() {
  // These two marker texts choose a special column in place of the one passed in.
  if (PresetValue == QLatin1String("<#Row>")) PresetColumn = kMarkedColumn;
  else if (PresetValue == QLatin1String("<#BOZP>")) PresetColumn = kBozpColumn;
  const auto rows = Panel->Rows();
  TUlvekComboList* column =
      rows.empty() ? nullptr : qobject_cast<TUlvekComboList*>(Panel->FindRowControl(rows.front(), rowtag::kColumn));
  // Confirm rebuilds Filters from the rows, so the earlier conditions are copied first and can be
  // put back if the preset gives none.
  const TFilterRecords before = Filters;
  if (column && TFilterPanel::SelectObject(column, PresetColumn)) {
    Panel->ColumnChanged(column);
    // Column numbers from kMarkedColumn up are given no value; choosing the column is all that is
    // done for them.
    if (PresetColumn < kMarkedColumn)
      if (auto* edit = qobject_cast<TUlvekEdit*>(Panel->FindRowControl(rows.front(), rowtag::kValue))) {
        TControlData* data = AllControls().GetObject(edit);
        // An editor tied to a list needs the value as JSON data, from which its display text is
        // formatted; other editors take the text as it is.
        if (data->ListID() != ldNone) {
          data->DataText = PresetValueToJSON(PresetValue.toStdString());
          edit->setText(FormatDataValue(data->DataText, data->FieldName.toStdString(), data->ListID(), {},
                                        DesktopTextContext()));
        } else {
          edit->setText(PresetValue);
        }
      }
  }
  // Set even if the column was not found, since EditFilters must not show the dialog after a
  // preset; it looks at the active conditions instead.
  PresetApplied = true;
  Confirm();
  // a column not offered makes no condition: the conditions stay
  if (!HasActiveFilters(Filters)) Filters = before;
}

void TAdvFilterForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    close();
    e->accept();
    return;
  }
  if (Mode == 2 && (e->modifiers() & Qt::ControlModifier)) {
    if (e->key() == Qt::Key_F) {
      Confirm();
      return;
    }
    // Does what the restore button does, and works even where that button is hidden. Without
    // conditions the key goes on to the base class.
    if (e->key() == Qt::Key_O && !Filters.empty()) {
      LoadFilterRows();
      return;
    }
  }
  TUlvekAppForm::keyPressEvent(e);
}

void TAdvFilterForm::wheelEvent(QWheelEvent* e) {
  // 40 pixels a notch; finer wheels move in proportion
  QScrollBar* bar = Panel->ScrollBox()->verticalScrollBar();
  // Multiplying before dividing keeps small steps: a delta of 30 gives 1200 / 120, or 10 pixels.
  // Turning the wheel up gives a positive delta and so lowers the bar's value, which Qt keeps
  // within its range.
  bar->setValue(bar->value() - e->angleDelta().y() * 40 / 120);
  e->accept();
}

bool TAdvFilterForm::eventFilter(QObject* watched, QEvent* e) {
  // The filter sees the events of the whole program, so only wheel events for the panel and its
  // children are taken. The cast also leaves out receivers that are no widgets, such as QWindow
  // objects. Returning true ends the event here.
  if (e->type() == QEvent::Wheel && Panel) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == Panel || Panel->isAncestorOf(w))) {
      wheelEvent(static_cast<QWheelEvent*>(e));
      return true;
    }
  }
  return TUlvekAppForm::eventFilter(watched, e);
}

void TAdvFilterForm::resizeEvent(QResizeEvent* e) {
  TUlvekAppForm::resizeEvent(e);
  // The panel is created partway through the constructor, so the pointer is tested before use.
  if (Panel) Panel->UpdateRowsSize();
}

void TAdvFilterForm::showEvent(QShowEvent* e) {
  // The dialog is centred over its owner's window only the first time, so a later show keeps the
  // place the user moved it to. Without a parent the position is left alone.
  if (!centred_ && parentWidget()) {
    const QRect owner = parentWidget()->window()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  centred_ = true;
  TUlvekAppForm::showEvent(e);
  if (Panel) Panel->UpdateRowsSize();
  // the rows have their final width now: the value editors end before the row's buttons
  FitValueEditors();
}

}  // namespace ulvek
