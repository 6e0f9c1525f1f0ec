/*
 * Builds the tables behind a printed view: first its rows, then their totals. BuildViewReportTable
 * runs a TViewExtractor once, which reads the visible columns, prepares sums and images for
 * register lists, translates captions, writes the rows and ends with the totals. A report in
 * another language rereads some lists instead of copying grid texts, and just the grid path feeds
 * the sums. The sum functions share a TSumarizationRecord: InitSumarization sizes it,
 * AddCellToSumarization fills it and SumarizationRowValues reads it, in that order.
 */
#include "views/ViewExtraction.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "data/base/SeamLog.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"
#include "platform/Guarded.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/ItemAmounts.h"
#include "server/LanguageLists.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

bool GHSImagesOn() { return TSeam<IReportSymbolSwitches>::Get()->GHSSymbol(); }

bool ADRImagesOn() { return TSeam<IReportSymbolSwitches>::Get()->ADRSymbol(); }

RawUTF8 ToUtf8(const QString& s) { return s.toStdString(); }

// The keys whose display text comes from the item cell routine.
bool IsCellTextKey(std::string_view key) {
  static constexpr std::string_view keys[] = {
      "skupenstvi", "pouziti",   "zpsk",      "bkneed", "customfile", "stav_pouzivani", "zpusob_skladovani",
      "barva",      "typ_obalu", "class",     "aou",    "substance",  "scenar",         "status",
      "urceni",     "lzv",       "skl_trida", "sword",  "adrpack",    "expozice",       "exp_limit",
      "stel",       "oel"};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The amount keys of the sums, by kind.
enum class TAmountKind { Quantity, AmountColumn, Packages, Workplaces, Plain };

// AddToSums renames voca to vocc beforehand. When rspa, skla and prmna keep their a, they fall to
// Plain, because their value is then the shown text and not an array of amounts.
TAmountKind AmountKindOf(std::string_view key) {
  if (key == "voc" || key == "baleni") return TAmountKind::Quantity;
  if (key == "rsp" || key == "skl" || key == "prmn") return TAmountKind::AmountColumn;
  if (key == "rsp_ks" || key == "skl_ks" || key == "prmn_ks") return TAmountKind::Packages;
  if (key == "vocc") return TAmountKind::Workplaces;
  return TAmountKind::Plain;
}

double SumOfParts(const QString& text) {
  double sum = 0;
  for (const auto& part : text.split(';', Qt::SkipEmptyParts)) sum += TextToFloat(ToUtf8(part.trimmed()));
  return sum;
}

// The rows of a report table being written: column names, then cells row by row.
struct TTableWriter {
  std::vector<std::string> Names;
  std::vector<std::optional<std::string>> Cells;
  int Count = 0;

  // The values come without the id. They are padded or cut to the header width, since the cells
  // form one flat list and a short row would shift the rest: under ID, a, b a single value still
  // yields three cells. Names must be set first.
  void AddRow(int64_t id, std::vector<std::string> values) {
    Cells.emplace_back(std::to_string(id));
    values.resize(Names.empty() ? 0 : Names.size() - 1);
    for (auto& v : values) Cells.emplace_back(std::move(v));
    ++Count;
  }
  // Can be taken once, as the cells are moved out. A writer that got no header still gives a table
  // with an ID column, so a run that failed early has a result too.
  std::unique_ptr<TSQLUlvekTableDB> Result() {
    if (Names.empty()) Names.push_back("ID");
    std::vector<TFieldType> types(Names.size(), TFieldType::Text);
    auto r = TSQLUlvekTableDB::FromCells(Names, std::move(Cells), std::move(types));
    Cells.clear();
    r->IDColumnHide();
    return r;
  }
};

// Made for a single run. It keeps references to the tree and the id filter, so both must outlive
// it, while the text context is copied.
class TViewExtractor {
 public:
  TViewExtractor(TGridTree& tree, const TTextContext& text, LoadData list, bool fill, const std::vector<int64_t>& ids,
                 const RawUTF8& options)
      : tree_(tree),
        text_(text),
        language_(text.Language),
        list_(list),
        fill_(fill),
        ids_(ids),
        options_(SumaOptionsFromJson(options)) {
    all_ = GetAllData();
    dataSet_ = all_ ? all_->GetObject(list) : nullptr;
    visual_ = dynamic_cast<TVisualData*>(dataSet_);
    tState* state = all_ && all_->State ? all_->State : GetState();
    currentLanguage_ = state ? state->GetLanguage() : RawUTF8();
    // An empty language means the current one; just a named language that differs switches to
    // rereading and translating.
    other_ = !language_.empty() && language_ != currentLanguage_;
    register_ = IsRegisterTable(list);
    if (register_ && state) slotAou_ = state->SlotAouIds[static_cast<size_t>(list - ldtable0)];
  }

  // Columns come first because composition and captions are looked up by their keys, and the sums
  // must be sized before WriteRows adds to them.
  void Run(std::vector<std::unique_ptr<TSQLUlvekTableDB>>& tables) {
    ReadColumns();
    if (register_) {
      if (visual_) InitSumarization(sums_, visual_->ViewColumns);
      ghsImages_ = GHSImagesOn();
      adrImages_ = ADRImagesOn();
      if (other_ && std::find(keys_.begin(), keys_.end(), "sl") != keys_.end()) LoadComposition();
    }
    if (other_) TranslateCaptions();
    // A failure while writing is held back, so the caller gets the rows finished so far and their
    // totals before the exception goes on.
    std::exception_ptr failure;
    try {
      WriteRows();
    } catch (...) {
      failure = std::current_exception();
    }
    tables.clear();
    tables.push_back(writer_.Result());
    tables.push_back(Totals());
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // --- columns ---
  void ReadColumns() {
    // Field names are known from a row's query result, so the first visible row supplies them; in
    // an empty grid the keys stay empty. The slot is the place among the tree's columns, c.Index
    // the place in the query result, and the two may differ.
    const int first = tree_.FirstVisible();
    const TDataRow* row = first >= 0 ? &tree_.Nodes[static_cast<size_t>(first)].Data : nullptr;
    for (int slot : tree_.VisibleColumnsInOrder()) {
      const TGridColumn& c = tree_.Columns[static_cast<size_t>(slot)];
      RawUTF8 key;
      if (row && row->Result && c.Index >= 0 && c.Index < row->Result->FieldCount())
        key = LowerCaseUTF8(row->Result->FieldName(c.Index));
      keys_.push_back(std::move(key));
      index_.push_back(c.Index);
      captions_.push_back(ToUtf8(c.Caption));
    }
  }

  std::vector<int64_t> PassingIds() {
    std::vector<int64_t> out;
    for (int n = tree_.FirstVisible(); n >= 0; n = tree_.NextVisible(n)) {
      const int64_t id = DataRowID(tree_.Nodes[static_cast<size_t>(n)].Data);
      if (RowPassesIdFilter(ids_, id)) out.push_back(id);
    }
    return out;
  }

  static RawUTF8 JoinIds(const std::vector<int64_t>& ids, std::string_view separator) {
    RawUTF8 out;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i) out += separator;
      out += std::to_string(ids[i]);
    }
    return out;
  }

  // Every component of the shown rows once, named in the report's language.
  void LoadComposition() {
    const auto ids = PassingIds();
    if (ids.empty() || !dataSet_) return;
    try {
      auto r = dataSet_->Select({"id"}, "", qfIn, {"items"}, {"(" + JoinIds(ids, ",") + ")"});
      TTexts parts;
      // The rows' arrays lose their outer brackets and are joined into one, so a single call reads
      // all components. Rows without components are left out, as they would leave a gap between
      // two commas.
      for (int i = 1; r && i <= r->RowCount(); ++i) {
        RawUTF8 inner = StripBrackets(r->GetU(i, "items"));
        if (!TrimUTF8(inner).empty()) parts.push_back(std::move(inner));
      }
      if (!parts.empty()) ItemInfosFromJSON(composition_, "[" + JoinRawUTF8Array(parts, ",") + "]", 1, true, language_);
    } catch (const std::exception&) {
    }
  }

  void TranslateCaptions() {
    if (!all_ || !dataSet_) return;
    all_->EnsureLanguage(language_, "ulvek", ldExtTranslator, "translator");
    TBasicData* translator = all_->GetObject(ldTranslator);
    if (!translator) return;
    std::unique_ptr<TSQLUlvekTableDB> r;
    try {
      // Trailing digits are dropped from the table name, so numbered tables such as x1 and x2
      // share the entry of x.
      r = translator->SelectInLanguage({"n", "typ"}, false, {}, {}, language_, {}, qfTypedValues, {"cols"},
                                       {StripTrailingDigits(dataSet_->TableName), "1"});
    } catch (const std::exception&) {
      return;
    }
    if (!r || !r->HasRows()) return;
    const TRawUTF8ArrayArray cols = ParseJSONArrayOfArrays(r->GetU(1, "cols"));
    std::optional<TColumnsInfo> itemColumns;
    for (size_t k = 0; k < keys_.size(); ++k) {
      // The view's own translated columns come first; a register list then tries the item columns,
      // loaded at the first miss and kept for the rest. A key found in neither place keeps the
      // grid's caption.
      const int i = RowIndexByColumn(keys_[k], cols, 0);
      if (i >= 0 && cols[static_cast<size_t>(i)].size() > 1) {
        captions_[k] = cols[static_cast<size_t>(i)][1];
        continue;
      }
      if (!register_) continue;
      if (!itemColumns) {
        itemColumns.emplace();
        LoadTableColumns(all_, *itemColumns, "aoui", language_);
      }
      const int c = IndexOfColumn(*itemColumns, keys_[k]);
      if (c >= 0) captions_[k] = (*itemColumns)[static_cast<size_t>(c)].Caption;
    }
  }

  // --- rows ---
  void WriteHeader(const std::vector<std::string>& captions) {
    writer_.Names.clear();
    writer_.Names.push_back("ID");
    for (const auto& c : captions) writer_.Names.push_back(c);
  }

  // Grid texts are in the current language, so a report in another one rereads lists flagged
  // rfLanguage, the view list and ldTemp; the rest copies the grid. WritePickerRows writes its own
  // header, because its caption is known only after the list is filled.
  void WriteRows() {
    if (other_ && list_ != ldNone && dataSet_ && dataSet_->HasFlag(rfLanguage)) {
      WriteHeader(captions_);
      WriteLanguageRows();
    } else if (other_ && list_ == ldView) {
      WriteHeader(captions_);
      WriteViewRows();
    } else if (other_ && list_ == ldTemp) {
      WritePickerRows();
    } else {
      WriteHeader(captions_);
      WriteGridRows();
    }
  }

  void WriteLanguageRows() {
    const auto ids = PassingIds();
    if (ids.empty()) return;
    const RawUTF8 idList = TextToSQLList(JoinIds(ids, ";"), true);
    if (idList.empty()) return;
    int64_t counter = 1;
    // A list in the customer schema is read from schema 1 alone; any other from schema 0 and, when
    // it has local rows, from schema 1 after it. The counter runs on through both, so after three
    // rows from the first the next one gets 4.
    if (dataSet_->HasFlag(rfCustomerSchema)) {
      WriteRowsInLanguage(idList, JoinIds(ids, ";"), dataSet_->GetSchema(1), counter);
    } else {
      WriteRowsInLanguage(idList, JoinIds(ids, ";"), dataSet_->GetSchema(0), counter);
      if (dataSet_->HasFlag(rfLocalRows))
        WriteRowsInLanguage(idList, JoinIds(ids, ";"), dataSet_->GetSchema(1), counter);
    }
    if (all_)
      if (TBasicData* temp = all_->GetObject(ldTemp)) temp->DeleteAll();
  }

  void WriteRowsInLanguage(const RawUTF8& idList, const RawUTF8& order, const RawUTF8& schema, int64_t& counter) {
    TTexts fields = keys_;
    // The id is needed for sorting into view order. When it is not a shown column it is added at
    // the end, past keys_.size(), so the loop below never writes it as a cell.
    const bool appended = std::find(fields.begin(), fields.end(), "id") == fields.end();
    if (appended) fields.push_back("id");
    std::unique_ptr<TSQLUlvekTableDB> r;
    try {
      r = dataSet_->SelectInLanguage({"id"}, false, {}, schema, language_, {}, qfIn, fields, {idList});
    } catch (const std::exception&) {
      return;
    }
    if (!r || r->Failed) return;
    if (appended) r->SortByValueList(order, "id");
    for (int row = 1; row <= r->RowCount(); ++row) {
      std::vector<std::string> values;
      for (size_t f = 0; f < keys_.size(); ++f) {
        const int col = r->FieldIndex(fields[f]);
        const RawUTF8 value = col >= 0 ? RawUTF8(r->GetU(row, col)) : RawUTF8();
        values.push_back(ToUtf8(TStaticVTAction::GetValueText(value, list_, fields[f], static_cast<int>(f), counter)));
      }
      writer_.AddRow(counter, std::move(values));
      ++counter;
    }
  }

  void WriteViewRows() {
    TBasicData* views = all_ ? all_->GetObject(ldView) : nullptr;
    if (!views) return;
    std::unique_ptr<TSQLUlvekTableDB> r;
    try {
      r = views->Select({}, "", 0, {"id", "cols", "n"}, {});
    } catch (const std::exception&) {
      return;
    }
    for (int row = 1; r && row <= r->RowCount(); ++row) {
      TColViewItems items;
      ViewColumnsWithCaptions(items, RawUTF8(r->GetU(row, "cols")), language_);
      writer_.AddRow(r->GetID(row), {RawUTF8(r->GetU(row, "n")), JoinRawUTF8Array(ViewColumnCaptions(items), ", ")});
    }
  }

  void WritePickerRows() {
    // The lists are read after this call: ldTemp2 when it has rows, otherwise ldTemp. The caption
    // is that of ldTemp2's value column if it has one, else the first grid caption, else the word
    // value.
    TSeam<IPickerLists>::Get()->FillPickerList(language_);
    TBasicData* source = all_ ? all_->GetObject(ldTemp2) : nullptr;
    RawUTF8 caption = captions_.empty() ? RawUTF8("value") : captions_.front();
    if (source && source->UpdateRowCount() > 0) {
      if (source->Columns) {
        const TColumnInfo c = ColumnByName(*source->Columns, "value");
        if (!c.Caption.empty()) caption = c.Caption;
      }
    } else {
      source = all_ ? all_->GetObject(ldTemp) : nullptr;
    }
    WriteHeader({caption});
    if (!source) return;
    std::unique_ptr<TSQLUlvekTableDB> r;
    try {
      r = source->Select({}, "", 0, {"id", "value"}, {});
    } catch (const std::exception&) {
      return;
    }
    for (int row = 1; r && row <= r->RowCount(); ++row) writer_.AddRow(r->GetID(row), {RawUTF8(r->GetU(row, "value"))});
  }

  void WriteGridRows() {
    const int gridColumns = static_cast<int>(tree_.Columns.size());
    for (int n = tree_.FirstVisible(); n >= 0; n = tree_.NextVisible(n)) {
      TDataRow* row = NodeDataRow(tree_, n);
      if (!row) continue;
      const int64_t id = DataRowID(*row);
      if (!RowPassesIdFilter(ids_, id)) continue;
      const TSQLUlvekTableDB* result = row->Result.get();
      // An empty Show means the row has no display texts yet. With fill they are stored for all
      // grid columns, which changes the grid's row and lets it take part in the sums below.
      if (fill_ && row->Show.empty() && result) {
        for (int c = 0; c < gridColumns; ++c)
          SetDataShowRow(*row, c,
                         TStaticVTAction::GetValueText(StoredValue(*row, c), list_, FieldName(*row, c), c, id));
      }
      std::vector<std::string> values;
      values.reserve(index_.size());
      std::optional<std::pair<RawUTF8, RawUTF8>> unitAndDensity;  // read once per row
      for (size_t k = 0; k < index_.size(); ++k) {
        const int c = index_[k];
        const QString* shown = FindDataShowRow(*row, c);
        // A cell without a stored display text gets its value text and skips the sums; in a
        // register list, shown cells are summed and may be rewritten for the report.
        if (!shown) {
          values.push_back(
              ToUtf8(TStaticVTAction::GetValueText(StoredValue(*row, c), list_, FieldName(*row, c), c, id)));
        } else if (register_) {
          AddToSums(*row, c, id, *shown, unitAndDensity);
          values.push_back(ToUtf8(ReportCellText(*row, c, id, *shown)));
        } else {
          values.push_back(ToUtf8(*shown));
        }
      }
      writer_.AddRow(id, std::move(values));
    }
  }

  static RawUTF8 StoredValue(const TDataRow& row, int column) {
    if (!row.Result || column < 0 || column >= row.Result->FieldCount()) return {};
    return RawUTF8(row.Result->GetU(row.Row, column));
  }
  static RawUTF8 FieldName(const TDataRow& row, int column) {
    if (!row.Result || column < 0 || column >= row.Result->FieldCount()) return {};
    return row.Result->FieldName(column);
  }

  // --- cells of the register tables ---
  QString ReportCellText(const TDataRow& row, int column, int64_t id, const QString& shown) {
    const RawUTF8 key = LowerCaseUTF8(FieldName(row, column));
    const RawUTF8 value = StoredValue(row, column);
    if (key == "ghs" && ghsImages_) {
      if (value.empty()) return {};
      THGHSInfo info;
      LoadHGHSInfo(info, value, language_.empty() ? currentLanguage_ : language_, true);
      const TTexts codes = GetGHSSymbols(info, GetItemGHS(list_, id));
      return codes.empty() ? QString() : QString::fromStdString("#image" + JoinRawUTF8Array(codes, ";"));
    }
    if (key == "adr" && adrImages_) {
      TADRInfo info;
      GetItemADRInfo(info, list_, id);
      const TTexts images = GetADRImages(info, false);
      return images.empty() ? QString() : QString::fromStdString("#image" + JoinRawUTF8Array(images, ";"));
    }
    if (key == "sl") {
      if (!other_) return shown;
      // The row supplies the component ids, composition_ the translated names. A component missing
      // there is left out.
      TItemInfoRecords records;
      LoadItemInfos(records, dataSet_, 0, false, language_, id);
      TTexts names;
      for (const auto& rec : records) {
        const int i = IndexOfItemInfo(composition_, rec.ID);
        if (i >= 0) names.push_back(ItemInfoName(composition_[static_cast<size_t>(i)]));
      }
      return QString::fromStdString(JoinRawUTF8Array(names, ","));
    }
    if (key == "bl") {
      const QString text = TStaticVTAction::GetCellText(value, language_, dataSet_, list_, key, column, id);
      const QStringList lines = text.split(QStringLiteral("\r\n"));
      if (text.isEmpty() || lines.isEmpty()) return text;
      QStringList out;
      for (int i = 0; i < lines.size(); ++i) out << SdsHeaderLine(i, ToUtf8(lines[i]), text_);
      return out.join(QStringLiteral("<br>"));
    }
    if (IsCellTextKey(key)) return TStaticVTAction::GetCellText(value, language_, dataSet_, list_, key, column, id);
    return shown;
  }

  void AddToSums(const TDataRow& row, int column, int64_t id, const QString& shown,
                 std::optional<std::pair<RawUTF8, RawUTF8>>& unitAndDensity) {
    if (column < 0 || column >= static_cast<int>(sums_.Rows.size()) || !sums_.Rows[static_cast<size_t>(column)].Summed)
      return;
    RawUTF8 key = FieldName(row, column);
    RawUTF8 value = StoredValue(row, column);
    if (options_.SumAouSolo) value = FilterAouAmounts(value, key, options_.AouSolo);
    TTexts workplaces;
    // voca is counted as vocc from the row's voc amount; a slot above 0 names the one workplace to
    // count.
    if (key == "voca") {
      if (slotAou_ > 0) workplaces.push_back(std::to_string(slotAou_));
      key = "vocc";
      value = TStaticVTAction::GetFieldValue(&row, "voc", list_, id);
    }
    if (key == "rspa" || key == "skla" || key == "prmna") {
      // With a slot of 0 or more the shown text is the amount to add. Otherwise the a is dropped,
      // rspa becomes rsp, and the stored amounts are summed like that column's.
      if (slotAou_ >= 0) value = ToUtf8(ReportCellText(row, column, id, shown));
      else key.erase(key.find('a'), 1);
    }
    if (!unitAndDensity)
      unitAndDensity.emplace(TStaticVTAction::GetFieldValue(&row, "jn", list_, id),
                             TStaticVTAction::GetFieldValue(&row, "hustota", list_, id));
    const RawUTF8& unit = unitAndDensity->first;
    const RawUTF8& density = unitAndDensity->second;
    // Workplace amounts are already kilograms, so they go into the mass total whatever RoundIndex
    // says.
    if (key == "vocc") AddCellToSumarization(sums_, value, unit, density, key, column, 1, list_, id, workplaces);
    else  // the unit is read in every mode, so that no mass is added to a volume total
      AddCellToSumarization(sums_, value, unit, density, key, column, options_.RoundIndex, list_, id, options_.AouSolo);
  }

  // Returns a table with just the ID column when there is nothing to add up, so Run still has two
  // tables to hand over. The kilogram row comes before the litre row and both carry the id 2, so
  // order and caption tell them apart, not the id.
  std::unique_ptr<TSQLUlvekTableDB> Totals() {
    TTableWriter totals;
    totals.Names.push_back("ID");
    if (!HasSumarization(sums_) || !visual_) return totals.Result();
    for (const auto& c : visual_->ViewColumns) totals.Names.push_back(c.Key);
    if (sums_.HasKg) totals.AddRow(2, SumarizationRowValues(sums_, true, options_.Round, text_));
    if (sums_.HasLitres) totals.AddRow(2, SumarizationRowValues(sums_, false, options_.Round, text_));
    return totals.Result();
  }

  TGridTree& tree_;
  const TTextContext text_;
  RawUTF8 language_;
  LoadData list_;
  bool fill_;
  const std::vector<int64_t>& ids_;
  TSumaOptions options_;
  TAllData* all_ = nullptr;
  TBasicData* dataSet_ = nullptr;
  TVisualData* visual_ = nullptr;
  RawUTF8 currentLanguage_;
  bool other_ = false;
  bool register_ = false;
  int64_t slotAou_ = 0;
  bool ghsImages_ = false;
  bool adrImages_ = false;
  // keys_, index_ and captions_ run parallel, one entry per visible column in display order; they
  // must grow together.
  TTexts keys_;
  std::vector<int> index_;
  std::vector<std::string> captions_;
  TItemInfoRecords composition_;
  TSumarizationRecord sums_;
  TTableWriter writer_;
};

}  // namespace

