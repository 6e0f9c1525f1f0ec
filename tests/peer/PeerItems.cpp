// Saves of items: the safety-data-sheet library ("msds") and the item tables
// of the customers' register files. For a customer the stand-in has accounts
// of, a save needs a user with the edit right and never touches a central row
// (ids below FirstCustomerRowId); the sent record is merged into the stored
// one, and the file operations sent along ("upload") are carried out on the
// file store. The sample sheets' files are put into the store at start.

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

// The bit of the edit right in a user's "userlevel".
constexpr int64_t EditRightBit = 1 << 1;

// A member that is missing, or is not a string, reads as an empty string, and so does one of a
// value that is no object. Callers therefore treat "absent" and "empty" alike, as the owner
// defaults of the file operations do.
std::string TextMember(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A file name of an operation: one name, or a list of them.
std::vector<std::string> NamesOf(const json& v) {
  // Empty names and list entries that are not strings are dropped, so any other shape of value
  // gives an empty list and the operation then has nothing to do for that side.
  std::vector<std::string> names;
  if (v.is_string() && !v.get<std::string>().empty()) names.push_back(v.get<std::string>());
  if (v.is_array())
    for (const json& n : v)
      if (n.is_string() && !n.get<std::string>().empty()) names.push_back(n.get<std::string>());
  return names;
}

// Accepts one plain path component: "a..b.pdf" passes, while "", "..", "a/b" and "a\b" do not.
// File types and owners go through the same test, because they become parts of a file key just as
// names do.
bool SafeName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." &&
         name != "..";
}

}  // namespace

// Expects the table name already in lower case, since only the stored "filename" is lowered here.
// It takes DbMutex itself, so ItemSaveRefusal calls it before taking its own lock.
bool IsItemTable(TPeerServer::Impl& impl, const std::string& schema, const std::string& table) {
  if (table == "msds") return true;
  std::lock_guard g(impl.DbMutex);
  Stmt s(impl.Db, "select data from rows where tbl='files' and schema=?1 and state<>0");
  s.Bind(1, schema);
  while (s.Step()) {
    // Text that does not parse gives a discarded value instead of an exception, and TextMember
    // reads that as an empty name.
    const json d = json::parse(s.Text(0), nullptr, false);
    if (LowerASCII(TextMember(d, "filename")) == table) return true;
  }
  return false;
}

// Returns the reason to refuse the save, or an empty string when there is no objection. Rows of
// tables that hold no items also get the empty string, so this result says nothing about other
// rights they may need.
std::string ItemSaveRefusal(TPeerServer::Impl& impl, const json& env, const json& row) {
  if (!row.is_object() || !row.contains("t") || !row["t"].is_string()) return {};
  const std::string table = LowerASCII(row["t"].get<std::string>());
  const std::string schema = TextMember(row, "s");
  if (!IsItemTable(impl, schema, table)) return {};
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  std::lock_guard g(impl.DbMutex);
  {
    // customers without accounts here save as they always did
    Stmt known(impl.Db, "select count(*) from accounts where lic=?1");
    known.Bind(1, lic);
    if (!known.Step() || known.Int(0) == 0) return {};
  }
  // A missing or non-integer id counts as 0, which marks a new item. The range test below skips 0,
  // so new items pass it, but the reference schema is refused whatever the id.
  const int64_t id = row.contains("id") && row["id"].is_number_integer() ? row["id"].get<int64_t>() : 0;
  if (schema == ReferenceSchema || (id > 0 && id < FirstCustomerRowId)) return "central items are read-only";
  // the rights as the server keeps them, never as the request claims them
  Stmt account(impl.Db, "select row from accounts where lic=?1 and user=?2");
  account.Bind(1, lic).Bind(2, TextMember(env, "user"));
  if (!account.Step()) return "unknown user";
  const json r = json::parse(account.Text(0), nullptr, false);
  const json* level = r.is_object() && r.contains("data") && r["data"].is_object() && r["data"].contains("userlevel")
                          ? &r["data"]["userlevel"]
                          : nullptr;
  // The bit has the value 2: a level of 3 (binary 11) may edit, 5 (binary 101) may not. A level
  // that is missing or kept as text is refused as well.
  if (!level || !level->is_number_integer() || (level->get<int64_t>() & EditRightBit) == 0)
    return "the user may not edit items";
  return {};
}

