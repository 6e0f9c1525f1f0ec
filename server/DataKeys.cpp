/*
 * Turns the codes stored in records into readable text, and rows back into lists of codes. A data
 * key is resolved to a code table, the stored value becomes an SQL list, the matching rows are
 * selected in the wanted language, put in the order of the codes and formatted by the table's
 * display rule. The current register file and the display switches come from a context shared by
 * the process, which a thread can override for a while. Callers get an empty text or table when a
 * look-up fails, not an exception from the query.
 */
#include "server/DataKeys.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/SqlLists.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "platform/Guarded.h"
#include "server/DataKeyScope.h"
#include "server/ItemAmounts.h"

namespace ulvek {
namespace {

// The data key table. "supplier" appears twice; the first row wins, so it
// always means the producers.
constexpr TDataKeyRow kDataKeys[] = {
    {"ghstyp", ldGHSHP},
    {"ghs", ldGHSHP},
    {"h", ldGHSHP},
    {"p", ldGHSHP},
    {"pdur", ldGHSHP},
    {"post", ldGHSHP},
    {"pdop", ldGHSHP},
    {"class", ldClass},
    {"hghs", ldHGHS},
    {"skupenstvi", ldState},
    {"producer_id", ldProducer},
    {"lzv", ldLZV},
    {"pouzivani", ldStatus},
    {"skl_trida", ldStorageClass},
    {"adr", ldAdr},
    {"aou", ldaou0},  // the current register file's workplace list
    {"pouziti", ldUsage},
    {"skladovani", ldStorage},
    {"bl", ldMSDS},
    {"customfile", ldAddon},
    {"statusl", ldStatusL},
    {"stel", ldPelNpkEU},
    {"oel", ldPelNpkEU},
    {"expozice", ldPelNpk},
    {"exp_limit", ldPelNpk},
    {"kategorie", ldMSDSCategory},
    {"module", ldModule},
    {"acchcode", ldAccidentCode},
    {"filename", ldFiles},
    {"value", ldTemp},
    {"rep_sp", ldReportSpec},
    {"view", ldView},
    {"prod_id", ldtable0},  // the current register file's item table
    {"atyp", ldAddonCategory},
    {"d", ldSVHC},
    {"du", ldSVHC},
    {"haddon", ldGHSHP},
    {"hlabel", ldGHSHP},
    {"classno", ldClass},
    {"rclass", ldClass},
    {"cl", ldClass},
    {"zo", ldAouPerson},
    {"supplier", ldProducer},
    {"tis", ldTIS},
    {"msdstkey", ldMSDSTemplateTextSC},
    {"lng", ldLang},
    {"supplier", ldDistributor},
    {"addonpublic", ldAddon},
    {"color", ldColorsMSDS},
    {"classification_code", ldClass},
    {"note", ldDossierNote},
    {"state", ldState},
    {"lang", ldLang},
    {"msdslang", ldLang},
    {"adrpack", ldAdrPackaging},
    {"apcode", ldADRPackagingCode},
    {"barva", ldColorsMSDS},
    {"cpr", ldCardProfile},
    {"pcn", ldPCNList},
    {"pcn2", ldPCNList},
    {"wastet", ldWaste},
    {"wastep", ldWaste},
    {"pcnlang", ldLang},
    {"pcat", ldMSDSCategory},
    {"zpsk", ldZPSK},
    {"blim", ldBioLimit},
};

// How the items of a stored value are read for the query.
enum class TListKind : uint8_t { Numeric, Texts, Chars, WrapText };

// The key column of a code table and how a stored value becomes its list.
// Tables not named here use "id" (or "rowid" in another language) with a
// numeric list.
struct TKeyColumnRule {
  LoadData Table;
  std::string_view Column;
  TListKind Kind;
};
// A table listed here uses its column in every language; the choice between "id" and "rowid"
// applies to the others. Keep each table to one row, because BuildValueQuery goes through the
// whole list and a later row would win.
constexpr TKeyColumnRule kKeyColumns[] = {
    {ldState, "indexint", TListKind::Numeric},
    {ldAccidentCode, "n", TListKind::WrapText},
    {ldPCNList, "pcn", TListKind::Texts},
    {ldSVHC, "mark", TListKind::Chars},
    {ldMSDSTemplateTextSC, "value", TListKind::Texts},
    {ldGHSHP, "veta", TListKind::Texts},
    {ldLang, "n", TListKind::Texts},
    {ldModule, "m", TListKind::Chars},
    {ldDossierNote, "mark", TListKind::Texts},
    {ldFiles, "filename", TListKind::Texts},
};

// The key column of a table in RowKeyList; other tables use "id".
struct TRowKeyRule {
  LoadData Table;
  std::string_view Column;
};
// Separate from kKeyColumns, and not the same for each table: ldState is looked up by "indexint"
// but its keys are read from "sid". Check both lists when a key column changes.
constexpr TRowKeyRule kRowKeys[] = {
    {ldState, "sid"},
    {ldAccidentCode, "n"},
    {ldLang, "n"},
    {ldPCNList, "pcn"},
    {ldSVHC, "mark"},
    {ldDossierNote, "mark"},
    {ldMSDSTemplateTextSC, "value"},
    {ldGHSHP, "veta"},
    {ldModule, "m"},
    {ldFiles, "filename"},
};

// How the rows of a code table are shown.
enum class TShowKind : uint8_t { List, CodeText, Exposure, BioLimit, Storage, Workplaces };

// Unused columns stay empty and FormatList passes over them. Positions matter: FormatDataValue
// tests that column 0 exists, FormatCodeText joins 0 and 1, and FormatExposure takes the limit
// from 3.
struct TDisplayRule {
  LoadData Table;
  std::array<std::string_view, 4> Columns;
  TShowKind Kind;
};
// Tables with columns that depend on the settings or the key (CLASS, the
// exposure limits, the register tables and workplace lists) are settled in
// DisplayColumns; any table not named gives "t" as a list.
constexpr TDisplayRule kDisplayRules[] = {
    {ldAdr, {"un"}, TShowKind::List},
    {ldReportSpec, {"n"}, TShowKind::List},
    {ldTIS, {"n", "city", "lng"}, TShowKind::List},
    {ldADRPackagingCode, {"c"}, TShowKind::List},
    {ldWaste, {"code", "t"}, TShowKind::CodeText},
    {ldProducer, {"vyrobce"}, TShowKind::List},
    {ldMSDS, {"nazev_prod"}, TShowKind::List},
    {ldMSDSTemplateData, {"name", "lng"}, TShowKind::List},
    {ldMSDSTemplateText, {"t"}, TShowKind::List},
    {ldMSDSTemplateTextSC, {"key", "desc"}, TShowKind::List},
    {ldInfoMailTyp, {"value"}, TShowKind::List},
    {ldLZV, {"no"}, TShowKind::List},
    {ldStorageClass, {"class", "t"}, TShowKind::List},
    {ldTemp, {"value"}, TShowKind::List},
    {ldLang, {"t"}, TShowKind::List},
    {ldDossierNote, {"note"}, TShowKind::List},
    {ldBioLimit, {"cas", "n", "v"}, TShowKind::BioLimit},
    {ldCompany, {"n"}, TShowKind::List},
    {ldView, {"n"}, TShowKind::List},
    {ldDistributor, {"n"}, TShowKind::List},
    {ldLabelSave, {"n"}, TShowKind::List},
    {ldFiles, {"name"}, TShowKind::List},
    {ldECard, {"name"}, TShowKind::List},
    {ldStorage, {"t", "p", "typ", "unit"}, TShowKind::Storage},
    {ldAddon, {"description"}, TShowKind::List},
    {ldCars, {"car", "spz"}, TShowKind::List},
    {ldAddonCategory, {"atyp"}, TShowKind::List},
    {ldAouPerson, {"person"}, TShowKind::List},
    {ldPCNContact, {"n", "sur"}, TShowKind::List},
};

// Shared by all threads that have no override of their own; readers take a copy through Get().
TGuarded<TDataKeyContext> gContext;
// a request thread's own context (TScopedDataKeyContext)
thread_local std::optional<TDataKeyContext> tThreadContext;

// Key is only a view, either into kDataKeys or, in FormatDataValue, into the caller's key, so it
// must not outlive that text. Table ldNone means that nothing matched.
struct TResolvedKey {
  LoadData Table = ldNone;
  std::string_view Key;  // the row's key that matched
};

// The match is exact and depends on case. The Key returned views the constant table rather than
// the argument, so it stays valid after the argument is gone.
TResolvedKey FindKey(std::string_view key) {
  for (const TDataKeyRow& row : kDataKeys)
    if (row.Key == key) return {row.Table, row.Key};
  return {};
}

// The key's row, also through the part after its first "_"; placeholders resolved.
TResolvedKey ResolveKey(std::string_view key) {
  // The whole key is tried first because some keys, such as "skl_trida", contain an underscore
  // themselves. "x_class" is not found whole, so "class" is tried and gives ldClass. Only the
  // first underscore counts: "a_b_class" is tried as "b_class" and finds nothing.
  TResolvedKey found = FindKey(key);
  if (found.Table == ldNone) {
    const size_t underscore = key.find('_');
    if (underscore != std::string_view::npos) found = FindKey(key.substr(underscore + 1));
  }
  if (found.Table == ldtable0 || found.Table == ldaou0) {
    // The two placeholders depend on the register file of the calling thread's context, so the
    // same key can give different tables on different threads. Without a current register file the
    // key counts as unknown.
    const LoadData current = GetDataKeyContext().RegisterTable;
    if (!IsRegisterTable(current)) return {};
    // A register file's workplace list is numbered 50 above its item table; the LoadData values
    // must keep that distance.
    found.Table = found.Table == ldtable0 ? current : static_cast<LoadData>(current + 50);
  }
  return found;
}

bool SameLanguage(const RawUTF8& a, const RawUTF8& b) { return EqualsNoCaseASCII(TrimUTF8(a), TrimUTF8(b)); }

// The items of a stored value: a JSON array item by item, else the parts
// between ";".
TRawUTF8Array ValueItems(std::string_view list) {
  if (IsJSONArrayText(list)) return JSONArrayToRawUTF8Array(list);
  return SplitText(list, ";");
}

// KeyColumn views a literal or the constant rule table, so it remains valid after BuildValueQuery
// returns. Order is kept beside List because the query need not return rows in the order of the
// value.
struct TValueQuery {
  std::string_view KeyColumn;
  RawUTF8 List;         // the value as the items of an SQL list, each item quoted unless numeric
  TRawUTF8Array Order;  // the codes in the order of the value
};

// Step 1 and 2 of the look-up: the key column and the list, or false when
// nothing can be asked.
bool BuildValueQuery(std::string_view value, LoadData table, bool currentLanguage, TValueQuery& q) {
  // Returning false means that there is nothing to ask, which RunValueQuery answers with an empty
  // table and no query.
  if (table == ldNone) return false;
  TListKind kind = TListKind::Numeric;
  q.KeyColumn = currentLanguage ? "id" : "rowid";
  for (const TKeyColumnRule& rule : kKeyColumns)
    if (rule.Table == table) {
      q.KeyColumn = rule.Column;
      kind = rule.Kind;
    }
  if (value.empty() || value == "[]") return false;
  RawUTF8 list(value);
  switch (kind) {
    case TListKind::Numeric:
      // Only the first character is tested: "12;15" and "[12,15]" pass, while "abc" is refused
      // before it reaches the query.
      if (!(value[0] == '[' || (value[0] >= '0' && value[0] <= '9'))) return false;
      break;
    case TListKind::WrapText:
      // Wrapped as a one-item array so that a ";" inside the text does not split it: a;b stays one
      // code.
      if (!IsJSONArrayText(value)) list = RawUTF8ArrayToJSON({RawUTF8(value)});
      break;
    case TListKind::Chars: list = CharsToJSONArray(value); break;
    case TListKind::Texts: break;
  }
  // Taken from the same list as the SQL items, so that the later sorting sees the codes that were
  // asked for.
  q.Order = ValueItems(list);
  // numbers stay bare, every other item is quoted with its apostrophes
  // doubled; the data set binds the items again
  q.List = TextToSQLList(list, true);
  return !q.List.empty();
}

std::unique_ptr<TSQLUlvekTableDB> RunValueQuery(std::string_view value, const RawUTF8& typeValue, LoadData table,
                                                bool addKeyColumn, RawUTF8 language, TValueQuery& q) {
  // Runs the look-up for both QueryDataValues and FormatDataValue. A missing data store, table or
  // list gives an empty table; an exception gives one with Failed set, so a caller can tell an
  // error from a value without rows.
  TAllData* all = GetAllData();
  if (!all || table == ldNone) return TSQLUlvekTableDB::CreateEmpty();
  std::shared_ptr<TBasicData> ds = all->GetShared(table);
  if (!ds) return TSQLUlvekTableDB::CreateEmpty();
  // With the English class names on, the requested language is dropped. That makes the query use
  // the current language and "id", and DisplayColumns then shows "cl" instead of the translated
  // "t".
  if (table == ldClass && GetDataKeyContext().EnClass) language.clear();
  // No requested language, or a table without a State, counts as the current language and so
  // selects by "id".
  const bool current = language.empty() || !ds->State || SameLanguage(language, ds->State->GetLanguage());
  if (!BuildValueQuery(value, table, current, q)) return TSQLUlvekTableDB::CreateEmpty();

  // The table's defined columns are requested; the key column is added when it is not among them,
  // since FormatDataValue needs it to sort the rows.
  TTexts columns;
  if (auto defined = ds->Columns)
    for (const TColumnInfo& c : *defined) columns.push_back(c.Key);
  const RawUTF8 keyColumn(q.KeyColumn);
  if (addKeyColumn && std::find(columns.begin(), columns.end(), keyColumn) == columns.end())
    columns.push_back(keyColumn);

  try {
    std::unique_ptr<TSQLUlvekTableDB> rows;
    // Rows of this table are chosen by "typ" as well as by code. The type comes from
    // QueryDataValues; FormatDataValue shows these codes without a query and never gets here.
    if (table == ldGHSHP) {
      rows = ds->SelectInLanguage({"typ", keyColumn}, false, "", "", language, "", qfIn, columns,
                                  {RawUTF8ArrayToSQLList({typeValue}, false), q.List});
    } else {
      rows = ds->SelectInLanguage({keyColumn}, false, "", "", language, "", qfIn, columns, {q.List});
    }
    return rows ? std::move(rows) : TSQLUlvekTableDB::CreateEmpty();
  } catch (const std::exception&) {
    auto empty = TSQLUlvekTableDB::CreateEmpty();
    empty->Failed = true;
    return empty;
  }
}

// The display columns of a table and how its rows are shown.
TDisplayRule DisplayColumns(LoadData table, std::string_view key, const TDataKeyContext& context) {
  // The cases that depend on context or key come before the constant rules. The rule returned can
  // hold a view of key, so key must live as long as the rule is used.
  if (table == ldClass) return {table, {context.EnClass ? "cl" : "t"}, TShowKind::List};
  // The same table serves two keys: "exp_limit" shows the "pel" column, and any other key, such as
  // "expozice", shows "npk".
  if (table == ldPelNpk) return {table, {"cas", "t", "m", key == "exp_limit" ? "pel" : "npk"}, TShowKind::Exposure};
  // Here the key is itself the column name. This is why ResolveKey returns the part that matched:
  // "x_oel" has to read the column "oel".
  if (table == ldPelNpkEU) return {table, {"cas", "t", "m", key}, TShowKind::Exposure};
  if (IsRegisterTable(table)) return {table, {"prod_id"}, TShowKind::List};
  if (IsAouList(table)) return {table, {"aou", context.AouPerson ? "zo" : ""}, TShowKind::Workplaces};
  for (const TDisplayRule& rule : kDisplayRules)
    if (rule.Table == table) return rule;
  return {table, {"t"}, TShowKind::List};
}

// The separator is written only when out already has text, so a list does not begin with one.
void AppendItem(RawUTF8& out, std::string_view item, std::string_view separator) {
  if (!out.empty()) out.append(separator);
  out.append(item);
}

// An empty column name stands for an unused place in a display rule and gives an empty text.
RawUTF8 Cell(const TSQLUlvekTableDB& rows, int row, std::string_view column) {
  if (column.empty()) return {};
  return RawUTF8(rows.GetU(row, column));
}

// Rows and columns run into one flat list with the same separator: the rows (1, a) and (2, b) give
// the items 1, a, 2, b.
RawUTF8 FormatList(TSQLUlvekTableDB& rows, const TDisplayRule& rule, std::string_view separator) {
  RawUTF8 out;
  for (int r = 1; r <= rows.RowCount(); ++r)
    for (std::string_view column : rule.Columns)
      if (!column.empty()) AppendItem(out, Cell(rows, r, column), separator);
  return out;
}

// Each row becomes one item of code and text; trimming removes the joining blank when either of
// them is empty.
RawUTF8 FormatCodeText(TSQLUlvekTableDB& rows, const TDisplayRule& rule) {
  RawUTF8 out;
  for (int r = 1; r <= rows.RowCount(); ++r)
    AppendItem(out, TrimUTF8(Cell(rows, r, rule.Columns[0]) + " " + Cell(rows, r, rule.Columns[1])),
               DisplayListSeparator);
  return out;
}

// Limits by name; when the text passes 200 bytes they are written again with
// CAS numbers in place of the names.
RawUTF8 FormatExposure(TSQLUlvekTableDB& rows, const TDisplayRule& rule) {
  // Counted in UTF-8 bytes, separators included, so letters with accents count for more than one.
  constexpr size_t kMaxNamedLength = 200;
  RawUTF8 out;
  bool casMode = false;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const RawUTF8 value = Cell(rows, r, rule.Columns[3]);
    // A row without a limit gives no item, and "-" counts as none.
    if (value.empty() || value == "-") continue;
    RawUTF8 name = Cell(rows, r, "t");
    if (casMode) {
      // A substance without a CAS number keeps its name even in this mode.
      RawUTF8 cas = Cell(rows, r, "cas");
      if (!cas.empty()) name = cas;
    }
    const RawUTF8 m = Cell(rows, r, "m");
    if (!m.empty()) name += " [" + m + "]";
    // With t "Acetone", m "x" and the limit 800 the item is "Acetone [x]: 800", and in CAS mode
    // "67-64-1 [x]: 800".
    AppendItem(out, name.empty() ? value : name + ": " + value, "; ");
    // The switch happens at most once: casMode stays true for the second pass, so the loop ends
    // even if the CAS text is also longer than the limit.
    if (!casMode && out.size() > kMaxNamedLength) {
      casMode = true;
      out.clear();
      r = 0;  // the loop starts again at row 1
    }
  }
  return out;
}

// Cells are read by name, not through the display rule, whose first column only serves the
// presence test in FormatDataValue. With l "A", n "b" and v "5" the item is "A(b):5"; rows with a
// blank v are left out.
RawUTF8 FormatBioLimits(TSQLUlvekTableDB& rows) {
  RawUTF8 out;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const RawUTF8 v = Cell(rows, r, "v");
    if (TrimUTF8(v).empty()) continue;
    AppendItem(out, FormatText("%(%):%", {Cell(rows, r, "l"), Cell(rows, r, "n"), v}), ";");
  }
  return out;
}

