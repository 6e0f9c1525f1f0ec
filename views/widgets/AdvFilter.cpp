/*
 * Runs the panel in which a user stacks rows to build a sort order (mode 0), a column view (mode
 * 1) or a filter (mode 2), or puts picked records in order (mode 3). The constructor loads the
 * texts and the column choices first, because the rows are filled from them. Choosing a column in
 * a row refreshes the choices of the other rows, fills the row's operations and, in mode 2, builds
 * a value editor that then follows the chosen operation. Controls inside a row are found by their
 * tag, not through stored pointers. The vertical position of a row is its rank: SortedRows reads
 * it and StackRows writes it, so adding, removing and dragging end in the same restacking.
 */
#include "views/widgets/AdvFilter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <random>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Glyphs.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekColors.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "hazard/ItemInfo.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "server/TableLookups.h"
#include "views/FilterConditions.h"
#include "views/FilterSavedForm.h"
#include "views/RegisterFileState.h"
#include "views/widgets/DragObjects.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

// One row plus the gap above it at 96 dpi: CreateRow makes a row 51 high and StackRows leaves 10,
// so the first three rows start at 10, 71 and 132. A change to either value has to be carried over
// here.
constexpr int kRowSpacing = 61;
// Left edge of the value editor in mode 2. The operation list there ends at 189 + 115 = 304, which
// leaves a gap of 6.
constexpr int kValueLeft = 310;
constexpr int kDateEditorWidth = 145;
constexpr int kWheelStep = 40;
// Scroll distance for one drag move event near the upper or lower edge, not for a unit of time.
constexpr int kDragScrollStep = 3;
// Marks a drag as one of a filter row, so that dragged text or files are not accepted on entering.
constexpr const char* kDragFormat = "application/x-ulvek-filter-row";


TUlvekColors PanelTheme() {
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

// Factor against 96 dpi, so 144 dpi gives 1.5; without a widget it is 1.0.
double ScaleOf(const QWidget* w) { return w ? w->logicalDpiY() / 96.0 : 1.0; }

// The tag is a dynamic property so that lists, edits, check boxes and buttons can be searched
// alike. An object without the property reads as 0, so 0 cannot serve to find a control.
void SetTag(QObject* o, int tag) { o->setProperty("tag", tag); }
int TagOf(const QObject* o) { return o ? o->property("tag").toInt() : 0; }

// The keys of the translations each mode shows.
TTexts ModeKeys(uint8_t mode) {
  // Text searches just the rows loaded for these keys. A caption newly used in a mode needs its
  // key here too, or it comes out empty.
  switch (mode) {
    case 0: return {"btn_cancel", "columns", "btn_sort", "direction", "btn_rf", "sorttype", "asc"};
    case 1:
      return {"chck_sum", "btn_cancel", "btn_sort", "edt_width", "columns", "btn_view",
              "direction", "btn_rf",     "sorttype", "asc",     "align"};
    case 2:
      return {"btn_cancel", "columns", "btn_filter", "direction", "flttype", "fltcols", "btn_rf", "value", "edt_n"};
    default: return {"btn_cancel", "btn_sortresult"};
  }
}

// The order of the JSON array is kept because callers address the entries by position, for example
// through NamePosition.
QStringList JsonTexts(const QString& json) {
  QStringList out;
  for (const RawUTF8& item : TextToRawUTF8Array(QToUtf8(json))) out << Utf8ToQ(item);
  return out;
}

bool IsRegisterList(const TBasicData* ds) { return ds && IsRegisterTable(ds->Table); }

}  // namespace

// --- the panel ---

TFilterPanel::TFilterPanel(TAdvFilterForm* owner, uint8_t mode, TBasicData* dataSet)
    : TUlvekCustomFilterPanel(owner), Mode(mode), DataSet(dataSet), form_(owner) {
  setObjectName(QStringLiteral("FilterPanel"));
  ApplyPanelTheme();
  clearButton_->setObjectName(QStringLiteral("edt_cancel"));
  clearButton_->Cancel = true;
  clearButton_->ModalResult = mrDialogCancel;
  applyButton_->ModalResult = 0;
  // The area takes drops itself as well, so a row can also be released in the gap between two rows
  // or below the last one.
  rowsContainer_->setAcceptDrops(true);
  rowsContainer_->installEventFilter(this);

  TAllData* all = dataSet ? dataSet->AllData : ToolkitAllData();
  if (all) {
    try {
      // A failure here is logged and leaves Texts unset; Text then returns empty strings and the
      // dialog still opens, without its captions.
      Texts = all->GetTranslations(ModeKeys(mode));
    } catch (const std::exception&) {
      LogDroppedException("reading the texts of the filter dialog");
    }
  }
  const QString three = QStringLiteral("   ");
  TFilterUI& ui = UI();
  ui.SetText(TFilterText::ClearButton, Text("btn_cancel"));
  ui.SetText(TFilterText::RestoreButton, Text("btn_rf"));
  switch (mode) {
    case 0:
      SetTitle(three + Text("btn_sort"));
      ui.SetText(TFilterText::ColumnLabel, Text("columns"));
      ui.SetText(TFilterText::OperationLabel, Text("btn_sort"));
      ui.SetText(TFilterText::ValueLabel, Text("direction"));
      ui.SetText(TFilterText::ApplyButton, Text("btn_sort"));
      break;
    case 1:
      SetTitle(three + Text("btn_view"));
      ui.SetText(TFilterText::ColumnLabel, Text("columns"));
      ui.SetText(TFilterText::OperationLabel, Text("btn_sort"));
      ui.SetText(TFilterText::ValueLabel, QStringLiteral("Font"));
      ui.SetText(TFilterText::ApplyButton, QStringLiteral("Ok"));
      break;
    case 2:
      SetTitle(three + Text("btn_filter"));
      ui.SetText(TFilterText::ColumnLabel, Text("columns"));
      ui.SetText(TFilterText::OperationLabel, Text("btn_filter", "h"));
      ui.SetText(TFilterText::ValueLabel, Text("value"));
      ui.SetText(TFilterText::ApplyButton, Text("btn_filter"));
      ExtraWidth = 200;
      break;
    default:
      SetTitle(three + Text("btn_sortresult"));
      ui.SetText(TFilterText::ApplyButton, QStringLiteral("Ok"));
      break;
  }
  // Modes 0 and 1 look columns up in the table's own list, extended by those of aoui that it
  // lacks. Mode 2 instead reads aoui on demand in ColumnInfoOf.
  if (mode <= 1 && all) {
    LoadTableColumns(all, PanelColumns, "table");
    TColumnsInfo aoui;
    LoadTableColumns(all, aoui, "aoui");
    AddMissingColumns(PanelColumns, aoui);
  }
  // Must come before the first CreateRow, which fills its column list from ColumnList and
  // ColumnObjects.
  ColumnList = CreateColumnList(ColumnObjects);
  // Mode 3 starts without a row, since a row there shows the record with its own number and
  // records count from 1.
  if (mode != 3) CreateRow(0);
}

