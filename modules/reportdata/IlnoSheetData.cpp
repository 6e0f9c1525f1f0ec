/*
 * Gets a waste-identification answer from the server and turns it into a filled report preview. An
 * answer comes either from RequestILNOData, which waits for it, or from a job started by
 * SendILNORequest, which tells a window; both send the same body. BuildILNOSheet reduces the
 * answer to one flat document, and CreateILNOPreview hands its members to the template.
 * PrepareILNOPreview must run before CreateILNOPreview, which takes the sheet name from the title
 * set there. The result of a "list" answer goes through ParseILNOList instead, and its records are
 * then narrowed by code, company and file.
 */
#include "modules/reportdata/IlnoSheetData.h"

#include <QDate>
#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "modules/reportdata/EnvironmentReportData.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "modules/transport/CMRReports.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "server/RecordDocuments.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Applies to the waiting request alone; the pending job is given the two values below instead.
constexpr int kIlnoTimeoutMs = 30000;
constexpr int kIlnoPollMs = 500;
constexpr int kIlnoPolls = 100000;

// Without a program state the request still goes out, with an empty "lic".
RawUTF8 IlnoCustomer() {
  const tState* state = GetState();
  return state ? state->GetCustomerId() : RawUTF8();
}

// Numbers may arrive as JSON numbers or as texts: 21, 21.0 and " 21 " all give 21. Null, lists,
// objects and texts that are no number give 0, so 0 also stands for "unreadable".
int64_t IlnoId(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return static_cast<int64_t>(v.get<double>());
  if (v.is_string()) return TextToInt64Def(TrimUTF8(v.get<std::string>()), 0);
  return 0;
}

// Texts are returned before dump() is reached, because dump() would put them in quotes. The number
// 21 becomes "21", and a list or object becomes its JSON.
RawUTF8 IlnoText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// The answer as an object: a leading "[" and a trailing "]" removed.
json IlnoAnswerObject(const RawUTF8& answer) {
  // The two ends are tested separately and one bracket at most is taken from each. [{"result":{}}]
  // becomes {"result":{}}, but a list of two objects leaves {..},{..}, which is not one JSON
  // value.
  RawUTF8 text = TrimUTF8(answer);
  if (!text.empty() && text.front() == '[') text.erase(0, 1);
  if (!text.empty() && text.back() == ']') text.pop_back();
  return ParseJSONOrNull(text);
}

// The "result" of an answer object as an object (it may be held as a text).
json IlnoResult(const json& answer) {
  // A missing "result" gives a JSON null, and a present one may be of another type, so callers
  // test is_object() before they look for members. A copy is returned, so it does not depend on
  // the life of the answer.
  const json* result = answer.is_object() ? FindMemberNoCase(answer, "result") : nullptr;
  if (!result) return json();
  if (result->is_string()) return ParseJSONOrNull(result->get<std::string>());
  return *result;
}

}  // namespace

// The code goes out as a JSON number and the other values as texts, so company 2000001 is sent in
// quotes.
json ILNORequestBody(const RawUTF8& customer, const RawUTF8& id, const RawUTF8& company, const RawUTF8& fileName,
                     const RawUTF8& cmd, const RawUTF8& lang, int64_t code) {
  json body = json::object();
  body["lic"] = customer;
  body["company"] = company;
  body["file"] = fileName;
  body["code"] = code;
  body["id"] = id;
  body["lang"] = lang;
  body["cmd"] = cmd;
  return body;
}

// Blocks the calling thread until the request ends. The answer is cleared first, so a missing data
// store, a failed state or an exception cannot leave a former text in it.
void RequestILNOData(const RawUTF8& id, const RawUTF8& company, const RawUTF8& fileName, const RawUTF8& cmd,
                     const RawUTF8& lang, int64_t code, const QObject* owner, RawUTF8& answer) {
  answer.clear();
  const TServerServices s = ServerServices();
  if (!s.AllData) return;
  auto thread = std::make_shared<THTTPStaticThread>(s.AllData, rkScript, kIlnoTimeoutMs, -1);
  if (s.Pool) s.Pool->RegisterThread(thread, owner);
  try {
    if (thread->SendRequest("ilno", ILNORequestBody(IlnoCustomer(), id, company, fileName, cmd, lang, code)) == rsOk)
      answer = thread->GetAnswer();
  } catch (const std::exception&) {
    answer.clear();
  }
  // Reached after success and failure alike, because the catch above ends the exception. A thread
  // known to the pool is ended through the pool, otherwise directly.
  if (s.Pool) s.Pool->TerminateProcess(thread.get());
  else thread->Terminate();
}

