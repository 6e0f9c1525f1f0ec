/*
 * Builds a list report from the rows a file grid shows under its active filters, with options for
 * workplaces, totals, rounding and sorting. The constructor binds the dialog to the grid's data
 * and takes over the preview's progress window, which DoDestroy hands back. CheckInput does the
 * work: it reads the options, sorts the grid for the time of the build, collects the rows by
 * workplace and lets BuildInto fill a preview. WorkplaceIDs, set by TakeWorkplaceFilter or
 * EditChanged, decides between one report of all rows, one limited to the workplaces, and a sheet
 * for each workplace.
 */
#include "reports/forms/ReportFilterForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <cmath>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/DataSets.h"
#include "data/store/FilterRecords.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "data/text/Utf8Qt.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataModule.h"
#include "views/GridModel.h"
#include "views/ViewExtraction.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/FileGridReportSeam.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int kFilterInset = 12;
constexpr int kFilterEditHeight = 22;
constexpr int kFilterLabelRoom = 18;

// Accepts a single id or a list whose entries are numbers, numeric texts or arrays starting with a
// number: [[12,"A"],"7",3] gives 12, 7 and 3. Entries of other kinds are skipped. An empty result
// later means that the report is not limited by workplace.
std::vector<int64_t> WorkplaceIdsOf(const RawUTF8& text) {
  std::vector<int64_t> ids;
  const json parsed = ParseJson<json>(text, nullptr, false);
  auto take = [&ids](const json& v) {
    if (v.is_number_integer()) ids.push_back(v.get<int64_t>());
    else if (v.is_string()) {
      bool ok = false;
      const int64_t id = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
      if (ok) ids.push_back(id);
    } else if (v.is_array() && !v.empty()) {
      if (v[0].is_number_integer()) ids.push_back(v[0].get<int64_t>());
    }
  };
  if (parsed.is_array()) for (const json& v : parsed) take(v);
  else take(parsed);
  return ids;
}

// Anything but an array gives an empty list, on which InitControls falls back to its built-in
// items.
QStringList JsonTextList(const QString& text) {
  QStringList items;
  const json parsed = ParseJson<json>(text.toStdString(), nullptr, false);
  if (parsed.is_array())
    for (const json& v : parsed)
      if (v.is_string()) items << QString::fromStdString(v.get<std::string>());
  return items;
}

// Matches the caption or the key, and the first matching column wins; -1 means that the caption
// belongs to no view column.
int FilterReportColumnOfCaption(const TColViewItems& columns, const QString& caption) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (Utf8ToQ(columns[i].Caption) == caption || Utf8ToQ(columns[i].Key) == caption) return static_cast<int>(i);
  return -1;
}

}  // namespace

// A width that reaches its minimum is kept. With a stored width of 30 and a minimum of 50, a
// caption without a blank gets 50, while one with a blank keeps 30; a negative stored width under
// such a caption becomes half the minimum, 25. A column without a minimum counts as 0.
std::vector<int> ReportFilterLayout(const std::vector<int>& storedWidths, const std::vector<int>& minimum,
                                    const QStringList& captions, int& perBlock) {
  std::vector<int> widths;
  for (size_t c = 0; c < storedWidths.size(); ++c) {
    const int m = c < minimum.size() ? minimum[c] : 0;
    const int stored = storedWidths[c];
    const bool blank = c < static_cast<size_t>(captions.size()) && captions[static_cast<int>(c)].contains(QLatin1Char(' '));
    if (stored >= m) widths.push_back(stored);
    else if (!blank) widths.push_back(m);
    else if (stored < 0) widths.push_back(m / 2);
    else widths.push_back(stored);
  }
  bool landscape = false;
  // perBlock has to be set first, because the widths are then normalized in blocks of that many
  // columns.
  perBlock = ColumnLayout(static_cast<int>(widths.size()), landscape, false);
  NormalizeColumnWidthsByParts(widths, perBlock);
  return widths;
}

