/*
 * Holds the rules of an edit list that need no window: what its flag bits switch on, which editor
 * and flags belong to a table, which rows are locked, and what a delete question says. The
 * reference check is the largest part. ParseReferenceAnswer, SvhcReferences and ProductReferences
 * build the same JSON shape, rows under "items" and column titles under "h", which HasReferences
 * tests. MarksOfValue and ItemIdsOfComposition break stored values into the kind of lists the
 * latter two search. No state is changed between calls; the tables are constant.
 */
#include "views/EditListRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {


// The text of a JSON member as shown: texts as they are, numbers printed.
RawUTF8 TextOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  // Null, booleans and nested values fall through to the empty text, which MarksOfValue skips and
  // a reference row shows as an empty cell.
  if (v.is_number()) return v.dump();
  return {};
}

json Header(const QStringList& texts) {
  json h = json::array();
  for (const QString& t : texts) h.push_back(t.toStdString());
  return h;
}

// Cells are keyed from 1, in step with the header order: "A", "B" become {"c1":"A","c2":"B"}.
json Item(const QStringList& cells) {
  json item = json::object();
  for (int i = 0; i < cells.size(); ++i) item["c" + std::to_string(i + 1)] = cells[i].toStdString();
  return item;
}

// Fractions round half away from zero, so 2.5 gives 3. A text must be a number from its first to
// its last character: "12" gives 12, while "12a" and " 12" give nothing.
std::optional<int64_t> IntegerOf(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(std::llround(v.get<double>()));
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size()) return n;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// edit flags

const std::vector<TEditFlagRow>& EditFlagTable() {
  static const std::vector<TEditFlagRow> rows = {
      {efEditBar, "efEditBar", "the edit bar is shown (unless 0x1000)"},
      {efPickList, "efPickList", "pick list: the select items stay and preselected rows are checked; else view-only"},
      {efHistory, "efHistory", "the history item of the context menu"},
      {efAdd | efDelete | efEdit, "efAdd/efDelete/efEdit", "when any is set, only these of add, delete, edit"},
      {efIndependentMarks, "efIndependentMarks", "independent check marks"},
      {efNoMarks, "efNoMarks", "no check marks"},
      {efTallRows, "efTallRows", "tall rows: 2.8 times the default height"},
      {efCellPictures, "efCellPictures", "26-pixel cell pictures"},
      {efNoCopy, "efNoCopy", "no copy, rows cannot be dragged"},
      {efShowFile, "efShowFile", "the show-file button and item; a double click opens files without an edit bar"},
      {efNoEditBar, "efNoEditBar", "no edit bar even with 0x01"},
      {efNoExport, "efNoExport", "the export item is hidden"},
      {efClearFixed, "efClearFixed", "closing clears the fixed condition of the data set's query"},
      {efLeaveViewOnly, "efLeaveViewOnly", "the first activation leaves view-only mode (Ok and Cancel)"},
      {efFilters, "efFilters", "filter button, item, menu and progress"},
      {efQuiet, "efQuiet", "quiet: no busy cursor and no set-up error messages"},
      {efExtraCheck, "efExtraCheck", "an extra check box at the check button"},
  };
  return rows;
}

