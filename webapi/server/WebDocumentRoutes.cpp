#include "webapi/server/WebDocumentRoutes.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "hazard/MsdsFiles.h"
#include "hazard/Workplaces.h"
#include "modules/cards/CardReports.h"
#include "modules/cards/SafetyCardData.h"
#include "modules/reportdata/IlnoSheetData.h"
#include "modules/transport/CMRReports.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataKeyScope.h"
#include "server/DataModule.h"
#include "server/FileTransfer.h"
#include "server/ItemFiles.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebPaths.h"
#include "webapi/server/WebRouteSupport.h"

namespace ulvek {
namespace {

using djson = nlohmann::ordered_json;

// Sheets and attachments below this ID are the central server's reference rows.
constexpr int64_t kFirstOwnDocumentId = 2000000;

// A whole positive number of a path piece; 0 for anything else.
int64_t DocumentPieceId(const std::string& text) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v > 0 ? v : 0;
}

// A number of a stored value: a number, a text of one, or either in brackets.
int64_t DocumentValueId(const djson& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    return DocumentPieceId(s);
  }
  if (v.is_array() && v.size() == 1) return DocumentValueId(v[0]);
  return 0;
}

struct TDocumentFile {
  int64_t Id = 0;
  int64_t Company = 0;
  RawUTF8 Name;  // the server table name of the file's items
};

// The register files of the files table (all, or the one ID).
std::vector<TDocumentFile> DocumentFiles(int64_t onlyId = 0) {
  std::vector<TDocumentFile> out;
  TAllData* all = ServerServices().AllData;
  TBasicData* files = all ? all->GetObject(ldFiles) : nullptr;
  if (!files) return out;
  std::string sql = "select ID, JsonGet(Data,'filename'), JsonGet(Data,'no') from " + files->TableName;
  if (onlyId > 0) sql += " where ID=?";
  TSqlStatement st(files->DB(), sql);
  if (onlyId > 0) st.Bind({onlyId});
  while (st.Step()) {
    TDocumentFile f;
    f.Id = st.ColumnInt64(0);
    f.Name = std::string(st.ColumnText(1));
    const std::string no(st.ColumnText(2));
    f.Company = DocumentPieceId(no);
    if (!f.Name.empty()) out.push_back(std::move(f));
  }
  return out;
}

// A file the server exposes, by the rule of every web route (its file and company settings).
bool FileExposed(TUlvekRestServer& server, const TDocumentFile& f) {
  TWebFileRow row;
  row.Id = f.Id;
  row.Company = f.Company;
  row.FileName = f.Name;
  return ReadWebExposure(server, ReadWebFileRows()).ExposesFile(row);
}

// A file the session may read: exposed, and its company is one of the session's.
bool FileVisibleTo(TUlvekRestServer& server, const TRouteContext& c, const TDocumentFile& f) {
  return c.Session && c.Session->MaySee(f.Company) && FileExposed(server, f);
}

// The data folder of the server (the web client's folder lies in it).
QString DocumentDataFolder(TUlvekRestServer& server) { return QDir::cleanPath(server.WebFolder() + "/..") + "/"; }

// True when the path is an existing file inside "msds" or "addon" of the data
// folder, after links are resolved.
bool InsideAttachmentFolders(const QString& dataFolder, const QString& path) {
  const QString file = QFileInfo(path).canonicalFilePath();
  if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
  for (const char* folder : {"msds", "addon"}) {
    const QString root = QFileInfo(dataFolder + folder).canonicalFilePath();
    if (!root.isEmpty() && file.startsWith(root + '/')) return true;
  }
  return false;
}

// The end of every document route: the file, or 404 with the HTML header
// and no body; the PDF folder's clean-up after a report.
void AnswerDocument(TUlvekRestServer& server, TRouteContext& c, const QString& path, bool report) {
  if (path.isEmpty() || !server.ReturnFile({}, c, path)) c.AnswerFailure(404);
  if (report) server.CleanWebCache(path);
}