TFilterPanel::~TFilterPanel() = default;

void TFilterPanel::ApplyPanelTheme() {
  const TUlvekColors theme = PanelTheme();
  const TOS* os = GetOS();
  QFont title = font();
  if (os) title.setFamily(os->FontName);
  title.setPointSize(12);
  SetTitleFont(title, theme.Font);
  SetHeaderColors(theme.Panel, theme.Panel);
  SetItemColors(DarkenColor(theme.Panel, 2), DarkenColor(theme.Panel, 7), theme.vtHeader);
  SetFooterColors(theme.Panel, theme.Panel);
  QFont panelFont = font();
  if (os) {
    panelFont.setFamily(os->FontName);
    panelFont.setPointSize(os->FontSize);
  }
  setFont(panelFont);
  // Relative to the present height, so every further call of this method would make the footer
  // another 16 pixels taller.
  footer_->setFixedHeight(footer_->height() + 16);
  setMinimumSize(0, 0);
}

// Looks the key up in column n and returns the given field of the first match. Missing texts, an
// unknown field and an unknown key all give an empty string, so callers need no check of their
// own.
QString TFilterPanel::Text(const RawUTF8& key, const char* field) const {
  if (!Texts) return {};
  const int nIndex = Texts->FieldIndex("n");
  const int fIndex = Texts->FieldIndex(field);
  if (nIndex < 0 || fIndex < 0) return {};
  for (int r = 1; r <= Texts->RowCount(); ++r)
    if (Texts->GetU(r, nIndex) == key) return Utf8ToQ(Texts->GetU(r, fIndex));
  return {};
}

// Builds the captions offered in a row and, in parallel, one object number for each. For a column
// the number is its position in the caption source; for the extra filter entries it is
// kMarkedColumn plus the line number. Both lists must stay equally long and in the same order,
// since a choice is identified by its number and not by its text.
QStringList TFilterPanel::CreateColumnList(std::vector<int>& objects) {
  objects.clear();
  std::vector<RawUTF8> captions;
  const bool registerList = IsRegisterList(DataSet);
  if (Mode == 1) {
    // The items column gets an empty caption instead of being left out, so that the positions
    // after it still match PanelColumns; the loop below drops empty captions.
    for (const TColumnInfo& c : PanelColumns) captions.push_back(c.Key == "items" ? RawUTF8() : c.Caption);
  } else if (registerList) {
    if (auto* visual = dynamic_cast<TVisualData*>(DataSet)) captions = ViewColumnCaptions(visual->ViewColumns);
  } else if (DataSet && DataSet->Columns) {
    captions = Mode == 2 ? ColumnCaptions(*DataSet->Columns, false) : VisibleColumnCaptions(*DataSet->Columns);
  }
  QStringList texts;
  for (size_t i = 0; i < captions.size(); ++i) {
    if (captions[i].empty()) continue;
    if (DataSet && Mode != 1) {
      const TColumnsInfo empty;
      const TColumnsInfo& columns = DataSet->Columns ? *DataSet->Columns : empty;
      const int at = IndexOfColumnCaption(columns, captions[i]);
      // A caption unknown to the data set's columns is dropped, except in a register list, whose
      // captions come from the view's columns.
      if (at < 0 && !registerList) continue;
      if (at >= 0) {
        const TColumnInfo& c = columns[static_cast<size_t>(at)];
        const std::string_view key = c.Key;
        bool skip = false;
        // Columns that are not offered for the given table. For ldCustomCard the test is the other
        // way round: just the five named keys stay.
        switch (DataSet->Table) {
          case ldAdr: skip = key == "chitem" || key == "cmr"; break;
          case ldMSDS: skip = c.TypeCode == 12 || key == "blitems" || key == "items"; break;
          case ldMSDSTemplateData: skip = key == "value"; break;
          case ldMSDSTemplateText: skip = !c.Visible; break;
          case ldAddon: skip = key == "fname"; break;
          case ldCustomCard: skip = key != "n" && key != "t" && key != "typ" && key != "desc" && key != "cpr"; break;
          default: break;
        }
        if (skip) continue;
      }
    }
    texts << Utf8ToQ(captions[i]);
    objects.push_back(static_cast<int>(i));
  }
  if (Mode == 2 && DataSet) {
    const QStringList lines = JsonTexts(Text("fltcols", "t2"));
    auto add = [&](int line, const QString& text) {
      if (line < lines.size() && !text.isEmpty()) {
        texts << text;
        objects.push_back(kMarkedColumn + line);
      }
    };
    if (registerList)
      for (int i = 0; i < lines.size(); ++i) add(i, lines[i]);
    else if (DataSet->Table == ldMSDS)
      for (int i = 2; i <= 4; ++i) add(i, lines.value(i));
    else if (DataSet->Table == ldEccs)
      add(4, Text("fltcols"));
  }
  if (Mode == 1 || Mode == 2) {
    // Sorts positions rather than texts so that the objects move along. Captions B, A, C with
    // objects 0, 1, 2 give the order 1, 0, 2, hence A, B, C with objects 1, 0, 2. Modes 0 and 3
    // keep the source order.
    std::vector<int> order(static_cast<size_t>(texts.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return QString::localeAwareCompare(texts[a], texts[b]) < 0; });
    QStringList sorted;
    std::vector<int> sortedObjects;
    for (int i : order) {
      sorted << texts[i];
      sortedObjects.push_back(objects[static_cast<size_t>(i)]);
    }
    objects = std::move(sortedObjects);
    return sorted;
  }
  return texts;
}