// "[kg]" and "\"kg\"" are shown as kg.
RawUTF8 BareUnit(std::string_view unit) {
  // The brackets go before the quotes, so that ["kg"] first becomes "kg" in quotes and then kg.
  // The length is tested again at each step because a one-character text may be empty after the
  // first.
  if (!unit.empty() && unit.front() == '[') unit.remove_prefix(1);
  if (!unit.empty() && unit.back() == ']') unit.remove_suffix(1);
  if (!unit.empty() && unit.front() == '"') unit.remove_prefix(1);
  if (!unit.empty() && unit.back() == '"') unit.remove_suffix(1);
  return RawUTF8(unit);
}

// A row with a typ is shown as amount, unit and typ: t "Shelf", p "2.5", unit ["kg"] and typ "max"
// give "Shelf 2.5 kg (max)" where the decimal sign is a point.
RawUTF8 FormatStorage(TSQLUlvekTableDB& rows, const TFormatSettings& format) {
  RawUTF8 out;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const RawUTF8 t = Cell(rows, r, "t");
    const RawUTF8 storedP = Cell(rows, r, "p");
    const RawUTF8 typ = Cell(rows, r, "typ");
    // Read as a number and written again, so that the amount has the decimal sign of the text's
    // language.
    const RawUTF8 p = StringToUTF8Text(FloatToLocalText(TextToFloat(storedP), format));
    RawUTF8 item;
    // The case without a typ is tested first, so a stored "0" is still printed there; only with a
    // typ does "0" leave t alone. That test uses the stored text, not the formatted number.
    if (typ.empty()) item = TrimRightUTF8(t + " " + p);
    else if (storedP == "0") item = t;
    else item = FormatText("% % (%)", {TrimUTF8(t + " " + p), BareUnit(Cell(rows, r, "unit")), typ});
    AppendItem(out, item, DisplayListSeparator);
  }
  return out;
}

