/*
 * Holds one record as a JSON document per language, fills it from the table's template and the
 * stored rows, and turns it into save or delete requests. Construction copies the template into
 * Records, then either replaces placeholders or overlays the loaded data. Send builds the rows and
 * passes them to Thread or, for local-only tables, leaves them in Payload. ApplyServerResult then
 * brings the answer, or that Payload, into the local tables. Pending names the operation until
 * ApplyServerResult, CheckHttpResult or CancelUpdate clears it.
 */
#include "server/RecordDocuments.h"

#include <cxxabi.h>

#include <QDate>
#include <QDateTime>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "data/base/ThreadMessages.h"
#include "data/files/FileUploads.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"
#include "server/LanguageLists.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(int64_t v) { return QString::number(v); }

// The demangler returns a malloc'ed buffer, so it is copied and then released with free; when
// demangling fails, the raw type name is used.
std::string TypeName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return out;
}

// The tables whose deleted rows take their files along.
// A save answer holds the row in every language it was sent in; a table kept
// in one language locally takes only that language's rows (and those valid for
// all), or the last language answered would replace the user's own.
RawUTF8 KeepLanguageRows(const RawUTF8& answer, const RawUTF8& language) {
  // An answer that does not parse is handed back unchanged, so the code applying it meets the
  // original text.
  json doc = ParseJson<json>(answer, nullptr, false);
  if (doc.is_discarded()) return answer;
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string wanted = upper(language);
  // With "CZ" wanted, rows marked cz, CZ or A stay and a DE row goes; a row without a textual lang
  // cannot be judged and stays too.
  auto keep = [&](const json& row) {
    if (!row.is_object()) return true;
    const auto it = row.find("lang");
    if (it == row.end() || !it->is_string()) return true;
    const std::string lang = upper(it->get<std::string>());
    return lang == wanted || lang == "A";
  };
  // false when every row of the table's object was left out
  auto filterTable = [&](json& table) {
    // The rows are found by position, as the third member of the table object whatever its key;
    // objects with fewer members are left alone.
    if (!table.is_object() || table.size() < 3) return true;
    auto it = std::next(table.begin(), 2);
    // The rows may be an array or a string containing one, and they are written back in the form
    // they came in.
    const bool text = it->is_string();
    json rows = text ? ParseJson<json>(it->get<std::string>(), nullptr, false) : *it;
    if (!rows.is_array() || rows.empty()) return true;
    json kept = json::array();
    for (auto& row : rows)
      if (keep(row)) kept.push_back(std::move(row));
    // This has to be read before kept is moved from on the next line.
    const bool any = !kept.empty();
    *it = text ? json(kept.dump()) : std::move(kept);
    return any;
  };
  // In an array, a table that lost its last row is removed; a single table object stays, with an
  // empty list of rows.
  if (doc.is_array()) {
    json tables = json::array();
    for (auto& table : doc)
      if (filterTable(table)) tables.push_back(std::move(table));
    doc = std::move(tables);
  } else {
    filterTable(doc);
  }
  return doc.dump();
}

// BuildRows gathers files to delete for these tables only.
bool HasRecordFiles(LoadData t) {
  return t == ldMSDS || t == ldDocTemplate || t == ldTemplate || t == ldAddon || t == ldDistributor;
}

// A document value as the text of an index column.
std::string IndexText(const json& v) {
  // Null gives an empty text instead of the word null, strings lose their JSON quotes, and other
  // values keep their JSON form.
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// A document value as a whole number; 0 when it is none.
int64_t IndexInt(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Casting a double outside the int64_t range is undefined, hence the size limit: 12.0 gives
    // 12, while 12.5 gives 0.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
    return 0;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    int64_t n = 0;
    // The number must take up the whole text: "42" gives 42, but "42a", " 42" and an empty text
    // give 0.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size()) return n;
  }
  return 0;
}

// A stored document: a JSON object with at least one member.
bool ReadDocument(std::string_view text, json& doc) {
  // Unreadable text parses to a discarded value, which is no object, so it is refused without an
  // exception.
  doc = ParseJson<json>(text, nullptr, false);
  return doc.is_object() && !doc.empty();
}

}  // namespace

TJSONData::TJSONData(QObject* owner) : QObject(owner) {
  OwnerName = owner ? owner->objectName() : QStringLiteral("nil");
}