TReportFilterForm::TReportFilterForm(TFileGrid* grid, const QString& reportName, const RawUTF8& language,
                                     TReportPreview* preview)
    : TReportForm(grid, QStringLiteral("ReportFilterForm")) {
  DataSet = grid ? grid->ItemsData() : nullptr;
  // A grid without data or without an active filter leaves the dialog not ready, and
  // RunFilterReport then refuses to run it.
  Ready = Ready && DataSet && HasActiveFilters(DataSet->Filters);
  gb_output = MakeAligned<TUlvekGroupBox>(this, "gb_output", TAlign::alTop, 230);
  SetAlignMargins(gb_output, QMargins(8, 8, 8, 0));
  edt_aou = new TUlvekEdit(gb_output);
  edt_aou->setObjectName(QStringLiteral("edt_aou"));
  cmb_total = new TUlvekComboList(gb_output);
  cmb_total->setObjectName(QStringLiteral("cmb_total"));
  edt_round = new TUlvekEdit(gb_output);
  edt_round->setObjectName(QStringLiteral("edt_round"));
  edt_sort = new TUlvekComboList(gb_output);
  edt_sort->setObjectName(QStringLiteral("edt_sort"));
  cmb_asc = new TUlvekComboList(gb_output);
  cmb_asc->setObjectName(QStringLiteral("cmb_asc"));
  chck_aousolo = new TUlvekCheckBox(gb_output);
  chck_aousolo->setObjectName(QStringLiteral("chck_aousolo"));
  chck_sumsolo = new TUlvekCheckBox(gb_output);
  chck_sumsolo->setObjectName(QStringLiteral("chck_sumsolo"));
  btn_ok = MakeAligned<TUlvekSVGButton>(LabelPanel2, "btn_ok", TAlign::alLeft, 100);
  btn_ok->SetCaption(QStringLiteral("&Ok"));
  // The controls above are made even for a dialog that is not ready, since the destructor passes
  // edt_aou to RemoveControls. From here on grid and preview are used unchecked, and the preview
  // must outlive the dialog.
  if (!Ready) return;
  Grid = grid;
  Tree = grid->vt;
  ReportPreview = preview;
  ReportLanguage = language;
  ReportCaption = reportName;
  // the preview's progress comes here while the dialog is open
  SavedNotify = preview->ProgressWindow;
  preview->ProgressWindow = ProgressTarget();
  if (TAllData* all = GetAllData()) {
    Translations = all->GetTranslations({"flt", "btn_cancel", "edt_round", "cmb_asc", "cmb_total", "btn_file",
                                         "edt_aou", "edt_sort", "chck_aousolo", "chck_sumsolo"});
    TranslateComponents(this, all->GetObject(ldTranslator));
  }
  // Falls back to the Czech text when the translator has no row for the key or its column is
  // empty.
  auto text = [this](const char* key, const char* column, const char* fallback) {
    const QString t = Translations ? Translations->LookupString(key, "n", column) : QString();
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
  };
  SetReportCaption(text("flt", "t", "Filtr") + QStringLiteral(": ") + FilterDescription(DataSet->Filters));
  btn_close->SetCaption(text("btn_cancel", "t", "Zrušit"));
  edt_aou->LabelCaption()->setText(text("edt_aou", "t", "Provoz"));
  edt_round->LabelCaption()->setText(text("edt_round", "t", "Zaokrouhlení"));
  edt_sort->LabelCaption()->setText(text("edt_sort", "t", "Setřídit"));
  cmb_total->LabelCaption()->setText(text("cmb_total", "t", "Součty"));
  cmb_asc->LabelCaption()->setText(text("cmb_asc", "t", "Pořadí"));
  chck_aousolo->SetCaption(text("chck_aousolo", "t", "Každý provoz na vlastní list"));
  chck_sumsolo->SetCaption(text("chck_sumsolo", "t", "Součty po provozech"));
  // The order matters. InitControls sets up the control data of edt_aou, TakeWorkplaceFilter may
  // store the grid's workplaces there and lock the edit, and EditChanged then sets the check boxes
  // by the number of workplaces.
  InitControls();
  TakeWorkplaceFilter();
  EditChanged(edt_aou);
  btn_ok->OnClick = [this] { CheckInput(btn_ok); };
  setTabOrder(btn_ok, btn_close);
  // the layout: one column of inputs
  const int width = std::max(120, gb_output->width() - 2 * kFilterInset);
  int y = kFilterLabelRoom;
  for (TUlvekEdit* e : std::initializer_list<TUlvekEdit*>{edt_aou, cmb_total, edt_round, edt_sort, cmb_asc}) {
    e->setGeometry(kFilterInset, y, width, kFilterEditHeight);
    y += kFilterEditHeight + kFilterLabelRoom + 4;
  }
  // The edits stand 44 apart at 18, 62, 106, 150 and 194, which leaves y at 238. Taking the unused
  // label room back puts the check boxes at 220 and 244 and the least box height at 270.
  y -= kFilterLabelRoom;
  chck_aousolo->setGeometry(kFilterInset, y, width, 20);
  chck_sumsolo->setGeometry(kFilterInset, y + 24, width, 20);
  gb_output->setMinimumHeight(y + 50);
  AdjustHeight({gb_output}, 2, true);
  SetFormStyle();
  Loaded();
}