// Changes the row in place: the first record in "data" becomes the stored record overlaid with the
// sent one, so fields the client left out survive the save. When there is no stored record to
// merge with, the row stays as sent.
void MergeStoredItem(TPeerServer::Impl& impl, json& row) {
  if (!row.is_object() || !row.contains("data") || !row["data"].is_array() || row["data"].empty() ||
      !row["data"][0].is_object())
    return;
  const int64_t id = row.contains("id") && row["id"].is_number_integer() ? row["id"].get<int64_t>() : 0;
  // A new item has no stored record yet.
  if (id <= 0) return;
  std::lock_guard g(impl.DbMutex);
  Stmt cur(impl.Db, "select data from rows where tbl=?1 and schema=?2 and id=?3 and lang=?4");
  cur.Bind(1, LowerASCII(TextMember(row, "t"))).Bind(2, TextMember(row, "s")).Bind(3, id);
  cur.Bind(4, row.contains("lang") && row["lang"].is_string() ? row["lang"].get<std::string>() : std::string("A"));
  if (!cur.Step()) return;
  json merged = json::parse(cur.Text(0), nullptr, false);
  if (!merged.is_object()) return;
  // The merge covers the top level only. Stored {"a":1,"b":2} with sent {"b":3} gives
  // {"a":1,"b":3}; a nested object or list is replaced whole, and a sent null is stored as null
  // rather than removing the key.
  for (const auto& [key, value] : row["data"][0].items()) merged[key] = value;
  row["data"][0] = std::move(merged);
}

// Works in three passes: read all operations, check that the needed files exist, then change the
// store. A refusal in the first two passes leaves the store untouched. Returns 0 when done or when
// nothing was sent, otherwise an error status with its reason in "why".
int ApplyItemFileOperations(TPeerServer::Impl& impl, const json& env, std::string& why) {
  if (!env.contains("upload") || !env["upload"].is_array()) return 0;
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  struct TOp {
    std::string Cmd, Typ, Owner, OldOwner;
    std::vector<std::string> From, To;
  };
  std::vector<TOp> ops;
  for (const json& o : env["upload"]) {
    TOp op{TextMember(o, "cmd"),
           TextMember(o, "typ"),
           TextMember(o, "lic"),
           TextMember(o, "olic"),
           NamesOf(o.is_object() && o.contains("uf") ? o["uf"] : json()),
           NamesOf(o.is_object() && o.contains("nf") ? o["nf"] : json())};
    // Unknown commands are passed over without failing the save.
    if (op.Cmd != "a" && op.Cmd != "r" && op.Cmd != "d" && op.Cmd != "c") continue;
    // The order of the two defaults matters: the old owner falls back to the owner already filled
    // in. With neither sent, both are the customer of the envelope.
    if (op.Owner.empty()) op.Owner = lic;
    if (op.OldOwner.empty()) op.OldOwner = op.Owner;
    // The type has no default, so an operation without "typ" is refused here.
    bool safe = SafeName(op.Typ) && SafeName(op.Owner) && SafeName(op.OldOwner);
    for (const auto* names : {&op.From, &op.To})
      for (const std::string& n : *names) safe = safe && SafeName(n);
    if (!safe) {
      why = "bad file operation";
      return 403;
    }
    // a copy reads the customer's own files or the reference data's, never another customer's
    if (op.Cmd == "c" && op.OldOwner != lic && op.OldOwner != ReferenceSchema) {
      why = "the files to copy belong to another customer";
      return 403;
    }
    ops.push_back(std::move(op));
  }
  // Held across both the check and the changes, so another holder of this mutex cannot remove a
  // file between the two.
  std::lock_guard g(impl.FilesMutex);
  auto key = TPeerServer::Impl::FileKey;
  // checked first: a missing file stores nothing
  for (const TOp& op : ops) {
    // Uploads are looked up under the envelope's customer, not under the operation's owner, which
    // only names where the file ends up.
    if (op.Cmd == "a" || op.Cmd == "r") {
      for (const std::string& n : op.To)
        if (!impl.Files.count(key(TPeerServer::UploadType, lic, n))) {
          why = "the file " + n + " was not uploaded";
          return 514;
        }
    } else if (op.Cmd == "c") {
      for (const std::string& n : op.From)
        if (!impl.Files.count(key(op.Typ, op.OldOwner, n))) {
          why = "the file " + n + " cannot be copied";
          return 515;
        }
    }
  }
  std::set<std::string> changed;
  for (const TOp& op : ops) {
    if (op.Cmd == "a" || op.Cmd == "r") {
      // The old files go first. In the reverse order, a replacement that keeps its file name would
      // be deleted right after it was stored.
      if (op.Cmd == "r")
        for (const std::string& n : op.From) {
          impl.Files.erase(key(op.Typ, op.Owner, n));
          changed.insert(key(op.Typ, op.Owner, n));
        }
      for (const std::string& n : op.To) {
        const std::string uploaded = key(TPeerServer::UploadType, lic, n), stored = key(op.Typ, op.Owner, n);
        auto up = impl.Files.find(uploaded);
        // The upload is used up by this: its content moves to the final key and its own entry is
        // erased, so both keys count as changed.
        impl.Files[stored] = std::move(up->second);
        impl.Files.erase(up);
        changed.insert({uploaded, stored});
      }
    } else if (op.Cmd == "d") {
      // Deleting a file that is not there is no error, which is why the checking pass has no case
      // for "d".
      for (const std::string& n : op.From) {
        impl.Files.erase(key(op.Typ, op.Owner, n));
        changed.insert(key(op.Typ, op.Owner, n));
      }
    } else {
      // Source and target names pair up by position, and a source without a partner keeps its
      // name: "uf" [a, b] with "nf" [x] gives x and b.
      for (size_t i = 0; i < op.From.size(); ++i) {
        const std::string& to = i < op.To.size() ? op.To[i] : op.From[i];
        const std::string content = impl.Files[key(op.Typ, op.OldOwner, op.From[i])];
        impl.Files[key(op.Typ, op.Owner, to)] = content;
        changed.insert(key(op.Typ, op.Owner, to));
      }
    }
  }
  // Runs after the last operation and once for each key, so a key touched several times is handled
  // in its final state; erased keys are included.
  for (const std::string& k : changed) impl.KeepFile(k);
  return 0;
}

