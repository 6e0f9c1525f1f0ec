/*
 * Keeps the company editor's rules as free functions that hold no changing state. For a save, a
 * key becomes the field names its text may come from; a register answer becomes field texts; the
 * account test is built as a JSON document and its reply is read back into an outcome, a status
 * and a detail. JSON members of differing types pass through one helper that gives them as text.
 */
#include "server/CompanyRules.h"

#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Strings come back without the quotes that dump() would add, so "12" and 12 both give 12.
RawUTF8 CompanyMemberText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.is_null() ? RawUTF8() : v.dump();
}

// More than two characters are required, so the part after "ch" that CompanySaveFields cuts out is
// not empty.
bool StartsWithCh(const RawUTF8& key) { return key.size() > 2 && key.compare(0, 2, "ch") == 0; }

}  // namespace

std::vector<QString> CompanySaveFields(const RawUTF8& key, uint8_t mode) {
  const QString k = UTF8ToText(key);
  if (mode != kCompanyExtraMode) return {k};
  if (key == "s2su" || key == "s2skey") return {k};
  if (!StartsWithCh(key)) return {};
  // The order counts: "chn" gives {"chn", "n"}, the key's own field before the company's.
  return {k, k.mid(2)};
}

bool ChesKeyRequired(const RawUTF8& key) { return StartsWithCh(key) && key != "chcu" && key != "chcp"; }

const std::vector<std::pair<RawUTF8, RawUTF8>>& ChesOwnKeys() {
  static const std::vector<std::pair<RawUTF8, RawUTF8>> keys = {
      {"n", "chn"}, {"ic", "chic"}, {"dic", "chdic"}, {"street", "chstreet"}, {"city", "chcity"}, {"psc", "chpsc"},
  };
  return keys;
}

RawUTF8 CompanyAresStatus(const json& answer) {
  const json* s = answer.is_object() ? FindMemberNoCase(answer, "Status") : nullptr;
  return s ? CompanyMemberText(*s) : RawUTF8();
}

std::vector<std::pair<QString, QString>> CompanyAresFills(const json& answer) {
  static const std::pair<const char*, const char*> kMembers[] = {
      {"ico", "ic"},   {"dic", "dic"},  {"street", "street"}, {"city", "city"},
      {"psc", "psc"},  {"company", "n"}, {"mail", "mail"},    {"phone", "tel"},
  };
  std::vector<std::pair<QString, QString>> out;
  if (CompanyAresStatus(answer) != "Ok") return out;
  for (const auto& [member, field] : kMembers) {
    const json* v = FindMemberNoCase(answer, member);
    QString text = v ? UTF8ToText(CompanyMemberText(*v)) : QString();
    // the register writes phone numbers with blanks, which the phone check refuses
    if (QLatin1String(field) == QLatin1String("tel")) text.remove(QLatin1Char(' '));
    // An absent member still adds its field with an empty text, so an "Ok" answer gives all eight
    // pairs.
    out.emplace_back(QString::fromLatin1(field), text);
  }
  return out;
}

bool CompanyNameTaken(TBasicData* companies, const QString& name, const QString& branch, int64_t rowId) {
  if (!companies) return false;
  const RawUTF8 n = StringToUTF8Text(name.trimmed());
  const QString p = branch.trimmed();
  // The select filters by name; the branch is compared in the loop because the stored one must be
  // trimmed first. The row being edited is skipped so that it does not clash with itself.
  auto rows = companies->Select({"n"}, "", 0, {"n", "p"}, {n});
  if (!rows) return false;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    if (rows->GetID(r) == rowId) continue;
    if (UTF8ToText(rows->GetU(r, "p")).trimmed() == p) return true;
  }
  return false;
}

json S2STestDocument(const QString& uuid, const QString& secret, const QString& subject) {
  json doc = json::object();
  doc["test"] = true;
  doc["cmd"] = "TEST";
  doc["UUID"] = StringToUTF8Text(uuid.trimmed());
  doc["secret"] = StringToUTF8Text(secret.trimmed());
  doc["subject"] = StringToUTF8Text(subject.trimmed());
  doc["version"] = 4;
  return doc;
}

TS2SOutcome ClassifyS2SStatus(int status) {
  if (status < 300) return TS2SOutcome::Success;
  if (status < 500 || status == 555) return TS2SOutcome::AccountRefused;
  return TS2SOutcome::ConnectionFailed;
}

TS2SResult ReadS2SResult(const RawUTF8& result) {
  // r starts as ConnectionFailed with status 0, so each early return reports an unreadable reply.
  TS2SResult r;
  const json doc = ParseJson<json>(result, nullptr, false);
  if (TrimUTF8(result).empty() || doc.is_discarded() || !doc.is_object()) return r;
  const json* status = FindMemberNoCase(doc, "status");
  if (!status) return r;
  if (status->is_number_integer()) {
    r.Status = status->get<int>();
  } else {
    bool ok = false;
    r.Status = UTF8ToText(CompanyMemberText(*status)).trimmed().toInt(&ok);
    if (!ok) return r;
  }
  r.Outcome = ClassifyS2SStatus(r.Status);
  if (r.Outcome != TS2SOutcome::AccountRefused) return r;
  const json* body = FindMemberNoCase(doc, "body");
  const RawUTF8 bodyText = body ? CompanyMemberText(*body) : RawUTF8();
  // The body may be an object or a text that itself holds JSON. With status "401" and the body
  // text {"error_description":"bad secret"}, the outcome is AccountRefused and Detail is bad
  // secret; without a description, Detail is the body's text.
  json parsed = body && body->is_object() ? *body : ParseJson<json>(bodyText, nullptr, false);
  const json* description = parsed.is_object() ? FindMemberNoCase(parsed, "error_description") : nullptr;
  r.Detail = UTF8ToText(description ? CompanyMemberText(*description) : bodyText);
  return r;
}

}  // namespace ulvek