// The "person" of the first id of a JSON array of PERSON rows.
RawUTF8 PersonName(std::string_view zo) {
  // Every failure gives an empty name instead of an exception, so a failed person look-up does not
  // lose the rest of the workplace list.
  TAllData* all = GetAllData();
  if (!all) return {};
  auto persons = all->GetShared(ldAouPerson);
  if (!persons) return {};
  const TIDArray ids = TextToIDArray(zo);
  if (ids.empty()) return {};
  try {
    auto row = persons->SelectByID({"person"}, 0, ids.front());
    return row && row->HasRows() ? RawUTF8(row->GetU(1, "person")) : RawUTF8();
  } catch (const std::exception&) {
    return {};
  }
}

// Each row with a person costs a query of its own through PersonName. A row whose "zo" is empty
// shows just the workplace.
RawUTF8 FormatWorkplaces(TSQLUlvekTableDB& rows, bool withPerson) {
  RawUTF8 out;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const RawUTF8 aou = Cell(rows, r, "aou");
    RawUTF8 item = aou;
    if (withPerson) {
      const RawUTF8 zo = Cell(rows, r, "zo");
      if (!IsJSONEmpty(zo)) item = FormatText("% (%)", {aou, PersonName(zo)});
    }
    AppendItem(out, item, DisplayListSeparator);
  }
  return out;
}