// The answer of a stored file: inside the attachment folders only.
QString ConfinedPath(TUlvekRestServer& server, const TRouteContext& c, const QString& path) {
  if (path.isEmpty()) return {};
  if (InsideAttachmentFolders(DocumentDataFolder(server), path)) return QFileInfo(path).canonicalFilePath();
  TUlvekLog::Family().Add(sllWarning, "web route " + c.Route + ": a stored path outside the attachment folders refused");
  return {};
}

// The data-key switches of a request: its server's English class names and
// the register file it reads.
TDataKeyContext RequestKeyContext(const TRouteContext& c, LoadData table) {
  TDataKeyContext k = GetDataKeyContext();
  k.EnClass = c.EnglishClassNames;
  k.RegisterTable = table;
  return k;
}

class TDocumentRoutes {
 public:
  explicit TDocumentRoutes(TUlvekRestServer& server) : server_(server) {}

  void Msds(TRouteContext& c);
  void Addon(TRouteContext& c);
  void Scard(TRouteContext& c) { ReportRoute(c, [&](const TDocumentFile& f) { return BuildCard(c, f); }); }
  void Adr(TRouteContext& c) { ReportRoute(c, [&](const TDocumentFile& f) { return BuildAdr(c, f); }); }
  void Ilno(TRouteContext& c) { ReportRoute(c, [&](const TDocumentFile& f) { return BuildIlno(c, f); }); }

 private:
  // The register file of ID0 when the session may read it; answers 404 (no
  // such file here) or 403 (another company's) otherwise.
  std::optional<TDocumentFile> RequestFile(TRouteContext& c);
  // The data set of the file, with the file's owner as the request's company.
  TBasicData* FileItems(TRouteContext& c, const TDocumentFile& f);
  // True when an item of a file the session may read names the document:
  // the column of the rows that meet the condition (both program text, the
  // values bound) passes the test.
  bool VisibleItemNames(TRouteContext& c, const std::string& column, const std::string& condition,
                        const TSqlParams& params, const std::function<bool(std::string_view)>& names);
  // The common frame of the report routes: the file of ID0 checked, the
  // report built (an empty path: nothing), the answer, the clean-up.
  void ReportRoute(TRouteContext& c, const std::function<QString(const TDocumentFile&)>& build);
  // The item row of ID1 (its name) and the file's data set; none without either.
  std::unique_ptr<TSQLUlvekTableDB> RequestedItem(TRouteContext& c, const TDocumentFile& f, TBasicData*& items);
  QString BuildCard(TRouteContext& c, const TDocumentFile& f);
  QString BuildAdr(TRouteContext& c, const TDocumentFile& f);
  QString BuildIlno(TRouteContext& c, const TDocumentFile& f);
  // A new file name in the PDF folder.
  QString NewPdfName();
  // Exports a filled report; empty after a failure (logged).
  QString ExportPdf(TRouteContext& c, TReportPreview& p);

  TUlvekRestServer& server_;
};

std::optional<TDocumentFile> TDocumentRoutes::RequestFile(TRouteContext& c) {
  const int64_t id = DocumentPieceId(c.Param("ID0"));
  const std::vector<TDocumentFile> files = id > 0 ? DocumentFiles(id) : std::vector<TDocumentFile>{};
  // a file this server does not expose is no file here
  if (files.empty() || !FileExposed(server_, files.front())) {
    c.AnswerFailure(404);
    return std::nullopt;
  }
  if (!c.AllowCompany(files.front().Company)) return std::nullopt;
  return files.front();
}

TBasicData* TDocumentRoutes::FileItems(TRouteContext& c, const TDocumentFile& f) {
  TBasicData* items = server_.OpenFileData(c, f.Id);
  c.Company = f.Company;
  return items;
}

