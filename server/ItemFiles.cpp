/*
 * Finds the local copies of templates, attachments and company images, starts transfers for files
 * that are not on disk, and answers questions about template rows. A request becomes a local path
 * first; in most lookups a file already there is returned, otherwise a transfer thread is created
 * and handed to the pool. Callers that do not wait get an empty text even though the transfer was
 * started, so empty does not by itself mean failure. GetItemFile joins both halves: it picks the
 * name by the template's language, compares hashes and fetches stale copies again, one thread at a
 * time for each path.
 */
#include "server/ItemFiles.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <memory>
#include <mutex>

#include "data/base/ThreadMessages.h"
#include "data/codec/Digests.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonDepth.h"
#include "server/FileTransfer.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"

namespace ulvek {
namespace {

// These numbers travel as typeIndex to TypeFilePath and StartFileDownload, so they have to agree
// with the numbering used there.
constexpr int TypeTemplate = 3;
constexpr int TypeWatermark = 4;
constexpr int TypeLogo = 5;
constexpr int TypeDistributorLogo = 9;
constexpr int TypeDocTemplate = 11;

RawUTF8 DataFolder(const TServerServices& s) {
  return s.AllData && s.AllData->State ? s.AllData->State->TempPath : RawUTF8{};
}

// The documents of a table's rows (with their ids), read under the database lock.
std::vector<std::pair<int64_t, nlohmann::ordered_json>> RowDocuments(TBasicData* ds,
                                                                     std::optional<int64_t> id = std::nullopt) {
  // Rows come in ID order, so callers that stop at the first match get the one with the lowest ID.
  std::vector<std::pair<int64_t, nlohmann::ordered_json>> rows;
  if (!ds) return rows;
  try {
    // A table name cannot be bound as a parameter and is joined into the text; the id is bound.
    std::string sql = "select ID, Data from " + ds->TableName;
    if (id) sql += " where ID = ?";
    sql += " order by ID";
    TSqlStatement st(ds->DB(), sql);
    if (id) st.Bind(1, TSqlValue(*id));
    while (st.Step()) {
      // Parsing without exceptions lets one malformed document be skipped instead of ending the
      // whole read.
      auto doc = ParseJson<nlohmann::ordered_json>(st.ColumnText(1), nullptr, false);
      if (doc.is_object()) rows.emplace_back(st.ColumnInt64(0), std::move(doc));
    }
  } catch (const std::exception&) {
    // An error halfway drops the rows read so far, so callers do not decide on part of a table.
    rows.clear();
  }
  return rows;
}

// Strings come without quotes and other values as JSON text, so the number 5 gives "5". A missing
// member and a null both give an empty text and cannot be told apart.
std::string Member(const nlohmann::ordered_json& doc, const char* name) {
  auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Compares whole parts of a list separated by semicolons: "12" is found in "5;12" but not in
// "112;13". Empty parts are skipped, so an empty owner matches nothing.
bool OwnerIn(const std::string& owner, const RawUTF8& owners) {
  size_t p = 0;
  while (p <= owners.size()) {
    size_t e = owners.find(';', p);
    // The last part has no semicolon and ends with the text; p then moves to one past the size,
    // which ends the loop.
    if (e == std::string::npos) e = owners.size();
    if (e > p && owners.compare(p, e - p, owner) == 0) return true;
    p = e + 1;
  }
  return false;
}

// The file name with "_" and the language before its extension (appended
// when it has none); unchanged for an empty language.
QString LanguageFileName(const QString& fileName, const QString& language) {
  if (language.isEmpty()) return fileName;
  const qsizetype dot = fileName.lastIndexOf('.');
  // A dot in first place does not count as an extension: "list.docx" with "EN" gives
  // "list_EN.docx", but ".cfg" gives ".cfg_EN".
  if (dot <= 0) return fileName + '_' + language;
  return fileName.left(dot) + '_' + language + fileName.mid(dot);
}

}  // namespace

QString BuildFilePath(const QStringList& parts) { return JoinPath(parts); }

namespace {

// Registers a transfer thread under its owner; with wait, waits for its
// answer and removes it again. Without a registry nobody keeps the thread
// alive, so it is waited for in any case.
template <class TThread>
QString RunTransfer(const TServerServices& s, std::shared_ptr<TThread> t, const QObject* owner, bool wait) {
  // The pool gets its own shared pointer, which lets the thread object outlive this call when
  // nobody waits.
  if (s.Pool) s.Pool->RegisterThread(t, owner);
  if (!wait) {
    if (!s.Pool) t->WaitResult();
    return {};
  }
  // The answer is copied out before the thread is removed, and the local pointer keeps the object
  // alive until then.
  const RawUTF8 answer = t->WaitResult();
  if (s.Pool) s.Pool->TerminateProcess(t.get());
  return QString::fromStdString(answer);
}

}  // namespace

QString UploadFile(const QString& filePath, int /*typeIndex*/, const QObject* owner, bool wait,
                   TMessageTargetPtr window, int64_t tag) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return {};
  return RunTransfer(s, std::make_shared<TUploadThread>(s.AllData, filePath, tag, window, false), owner, wait);
}

QString StartFileDownload(int typeIndex, const TFileValues& values, bool wait, TMessageTargetPtr window,
                          const QObject* owner, const QString& localPath) {
  const TServerServices s = ServerServices();
  // A type without a name is refused here, before a thread exists.
  if (!s.AllData || localPath.isEmpty() || FileTypeName(typeIndex).empty()) return {};
  auto t = std::make_shared<TDownloadThread>(s.AllData, false, window, localPath,
                                             FileRequest(typeIndex, values.File, values.Owner, values.Id.value_or(0)));
  return RunTransfer(s, std::move(t), owner, wait);
}

QString DownloadTypeFile(int typeIndex, const RawUTF8& fileName, const RawUTF8& fileOwner, bool wait,
                         TMessageTargetPtr window, const QObject* owner) {
  // No look at the disk is taken here, unlike in GetAttachmentFile: a transfer is started even
  // when the file is already there.
  const QString path = TypeFilePath(DataFolder(ServerServices()), typeIndex, QString::fromStdString(fileName));
  if (path.isEmpty()) return {};
  return StartFileDownload(typeIndex, TFileValues{fileName, fileOwner, std::nullopt}, wait, std::move(window), owner,
                           path);
}

QString GetAttachmentFile(int typeIndex, const TFileValues& values, const QObject* owner,
                          const QString& displayFileName, const QString& folder) {
  // The name is joined to the folder as it stands, so it must not carry a path of its own.
  if (!IsPlainFileName(displayFileName) || folder.isEmpty()) return {};
  const QString path = IncludeTrailingDelimiter(folder) + displayFileName;
  // An existing file is accepted by its name; its content is not compared with the server's.
  if (QFileInfo(path).isFile()) return path;
  return StartFileDownload(typeIndex, values, true, nullptr, owner, path);
}

// The result says whether path can be used now. Without wait a started download also returns
// false, because its answer is still empty. On the early exits path keeps the caller's value,
// except when the stored file name is rejected.
bool GetDocTemplateFile(const QObject* owner, int typeIndex, bool wait, QString& path, int64_t templateId) {
  if (typeIndex != TypeDocTemplate) return false;
  const TServerServices s = ServerServices();
  if (!s.AllData) return false;
  TBasicData* ds = s.AllData->GetObject(ldDocTemplate);
  // A null data set gives no rows, so the use of ds further down is reached only when it exists.
  const auto rows = RowDocuments(ds, templateId);
  if (rows.empty()) return false;
  const RawUTF8 file = Member(rows.front().second, "file");
  const QString local = TypeFilePath(DataFolder(s), TypeDocTemplate, QString::fromStdString(file));
  if (local.isEmpty()) {
    path.clear();  // a row whose file name would leave the folder gives no file
    return false;
  }
  if (QFileInfo(local).isFile()) {
    path = local;
    return true;
  }
  path = StartFileDownload(TypeDocTemplate, TFileValues{file, ds->GetRowSchema(templateId), std::nullopt}, wait,
                           nullptr, owner, local);
  return !path.isEmpty();
}

QString GetCompanyImageFile(const QObject* owner, int typeIndex, bool wait, int64_t companyId) {
  if (companyId < 1) return {};
  const TServerServices s = ServerServices();
  if (!s.AllData || !s.AllData->State) return {};
  tState& state = *s.AllData->State;
  // Stays null for the distributor logo, which has no reload flag and is therefore looked up on
  // each call.
  std::atomic<bool>* flag = nullptr;
  const char* suffix = nullptr;
  switch (typeIndex) {
    case TypeWatermark:
      flag = &state.ReloadWatermark;
      suffix = "_watermark.png";
      break;
    case TypeLogo:
      flag = &state.ReloadLogo;
      suffix = "_logo.png";
      break;
    case TypeDistributorLogo: suffix = "_dlogo.png"; break;
    default: return {};
  }
  // A cleared flag ends the call before the disk is looked at. It is cleared below when a waited
  // download brings nothing, which spares a request for a missing image on later calls until the
  // flag is set again.
  if (flag && !flag->load()) return {};
  // Company 7 with the logo type gives "7_logo.png".
  const RawUTF8 name = std::to_string(companyId) + suffix;
  const QString local = TypeFilePath(DataFolder(s), typeIndex, QString::fromStdString(name));
  if (local.isEmpty()) return {};
  if (QFileInfo(local).isFile()) return local;
  const QString answer =
      StartFileDownload(typeIndex, TFileValues{name, state.GetCustomerId(), std::nullopt}, wait, nullptr, owner, local);
  // a download under way may still bring the file: only a finished lookup decides
  if (flag && wait) *flag = !answer.isEmpty();
  return answer;
}

RawUTF8 TemplateLanguage(const QString& fileName, const RawUTF8& fileOwner) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return {};
  const std::string name = fileName.toStdString();
  // An unknown template and one without a language both give an empty text; GetItemFile then adds
  // the requested language to the name.
  for (const auto& [id, doc] : RowDocuments(s.AllData->GetObject(ldTemplate)))
    if (Member(doc, "n") == name && Member(doc, "lic") == fileOwner) return Member(doc, "lng");
  return {};
}

