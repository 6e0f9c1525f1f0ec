/*
 * Turns the answers of question panels into texts and reads them back, converts classifications
 * and their sentences to and from JSON, and builds the markup of captions. Each reader parses the
 * text, checks the kind of value it got and only then takes items out, so that a mismatch ends in
 * an empty result or a default. The small helpers at the top set the shared rules for items, lists
 * and members, and the readers differ mainly in how strict they are about counts and types. Writer
 * and reader of a pair must keep the same member names. The functions hold no changing state.
 */
#include "hazard/WizardAnswers.h"

#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"
#include "platform/Rounding.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

json ParseAnswerJSON(const RawUTF8& text) { return ParseJSONOrNull(text); }

// The text of a stored item: a string's content, anything else as JSON.
RawUTF8 AnswerItemText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Fractions are cut off, so 2.9 gives 2. A string must be a number to its end: "3" gives 3, but
// "3x" gives 0 because only one character was used. An empty or too large number makes stoi throw,
// which also ends as 0.
int AnswerItemIndex(const json& v) {
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_number()) return static_cast<int>(v.get<double>());
  if (v.is_string()) {
    try {
      size_t used = 0;
      const int n = std::stoi(v.get<std::string>(), &used);
      return used == v.get<std::string>().size() ? n : 0;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

json CodesToJSONArray(const TTexts& codes) {
  json a = json::array();
  for (const RawUTF8& c : codes) a.push_back(c);
  return a;
}

// Null items are dropped, so the result can be shorter than the array. Callers that need positions
// to match must not use it; ReadTextListAnswer keeps its own loop for that.
TTexts CodesOfJSON(const json* v) {
  TTexts out;
  if (!v || !v->is_array()) return out;
  for (const json& item : *v)
    if (!item.is_null()) out.push_back(AnswerItemText(item));
  return out;
}

// An absent member and a null one both read as empty text, so callers cannot tell them apart.
RawUTF8 MemberAnswerText(const json& doc, const char* key) {
  const json* v = FindMemberNoCase(doc, key);
  return v && !v->is_null() ? AnswerItemText(*v) : RawUTF8();
}

}  // namespace

RawUTF8 IndexListAnswer(const std::vector<int>& indexes) {
  json a = json::array();
  for (int i : indexes) a.push_back(i);
  return a.dump();
}

std::optional<std::vector<int>> ReadIndexListAnswer(const RawUTF8& stored, size_t count) {
  const json a = ParseAnswerJSON(stored);
  if (!a.is_array() || a.size() != count) return std::nullopt;
  std::vector<int> out;
  // An unreadable item becomes 0 instead of being left out, which keeps the later indexes at their
  // places.
  for (const json& v : a) out.push_back(AnswerItemIndex(v));
  return out;
}

RawUTF8 FlagListAnswer(const std::vector<bool>& flags) {
  json a = json::array();
  for (bool f : flags) a.push_back(f ? 1 : 0);
  return a.dump();
}

std::optional<std::vector<bool>> ReadFlagListAnswer(const RawUTF8& stored, size_t count) {
  const json a = ParseAnswerJSON(stored);
  if (!a.is_array() || a.size() != count) return std::nullopt;
  std::vector<bool> out;
  for (const json& v : a) {
    // Comparing the text form lets 1, "1", true and "true" all count as set; everything else, even
    // 1.0, which is written as "1.0", is not set.
    const RawUTF8 t = AnswerItemText(v);
    out.push_back(t == "1" || t == "true");
  }
  return out;
}

RawUTF8 RadioAnswer(int index) { return std::to_string(index); }

std::optional<int> ReadRadioAnswer(const RawUTF8& stored, size_t count) {
  const json v = ParseAnswerJSON(stored);
  if (!v.is_number_integer() && !v.is_string()) return std::nullopt;
  if (v.is_string() && v.get<std::string>().empty()) return std::nullopt;
  const int i = AnswerItemIndex(v);
  if (i < 0 || static_cast<size_t>(i) >= count) return std::nullopt;
  // AnswerItemIndex answers 0 for unreadable text, so "abc" would select the first button. Writing
  // the index back and comparing refuses that, and also spellings such as "02".
  if (v.is_string() && std::to_string(i) != v.get<std::string>()) return std::nullopt;
  return i;
}

RawUTF8 TextListAnswer(const TTexts& texts) { return CodesToJSONArray(texts).dump(); }

std::optional<TTexts> ReadTextListAnswer(const RawUTF8& stored, size_t count) {
  const json a = ParseAnswerJSON(stored);
  if (!a.is_array() || a.size() != count) return std::nullopt;
  TTexts out;
  // A null keeps its place as an empty text, since the list is matched to the panel by position.
  for (const json& v : a) out.push_back(v.is_null() ? RawUTF8() : AnswerItemText(v));
  return out;
}

TTexts ReadCodeListAnswer(const RawUTF8& stored) {
  const json a = ParseAnswerJSON(stored);
  return CodesOfJSON(&a);
}

RawUTF8 EditAnswerText(const TEditAnswer& answer, bool asObject) {
  // The plain form carries the first value only; Edit2 and Language are lost in it.
  if (!asObject) return answer.Edit;
  json o = json::object();
  o["edt"] = answer.Edit;
  o["edt2"] = answer.Edit2;
  o["lng"] = answer.Language;
  return o.dump();
}

TEditAnswer ReadEditAnswer(const RawUTF8& stored, bool& wasObject) {
  TEditAnswer out;
  const json o = ParseAnswerJSON(stored);
  wasObject = o.is_object();
  // Texts such as 123 or [1] are valid JSON but no object, so they are kept exactly as typed.
  if (!wasObject) {
    out.Edit = stored;
    return out;
  }
  out.Edit = MemberAnswerText(o, "edt");
  out.Edit2 = MemberAnswerText(o, "edt2");
  out.Language = MemberAnswerText(o, "lng");
  return out;
}

RawUTF8 EditAnswerValue(const RawUTF8& stored) {
  bool wasObject = false;
  return ReadEditAnswer(stored, wasObject).Edit;
}

RawUTF8 LanguageAnswer(const RawUTF8& code) {
  json o = json::object();
  o["lng"] = code;
  return o.dump();
}

RawUTF8 ReadLanguageAnswer(const RawUTF8& stored) {
  const json o = ParseAnswerJSON(stored);
  return o.is_object() ? MemberAnswerText(o, "lng") : RawUTF8();
}

RawUTF8 ClassAnswerText(const TClassAnswer& answer) {
  json o = json::object();
  o["class"] = answer.Code;
  o["valid"] = answer.Valid ? 1 : 0;
  o["pdop"] = CodesToJSONArray(answer.Pdop);
  o["pdur"] = CodesToJSONArray(answer.Pdur);
  o["post"] = CodesToJSONArray(answer.Post);
  return o.dump();
}

// Without "class" there is no answer at all, while an unreadable code reads as 0. A missing
// "valid" reads as not valid, although a new TClassAnswer starts as valid; a JSON true does not
// count as 1 here either.
std::optional<TClassAnswer> ReadClassAnswer(const RawUTF8& stored) {
  const json o = ParseAnswerJSON(stored);
  if (!o.is_object()) return std::nullopt;
  const json* code = FindMemberNoCase(o, "class");
  if (!code) return std::nullopt;
  TClassAnswer out;
  out.Code = AnswerItemIndex(*code);
  out.Valid = MemberAnswerText(o, "valid") == "1";
  out.Pdop = CodesOfJSON(FindMemberNoCase(o, "pdop"));
  out.Pdur = CodesOfJSON(FindMemberNoCase(o, "pdur"));
  out.Post = CodesOfJSON(FindMemberNoCase(o, "post"));
  return out;
}

std::optional<TTexts> ClassAnswerGroup(const RawUTF8& stored, const char* member) {
  const json o = ParseAnswerJSON(stored);
  if (!o.is_object()) return std::nullopt;
  const json* v = FindMemberNoCase(o, member);
  // An empty array passes and gives an empty list, so a group with nothing chosen differs from a
  // group that is not there.
  if (!v || !v->is_array()) return std::nullopt;
  return CodesOfJSON(v);
}

json SentencesToJSON(const THPSentences& list) {
  json a = json::array();
  // The JSON library makes an object of a braced list when every element is a pair starting with a
  // string, as here.
  for (const THPSentence& s : list) a.push_back({{"id", s.id}, {"n", s.n}, {"t", s.t}, {"v", s.v}, {"e", s.e}});
  return a;
}

THPSentences SentencesFromJSON(const json& value) {
  THPSentences out;
  if (!value.is_array()) return out;
  for (const json& o : value) {
    if (!o.is_object()) continue;
    const json* n = FindMemberNoCase(o, "n");
    // The code "n" is the one required member. The others keep the defaults of THPSentence when
    // they are absent or of another type; an "id" stored as a string is ignored.
    if (!n || n->is_null()) continue;
    THPSentence s;
    s.n = AnswerItemText(*n);
    s.t = MemberAnswerText(o, "t");
    if (const json* id = FindMemberNoCase(o, "id"); id && id->is_number_integer()) s.id = id->get<int64_t>();
    if (const json* v = FindMemberNoCase(o, "v"); v && v->is_boolean()) s.v = v->get<bool>();
    if (const json* e = FindMemberNoCase(o, "e"); e && e->is_boolean()) s.e = e->get<bool>();
    out.push_back(std::move(s));
  }
  return out;
}

json ClassificationToJSON(const TClassification& c) {
  json o = json::object();
  o["code"] = c.code;
  o["ctext"] = c.ctext;
  o["cltyp"] = c.cltyp;
  o["h"] = SentencesToJSON(c.h);
  o["pdur"] = SentencesToJSON(c.pdur);
  o["post"] = SentencesToJSON(c.post);
  o["pdop"] = SentencesToJSON(c.pdop);
  o["typ"] = c.typ;
  o["et"] = c.et;
  o["ed"] = c.ed;
  o["ec"] = c.ec;
  return o;
}

std::optional<TClassification> ClassificationFromJSON(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* code = FindMemberNoCase(value, "code");
  // Stricter than ReadClassAnswer: a code stored as the string "5" is refused, not converted.
  if (!code || !code->is_number_integer()) return std::nullopt;
  TClassification c;
  c.code = code->get<int>();
  c.ctext = MemberAnswerText(value, "ctext");
  c.cltyp = MemberAnswerText(value, "cltyp");
  // Stands in for a missing list, which then reads as no sentences instead of failing the whole
  // classification.
  static const json kNone = json::array();
  auto list = [&](const char* key) {
    const json* v = FindMemberNoCase(value, key);
    return SentencesFromJSON(v ? *v : kNone);
  };
  c.h = list("h");
  c.pdur = list("pdur");
  c.post = list("post");
  c.pdop = list("pdop");
  if (const json* t = FindMemberNoCase(value, "typ"); t && t->is_number_integer()) c.typ = t->get<int>();
  c.et = MemberAnswerText(value, "et");
  c.ed = MemberAnswerText(value, "ed");
  c.ec = MemberAnswerText(value, "ec");
  return c;
}

QString QuestionTextMarkup(const QString& text) {
  // A text with "<br>" is taken as finished markup and goes in unescaped; in other texts a "<"
  // must be escaped to show as a character.
  const QString body = text.contains(QStringLiteral("<br>"), Qt::CaseInsensitive) ? text : HTMLEscape(text);
  return QStringLiteral("<FS:8><FC:#4F3712><FN:Segoe UI>%1</FN></FC></FS>").arg(body);
}

QString CheckCaptionMarkup(const QString& text) {
  return QStringLiteral("<FS: 10><FC:#ff8000><FN:Segoe UI><b>%1</b></FN></FC></FS>").arg(HTMLEscape(text));
}

QString QuestionCaptionMarkup(const QString& header, const QString& text, bool* grows) {
  QString out;
  if (!header.isEmpty())
    out = QStringLiteral("<FS: 9><FC:#ff8000><FN:Segoe UI><b>%1</b></FN></FC></FS>").arg(HTMLEscape(header));
  if (!text.isEmpty()) {
    if (!out.isEmpty()) out += QStringLiteral("<br>");
    out += QuestionTextMarkup(text);
  }
  if (grows) *grows = !header.isEmpty() && !text.isEmpty();
  return out;
}

int EstimateQuestionTextHeight(const QString& markup, int textWidth, int panelWidth, double scale) {
  if (markup.trimmed().isEmpty()) return 6;
  int lines = static_cast<int>(markup.count(QStringLiteral("<br>"), Qt::CaseInsensitive) +
                               markup.count(QStringLiteral("<li>"), Qt::CaseInsensitive));
  if (lines == 0) {
    // The lower limit of 1 prevents a division by zero in a narrow panel. With panel width 470 the
    // room is 400; a text 900 wide gives 900 / 400 + 1 = 3 lines, at scale 1 a height of 51.
    const int room = std::max(1, panelWidth - 70);
    lines = textWidth / room + 1;
  }
  return lines * RoundToInt(scale * 17);
}

QString FillInfoPlaceholders(const QString& text, const TTexts& values) {
  QString out;
  size_t next = 0;
  for (const QChar ch : text) {
    if (ch != QLatin1Char('%')) {
      out += ch;
      continue;
    }
    const QString v = next < values.size() ? QString::fromStdString(values[next]) : QString();
    // Every "%" uses up one value, even a blank one, so later values stay with their placeholders.
    // "%%" is no escape but two placeholders, and a "%" inside a value is not replaced again.
    // Placeholders beyond the last value show " - ".
    ++next;
    out += v.trimmed().isEmpty() ? QStringLiteral(" - ") : v;
  }
  return out;
}

bool QuestionMemberEmpty(const json* value) {
  if (!value || value->is_null()) return true;
  if (value->is_structured()) return value->empty();
  if (value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    // The strings are compared exactly, so "[ ]" with a space counts as filled. Numbers and
    // booleans are filled too, even 0 and false.
    return s.empty() || s == "[]" || s == "{}";
  }
  return false;
}

}  // namespace ulvek