// Turns the bits into separate features. Some bits override others: efNoEditBar beats efEditBar,
// and efPickList rules out view-only whatever efLeaveViewOnly says.
TEditListFeatures DecodeEditFlags(uint32_t flags) {
  TEditListFeatures f;
  f.EditBar = (flags & efEditBar) && !(flags & efNoEditBar);
  f.Picking = flags & efPickList;
  f.ViewOnly = !f.Picking && !(flags & efLeaveViewOnly);
  f.History = flags & efHistory;
  // With none of the three bits set, Add, Delete and Edit keep the defaults of TEditListFeatures.
  // One set bit is enough to make all three follow the flags, so efAdd alone turns Delete and Edit
  // off.
  if (flags & (efAdd | efDelete | efEdit)) {
    f.Add = flags & efAdd;
    f.Delete = flags & efDelete;
    f.Edit = flags & efEdit;
  }
  // Three values: 1 for independent marks, -1 for none, 0 for the ordinary ones. Independent marks
  // win when both bits are set, and OrderPicked below depends on this result.
  f.CheckMarks = (flags & efIndependentMarks) ? 1 : (flags & efNoMarks) ? -1 : 0;
  f.TallRows = flags & efTallRows;
  f.CellPictures = flags & efCellPictures;
  f.Copy = !(flags & efNoCopy);
  f.ShowFile = flags & efShowFile;
  f.Export = !(flags & efNoExport);
  f.ClearFixedOnClose = flags & efClearFixed;
  f.Filters = flags & efFilters;
  f.Quiet = flags & efQuiet;
  f.ExtraCheck = flags & efExtraCheck;
  f.OrderPicked = f.CheckMarks == 1;
  return f;
}

int EditListNodeHeight(uint32_t flags, int defaultHeight) {
  if (!(flags & efTallRows)) return defaultHeight;
  // halves to the even neighbour, as every rounding of the program
  return static_cast<int>(std::nearbyint(defaultHeight * 2.8));
}

// ---------------------------------------------------------------------------
// editors

namespace {
// One table and the flags its editor opens with; a table without an entry gets 0 from
// EditorFlagsOf.
struct TEditorFlagsRow {
  LoadData Table;
  int Flags;
};
constexpr TEditorFlagsRow kEditorFlags[] = {
    {ldAdr, 0x802A},          {ldAccident, 0x20},      {ldCard, 0x20},         {ldIATA_IPcg, 0x20},
    {ldAdrPackaging, 0x20},   {ldCustomCard, 0x20},    {ldLabel, 0x102C},      {ldIATA, 0x21020},
    {ldIMDG, 0x21020},        {ldPCNList, 0x2},        {ldClassI, 0x2},        {ldAddonCategory, 0x2},
    {ldReportDefs, 0x1062},   {ldHP, 0x22},            {ldILNO, 0x2A},         {ldMSDSCategory, 0x1000},
    {ldSVHC, 0x1000},         {ldColorsMSDS, 0x1000},  {ldStudy, 0x1000},      {ldInfo, 0x1000},
    {ldHGHS, 0x1000},         {ldAnnex, 0x1000},       {ldEccs, 0x1008},       {ldProducer, 0x400},
    {ldDocTemplate, 0x1},     {ldMSDSTemplateText, 0x1021}, {ldECardText, 0x1021}, {ldCMR, 0x21000},
    {ldPelNpk, 0xC},          {ldPelNpkEU, 0xC},       {ldTemplate, 0x21},     {ldModule, 0x200},
    {ldBioLimit, 0x2C},       {ldStorage, 0x1020},     {ldAddon, 0x41041},     {ldDistributor, 0x401},
    {ldPCNContact, 0xA0},     {ldPCNL, 0x41042},
};
}  // namespace

int EditorFlagsOf(int table, uint16_t queryFlags) {
  // The flags of this table depend on the query, so it is decided before the constant list is
  // searched.
  if (table == ldMSDSMixture) return (queryFlags & 0x80) ? 0x2000 : 0;
  for (const auto& row : kEditorFlags)
    if (row.Table == table) return row.Flags;
  return 0;
}

// The sender matters for two tables: ldCompany gets 1 as its second value when called from a
// function, and ldFiles opens the merge editor when called for a merge. Tables not named here get
// the general record editor.
TEditorChoice EditorOf(int table, TEditSender sender) {
  switch (table) {
    case ldEccs: return {TEditorKind::ekSubstance, 0};
    case ldMSDS: return {TEditorKind::ekItem, 0};
    case ldMSDSTemplateData: return {TEditorKind::ekTemplateData, 1};
    case ldECard: return {TEditorKind::ekTemplateCard, 0};
    case ldCompany: return {TEditorKind::ekCompany, sender == TEditSender::esFunction ? 1 : 0};
    case ldFiles:
      return {sender == TEditSender::esMerge ? TEditorKind::ekFileMerge : TEditorKind::ekFile, 0};
    case ldUser: return {TEditorKind::ekUser, 0};
    case ldView: return {TEditorKind::ekView, 0};
    case ldFilter: return {TEditorKind::ekFilter, 0};
    default: return {TEditorKind::ekRecord, 0};
  }
}