RawUTF8 TemplateOwner(const QString& name, const QString& secondName, const RawUTF8& owner) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return {};
  const std::string n1 = name.toStdString(), n2 = secondName.toStdString();
  bool common = false;
  for (const auto& [id, doc] : RowDocuments(s.AllData->GetObject(ldTemplate))) {
    const std::string n = Member(doc, "n");
    // Rows without a name are passed over, since an empty second name would otherwise match them.
    if (n.empty() || (n != n1 && n != n2)) continue;
    const std::string lic = Member(doc, "lic");
    // The owner is compared as one whole text here, not as a list as in HasOwnTemplate. A match
    // returns at once, while a common template is only remembered, so the own one wins whatever
    // the row order.
    if (!owner.empty() && lic == owner) return owner;
    if (lic == CommonFileOwner) common = true;
  }
  return common ? RawUTF8(CommonFileOwner) : RawUTF8();
}

bool HasOwnTemplate(const QString& name) {
  const TServerServices s = ServerServices();
  if (!s.AllData || !s.AllData->State || name.isEmpty()) return false;
  // The customer id is treated as a list separated by semicolons, and a template of one of its
  // parts is enough.
  const RawUTF8 owners = s.AllData->State->GetCustomerId();
  const std::string n1 = name.toStdString(), n2 = AddFileNameSuffix(name, QStringLiteral("CZ")).toStdString();
  for (const auto& [id, doc] : RowDocuments(s.AllData->GetObject(ldTemplate))) {
    const std::string n = Member(doc, "n");
    if ((n == n1 || n == n2) && OwnerIn(Member(doc, "lic"), owners)) return true;
  }
  return false;
}