TReportFilterForm::~TReportFilterForm() { DoDestroy(); }

void TReportFilterForm::DoDestroy() {
  // The control data of edt_aou holds a callback that captures this form, so it must not outlive
  // it.
  AllControls().RemoveControls({edt_aou});
  // the preview reports to its window again
  if (ReportPreview) ReportPreview->ProgressWindow = SavedNotify;
  // Cleared so that a repeated call does not set the progress window a second time.
  ReportPreview = nullptr;
}

void TReportFilterForm::InitControls() {
  edt_round->setText(QStringLiteral("2"));
  SetupPickerEdit(edt_aou);
  // Item positions carry meaning: the index of cmb_total becomes RoundIndex, and index 0 of
  // cmb_asc means ascending. A translated list must keep the order of the built-in one.
  QStringList totals = JsonTextList(Translations ? Translations->LookupString("cmb_total", "n", "v") : QString());
  if (totals.isEmpty()) totals = {QStringLiteral("Podle jednotek"), QStringLiteral("Vše v kg"), QStringLiteral("Vše v l")};
  QStringList order = JsonTextList(Translations ? Translations->LookupString("cmb_asc", "n", "v") : QString());
  if (order.isEmpty()) order = {QStringLiteral("Vzestupně"), QStringLiteral("Sestupně")};
  for (auto [combo, items] : {std::pair{cmb_total, totals}, std::pair{cmb_asc, order}}) {
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    combo->SetItems(items);
    combo->SetItemIndex(0);
  }
  FillSortList();
}

void TReportFilterForm::SetupPickerEdit(TUlvekEdit* edit) {
  // the workplaces come from the file's workplace list
  TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
  if (TControlData* data = AllControls().GetObject(edit)) {
    data->SetKind(static_cast<uint8_t>(DataSet->PairedAouList()));
    data->AddFlags() = 0x8040;
    data->OnAfterPick() = [this](QObject* sender) { EditChanged(sender); };
  }
  // The ids come from DataText and not from the shown text, so typing is blocked to keep the two
  // in step.
  edit->setReadOnly(true);
}

// sortKeys_ runs parallel to the combo's items, so both must grow together. Entry 0 is empty in
// both and means that the grid's present order stays.
void TReportFilterForm::FillSortList() {
  edt_sort->SetStyle(TComboBoxStyle::csDropDownList);
  QStringList captions{QString()};
  sortKeys_ = {RawUTF8()};
  for (const TColViewItem& c : DataSet->ViewColumns) {
    captions << (c.Caption.empty() ? Utf8ToQ(c.Key) : Utf8ToQ(c.Caption));
    sortKeys_.push_back(c.Key);
  }
  edt_sort->SetItems(captions);
  edt_sort->SetItemIndex(0);
}

