/*
 * Gets translations of user-written texts and adapts their letter case to the source.
 * TReportTranslator answers blank and "CZ" texts itself, then looks in its own store, and only
 * then asks its source. By default that is the central server, whose answer TranslationOfAnswer
 * reduces to one text. What comes back goes through MatchSourceCase and is stored for the
 * translator's lifetime.
 */
#include "hazard/ReportTranslation.h"

#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "server/RequestBuilders.h"

namespace ulvek {

namespace {

constexpr int kPollIntervalMs = 250;

}  // namespace

RawUTF8 TServerTranslationSource::Translate(const RawUTF8& text, const RawUTF8& language) {
  return TranslationOfAnswer(RequestTranslation(nullptr, nullptr, text, kPollIntervalMs, "", nullptr, language, "auto"),
                             language);
}

RawUTF8 TranslationOfAnswer(const RawUTF8& answer, const RawUTF8& language) {
  if (TrimUTF8(answer).empty()) return {};
  // One target: the translated text itself. Several: [{"text", "lng"}, ...];
  // older servers answered {"EN": "..."}.
  const nlohmann::ordered_json doc = ParseJSONOrNull(answer);
  if (doc.is_object()) {
    const nlohmann::ordered_json* member = FindMemberNoCase(doc, language);
    return member && member->is_string() ? member->get<std::string>() : RawUTF8();
  }
  if (doc.is_array()) {
    const RawUTF8 wanted = UpperCaseUTF8(TrimUTF8(language));
    for (const auto& item : doc) {
      if (!item.is_object()) continue;
      const auto text = item.find("text");
      const auto lng = item.find("lng");
      if (text == item.end() || !text->is_string()) continue;
      // an item without its language answers a single target
      if (lng == item.end() || !lng->is_string() || UpperCaseUTF8(TrimUTF8(lng->get<std::string>())) == wanted)
        return text->get<std::string>();
    }
    return {};
  }
  // A quoted JSON string loses its quotes here; a bare 12 is returned below as the text "12".
  if (doc.is_string()) return doc.get<std::string>();
  // plain text that happens to read as a number or a word of JSON is still the text
  return answer;
}

// Without a source, source_ points at this object's own server_, which is why copying is deleted.
// A source passed in is not owned and must outlive the translator.
TReportTranslator::TReportTranslator(IReportTranslationSource* source) : source_(source ? source : &server_) {}

RawUTF8 TReportTranslator::Translate(const RawUTF8& text, const RawUTF8& language) {
  if (TrimUTF8(text).empty()) return {};
  if (UpperCaseUTF8(TrimUTF8(language)) == "CZ") return text;
  // The key takes both strings as given, so "EN" and "en" are stored and requested separately.
  const auto key = std::make_pair(language, text);
  if (auto it = done_.find(key); it != done_.end()) return it->second;
  ++requests_;
  RawUTF8 translation;
  try {
    translation = source_->Translate(text, language);
  } catch (const std::exception&) {
    translation.clear();  // the text stays as written
  }
  // The source text is stored for a failed request too, so the same text is not asked for again.
  RawUTF8 out = TrimUTF8(translation).empty() ? text : MatchSourceCase(text, translation);
  done_.emplace(key, out);
  return out;
}

// The translator lives for this one call, so repeated texts are requested again; use one
// TReportTranslator for a whole document.
RawUTF8 TranslateForReport(const RawUTF8& text, const RawUTF8& language) {
  TReportTranslator translator;
  return translator.Translate(text, language);
}

// "Red" with "rot" gives "Rot", and "red" with "Rot Blau" gives "rot blau". A source that begins
// with a digit or a blank has no capital first, so its translation is lower-cased too.
RawUTF8 MatchSourceCase(const RawUTF8& source, const RawUTF8& translation) {
  const QString s = UTF8ToText(source);
  QString t = UTF8ToText(translation);
  if (t.isEmpty()) return translation;
  if (!s.isEmpty() && s.at(0).isUpper()) {
    t[0] = t.at(0).toUpper();
    return StringToUTF8Text(t);
  }
  return StringToUTF8Text(t.toLower());
}

}  // namespace ulvek