RawUTF8 TemplateHash(const QString& name, const QString& secondName, const RawUTF8& owners, const RawUTF8& language) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return {};
  const std::string n1 = name.toStdString(), n2 = secondName.toStdString();
  for (const auto& [id, doc] : RowDocuments(s.AllData->GetObject(ldTemplate))) {
    const std::string n = Member(doc, "n");
    if (n.empty() || (n != n1 && n != n2) || !OwnerIn(Member(doc, "lic"), owners)) continue;
    const std::string lng = Member(doc, "lng");
    // Languages exclude a row only when both sides name one. A request for "EN" takes rows with
    // "EN", "A" or no language and skips "CZ"; an empty request takes them all.
    if (!language.empty() && !lng.empty() && lng != "A" && lng != language) continue;
    return Member(doc, "hash");
  }
  return {};
}

// Answers true when there is nothing to compare with: no data set, an empty table or a failed
// query. GetItemFile deletes copies that are not current, so this keeps local files while the
// template list is unavailable.
bool IsTemplateCurrent(const QString& file, const QString& name, const QString& secondName, const RawUTF8& hash,
                       const RawUTF8& owners, const RawUTF8& language) {
  const TServerServices s = ServerServices();
  TBasicData* ds = s.AllData ? s.AllData->GetObject(ldTemplate) : nullptr;
  if (!ds) return true;
  try {
    if (ds->DB().Scalar("select count(*) from " + ds->TableName).value_or("0") == "0") return true;
  } catch (const std::exception&) {
    return true;
  }
  const std::string h = hash.empty() ? FileMD5(file) : hash;
  // Without a hash for the file nothing can be confirmed, so it counts as not current.
  if (h.empty()) return false;
  const std::string stored = TemplateHash(name, secondName, owners, language);
  // The equal length has to be checked first, because std::equal takes its length from h and would
  // read past a shorter stored text. Letter case is ignored, so "9aF" equals "9Af".
  return !stored.empty() && stored.size() == h.size() &&
         std::equal(h.begin(), h.end(), stored.begin(),
                    [](char a, char b) { return std::toupper((unsigned char)a) == std::toupper((unsigned char)b); });
}