const char* EditorKindName(TEditorKind kind) {
  // There is no default branch, so compilers can warn when a new kind lacks a name. The "?" below
  // answers values outside the enumeration.
  switch (kind) {
    case TEditorKind::ekRecord: return "record";
    case TEditorKind::ekSubstance: return "substance";
    case TEditorKind::ekItem: return "item";
    case TEditorKind::ekTemplateData: return "template";
    case TEditorKind::ekTemplateCard: return "card template";
    case TEditorKind::ekCompany: return "company";
    case TEditorKind::ekFile: return "register file";
    case TEditorKind::ekFileMerge: return "register-file merge";
    case TEditorKind::ekUser: return "user";
    case TEditorKind::ekView: return "view";
    case TEditorKind::ekFilter: return "filter";
  }
  return "?";
}

// ---------------------------------------------------------------------------
// rows

bool IsReferenceRowLocked(int table, uint16_t registryFlags, int64_t id, bool forDelete) {
  // A row is locked when the table has bit 0x0020 and the id lies below kFirstLocalRowId;
  // kFirstLocalRowId itself is already free.
  if (!(registryFlags & 0x0020) || id >= kFirstLocalRowId) return false;
  // Rows of these two tables may be opened for editing although they are reference rows, but
  // deleting them stays locked.
  if (!forDelete && (table == ldEccs || table == ldMSDS)) return false;
  return true;
}

// Either bit is enough for 1, whereas EditsInCustomerSchema looks at 0x0100 alone.
int NewRowSchemaIndex(uint16_t registryFlags) { return (registryFlags & (0x0100 | 0x0020)) ? 1 : 0; }

bool EditsInCustomerSchema(uint16_t registryFlags) { return registryFlags & 0x0100; }

// Reaching the limit already counts: with a limit of 10, 9 rows give false and 10 give true.
bool ExceedsRowLimit(int64_t rows, int64_t limit) { return rows >= limit; }

QString DeleteDescription(const QStringList& texts, int fieldCount, bool substanceCatalogue) {
  QString d;
  if (!texts.isEmpty()) {
    bool isInteger = false;
    texts.front().trimmed().toLongLong(&isInteger);
    // A whole number in front identifies the row by itself: "123", "Acetone" gives "123".
    // Otherwise two texts are joined, so "Acetone", "pure" gives "Acetone pure", provided there is
    // more than one field.
    if (isInteger || fieldCount <= 1 || texts.size() < 2) d = texts.front();
    else d = texts[0] + QLatin1Char(' ') + texts[1];
  }
  d = d.trimmed();
  // A catalogue row whose first texts are blank falls back to the third and fourth, hence the
  // check for at least four texts.
  if (substanceCatalogue && d.isEmpty() && texts.size() >= 4) d = (texts[2] + QLatin1Char(' ') + texts[3]).trimmed();
  return d;
}

// ---------------------------------------------------------------------------
// the reference check

uint8_t PendingStateAfterFailure(uint8_t state) { return state == psRepeat ? psNoAnswer : psRepeat; }

// The text changes on every ninth pass; the passes between return nothing, so the caller can leave
// the display alone. Pass 0 shows one dot, pass 9 two, pass 36 five, and pass 45 starts again with
// one.
std::optional<QString> WaitProgressText(int pass, const QString& text) {
  if (pass != 0 && pass % 9 != 0) return std::nullopt;
  const int shown = pass / 9;  // the how-many-th time the text is shown
  return text + QLatin1Char(' ') + QString(shown % 5 + 1, QLatin1Char('.'));
}