TJSONData::TJSONData(QObject* owner, const RawUTF8& name, TMessageTargetPtr notifyWindow, bool perLanguage, int64_t id,
                     TBasicData* dataSet, const RawUTF8& schema)
    : TJSONData(owner) {
  DataSet = dataSet;
  Schema = schema;
  PerLanguage = perLanguage;
  ID = id;
  Name = name;
  // These fields must be set before Init runs, because it reads the data set, the language choice,
  // the name and the id.
  SetNewRecord(id == -1);
  AllData = dataSet ? dataSet->AllData : nullptr;
  Init(std::move(notifyWindow));
}

TJSONData* TJSONData::CreateFromJSON(QObject* owner, const RawUTF8& text) {
  auto* set = new TJSONData(owner);
  RawUTF8 t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  // Steps back over blanks before the closing bracket and removes one comma, so [{"a":1}, ]
  // becomes [{"a":1} ].
  if (!t.empty() && t.back() == ']') {
    size_t p = t.size() - 1;
    while (p > 0 && std::isspace(static_cast<unsigned char>(t[p - 1]))) --p;
    if (p > 0 && t[p - 1] == ',') t.erase(p - 1, 1);
  }
  const json v = ParseJson<json>(t, nullptr, false);
  // A lone object is treated as an array of one. Unparsable text also ends up here as one element,
  // which the object test below rejects, leaving Valid false.
  const json items = v.is_array() ? v : json::array({v});
  for (const auto& item : items)
    if (item.is_object() && !item.empty()) set->Records.push_back({item, {}});
  set->Valid = !set->Records.empty();
  return set;
}

TJSONData::~TJSONData() { ReleaseThread(); }

// The set itself is the owner key, which is what lets ReleaseThread end the thread through
// TerminateOwner(this).
void TJSONData::RegisterThread() {
  if (!Thread) return;
  if (TThreadPool* pool = ServerServices().Pool) pool->RegisterThread(Thread, this);
}

// Both calls that end the thread come before the reset, as the set cannot reach it afterwards.
// Without a pool the thread is still terminated directly.
void TJSONData::ReleaseThread() {
  if (!Thread) return;
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateOwner(this);
  Thread->Terminate();
  Thread.reset();
}

QStringList TJSONData::TableTexts() const {
  if (!DataSet) return {QStringLiteral("table: ")};
  return {"table: " + Q(DataSet->ServerName) + " " + Q(DataSet->TableName)};
}

EUlvekException TJSONData::Error(const QStringList& parts, TError code) const {
  return EUlvekException(parts, code, AllData, parent());
}

void TJSONData::Report(EUlvekException& e, bool show) const {
  e.Log();
  if (show && !Quiet) e.Show();
}