// Returns without waiting, and the caller shares ownership of the thread. Null means that there is
// no data store; a pointer says that the job was created, not that its request was sent.
std::shared_ptr<THTTPPendingThread> SendILNORequest(const RawUTF8& id, const RawUTF8& company, const RawUTF8& fileName,
                                                    const RawUTF8& cmd, const RawUTF8& lang, int64_t code,
                                                    const QObject* owner, TMessageTargetPtr window) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return nullptr;
  auto thread = std::make_shared<THTTPPendingThread>(s.AllData, std::move(window), rkScript, kIlnoPollMs, kIlnoPolls);
  if (s.Pool) s.Pool->RegisterThread(thread, owner);
  // Set before the send, so the name is in place when the window hears of the job. A command other
  // than "list" is reported as "ilno".
  thread->SetJobName(cmd == "list" ? "list" : "ilno");
  try {
    thread->SendPending("ilno", ILNORequestBody(IlnoCustomer(), id, company, fileName, cmd, lang, code));
  } catch (const std::exception&) {
  }
  return thread;
}

// Reads strictly and stops at the first bad element: with three elements and a broken second one,
// the first record stays and the result is false. An empty list is valid and gives true with no
// records.
bool ParseILNOList(TILNOFilterRecords& records, const RawUTF8& resultText) {
  records.clear();
  const json list = ParseJSONOrNull(resultText);
  if (!list.is_array()) return false;
  records.reserve(list.size());
  for (const json& element : list) {
    // An element may be an object or a text that holds one; both end up as an object here.
    const json e = element.is_string() ? ParseJSONOrNull(element.get<std::string>()) : element;
    if (!e.is_object()) return false;
    TILNOFilterRecord r;
    const json* company = FindMemberNoCase(e, "company");
    const json* code = FindMemberNoCase(e, "code");
    const json* file = FindMemberNoCase(e, "file");
    // Only the presence of the three members is required. A company or code that is no number does
    // not stop the reading, but is kept as 0.
    if (!company || !code || !file) return false;
    r.company = IlnoId(*company);
    r.code = IlnoId(*code);
    r.file = IlnoText(*file);
    // Products are optional: without "Items" the record is kept with an empty list. If the member
    // is there, it must be a list of objects, or a text holding one.
    if (const json* items = FindMemberNoCase(e, "Items")) {
      const json list2 = items->is_string() ? ParseJSONOrNull(items->get<std::string>()) : *items;
      if (!list2.is_array()) return false;
      for (const json& item : list2) {
        if (!item.is_object()) return false;
        const json* prod = FindMemberNoCase(item, "prod_id");
        const json* name = FindMemberNoCase(item, "name");
        r.items.push_back({prod ? IlnoText(*prod) : RawUTF8(), name ? IlnoText(*name) : RawUTF8()});
      }
    }
    // Added after its products were read, so a bad product drops its whole record rather than
    // leaving half of it.
    records.push_back(std::move(r));
  }
  return true;
}

// Keeps the order of first appearance and does not sort: codes 21, 7, 21 give 21, 7. The two
// functions below treat repeats the same way.
std::vector<int64_t> ILNOWasteCodes(const TILNOFilterRecords& records) {
  std::vector<int64_t> codes;
  for (const TILNOFilterRecord& r : records)
    if (std::find(codes.begin(), codes.end(), r.code) == codes.end()) codes.push_back(r.code);
  return codes;
}

// The second step of the choice: the companies that have at least one record with this code.
std::vector<int64_t> ILNOCompaniesOfCode(const TILNOFilterRecords& records, int64_t code) {
  std::vector<int64_t> companies;
  for (const TILNOFilterRecord& r : records)
    if (r.code == code && std::find(companies.begin(), companies.end(), r.company) == companies.end())
      companies.push_back(r.company);
  return companies;
}

