/*
 * Answers four web routes: the rows of one register file, the change stamps of the visible files,
 * an edit of one row's workplaces, and a change of the web settings. A row's JSON is made in one
 * of two ways, by OnePassRow straight from a scan of the stored text, or by BuildWebRowParsed from
 * a full parse when a key or a value's shape is left to it; a change to one way has to be made in
 * the other too, or the same row reads differently. TWebRowContext carries what the rows of an
 * answer share, with the TWebRowCache whose column steps fit one list of keys. For "files" the
 * rows are first copied out of the table, then made by AppendWebRows, perhaps in several threads,
 * and joined in table order.
 */
#include "webapi/server/WebFileRoutes.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <set>
#include <thread>

#include "data/base/UlvekLog.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemHGHSInfo.h"
#include "hazard/MsdsFiles.h"
#include "platform/MainThread.h"
#include "server/AddonCategory.h"
#include "server/DataKeyScope.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/ServerRequests.h"
#include "views/CellTexts.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebRouteSupport.h"
#include "webapi/server/WebRowScan.h"
#include "webapi/server/WebRowWriter.h"
#include "webapi/server/WebStartRoutes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Writes compact JSON. The replace handler turns invalid UTF-8 into the replacement character;
// with the library's default handler one bad byte in a stored text would throw and cost the whole
// row.
std::string DumpValue(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// A whole number of a text that may carry brackets and quotes ("[7]", "\"7\""); none otherwise.
std::optional<int64_t> RowNumberOfText(std::string t) {
  // The marks are dropped wherever they stand, so "[7]" and "\"7\"" both give 7, while the comma
  // in "[7,8]" stays and makes the text no number.
  std::erase_if(t, [](char ch) { return ch == '[' || ch == ']' || ch == ' ' || ch == '"'; });
  int64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The number has to use up the whole text: "7a", an empty text and a number too large for
  // int64_t give none rather than a part of it.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return n;
}

// A whole number of a value that may carry brackets ("[7]", "7", 7); none otherwise.
std::optional<int64_t> RowNumberOf(const json* v) {
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  // A number with a fraction is cut toward zero, so 7.9 gives 7.
  if (v->is_number()) return int64_t(v->get<double>());
  // A list of one is unwrapped by calling itself, so ["[7]"] gives 7; an empty list or one of
  // several items names no single number.
  if (v->is_array()) return v->size() == 1 ? RowNumberOf(&(*v)[0]) : std::nullopt;
  if (!v->is_string()) return std::nullopt;
  return RowNumberOfText(v->get<std::string>());
}

// A quantity text ("25", "0,79") as a number; 0 when it is none.
double QuantityOfText(std::string t) {
  // The decimal comma becomes a point because from_chars knows only the point: "0,79" gives 0.79.
  // The end of the number is not checked here, unlike in RowNumberOfText, so "25 kg" counts as 25.
  std::replace(t.begin(), t.end(), ',', '.');
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  return ec == std::errc() ? d : 0;
}

// The quantity rules of the full parse: numbers and number texts count, while null, booleans,
// lists and objects give 0. OnePassQuantity follows the same rules and has to change with them.
double QuantityOf(const json* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) return 0;
  return QuantityOfText(v->get<std::string>());
}

// The members of one row, in order; a key may come twice.
struct TRowMembers {
  // The second text is finished JSON that goes into the answer unchanged, so a plain text must be
  // quoted before it is added. The order here is the order in the answer.
  std::vector<std::pair<std::string, std::string>> Items;  // key, JSON text
  void Add(std::string key, std::string jsonText) { Items.emplace_back(std::move(key), std::move(jsonText)); }
  // Keeps the first place of a key and changes only its value; a key not there yet goes to the
  // end. With Add instead, a key configured twice would come twice in the answer.
  void Replace(const std::string& key, std::string jsonText) {
    for (auto& [k, v] : Items)
      if (k == key) {
        v = std::move(jsonText);
        return;
      }
    Add(key, std::move(jsonText));
  }
  // The reference points into the vector, so it holds only until the next Add, which may move the
  // members.
  std::string& Of(const std::string& key) {
    for (auto& [k, v] : Items)
      if (k == key) return v;
    Add(key, {});
    return Items.back().second;
  }
};

void ReadWorkplaces(TBasicData* dataSet, TWebRowContext& context) {
  if (context.WorkplacesRead) return;
  // Set before the query, so a missing list or a failing read is not tried again for each row.
  // After a failure the rows go on with the workplaces read so far.
  context.WorkplacesRead = true;
  TAllData* all = dataSet ? dataSet->AllData : nullptr;
  TBasicData* list = all ? all->GetObject(dataSet->PairedAouList()) : nullptr;
  if (!list) return;
  try {
    TSqlStatement st(list->DB(), "select ID, JsonGet(Data,'aou') from " + list->TableName + " order by ROWID");
    while (st.Step()) context.Workplaces.emplace(st.ColumnInt64(0), RawUTF8(st.ColumnText(1)));
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web route files: workplaces: ") + e.what());
  }
}

// The workplace names ("aou") and the table ("aouvalues") of a row.
void AddWorkplaces(const json& row, TBasicData* dataSet, TWebRowContext& context, TRowMembers& m,
                   TRawUTF8ArrayArray& table) {
  const RawUTF8 text = WebValueText(FindMemberNoCase(row, "aou"));
  TRawUTF8Array ids;
  JSONArrayColumn(text, 0, ids);
  // Anything but a list of lists leaves "aou" and "aouvalues" at the "[]" they were given, and the
  // table empty, so "avg_storage" comes out as an empty text too.
  if (ids.empty() || !IsJSONArrayOfArrays(text)) return;
  table = ParseJSONArrayOfArrays(text);
  // Each entry gets exactly five items, short ones filled up with empty texts and long ones cut.
  // The accesses to items 0, 1 and 3 further on rely on it.
  for (auto& entry : table) entry.resize(5);
  ReadWorkplaces(dataSet, context);
  std::set<RawUTF8> wanted(ids.begin(), ids.end());
  json names = json::array();
  for (const auto& [id, name] : context.Workplaces) {
    // IDs are compared as texts, so an entry "07" does not match workplace 7. The one-pass way
    // keeps this rule with HasId. The names come out in the order of the workplace list, not of
    // the row's entries.
    const std::string key = std::to_string(id);
    if (!wanted.count(key)) continue;
    names.push_back(name);
    // only the first entry of a workplace listed twice gets its name
    for (auto& entry : table)
      if (entry[0] == key) {
        entry[1] = name;
        break;
      }
  }
  json values = json::array();
  for (const auto& entry : table) values.push_back(json(entry));
  // Fills the places BuildWebRowParsed laid out ahead of "jn", so the order of the members stays
  // the same with and without workplaces.
  m.Of("aou") = DumpValue(names);
  m.Of("aouvalues") = DumpValue(values);
}

// The public attachments: category 1 (safety cards) and the others.
void AddAttachments(const json& row, TWebRowContext& context, TRowMembers& m, json& cards) {
  const json* publicIds = FindMemberNoCase(row, "addonpublic");
  if (!publicIds || publicIds->is_null() || WebValueText(publicIds).empty()) return;
  std::vector<int64_t> ids;
  if (publicIds->is_array()) {
    for (const json& v : *publicIds)
      if (auto id = RowNumberOf(&v)) ids.push_back(*id);
  } else if (auto id = RowNumberOf(publicIds)) {
    // A value that is not a list counts as one ID, if it can be read as a number.
    ids.push_back(*id);
  }
  auto ds = RegistryDataSet(ldAddon);
  if (ids.empty() || !ds) return;
  // One placeholder for each ID, "?,?,?" for three, with the parameters in the same order; the IDs
  // are bound and not written into the statement.
  std::string in;
  TSqlParams params;
  for (int64_t id : ids) {
    in += in.empty() ? "?" : ",?";
    params.emplace_back(id);
  }
  json others = json::array();
  std::set<int64_t> seen;
  TSqlStatement st(ds->DB(), "select ID, Data from " + ds->TableName + " where ID in (" + in + ") order by ROWID");
  st.Bind(params);
  while (st.Step()) {
    const int64_t id = st.ColumnInt64(0);
    const json a = ParseStoredJSON(st.ColumnText(1));
    // Of several records with one ID the first readable one is taken. The test for an object comes
    // first, so an unreadable record does not use up its ID.
    if (!a.is_object() || !seen.insert(id).second) continue;
    const auto category = RowNumberOf(FindMemberNoCase(a, "atyp"));
    const RawUTF8 file = WebValueText(FindMemberNoCase(a, "fname"));
    // The extension is what follows the last dot, unless a slash or backslash comes after that
    // dot, because then it belongs to a folder: "sheet.PDF" gives "pdf" and "v1.2/sheet" gives an
    // empty text.
    const size_t dot = file.find_last_of('.');
    RawUTF8 ext = dot == std::string::npos || file.find_first_of("/\\", dot) != std::string::npos ? RawUTF8()
                                                                                                  : file.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    const RawUTF8 lng = WebValueText(FindMemberNoCase(a, "lng"));
    // A record without a readable category gets an empty "atyp" and goes to the others. The
    // language code stays as stored when the context has no function to name it.
    json item = json{{"id", id},
                     {"name", WebValueText(FindMemberNoCase(a, "description"))},
                     {"atyp", category ? AddonCategoryName(*category) : RawUTF8()},
                     {"lng", lng.empty() || !context.LanguageName ? lng : context.LanguageName(lng)},
                     {"ext", ext}};
    (category && *category == 1 ? cards : others).push_back(std::move(item));
  }
  // The cards also go back to the caller, since "scarda" shows the first of them; so this has to
  // run before the column values are made.
  m.Of("addonbk") = DumpValue(cards);
  m.Of("addon") = DumpValue(others);
}