namespace {

// Report threads of the web server may ask for one template at once. The
// one that comes first checks and fetches the local copy; the others wait for
// it and then find the file, instead of fetching or removing it beside it.
class TLocalFileTurn {
 public:
  explicit TLocalFileTurn(const QString& path) : mutex_(MutexOf(path)), lock_(*mutex_) {}

 private:
  static std::shared_ptr<std::mutex> MutexOf(const QString& path) {
    static std::mutex guard;
    static std::map<QString, std::shared_ptr<std::mutex>> byPath;
    // The guard covers the map lookup alone. Waiting for a path's own mutex happens after it is
    // released, so a long download does not hold up other paths.
    std::lock_guard<std::mutex> g(guard);
    auto& m = byPath[path];
    if (!m) m = std::make_shared<std::mutex>();
    return m;
  }
  // The order of these two members matters: the mutex must be set before the lock takes it, and on
  // destruction the lock is released before the pointer.
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace

QString GetItemFile(const QObject* owner, const QString& fileName, const QString& language, const RawUTF8& fileOwner,
                    TMessageTargetPtr window, int mode, const QString& fallbackLanguage) {
  const TServerServices s = ServerServices();
  const RawUTF8 dataFolder = DataFolder(s);
  if (!s.AllData || dataFolder.empty() || !IsPlainFileName(fileName)) return {};
  const QString ownerText = QString::fromStdString(fileOwner);
  const bool common = fileOwner == CommonFileOwner;
  // The owner becomes part of the local path and has to be a plain name; the common owner is left
  // out of the path instead.
  if (!common && !IsPlainFileName(ownerText)) return {};
  QString lang = language, fallback = fallbackLanguage;
  // at most: the language, a stale copy fetched again, the fallback language
  for (int round = 0; round < 4; ++round) {
    const RawUTF8 templateLanguage = TemplateLanguage(fileName, fileOwner);
    // A template marked "A" keeps one name for every language; otherwise "list.docx" with "EN" is
    // looked for as "list_EN.docx".
    const QString localName = templateLanguage == "A" ? fileName : LanguageFileName(fileName, lang);
    const QString path = TypeFilePath(dataFolder, TypeTemplate, localName, common ? QString() : ownerText);
    if (path.isEmpty()) return {};
    // Held to the end of the round, so check, removal and a waited download form one step. Leaving
    // the round by continue releases it before the next one locks; the same path would otherwise
    // block itself, as std::mutex is not recursive.
    const TLocalFileTurn turn(path);
    if (QFileInfo(path).isFile()) {
      // The hash is left empty, so the file's own MD5 is computed and compared with the stored
      // one.
      if (IsTemplateCurrent(path, localName, fileName, {}, fileOwner, lang.toStdString())) {
        if (mode == 0 && window) {
          // told as a finished download would be
          TThreadProgressInfo info;
          info.Text = path.toStdString();
          info.Caption = info.Text;
          info.Kind = pkFinished;
          info.Position = 100;
          info.Total = 100;
          info.Percent = 100;
          info.State = rsOk;
          PostProgressInfo(window, WM_DOWNLOAD_NOTIFICATION, info);
        }
        return path;
      }
      // stale: fetched again without a fallback, or used as it is when it cannot go
      if (!QFile::remove(path)) return path;
      fallback.clear();
      continue;
    }
    const QString answer = StartFileDownload(
        TypeTemplate, TFileValues{localName.toStdString(), fileOwner, std::nullopt}, mode == 1, window, owner, path);
    // Only mode 1 waits for the answer, so only there does an empty one mean that the file did not
    // come. Clearing the fallback after its use limits it to a single try.
    if (mode == 1 && answer.isEmpty() && !fallback.isEmpty()) {
      lang = fallback;
      fallback.clear();
      continue;
    }
    return answer;
  }
  return {};
}

}  // namespace ulvek