// The third step: code and company must both match. A file named by several such records is listed
// once.
TTexts ILNOFilesOf(const TILNOFilterRecords& records, int64_t code, int64_t company) {
  TTexts files;
  for (const TILNOFilterRecord& r : records)
    if (r.code == code && r.company == company && std::find(files.begin(), files.end(), r.file) == files.end())
      files.push_back(r.file);
  return files;
}

// The company is not part of the match and repeats stay, so two companies with the same file and
// code both contribute their products. The braces build a JSON object because each inner pair
// starts with a text.
TTexts ILNOItemsOf(const TILNOFilterRecords& records, const RawUTF8& fileName, int64_t code) {
  TTexts items;
  for (const TILNOFilterRecord& r : records)
    if (r.file == fileName && r.code == code)
      for (const TILNOItemRecord& i : r.items)
        items.push_back(json{{"id", 1}, {"prod_id", i.prod_id}, {"name", i.name}}.dump());
  return items;
}

// The image count is reset before the first check, so it is 0 whenever nothing is returned. The
// caller owns the document.
std::unique_ptr<TJSONData> BuildILNOSheet(const RawUTF8& answer, const QString& userText, int kind, int& imageCount) {
  imageCount = 0;
  const json parsed = IlnoAnswerObject(answer);
  if (!parsed.is_object() || !FindMemberNoCase(parsed, "result")) return nullptr;
  // A missing "status" is accepted; only the exact text "NA" rejects the answer.
  if (const json* status = FindMemberNoCase(parsed, "status"); status && IlnoText(*status) == "NA") return nullptr;
  const json result = IlnoResult(parsed);
  if (!result.is_object()) return nullptr;
  // A missing member becomes an empty text instead of null, so the document has its keys even when
  // the answer is incomplete.
  auto member = [&result](std::string_view name) {
    const json* m = FindMemberNoCase(result, name);
    return m ? *m : json("");
  };
  json doc = json::object();
  doc["okod"] = member("okod");
  doc["okoddescription"] = member("okoddescription");
  doc["company_id"] = member("companyid");
  doc["template"] = kind;
  TTextContext text = DesktopTextContext();
  const RawUTF8 language = IlnoText(member("Language"));
  // The date follows the language named in the answer, not one given by the caller.
  text.Language = language;
  doc["date"] = DateToLangText(language, QDate::currentDate(), text);
  // The product list needs just its items, so this kind gets no user text or pictures and the
  // image count stays 0.
  if (kind == kILNOProductList) {
    const json items = member("items");
    doc["items_list"] = items.is_string() ? ParseJSONOrNull(items.get<std::string>()) : items;
  } else {
    // Pairs of document key and answer key. They differ only for the product name, which the
    // answer calls "name" and the document "nazev_prod".
    const std::pair<const char*, const char*> keys[] = {
        {"nazev_prod", "name"}, {"skupenstvi", "skupenstvi"}, {"skupenstvitxt", "skupenstvitxt"}, {"un", "un"},
        {"slozeni", "slozeni"}, {"company", "company"},       {"color", "color"},                 {"hplist", "hplist"}};
    for (const auto& [key, from] : keys) doc[key] = member(from);
    doc["data"] = result;
    QString user = userText;
    // For kind 3 "a\r\nb" becomes "a<br>b", for other kinds "a b". A lone "\n" is left as it is.
    user.replace(QStringLiteral("\r\n"), kind == 3 ? QStringLiteral("<br>") : QStringLiteral(" "));
    doc["usertext"] = user.toStdString();
    const json ghs = [&] {
      const json g = member("ghs");
      return g.is_string() ? ParseJSONOrNull(g.get<std::string>()) : g;
    }();
    // Numbers run without gaps over the text entries: ["GHS02", 5, "GHS07"] gives imgghs0 and
    // imgghs1 with a count of 2. CreateILNOPreview recognises pictures by the "img" prefix, so the
    // keys must keep it.
    int n = 0;
    if (ghs.is_array())
      for (const json& code : ghs)
        if (code.is_string()) doc["imgghs" + std::to_string(n++)] = code.get<std::string>();
    doc["ghsimagecount"] = n;
    imageCount = n;
  }
  return std::unique_ptr<TJSONData>(TJSONData::CreateFromJSON(nullptr, doc.dump()));
}