// Without a data module the default of a fresh TAppSetting answers, so the question can be asked
// before the module exists.
bool IReportSymbolSwitches::TNull::GHSSymbol() {
  return DataModul ? DataModul->AppSetting.GHSSymbol : TAppSetting().GHSSymbol;
}

bool IReportSymbolSwitches::TNull::ADRSymbol() {
  return DataModul ? DataModul->AppSetting.ADRSymbol : TAppSetting().ADRSymbol;
}

void IPickerLists::TNull::FillPickerList(const RawUTF8&) { LogSeamNotConnected(kSeamName); }

// Replaces the content of tables: the rows first, the totals second. It may throw after filling
// them, when writing the rows failed midway.
void BuildViewReportTable(TGridTree& tree, const TTextContext& text, LoadData list, bool fill,
                          const std::vector<int64_t>& ids, const RawUTF8& options,
                          std::vector<std::unique_ptr<TSQLUlvekTableDB>>& tables) {
  TViewExtractor(tree, text, list, fill, ids, options).Run(tables);
}

// --- options and sums ---------------------------------------------------------------

TSumaOptions SumaOptionsFromJson(const RawUTF8& text) {
  TSumaOptions o;
  if (IsJSONEmpty(text)) return o;
  const json doc = ParseJson<json>(text, nullptr, false);
  if (!doc.is_object()) return o;
  auto integer = [&](const char* name) -> int32_t {
    auto it = doc.find(name);
    return it != doc.end() && it->is_number_integer() ? static_cast<int32_t>(it->get<int64_t>()) : 0;
  };
  o.RoundIndex = integer("RoundIndex");
  o.Round = integer("Round");
  if (auto it = doc.find("SumAouSolo"); it != doc.end() && it->is_boolean()) o.SumAouSolo = it->get<bool>();
  // Numbers are turned into text, so 5 and the string 5 both match a workplace id.
  if (auto it = doc.find("AouSolo"); it != doc.end() && it->is_array())
    for (const auto& v : *it) o.AouSolo.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  return o;
}