QStringList TFilterPanel::CreateOperationList() {
  return JsonTexts(Text(Mode == 2 ? "flttype" : "sorttype"));
}

// Texts and objects must have the same length. The numbers are also kept in the list's objects
// property, which is what ObjectOf and SelectObject read, so a list filled in another way would
// not be understood by them.
void TFilterPanel::SetEntries(TUlvekComboList* list, const QStringList& texts, const std::vector<int>& objects) {
  QList<QVariant> variants;
  QVariantList stored;
  for (int o : objects) {
    variants << QVariant(o);
    stored << QVariant(o);
  }
  list->SetItems(texts, variants);
  list->setProperty("objects", stored);
}

// Returns -1 when nothing is selected or the index is out of range; real objects are 0 or higher,
// so callers test for a negative value.
int TFilterPanel::ObjectOf(const TUlvekComboList* list, int index) {
  const QVariantList objects = list->property("objects").toList();
  return index >= 0 && index < objects.size() ? objects[index].toInt() : -1;
}

int TFilterPanel::SelectedObject(const TUlvekComboList* list) { return list ? ObjectOf(list, list->ItemIndex()) : -1; }

// Selects by object because the same column can stand at different positions in different rows. If
// the object is not in the list, the selection stays as it was and the result is false.
bool TFilterPanel::SelectObject(TUlvekComboList* list, int object) {
  const QVariantList objects = list->property("objects").toList();
  const int i = static_cast<int>(objects.indexOf(QVariant(object)));
  if (i < 0) return false;
  list->SetItemIndex(i);
  return true;
}

int TFilterPanel::ContainerCount() const { return static_cast<int>(Rows().size()); }

