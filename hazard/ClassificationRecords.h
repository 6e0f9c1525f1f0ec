#pragma once
// The classification of a mixture as the central server computes it: the
// record that carries the input (item, composition with the classification
// data of every component, exposure limits, physical data) and the answer
// (hazard classes with their statements, label elements, EUH and P lists,
// the components as returned, limits, transport text), the request document
// built from it and the reading of the answer; beside it the stored answers
// of the classification wizard.

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "hazard/ExposureLimits.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/ItemInfo.h"
#include "hazard/SentenceTexts.h"

namespace ulvek {

// "No value" in classification data.
inline constexpr double NoClassValue = -1000;

// One component as the server sees it; the members are the keys of the
// request's "items", in this order.
struct TClassificationItem {
  int64_t id = 0;
  int textindex = 0;
  RawUTF8 text, einec, cas, index, regno;
  std::array<double, 5> ld{NoClassValue, NoClassValue, NoClassValue, NoClassValue, NoClassValue};
  int unknown = 0;
  int state = 0;
  double ph = NoClassValue;
  double hmotnost = 0;
  int cltyp = 0;
  std::vector<nlohmann::ordered_json> classification;  // rows; null for a row without a class id
  std::vector<nlohmann::ordered_json> note;            // JSON strings
  TTexts h, cl;
  std::vector<nlohmann::ordered_json> classforcalculation;
  RawUTF8 hmotnostdisplay, classdisplay, hdisplay, status;
};
using TClassificationItems = std::vector<TClassificationItem>;

nlohmann::ordered_json ClassificationItemToJSON(const TClassificationItem& item);
// Reads the members by key; missing or mistyped members keep their defaults.
TClassificationItem ClassificationItemFromJSON(const nlohmann::ordered_json& value);

// One resulting hazard classification.
struct TClassification {
  int code = 0;
  RawUTF8 ctext, cltyp;
  THPSentences h, pdur, post, pdop;
  int typ = 0;
  RawUTF8 et, ed, ec;
};
using TClassifications = std::vector<TClassification>;

struct TClassificationRecord {
  bool automatic = false;  // "auto": the wizard's pages are skipped and their answers not sent
  nlohmann::ordered_json item = nlohmann::ordered_json::object();  // the item's record document
  TItemInfoRecords components;
  TClassificationItems classitems;
  TPelNPKInfo pelnpk;
  TClassifications classifications;
  TClassificationLabel label;
  THPSentences euh;
  THPSentences plist;
  RawUTF8 lang;
  int state = 0;
  bool aerosol = false;
  int adr = 0;
  RawUTF8 adrresult;
  double bvzplanuti = NoClassValue;
  double bvaru = NoClassValue;
  double ph = NoClassValue;
};

// One end of a value or range text read from an item; the default when the
// text is empty or holds no digit.
double ItemRangeValue(const RawUTF8& text, bool upper, double defaultValue);
// The representative pH of an item's text; the default as above.
double ItemPHValue(const RawUTF8& text, double defaultValue);

// The physical facts of the record from the item's document: flash and
// boiling point (upper bounds), pH and "adr"; NoClassValue (0 for "adr")
// where the item has none or no number.
void SetClassificationItemFacts(TClassificationRecord& rec, const nlohmann::ordered_json& item);

// --- the wizard's stored answers ---

struct TWizardResult {
  int page = 0;
  RawUTF8 name;
  RawUTF8 result;  // {"name":..,"page":..,"result":..}
};
using TWizardResults = std::vector<TWizardResult>;

// The answer text becomes the value as it stands when it is a JSON number,
// true, false, null or an array, otherwise a JSON string.
TWizardResult MakeResult(int page, const RawUTF8& name, const RawUTF8& answer);
// Ignored for an empty name or "null"; a result of the same name only takes
// the new answer (its page stays); otherwise appended.
void AddResult(TWizardResults& list, const TWizardResult& result);
int IndexOfResult(const TWizardResults& list, const RawUTF8& name);
// A copy, or an empty result (page 0).
TWizardResult GetResultByName(const TWizardResults& list, const RawUTF8& name);
void DeleteResultsOfPage(TWizardResults& list, int page);
// The member "result": a string's content, anything else as JSON text;
// empty when the stored text is no such object.
RawUTF8 ResultText(const TWizardResult& result);

// --- request and answer ---

// One classification row: [class id, "H code", M-factor, low, high, 1|0,
// "limit text", "organ"].
nlohmann::ordered_json ClassificationRowJSON(const RawUTF8& classId, const RawUTF8& h, int m, double low, double high,
                                             bool scl, const RawUTF8& organ);
// The request document; sets classitems and, when empty, lang ("CZ"). "lic"
// is the customer id of the running state.
nlohmann::ordered_json BuildClassificationRequest(TClassificationRecord& rec, const TWizardResults& results);

// What became of an answer: usable when its status was "Ok"; the reason
// names why not, or what of a usable answer had to be passed over.
struct TClassificationReading {
  bool Usable = false;
  RawUTF8 Reason;
};
TClassificationReading ReadClassificationResult(TClassificationRecord& rec, const RawUTF8& answer);
bool HasClassificationResult(const TClassificationRecord& rec);
// Codes and texts as two JSON arrays paired by position: one entry per code.
THPSentences CodesToHPSentences(const RawUTF8& codes, const RawUTF8& texts);
// The first of CAS, EC and index number that is not empty, with its label when labelled.
RawUTF8 ClassificationItemIdentifierText(const TClassificationItem& item, bool labelled);

}  // namespace ulvek