// The items of the value (a JSON array) or the value itself.
RawUTF8 PlainValue(const RawUTF8& value) {
  // Used where the codes themselves are the text: ["H225","H319"] gives both codes joined by the
  // display separator.
  if (value.size() >= 2 && value[0] == '[')
    return JoinRawUTF8Array(JSONArrayToRawUTF8Array(value), DisplayListSeparator);
  return value;
}

// One column of every workplace entry of an amount list.
RawUTF8 AmountColumn(const RawUTF8& value, std::string_view key) {
  // A value that is not an array of arrays, or a key that names no amount column, reads as "0".
  if (!IsJSONArrayOfArrays(value)) return "0";
  const int column = AmountColumnIndex(key);
  if (column < 0) return "0";
  TRawUTF8Array items;
  JSONArrayColumn(value, column, items);
  return JoinRawUTF8Array(items, DisplayListSeparator);
}

}  // namespace

// The span views a constant table, so it stays valid for the whole run.
std::span<const TDataKeyRow> DataKeyRows() { return kDataKeys; }

// Returns a copy. A thread with an override does not see later changes to the shared context until
// the override ends.
TDataKeyContext GetDataKeyContext() { return tThreadContext ? *tThreadContext : gContext.Get(); }

// The override belongs to the thread that constructs the object. The object must be destroyed on
// that same thread, and nested ones in reverse order, or the wrong context comes back.
TScopedDataKeyContext::TScopedDataKeyContext(const TDataKeyContext& context) : previous_(tThreadContext) {
  tThreadContext = context;
}