// Builds a row with the controls of the current mode. The number goes into the control names and
// the first position; in mode 3 it is also the record to show. Rows added later all get 0, so
// neither the number nor the names tell the rank of a row.
TUlvekFilterGroupBox* TFilterPanel::CreateRow(int number, const RawUTF8& key) {
  auto* row = new TUlvekFilterGroupBox(rowsContainer_);
  const int count = ContainerCount() - 1;
  QString name = QStringLiteral("container%1").arg(count);
  // The row count can repeat a name: with container0, container1 and container2, removing
  // container1 makes the next new row container2 again. In that case a random part is added. The
  // new row has no name yet, so the search finds just the others.
  if (rowsContainer_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) != row &&
      rowsContainer_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
    static std::mt19937 random(std::random_device{}());
    name = QStringLiteral("container_%1").arg(count + static_cast<int>(random() % 10000));
  }
  row->setObjectName(name);
  row->hide();
  row->Tag = number;
  row->setGeometry(12, number * kRowSpacing + 10, rowsContainer_->width() - 24, kRowHeight);
  row->SetColors(ItemColorStart(), ItemColorEnd(), ItemColorDirection() != gdVertical, ItemBorderColor());
  row->OnMouseDown = [this](TUlvekFilterGroupBox* r, QMouseEvent* e) { RowMouseDown(r, e); };
  row->setAcceptDrops(true);
  row->installEventFilter(this);
  const TUlvekColors theme = PanelTheme();

  auto* column = new TUlvekComboList(row);
  column->setObjectName(QStringLiteral("cmb_col_%1").arg(number));
  SetTag(column, rowtag::kColumn);
  column->SetStyle(TComboBoxStyle::csDropDown);
  column->ShowModified = false;
  column->setGeometry(8, 25, Mode == 0 ? 145 : 175, 21);
  column->LabelCaption()->setText(UI().Text(TFilterText::ColumnLabel));
  column->SetLabelPosition(TLabelPosition::lpAbove);
  SetEntries(column, ColumnList, ColumnObjects);
  column->OnChange = [this](TUlvekComboList* l) { ColumnChanged(l); };
  // The new list was filled with every column; this takes out those that other rows have already
  // chosen.
  RefreshColumnChoices(nullptr);

  auto* operation = new TUlvekComboList(row);
  operation->setObjectName(QStringLiteral("cmb_op_%1").arg(number));
  SetTag(operation, rowtag::kOperation);
  operation->SetStyle(TComboBoxStyle::csDropDownList);
  operation->ShowModified = false;
  // The widths differ but the third column stays put: in mode 0 the lists start at 8 and 159 and
  // are 145 wide, so the operation ends at 304 and the direction follows at 310.
  operation->setGeometry(Mode == 0 ? 159 : 189, 25, Mode == 0 ? 145 : 115, 21);
  operation->LabelCaption()->setText(UI().Text(TFilterText::OperationLabel));
  operation->SetLabelPosition(TLabelPosition::lpAbove);
  operation->OnChange = [this](TUlvekComboList* l) { OperationChanged(l); };
  ApplyThemeToControls(theme, {operation}, {0});
  // Without a column there is nothing to compare, so in mode 2 the list stays hidden until
  // ColumnChanged fills it.
  if (Mode == 2) operation->hide();

  if (Mode == 0) {
    auto* direction = new TUlvekComboList(row);
    direction->setObjectName(QStringLiteral("cmb_dir_%1").arg(number));
    SetTag(direction, rowtag::kValue);
    direction->SetStyle(TComboBoxStyle::csDropDownList);
    direction->ShowModified = false;
    direction->setGeometry(310, 25, 145, 21);
    direction->LabelCaption()->setText(UI().Text(TFilterText::ValueLabel));
    direction->SetLabelPosition(TLabelPosition::lpAbove);
    // The text holds the directions separated by semicolons, and the position of each part is its
    // object, so translations must keep the same order.
    QStringList parts = Text("asc").split(QLatin1Char(';'));
    std::vector<int> objects;
    for (int i = 0; i < parts.size(); ++i) objects.push_back(i);
    SetEntries(direction, parts, objects);
    direction->SetItemIndex(0);
    ApplyThemeToControls(theme, {direction}, {0});
  }
  if (Mode == 1) {
    auto* align = new TUlvekComboList(row);
    align->setObjectName(QStringLiteral("cmb_align_%1").arg(number));
    SetTag(align, rowtag::kAlignment);
    align->SetStyle(TComboBoxStyle::csDropDownList);
    // a chosen entry is a choice, not an unsaved change
    align->ShowModified = false;
    // QRect's right() is x + width - 1, hence the + 1: 189 + 115 + 6 puts this list at 310 and, by
    // the same sum, the check box at 431.
    align->setGeometry(operation->geometry().right() + 1 + 6, 25, 115, 21);
    align->LabelCaption()->setText(Text("align"));
    align->SetLabelPosition(TLabelPosition::lpAbove);
    QStringList items = JsonTexts(Text("align", "h"));
    // A file column can only have the first alignment. ColumnChanged applies the same rule when
    // the user picks another column.
    if (IsFileColumn(key) && !items.isEmpty()) items = items.mid(0, 1);
    std::vector<int> objects;
    for (int i = 0; i < items.size(); ++i) objects.push_back(i);
    SetEntries(align, items, objects);
    align->SetItemIndex(0);
    auto* sum = new TUlvekCheckBox(row);
    sum->setObjectName(QStringLiteral("chck_sum_%1").arg(number));
    SetTag(sum, rowtag::kSum);
    sum->SetCaption(Text("chck_sum"));
    sum->setGeometry(align->geometry().right() + 1 + 6, 25, 115, 21);
    sum->SetAutoSize(true);
    ApplyThemeToControls(theme, {align, sum}, {0, 0});
  }
  if (Mode == 3) {
    // Both lists are hidden rather than left out, because the row's height below is taken from the
    // column list's geometry.
    column->hide();
    column->LabelCaption()->hide();
    operation->hide();
    operation->LabelCaption()->hide();
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("lbl_record_%1").arg(number));
    label->setAttribute(Qt::WA_TranslucentBackground);
    QStringList values;
    int64_t id = 0;
    // A number outside the records gives an empty label and the ID 0.
    if (Records && number >= 1 && number <= Records->RowCount()) {
      for (int f = 0; f < Records->FieldCount(); ++f) values << Records->GetString(number, f);
      id = Records->GetID(number);
    }
    label->setText(values.join(QLatin1Char(' ')));
    label->setGeometry(8, 20, std::max(20, row->width() - 16), 21);
    // Lets a press on the text reach the row below it, which starts the drag.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ties the row to its record, whatever place the user later drags it to.
    AllControls().GetObject(row)->ItemID = id;
  } else {
    auto button = [&](const char* name, int tag, int left, char32_t glyph, const char* icon) {
      auto* b = new TUlvekSVGButton(row);
      b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(number));
      b->Tag = tag;
      SetTag(b, tag);
      b->setGeometry(left, column->y() - 2, 24, 24);
      b->setCursor(Qt::PointingHandCursor);
      b->SetTabStop(false);
      // Uses the symbol font's glyph where it yields a drawing, otherwise the icon.
      b->SetSVG(GlyphSvg(kMDL2Font, glyph).isEmpty() ? IconSvg(QString::fromLatin1(icon)) : GlyphSvg(kMDL2Font, glyph));
      b->ColorFont = theme.FontHeader;
      b->ColorBackground = row->ColorEnd();
      b->SetColorBorder(row->ColorEnd());
      // UpdateRowsSize looks for this property and shifts the button when the row's width changes.
      b->setProperty("anchorRight", true);
      return b;
    };
    auto* add = button("btn_add", rowtag::kAdd, row->width() - 55, 0xE710, "add");
    add->OnClick = [this, add] { AddFilterRow(add); };
    auto* remove = button("btn_remove", rowtag::kRemove, row->width() - 30, 0xE738, "minus");
    // Removing the row deletes this button too. Waiting for the event loop lets its click handler
    // return before the object is gone.
    remove->OnClick = [this, remove] { QTimer::singleShot(0, this, [this, remove] { RemoveFilterRow(remove); }); };
    remove->setVisible(number > 0);
  }
  // The list at 25 with a height of 21 ends at 46; 5 more pixels give a row height of 51.
  row->resize(row->width(), column->geometry().bottom() + 1 + 5);
  row->show();
  if (form_ && form_->isVisible() && Mode != 3) column->setFocus();
  UpdateRowButtons();
  UpdateRowsSize();
  return row;
}

