/*
 * Decodes UFI codes into a details table with the company behind them, draws new codes until an
 * unused one turns up, keeps the daily CMR counter and filters lists of add-on ids. To show a
 * code, its VAT number goes from the decoder to the company request, and UfiDetailsDocument merges
 * both answers for rendering. A new code runs from the prompt through GenerateUniqueUfi, which
 * asks UfiExists after each draw. No state is held here: table reads go through ServicesAllData,
 * and an absent store or a failed query gives an empty result instead of an exception.
 */
#include "server/UfiLookups.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <memory>

#include "data/base/UlvekException.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/Ufi.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

QString UfiQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Rows of a table whose JSON members equal the given texts (all bound).
std::unique_ptr<TSQLUlvekTableDB> UfiRows(LoadData table, const TTexts& columns, const TTexts& keys,
                                          const TSqlParams& values, const std::string& tail = {}) {
  // keys and values pair up by position, so both lists need the same length. For the CMR counter
  // the statement reads: select ID, the "data" column, from the table where cast(n as text)=?
  // order by ID limit 1. An absent table and a failed query both look like "no match" to the
  // caller.
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(table) : nullptr;
  if (!ds) return TSQLUlvekTableDB::CreateEmpty();
  try {
    ds->EnsureTable();
    std::string sql = "select ID";
    // A column name that is no plain SQL name gets the alias "c", and the caller has to read it
    // under that alias.
    for (const auto& c : columns) sql += "," + ds->ColumnSQL(c) + " as " + (IsSafeSQLName(c) ? c : "c");
    sql += " from " + ds->TableName;
    // The cast lets a member stored as a number match too, since the values are bound as texts.
    for (size_t i = 0; i < keys.size(); ++i)
      sql += (i ? " and " : " where ") + ("cast(" + ds->ColumnSQL(keys[i]) + " as text)=?");
    sql += tail;
    return std::make_unique<TSQLUlvekTableDB>(ds.get(), 0, sql, values);
  } catch (const std::exception&) {
    return TSQLUlvekTableDB::CreateEmpty();
  }
}

// Malformed text gives a JSON null instead of an exception, so callers test is_object() or
// is_array() before they use the result.
json UfiParse(std::string_view text) {
  json j = ParseJson<json>(text, nullptr, false);
  return j.is_discarded() ? json() : j;
}