TScopedDataKeyContext::TScopedDataKeyContext(std::optional<bool> enClass, LoadData registerTable)
    : previous_(tThreadContext) {
  // Starts from what the thread sees now, an outer override or the shared context, so fields that
  // are not replaced, such as AouPerson, carry over.
  TDataKeyContext context = GetDataKeyContext();
  if (enClass) context.EnClass = *enClass;
  if (registerTable != ldNone) context.RegisterTable = registerTable;
  tThreadContext = context;
}

// When there was no earlier override, previous_ is empty and the thread returns to the shared
// context.
TScopedDataKeyContext::~TScopedDataKeyContext() { tThreadContext = previous_; }

void SetDataKeySettings(bool enClass, bool aouPerson) {
  // Changes two fields inside one guarded update, so the current register table is kept and no
  // reader sees just one of them changed.
  gContext.Update([&](TDataKeyContext& c) {
    c.EnClass = enClass;
    c.AouPerson = aouPerson;
  });
}

void SetCurrentRegisterTable(LoadData itemTable) {
  // Any table that is not an item table is stored as ldNone; "prod_id" and "aou" then resolve to
  // nothing.
  gContext.Update([&](TDataKeyContext& c) { c.RegisterTable = IsRegisterTable(itemTable) ? itemTable : ldNone; });
}