// Failures are reported here and leave Valid false, so whoever constructs a set has to test Valid.
// The thread is created before anything is loaded and can therefore exist in an invalid set.
void TJSONData::Init(TMessageTargetPtr notifyWindow) {
  notifyWindow_ = notifyWindow;
  const QString cls = ClassName;
  try {
    if (!DataSet || !AllData) throw std::invalid_argument("no data set");
    if (DataSet->Table != ldNone) {
      Thread = std::make_shared<THTTPStaticThread>(AllData, rkDb, 30000, -1);
      Thread->MessageId = WM_RECORD_SAVED;
      Thread->SetWindow(notifyWindow_);
      RegisterThread();
    }

    // the template row of the table (all register tables share "table")
    std::unique_ptr<TSQLUlvekTableDB> row;
    if (auto info = AllData->GetShared(ldTableInfo))
      row = info->Select({"n"}, "", qfLimit1, {"template"}, {RawUTF8(DefinitionName(DataSet->TableName))});
    if (!row || !row->HasRows()) {
      EUlvekException e = Error(QStringList{cls + ".Create", "Load Template fail"} + TableTexts(), Err_table_template);
      Report(e);
      return;
    }
    Template = RawUTF8(row->GetU(1, "template"));

    const auto columns = DataSet->Columns;
    // Several documents are kept only if the caller asked for them and a column has type code 2;
    // otherwise one record serves.
    MultiLanguage = false;
    if (PerLanguage && columns)
      for (const auto& c : *columns) MultiLanguage = MultiLanguage || c.TypeCode == 2;

    Records.clear();
    if (MultiLanguage) {
      for (const auto& language : LoadLanguageList(AllData, Name)) Records.push_back({json::object(), language.Code});
    } else {
      // LoadRecords looks up stored rows by exactly this value, so it has to agree with the
      // language assigned to them there.
      const RawUTF8 language = DataSet->HasFlag(rfLanguage) && AllData->State ? AllData->State->GetLanguage() : "A";
      Records.push_back({json::object(), language});
    }

    json document;
    if (!ReadDocument(Template, document)) {
      EUlvekException e = Error(QStringList{cls + ".Invalid_Template"} + TableTexts() + QStringList{"id: " + Q(ID)},
                                Err_table_template);
      Report(e, false);
      return;
    }
    // Set before the copy into the records, the fixed filter values reach each of them; a stored
    // document can still replace them later.
    if (columns) {
      const auto fields = FixedFilterFields(*columns);
      const auto values = FixedFilterValues(*columns);
      for (size_t i = 0; i < fields.size() && i < values.size(); ++i) document[fields[i]] = values[i];
    }
    for (auto& r : Records) r.Document = document;

    if (ID == -1) {
      // The number is shared across the loop, so all languages of a new record get the same one.
      RawUTF8 next;
      for (auto& r : Records) ReplacePlaceholders(r.Document, next);
      Valid = true;
      return;
    }

    State = LoadRecords();
    Valid = State == 0;
    if (State != 0) {
      // The load error is reported only while the server counts as available; Valid is already
      // false either way.
      if (CheckServerAvailable(parent(), Quiet)) {
        const TError code = State == 1 ? Err_Item_NotAvailable : State == 8 ? Err_invalid_json : Err_table_template;
        EUlvekException e =
            Error(QStringList{cls + ".ResolveEntryData"} + TableTexts() + QStringList{"id: " + Q(ID)}, code);
        Report(e);
      }
      return;
    }
    // keys that do not depend on the language stay equal in every record
    for (size_t i = 1; i < Records.size(); ++i) {
      // Record 0 is the source: a differing value in record 1 is overwritten, while keys of type 2
      // and 12 keep their own. Without column information the type is 0 and every key found in
      // record 0 is levelled.
      for (auto& [key, value] : Records[i].Document.items()) {
        const uint8_t type = columns ? ColumnByName(*columns, key).TypeCode : 0;
        if (type == 2 || type == 12) continue;
        auto first = Records[0].Document.find(key);
        if (first != Records[0].Document.end()) value = *first;
      }
    }
  } catch (const EUlvekException& e) {
    EUlvekException copy = e;
    Report(copy);
    Valid = false;
  } catch (const std::exception& e) {
    EUlvekException err = Error({cls, Q(TypeName(e)), QString::fromUtf8(e.what()),
                                 "Request: " + (DataSet ? Q(DataSet->TableName) : QString()) + " " + Q(ID)},
                                Err_connection_server);
    Report(err);
    Valid = false;
  }
}

// Walks objects and arrays recursively. Only a string that is a placeholder as a whole is
// replaced, so "No <#next>" stays as it is. The first number found is kept in next and reused for
// later placeholders.
void TJSONData::ReplacePlaceholders(json& value, RawUTF8& next) const {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "<#date>") {
      // s refers into value, so it must not be read after this assignment.
      value = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    } else if (s == "<#next>") {
      if (next.empty()) next = NextNumber();
      value = next;
    }
  } else if (value.is_structured()) {
    for (auto& item : value) ReplacePlaceholders(item, next);
  }
}

// Starts one above the last row id. For a TTableData it then counts up until no stored prod_id
// equals the number: with last id 41 and prod_id 42 taken, the result is 43.
RawUTF8 TJSONData::NextNumber() const {
  if (!DataSet) return "1";
  int64_t n = DataSet->GetLastRowID() + 1;
  if (dynamic_cast<TTableData*>(DataSet)) {
    // A failing query ends the search quietly, and the number reached so far is returned.
    try {
      DataSet->EnsureTable();
      const std::string sql =
          "select 1 from " + DataSet->TableName + " where cast(JsonGet(Data,'prod_id') as text)=? limit 1";
      while (DataSet->DB().Scalar(sql, {std::to_string(n)})) ++n;
    } catch (const ESqlError&) {
    }
  }
  return std::to_string(n);
}