// A string comes back without its quotes, other values as their JSON text (7 becomes "7"); an
// absent member, a null and a document that is no object all give an empty text.
RawUTF8 MemberText(const json& doc, const char* key) {
  if (!doc.is_object() || !doc.contains(key)) return {};
  const json& v = doc[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

bool StartsWithNoCase(const QString& text, const char* prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

}  // namespace

// A code with a wrong check character also gives an empty result, because DecodeUFIToJSON reports
// that as an error.
RawUTF8 DecodeUfiVat(const RawUTF8& code) {
  const json decoded = UfiParse(DecodeUFIToJSON(UfiQ(code)).toStdString());
  if (!decoded.is_object() || decoded.contains("error")) return {};
  return MemberText(decoded, "vat");
}

void AddUfiDetailRow(json& document, const QString& caption, const QString& value) {
  if (value.isEmpty() || value == QLatin1String("null")) return;
  // A document or "items" of the wrong type is replaced, so the function can start from a null
  // document.
  if (!document.is_object()) document = json::object();
  if (!document.contains("items") || !document["items"].is_array()) document["items"] = json::array();
  json row = json::object();
  row["c1"] = caption.toStdString();
  row["c2"] = value.toStdString();
  document["items"].push_back(std::move(row));
}

QString HtmlLink(const QString& text, bool mail) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const QString shown = HTMLEscape(t);
  QString target;
  if (mail) {
    // one address: no scheme, no blanks, exactly one "@"
    static const QRegularExpression address(QStringLiteral(R"(^[^\s:@<>"]+@[^\s:@<>"]+$)"));
    if (!address.match(t).hasMatch()) return shown;
    target = QStringLiteral("mailto:") + t;
  } else {
    // a host name with an optional path ("www.firma.cz/kontakt")
    static const QRegularExpression host(QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9.\-]*\.[A-Za-z]{2,}(/[^\s"<>]*)?$)"));
    if ((StartsWithNoCase(t, "http://") || StartsWithNoCase(t, "https://")) && !t.contains(QLatin1Char(' '))) {
      target = t;
    } else if (host.match(t).hasMatch()) {
      target = QStringLiteral("http://") + t;
    } else {
      return shown;  // file:, javascript: and the like never become links
    }
  }
  // The target is escaped separately from the shown text, as it may hold "&" or quotes that would
  // otherwise end the attribute.
  const QString href = HTMLEscape(target);
  // Both values go into one arg() call, which replaces the markers in a single pass. With chained
  // calls, a "%2" inside an address, as in "%20", would be taken for a marker.
  return mail ? QStringLiteral("<a href=\"%1\">%2</a>").arg(href, shown)
              : QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>").arg(href, shown);
}

QString CompanyColumnCaption(const RawUTF8& key) {
  TAllData* all = ServicesAllData();
  if (!all) return {};
  try {
    TColumnsInfo columns;
    LoadDataSetColumns(all, columns, ldCompany);
    return ColumnCaption(columns, key);
  } catch (const std::exception&) {
    return {};
  }
}

// Rows appear in the order they are added here. Without a company only the VAT number, country and
// formulation number remain, all taken from the decoded code.
json UfiDetailsDocument(const RawUTF8& code, const json& decoded, const json& company) {
  json doc = UfiParse(R"({"h":[],"items":[]})");
  doc["Title"] = "UFI: " + code;
  const bool found = company.is_object();
  // values from the register are escaped: the table shows its cells as markup
  auto raw = [&](const char* key) { return found ? UfiQ(MemberText(company, key)) : QString(); };
  auto value = [&](const char* key) { return HTMLEscape(raw(key)); };
  const QString br = QStringLiteral("<br>");
  if (found) {
    AddUfiDetailRow(doc, CompanyColumnCaption("n"), value("company"));
    QString address = value("street") + br + value("city");
    // With no street the text starts with the break, with no city it ends with one. When both are
    // empty the lone break is removed here, and AddUfiDetailRow then skips the empty value.
    if (address.startsWith(br)) address.remove(0, br.size());
    if (address.endsWith(br)) address.chop(br.size());
    AddUfiDetailRow(doc, CompanyColumnCaption("street") + br + CompanyColumnCaption("city"), address);
    AddUfiDetailRow(doc, CompanyColumnCaption("psc"), value("psc"));
  }
  AddUfiDetailRow(doc, CompanyColumnCaption("dic"), UfiQ(MemberText(decoded, "vat")));
  if (found) {
    AddUfiDetailRow(doc, CompanyColumnCaption("ic"), value("ico"));
    AddUfiDetailRow(doc, CompanyColumnCaption("tel"), value("phone"));
    // The link functions get the raw text because HtmlLink escapes it itself; passing value()
    // would escape it twice.
    AddUfiDetailRow(doc, CompanyColumnCaption("mail"), HtmlLink(raw("mail"), true));
    AddUfiDetailRow(doc, QStringLiteral("Web"), HtmlLink(raw("url"), false));
  }
  AddUfiDetailRow(doc, CompanyColumnCaption("chst"), UfiQ(MemberText(decoded, "country")));
  AddUfiDetailRow(doc, QStringLiteral("UFI ID"), UfiQ(MemberText(decoded, "id")));
  return doc;
}

QString ShowUfiDetails(const RawUTF8& code, QObject* parent) {
  const json decoded = UfiParse(DecodeUFIToJSON(UfiQ(code)).toStdString());
  if (!decoded.is_object() || decoded.contains("error")) {
    EUlvekException e({QStringLiteral("UFI: ") + UfiQ(code), UfiQ(MemberText(decoded, "error"))}, Err_invalid_value,
                      ServicesAllData(), parent);
    e.Show();
    return {};
  }
  json company;
  // A code without a country skips the register request, and company stays null.
  if (!MemberText(decoded, "country").empty()) {
    // The override cursor belongs to QGuiApplication, so it is left alone when the process runs
    // with a plain QCoreApplication.
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    std::unique_ptr<TJSONData> answer(RequestAresCompany(nullptr, nullptr, {}, nullptr, MemberText(decoded, "vat")));
    if (cursor) QGuiApplication::restoreOverrideCursor();
    if (answer && answer->Count() > 0) {
      json found = answer->GetObject(0);
      // Only an object with the status "Ok" counts as a company; any other answer shows the
      // details as if none was found.
      if (found.is_object() && !found.empty() && MemberText(found, "Status") == "Ok") company = std::move(found);
    }
  }
  const json doc = UfiDetailsDocument(code, decoded, company);
  return TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(doc, -1, -1);
}

bool UfiExists(const QString& code) {
  auto rows = UfiRows(ldUFI, {}, {"ufi"}, {code.toStdString()}, " limit 1");
  return rows && rows->RowCount() > 0;
}

bool GenerateUniqueUfi(const RawUTF8& vat, int attempt, QString& code,
                       const std::function<QString(const QString& vat)>& generate) {
  for (;;) {
    code = generate ? generate(UfiQ(vat)) : GenerateRandomUFI(UfiQ(vat));
    // The generator returns either a code or an error object in the same text. A code is not valid
    // JSON, so UfiParse gives null for it and the loop goes on; an error object is left in code
    // for the caller.
    if (UfiParse(code.toStdString()).is_object()) return false;  // the VAT number was rejected
    if (!UfiExists(code)) return true;
    // The test comes after the draw: starting from 0, draws happen at 0, 1, 2 and 3. A caller
    // passing 3 gets a single try.
    if (attempt >= 3) break;
    ++attempt;
  }
  // every try was a code already issued: no code rather than a duplicate
  json error = json::object();
  error["error"] = "UFI exists";
  error["ufi"] = code.toStdString();
  code = UfiQ(error.dump());
  return false;
}

QString NewUfiCaption(const TTextContext& context) {
  RawUTF8 text;
  if (TAllData* all = ServicesAllData()) {
    try {
      if (auto rows = all->GetTranslations({"ufidic"}, 0, context.Language)) text = rows->LookupU("ufidic", "n", "t");
    } catch (const std::exception&) {
    }
  }
  return UfiQ(text).replace(QStringLiteral("("), QStringLiteral("\r\n("));
}

RawUTF8 CompanyVatNumber(int64_t companyId) {
  if (companyId < 0) return {};
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(ldCompany) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->SelectByID({"dic"}, 0, companyId);
    // Result rows are numbered from 1, hence the check of RowCount before row 1 is read.
    return rows && rows->RowCount() > 0 ? RawUTF8(rows->GetU(1, "dic")) : RawUTF8();
  } catch (const std::exception&) {
    return {};
  }
}