// The answer for "prod_id" and "aou" follows the calling thread's register file, so it should not
// be kept across a change of context.
LoadData DataKeyTable(std::string_view key) { return ResolveKey(key).Table; }

LoadData DataKeyTable(const QString& key) { return DataKeyTable(StringToUTF8Text(key)); }

LoadData LoadDataByName(std::string_view name) {
  if (name.empty()) return ldNone;
  // The search starts at 1, in line with the look-ups here that accept only table numbers above 0.
  for (int t = 1; t < LoadDataCount; ++t)
    if (LoadDataName(t) == name) return static_cast<LoadData>(t);
  return ldNone;
}

// kind selects how the text is read; an unknown kind or an empty text gives an empty key.
RawUTF8 ControlTextToKey(char kind, const QString& text) {
  if (text.isEmpty()) return {};
  switch (kind) {
    // These are the column names that DisplayColumns picks for the same pair of exposure keys.
    case 'D': return text == QStringLiteral("expozice") ? "npk" : "pel";
    case 'E': return StringToUTF8Text(text);
    case 'I': {
      const QString code = QLocale().toUpper(TextAfterUnderscore(text));
      if (code.isEmpty()) return {};
      // Codes that do not begin with G are reduced to their first letter.
      if (!code.startsWith(QLatin1Char('G'))) return StringToUTF8Text(code.left(1));
      // the number after the leading non-digits; 1 when there is none
      qsizetype i = 0;
      while (i < code.size() && !code[i].isDigit()) ++i;
      // Only the first run of digits is used: "GHS07" gives "07", which is read as 7 and written
      // as "GHS07" again. "GHS" without digits gives "GHS01".
      qsizetype end = i;
      while (end < code.size() && code[end] >= QLatin1Char('0') && code[end] <= QLatin1Char('9')) ++end;
      const int64_t number = end > i ? TextToInt64Def(StringToUTF8Text(code.mid(i, end - i)), 1) : 1;
      return "GHS0" + std::to_string(number);
    }
    default: return {};
  }
}