// Gives the stored language list without its square brackets, "[1,2]" as "1,2". A sheet ID of 0 or
// less, a missing table and a missing sheet all give an empty text.
RawUTF8 SheetLanguages(int64_t sheetId) {
  auto ds = RegistryDataSet(ldMSDS);
  if (sheetId <= 0 || !ds) return {};
  TSqlStatement st(ds->DB(), "select JsonGet(Data,'lng') from " + ds->TableName + " where ID=? limit 1");
  st.Bind({sheetId});
  if (!st.Step()) return {};
  RawUTF8 t(st.ColumnText(0));
  std::erase_if(t, [](char ch) { return ch == '[' || ch == ']'; });
  return t;
}

// Collects the waste IDs of both members and returns their codes as the text of a JSON list, in
// table order and once per ID. AddColumnValue quotes that text again, so the client gets a string
// that holds JSON. Without IDs or a waste table the text is "[]".
RawUTF8 WasteCodes(const json& row) {
  std::vector<int64_t> ids;
  for (const char* key : {"wastet", "wastep"}) {
    const json* v = FindMemberNoCase(row, key);
    // The member may be a list, a single value or a text holding either, so a text is parsed
    // first: "[3,4]" gives two IDs and "7" gives one. What cannot be read as a number is skipped
    // below.
    json list = v && v->is_string() ? ParseJson<json>(v->get<std::string>(), nullptr, false) : (v ? *v : json());
    if (!list.is_array()) list = json::array({list});
    for (const json& item : list)
      if (auto id = RowNumberOf(&item)) ids.push_back(*id);
  }
  json codes = json::array();
  auto ds = RegistryDataSet(ldWaste);
  if (ids.empty() || !ds) return DumpValue(codes);
  std::string in;
  TSqlParams params;
  for (int64_t id : ids) {
    in += in.empty() ? "?" : ",?";
    params.emplace_back(id);
  }
  std::set<int64_t> seen;
  TSqlStatement st(ds->DB(),
                   "select ID, JsonGet(Data,'code') from " + ds->TableName + " where ID in (" + in + ") order by ROWID");
  st.Bind(params);
  while (st.Step())
    if (seen.insert(st.ColumnInt64(0)).second) codes.push_back(std::string(st.ColumnText(1)));
  return DumpValue(codes);
}

// The value of one configured web column.
void AddColumnValue(const RawUTF8& key, const json& row, TBasicData* dataSet, int64_t rowId, TWebRowContext& context,
                    TRowMembers& m, const json& cards, const TRawUTF8ArrayArray& workplaces) {
  const LoadData list = dataSet ? dataSet->Table : ldNone;
  auto cell = [&](const RawUTF8& value, const RawUTF8& cellKey) {
    return TWebRowWriter::Quoted(StringToUTF8Text(
        TItemTexts::GetCellText(nullptr, value, context.Language, dataSet, list, cellKey, 0, rowId)));
  };
  auto member = [&](const char* name) { return FindMemberNoCase(row, name); };
  auto raw = [&](const char* name) {
    const json* v = member(name);
    return v ? DumpValue(*v) : std::string("null");
  };
  const auto sheet = RowNumberOf(member("bl"));
  const auto adr = RowNumberOf(member("adr"));
  // Five keys (h, adrun, p, msdsdate, datum_uziti) use Replace and keep their first place when
  // configured twice; the others use Add and come again. OnePassPlan holds the same split in the
  // flags of its table, so a key changed here must be changed there.
  if (key == "ghs") {
    THGHSInfo info;
    LoadItemHGHSInfo(info, list, context.Language, rowId);
    const json* all = member("ghs");
    json codes = json::array();
    for (const RawUTF8& code : GetGHSSymbols(info, all && GetItemGHS(*all))) codes.push_back(code);
    m.Add(key, DumpValue(codes));
  } else if (key == "h") {
    m.Replace(key, raw("h"));
  } else if (key == "adrun") {
    // Without a UN number the value is the bare number 0, with one it is a quoted text; the client
    // sees two JSON types under this key.
    std::string un = "0";
    if (adr && *adr > 0) {
      TADRInfo info;
      GetADRInfo(info, std::to_string(*adr));
      if (!info.UN.empty()) un = TWebRowWriter::Quoted(info.UN);
    }
    m.Replace(key, un);
  } else if (key == "p") {
    m.Replace(key, raw("P"));
  } else if (key == "msdsdate") {
    RawUTF8 date;
    if (sheet && *sheet > 0) {
      TMSDSFiles files;
      GetMSDSFiles(files, false, *sheet);
      date = GetMSDSFileDate(files, 0);
    }
    m.Replace(key, TWebRowWriter::Quoted(date));
  } else if (key == "datum_uziti") {
    // Only a real date in the form yyyy-MM-dd is shown, in the session's language; everything else
    // becomes an empty text.
    const QDate d = QDate::fromString(QString::fromStdString(WebValueText(member("datum_uziti"))), "yyyy-MM-dd");
    m.Replace(key, TWebRowWriter::Quoted(d.isValid() ? DateToLangText(context.Language, d, context.Text) : RawUTF8()));
  } else if (key == "adr") {
    m.Add(key, adr && *adr > 0 ? "true" : "false");
  } else if (key == "ilno" || key == "ilno2") {
    m.Add(key, TWebRowWriter::Quoted(WasteCodes(row)));
  } else if (key == "scarda") {
    // Only the first card is given, as a string holding its JSON object, or an empty string when
    // the row has none.
    m.Add(key, TWebRowWriter::Quoted(cards.empty() ? std::string() : DumpValue(cards[0])));
  } else if (key == "scard") {
    m.Add(key, "true");
  } else if (key == "avg_storage") {
    // Joins the fourth item of the workplace entries and leaves out empty ones: "5", "" and "7"
    // give 5 and 7 with one separator between them.
    std::string joined;
    for (const auto& entry : workplaces)
      if (entry.size() > 3 && !entry[3].empty()) joined += (joined.empty() ? "" : std::string(DisplayListSeparator)) + entry[3];
    m.Add(key, TWebRowWriter::Quoted(joined));
  } else if (key == "package") {
    const RawUTF8 baleni = WebValueText(member("baleni"));
    // A package of "25" with the unit "kg" gives "25 kg". Without a package the text is empty,
    // even if a unit is stored.
    m.Add(key, TWebRowWriter::Quoted(baleni.empty() ? RawUTF8() : baleni + " " + WebValueText(member("jn"))));
  } else if (key == "class") {
    const RawUTF8 value = WebValueText(member("class"));
    // Rows share few class values, so each finished, quoted text is kept in the context. That
    // holds because language and class-name setting stay the same for the life of a context. The
    // scope below applies that setting only while the text is formatted.
    auto known = context.ClassTexts.find(value);
    if (known == context.ClassTexts.end()) {
      TScopedDataKeyContext english(context.EnglishClassNames);
      known = context.ClassTexts
                  .emplace(value, TWebRowWriter::Quoted(StringToUTF8Text(
                                      FormatDataValue(value, "class", ldClass, context.Language, context.Text))))
                  .first;
    }
    m.Add(key, known->second);
  } else if (key == "lng") {
    m.Add(key, TWebRowWriter::Quoted(sheet && *sheet > 0 ? SheetLanguages(*sheet) : RawUTF8()));
  } else if (key == "msdsdc") {
    m.Add(key, sheet && *sheet > 0 ? cell(std::to_string(*sheet), key) : TWebRowWriter::Quoted(""));
  } else if (key == "cllabel") {
    // This cell text needs two members at once, so they go in as one JSON object under "h" and
    // "cl", with null for a missing one, and under a cell key of its own.
    json v = json::object();
    v["h"] = member("h") ? *member("h") : json();
    v["cl"] = member("class") ? *member("class") : json();
    m.Add(key, cell(DumpValue(v), "cllabelhttp"));
  } else {
    // Also finds "url", "sword" and "id", because BuildWebRowParsed puts them into the row before
    // it asks for the columns.
    m.Add(key, cell(WebValueText(member(key.c_str())), key));
  }
}

}  // namespace