bool PromptNewUfi(QString& code, int64_t companyId, const TUfiInputDialog& ask) {
  // Without a dialog function the call acts as if the user had cancelled. On false, code tells the
  // cases apart: "CANCEL" or an error object.
  const RawUTF8 answer =
      ask ? ask(NewUfiCaption(DesktopTextContext()), CompanyVatNumber(companyId)) : RawUTF8("CANCEL");
  if (answer == "CANCEL") {
    code = QStringLiteral("CANCEL");
    return false;
  }
  return GenerateUniqueUfi(answer, 0, code);
}

int CheckUfiOnServer(const QString& code) {
  if (code.count(QLatin1Char('-')) < 3) return 2;
  RawUTF8 answer;
  if (!RequestServiceCommand(nullptr, "ufi", code.toStdString(), answer)) return 2;
  return answer == "Ok" ? 0 : 2;
}

namespace {

// The CONFIG row of the CMR counter: its id (0 for none) and document.
int64_t CmrCounterRow(json& document) {
  // The lowest ID wins if several counter rows exist. TodayCmrCounter and SaveCmrNumber both come
  // through here, so they read and write the same row. document stays untouched when there is
  // none.
  auto rows = UfiRows(ldConfig, {"data"}, {"n"}, {RawUTF8("cmr")}, " order by ID limit 1");
  if (!rows || rows->RowCount() == 0) return 0;
  document = UfiParse(rows->GetU(1, "data"));
  return rows->GetID(1);
}

}  // namespace