// Gives the keys of the rows as JSON text, for example [3,7] for a table keyed by id or
// ["H225","H319"] for one keyed by code. No rows, or a failed query, give an empty text rather
// than "[]".
RawUTF8 RowKeyList(const TSQLUlvekTableDB& rows, int table) {
  if (rows.RowCount() < 1) return {};
  std::string_view column = "id";
  for (const TRowKeyRule& rule : kRowKeys)
    if (rule.Table == table) column = rule.Column;

  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Serves both the rows passed in and the rows fetched below. Ids and "sid" are written as
  // numbers, other keys as strings.
  auto take = [&](const TSQLUlvekTableDB& source) {
    const int c = source.FieldIndex(column);
    for (int r = 1; r <= source.RowCount(); ++r) {
      if (column == "id") list.push_back(source.GetID(r));
      else if (column == "sid") list.push_back(source.GetAsInt64(r, c));
      else list.push_back(RawUTF8(source.GetU(r, c)));
    }
  };
  if (rows.FieldIndex(column) >= 0) {
    take(rows);
  } else {
    // the key column is read from the table by the rows' ids
    TAllData* all = GetAllData();
    auto ds = all ? all->GetShared(table) : nullptr;
    if (!ds) return {};
    const std::vector<int64_t> ids = rows.GetIDArray();
    std::unique_ptr<TSQLUlvekTableDB> keys;
    try {
      keys = ds->Select({"rowid"}, "", qfIn, {RawUTF8(column)}, {IntegersToSQLList(ids)});
    } catch (const std::exception&) {
      return {};
    }
    if (!keys || keys->RowCount() < 1) return {};
    // The select need not return the rows in the order of the ids, so the caller's order is
    // restored before the keys are taken.
    keys->SortByIDList(ids);
    take(*keys);
  }
  return list.empty() ? RawUTF8() : list.dump();
}