// Gives every view column an entry, summed or not, so that a column number can index Rows
// directly. Old totals are cleared; a caption already looked up stays.
bool InitSumarization(TSumarizationRecord& record, const TColViewItems& columns) {
  record.HasKg = record.HasLitres = false;
  record.Rows.assign(columns.size(), TSumaRow{});
  bool any = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    record.Rows[i].Summed = columns[i].Sum;
    any = any || columns[i].Sum;
  }
  return any;
}

// Mode 0 keeps mass and volume apart, 1 converts all to kilograms and 2 all to litres; another
// mode adds nothing. In mode 0, 5 kg and 3 l leave Kg at 5 and Litres at 3, while mode 1 turns the
// 3 l into mass by the density first.
void AddCellToSumarization(TSumarizationRecord& record, const RawUTF8& value, const RawUTF8& unit,
                           const RawUTF8& density, const RawUTF8& key, int column, int mode, LoadData list,
                           int64_t rowId, const TTexts& workplaceIds) {
  if (column < 0 || column >= static_cast<int>(record.Rows.size())) return;
  TSumaRow& entry = record.Rows[static_cast<size_t>(column)];
  if (!entry.Summed || value.empty() || value == "null") return;
  double amount = 0;
  bool direct = false;  // already kilograms
  switch (AmountKindOf(key)) {
    case TAmountKind::Quantity: amount = QuantityToBaseUnit(unit, TextToFloat(StripBrackets(value))); break;
    case TAmountKind::AmountColumn:
      if (AmountColumnIndex(key) >= 0 && IsJSONArrayText(value)) {
        TRawUTF8Array items;
        // Adds the amounts before one conversion: if the amounts stand in column 1, [[3,2],[7,4]]
        // gives 2 + 4 = 6 in the item's unit.
        JSONArrayColumn(value, AmountColumnIndex(key), items);
        for (const auto& i : items) amount += TextToFloat(i);
        amount = QuantityToBaseUnit(unit, amount);  // the amounts are in the item's unit
      }
      break;
    case TAmountKind::Packages:
      if (IsJSONArrayText(value)) amount = SumOfParts(FormatPackageAmounts(value, list, key, ";", rowId));
      break;
    case TAmountKind::Workplaces:
      // the parts are only summed here: written with a decimal point
      amount = SumOfParts(FormatWorkplaceAmounts(value, list, ";", workplaceIds, rowId, EnglishFormatSettings()));
      direct = true;
      break;
    case TAmountKind::Plain: amount = QuantityToBaseUnit(unit, TextToFloat(value)); break;
  }
  const bool mass = direct || IsMassUnit(unit);
  auto rho = [&] { return RangeTextToFloat(QString::fromStdString(density), true, 0); };
  switch (mode) {
    case 0: (mass ? entry.Kg : entry.Litres) += amount; break;
    case 1: entry.Kg += mass ? amount : ApplyDensity(true, amount, rho()); break;
    case 2: entry.Litres += mass ? ApplyDensity(false, amount, rho()) : amount; break;
    default: break;
  }
  // The flags decide whether a totals row is written; a sum of exactly zero leaves it out.
  if (entry.Kg > 0) record.HasKg = true;
  if (entry.Litres > 0) record.HasLitres = true;
}

