#pragma once
// The texts of one template as the editor keeps them: a JSON object from
// field key to text (keys matched without regard to case), the status line
// of a field, and what decides whether a template must be saved.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "modules/templates/TemplateKeys.h"

namespace ulvek {

// The template's "value": a JSON object, or a text holding one; anything
// else (missing, null, a broken text, another kind of value) gives an empty object.
nlohmann::ordered_json ParseTemplateValue(const nlohmann::ordered_json& value);

// The text of a key; empty when the document has none.
QString TemplateText(const nlohmann::ordered_json& doc, const std::string& key);
// Stores the trimmed text under the key (the stored spelling of the key is
// kept); an empty text removes the key. True when the document changed.
bool SetTemplateText(nlohmann::ordered_json& doc, const std::string& key, const QString& text);

// The status line of a field: its label (line breaks as blanks) and ": " in
// bold, "::" reduced to ":", then its text; both escaped for the HTML line.
QString TemplateFieldStatus(const QString& label, const QString& text);

// What is stored of a template and what the editor holds.
struct TTemplateState {
  QString Name;
  std::string Language;
  nlohmann::ordered_json Texts = nlohmann::ordered_json::object();
};
// Whether saving would change nothing: the name (trimmed), the language and
// the texts are those stored.
bool TemplateUnchanged(const TTemplateState& stored, const TTemplateState& edited);

// Whether another template of the table already carries the name (the name
// is looked up as a bound value).
bool TemplateNameTaken(TTextTemplateKind kind, const QString& name, int64_t ownId);

// A translator row's text in a language (the data language when empty).
QString TemplateTranslatorText(const char* key, const char* column, const std::string& language = {});

}  // namespace ulvek