QString TodayCmrCounter(const TFormatSettings& formats, const QDate& today) {
  json doc;
  QString number;
  if (CmrCounterRow(doc) != 0 && doc.is_object()) {
    const RawUTF8 day = MemberText(doc, "d");
    const auto date = ParseDateText(day, formats);
    // The stored day counts as today if it parses to the date or if its text equals today's
    // formatted text, which still works when the text cannot be parsed.
    if ((date && *date == today) || UfiQ(day) == FormatDate(today, formats)) number = UfiQ(MemberText(doc, "v"));
  }
  while (number.size() < 4) number.prepend(QLatin1Char('0'));
  return number;
}

bool SaveCmrNumber(QObject* form, int64_t number, const TFormatSettings& formats, const QDate& today) {
  const std::string text = std::to_string(number);
  // For 10007 the last four characters "0007" are stored as the number 7, which TodayCmrCounter
  // pads back to "0007".
  const int64_t last = TextToInt64Def(text.size() > 4 ? text.substr(text.size() - 4) : text, 0);
  json existing;
  const int64_t rowId = CmrCounterRow(existing);
  json doc = json::object();
  doc["n"] = "cmr";
  doc["v"] = last;
  doc["d"] = FormatDate(today, formats).toStdString();
  TAllData* all = ServicesAllData();
  const RawUTF8 customer = all && all->State ? all->State->GetCustomerId() : RawUTF8();
  RawUTF8 answer;
  // The id of the existing row makes the counter reuse it; -1 is passed when there is no row yet.
  // An empty answer is treated as a failed request.
  RequestUpdateData(form, "config", customer, answer, "A", 1, 0, {}, rowId > 0 ? rowId : -1, doc);
  if (!answer.empty()) return true;
  EUlvekException e({QStringLiteral("cmr")}, Err_connection_server, all, form);
  e.Log();
  e.Show();
  return false;
}

namespace {

// The ids of a JSON array of ids, or of one id; none for anything else.
std::vector<int64_t> AddonIds(const RawUTF8& references) {
  const json j = UfiParse(TrimUTF8(references));
  std::vector<int64_t> ids;
  if (j.is_number_integer()) ids.push_back(j.get<int64_t>());
  if (j.is_array())
    for (const auto& v : j) {
      if (v.is_number_integer()) ids.push_back(v.get<int64_t>());
      else if (v.is_string()) ids.push_back(TextToInt64Def(v.get<std::string>(), 0));
    }
  return ids;
}

// The ids of the ADDON rows that exist among the listed ones.
std::vector<int64_t> ExistingAddonIds(const RawUTF8& references) {
  const std::vector<int64_t> ids = AddonIds(references);
  if (ids.empty()) return {};
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(ldAddon) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->Select({"id"}, "", qfIn, {}, {IntegersToSQLList(ids)});
    return rows ? rows->GetIDArray() : std::vector<int64_t>();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int AddonRowCount(const RawUTF8& references) { return static_cast<int>(ExistingAddonIds(references).size()); }

void KeepExistingAddons(const RawUTF8& references, json& result) {
  result = json();
  const std::vector<int64_t> existing = ExistingAddonIds(references);
  if (existing.empty()) return;
  result = json::array();
  // The query result follows the table's order, so the listed ids are walked again to keep theirs.
  // Duplicates stay: "[7,3,7,9]" with rows 3 and 7 gives [7,3,7], while AddonRowCount gives 2.
  for (int64_t id : AddonIds(references)) {
    bool present = false;
    for (int64_t e : existing) present = present || e == id;
    if (present) result.push_back(id);
  }
}

void LookupAddonRows(const json& references, json& result) {
  // The reference text is built as a temporary before result is cleared, so both arguments may be
  // the same object.
  KeepExistingAddons(references.is_string() ? references.get<std::string>()
                     : references.is_null() ? std::string()
                                            : references.dump(),
                     result);
}

}  // namespace ulvek