bool HasReferences(const TReferences& references) {
  if (!references.is_object()) return false;
  const json* items = FindMemberNoCase(references, "items");
  return items && items->is_array() && !items->empty();
}

// Reads the server's answer to a reference check. Blank or unreadable text, a missing or
// non-numeric Count and rows of the wrong type all end as psNoAnswer, so a broken answer is kept
// apart from a count of zero.
TReferenceAnswer ParseReferenceAnswer(const RawUTF8& answer, const QStringList& header) {
  TReferenceAnswer r;
  // the answer may arrive inside an array of one document
  RawUTF8 text = answer;
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  if (first == RawUTF8::npos) {
    r.State = psNoAnswer;
    return r;
  }
  text = text.substr(first, last - first + 1);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const json doc = ParseJson<json>(text, nullptr, false);
  const json* count = doc.is_object() ? FindMemberNoCase(doc, "Count") : nullptr;
  // The discarded check covers text that did not parse. IntegerOf also accepts a Count sent as
  // text, such as "3".
  if (doc.is_discarded() || !count || !IntegerOf(*count)) {
    r.State = psNoAnswer;
    return r;
  }
  // Zero means nothing refers to the row; the state keeps its initial value and Data is not read.
  if (*IntegerOf(*count) == 0) return r;
  json rows;
  if (const json* data = FindMemberNoCase(doc, "Data")) {
    // read as a nested document, never by rewriting its quotes
    rows = data->is_string() ? ParseJson<json>(data->get<std::string>(), nullptr, false) : *data;
  }
  // Null rows are let through because Data may be absent; they end in empty references below, not
  // in psNoAnswer.
  if (rows.is_discarded() || (!rows.is_array() && !rows.is_null())) {
    r.State = psNoAnswer;
    return r;
  }
  r.References = json::object();
  r.References["items"] = json::array();
  r.References["h"] = Header(header);
  if (rows.is_array())
    for (const json& row : rows) {
      if (!row.is_object()) continue;
      QStringList cells;
      // A missing member still adds an empty cell, which keeps the columns aligned:
      // {"n":5,"prod_id":"A1"} gives "5", "", "A1".
      for (const char* key : {"n", "name", "prod_id"}) {
        const json* v = FindMemberNoCase(row, key);
        cells << Utf8ToQ(v ? TextOf(*v) : RawUTF8());
      }
      r.References["items"].push_back(Item(cells));
    }
  if (r.References["items"].empty()) r.References = json();
  return r;
}

// Accepts a JSON array or plain text separated by commas or semicolons. The text "A; B,,C" gives
// A, B and C; order and duplicates are kept.
std::vector<RawUTF8> MarksOfValue(const RawUTF8& value) {
  std::vector<RawUTF8> marks;
  const json v = ParseJson<json>(value, nullptr, false);
  if (!v.is_discarded() && v.is_array()) {
    for (const json& m : v)
      if (RawUTF8 t = TextOf(m); !t.empty()) marks.push_back(t);
    return marks;
  }
  RawUTF8 current;
  // Trims spaces around the collected piece, drops it when nothing remains, and clears it for the
  // next one.
  auto flush = [&] {
    const auto a = current.find_first_not_of(' ');
    const auto b = current.find_last_not_of(' ');
    if (a != RawUTF8::npos) marks.push_back(current.substr(a, b - a + 1));
    current.clear();
  };
  for (char c : value) {
    if (c == ',' || c == ';') flush();
    else current += c;
  }
  // The last piece has no separator after it and would be lost without this call.
  flush();
  return marks;
}