// The first active filter on the workplace column wins. Its text and ids are taken over and the
// edit is disabled, which also stops EditChanged from reading the ids again.
void TReportFilterForm::TakeWorkplaceFilter() {
  WorkplaceIDs.clear();
  edt_aou->setEnabled(true);
  for (const TFilterRecord& f : DataSet->Filters) {
    if (!f.Active || (f.FieldName != QLatin1String("aou") && f.srColTyp != "aou")) continue;
    // the grid shows these workplaces only: the report keeps to them
    edt_aou->setText(f.FilterShowValue.isEmpty() ? f.FilterValue : f.FilterShowValue);
    WorkplaceIDs = WorkplaceIdsOf(f.srJSON);
    if (TControlData* data = AllControls().GetObject(edt_aou)) data->DataText = f.srJSON;
    edt_aou->setEnabled(false);
    return;
  }
}

// Separate sheets need at least two workplaces and sums by workplace at least one. A box that gets
// disabled is also unchecked, because CheckInput reads Checked without looking at the enabled
// state.
void TReportFilterForm::EditChanged(QObject* sender) {
  ShowEditHint(sender);
  if (sender == edt_aou && edt_aou->isEnabled())
    if (TControlData* data = AllControls().GetObject(edt_aou)) WorkplaceIDs = WorkplaceIdsOf(data->DataText);
  const size_t n = WorkplaceIDs.size();
  chck_aousolo->setEnabled(n > 1);
  if (n <= 1) chck_aousolo->SetChecked(false);
  chck_sumsolo->setEnabled(n > 0);
  if (n == 0) chck_sumsolo->SetChecked(false);
}

void TReportFilterForm::ShowEditHint(QObject* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  if (!edit || !edit->LabelCaption()) return;
  // Label and value are escaped, so that a "<" in a workplace name shows as text and not as
  // markup.
  const QString hint = QStringLiteral("<b>") + edit->LabelCaption()->text().toHtmlEscaped() + QStringLiteral("</b>: ") +
                       edit->text().toHtmlEscaped();
  if (hint != StatusText) SetStatus(hint);
}

// The first number of each entry is read in one pass over the text, without
// building a document: a report of 100,000 items reads them all.
bool AouListsWorkplace(std::string_view text, const std::vector<int64_t>& workplaces) {
  size_t i = 0;
  const size_t n = text.size();
  const auto skipBlanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  skipBlanks();
  if (i >= n || text[i] != '[') return false;
  ++i;
  // The outer array is depth 1 and its entries are depth 2. In [[12,"A [3]",[4]],[7]] only 12 and
  // 7 are compared: the 3 lies in a string and the 4 at depth 3. A number directly in the outer
  // array does not count either.
  int depth = 1;
  bool entryStart = false;
  while (i < n && depth > 0) {
    const char c = text[i];
    if (c == '"') {
      // a string: its brackets are text
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      // Steps over the closing quote. In an unterminated string i passes n, which ends the scan
      // with false.
      ++i;
      entryStart = false;
      continue;
    }
    if (c == '[') {
      ++depth;
      ++i;
      entryStart = depth == 2;
      if (!entryStart) continue;
      skipBlanks();
      bool negative = false;
      if (i < n && text[i] == '-') {
        negative = true;
        ++i;
      }
      const size_t digits = i;
      // At most 18 digits are read, which always fits an int64_t. A longer number leaves a digit
      // at text[i], and the test below rejects it instead of comparing a cut value.
      int64_t value = 0;
      while (i < n && text[i] >= '0' && text[i] <= '9' && i - digits < 18) value = value * 10 + (text[i++] - '0');
      // a whole number only: not "1.5", "1e3" or a text
      if (i > digits && (i >= n || (text[i] != '.' && text[i] != 'e' && text[i] != 'E' && (text[i] < '0' || text[i] > '9')))) {
        if (negative) value = -value;
        for (int64_t w : workplaces)
          if (w == value) return true;
      }
      entryStart = false;
      continue;
    }
    if (c == ']') --depth;
    ++i;
  }
  return false;
}