// --- the rows read in one pass ---

struct TWebRowCache {
  // How the one-pass way writes a column. OnePassPlan picks the step from the key once, so
  // OnePassAppendColumn needs no text comparisons per row to find it. A key the one-pass way
  // cannot serve has no step here and turns OnePass off.
  enum class TStep {
    Statements,      // "h"
    Precautions,     // "p"
    TransportUN,     // "adrun"
    SheetDate,       // "msdsdate"
    UseDate,         // "datum_uziti"
    Transport,       // "adr"
    Card,            // "scard"
    Package,         // "package"
    Storage,         // "avg_storage"
    Classification,  // "class"
    SheetLanguages,  // "lng"
    SheetExpiry,     // "msdsdc"
    Plain,           // a key without a cell rule: the value itself
    Cell,            // a key with a cell rule
  };
  struct TColumn {
    TStep Step;
    RawUTF8 Key;
    // The comma can be part of the prepared text because the fixed members stand ahead of every
    // column.
    std::string Member;  // ,"key":
  };
  struct TWorkplace {
    int64_t Id = 0;
    std::string Quoted;  // the name as the JSON library writes it
  };
  // One entry of a row's "aou": its first five items (texts without escapes).
  struct TEntry {
    // Views into the scanned row text, not copies, so an entry is good only for the row being
    // written.
    std::string_view Items[5];
    int64_t Id = 0;
    bool HasId = false;  // the first item is the plain text of a whole number
    int Name = -1;       // the workplace whose name the entry carries
  };

  // the column setup of the keys the steps were made for
  std::vector<RawUTF8> Keys;
  // Needed besides the comparison of Keys: an empty key list equals the Keys of a new cache, and
  // without this flag no plan would be made for it.
  bool Ready = false;
  bool OnePass = false;  // every column has a step
  std::vector<TColumn> Columns;
  // the paired workplace list, by id
  bool WorkplacesReady = false;
  std::vector<TWorkplace> Workplaces;
  // Gives the position of an ID in Workplaces, the number that Matched and TEntry::Name hold too.
  std::unordered_map<int64_t, uint32_t> WorkplaceIndex;
  // texts the same for every row of an id or value
  std::unordered_map<int64_t, std::string> TransportUNs, SheetDates, SheetLanguages, SheetExpiries;
  std::unordered_map<std::string, std::string> UseDates;
  // one row's scratch
  TJsonRowScan Scan;
  // Has to be a deque: OnePassText hands out views into these texts while more are added, and
  // growing a deque at its end leaves the existing elements where they are.
  std::deque<std::string> Texts;
  size_t TextsUsed = 0;
  std::vector<TEntry> Entries;
  std::vector<uint32_t> Matched;
  // Keeps its size from row to row, so its length says nothing about the current row; TOnePassOut
  // knows how much of it counts.
  std::string RowText;
};

namespace {

using TOnePassStep = TWebRowCache::TStep;

// One row's text written through a pointer into a buffer the rows of an
// answer reuse (a row is many small pieces; the answer takes it whole).
class TOnePassOut {
 public:
  // Writing starts at the front of the buffer again, over the previous row, so one buffer can
  // serve only one writer at a time.
  explicit TOnePassOut(std::string& buffer) : text_(buffer) {}
  TOnePassOut& operator+=(std::string_view v) {
    if (v.empty()) return *this;  // an empty view may carry no pointer at all
    Room(v.size());
    std::memcpy(text_.data() + at_, v.data(), v.size());
    at_ += v.size();
    return *this;
  }
  TOnePassOut& operator+=(const char* v) { return *this += std::string_view(v); }
  TOnePassOut& operator+=(char c) {
    Room(1);
    text_[at_++] = c;
    return *this;
  }
  std::string_view Text() const { return std::string_view(text_.data(), at_); }

 private:
  void Room(size_t n) {
    // Grows to at least double and at least 4096 bytes, so small pieces seldom resize. With 4090
    // of 4096 bytes used, 100 more make it 8192. at_ cannot pass the size, so the subtraction does
    // not wrap.
    if (text_.size() - at_ < n) text_.resize(std::max(2 * text_.size(), std::max<size_t>(at_ + n, 4096)));
  }
  std::string& text_;
  size_t at_ = 0;
};

// A JSON string of a text; one without anything to escape is copied whole.
void OnePassQuote(TOnePassOut& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // These are the characters JSON requires to be escaped; bytes from 0x80 up belong to UTF-8
    // sequences and may stand as they are.
    if (c < 0x20 || c == '"' || c == '\\') {
      out += JsonQuote(text);
      return;
    }
  }
  out += '"';
  out += text;
  out += '"';
}

// Lends an empty text for the current row. OnePassRow sets TextsUsed back to 0 for the next one,
// which reuses the texts with the memory they already have, so no view into them may outlive the
// row.
std::string& OnePassScratch(TWebRowCache& k) {
  if (k.TextsUsed == k.Texts.size()) k.Texts.emplace_back();
  std::string& t = k.Texts[k.TextsUsed++];
  t.clear();
  return t;
}

json OnePassParsed(const TRowScanMember& m) { return ParseJson<json>(m.Raw.begin(), m.Raw.end()); }

// The member's value as the JSON library writes it.
void OnePassAppendValue(TOnePassOut& out, const TRowScanMember& m) {
  // Raw text marked Written is copied as it stands; other text is parsed and written anew, so that
  // it matches what the full parse would give.
  if (m.Written) out += m.Raw;
  else out += DumpValue(OnePassParsed(m));
}

// WebValueText of a member.
std::string_view OnePassText(TWebRowCache& k, const TRowScanMember* m) {
  if (!m || m->Kind == TJsonValueKind::Null) return {};
  if (m->Kind == TJsonValueKind::String) {
    // The common case makes no copy: the view is the raw text without its two quotes. Only escaped
    // strings need a scratch text.
    if (!m->Escaped) return m->Raw.substr(1, m->Raw.size() - 2);
    std::string& t = OnePassScratch(k);
    // The exception ends the one-pass try; AppendWebRow catches it and builds the row by the full
    // parse.
    if (!JsonUnquoteInto(m->Raw, t)) throw std::runtime_error("a string the reader let through");
    return t;
  }
  if (m->Written) return m->Raw;
  std::string& t = OnePassScratch(k);
  t = DumpValue(OnePassParsed(*m));
  return t;
}

// A whole number of plain digits (at most 18).
int64_t OnePassWhole(std::string_view raw) {
  // No check of the result is needed, since eighteen digits fit into int64_t, whose largest value
  // has nineteen.
  int64_t n = 0;
  std::from_chars(raw.data(), raw.data() + raw.size(), n);
  return n;
}

// Gives what RowNumberOf gives, without a parse for whole numbers and texts. Every other kind,
// such as a list or a fraction, is parsed and handed to RowNumberOf itself.
std::optional<int64_t> OnePassRowNumber(TWebRowCache& k, const TRowScanMember* m) {
  if (!m || m->Kind == TJsonValueKind::Null) return std::nullopt;
  if (m->Kind == TJsonValueKind::Number && m->Written) return OnePassWhole(m->Raw);
  if (m->Kind == TJsonValueKind::String) return RowNumberOfText(std::string(OnePassText(k, m)));
  const json v = OnePassParsed(*m);
  return RowNumberOf(&v);
}