TReferences SvhcReferences(const RawUTF8& mark, const std::vector<TSubstanceUse>& uses,
                           const std::function<std::optional<QStringList>(int64_t)>& substanceOf,
                           const QStringList& header) {
  json refs;
  if (mark.empty()) return refs;
  int hits = 0;
  for (const TSubstanceUse& use : uses) {
    // Marks are compared whole and with case, so a mark that merely contains the wanted one is no
    // match.
    if (std::find(use.Marks.begin(), use.Marks.end(), mark) == use.Marks.end()) continue;
    if (++hits == 1) {
      refs = json::object();
      refs["items"] = json::array();
      refs["h"] = Header(header);
    }
    if (hits == 8) break;
    // The lookup function may be unset or know no such substance; in both cases the use adds no
    // row.
    if (use.SubstanceId > 0)
      if (auto cells = substanceOf ? substanceOf(use.SubstanceId) : std::nullopt) refs["items"].push_back(Item(*cells));
  }
  // uses without a substance of their own list nothing: the plain question
  if (refs.is_object() && refs["items"].empty()) refs = json();
  return refs;
}

// The composition is a list of rows whose first cell is the item id, possibly stored as JSON text.
// [[12,"x"],[40]] gives 12 and 40; rows with no usable id are skipped, and a value that is no list
// gives no ids.
std::vector<int64_t> ItemIdsOfComposition(const json& aou) {
  json value = aou;
  if (aou.is_string()) value = ParseJson<json>(aou.get<std::string>(), nullptr, false);
  std::vector<int64_t> ids;
  if (!value.is_array()) return ids;
  for (const json& row : value) {
    const json* first = row.is_array() && !row.empty() ? &row[0] : nullptr;
    if (first)
      if (auto id = IntegerOf(*first)) ids.push_back(*id);
  }
  return ids;
}

// Lists the products that contain an item, at most eight of them, unless some product consists of
// that item alone. Such a product changes the state to psUnableAou and from then on the list holds
// just products of that kind, without the limit.
TProductReferences ProductReferences(int64_t itemId, const std::vector<TProductUse>& products,
                                     const QStringList& header, const QString& onlyComponentText) {
  TProductReferences r;
  json refs = json::object();
  refs["items"] = json::array();
  refs["h"] = Header(header);
  int referring = 0, listed = 0;
  for (const TProductUse& p : products) {
    if (std::find(p.ItemIds.begin(), p.ItemIds.end(), itemId) == p.ItemIds.end()) continue;
    ++referring;
    // The list surely holds the item at this point, so it can't be empty. Repeated ids still count
    // as alone: 7, 7 for item 7.
    const bool alone = std::all_of(p.ItemIds.begin(), p.ItemIds.end(), [&](int64_t id) { return id == itemId; });
    if (alone && r.State != psUnableAou) {
      r.State = psUnableAou;
      // Rows gathered so far belong to products with other components too, so they are dropped
      // when the first product of this item alone turns up.
      refs["items"] = json::array();
      refs["P"] = onlyComponentText.toStdString();
      listed = 0;
    }
    if (r.State == psUnableAou) {
      if (!alone) continue;
    } else if (listed >= 8) {
      continue;
    }
    refs["items"].push_back(Item({Utf8ToQ(p.Number), Utf8ToQ(p.Name)}));
    ++listed;
  }
  if (referring == 0) return r;
  // Tells how many products were left out: 11 referring ones give "... (3)". This "p" and the "P"
  // above differ only in case, but one result never has both.
  if (r.State != psUnableAou && referring > 8) refs["p"] = "... (" + std::to_string(referring - 8) + ")";
  r.References = std::move(refs);
  return r;
}

bool IsLastAdministrator(bool userIsAdministrator, int administrators) {
  return userIsAdministrator && administrators == 1;
}

// ---------------------------------------------------------------------------

bool RowsChanged(const TUpdateRecordArray& records, const std::function<bool(int64_t)>& gridHolds) {
  // Without a way to ask the grid, a change is assumed. Otherwise an added row the grid lacks is
  // what counts; other kinds of record give false.
  if (!gridHolds) return true;
  for (const TUpdateRecord& r : records)
    if (r.Kind == ukAdded && !gridHolds(r.ID)) return true;
  return false;
}

}  // namespace ulvek