QWidget* TFilterPanel::FindRowControl(QWidget* row, int tag) const {
  if (!row) return nullptr;
  // Searches direct children only and returns the first with the tag, or null; callers rely on
  // null for controls that the mode or the column does not have.
  for (QObject* o : row->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && TagOf(w) == tag) return w;
  return nullptr;
}

TUlvekEdit* TFilterPanel::CreateNameEdit(const QString& text) {
  NameEdit = new TUlvekEdit(header_);
  NameEdit->setObjectName(QStringLiteral("edt_filterheader"));
  NameEdit->setGeometry(202, 4, 235, 20);
  NameEdit->SetLabelPosition(TLabelPosition::lpLeft);
  TStaticActions::SetupEdit(NameEdit, TEditControlType::AEText, 50);
  const TOS* os = GetOS();
  QFont f = NameEdit->font();
  if (os) {
    f.setFamily(os->FontName);
    f.setPointSize(os->FontSize);
  }
  NameEdit->setFont(f);
  NameEdit->LabelCaption()->setText(Text("edt_n"));
  NameEdit->LabelCaption()->setFont(f);
  // the label by the edit's own name, as the program's controls are translated
  TAllData* all = DataSet ? DataSet->AllData : ToolkitAllData();
  if (TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr) {
    // The caption set above stays in place if there is no translator table or reading it fails.
    try {
      TranslateComponent(NameEdit, TranslationKind(NameEdit), ReadTranslatorRows(translator));
    } catch (const std::exception&) {
      LogDroppedException("translating the name of a view or filter");
    }
  }
  NameEdit->setText(text);
  NameEdit->show();
  NameEdit->LabelCaption()->show();
  return NameEdit;
}

// Rows without a chosen column are passed over, so an empty row blocks no column for the others.
void TFilterPanel::CollectUsedColumns() {
  UsedColumns.clear();
  for (TUlvekFilterGroupBox* row : Rows()) {
    const int object = ChosenColumn(row);
    if (object >= 0) UsedColumns.push_back(object);
  }
}

int TFilterPanel::ChosenColumn(QWidget* row) const {
  return SelectedObject(qobject_cast<TUlvekComboList*>(FindRowControl(row, rowtag::kColumn)));
}

// Keeps a column from being chosen twice: each list offers the free columns plus its own. With
// columns 0, 1 and 2, where one row has 1 and another 2, the first offers 0 and 1, the second 0
// and 2. The excepted row still counts as a user of its column, but its list is not refilled.
void TFilterPanel::RefreshColumnChoices(QWidget* exceptRow) {
  CollectUsedColumns();
  for (TUlvekFilterGroupBox* row : Rows()) {
    if (row == exceptRow) continue;
    auto* list = qobject_cast<TUlvekComboList*>(FindRowControl(row, rowtag::kColumn));
    if (!list) continue;
    const int own = SelectedObject(list);
    // the entries in ColumnList's order: what no other row has chosen
    QStringList texts;
    std::vector<int> objects;
    for (int k = 0; k < ColumnList.size(); ++k) {
      const int object = ColumnObjects[static_cast<size_t>(k)];
      const bool used = std::find(UsedColumns.begin(), UsedColumns.end(), object) != UsedColumns.end();
      if (used && object != own) continue;
      texts << ColumnList[k];
      objects.push_back(object);
    }
    SetEntries(list, texts, objects);
    // The own column may now stand at another position, so it is selected again by its object.
    if (own >= 0) SelectObject(list, own);
  }
}

// Finds the column behind a caption. Modes 0 and 1 try PanelColumns and then the data set; mode 2
// tries the data set and then the aoui table, so the data set wins where both have the caption. An
// unknown caption gives an empty column.
TColumnInfo TFilterPanel::ColumnInfoOf(const QString& caption, bool* aoui) const {
  if (aoui) *aoui = false;
  const RawUTF8 c = QToUtf8(caption);
  if (Mode <= 1) {
    if (IndexOfColumnCaption(PanelColumns, c) >= 0) return ColumnByCaption(PanelColumns, c);
    if (DataSet && DataSet->Columns) return ColumnByCaption(*DataSet->Columns, c);
    return {};
  }
  if (DataSet && DataSet->Columns && IndexOfColumnCaption(*DataSet->Columns, c) >= 0)
    return ColumnByCaption(*DataSet->Columns, c);
  TAllData* all = DataSet ? DataSet->AllData : ToolkitAllData();
  TColumnsInfo columns;
  if (all) LoadTableColumns(all, columns, "aoui");
  if (IndexOfColumnCaption(columns, c) < 0) return {};
  TColumnInfo info = ColumnByCaption(columns, c);
  // Columns found in aoui all get this type code in place of their own, and the flag tells the
  // caller where the column came from.
  info.TypeCode = 12;
  if (aoui) *aoui = true;
  return info;
}