// Returns the items that list one of the workplaces and whose grid node is visible, so rows hidden
// in the grid stay out. The ids come in the order of the selected table, not in that of the grid.
std::vector<int64_t> VisibleWorkplaceItems(TBasicData* items, TVgWrap* binding, const std::vector<int64_t>& workplaces) {
  std::vector<int64_t> ids;
  if (!items || !binding || workplaces.empty()) return ids;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = items->Select({}, "", 0, {"aou"}, {});
  } catch (const std::exception&) {
    // A failed query looks like an empty result, which CheckInput treats as a workplace without
    // rows.
    return ids;
  }
  if (!rows) return ids;
  const TGridTree& tree = *binding->Tree();
  const int column = rows->FieldIndex("aou");
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const int64_t id = rows->GetID(r);
    // An item without a node in the grid is skipped as well, since no visibility can be read for
    // it.
    const int node = binding->FindNodeByID(id);
    if (node < 0 || !tree.Nodes[static_cast<size_t>(node)].Visible()) continue;
    if (AouListsWorkplace(rows->GetU(r, column), workplaces)) ids.push_back(id);
  }
  return ids;
}

std::vector<int64_t> TReportFilterForm::CollectWorkplaceItems(const std::vector<int64_t>& workplaces) const {
  if (!DataSet || !Grid) return {};
  return VisibleWorkplaceItems(DataSet, Grid->Binding(), workplaces);
}

// Serves as sheet name; when the list, the row or its text is missing, the id itself is used, such
// as 12.
QString TReportFilterForm::WorkplaceName(int64_t id) const {
  TAllData* all = GetAllData();
  TBasicData* list = all && DataSet ? all->GetObject(DataSet->PairedAouList()) : nullptr;
  if (list) {
    auto row = list->SelectByID({"aou"}, 0, id);
    if (row && row->HasRows() && !row->GetU(1, "aou").empty()) return Utf8ToQ(row->GetU(1, "aou"));
  }
  return QString::number(id);
}

void TReportFilterForm::PrepareLayout(TReportPreview& preview, const QStringList& captions) {
  const QString fileText = Translations ? Translations->LookupString("btn_file", "n", "t") : QString();
  preview.Title = (fileText.isEmpty() ? QStringLiteral("Soubor") : fileText) + QStringLiteral(": ") + DataSet->Name;
  preview.Subtitle = FilterDescription(DataSet->Filters);
  QString name = preview.Title + QStringLiteral(", ") + preview.Subtitle;
  // The filter description is dropped from the file name once name and folder together reach 260
  // characters: a folder of 60 and a name of 200 already fall back to the title. The subtitle in
  // the report keeps the description.
  if (name.size() + preview.OutputFolder.size() >= 260) name = preview.Title;
  // simplified() trims the ends and joins the runs of blanks that replaced characters can leave.
  preview.OutputFileName = SafeFileName(name, QLatin1Char(' ')).simplified();
  // the widths of the shown columns, least their caption's
  const QFontMetrics metrics(font());
  std::vector<int> stored, minimum;
  const TColViewItems& columns = DataSet->ViewColumns;
  const bool ghs = DataModul ? DataModul->AppSetting.GHSSymbol : true;
  const bool adr = DataModul ? DataModul->AppSetting.ADRSymbol : true;
  std::vector<int> aligns;
  // stored, minimum and aligns get one entry for each caption, so that their indexes agree. A
  // caption without a view column gets width 80 and alignment 0.
  for (int c = 0; c < captions.size(); ++c) {
    const int index = FilterReportColumnOfCaption(columns, captions[c]);
    stored.push_back(index >= 0 ? columns[static_cast<size_t>(index)].Width : 80);
    minimum.push_back(metrics.horizontalAdvance(captions[c]) + 12);
    aligns.push_back(index >= 0 ? columns[static_cast<size_t>(index)].Alignment : 0);
    if (index >= 0) {
      const RawUTF8& key = columns[static_cast<size_t>(index)].Key;
      // The doubling comes before the comparison with the caption's width, so a stored 30 counts
      // as 60 there. Without a DataModul both symbol settings count as on.
      if ((key == "ghs" && ghs) || (key == "adr" && adr)) stored.back() *= 2;
    }
  }
  int perBlock = 0;
  preview.ColumnWidths = ReportFilterLayout(stored, minimum, captions, perBlock);
  preview.ColumnAligns = aligns;
}