bool TDocumentRoutes::VisibleItemNames(TRouteContext& c, const std::string& column, const std::string& condition,
                                       const TSqlParams& params, const std::function<bool(std::string_view)>& names) {
  for (const TDocumentFile& f : DocumentFiles()) {
    if (!FileVisibleTo(server_, c, f)) continue;
    TBasicData* items = FileItems(c, f);
    if (!items) continue;
    TSqlStatement st(items->DB(), "select " + column + " from " + items->TableName + " where " + condition);
    st.Bind(params);
    while (st.Step())
      if (names(st.ColumnText(0))) return true;
  }
  return false;
}

QString TDocumentRoutes::NewPdfName() {
  const QString folder = server_.PdfFolder();
  QDir().mkpath(folder);
  return folder + QString::fromStdString(server_.Owner().ServerId) + NewGUIDText() + QStringLiteral(".pdf");
}

QString TDocumentRoutes::ExportPdf(TRouteContext& c, TReportPreview& p) {
  // the error workbook names the program's own session: not for a browser
  if (p.HasError) {
    TUlvekLog::Family().Add(sllWarning, "web route " + c.Route + ": the report failed");
    return {};
  }
  const QString file = NewPdfName();
  try {
    p.ExportWorkbook(file, TPreviewOutput::pfPdf);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, "web route " + c.Route + ": PDF export: " + e.what());
    QFile::remove(file);
    return {};
  }
  return QFileInfo(file).isFile() ? file : QString();
}

void TDocumentRoutes::Msds(TRouteContext& c) {
  const int64_t id = DocumentPieceId(c.Param("ID0"));
  // a reference sheet is anyone's with the right; an own one only through an item of a visible file
  const std::string text = std::to_string(id);
  if (id <= 0 || (id >= kFirstOwnDocumentId &&
                  !VisibleItemNames(c, "ID", "cast(JsonGet(Data,'bl') as text) in (?,?)", {text, "[" + text + "]"},
                                    [](std::string_view) { return true; })))
    return c.AnswerFailure(404);
  TMSDSFiles files;
  GetMSDSFiles(files, false, id);
  if (files.empty()) return c.AnswerFailure(404);
  const TMSDSFileRecord& first = files.front();
  QString path;
  if (first.filetyp != 0) {
    path = ConfinedPath(server_, c, QString::fromStdString(first.file));
  } else {
    const RawUTF8 owner = id < kFirstOwnDocumentId ? RawUTF8(CommonFileOwner) : AppState()->GetCustomerId();
    const QString name = QString::fromStdString(first.file);
    if (IsPlainFileName(name))
      path = ConfinedPath(server_, c,
                          GetAttachmentFile(7, TFileValues{first.file, owner, id}, nullptr, name,
                                            DocumentDataFolder(server_) + QString::fromStdString(FileTypeName(7))));
  }
  AnswerDocument(server_, c, path, false);
}

void TDocumentRoutes::Addon(TRouteContext& c) {
  const int64_t id = DocumentPieceId(c.Param("ID0"));
  if (id <= 0) return c.AnswerFailure(404);
  // an attachment is fetched only for an item of a visible file that lists it as public
  const auto listsIt = [id](std::string_view value) {
    const djson v = ParseJson<djson>(value, nullptr, false);
    if (v.is_discarded()) return DocumentPieceId(std::string(value)) == id;
    if (!v.is_array()) return DocumentValueId(v) == id;
    for (const djson& item : v)
      if (DocumentValueId(item) == id) return true;
    return false;
  };
  if (!VisibleItemNames(c, "JsonGet(Data,'addonpublic')", "instr(cast(JsonGet(Data,'addonpublic') as text), ?) > 0",
                        {std::to_string(id)}, listsIt))
    return c.AnswerFailure(404);
  TAllData* all = ServerServices().AllData;
  TBasicData* addons = all ? all->GetObject(ldAddon) : nullptr;
  const auto rows = addons ? addons->SelectByID({"fname", "filetyp"}, 0, id) : nullptr;
  if (!rows || rows->RowCount() < 1) return c.AnswerFailure(404);
  const RawUTF8 fname(rows->GetU(1, "fname"));
  const int64_t filetyp = DocumentPieceId(std::string(rows->GetU(1, "filetyp")));
  QString path;
  if (filetyp != 0) {
    path = ConfinedPath(server_, c, QString::fromStdString(fname));
  } else if (IsPlainFileName(QString::fromStdString(fname))) {
    path = ConfinedPath(server_, c,
                        GetAttachmentFile(6, TFileValues{fname, AppState()->GetCustomerId(), id}, nullptr,
                                          QString::fromStdString(fname),
                                          DocumentDataFolder(server_) + QString::fromStdString(FileTypeName(6))));
  }
  AnswerDocument(server_, c, path, false);
}