void TFilterPanel::ColumnChanged(QObject* sender) {
  auto* list = qobject_cast<TUlvekComboList*>(sender);
  if (!list) return;
  QWidget* row = list->parentWidget();
  auto* operation = qobject_cast<TUlvekComboList*>(FindRowControl(row, rowtag::kOperation));
  if (!operation) return;
  const int object = SelectedObject(list);
  // With no column selected the row goes back to its empty state: operation hidden, value editor
  // deleted, and the former column free again for the other rows.
  if (object < 0) {
    operation->Clear();
    operation->setText({});
    operation->hide();
    operation->LabelCaption()->hide();
    if (Mode == 2) delete FindRowControl(row, rowtag::kValue);
    RefreshColumnChoices(row);
    return;
  }
  // The sender's row is left out so that its list is not refilled while its own change is being
  // handled.
  RefreshColumnChoices(row);
  const TColumnInfo column = ColumnInfoOf(list->text());
  const QStringList names = CreateOperationList();
  QStringList texts;
  std::vector<int> objects;
  int preselected = 0;
  tFilterType type = fText;
  if (Mode == 2) {
    type = FilterTypeOf(column, object, DataSet ? DataSet->Table : ldNone);
    for (const TOperationEntry& e : FilterOperationsOf(type)) {
      // A position beyond the translated names gives an empty text instead of no entry, which
      // keeps texts and objects equally long.
      texts << names.value(e.NamePosition);
      objects.push_back(e.Search);
    }
    preselected = PreselectedOperation(type, column.TypeCode);
  } else {
    for (const TSortKindEntry& e : SortKindsOf(column)) {
      texts << names.value(e.NamePosition);
      objects.push_back(e.Kind);
    }
  }
  operation->Clear();
  SetEntries(operation, texts, objects);
  operation->show();
  operation->LabelCaption()->show();
  if (Mode == 1) {
    if (QWidget* sum = FindRowControl(row, rowtag::kSum)) sum->setVisible(IsAmountColumn(column.Key));
    if (auto* align = qobject_cast<TUlvekComboList*>(FindRowControl(row, rowtag::kAlignment))) {
      // Which alignments are allowed depends on the column, so the list is rebuilt and an earlier
      // choice falls back to the first entry.
      QStringList items = JsonTexts(Text("align", "h"));
      if (IsFileColumn(column.Key) && !items.isEmpty()) items = items.mid(0, 1);
      std::vector<int> alignObjects;
      for (int i = 0; i < items.size(); ++i) alignObjects.push_back(i);
      align->Clear();
      SetEntries(align, items, alignObjects);
      align->SetItemIndex(0);
    }
  }
  // The editor has to exist before the operation is applied, since OperationChanged sets its input
  // type and visibility.
  if (Mode == 2) CreateValueEditor(row, column.Key, type);
  // Limits the preselection to the entries present: 4 with three entries becomes 2, and an empty
  // list gives -1, no selection.
  operation->SetItemIndex(std::min(preselected, static_cast<int>(texts.size()) - 1));
  if (Mode == 2) OperationChanged(operation);
  operation->update();
}

// Replaces the row's value editor by one that suits the filter type. The old one is deleted first,
// since two controls with the same tag would leave FindRowControl returning the older one.
void TFilterPanel::CreateValueEditor(QWidget* row, const RawUTF8& key, tFilterType type) {
  delete FindRowControl(row, rowtag::kValue);
  // These types need no value, so the row stays without an editor and OperationChanged finds
  // nothing to adjust.
  if (type == fBool || type == fMarked || type == fBOZP) return;
  auto* edit = new TUlvekEdit(row);
  edit->setObjectName(QStringLiteral("edt_value_%1").arg(static_cast<TUlvekFilterGroupBox*>(row)->Tag));
  SetTag(edit, rowtag::kValue);
  edit->setProperty("filterType", static_cast<int>(type));
  QWidget* add = FindRowControl(row, rowtag::kAdd);
  QWidget* remove = FindRowControl(row, rowtag::kRemove);
  // The editor ends 2 pixels before the add button, whose place counts even while it is hidden. In
  // a row 600 wide the button stands at 545, which leaves 545 - 310 - 2 = 233; a date editor takes
  // only 145 of that.
  const int limit = add ? add->x() : remove ? remove->x() : row->width() - 55;
  const int available = limit - kValueLeft - 2;
  edit->LabelCaption()->setText(UI().Text(TFilterText::ValueLabel));
  edit->SetLabelSpacing(4);
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  TControlData* data = AllControls().GetObject(edit);
  if (type == fDate) {
    edit->setGeometry(kValueLeft, 25, std::min(available, kDateEditorWidth), 21);
    TStaticActions::SetupEdit(edit, TEditControlType::AEDate, -1);
  } else {
    edit->setGeometry(kValueLeft, 25, available, 21);
    // Makes the editor grow with the row; a date editor keeps its fixed width.
    edit->setProperty("anchorRight", true);
    // Set for every editor that is not a date; the function itself checks whether the field is the
    // one it serves.
    data->OnBeforePick() = [](QObject* e) { PreparePictogramList(e); };
    data->Mode = 4;
    TEditControlType editType = TEditControlType::AEText;
    switch (type) {
      case fList:
        data->SetPickAction(static_cast<uint8_t>(DataKeyTable(key)), 0, 0, 0);
        data->SetFieldName(Utf8ToQ(key));
        data->AddFlags() |= 64;
        editType = TEditControlType::AEButton;
        break;
      case fDigit: editType = TEditControlType::AEFloat; break;
      case fSVHC:
        data->SetPickAction(ldSVHC, 0, 0, 0);
        editType = TEditControlType::AEButton;
        break;
      case fEccs:
        data->SetPickAction(ldEccs, 0, 0, 0);
        data->AddFlags() |= 64;
        data->OnAfterPick() = [](QObject* e) { ShortenSubstanceList(e); };
        editType = TEditControlType::AEButton;
        break;
      default: break;
    }
    TStaticActions::SetupEdit(edit, editType, -1);
  }
  edit->ShowModified = false;
  edit->show();
  edit->LabelCaption()->show();
  if (type == fDate && form_ && form_->isVisible()) edit->setFocus();
}