std::unique_ptr<TSQLUlvekTableDB> QueryDataValues(const RawUTF8& values, const RawUTF8& typeValue, const RawUTF8& key,
                                                  int table, bool addKeyColumn, const RawUTF8& language) {
  // A valid table number wins over the key; the key is resolved only when the number is out of
  // range.
  LoadData t = table > 0 && table < LoadDataCount ? static_cast<LoadData>(table) : ResolveKey(key).Table;
  // The order kept in q is not used here: the rows come as the query returns them, whereas
  // FormatDataValue sorts them.
  TValueQuery q;
  return RunValueQuery(values, typeValue, t, addKeyColumn, language, q);
}

QString YesNoText(const nlohmann::ordered_json& value, const TTextContext& text) {
  const char* key = VariantToBool(value) ? "yes" : "no";
  TAllData* all = GetAllData();
  if (!all) return {};
  try {
    // The words are translations stored under the names "yes" and "no"; without them, or when the
    // query fails, the text is empty.
    auto rows = all->GetTranslations({key}, 0, text.Language);
    return rows ? UTF8ToText(rows->LookupU(key, "n", "t")) : QString();
  } catch (const std::exception&) {
    return {};
  }
}

QString FormatDataValue(const RawUTF8& value, const RawUTF8& key, int table, const RawUTF8& requested,
                        const TTextContext& text) {
  const RawUTF8& language = text.LanguageOr(requested);
  // Only colours fall back to the stored value when no row is found; other tables then give an
  // empty text.
  const RawUTF8 fallback = table == ldColorsMSDS ? value : RawUTF8();
  if (IsJSONEmpty(value)) return {};
  // With an explicit table the caller's key is kept whole, because DisplayColumns still needs it
  // to choose the exposure column.
  TResolvedKey resolved{ldNone, key};
  if (table > 0 && table < LoadDataCount) resolved.Table = static_cast<LoadData>(table);
  else resolved = ResolveKey(key);
  if (resolved.Key.empty()) resolved.Key = key;
  const LoadData t = resolved.Table;

  // These cases need no query. An unknown key and the tables whose codes are shown as they stand
  // give the value itself, and an amount list already holds its texts.
  switch (t) {
    case ldNone:
    case ldAccidentCode:
    case ldPCNList:
    case ldGHSHP: return UTF8ToText(PlainValue(value));
    case ldAouI: return UTF8ToText(AmountColumn(value, key));
    default: break;
  }

  TValueQuery q;
  // The key column is requested here because the rows are sorted by it below.
  std::unique_ptr<TSQLUlvekTableDB> rows = RunValueQuery(value, {}, t, true, language, q);
  if (!rows || rows->RowCount() < 1) return UTF8ToText(fallback);

  // Fetched once, so that DisplayColumns and FormatWorkplaces agree on whether persons are shown.
  const TDataKeyContext context = GetDataKeyContext();
  const TDisplayRule rule = DisplayColumns(t, resolved.Key, context);
  // Tests only the first display column; a result without it gives an empty text.
  if (rows->FieldIndex(rule.Columns[0]) < 0) return {};
  // rows follow the order of the codes in the value
  rows->SortByValues(q.Order, t == ldLang ? std::string_view("n") : q.KeyColumn);

  RawUTF8 out;
  switch (rule.Kind) {
    case TShowKind::List:
      // Texts of this one table are set apart by " ; " instead of the usual separator.
      out = FormatList(*rows, rule, t == ldMSDSTemplateText ? std::string_view(" ; ") : DisplayListSeparator);
      break;
    case TShowKind::CodeText: out = FormatCodeText(*rows, rule); break;
    case TShowKind::Exposure: out = FormatExposure(*rows, rule); break;
    case TShowKind::BioLimit: out = FormatBioLimits(*rows); break;
    case TShowKind::Storage: out = FormatStorage(*rows, text.FormatsFor(language)); break;
    case TShowKind::Workplaces: out = FormatWorkplaces(*rows, context.AouPerson); break;
  }
  return UTF8ToText(out);
}

}  // namespace ulvek