// Reads the raw answer, not the built document. Without a usable result the waste code is empty
// and the file name is made from the kind alone.
void PrepareILNOPreview(TReportPreview& p, const RawUTF8& answer, const QString& title, int kind,
                        const RawUTF8& lang) {
  p.Title = title;
  const json result = IlnoResult(IlnoAnswerObject(answer));
  const json* okod = result.is_object() ? FindMemberNoCase(result, "okod") : nullptr;
  const QString code = okod ? QString::fromStdString(IlnoText(*okod)) : QString();
  const TTexts kinds = ReportTranslationList("cmb_ilno", "v", lang);
  // A kind without a translated name falls back to its number: kind 4 with a list of three names
  // gives "ILNO + 4".
  const QString name = kind >= 0 && kind < static_cast<int>(kinds.size())
                           ? QString::fromStdString(kinds[static_cast<size_t>(kind)])
                           : QStringLiteral("ILNO + ") + QString::number(kind);
  p.OutputFileName = SafeFileName(name + QLatin1Char(' ') + code);
}

// Expects a document from BuildILNOSheet and a preview whose title is set. Values, functions and
// records must all be handed over before RunReport, which fills the sheet from them.
void CreateILNOPreview(TReportPreview& p, const TJSONData& document, const QString& templateFile, int kind) {
  const QString reportName = QStringLiteral("CreateILNOPreview");
  p.ReportProgress({}, pkStarted, 100, 1);
  p.LoadTemplate(templateFile);
  // An empty template name is the sign that loading failed. The progress is finished here too, as
  // it was already started above.
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateFile), reportName, true);
    p.ReportProgress({}, pkFinished, 100, 100);
    return;
  }
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.7);
  p.SheetNames = QStringList{p.Title};
  // An empty document is treated as an object without members, so the code below needs no special
  // case.
  const json doc = document.Count() > 0 ? document.GetObject(0) : json::object();
  // Kinds 1 to 3 are printed without a logo. The other kinds set the company from the document, or
  // 0 if it has none.
  if (kind >= 1 && kind <= 3) {
    p.LogoFile.clear();
    p.HasLogo = false;
  } else {
    const json* company = FindMemberNoCase(doc, "company_id");
    p.SetCompany(company ? IlnoId(*company) : 0);
  }
  p.ReportProgress(QStringLiteral("report"), pkProgress, 100, 10);
  p.OpenTemplate();
  if (p.TemplateWorkbook && p.Report) {
    TTextContext text = DesktopTextContext();
    text.Language = p.Language;
    for (const char* f : {"OfList", "OfSimpleList", "UpperCase", "JV", "OfLDList", "fontresize"})
      RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
    ComposeRegulatoryPage(p, kind == kILNOProductList);
    // Passes on every member, including the whole answer under "data". "imgghs0" goes to the
    // pictures, while "ghsimagecount" does not start with "img" and is set as a plain value.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      if (key.left(3).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0)
        p.SetImageValue(key, ReportMemberText(it.value()), {});
      else
        p.Report->SetValue(key, ReportMemberText(it.value()));
    }
    // Cleared before filling, so records of an earlier run cannot get into this report, and again
    // after the run.
    p.Records.clear();
    // Only the product list has rows to repeat. They pass through text because the document keeps
    // its key order and AddRecordsFromVariant is given the plain JSON type.
    if (kind == kILNOProductList)
      if (const json* items = FindMemberNoCase(doc, "items_list"); items && items->is_array())
        p.AddRecordsFromVariant(ParseJson<nlohmann::json>(items->dump()), 1, false, false);
    p.HandRecords();
    // RunReport's result is lowered by one for the active sheet, so 1 selects 0.
    p.Workbook->ActiveSheet = p.RunReport(reportName, nullptr) - 1;
    p.Records.clear();
  }
  // Also runs when the template could not be opened; only a failed load leaves earlier.
  FinishRegulatoryPreview(p);
}

}  // namespace ulvek