void TDocumentRoutes::ReportRoute(TRouteContext& c, const std::function<QString(const TDocumentFile&)>& build) {
  QString pdf;
  bool refused = false;
  try {
    const std::optional<TDocumentFile> file = RequestFile(c);
    refused = !file;
    if (file) pdf = build(*file);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, "web route " + c.Route + ": " + e.what());
    pdf.clear();
  }
  if (refused) return server_.CleanWebCache();
  AnswerDocument(server_, c, pdf, true);
}

std::unique_ptr<TSQLUlvekTableDB> TDocumentRoutes::RequestedItem(TRouteContext& c, const TDocumentFile& f,
                                                                 TBasicData*& items) {
  const int64_t rowId = DocumentPieceId(c.Param("ID1"));
  items = rowId > 0 ? FileItems(c, f) : nullptr;
  auto rows = items ? items->SelectByID({"nazev_prod"}, 0, rowId) : nullptr;
  if (!rows || rows->RowCount() < 1) return nullptr;
  return rows;
}

QString TDocumentRoutes::BuildCard(TRouteContext& c, const TDocumentFile& file) {
  TBasicData* items = nullptr;
  const auto rows = RequestedItem(c, file, items);
  if (!rows) return {};
  const int64_t rowId = rows->GetID(1);
  const TScopedDataKeyContext keys(RequestKeyContext(c, items->Table));
  TAouList workplaces;
  GetAouList(workplaces, items->Table, c.Language, rowId);
  TSafetyCardRequest request;
  request.Workplace = JoinAouNames(workplaces);
  request.FirstAid = JoinAouFA(workplaces);
  request.Profile = "ULVEK";
  request.Check = false;
  request.Items = items->Table;
  request.FirstAidSet = true;
  request.PPE = {true, true, false, true, true, false, false, false};  // G, R, O, E
  request.Category = 0;
  request.Date = QDate::currentDate();
  TSafetyCardContext context;
  context.CompanyId = c.Company;
  context.CustomerId = AppState() ? AppState()->GetCustomerId() : RawUTF8();
  context.Language = c.Language;
  context.Text = DesktopTextContext();
  context.Text.Language = c.Language;
  context.ItemFormat = DataModul ? static_cast<int>(DataModul->AppSetting.ItemFormat) : 0;
  if (c.Company > 0) context.LogoFile = GetCompanyImageFile(nullptr, 5, true, c.Company);
  const std::unique_ptr<TJSONData> document = CreateSafetyCardData(*rows, request, context);
  const QString templatePath = document ? server_.TemplatePath(QStringLiteral("safetycard.xlsx"), c.Language) : QString();
  if (templatePath.isEmpty()) return {};
  TReportPreview p(nullptr, QStringLiteral("ADR"), nullptr, true, QStringLiteral("adr"), {}, c.Language);
  p.SetCompany(c.Company);
  CreateSafetyCardPreview(p, *document, templatePath, rows->GetString(1, rows->IDHidden() ? 0 : 1));
  return ExportPdf(c, p);
}