bool TReportFilterForm::BuildInto(TReportPreview& preview, const std::vector<int64_t>* rows, const RawUTF8& options,
                                  const QString& sheetName) {
  TTextContext text = DesktopTextContext();
  if (!ReportLanguage.empty()) text.Language = ReportLanguage;
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> tables;
  // A null rows is passed on as an empty list, so an empty selection would look the same as no
  // selection at all. CheckInput therefore never calls with a selection that has no ids.
  BuildViewReportTable(*Grid->Binding()->Tree(), text, static_cast<LoadData>(DataSet->Table), true,
                       rows ? *rows : std::vector<int64_t>{}, options, tables);
  if (tables.empty() || !tables.front()) return false;
  QStringList captions;
  // The captions are the field names of the first table alone, and PrepareLayout looks them up
  // among the view columns.
  for (int c = 0; c < tables.front()->FieldCount(); ++c) captions << QString::fromStdString(tables.front()->FieldName(c));
  // Must precede ReportList, which is given the Title and Subtitle set here.
  PrepareLayout(preview, captions);
  preview.ReplaceImageTags = HasPictureColumns(DataSet);
  // The pointers are borrowed from tables, which has to stay alive until ReportList is done.
  std::vector<const TSQLUlvekTableDB*> queries;
  for (const auto& t : tables)
    if (t) queries.push_back(t.get());
  ReportList(preview, queries, preview.Title, preview.Subtitle, {sheetName}, captions,
             QString::fromLatin1(kListTemplateName));
  return true;
}

