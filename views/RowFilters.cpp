/*
 * Decides which rows of a grid stay visible under the data set's filters. ApplyFilters shows the
 * enabled rows again, builds one TFilterRun and hides a row at the first active filter it fails,
 * so a row has to pass them all. Prepared does the costly work of a filter once, splitting its
 * values and querying the tables, and EvaluateFilter uses those lookups row by row, with
 * FilterCellText choosing between stored and shown text. The lookups are not renewed when a filter
 * changes, so a run serves one pass only.
 */
#include "views/RowFilters.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <exception>

#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/GridBinding.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "server/DataKeys.h"
#include "server/ItemAmounts.h"

namespace ulvek {

namespace {

// Above this the tree's total height is taken as unreliable.
constexpr int64_t kMaxTreeHeight = 4'000'000;
constexpr int kProgressSteps = 20;

// The items of a JSON array (numbers and texts as text); a JSON number or
// text gives itself; a text that is no JSON gives itself.
TTexts ValueItems(const RawUTF8& json) {
  const RawUTF8 trimmed = TrimUTF8(json);
  if (trimmed.empty()) return {};
  nlohmann::ordered_json doc = ParseJSONOrNull(trimmed);
  if (doc.is_array()) return VariantToTextArray(doc);
  if (doc.is_null()) return {trimmed};
  return {VariantToUTF8Text(doc)};
}

QStringList SplitItems(const QString& text, const QString& separator) {
  return text.split(separator, Qt::KeepEmptyParts);
}

bool TextIsInSet(const RawUTF8& text, const std::unordered_set<RawUTF8>& set) { return set.count(text) > 0; }

// The date of a shown text with "." between day, month and year, as the
// program's day number; false when it reads as no date.
bool ShownDateNumber(const QString& text, double& number) {
  QString s = text.trimmed();
  // Only the part before the first blank is read, which drops a time of day: "5.3.2024 10:15" is
  // read as "5.3.2024".
  const qsizetype blank = s.indexOf(QLatin1Char(' '));
  if (blank > 0) s.truncate(blank);
  if (s.isEmpty()) return false;
  TFormatSettings dots = CzechFormatSettings();
  const auto date = ParseDateText(StringToUTF8Text(s), dots);
  if (!date || !date->isValid()) return false;
  // Counting days from ZeroDate lets EvaluateFilter compare dates as plain numbers with the
  // filter's FilterValueDouble.
  number = static_cast<double>(ZeroDate().daysTo(*date));
  return true;
}

// Producers are split at "#", so a producer name that holds ", " stays one item.
QString ListSeparator(LoadData srLD) { return srLD == ldProducer ? QStringLiteral("#") : QStringLiteral(", "); }

// The items of a list filter's value, with the type word taken off when there is one.
QStringList ListFilterItems(const QString& value, LoadData srLD, const RawUTF8& srColTyp) {
  QStringList items;
  const RawUTF8 valueText = StringToUTF8Text(value);
  if (IsJSONArrayText(TrimUTF8(valueText))) {
    for (const auto& item : ValueItems(valueText)) items << UTF8ToText(item);
  } else {
    items = SplitItems(value, ListSeparator(srLD));
  }
  if (!srColTyp.empty()) {
    const QString word = UTF8ToText(srColTyp).toLower();
    for (QString& f : items) {
      // The comparison is case-sensitive and the word is in lower case, so only lower-case items
      // lose it: with srColTyp "H", "h301" becomes "301".
      if (f.startsWith(word)) f.remove(0, word.size());
      if (f.endsWith(word)) f.chop(word.size());
    }
  }
  items.removeAll(QString());  // an empty item would match every cell
  return items;
}

bool IsASCII(QStringView text) {
  for (QChar c : text)
    if (c.unicode() >= 128) return false;
  return true;
}

// Whether the lower-cased US-ASCII form of a cell contains a value already
// in that form; ASCII cells are compared in place.
bool ContainsFolded(const QString& cell, const QString& folded) {
  // The value is already lower-case ASCII, so ignoring case is enough here and no folded copy has
  // to be built for the row.
  if (IsASCII(cell)) return cell.contains(folded, Qt::CaseInsensitive);
  return LowerCaseASCIIText(cell).contains(folded);
}

// The lower-cased US-ASCII form of a cell, without a copy when it already is.
QString FoldedCell(const QString& cell) {
  for (QChar c : cell) {
    const char16_t u = c.unicode();
    // One capital or one non-ASCII character is enough to need the conversion. Otherwise the
    // returned QString shares the cell's data.
    if (u >= 128 || (u >= 'A' && u <= 'Z')) return LowerCaseASCIIText(cell);
  }
  return cell;
}

// Walks the pieces of the cell text without building a list of them. Untyped items must equal a
// piece, while typed ones need only occur in it, because their type word was taken off: "301"
// matches "h301". A piece with "euh" is matched only by an item that also has it, so "208" does
// not match "euh208".
bool MatchListItems(const QStringList& filterItems, const QString& cellText, LoadData srLD, bool typed) {
  const QString separator = ListSeparator(srLD);
  const QString euh = QStringLiteral("euh");
  const QStringView all(cellText);
  qsizetype from = 0;
  // With "a, b" the pieces start at 0 and 3, and the next start, 6, is past the size of 4 and ends
  // the loop. The "<=" makes an empty text count as one empty piece.
  while (from <= all.size()) {
    qsizetype to = all.indexOf(separator, from);
    if (to < 0) to = all.size();
    const QStringView cell = all.mid(from, to - from).trimmed();
    from = to + separator.size();
    const bool cellHasEuh = typed && cell.contains(euh);
    for (const QString& f : filterItems) {
      if (!typed) {
        if (cell == f) return true;
      } else if (cell.contains(f) && (!cellHasEuh || f.contains(euh))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Splits the filter value anew on each call and compares the cell text in the case it is given.
// EvaluateFilter uses the items split once by Prepared and folds the cell first.
bool ListFilterMatch(const QString& value, const QString& cellText, LoadData srLD, const RawUTF8& srColTyp) {
  return MatchListItems(ListFilterItems(value, srLD, srColTyp), cellText, srLD, !srColTyp.empty());
}

// What one filter looks up once per run.
struct TFilterRun::TPrepared {
  std::unordered_set<RawUTF8> values;  // the srJSON items
  std::vector<int64_t> componentIds;   // substance ids of a composition filter
  std::unordered_set<int64_t> ids;     // rows found by a mark query
  bool hasFieldQuery = false;          // tables other than register tables
  std::unordered_map<int64_t, RawUTF8> fieldValues;
  std::unordered_map<int64_t, RawUTF8> safetySheetStates;  // "bl" by row id
  QString value;                                           // the compared value (lower-cased ASCII for text searches)
  QStringList pictograms;                                  // the chosen pictogram codes
  QStringList listItems;                                   // the items of a list filter's value
  QHash<QString, QStringList> pictogramsOfCell;
};

TFilterRun::TFilterRun(TVisualData& dataSet, TGridTree& tree, const TTextContext& text)
    : dataSet_(dataSet), tree_(tree), text_(text), registerTable_(dynamic_cast<TTableData*>(&dataSet) != nullptr) {
  // Active filters are prepared here, so their queries run before the first row is evaluated. An
  // inactive filter is prepared only when it is asked for.
  prepared_.resize(dataSet_.Filters.size());
  for (size_t i = 0; i < dataSet_.Filters.size(); ++i)
    if (dataSet_.Filters[i].Active) Prepared(static_cast<int>(i));
}

TFilterRun::~TFilterRun() = default;

// Builds the lookups of one filter on first use and returns the same ones afterwards. The entries
// are held by pointer, so a reference returned earlier survives a later resize of the vector.
TFilterRun::TPrepared& TFilterRun::Prepared(int index) {
  if (index >= static_cast<int>(prepared_.size())) prepared_.resize(static_cast<size_t>(index) + 1);
  auto& slot = prepared_[static_cast<size_t>(index)];
  if (slot) return *slot;
  slot = std::make_unique<TPrepared>();
  TPrepared& p = *slot;
  const TFilterRecord& f = dataSet_.Filters[static_cast<size_t>(index)];
  for (const auto& v : ValueItems(f.srJSON)) p.values.insert(TrimUTF8(v));

  // The composition filters return before the queries below, because ComponentFilter reads
  // components instead of cells and needs only the values set up here.
  if (f.FilterType == fEccs) {
    for (const auto& v : p.values) {
      const int64_t id = TextToInt64Def(v, 0);
      // Values that read as no number give 0 and are left out, so they cannot match a component
      // whose ID is 0.
      if (id != 0) p.componentIds.push_back(id);
    }
    return p;
  }
  if (f.FilterType == fSVHC) return p;
  if (f.FilterType == fEccsTxt) {
    p.value = f.FilterValue.toLower();
    return p;
  }

  // A contains search compares folded text, so its value is folded once here instead of once for
  // each row.
  p.value =
      (f.SearchType == fsContains || f.SearchType == fsnContains) ? LowerCaseASCIIText(f.FilterValue) : f.FilterValue;
  if (f.SearchType == fsIs || f.SearchType == fsNot) p.listItems = ListFilterItems(f.FilterValue, f.srLD, f.srColTyp);
  // The codes are taken from the filter's shown value: "a, b" becomes the list A, B. They are put
  // in upper case because PictogramsShared compares them with upper-case symbols.
  if (f.srLD == ldTemp) {
    for (const auto& code : QString(f.FilterShowValue).remove(QLatin1Char(' ')).split(QLatin1Char(',')))
      if (!code.isEmpty()) p.pictograms << code.toUpper();
  }
  try {
    if (registerTable_) {
      const char* key = nullptr;
      const char* wanted = nullptr;
      // The negated searches look for a stored "0" instead of reversing the "1" search, so a row
      // that holds neither text is found by neither search.
      switch (f.SearchType) {
        case fsMark: key = "mark", wanted = "1"; break;
        case fsnMark: key = "mark", wanted = "0"; break;
        case fsBozp: key = "bkneed", wanted = "1"; break;
        case fsnBozp: key = "bkneed", wanted = "0"; break;
        default: break;
      }
      if (key) {
        // every row's value read once; the wanted one compared here
        auto rows = dataSet_.Select({}, "", 0, {key}, {});
        for (int r = 1; rows && r <= rows->RowCount(); ++r)
          if (rows->GetU(r, key) == wanted) p.ids.insert(rows->GetID(r));
      }
    } else if (!f.FieldName.isEmpty()) {
      const RawUTF8 field = StringToUTF8Text(f.FieldName);
      // A column name cannot be bound as a value in SQL, so a field whose name fails this check is
      // not queried. hasFieldQuery then stays false, as it does when the query gives no result,
      // and FilterCellText falls back to the shown text.
      if (IsSafeSQLName(field)) {
        auto rows = dataSet_.Select({}, "", 0, {field}, {});
        p.hasFieldQuery = rows != nullptr;
        for (int r = 1; rows && r <= rows->RowCount(); ++r)
          p.fieldValues.emplace(rows->GetID(r), RawUTF8(rows->GetU(r, 1)));
      }
    }
    // Is and is-not searches on safety data sheets compare the stored "bl" value instead of the
    // cell, so it is read for the whole table in one query.
    if (f.srLD == ldMSDS && (f.SearchType == fsIs || f.SearchType == fsNot)) {
      auto rows = dataSet_.Select({}, "", 0, {"bl"}, {});
      for (int r = 1; rows && r <= rows->RowCount(); ++r)
        p.safetySheetStates.emplace(rows->GetID(r), TrimUTF8(rows->GetU(r, 1)));
    }
  } catch (const std::exception&) {
    // a table that cannot be read leaves the lookups empty
  }
  return p;
}

// Reads the row's own query result. A node out of range, a row without a result or a column
// outside it gives an empty text, which the number searches treat as no match.
RawUTF8 TFilterRun::StoredValue(int index, int node) const {
  if (node < 0 || node >= tree_.RootNodeCount()) return {};
  const TDataRow& row = tree_.Nodes[static_cast<size_t>(node)].Data;
  const int column = dataSet_.Filters[static_cast<size_t>(index)].Column;
  if (!row.Result || column < 0 || column >= row.Result->FieldCount()) return {};
  return RawUTF8(row.Result->GetU(row.Row, column));
}

QString TFilterRun::ShownText(int index, int node) {
  TDataRow* row = NodeDataRow(tree_, node);
  if (!row) return {};
  const int column = dataSet_.Filters[static_cast<size_t>(index)].Column;
  const QString* text = FindDataShowRow(*row, column);
  if (!text) {
    // A row may have no texts yet, so they are built on demand. The row is then looked up again
    // instead of using the pointer obtained before the call.
    tree_.InitNodeTexts(node);
    row = NodeDataRow(tree_, node);
    text = row ? FindDataShowRow(*row, column) : nullptr;
  }
  return text ? *text : QString();
}

// Chooses the form of the cell that a search compares. Register tables use the stored value or the
// grid's text; other tables use the value Prepared read for the row id, converted as the filter's
// column asks.
QString TFilterRun::FilterCellText(int index, int node, int textKind, int cellKind) {
  if (index < 0 || index >= static_cast<int>(dataSet_.Filters.size())) return {};
  const TFilterRecord& f = dataSet_.Filters[static_cast<size_t>(index)];
  const TPrepared& p = Prepared(index);
  const bool listSearch = f.SearchType == fsIs || f.SearchType == fsNot;

  if (registerTable_) {
    // This test depends on the declared order of the search types: one added before fsIs takes
    // this branch.
    if (f.SearchType < fsIs) {
      if (f.srLD == ldAdr || f.srLD == ldGHSHP) {
        const RawUTF8 v = UnquoteCodeText(StoredValue(index, node));
        return v == "0" ? QString() : UTF8ToText(v);
      }
      return ShownText(index, node);
    }
    if (listSearch) {
      // The kinds that EvaluateFilter compares as codes or JSON lists take the stored value, since
      // the shown text may be formatted. ldNone keeps the shown text's case, and the remaining
      // kinds are folded.
      switch (cellKind) {
        case ldNone: return ShownText(index, node);
        case ldAdr: return UTF8ToText(UnquoteCodeText(StoredValue(index, node)));
        case ldTemp:
        case ldAddon: return UTF8ToText(StoredValue(index, node));
        default: return LowerCaseASCIIText(ShownText(index, node));
      }
    }
    return textKind == fDate ? ShownText(index, node) : UTF8ToText(StoredValue(index, node));
  }

  if (!p.hasFieldQuery) return ShownText(index, node);  // no field named: what the grid shows
  const TDataRow* row = NodeDataRow(tree_, node);
  const int64_t id = row ? DataRowID(*row) : 0;
  const auto it = p.fieldValues.find(id);
  // A row id missing from the query gives an empty text, not the shown one.
  if (it == p.fieldValues.end()) return {};
  const RawUTF8& value = it->second;
  const RawUTF8 key = StringToUTF8Text(f.FieldName);
  QString text;
  switch (f.VTFunction) {
    case vtfCellText: text = TStaticVTAction::GetCellText(value, {}, &dataSet_, f.srLD, key, f.Column, id); break;
    case vtfValueText: text = TStaticVTAction::GetValueText(value, f.srLD, key, f.Column, id); break;
    default: text = UTF8ToText(value); break;
  }
  // List searches compare the text as formatted for display, except the ADR and pictogram kinds,
  // which are compared as codes.
  if (listSearch && cellKind != ldAdr && cellKind != ldTemp)
    text = FormatDataValue(StringToUTF8Text(text), key, f.srLD, {}, text_);
  return text;
}

// Tests the components of a row instead of a cell. In a text search over the catalogue itself the
// row is its own single component; otherwise the components are loaded, with level 0 for fEccs and
// 2 for the others. The loading is repeated on each call, that is, for each row tested.
bool TFilterRun::ComponentFilter(int index, int64_t rowId) {
  const TFilterRecord& f = dataSet_.Filters[static_cast<size_t>(index)];
  const TPrepared& p = Prepared(index);
  TItemInfoRecords components;
  const int level = f.FilterType == fEccs ? 0 : 2;
  if (f.FilterType == fEccsTxt && dataSet_.Table == ldEccs) {
    const RawUTF8 id = Int64ToText(rowId);
    AddItemInfo(components, id, id, {}, 0, 0, {});
  } else {
    LoadItemInfos(components, &dataSet_, level, false, {}, rowId);
  }
  switch (f.FilterType) {
    case fSVHC: {
      bool found = false;
      for (const auto& c : components) {
        for (const TTexts* list : {&c.DList, &c.DUList})
          for (const auto& v : *list)
            if (TextIsInSet(v, p.values)) found = true;
        if (found) break;
      }
      // fsnBozp reverses the result, so a row without components passes the negated search.
      return f.SearchType == fsnBozp ? !found : found;
    }
    case fEccs:
      for (const auto& c : components)
        if (std::find(p.componentIds.begin(), p.componentIds.end(), c.ID) != p.componentIds.end()) return true;
      return false;
    default:  // fEccsTxt
      for (const auto& c : components)
        for (const RawUTF8* name : {&c.Name1, &c.Name2, &c.Name3, &c.Name4})
          if (UTF8ToText(*name).toLower().contains(p.value)) return true;
      return false;
  }
}

bool TFilterRun::PictogramsShared(int index, const QString& cell, bool all) {
  TPrepared& p = Prepared(index);
  // The symbols are derived once for each distinct cell text, and rows with the same codes share
  // the result. A cell without codes is stored too, with an empty list.
  auto it = p.pictogramsOfCell.find(cell);
  if (it == p.pictogramsOfCell.end()) {
    QStringList symbols;
    const TTexts codes = ValueItems(StringToUTF8Text(cell));
    if (!codes.empty()) {
      THGHSInfo info;
      GHSInfoFromCodes(info, codes, {});
      for (const auto& s : GetGHSSymbols(info, true)) symbols << UTF8ToText(s).toUpper();
    }
    it = p.pictogramsOfCell.insert(cell, symbols);
  }
  const QStringList& symbols = *it;
  if (all) {  // every chosen code present
    // Without this test a cell with no symbols would pass when no code was chosen, as the loop
    // below would find nothing missing.
    if (symbols.isEmpty()) return false;
    for (const auto& code : p.pictograms)
      if (!symbols.contains(code)) return false;
    return true;
  }
  for (const auto& code : p.pictograms)
    if (symbols.contains(code)) return true;
  return false;
}

// Returns true when the row passes the filter; an index or a node out of range fails. The filter
// type is looked at first, because yes/no and composition filters have tests of their own, and the
// rest are decided by the search type.
bool TFilterRun::EvaluateFilter(int index, int node) {
  if (index < 0 || index >= static_cast<int>(dataSet_.Filters.size())) return false;
  if (node < 0 || node >= tree_.RootNodeCount()) return false;
  const TFilterRecord& f = dataSet_.Filters[static_cast<size_t>(index)];
  const TPrepared& p = Prepared(index);
  auto rowIdOf = [this, node] {
    const TDataRow* row = NodeDataRow(tree_, node);
    return row ? DataRowID(*row) : int64_t{0};
  };

  switch (f.FilterType) {
    case fBool: {
      const QString cell = FilterCellText(index, node, f.FilterType, f.srLD);
      bool yes;
      if (registerTable_) {
        // The word for "yes" is fetched on first need and kept for the run. Register cells are
        // compared with that word, other tables with "1".
        if (!yesLoaded_) {
          yesText_ = YesNoText(true, text_);
          yesLoaded_ = true;
        }
        yes = cell == yesText_;
      } else {
        yes = cell == QLatin1String("1");
      }
      return f.SearchType == fsNot ? !yes : yes;
    }
    case fSVHC:
    case fEccs:
    case fEccsTxt: return ComponentFilter(index, rowIdOf());
    default: break;
  }

  switch (f.SearchType) {
    case fsContains:
    case fsnContains: {
      const bool contains = ContainsFolded(FilterCellText(index, node, 0, f.srLD), p.value);
      return f.SearchType == fsContains ? contains : !contains;
    }
    case fsEmpty: return FilterCellText(index, node, f.FilterType, f.srLD).isEmpty();
    case fsNEmpty: return !FilterCellText(index, node, f.FilterType, f.srLD).isEmpty();
    case fsIs:
    case fsNot: {
      const bool is = f.SearchType == fsIs;
      const QString cell = FilterCellText(index, node, f.FilterType, f.srLD);
      switch (f.srLD) {
        case ldAdr: {
          const bool in = TextIsInSet(UnquoteCodeText(TrimUTF8(StringToUTF8Text(cell))), p.values);
          return is ? in : !in;
        }
        case ldMSDS: {
          const auto it = p.safetySheetStates.find(rowIdOf());
          // A row without a recorded state counts as not in the set, so it fails fsIs and passes
          // fsNot.
          const bool in = it != p.safetySheetStates.end() && TextIsInSet(it->second, p.values);
          return is ? in : !in;
        }
        // The two searches are not opposites: with A and B chosen, a row that shows only A passes
        // both.
        case ldTemp:
          // fsIs: one chosen pictogram present; fsNot: one of them missing (or none at all)
          return is ? PictogramsShared(index, cell, false) : !PictogramsShared(index, cell, true);
        case ldAddon:
        case ldAddonPublic: {
          const TTexts items = ValueItems(StringToUTF8Text(cell));
          // An empty cell holds none of the chosen values, so it fails fsIs and passes fsNot.
          if (items.empty()) return !is;
          std::unordered_set<RawUTF8> cellSet(items.begin(), items.end());
          if (is) {
            for (const auto& v : p.values)
              if (cellSet.count(v)) return true;
            return false;
          }
          // fsNot asks for at least one chosen value to be missing: with 1 and 2 chosen, a cell
          // holding only 1 passes both searches.
          for (const auto& v : p.values)
            if (!cellSet.count(v)) return true;
          return false;
        }
        // In this branch fsNot is the plain opposite of fsIs, unlike for pictograms and add-ons.
        default: {
          const bool match = MatchListItems(p.listItems, FoldedCell(cell), f.srLD, !f.srColTyp.empty());
          return is ? match : !match;
        }
      }
    }
    case fsEqual:
    case fsLesser:
    case fsGreater: {
      const double wanted = f.FilterValueDouble;
      // Amounts and dates are left to the code below, because they have to be summed or converted
      // before they can be compared.
      if (registerTable_ && f.FilterType != fAou && f.FilterType != fDate) {
        // register tables compare the stored value: read it without turning it into a string
        const RawUTF8 text = StoredValue(index, node);
        // A blank value fails all three comparisons instead of counting as 0, which "less than 5"
        // would otherwise let through.
        if (TrimUTF8(text).empty()) return false;
        if (f.SearchType == fsEqual) return NumberEqualsUTF8(text, wanted);
        const double number = RangeNumberUTF8(text, f.SearchType == fsLesser ? 1 : 0);
        return f.SearchType == fsLesser ? number < wanted : number > wanted;
      }
      const QString cell = FilterCellText(index, node, f.FilterType, f.srLD);
      double value = 0;
      if (f.FilterType == fAou) {
        value = ItemAmountSum(StringToUTF8Text(cell), dataSet_.Table, f.srColTyp, rowIdOf());
      } else if (f.FilterType == fDate) {
        if (!ShownDateNumber(cell, value)) return false;
      } else {
        const RawUTF8 text = StringToUTF8Text(cell);
        if (TrimUTF8(text).empty()) return false;  // no number to compare
        if (f.SearchType == fsEqual) return NumberEqualsUTF8(text, wanted);
        value = RangeNumberUTF8(text, f.SearchType == fsLesser ? 1 : 0);
      }
      if (f.SearchType == fsEqual) return value == wanted;
      return f.SearchType == fsLesser ? value < wanted : value > wanted;
    }
    case fsRange: {
      const QString cell = FilterCellText(index, node, f.FilterType, f.srLD);
      if (f.FilterType == fAou) {
        const double amount = ItemAmountSum(StringToUTF8Text(cell), dataSet_.Table, f.srColTyp, rowIdOf());
        // RangeHits takes a text, so the computed sum is written out as one before the test.
        return RangeHits(f.FilterValueRange, FloatToEnglishText(amount));
      }
      return RangeHits(f.FilterValueRange, StringToUTF8Text(cell));
    }
    case fsMark:
    case fsnMark:
    case fsBozp:
    // Prepared has already collected the matching rows, for the negated searches as well, so all
    // four only ask whether the row id is there.
    case fsnBozp: return p.ids.count(rowIdOf()) > 0;
    default: return false;
  }
}

void ApplyFilters(TVisualData& dataSet) {
  IGridBinding* grid = dataSet.CurrentGrid();
  TGridTree* tree = grid ? grid->Tree() : nullptr;
  if (!tree) return;
  tree->BeginUpdate();
  // Disabled rows are neither reset here nor tested below, so they keep the Filtered mark they
  // had.
  for (auto& n : tree->Nodes)
    if (n.Enabled) n.Filtered = false;

  const bool anyActive = HasActiveFilters(dataSet.Filters);
  std::unique_ptr<TFilterRun> run;
  std::vector<int> active;
  if (anyActive) {
    run = std::make_unique<TFilterRun>(dataSet, *tree, DesktopTextContext());
    for (size_t i = 0; i < dataSet.Filters.size(); ++i)
      if (dataSet.Filters[i].Active) active.push_back(static_cast<int>(i));
  }

  const int count = tree->RootNodeCount();
  // Progress is reported about 20 times on a long list: 1000 rows give a step of 50. With 150 rows
  // a twentieth is 7, under 10, so the step is the whole list and there is one report at the end.
  // An empty list gives 0, which the test in the loop keeps out of the modulo.
  const int step = count / kProgressSteps < 10 ? count : count / kProgressSteps;
  int64_t height = 0;
  bool stopped = false;
  for (int i = 0; i < count; ++i) {
    TGridNode& n = tree->Nodes[static_cast<size_t>(i)];
    if (n.Enabled && run) {
      for (int index : active)
        if (!run->EvaluateFilter(index, i)) {
          n.Filtered = true;
          break;
        }
    }
    // Only visible rows add to the height; a row whose height is not known yet is measured.
    if (n.Visible()) height += n.Height > 0 ? n.Height : tree->MeasureNode(i);
    if (step > 0 && (i + 1) % step == 0) {
      if (dataSet.OnFilterProgress) dataSet.OnFilterProgress(i, count);
      // Key presses arrive only while events are processed, so without this Escape could not stop
      // the run. Handlers run inside the call and may change the data set's grid, which is why the
      // grid is compared again below.
      if (QCoreApplication::instance()) QCoreApplication::processEvents();
      // a run without conditions only shows rows; nothing to stop
      if (anyActive && dataSet.CurrentGrid() == grid && grid->TakeEscapeKey()) {
        stopped = true;
        break;
      }
    }
  }
  run.reset();
  tree->EndUpdate();

  if (stopped) {
    // A stopped pass has tested only some of the rows, so the filters are turned off and a new
    // pass shows the rows again. That pass has no active filter and cannot be stopped, so the
    // calls nest only once. It also needs this pass's BeginUpdate to be closed already.
    ClearFilters(dataSet);
    return;
  }
  const int first = tree->FirstVisible();
  if (first >= 0) tree->SelectNode(first);
  // The tree's own total is kept while it is believable. If it is smaller than the visible rows
  // need, or above the limit, the sum counted here plus 40 replaces it.
  if (tree->TotalHeight < height || tree->TotalHeight > kMaxTreeHeight) tree->TotalHeight = height + 40;
  grid->FilterChanged(count, tree->VisibleCount(), -1, 0);
}

void ClearFilters(TVisualData& dataSet) {
  // The records stay in the list and only lose their Active flag, so their values are kept.
  for (auto& f : dataSet.Filters) f.Active = false;
  ApplyFilters(dataSet);
}

// When a grid other than the leaving one is current, its rows have to be shown again, so the full
// pass runs. When the leaving grid is the current one, or there is none, only the flags are
// cleared and no rows are touched.
void DropFilters(TVisualData& dataSet, const IGridBinding* leaving) {
  const IGridBinding* current = dataSet.CurrentGrid();
  if (current && current != leaving) {
    ClearFilters(dataSet);
    return;
  }
  for (auto& f : dataSet.Filters) f.Active = false;
}

}  // namespace ulvek