double OnePassQuantity(TWebRowCache& k, const TRowScanMember* m) {
  if (!m) return 0;
  switch (m->Kind) {
    case TJsonValueKind::Number:
      if (m->Written) return double(OnePassWhole(m->Raw));
      return OnePassParsed(*m).get<double>();
    case TJsonValueKind::String: return QuantityOfText(std::string(OnePassText(k, m)));
    default: return 0;
  }
}

// The column steps of a list of keys; a key that has none sends every row
// to the full parse.
void OnePassPlan(TWebRowCache& k, const std::vector<RawUTF8>& keys) {
  static const std::unordered_map<std::string_view, std::pair<TOnePassStep, bool>> fixed = {
      // key: step, whether a repeated key keeps its first place (the others come again)
      {"h", {TOnePassStep::Statements, true}},
      {"p", {TOnePassStep::Precautions, true}},
      {"adrun", {TOnePassStep::TransportUN, true}},
      {"msdsdate", {TOnePassStep::SheetDate, true}},
      {"datum_uziti", {TOnePassStep::UseDate, true}},
      {"adr", {TOnePassStep::Transport, false}},
      {"scard", {TOnePassStep::Card, false}},
      {"package", {TOnePassStep::Package, false}},
      {"avg_storage", {TOnePassStep::Storage, false}},
      {"class", {TOnePassStep::Classification, false}},
      {"lng", {TOnePassStep::SheetLanguages, false}},
      {"msdsdc", {TOnePassStep::SheetExpiry, false}},
  };
  // The keys are noted before the loop can return early, so a list that needs the full parse is
  // remembered as such and not planned again for each row.
  k.Keys = keys;
  k.Ready = true;
  k.OnePass = true;
  k.Columns.clear();
  for (const RawUTF8& key : keys) {
    // One such key sends all rows of the answer to the full parse, because the two ways are not
    // mixed within a row.
    if (key == "ghs" || key == "ilno" || key == "ilno2" || key == "scarda" || key == "cllabel") {
      k.OnePass = false;
      return;
    }
    TOnePassStep step = TOnePassStep::Plain;
    if (const auto it = fixed.find(key); it != fixed.end()) {
      step = it->second.first;
      const bool once = it->second.second;
      // A repeated key with the flag set is dropped, as Replace would do: h, adr, h, adr become
      // the columns h, adr, adr.
      if (once && std::any_of(k.Columns.begin(), k.Columns.end(), [&](const auto& c) { return c.Key == key; }))
        continue;
    } else {
      // a key the aliases of a row answer in another letter case
      for (const char* alias : {"url", "sword", "cllabel", "id"})
        if (key != alias && EqualsNoCaseASCII(key, alias)) {
          // OnePassColumnMember compares these names exactly, so a spelling such as "URL" is left
          // to the full parse.
          k.OnePass = false;
          return;
        }
      step = IsPlainCellKey(key) ? TOnePassStep::Plain : TOnePassStep::Cell;
    }
    k.Columns.push_back({step, key, "," + JsonQuote(key) + ":"});
  }
}

void OnePassReadWorkplaces(TBasicData* dataSet, TWebRowContext& context, TWebRowCache& k) {
  // Has a flag of its own because a fully parsed row may have read the list into the context
  // already; the index and the quoted names still have to be made then.
  if (k.WorkplacesReady) return;
  ReadWorkplaces(dataSet, context);
  k.WorkplacesReady = true;
  for (const auto& [id, name] : context.Workplaces) {
    // The size before the push is the position the workplace is about to get, so the index entry
    // has to come first.
    k.WorkplaceIndex.emplace(id, uint32_t(k.Workplaces.size()));
    k.Workplaces.push_back({id, DumpValue(json(name))});
  }
}

// The entries of a row's "aou" and the workplaces they name; false for a
// shape left to the full parse. found: the row has a workplace table.
bool OnePassWorkplaces(TBasicData* dataSet, TWebRowContext& context, TWebRowCache& k, const TRowScanMember* aou,
                       bool& found) {
  found = false;
  k.Entries.clear();
  k.Matched.clear();
  if (!aou) return true;
  switch (aou->Kind) {
    case TJsonValueKind::Null:
    case TJsonValueKind::Number:
    case TJsonValueKind::True:
    case TJsonValueKind::False:
    case TJsonValueKind::Object: return true;  // no array text: no workplaces
    // An empty text means no workplaces, but any other text might hold a list written as a string,
    // which only the full parse reads.
    case TJsonValueKind::String: return aou->Raw == "\"\"";
    default: break;
  }
  if (!aou->Written) return false;
  const std::string_view s = aou->Raw;
  // Returning true with found still false means a row that can be written here, just without
  // workplaces.
  if (!s.starts_with("[[") || s == "[[]]") return true;
  // Walks the inner lists by position: [[3,"A",true],[4]] gives one entry with "3", "A" and "1"
  // and a second with "4". The loop below starts at the first inner bracket and stops at whatever
  // is not another one.
  size_t p = 1;
  while (p < s.size() && s[p] == '[') {
    TWebRowCache::TEntry entry;
    int n = 0;
    ++p;
    while (p < s.size() && s[p] != ']') {
      std::string_view item;
      const char c = s[p];
      if (c == '"') {
        const size_t end = s.find('"', p + 1);
        if (end == std::string_view::npos) return false;
        item = s.substr(p + 1, end - p - 1);
        // An escaped quote would end the search too early, but the piece found then ends in the
        // backslash, so this test catches that case along with all other escapes.
        if (item.find('\\') != std::string_view::npos) return false;
        p = end + 1;
      } else if (c == '[' || c == '{') {
        return false;
      } else {
        const size_t end = s.find_first_of(",]", p);
        if (end == std::string_view::npos) return false;
        const std::string_view token = s.substr(p, end - p);
        // Bare words get the texts "1" and "0" for true and false and an empty one for null;
        // numbers keep their spelling.
        item = token == "true" ? std::string_view("1") : token == "false" ? std::string_view("0")
               : token == "null" ? std::string_view() : token;
        p = end;
      }
      // Items past the fifth are read over and dropped, and missing ones stay empty, which equals
      // the cut to five in AddWorkplaces.
      if (n < 5) entry.Items[n] = item;
      ++n;
      if (p < s.size() && s[p] == ',') ++p;
    }
    ++p;  // the inner closing bracket
    // the first item names a workplace when it is a whole number as written by the server
    const std::string_view first = entry.Items[0];
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), id);
    if (ec == std::errc() && end == first.data() + first.size() && !first.empty()) {
      char buf[24];
      const auto [written, ec2] = std::to_chars(buf, buf + sizeof buf, id);
      // The number is written back and compared, so "07", read as 7, gets no workplace. This
      // matches the comparison of texts in AddWorkplaces. The 24 bytes hold the longest int64_t,
      // 20 characters with its sign.
      entry.HasId = std::string_view(buf, written - buf) == first;
      entry.Id = id;
    }
    k.Entries.push_back(entry);
    if (p < s.size() && s[p] == ',') ++p;
  }
  // After the last entry only the outer closing bracket may be left. [[3],5] stops at the 5 and
  // goes to the full parse.
  if (p + 1 != s.size() || s[p] != ']') return false;  // an item that is no array
  found = true;
  OnePassReadWorkplaces(dataSet, context, k);
  for (const auto& entry : k.Entries)
    if (entry.HasId)
      if (const auto it = k.WorkplaceIndex.find(entry.Id); it != k.WorkplaceIndex.end()) k.Matched.push_back(it->second);
  // Sorted positions give the names in the order of the workplace list, each once. Entries for the
  // workplaces at positions 2, 0 and 2 leave 0 and 2.
  std::sort(k.Matched.begin(), k.Matched.end());
  k.Matched.erase(std::unique(k.Matched.begin(), k.Matched.end()), k.Matched.end());
  // only the first entry of a workplace listed twice gets its name
  for (uint32_t index : k.Matched)
    for (auto& entry : k.Entries)
      if (entry.HasId && entry.Id == k.Workplaces[index].Id) {
        entry.Name = int(index);
        break;
      }
  return true;
}