// Fits the value editor to the chosen operation. It shows the editor first and then hides it where
// no value is needed, so switching back from such an operation brings the same editor up again.
void TFilterPanel::OperationChanged(TUlvekComboList* list) {
  if (Mode != 2 || !list) return;
  QWidget* row = list->parentWidget();
  auto* edit = qobject_cast<TUlvekEdit*>(FindRowControl(row, rowtag::kValue));
  if (!edit || qobject_cast<TUlvekComboList*>(edit)) return;
  // Holds back painting so that the editor does not flicker while it is shown, hidden or set up
  // anew.
  row->setUpdatesEnabled(false);
  edit->show();
  edit->LabelCaption()->show();
  if (list->ItemIndex() < 0 && !list->Items().isEmpty()) list->SetItemIndex(0);
  switch (SelectedObject(list)) {
    case fsEmpty:
    case fsNEmpty:
      edit->hide();
      edit->LabelCaption()->hide();
      break;
    case fsEqual:
    case fsLesser:
    case fsGreater:
      // Comparisons need a number, but a date editor must stay one, or the date could no longer be
      // entered.
      if (edit->EditType() != TEditControlType::AEDate) TStaticActions::SetupEdit(edit, TEditControlType::AEFloat, -1);
      break;
    case fsRange:
      TStaticActions::SetupEdit(edit, TEditControlType::AEExtendedFloatNegative, -1);
      edit->SetFloatRange(4, 4, false, 100000, -100000);
      break;
    default: break;
  }
  row->setUpdatesEnabled(true);
}

// Replaces the pick list of the ghs field with nine rows built in the temporary table. For i = 3
// the key is GHS03 and the shown value is GHS 03. Other fields and lists are left untouched, as is
// the editor when there is no temporary table.
void TFilterPanel::PreparePictogramList(QObject* editor) {
  TControlData* data = AllControls().GetObject(editor);
  if (data->FieldName != QLatin1String("ghs") || data->ListID() != ldGHSHP) return;
  TAllData* all = ToolkitAllData();
  TBasicData* temp = all ? all->GetObject(ldTemp) : nullptr;
  if (!temp) return;
  data->SetPickAction(ldTemp, 0, 0, 0);
  std::vector<RawUTF8> rows;
  for (int i = 1; i <= 9; ++i) {
    nlohmann::ordered_json row;
    row["key"] = "GHS0" + std::to_string(i);
    row["value"] = "GHS 0" + std::to_string(i);
    rows.push_back(row.dump());
  }
  temp->FillFromArray(rows, true, "A");
  auto columns = std::make_shared<TColumnsInfo>();
  LoadTableColumns(all, *columns, "keyvalue");
  if (!columns->empty()) columns->front().TableTitle = "GHS";
  temp->Columns = columns;
}

// Runs after a pick and acts only on texts longer than 100 characters. The shorter text is built
// from the picked data in DataText, not by cutting the shown text, and DataText itself is not
// changed here.
void TFilterPanel::ShortenSubstanceList(QObject* editor) {
  auto* edit = qobject_cast<TUlvekEdit*>(editor);
  if (!edit || edit->text().size() <= 100) return;
  TControlData* data = AllControls().GetObject(editor);
  TItemInfoRecords records;
  const TTextContext text = DesktopTextContext();
  ItemInfosFromJSON(records, data->DataText, 1, false, text.Language);
  QStringList names;
  for (int i = 0; i < static_cast<int>(records.size()); ++i)
    names << Utf8ToQ(ItemInfoText(records, i, false, false, text.Formats));
  edit->setText(names.join(QStringLiteral(", ")));
}

// Ranks the rows by their top edge, taking movedTop for the moved row instead of its real place.
// With tops 10, 71 and 132 and the first row moved to 100, the order is second, first, third.
// Nothing is moved here; StackRows does that. Rows without a column are included but marked as not
// valid, except in mode 3.
TPanelRecords TFilterPanel::SortedRows(const QWidget* moved, int movedTop) const {
  TPanelRecords records;
  for (TUlvekFilterGroupBox* row : Rows()) {
    TPanelRecord r;
    r.Row = row;
    r.Top = row == moved ? movedTop : row->y();
    r.Valid = Mode == 3 || ChosenColumn(row) >= 0;
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(), [](const TPanelRecord& a, const TPanelRecord& b) { return a.Top < b.Top; });
  return records;
}

// Only the gap is scaled, the rows keep their own heights. At a scale of 1.5 the gap is 15, so
// rows 51 high start at 15, 81 and 147. The horizontal position is kept.
void TFilterPanel::StackRows(const TPanelRecords& rows, double scale) {
  const int gap = RoundToInt(10 * scale);
  int top = gap;
  for (const TPanelRecord& r : rows) {
    r.Row->move(r.Row->x(), top);
    top += gap + r.Row->height();
  }
}

// Works by rank, so it has to run again after each change of order: the top row has no remove
// button, which keeps at least one row in place. The add buttons vanish once there are as many
// rows as columns to choose from.
void TFilterPanel::UpdateRowButtons() {
  const TPanelRecords rows = SortedRows();
  const bool more = static_cast<int>(rows.size()) < ColumnList.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (QWidget* add = FindRowControl(rows[i].Row, rowtag::kAdd)) add->setVisible(more);
    if (QWidget* remove = FindRowControl(rows[i].Row, rowtag::kRemove)) remove->setVisible(i > 0);
  }
}

