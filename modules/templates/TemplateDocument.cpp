/*
 * Reads and edits the texts of one template in a JSON object, and answers from the tables whether
 * a name is taken and what a translator row says. Texts are changed in place, and
 * TemplateUnchanged later compares the result with the stored state.
 */
#include "modules/templates/TemplateDocument.h"

#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"

namespace ulvek {

using json = nlohmann::ordered_json;

json ParseTemplateValue(const json& value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    json doc = ParseStoredJSON(value.get<std::string>());
    if (doc.is_object()) return doc;
  }
  return json::object();
}

QString TemplateText(const json& doc, const std::string& key) {
  if (key.empty()) return {};
  const json* v = FindMemberNoCase(doc, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  // A value that is no text is shown as its JSON, so the number 5 reads "5".
  return QString::fromStdString(v->dump());
}

bool SetTemplateText(json& doc, const std::string& key, const QString& text) {
  if (key.empty()) return false;
  if (!doc.is_object()) doc = json::object();
  const std::string trimmed = text.trimmed().toStdString();
  json* v = FindMemberNoCase(doc, key);
  if (trimmed.empty()) {
    if (!v) return false;
    // The stored key may be spelled differently from the one asked for, so the entry is found by
    // its address. The loop must stop after erase, which invalidates the iterator.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (&it.value() == v) {
        doc.erase(it);
        break;
      }
    return true;
  }
  if (v) {
    if (v->is_string() && v->get<std::string>() == trimmed) return false;
    *v = trimmed;
    return true;
  }
  doc[key] = trimmed;
  return true;
}

QString TemplateFieldStatus(const QString& label, const QString& text) {
  QString head = label;
  // Goes before the single characters, else a Windows line break would become two blanks.
  head.replace(QLatin1String("\r\n"), QLatin1String(" "));
  head.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  // A label "Name:" becomes "Name:: " here and "Name: " after the loop.
  head = head.trimmed() + QStringLiteral(": ");
  while (head.contains(QLatin1String("::"))) head.replace(QLatin1String("::"), QLatin1String(":"));
  return HTMLTagText(HTMLEscape(head).toStdString(), "b") + HTMLEscape(text);
}

bool TemplateUnchanged(const TTemplateState& stored, const TTemplateState& edited) {
  // The dumps also differ when only the order of the members does.
  return stored.Name.trimmed() == edited.Name.trimmed() && stored.Language == edited.Language &&
         stored.Texts.dump() == edited.Texts.dump();
}

bool TemplateNameTaken(TTextTemplateKind kind, const QString& name, int64_t ownId) {
  const std::string wanted = name.trimmed().toStdString();
  if (wanted.empty()) return false;
  auto rows = QuietSelect(TemplateTables(kind).Records, {"name"}, "", 0, {"id", "name"}, {wanted});
  if (!rows) return false;
  // The template's own row is no conflict, so saving under an unchanged name passes.
  for (int r = 1; r <= rows->RowCount(); ++r)
    if (rows->GetID(r) != ownId && rows->GetU(r, "name") == wanted) return true;
  return false;
}

QString TemplateTranslatorText(const char* key, const char* column, const std::string& language) {
  std::unique_ptr<TSQLUlvekTableDB> row;
  if (!language.empty()) row = QuietSelectInLanguage(ldTranslator, {"n"}, qfLimit1, {column}, {key}, language);
  // Falls back to the data language when no language was given, or when its row is missing or
  // empty.
  if (!row || !row->HasRows() || row->GetU(1, column).empty())
    row = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {column}, {key});
  return row && row->HasRows() ? QString::fromUtf8(row->GetU(1, column)) : QString();
}

}  // namespace ulvek