void OnePassAppendWorkplaces(TOnePassOut& out, const TWebRowCache& k) {
  out += ",\"aou\":[";
  for (size_t i = 0; i < k.Matched.size(); ++i) {
    if (i) out += ',';
    out += k.Workplaces[k.Matched[i]].Quoted;
  }
  out += "],\"aouvalues\":[";
  for (size_t i = 0; i < k.Entries.size(); ++i) {
    const auto& entry = k.Entries[i];
    out += i ? ",[" : "[";
    for (int j = 0; j < 5; ++j) {
      if (j) out += ',';
      // The second item gives way to the workplace's name, already quoted; an entry without a
      // match keeps its stored text. With workplace 3 named "Lab", [3,"","x"] becomes
      // ["3","Lab","x","",""].
      if (j == 1 && entry.Name >= 0) {
        out += k.Workplaces[size_t(entry.Name)].Quoted;
        continue;
      }
      // Plain quotes are enough here, because OnePassWorkplaces turned down every row whose items
      // carry a backslash.
      out += '"';
      out += entry.Items[j];
      out += '"';
    }
    out += ']';
  }
  out += ']';
}

void OnePassAppendInt(TOnePassOut& out, int64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out += std::string_view(buf, size_t(end - buf));
}

// A text the rows of one id share, made once per answer.
template <class TKey, class TMake>
const std::string& OnePassCached(std::unordered_map<TKey, std::string>& cache, const TKey& key, TMake make) {
  // The text is made only when the key is new; if making it throws, nothing is stored. The
  // reference stays good while the map grows, since an unordered_map does not move its elements.
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, make()).first;
  return it->second;
}

// A text of the row's safety data sheet, made once per sheet; "" without one.
template <class TMake>
void OnePassSheetText(TOnePassOut& out, std::unordered_map<int64_t, std::string>& cache,
                      const std::optional<int64_t>& sheet, TMake make) {
  // This test has to come first, since the functions passed in read the sheet number without
  // checking it.
  if (!sheet || *sheet <= 0) out += "\"\"";
  else out += OnePassCached(cache, *sheet, make);
}

const TRowScanMember* OnePassColumnMember(const TJsonRowScan& r, const RawUTF8& key) {
  // the aliases the column keys may use
  if (key == "url")
    if (const TRowScanMember* v = r.Find("bl")) return v;
  if (key == "sword")
    if (const TRowScanMember* v = r.Find("class")) return v;
  return r.Find(key);
}