uint8_t TJSONData::LoadRecords() {
  if (!DataSet) return 2;
  const bool languageRows = DataSet->HasFlag(rfLanguage);
  const std::string id = std::to_string(ID);
  std::unique_ptr<TSQLUlvekTableDB> rows;
  if (MultiLanguage && languageRows) {
    if (DataSet->HasFlag(rfLocalOnly)) {
      rows = DataSet->Select({"rowid"}, "", 0, {"data", "lang"}, {id});
    } else {
      // every language of the row, from the central server
      const RawUTF8 schema = Schema.empty() ? DataSet->GetRowSchema(ID) : Schema;
      rows = DataSet->SelectInLanguage({"id"}, false, "", schema, "ALL", "", 0, {"data", "lang"}, {id});
    }
  } else {
    rows = DataSet->SelectByID({"data", "lang"}, 0, ID);
    // The id of the returned row is adopted, so later saves and deletions address that row.
    if (rows && rows->HasRows()) ID = rows->GetID(1);
  }
  if (!rows) return 2;

  // every row is examined: rows valid for all languages are not kept by such tables
  const bool dropAll = DataSet->HasFlag(rfNoAllLanguage);
  std::vector<std::pair<RawUTF8, RawUTF8>> loaded;  // document text, language
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const RawUTF8 lang(rows->GetU(r, "lang"));
    if (dropAll && (lang == "A" || lang == "a")) continue;
    // Tables without rfLanguage get A whatever the column says, to match the single record Init
    // makes for them.
    loaded.emplace_back(RawUTF8(rows->GetU(r, "data")), languageRows ? lang : RawUTF8("A"));
  }
  // Rows skipped above count as missing: a record that exists only for all languages gives 2 in a
  // table that drops such rows, unless the request itself failed.
  if (loaded.empty()) return rows->Failed ? 1 : 2;

  const json tmpl = ParseJson<json>(Template, nullptr, false);
  // When the template's first key is "data", the stored document is nested whole under that key of
  // the first record instead of being merged; with several rows the last one stays.
  const bool dataKey = tmpl.is_object() && !tmpl.empty() && tmpl.begin().key() == "data";
  for (const auto& [text, language] : loaded) {
    json doc;
    // One unreadable row fails the whole load, even if other languages were already merged.
    if (!ReadDocument(text, doc)) return 8;
    if (dataKey) {
      if (!Records.empty()) Records[0].Document["data"] = std::move(doc);
      continue;
    }
    const int index = IndexOfLanguage(language);
    if (index < 0) continue;
    // the template decides the keys; stored keys it does not have are dropped
    for (auto& [key, value] : Records[index].Document.items()) {
      // A missing or null stored value leaves the template's default: template {"a":1,"b":2} with
      // stored {"a":5,"b":null,"c":9} gives {"a":5,"b":2}.
      auto it = doc.find(key);
      if (it != doc.end() && !it->is_null()) value = *it;
    }
  }
  return 0;
}

// The comparison is case-sensitive. The -1 for an unknown language can go straight to GetObject,
// which answers it with an empty object.
int TJSONData::IndexOfLanguage(const RawUTF8& language) const {
  for (size_t i = 0; i < Records.size(); ++i)
    if (Records[i].Language == language) return static_cast<int>(i);
  return -1;
}

json TJSONData::GetObject(int index) const {
  if (index < 0 || index >= Count()) return json::object();
  return Records[index].Document;
}

void TJSONData::SetObject(int index, const json& document) {
  if (index >= 0 && index < Count()) Records[index].Document = document;
}

json TJSONData::GetObjectL(const RawUTF8& language) const {
  if (!MultiLanguage) return GetObject(0);
  return GetObject(IndexOfLanguage(language));
}

void TJSONData::SetObjectL(const RawUTF8& language, const json& document) {
  if (!MultiLanguage) {
    SetObject(0, document);
    return;
  }
  // A language the set does not hold changes nothing; no record is added.
  for (auto& r : Records)
    if (r.Language == language) r.Document = document;
}

void TJSONData::SetValue(int index, const RawUTF8& key, const json& value) {
  // A missing key is added, while an index outside the set is ignored.
  if (index >= 0 && index < Count()) Records[index].Document[key] = value;
}