void TFilterPanel::UpdateRowsSize() {
  UpdateRowsArea();
  // Lower limit for the area's height, 237 for three rows; it is only ever enlarged here.
  const int minimum = ContainerCount() * 67 + 36;
  if (rowsContainer_->height() < minimum) rowsContainer_->resize(rowsContainer_->width(), minimum);
  for (TUlvekFilterGroupBox* row : Rows()) {
    const int width = rowsContainer_->width() - 24;
    // a picked record's text spans its row
    if (Mode == 3)
      for (QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->objectName().startsWith(QLatin1String("lbl_record_")))
          label->setGeometry(8, 20, std::max(20, width - 16), 21);
    if (row->width() == width) continue;
    // The difference is applied to what is anchored on the right. When a row grows from 600 to
    // 650, its add button moves from 545 to 595 and a 233 wide editor becomes 283 wide.
    const int delta = width - row->width();
    row->resize(width, row->height());
    // the buttons and the value editor keep to the right edge
    for (QObject* o : row->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w->property("anchorRight").toBool()) {
        if (qobject_cast<TUlvekSVGButton*>(w)) w->move(w->x() + delta, w->y());
        else w->resize(w->width() + delta, w->height());
      }
  }
}

void TFilterPanel::AddFilterRow(QObject* sender) {
  auto* button = qobject_cast<QWidget*>(sender);
  QWidget* senderRow = button ? button->parentWidget() : nullptr;
  TUlvekFilterGroupBox* row = CreateRow(0);
  // Ranks the new row as if it began at the lower edge of the sender's row, which lies in the gap
  // before the next one, so it lands directly below the button that was clicked. Without a sender
  // the huge value puts it last.
  const TPanelRecords rows = SortedRows(row, senderRow ? senderRow->y() + kRowHeight : 1 << 30);
  StackRows(rows, ScaleOf(this));
  UpdateRowButtons();
  UpdateRowsSize();
  if (!rows.empty() && rows.back().Row == row) scrollBox_->verticalScrollBar()->setValue(scrollBox_->verticalScrollBar()->maximum());
  else if (row->y() + 200 >= scrollBox_->viewport()->height()) scrollBox_->ensureWidgetVisible(row);
}

void TFilterPanel::RemoveFilterRow(QObject* sender) {
  auto* button = qobject_cast<QWidget*>(sender);
  QWidget* row = button ? button->parentWidget() : nullptr;
  if (!row) return;
  // The registry has to let go of the row while the pointer is still valid, so this comes before
  // the delete.
  AllControls().RemoveControls({row});
  delete row;
  StackRows(SortedRows(), ScaleOf(this));
  CollectUsedColumns();
  // The column of the deleted row is free again and returns to the other lists.
  RefreshColumnChoices(nullptr);
  QScrollBar* bar = scrollBox_->verticalScrollBar();
  // Takes one row off the scroll range and stops at 0: a maximum of 40 would otherwise become -21.
  bar->setRange(0, std::max(0, bar->maximum() - kRowSpacing));
  UpdateRowsSize();
  UpdateRowButtons();
}

void TFilterPanel::RowMouseDown(QWidget* row, QMouseEvent* e) {
  // A single row has no order to change, so it cannot be dragged.
  if (e->button() != Qt::LeftButton || ContainerCount() < 2) return;
  RowStartDrag(row, e->position().toPoint());
}

void TFilterPanel::RowStartDrag(QWidget* row, const QPoint& offset) {
  // DragRow is set only while Exec runs. The event handlers take null to mean that no row of this
  // panel is being dragged, and the drop uses this pointer, not the name in the mime data.
  DragRow = row;
  dragObject_ = std::make_unique<TControlDragObject>(row, offset.x(), offset.y());
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kDragFormat), row->objectName().toUtf8());
  dragObject_->Exec(mime, Qt::MoveAction);
  DragRow = nullptr;
}

// Takes y in the panel's coordinates and scrolls while the pointer is near an edge. In a panel 400
// high that is up to 54 at the top and from 326 at the bottom.
void TFilterPanel::RowsDragOver(int y) {
  QScrollBar* bar = scrollBox_->verticalScrollBar();
  if (y <= 54) bar->setValue(bar->value() - kDragScrollStep);
  else if (height() - y <= 74) bar->setValue(bar->value() + kDragScrollStep);
}

// Takes y in the coordinates of the rows area, where the rows' own tops are measured. The
// pointer's position counts as the new top, wherever the row was grabbed.
void TFilterPanel::RowsDragDrop(int y) {
  if (!DragRow) return;
  StackRows(SortedRows(DragRow, y), ScaleOf(this));
  UpdateRowButtons();
}

bool TFilterPanel::eventFilter(QObject* watched, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  const bool ours = w && (w == rowsContainer_ || qobject_cast<TUlvekFilterGroupBox*>(w));
  if (ours) {
    switch (e->type()) {
      case QEvent::DragEnter: {
        auto* d = static_cast<QDragEnterEvent*>(e);
        if (d->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) && DragRow) d->acceptProposedAction();
        // Reported as handled even when the drag is not accepted, so the row or the area never
        // applies its own drag handling.
        return true;
      }
      case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        // The event's position is relative to the row or area under the pointer, while
        // RowsDragOver measures from the panel's edges.
        RowsDragOver(mapFromGlobal(w->mapToGlobal(d->position().toPoint())).y());
        if (DragRow) d->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // the drop lands on the rows area: a row passes it on in the area's terms
        RowsDragDrop(rowsContainer_->mapFromGlobal(w->mapToGlobal(d->position().toPoint())).y());
        d->acceptProposedAction();
        return true;
      }
      default: break;
    }
  }
  return TUlvekCustomFilterPanel::eventFilter(watched, e);
}

}  // namespace ulvek