void OnePassAppendColumn(TOnePassOut& out, const TWebRowCache::TColumn& column, TBasicData* dataSet, int64_t rowId,
                         TWebRowContext& context, TWebRowCache& k, const std::optional<int64_t>& sheet,
                         const std::optional<int64_t>& adr) {
  const TJsonRowScan& r = k.Scan;
  const LoadData list = dataSet ? dataSet->Table : ldNone;
  auto cell = [&](const RawUTF8& value, const RawUTF8& cellKey) {
    return TWebRowWriter::Quoted(StringToUTF8Text(
        TItemTexts::GetCellText(nullptr, value, context.Language, dataSet, list, cellKey, 0, rowId)));
  };
  // Once the key is out, the step has to write exactly one value, or the row is no longer JSON. An
  // exception in between does no harm to the answer, because AppendWebRow takes over only finished
  // rows.
  out += column.Member;
  switch (column.Step) {
    case TOnePassStep::Statements:
    case TOnePassStep::Precautions:
      if (const TRowScanMember* v = r.Find(column.Step == TOnePassStep::Statements ? "h" : "P"))
        OnePassAppendValue(out, *v);
      else out += "null";
      return;
    case TOnePassStep::TransportUN:
      if (!adr || *adr <= 0) {
        out += '0';
        return;
      }
      out += OnePassCached(k.TransportUNs, *adr, [&] {
        TADRInfo info;
        GetADRInfo(info, std::to_string(*adr));
        return info.UN.empty() ? std::string("0") : TWebRowWriter::Quoted(info.UN);
      });
      return;
    case TOnePassStep::SheetDate:
      OnePassSheetText(out, k.SheetDates, sheet, [&] {
        TMSDSFiles files;
        GetMSDSFiles(files, false, *sheet);
        return TWebRowWriter::Quoted(GetMSDSFileDate(files, 0));
      });
      return;
    case TOnePassStep::UseDate: {
      // Copied, because the text is also the key under which the formatted date is kept: rows with
      // the same stored date share one result, an unreadable date included.
      const std::string text(OnePassText(k, r.Find("datum_uziti")));
      out += OnePassCached(k.UseDates, text, [&] {
        const QDate d = QDate::fromString(QString::fromStdString(text), "yyyy-MM-dd");
        return TWebRowWriter::Quoted(d.isValid() ? DateToLangText(context.Language, d, context.Text) : RawUTF8());
      });
      return;
    }
    case TOnePassStep::Transport: out += adr && *adr > 0 ? "true" : "false"; return;
    case TOnePassStep::Card: out += "true"; return;
    case TOnePassStep::Package: {
      const std::string_view baleni = OnePassText(k, r.Find("baleni"));
      if (baleni.empty()) {
        out += "\"\"";
        return;
      }
      std::string& t = OnePassScratch(k);
      // Reading the unit may take another scratch text while this one is being filled, which works
      // because the deque keeps t in place.
      t.append(baleni).append(" ").append(OnePassText(k, r.Find("jn")));
      OnePassQuote(out, t);
      return;
    }
    case TOnePassStep::Storage: {
      std::string& joined = OnePassScratch(k);
      for (const auto& entry : k.Entries)
        if (!entry.Items[3].empty()) {
          if (!joined.empty()) joined += DisplayListSeparator;
          joined += entry.Items[3];
        }
      OnePassQuote(out, joined);
      return;
    }
    case TOnePassStep::Classification: {
      const std::string_view value = OnePassText(k, r.Find("class"));
      // The full parse uses the same map with the same quoted texts, so a value formatted by one
      // way serves the other.
      auto known = context.ClassTexts.find(value);
      if (known == context.ClassTexts.end()) {
        const RawUTF8 text(value);
        TScopedDataKeyContext english(context.EnglishClassNames);
        known = context.ClassTexts
                    .emplace(text, TWebRowWriter::Quoted(StringToUTF8Text(
                                       FormatDataValue(text, "class", ldClass, context.Language, context.Text))))
                    .first;
      }
      out += known->second;
      return;
    }
    case TOnePassStep::SheetLanguages:
      OnePassSheetText(out, k.SheetLanguages, sheet, [&] { return TWebRowWriter::Quoted(SheetLanguages(*sheet)); });
      return;
    case TOnePassStep::SheetExpiry:
      // The cell is made with the row ID of the first row that has this sheet and then reused for
      // later ones, so its text may depend only on the sheet.
      OnePassSheetText(out, k.SheetExpiries, sheet, [&] { return cell(std::to_string(*sheet), column.Key); });
      return;
    case TOnePassStep::Plain:
    case TOnePassStep::Cell: {
      std::string_view value;
      std::string id;
      if (column.Key == "id") {
        // "id" is the ID of the table row, not a member of the stored data; the full parse
        // overwrites such a member for the same reason.
        id = std::to_string(rowId);
        value = id;
      } else {
        value = OnePassText(k, OnePassColumnMember(r, column.Key));
      }
      if (column.Step == TOnePassStep::Cell) {
        out += cell(RawUTF8(value), column.Key);
      } else if (value == "null") {
        out += "\"\"";
      } else if (std::all_of(value.begin(), value.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        // Text of ASCII characters alone comes back unchanged from the conversion through QString,
        // so it is spared that cost.
        OnePassQuote(out, value);
      } else {
        OnePassQuote(out, StringToUTF8Text(Utf8ToQ(value)));  // as the cell text reads it
      }
      return;
    }
  }
}

// Appends one row read in one pass; false (with out as it may have been
// left) when the row is left to the full parse.
bool OnePassRow(TOnePassOut& out, std::string_view data, TBasicData* dataSet, int64_t rowId, TWebRowContext& context,
                TWebRowCache& k) {
  k.TextsUsed = 0;
  // A text the scan cannot read, or a row without members, is not judged here; the full parse
  // decides whether it is left out.
  if (!k.Scan.Read(data) || k.Scan.Members().empty()) return false;
  const TJsonRowScan& r = k.Scan;
  const TRowScanMember* name = r.Find("nazev_prod");
  const TRowScanMember* sheetMember = r.Find("bl");
  const TRowScanMember* unit = r.Find("jn");
  const TRowScanMember* package = r.Find("baleni");
  // public attachments are read with their own queries by the full parse
  if (!OnePassText(k, r.Find("addonpublic")).empty()) return false;
  bool found = false;
  if (!OnePassWorkplaces(dataSet, context, k, r.Find("aou"), found)) return false;
  // a fixed key with the member's value, or what stands for a missing one
  const auto fixed = [&out](const char* key, const TRowScanMember* m, const char* missing) {
    out += key;
    if (m) OnePassAppendValue(out, *m);
    else out += missing;
  };
  // From here on the row is written, so the cases left to the full parse are sorted out above. The
  // fixed members and their order have to equal those BuildWebRowParsed adds.
  out += "{\"id\":";
  OnePassAppendInt(out, rowId);
  fixed(",\"nazev_prod\":", name, "0");
  fixed(",\"msds\":", sheetMember, "0");
  out += ",\"addonbk\":[],\"addon\":[]";
  if (found) OnePassAppendWorkplaces(out, k);
  else out += ",\"aou\":[],\"aouvalues\":[]";
  fixed(",\"jn\":", unit, "\"\"");
  fixed(",\"baleni\":", package, "0");
  out += ",\"bcl\":";
  TWebRowWriter bcl;
  bcl.Number(QuantityToBaseUnit(OnePassText(k, unit), OnePassQuantity(k, package)));
  out += bcl.Text();
  if (!found) k.Entries.clear();
  std::optional<int64_t> sheet, adr;
  bool numbersRead = false;
  for (const auto& column : k.Columns) {
    // The sheet and transport numbers are read once per row, and only when there is a column at
    // all.
    if (!numbersRead) {
      sheet = OnePassRowNumber(k, sheetMember);
      adr = OnePassRowNumber(k, r.Find("adr"));
      numbersRead = true;
    }
    OnePassAppendColumn(out, column, dataSet, rowId, context, k, sheet, adr);
  }
  out += '}';
  return true;
}

// The answer's cache, its column steps made for the keys.
TWebRowCache& OnePassCache(TWebRowContext& context, const std::vector<RawUTF8>& keys) {
  if (!context.Cache) context.Cache = std::make_shared<TWebRowCache>();
  TWebRowCache& k = *context.Cache;
  // A context used with another list of keys gets new column steps, while the texts kept by ID
  // stay.
  if (!k.Ready || k.Keys != keys) OnePassPlan(k, keys);
  return k;
}

// Appends one row; false when the row is left out. prepared: the cache of
// OnePassCache for these keys.
bool AppendWebRow(std::string& out, std::string_view data, TBasicData* dataSet, int64_t rowId,
                  const std::vector<RawUTF8>& keys, TWebRowContext& context, TWebRowCache* prepared = nullptr) {
  TWebRowCache& k = prepared ? *prepared : OnePassCache(context, keys);
  if (k.OnePass) {
    // The row goes into its own buffer and not into out, so a try that stops halfway leaves
    // nothing behind in the answer.
    TOnePassOut row(k.RowText);
    try {
      if (OnePassRow(row, data, dataSet, rowId, context, k)) {
        out += row.Text();
        return true;
      }
    } catch (const std::exception&) {
      // the full parse below meets the same fault and reports it
    }
  }
  const std::string row = BuildWebRowParsed(data, dataSet, rowId, keys, context);
  out += row;
  // An empty text from the full parse marks a row that is left out; the caller uses the result to
  // take back its comma.
  return !row.empty();
}

// The rows of a register file as the table holds them, copied out under
// the database lock: ids and data texts, one after the other.
struct TWebRowSnapshot {
  std::vector<int64_t> Ids;
  std::vector<size_t> Ends;  // where each row's text ends in Texts
  std::string Texts;
  std::string_view Data(size_t row) const {
    // A row begins where the one before it ends. With Ends of 10, 10 and 15 the rows take bytes 0
    // to 10, none, and 10 to 15. The view holds as long as Texts is not changed.
    const size_t from = row ? Ends[row - 1] : 0;
    return std::string_view(Texts).substr(from, Ends[row] - from);
  }
};

TWebRowSnapshot ReadWebRowSnapshot(TBasicData* ds) {
  TWebRowSnapshot rows;
  // Only a guess for reserving room, so a count that has changed since does no harm; a negative
  // one is taken as 0.
  const auto expected = size_t(std::max<int64_t>(ds->RowCount.load(), 0));
  rows.Ids.reserve(expected);
  rows.Ends.reserve(expected);
  TSqlStatement st(ds->DB(), "select ID, Data from " + ds->TableName + " order by ROWID");
  while (st.Step()) {
    rows.Ids.push_back(st.ColumnInt64(0));
    rows.Texts += st.ColumnText(1);
    rows.Ends.push_back(rows.Texts.size());
  }
  return rows;
}

// The cores this process may run on (a service pinned to some has those).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Asks for the affinity mask of the calling thread. The fallback may report 0 cores when the
  // number is unknown, so both ways give at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Cores that answers may borrow for making their rows, shared by all
// requests: all usable ones but the request's own. Many requests at once
// leave none over, and then each makes its rows alone.
std::atomic<int> gFreeRowHelpers{UsableCores() - 1};

// Takes as many helpers as are free, up to the wanted number, without waiting: with 2 free and 3
// wanted it gives 2, with none free 0. The caller has to add the number back when its threads are
// done.
int TakeRowHelpers(int wanted) {
  int free = gFreeRowHelpers.load();
  while (free > 0) {
    const int take = std::min(free, wanted);
    // On failure another request changed the count first, or the weak exchange failed by chance;
    // free then holds the current value and the loop tries again.
    if (gFreeRowHelpers.compare_exchange_weak(free, free - take)) return take;
  }
  return 0;
}

// Rows below this many are made by the request's own thread.
constexpr size_t kRowsPerPart = 2048;
// Counts the part of the request's own thread too, so an answer borrows at most three helpers.
constexpr int kMostRowParts = 4;

// Appends the rows from first to last (exclusive), comma-separated, with a
// context and cache of the part's own; rows that fail are left out.
void AppendWebRowPart(std::string& out, const TWebRowSnapshot& rows, size_t first, size_t last, TBasicData* ds,
                      const std::vector<RawUTF8>& keys, TWebRowContext context) {
  // The context is a copy, but its cache is a shared pointer. Without the reset, parts running in
  // several threads could write to the same cache.
  context.Cache.reset();
  TWebRowCache& prepared = OnePassCache(context, keys);
  bool empty = true;
  for (size_t i = first; i < last; ++i) {
    // The comma goes in before it is known whether the row succeeds, so a row left out is cut off
    // together with its comma.
    const size_t mark = out.size();
    if (!empty) out += ',';
    if (AppendWebRow(out, rows.Data(i), ds, rows.Ids[i], keys, context, &prepared)) empty = false;
    else out.resize(mark);
  }
}

// The rows of "files" in their order. A large file is cut into parts of
// about equal text that helper threads make beside this one (each with the
// request's data-key context), while there are cores to spare.
void AppendWebRows(std::string& out, const TWebRowSnapshot& rows, TBasicData* ds, const std::vector<RawUTF8>& keys,
                   const TWebRowContext& context) {
  const size_t n = rows.Ids.size();
  // From 4096 rows on the work is shared: 4096 rows ask for one helper and 10000 for three. Below
  // that, or with no helper free, this thread makes all rows.
  const int helpers = n >= 2 * kRowsPerPart ? TakeRowHelpers(int(std::min<size_t>(kMostRowParts, n / kRowsPerPart)) - 1) : 0;
  if (helpers == 0) {
    AppendWebRowPart(out, rows, 0, n, ds, keys, context);
    return;
  }
  const int parts = helpers + 1;
  std::vector<size_t> bounds{0};
  for (int p = 1; p < parts; ++p) {
    // Parts are cut by the amount of text, not by the number of rows. The row whose end reaches
    // the target starts the next part. With Ends of 10, 90 and 100 and three parts, the targets 33
    // and 66 both fall on row 1, so the bounds are 0, 1, 1, 3 and the middle part is empty.
    const size_t target = rows.Texts.size() * size_t(p) / size_t(parts);
    const size_t at = size_t(std::lower_bound(rows.Ends.begin(), rows.Ends.end(), target) - rows.Ends.begin());
    bounds.push_back(std::clamp(at, bounds.back(), n));
  }
  bounds.push_back(n);
  const TDataKeyContext keyContext = GetDataKeyContext();
  // A part writes only to its own text and failure, and both vectors have their full size before a
  // thread starts, so no lock is needed.
  std::vector<std::string> texts(size_t(parts - 1));
  std::vector<std::exception_ptr> failures(size_t(parts - 1));
  const auto makePart = [&](int p) {
    try {
      const TScopedDataKeyContext scoped(keyContext);
      const size_t first = bounds[size_t(p)], last = bounds[size_t(p + 1)];
      std::string& text = texts[size_t(p - 1)];
      // a row's text comes out some 1.7 times the stored one
      if (last > first) text.reserve((rows.Ends[last - 1] - (first ? rows.Ends[first - 1] : 0)) * 2);
      AppendWebRowPart(text, rows, first, last, ds, keys, context);
    } catch (...) {
      // An exception that leaves a thread's function ends the whole process, so it is kept here
      // and thrown again after the join.
      failures[size_t(p - 1)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  // Room is made before the first thread starts. If growing the vector failed later, running
  // threads would be destroyed unjoined, which ends the process.
  threads.reserve(size_t(helpers));
  // The number of the next part without a thread; part 0 belongs to this one. If the thread for
  // part 2 of 4 cannot be started, the value stays at 2 and this thread makes parts 2 and 3
  // itself.
  int started = 1;
  try {
    for (; started < parts; ++started) threads.emplace_back(makePart, started);
  } catch (const std::system_error&) {
    // no thread to be had: this one makes the parts left over
  }
  std::exception_ptr own;
  const size_t start = out.size();
  try {
    AppendWebRowPart(out, rows, bounds[0], bounds[1], ds, keys, context);
  } catch (...) {
    // Held back as well, because the helpers work on local variables of this function and have to
    // be joined before it is left.
    own = std::current_exception();
  }
  // After a failure of its own the answer is lost anyway, so the leftover parts are not made.
  for (int p = started; p < parts && !own; ++p) makePart(p);
  for (std::thread& t : threads) t.join();
  // All borrowed helpers go back, also those whose thread never started, and this comes before a
  // held failure is thrown again, or they would be lost to later requests.
  gFreeRowHelpers += helpers;
  if (own) std::rethrow_exception(own);
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
  // The first part may have left out all its rows, so the comma depends on whether it wrote
  // anything.
  bool empty = out.size() == start;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (!empty) out += ',';
    out += text;
    empty = false;
  }
}

json FilesStart(int64_t id) {
  return json{{"status", 204}, {"rowcount", 0}, {"id", id}, {"lmd", ""}, {"name", ""}, {"rows", json::array()}};
}

// The keys of the configured web columns, in table order.
std::vector<RawUTF8> WebColumnKeys(TUlvekRestServer& server) {
  std::vector<RawUTF8> keys;
  const std::vector<int64_t> ids = WebSettingIds(server.GetWebSetting(ldWebColumns));
  auto ds = RegistryDataSet(ldWebColumns);
  if (ids.empty() || !ds) return keys;
  std::set<int64_t> wanted(ids.begin(), ids.end()), seen;
  TSqlStatement st(ds->DB(), "select ID, JsonGet(Data,'n') from " + ds->TableName + " order by ROWID");
  while (st.Step()) {
    const int64_t id = st.ColumnInt64(0);
    // Records are taken once per ID, and those without a key are passed over. Two records with
    // different IDs but the same key both stay; the column steps decide what a repeated key does.
    if (wanted.count(id) && seen.insert(id).second && !st.ColumnText(1).empty()) keys.emplace_back(st.ColumnText(1));
  }
  return keys;
}

TWebRowContext RowContextOf(TUlvekRestServer& server, const TRouteContext& c) {
  TWebRowContext r;
  r.Language = c.Language;
  r.Text = WebTextContext(c);
  r.EnglishClassNames = c.EnglishClassNames;
  // Parts made by helper threads call this too, each through its copy of the context, so the
  // server's LanguageName has to bear calls from several threads at once.
  r.LanguageName = [&server](const RawUTF8& code) { return server.LanguageName(code); };
  return r;
}

void RouteFiles(TUlvekRestServer& server, TRouteContext& c) {
  const int64_t id = WebParamId(c, "ID0");
  json head = FilesStart(id);
  bool unknown = false;
  const auto file = VisibleWebFile(server, c, id, &unknown);
  if (!file && !unknown) return;  // refused
  TBasicData* ds = file ? server.OpenFileData(c, id) : nullptr;
  if (ds) {
    head["status"] = 200;
    head["name"] = file->Name;
    head["lmd"] = ds->GetLastModifieddate(1);
  }
  const int64_t expected = ds ? ds->UpdateRowCount() : 0;
  // An unknown file gets the starting document with status 204. One that opened but has no rows
  // gets its name and stamp with a row count of 0.
  if (expected <= 0) return c.AnswerJson(DumpValue(head));
  // The status and row count lead the answer but are known at the end: they
  // get the room of the expected ones, and the answer moves only when they
  // differ.
  const auto lead = [](int status, int64_t count) {
    return "{\"status\":" + std::to_string(status) + ",\"rowcount\":" + std::to_string(count);
  };
  const std::string guess = lead(200, expected);
  std::string out;
  // Reserves some 512 bytes a row, but for no more than 100000 rows, about 51 MB, so that a large
  // count does not claim memory without bound.
  out.reserve(guess.size() + 256 + size_t(std::min<int64_t>(expected, 100000)) * 512);
  out.append(guess.size(), ' ');
  out += ",\"id\":" + DumpValue(head["id"]) + ",\"lmd\":" + DumpValue(head["lmd"]) + ",\"name\":" +
         DumpValue(head["name"]) + ",\"rows\":[";
  const std::vector<RawUTF8> keys = WebColumnKeys(server);
  const TWebRowContext context = RowContextOf(server, c);
  // The database lock is held only while the rows are copied out; their
  // texts are made without it, a large file's in parts by free cores.
  const TWebRowSnapshot rows = ReadWebRowSnapshot(ds);
  // Counts the rows copied from the table, including any that are later left out because they
  // cannot be made.
  const int64_t count = int64_t(rows.Ids.size());
  AppendWebRows(out, rows, ds, keys, context);
  out += "]}";
  out.replace(0, guess.size(), lead(count ? 200 : 204, count));
  c.AnswerJson(std::move(out));
}

void RouteRefresh(TUlvekRestServer& server, TRouteContext& c) {
  json doc = json{{"status", 200}, {"forcerefresh", false}, {"refresh", json::object()},
                  {"timestamp", 0},  {"columns", json::array()},  {"locale", "cs"}};
  try {
    doc["timestamp"] = QDateTime::currentSecsSinceEpoch();
    doc["verze"] = WebClientVersion(server);
    doc["columns"] = WebColumnsJSON(server, c.Language);
    doc["locale"] = server.LanguageName(c.Language);
    doc["forcerefresh"] = server.AgeForceRefresh();
    server.RecordActivity();
    const std::vector<TWebFileRow> files = ReadWebFileRows();
    const TWebExposure exposure = ReadWebExposure(server, files);
    json pairs = json::object();
    for (const TWebFileRow& f : files) {
      if (!exposure.ExposesFile(f) || !c.Session->MaySee(f.Company)) continue;
      TBasicData* ds = server.OpenFileData(c, f.Id);
      if (!ds) continue;
      const std::string key = std::to_string(f.Id);
      if (ds->UpdateRowCount() <= 0) {
        // -1 tells the client that the file is there but has no rows, apart from a file missing
        // from the list altogether.
        pairs[key] = -1;
        continue;
      }
      // a whole number stays a number; any other stamp becomes a text
      const RawUTF8 stamp = ds->GetLastModifieddate(1);
      int64_t n = 0;
      auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), n);
      if (ec == std::errc() && end == stamp.data() + stamp.size() && !stamp.empty()) pairs[key] = n;
      else pairs[key] = stamp;
    }
    // Has to be worked out before the next line moves the pairs away.
    doc["status"] = pairs.empty() ? 204 : 200;
    doc["refresh"] = std::move(pairs);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web route refresh: ") + e.what());
    // The answer goes out even after a failure, with the fields filled so far. "refresh" is then
    // still the empty object, since the pairs are handed over only at the end.
    doc["status"] = 400;
  }
  c.AnswerJson(DumpValue(doc));
}

void RouteEditItem(TUlvekRestServer& server, TRouteContext& c) {
  const int64_t fileId = WebParamId(c, "ID0"), rowId = WebParamId(c, "ID1");
  bool unknown = false;
  const auto file = VisibleWebFile(server, c, fileId, &unknown);
  if (!file && !unknown) return;  // refused
  const json value = WebValueDocument(c, true);
  TBasicData* ds = file ? server.OpenFileData(c, fileId) : nullptr;
  if (!ds || value.is_null() || rowId <= 0) return c.AnswerJson(kStatusNA);
  json row;
  {
    // The block ends the statement before the request to the central server begins, so it is not
    // kept open while that runs.
    TSqlStatement st(ds->DB(), "select Data from " + ds->TableName + " where ID=? limit 1");
    st.Bind({rowId});
    if (st.Step()) row = ParseStoredJSON(st.ColumnText(0));
  }
  if (!row.is_object() || row.empty()) return c.AnswerJson(kStatusNA);
  // The whole stored row is sent with only this member changed, so the other members go back as
  // they were read.
  row["aou"] = value;
  tState* state = AppState();
  RawUTF8 answer;
  const bool stored =
      RequestUpdateData(nullptr, ds->ServerName, state ? state->GetCustomerId() : RawUTF8(), answer, "A", 1,
                        RowNumberOf(FindMemberNoCase(row, "bl")).value_or(0), WebValueText(FindMemberNoCase(row, "prod_id")),
                        rowId, row);
  // stored: the central server answered "Ok" with the saved row
  const json saved = stored ? ParseJson<json>(answer, nullptr, false) : json();
  // Success needs both the call's result and an answer that parses to a non-empty list or object.
  // The route itself writes nothing to the local table.
  if (stored && (saved.is_array() || saved.is_object()) && !saved.empty()) return c.AnswerJson(kStatusOK);
  TUlvekLog::Family().Add(sllWarning, "web route edititem: the central server did not store row " +
                                          std::to_string(rowId) + " of " + ds->ServerName);
  c.AnswerJson(kStatusNA);
}

// Reads a flag from whatever type the client sends: a number counts unless it is 0, a text unless
// it is empty, whatever it says, and a list or object counts as set. Missing and null mean false.
bool EnClassOf(const json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}

void RouteUpdateSetting(TUlvekRestServer& server, TRouteContext& c) {
  const json doc = WebValueDocument(c, false);
  if (!doc.is_object()) return c.AnswerJson(kStatusNA);
  // All settings are replaced together, so a member missing from the document clears its setting
  // instead of keeping the old value.
  const RawUTF8 columns = WebValueText(FindMemberNoCase(doc, "webcolumns"));
  const RawUTF8 companies = WebValueText(FindMemberNoCase(doc, "webcompany"));
  const RawUTF8 files = WebValueText(FindMemberNoCase(doc, "webfile"));
  const json* enClass = FindMemberNoCase(doc, "ENClass");
  TUlvekHttpServer& owner = server.Owner();
  if (owner.SettingsWriter) {
    // the service: the server's record, saved by the service's timer
    owner.SettingsWriter(owner, ldWebColumns, columns);
    owner.SettingsWriter(owner, ldCompany, companies);
    owner.SettingsWriter(owner, ldFiles, files);
    owner.SettingsWriter(owner, 10, WebValueText(enClass));
    // Raised only after all four values are written, so that a save it sets off finds the new
    // settings complete.
    owner.SettingsChanged = true;
    return c.AnswerJson(kStatusOK);
  }
  const bool english = EnClassOf(enClass);
  // the settings belong to the main thread
  Synchronize([&] {
    TDataModul* module = DataModul;
    if (!module) return;
    TAppSetting& a = module->AppSetting;
    a.WebColumns = columns;
    a.WebCompany = companies;
    a.WebFile = files;
    a.EnClass = english;
    // Passes the class-name choice on to the data keys along with the unchanged workplace setting,
    // since both are set in one call.
    SetDataKeySettings(a.EnClass, a.AouPerson);
    if (TAllData* all = GetAllData()) all->SetLocalIni(AppSettingToJson(a), "ls");
  });
  c.AnswerJson(kStatusOK);
}

}  // namespace

