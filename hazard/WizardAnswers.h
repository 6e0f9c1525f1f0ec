#pragma once
// The answers of the wizard's question panels as texts, and back: every kind
// of panel keeps its answer as one text (a JSON array of indexes or flags, a
// bare value, a JSON object) that the wizard stores by question name and
// gives back on the next visit. Reading a stored answer never throws: a text
// that does not fit the panel (another number of items, not JSON) reads as
// none, and the panel keeps its defaults.

#include <QString>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "hazard/ClassificationRecords.h"

namespace ulvek {

// --- combos, check boxes, radio buttons, dates ---

// "[i0,i1,...]"
RawUTF8 IndexListAnswer(const std::vector<int>& indexes);
// The indexes of a stored array of exactly count items; a non-number counts as 0.
std::optional<std::vector<int>> ReadIndexListAnswer(const RawUTF8& stored, size_t count);
// "[1,0,...]"
RawUTF8 FlagListAnswer(const std::vector<bool>& flags);
// The flags of a stored array of exactly count items ("1", 1 and true are set).
std::optional<std::vector<bool>> ReadFlagListAnswer(const RawUTF8& stored, size_t count);
// The index as decimal text; read back only when it is a valid index.
RawUTF8 RadioAnswer(int index);
std::optional<int> ReadRadioAnswer(const RawUTF8& stored, size_t count);
// The texts as a JSON array of strings; read back with exactly count items.
RawUTF8 TextListAnswer(const TTexts& texts);
std::optional<TTexts> ReadTextListAnswer(const RawUTF8& stored, size_t count);
// The codes of a JSON array text (strings or numbers), in order; none for anything else.
TTexts ReadCodeListAnswer(const RawUTF8& stored);

// --- edits and languages ---

struct TEditAnswer {
  RawUTF8 Edit, Edit2, Language;
};
// The bare first value, or {"edt","edt2","lng"} when asObject.
RawUTF8 EditAnswerText(const TEditAnswer& answer, bool asObject);
// A JSON object gives its members; any other text is the first value as it stands.
TEditAnswer ReadEditAnswer(const RawUTF8& stored, bool& wasObject);
// The first value of a stored edit answer: "edt" of an object (an edit with a
// second edit or a language beside it), else the text as it stands.
RawUTF8 EditAnswerValue(const RawUTF8& stored);
// {"lng": code}
RawUTF8 LanguageAnswer(const RawUTF8& code);
// The "lng" of a stored object; empty otherwise.
RawUTF8 ReadLanguageAnswer(const RawUTF8& stored);

// --- classifications ---

struct TClassAnswer {
  int Code = 0;
  bool Valid = true;
  TTexts Pdop, Pdur, Post;
};
// {"class": code, "valid": 1|0, "pdop": [...], "pdur": [...], "post": [...]}
RawUTF8 ClassAnswerText(const TClassAnswer& answer);
// A stored object with "class"; "valid" is 1 or "1" for valid.
std::optional<TClassAnswer> ReadClassAnswer(const RawUTF8& stored);
// The member of a class answer as a list of codes; nullopt when the answer lacks it.
std::optional<TTexts> ClassAnswerGroup(const RawUTF8& stored, const char* member);

// The classification inside a generated row, and back (the panel reads what
// the wizard wrote; nothing else needs this form).
nlohmann::ordered_json ClassificationToJSON(const TClassification& c);
std::optional<TClassification> ClassificationFromJSON(const nlohmann::ordered_json& value);
nlohmann::ordered_json SentencesToJSON(const THPSentences& list);
// Objects with "n" (and optional "id", "t", "v", "e"); other items are passed over.
THPSentences SentencesFromJSON(const nlohmann::ordered_json& value);

// --- captions ---

// The caption markup of a question row: the header "l" (escaped) and the
// text "t" (escaped unless it holds "<br>"), joined by "<br>" when both are
// there. grows tells whether both were (the caption then grows by 20).
QString QuestionCaptionMarkup(const QString& header, const QString& text, bool* grows = nullptr);
QString QuestionTextMarkup(const QString& text);
QString CheckCaptionMarkup(const QString& text);
// The height a caption text needs: 6 for a blank text; else one line per
// "<br>" and "<li>", or, with none, one more than its width over the room.
int EstimateQuestionTextHeight(const QString& markup, int textWidth, int panelWidth, double scale);
// "%" placeholders of an info text filled in order from the values (blank as " - ").
QString FillInfoPlaceholders(const QString& text, const TTexts& values);
// Whether a row member counts as empty: absent, null, "", "[]" or "{}".
bool QuestionMemberEmpty(const nlohmann::ordered_json* value);

}  // namespace ulvek