// Picks the sample documents by their "table" member. Sample files that are not JSON objects are
// skipped, since the list also holds other kinds of text.
void LoadSampleSheetFiles(TPeerServer& server) {
  for (const TSampleFile& f : SampleFiles()) {
    const json doc = json::parse(f.Text, nullptr, false);
    if (doc.is_object() && TextMember(doc, "table") == "addon" && doc.contains("rows")) {
      // the attachments kept in the store (file type 0), named after them
      for (const json& r : doc["rows"]) {
        const json data = r.is_object() ? r.value("data", json::object()) : json::object();
        const std::string name = data.is_object() ? data.value("fname", std::string()) : std::string();
        // An attachment without "filetyp" counts as type 0 and gets a file too.
        if (data.is_object() && data.value("filetyp", 0) == 0 && SafeName(name))
          server.PutFile("addon", TextMember(doc, "schema"), name, "%PDF-1.4\n% sample attachment " + name + "\n%%EOF\n");
      }
      continue;
    }
    if (!doc.is_object() || TextMember(doc, "table") != "msds" || !doc.contains("rows")) continue;
    const std::string owner = TextMember(doc, "schema");
    for (const json& r : doc["rows"]) {
      if (!r.is_object() || !r.contains("data") || !r["data"].is_object() || !r["data"].contains("files")) continue;
      json files = r["data"]["files"];
      // The list of files may be an array or the JSON text of one; both end up as an array here,
      // and anything else is skipped.
      if (files.is_string()) files = json::parse(files.get<std::string>(), nullptr, false);
      if (!files.is_array()) continue;
      for (const json& e : files) {
        if (!e.is_array() || e.empty() || !e[0].is_string() || !SafeName(e[0].get<std::string>())) continue;
        // a small stand-in of the sheet, named after it
        server.PutFile("msds", owner, e[0].get<std::string>(),
                       "%PDF-1.4\n% sample sheet " + e[0].get<std::string>() + "\n%%EOF\n");
      }
    }
  }
}

}  // namespace ulvek::peer