QString TDocumentRoutes::BuildAdr(TRouteContext& c, const TDocumentFile& file) {
  TBasicData* items = nullptr;
  const auto rows = RequestedItem(c, file, items);
  if (!rows) return {};
  const int64_t rowId = rows->GetID(1);
  const TScopedDataKeyContext keys(RequestKeyContext(c, items->Table));
  const std::unique_ptr<TJSONData> adr(GetItemAdrInfo(nullptr, std::nullopt, items, rowId));
  std::vector<djson> records;
  for (int i = 0; adr && i < adr->Count(); ++i) records.push_back(adr->GetObject(i));
  const QString templatePath =
      records.empty() ? QString() : server_.TemplatePath(QStringLiteral("adrform.xlsx"), c.Language);
  if (templatePath.isEmpty()) return {};
  TReportPreview p(nullptr, QStringLiteral("ADR"), nullptr, true, QStringLiteral("adr"), {}, c.Language);
  p.SetCompany(c.Company);
  CreateADRPreview(p, records, *rows, items->Table, templatePath);
  return ExportPdf(c, p);
}

QString TDocumentRoutes::BuildIlno(TRouteContext& c, const TDocumentFile& file) {
  // the client escapes the code once more than the path needs
  std::string code;
  const int64_t waste = PercentDecode(c.Param("ID1"), code) && !code.empty() ? WasteIDByCode(code) : -1;
  TBasicData* items = waste > 0 ? FileItems(c, file) : nullptr;
  if (!items) return {};
  const TScopedDataKeyContext keys(RequestKeyContext(c, items->Table));
  RawUTF8 product;
  const int64_t rowId = DocumentPieceId(c.Param("ID2"));
  if (rowId > 0)
    if (const auto row = items->SelectByID({"prod_id"}, 0, rowId); row && row->RowCount() > 0)
      product = std::string(row->GetU(1, "prod_id"));
  RawUTF8 answer;
  RequestILNOData(product, std::to_string(c.Company), file.Name, product.empty() ? "all" : "", c.Language,
                  waste, nullptr, answer);
  if (!answer.empty() && answer.front() == '[') answer.erase(0, 1);
  if (!answer.empty() && answer.back() == ']') answer.pop_back();
  const djson parsed = ParseJson<djson>(answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("result")) return {};
  int images = 0;
  const std::unique_ptr<TJSONData> document = BuildILNOSheet(answer, QString(), 0, images);
  const QString templatePath = document ? server_.TemplatePath(QStringLiteral("ilno.xlsx"), c.Language) : QString();
  if (templatePath.isEmpty()) return {};
  TReportPreview p(nullptr, QStringLiteral("ILNO"), nullptr, true, QStringLiteral("ilno"), {}, c.Language);
  p.SetCompany(c.Company);
  TAllData* all = ServerServices().AllData;
  const auto title = all ? all->GetTranslations({"cmb_ilno"}, 0, c.Language) : nullptr;
  PrepareILNOPreview(p, answer, title ? title->LookupString("cmb_ilno", "n", "t2") : QString(), 0, c.Language);
  CreateILNOPreview(p, *document, templatePath, 0);
  return ExportPdf(c, p);
}

}  // namespace

int64_t WasteIDByCode(const RawUTF8& code) {
  TAllData* all = ServerServices().AllData;
  TBasicData* waste = all ? all->GetObject(ldWaste) : nullptr;
  if (!waste || code.empty()) return -1;
  const auto rows = waste->SelectIDs({"code"}, 0, {code});
  return rows && rows->RowCount() > 0 ? rows->GetID(1) : -1;
}

void AddDocumentRoutes(TUlvekRestServer& server) {
  auto routes = std::make_shared<TDocumentRoutes>(server);
  server.AddRoute("msds", [routes](TRouteContext& c) { routes->Msds(c); });
  server.AddRoute("addon", [routes](TRouteContext& c) { routes->Addon(c); });
  server.AddRoute("scard", [routes](TRouteContext& c) { routes->Scard(c); });
  server.AddRoute("adr", [routes](TRouteContext& c) { routes->Adr(c); });
  server.AddRoute("ilno", [routes](TRouteContext& c) { routes->Ilno(c); });
  server.AddRoute("ilno2", [routes](TRouteContext& c) { routes->Ilno(c); });
}

}  // namespace ulvek