// The handlers keep a reference to the server, so it has to outlive its routes.
void AddFileRoutes(TUlvekRestServer& server) {
  server.AddRoute("files", [&server](TRouteContext& c) { RouteFiles(server, c); });
  server.AddRoute("refresh", [&server](TRouteContext& c) { RouteRefresh(server, c); });
  server.AddRoute("edititem", [&server](TRouteContext& c) { RouteEditItem(server, c); });
  server.AddRoute("updatesetting", [&server](TRouteContext& c) { RouteUpdateSetting(server, c); });
}

// Makes one row by whichever way fits; an empty text means the row is left out. Passing the same
// context for further rows keeps the column steps and the shared texts.
std::string BuildWebRow(std::string_view data, TBasicData* dataSet, int64_t rowId, const std::vector<RawUTF8>& keys,
                        TWebRowContext& context) {
  std::string out;
  AppendWebRow(out, data, dataSet, rowId, keys, context);
  return out;
}

// Builds a row from a full parse and sets the result the one-pass way has to match. It serves the
// keys and shapes that way turns down, and the rows that failed there. A fault is logged and costs
// only this row, which comes back as an empty text.
std::string BuildWebRowParsed(std::string_view data, TBasicData* dataSet, int64_t rowId,
                              const std::vector<RawUTF8>& keys, TWebRowContext& context) {
  json row = ParseStoredJSON(data);
  if (!row.is_object() || row.empty()) return {};
  TRowMembers m;
  TRawUTF8ArrayArray workplaces;
  json cards = json::array();
  try {
    m.Add("id", std::to_string(rowId));
    const json* name = FindMemberNoCase(row, "nazev_prod");
    const json* sheet = FindMemberNoCase(row, "bl");
    const json* unit = FindMemberNoCase(row, "jn");
    const json* package = FindMemberNoCase(row, "baleni");
    m.Add("nazev_prod", name ? DumpValue(*name) : "0");
    m.Add("msds", sheet ? DumpValue(*sheet) : "0");
    // The empty lists hold the places of these four members; the workplace and attachment steps
    // fill them in later without changing the order.
    m.Add("addonbk", "[]");
    m.Add("addon", "[]");
    m.Add("aou", "[]");
    m.Add("aouvalues", "[]");
    m.Add("jn", unit ? DumpValue(*unit) : "\"\"");
    m.Add("baleni", package ? DumpValue(*package) : "0");
    TWebRowWriter bcl;
    bcl.Number(QuantityToBaseUnit(WebValueText(unit), QuantityOf(package)));
    m.Add("bcl", bcl.Take());
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, "web route files: row " + std::to_string(rowId) + ": " + e.what());
    return {};
  }
  try {
    // Both steps come before the columns, which read the workplace table for "avg_storage" and the
    // cards for "scarda".
    AddWorkplaces(row, dataSet, context, m, workplaces);
    AddAttachments(row, context, m, cards);
    // aliases the column keys may use
    if (const json* v = FindMemberNoCase(row, "bl")) row["url"] = *v;
    if (const json* v = FindMemberNoCase(row, "class")) row["sword"] = *v;
    if (const json* v = FindMemberNoCase(row, "h")) row["cllabel"] = *v;
    // The table's ID replaces one stored in the data, so that a configured "id" column shows the
    // real row.
    row["id"] = rowId;
    for (const RawUTF8& key : keys) AddColumnValue(key, row, dataSet, rowId, context, m, cards, workplaces);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, "web route files: row " + std::to_string(rowId) + ": " + e.what());
    return {};
  }
  size_t size = 2;
  // The 4 covers two quotes, the colon and the comma: "id":17, takes 2 + 2 + 4 = 8 characters. The
  // 2 at the start is for the braces.
  for (const auto& [key, value] : m.Items) size += key.size() + value.size() + 4;
  TWebRowWriter w;
  w.Reserve(size);
  w.BeginObject();
  for (const auto& [key, value] : m.Items) {
    w.Key(key);
    // The values are finished JSON, so they are written as they are; quoting them here would turn
    // lists and numbers into strings.
    w.Raw(value);
  }
  w.EndObject();
  return w.Take();
}

}  // namespace ulvek