void TReportFilterForm::CheckInput(QObject*) {
  if (!Ready || !ReportPreview || !Grid || !Grid->Binding()) return;
  TReportBuild build(*this);
  BuiltSheets.clear();
  TSumaOptions options;
  options.RoundIndex = std::max(0, cmb_total->ItemIndex());
  bool ok = false;
  options.Round = edt_round->text().toInt(&ok);
  // Text that is no number and negative values both become 2, while 0 is kept.
  if (!ok || options.Round < 0) options.Round = 2;
  options.SumAouSolo = chck_sumsolo->Checked() && !WorkplaceIDs.empty();
  // Written anew for each build, because AouSolo changes from sheet to sheet. The ids go in as
  // texts, such as "12".
  auto optionsJson = [&options] {
    json o = json::object();
    o["RoundIndex"] = options.RoundIndex;
    o["Round"] = options.Round;
    o["SumAouSolo"] = options.SumAouSolo;
    o["AouSolo"] = json::array();
    for (const RawUTF8& w : options.AouSolo) o["AouSolo"].push_back(w);
    return RawUTF8(o.dump());
  };
  // the chosen view column sorts the report; the grid's own sort comes back afterwards
  TVgWrap* binding = Grid->Binding();
  const int savedColumn = binding->SortedColumn();
  const Qt::SortOrder savedOrder = binding->SortedOrder();
  bool sorted = false;
  const int choice = edt_sort->ItemIndex();
  // Entry 0 leaves the order alone, and so does a key that no grid column carries.
  if (choice > 0 && choice < static_cast<int>(sortKeys_.size())) {
    const RawUTF8& key = sortKeys_[static_cast<size_t>(choice)];
    for (int c = 0; c < binding->ColumnCount; ++c)
      if (binding->ColumnFieldName(c) == key) {
        binding->SortColumn(c, cmb_asc->ItemIndex() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        sorted = true;
        break;
      }
  }
  // Restoring in a destructor covers the early returns and the handled exceptions too. It acts
  // only if the grid was really sorted above.
  struct TRestoreSort {
    TVgWrap* b;
    bool on;
    int column;
    Qt::SortOrder order;
    ~TRestoreSort() {
      if (on) b->SortColumn(column, order);
    }
  } restore{binding, sorted, savedColumn, savedOrder};

  bool built = false;
  try {
    if (WorkplaceIDs.empty()) {
      built = BuildInto(*ReportPreview, nullptr, optionsJson(), QStringLiteral("Report"));
      if (built) BuiltSheets << QStringLiteral("Report");
    } else if (!chck_aousolo->Checked()) {
      const std::vector<int64_t> rows = CollectWorkplaceItems(WorkplaceIDs);
      // The dialog stays open after the message, so the user can pick other workplaces.
      if (rows.empty()) {
        EUlvekException error({QStringLiteral("TReportFilterForm.CheckInput")}, Err_no_report_data, GetAllData(), this);
        error.Show();
        return;
      }
      if (options.SumAouSolo)
        for (int64_t w : WorkplaceIDs) options.AouSolo.push_back(std::to_string(w));
      built = BuildInto(*ReportPreview, &rows, optionsJson(), QStringLiteral("Report"));
      if (built) BuiltSheets << QStringLiteral("Report");
    } else {
      QString firstFile;
      for (int64_t w : WorkplaceIDs) {
        // An item that lists two chosen workplaces appears on both sheets. A workplace without
        // rows or without a built table gets no sheet, and the error comes only when no sheet is
        // left.
        const std::vector<int64_t> rows = CollectWorkplaceItems({w});
        if (rows.empty()) continue;
        // Emptied on each pass, so that a sheet names only its own workplace for the sums.
        options.AouSolo.clear();
        if (options.SumAouSolo) options.AouSolo.push_back(std::to_string(w));
        // This preview lives for one pass, so it must be appended before the pass ends.
        TReportPreview sheet(this, QString(), nullptr, false, QStringLiteral("Report"), nullptr, ReportLanguage);
        if (!BuildInto(sheet, &rows, optionsJson(), QStringLiteral("Report"))) continue;
        if (firstFile.isEmpty()) firstFile = sheet.OutputFileName;
        ReportPreview->AppendPreview(&sheet, WorkplaceName(w));
        BuiltSheets << WorkplaceName(w);
      }
      if (BuiltSheets.isEmpty()) {
        EUlvekException error({QStringLiteral("TReportFilterForm.CheckInput")}, Err_no_report_data, GetAllData(), this);
        error.Show();
        return;
      }
      // On this path PrepareLayout ran only on the temporary sheets, so the real preview has to be
      // given its file name here.
      ReportPreview->OutputFileName = firstFile;
      built = true;
    }
  } catch (const std::exception& e) {
    EUlvekException error({QStringLiteral("TReportFilterForm.CheckInput"), QString::fromUtf8(e.what())},
                          Err_connection_server, GetAllData(), this);
    error.Log();
    error.Show();
    return;
  }
  // Without a built report the dialog stays open. mrDialogOk is the result that RunFilterReport
  // turns into true.
  if (!built) return;
  SetModalResult(mrDialogOk);
  close();
}

void TReportFilterForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  if (!btn_ok) return;
  // Without a state the built-in colors are used.
  const TUlvekColors theme = GetState() ? GetState()->GetActiveColors() : BuiltInColors();
  ApplyThemeToControls(theme, {btn_ok, btn_close, gb_output}, {0, 0, 0});
  ApplyThemeToControls(theme, {cmb_total, edt_round, cmb_asc, edt_sort, edt_aou}, {0, 0, 0, 0, 0});
  ApplyThemeToControls(theme, {chck_aousolo, chck_sumsolo}, {0, 0});
  btn_export->hide();
  for (TUlvekEdit* e : std::initializer_list<TUlvekEdit*>{edt_aou, cmb_total, edt_round, edt_sort, cmb_asc})
    e->ShowModified = false;
}

namespace {

class TFileGridReports final : public IFileGridReports {
 public:
  // False covers a missing grid, a preview of another type, a dialog that is not ready and one
  // closed without a report. The dialog is a local object, so the preview has its own progress
  // window back before the caller goes on.
  bool RunFilterReport(TFileGrid* grid, const QString& reportName, const RawUTF8& language,
                       TPreview& preview) override {
    auto* report = dynamic_cast<TReportPreview*>(&preview);
    if (!grid || !report) return false;
    TReportFilterForm dialog(grid, reportName, language, report);
    if (!dialog.Ready) return false;
    return dialog.Execute() == mrDialogOk;
  }
};

}  // namespace

// The runner has no fields of its own, so one shared instance can serve every grid.
void ConnectFileGridReports() { TSeam<IFileGridReports>::Connect(std::make_shared<TFileGridReports>()); }

}  // namespace ulvek