// Setting the flag forces ID to -1; clearing it leaves ID alone, so a real id has to be assigned
// separately.
void TJSONData::SetNewRecord(bool flag) {
  NewRecord = flag;
  if (flag) ID = -1;
}

void TJSONData::SetNotifyHandle(TMessageTargetPtr window) {
  notifyWindow_ = std::move(window);
  // A pending thread keeps its own window, which NotifyHandle then returns instead of the one
  // stored here.
  if (Thread && !std::dynamic_pointer_cast<THTTPPendingThread>(Thread)) Thread->SetWindow(notifyWindow_);
}

TMessageTargetPtr TJSONData::NotifyHandle() const {
  if (auto pending = std::dynamic_pointer_cast<THTTPPendingThread>(Thread)) return pending->PendingWindow();
  return notifyWindow_;
}

void TJSONData::SetThread(std::shared_ptr<THTTPStaticThread> thread) {
  // Releasing has to come first: after the assignment it would terminate the new thread and drop
  // it.
  ReleaseThread();
  Thread = std::move(thread);
  RegisterThread();
}

// --- saving -----------------------------------------------------------------

void TJSONData::BuildRows(uint8_t kind) {
  // Everything is emptied first, so a repeated call does not append to the rows or files of the
  // one before.
  Payload.clear();
  Files.clear();
  rows_.clear();
  Pending = kind;
  if (!DataSet) return;
  const bool deletion = kind == jpDelete;

  // For a local-only table Payload takes the place of a server answer, and ApplyServerResult hands
  // it to the thread to apply. The member rows_ stays empty because nothing is sent.
  if (DataSet->HasFlag(rfLocalOnly)) {
    // Taken once, so all rows of one operation carry the same time.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    json rows = json::array();
    auto row = [&](int64_t id, const json& doc, const RawUTF8& lang, int state) {
      json r = json::object();
      r["id"] = id;
      r["data"] = doc;
      r["lang"] = lang;
      r["lastmodifieddate"] = now;
      r["state"] = state;
      rows.push_back(std::move(r));
    };
    if (deletion) {
      // a table keyed by id and language loses the row in every language it holds
      TTexts languages;
      if (DataSet->IsMultiLang()) {
        try {
          DataSet->EnsureTable();
          TSqlStatement st(DataSet->DB(), "select distinct Lang from " + DataSet->TableName + " where ROWID=?");
          st.Bind(1, ID);
          while (st.Step()) languages.emplace_back(st.ColumnText(0));
        } catch (const ESqlError&) {
        }
      }
      // Without stored languages, or after a failed query, one row for A still goes out, so the
      // deletion is never empty.
      if (languages.empty()) languages.push_back("A");
      for (const auto& lang : languages) row(ID, GetObject(0), lang, 0);
    } else {
      // The new id is worked out before the loop so that the language versions share it: a last id
      // of 41 gives 42 in each row.
      const int64_t id = ID == -1 ? DataSet->GetLastRowID() + 1 : ID;
      const bool languageRows = DataSet->HasFlag(rfLanguage);
      for (const auto& r : Records) row(id, r.Document, languageRows ? r.Language : RawUTF8("A"), 1);
    }
    json payload = json::object();
    payload["table"] = DataSet->ServerName;
    payload["schema"] = "ulvek";
    payload["rows"] = std::move(rows);
    // Invalid UTF-8 in the user's text becomes a replacement character; the default handler would
    // throw and stop the save.
    Payload = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }

  const RawUTF8 schema = Schema.empty() ? DataSet->GetRowSchema(ID) : Schema;
  if (deletion) {
    if (HasRecordFiles(DataSet->Table)) {
      // The files of a deletion are collected from the id and the table; UploadsJSON belongs to
      // saves and is not read here.
      TFileUpload files;
      CollectUploadFiles(files, std::to_string(ID), DataSet->Table, ucDelete, AllData);
      Files = UploadsToJSON(files);
    }
    json r = json::object();
    r["t"] = DataSet->ServerName;
    r["s"] = schema;
    r["id"] = ID;
    r["state"] = 0;
    rows_.push_back(std::move(r));
  } else {
    // The text is copied and stays set after the save, so the editor has to empty it when the next
    // save carries no files.
    Files = UploadsJSON;
    // An integer key is enough for any table, a character key alone only for a TVisualData;
    // otherwise the index fields go out as an empty text and 0.
    const bool indexed =
        !DataSet->IndexIntKey.empty() || (dynamic_cast<TVisualData*>(DataSet) && !DataSet->IndexCharKey.empty());
    for (const auto& rec : Records) {
      std::string indexChar;
      int64_t indexInt = 0;
      if (indexed) {
        if (auto it = rec.Document.find(DataSet->IndexCharKey); it != rec.Document.end()) indexChar = IndexText(*it);
        if (auto it = rec.Document.find(DataSet->IndexIntKey); it != rec.Document.end()) indexInt = IndexInt(*it);
      }
      // built as values: the document and the index text are the user's data
      json r = json::object();
      r["t"] = DataSet->ServerName;
      r["s"] = schema;
      // A new record is sent with -1 here.
      r["id"] = ID;
      r["state"] = 1;
      // The document travels as the only element of an array, unlike in the local-only rows, where
      // it stands directly.
      r["data"] = json::array({rec.Document});
      r["lang"] = rec.Language;
      r["indexchar"] = indexChar;
      r["indexint"] = indexInt;
      rows_.push_back(std::move(r));
    }
  }
  // Payload is the row objects joined by commas without brackets and serves the error texts; the
  // request itself is made from rows_.
  for (const auto& r : rows_) {
    if (!Payload.empty()) Payload += ',';
    Payload += r.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

bool TJSONData::Update(bool wait) { return Send(jpSave, wait); }
bool TJSONData::Delete(bool wait) { return Send(jpDelete, wait); }

bool TJSONData::Send(uint8_t kind, bool wait) {
  const QString cls = ClassName;
  try {
    if (!DataSet) return false;
    // Comes before the availability check so that Pending is set even when nothing can be sent,
    // and CheckHttpResult can still name the operation.
    BuildRows(kind);
    if (DataSet->HasFlag(rfLocalOnly)) {
      // Without waiting nothing has been written at this point: the window gets the same message
      // as after a server save and has to call ApplyServerResult itself.
      if (wait) ApplyServerResult();
      else PostProgressMessage({}, notifyWindow_, WM_RECORD_SAVED, pkFinished);
      return true;
    }
    if (!Thread) return false;
    std::optional<json> upload;
    if (!Files.empty()) upload = ParseJson<json>(Files);
    const bool available = CheckServerAvailable(parent(), Quiet);

    if (auto pending = std::dynamic_pointer_cast<THTTPPendingThread>(Thread)) {
      pending->SetForcedTable(DataSet->ServerName);
      // The wait flag has no effect on a pending thread; true means only that it accepted the job.
      if (available) return pending->SendPendingItems("updatedata", rows_, upload) == rsOk;
      State = rsNA;
      pending->SetHTTPStatus(503);
      PostProgressMessage({}, pending->PendingWindow(), WM_PENDING_CALLBACK, pkFinished);
      return false;
    }

    if (!available) {
      // A waiting caller simply gets false. Otherwise the window hears of a finished request with
      // status 503, which ShowHttpFailure turns into the no-connection error.
      if (!wait) {
        State = rsNA;
        Thread->SetHTTPStatus(503);
        PostProgressMessage({}, notifyWindow_, WM_RECORD_SAVED, pkFinished);
      }
      return false;
    }
    const TRequestState state = Thread->SendRequestItems("updatedata", rows_, {}, upload, wait);
    // CheckHttpResult throws for a status other than 200; the handlers below report that, and the
    // result is false.
    if (wait) {
      if (state == rsOk) ApplyServerResult();
      else CheckHttpResult();
    }
    return state == rsOk;
  } catch (const EUlvekException& e) {
    EUlvekException copy = e;
    Report(copy);
  } catch (const std::exception& e) {
    EUlvekException err = Error(
        QStringList{cls + (kind == jpDelete ? ".Delete" : ".Update"), Q(TypeName(e)), QString::fromUtf8(e.what())} +
            TableTexts(),
        Err_connection_server);
    Report(err);
  }
  return false;
}

TRequestState TJSONData::GetRequestState() const {
  // A state set by this object goes before the thread's, so a send refused with rsNA is visible
  // although the thread never ran.
  if (State != 0) return static_cast<TRequestState>(State);
  return Thread ? Thread->GetRequestState() : rsOk;
}

int TJSONData::GetHttpStatus() {
  // Without a thread the last stored status is returned, which is 200 at the start.
  if (Thread) HttpStatus = Thread->GetHTTPStatus();
  return HttpStatus;
}

int TJSONData::ShowHttpFailure() {
  // Read before the check, because CheckHttpResult may overwrite HttpStatus, with 200 for a
  // local-only table.
  const int status = GetHttpStatus();
  try {
    CheckHttpResult();
  } catch (EUlvekException& e) {
    e.Log();
    e.Show();
  }
  return status;
}

void TJSONData::CheckHttpResult() {
  // The kind is kept for the messages while Pending and State are cleared before anything can
  // throw, so a failed request does not leave the set marked as busy.
  const uint8_t operation = Pending;
  Pending = jpNone;
  State = 0;
  // nothing is requested for a local-only table
  const bool local = DataSet && DataSet->HasFlag(rfLocalOnly);
  HttpStatus = local || !Thread ? 200 : Thread->GetHTTPStatus();
  const int status = HttpStatus;
  if (status == 200) return;
  const QString cls = ClassName;
  const QString answer = Thread ? Q(Thread->GetAnswer()) : QString();
  const QString head = QString(operation == jpDelete ? ".Delete" : ".Update") + " HttpError:" + Q(status);
  if (status == 503) throw Error({cls + head}, Err_no_connection);
  // Deletions are not told apart any further: 513, 514 and 515 give the connection error here too.
  if (operation == jpDelete)
    throw Error(QStringList{cls + head + " " + answer} + TableTexts() + QStringList{Q(Payload)}, Err_connection_server);
  switch (status) {
    case 513:
      throw Error({"ErrorSQL Sender: " + OwnerName + "," + cls + head + " " + answer,
                   "table: " + Q(DataSet ? DataSet->ServerName : RawUTF8{}) +
                       " LocalName:" + Q(DataSet ? DataSet->TableName : RawUTF8{}),
                   Q(Payload)},
                  Err_sql_server);
    case 514: throw Error({cls + head}, Err_upload_file);
    case 515: throw Error({cls + head}, Err_server_path);
    default:
      // 0 included: the request never reached the server
      throw Error(QStringList{"Sender: " + OwnerName + "," + cls + head + " " + answer} + TableTexts() +
                      QStringList{Q(Payload)},
                  Err_connection_server);
  }
}

// The status is not examined before applying, so call this only once the request is known to have
// succeeded.
void TJSONData::ApplyServerResult() {
  ReturnedIDs.clear();
  ChangedRows.clear();
  if (Thread) {
    const bool local = DataSet && DataSet->HasFlag(rfLocalOnly);
    try {
      const RawUTF8 language = DataSet && DataSet->State ? DataSet->State->GetLanguage() : RawUTF8();
      // Filtering is needed when several languages were sent but the local table is not keyed by
      // language. With CZ and DE records and the user working in CZ, the DE row is left out before
      // the answer is applied.
      if (local) Thread->ApplyAnswer(ldNone, Payload);
      else if (MultiLanguage && Count() > 1 && DataSet && !DataSet->IsMultiLang() && !language.empty())
        Thread->ApplyAnswer(ldNone, KeepLanguageRows(Thread->GetAnswer(), language));
      else Thread->ApplyAnswer();
      ChangedRows = Thread->GetUpdates();
      for (const auto& u : ChangedRows)
        if (u.ID > 0) ReturnedIDs.push_back(u.ID);
    } catch (const std::exception& e) {
      // A failure while applying is reported but not passed on; Pending and State are still
      // cleared below.
      EUlvekException err =
          Error(QStringList{QString(ClassName) + ".ApplyServerResult", QString::fromUtf8(e.what())} + TableTexts(),
                Err_connection_server);
      Report(err);
    }
    HttpStatus = local ? 200 : Thread->GetHTTPStatus();
  }
  Pending = jpNone;
  State = 0;
}

void TJSONData::CancelUpdate() {
  // With nothing pending the thread is left alone. Payload and the rows also survive a cancel,
  // until the next BuildRows.
  if (Pending == jpNone) return;
  if (Thread) Thread->Cancel();
  Pending = jpNone;
}

}  // namespace ulvek