std::vector<RawUTF8> SumarizationRowValues(TSumarizationRecord& record, bool kilograms, int decimals,
                                           const TTextContext& text) {
  const RawUTF8 unitWord = kilograms ? "Kg" : "l";
  // The caption is looked up once per record and reused for the second row, so the language of the
  // first call holds for both.
  if (record.Caption.empty()) {
    if (TAllData* all = GetAllData()) {
      if (auto r = all->GetTranslations({"cmb_total"}, 0, text.Language))
        record.Caption = r->LookupU("cmb_total", "n", "t2");
    }
  }
  std::vector<RawUTF8> values;
  values.reserve(record.Rows.size());
  for (const auto& row : record.Rows) {
    const double v = kilograms ? row.Kg : row.Litres;
    values.push_back(v > 0 ? ToUtf8(FormatFixed(decimals, v, text.Formats)) : RawUTF8(" "));
  }
  // The caption goes into the first cell without a total: with the caption Total, a blank, 12.5
  // and another blank become Total (Kg):, 12.5 and a blank. When all columns have totals, no
  // caption appears.
  for (auto& v : values)
    if (TrimUTF8(v).empty()) {
      v = record.Caption + " (" + unitWord + "):";
      break;
    }
  return values;
}

bool HasSumarization(const TSumarizationRecord& record) {
  return !record.Rows.empty() && (record.HasKg || record.HasLitres);
}

// Entries begin with their workplace id, and those not in workplaces are dropped: for workplace 7,
// [[3,2],[7,4]] keeps the second entry. Other keys and empty values come back unchanged, while an
// array without a match becomes [].
RawUTF8 FilterAouAmounts(const RawUTF8& value, const RawUTF8& key, const TTexts& workplaces) {
  static constexpr std::string_view keys[] = {"rsp",     "rsp_ks", "skl",  "skl_ks", "prmn",
                                              "prmn_ks", "rspa",   "skla", "prmna",  "voca"};
  if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys) || IsJSONEmpty(value)) return value;
  RawUTF8 out = "[";
  bool first = true;
  for (const auto& entry : ParseJSONArrayOfArrays(value)) {
    if (entry.empty() || std::find(workplaces.begin(), workplaces.end(), entry[0]) == workplaces.end()) continue;
    if (!first) out += ',';
    out += RawUTF8ArrayToJSONText(entry, true);
    first = false;
  }
  return out + "]";
}

// An empty filter lets all rows through; it does not mean that none are wanted.
bool RowPassesIdFilter(const std::vector<int64_t>& ids, int64_t id) {
  return ids.empty() || std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace ulvek
