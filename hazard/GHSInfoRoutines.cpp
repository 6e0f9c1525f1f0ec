/*
 * Fills hazard information from codes, a table row or a number by putting the source into a text
 * that LoadHGHSInfo accepts, always with texts added. Each loader empties the list first, because
 * LoadHGHSInfo appends.
 */
#include "hazard/GHSInfoRoutines.h"

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

// The first code decides how the whole list is written, so class ids and statement codes must not
// be mixed.
void GHSInfoFromCodes(THGHSInfo& info, const TTexts& codes, const RawUTF8& language) {
  ClearHGHSInfo(info);
  RawUTF8 list = "[]";
  if (!codes.empty()) {
    // integer codes are class ids, written as numbers
    const bool numbers = IsIntegerText(TrimUTF8(codes[0]));
    list = RawUTF8ArrayToJSONText(codes, numbers);
    if (!numbers) list = RawUTF8ArrayToJSON(codes);
  }
  LoadHGHSInfo(info, list, language, true);
}

void GHSInfoOfRow(THGHSInfo& info, LoadData table, const RawUTF8& language, int64_t rowId) {
  ClearHGHSInfo(info);
  auto row = QuietSelectByID(table, {"class"}, rowId);
  if (!row) return;
  const RawUTF8 value(row->GetU(1, "class"));
  if (TrimUTF8(value).empty()) return;
  LoadHGHSInfo(info, value, language, true);
}

void GHSInfoFromNumber(THGHSInfo& info, int64_t number, const RawUTF8& language) {
  ClearHGHSInfo(info);
  LoadHGHSInfo(info, std::to_string(number), language, true);
}

// With organs "liver", the marker in "Harms <x>" is cut out from "<" to ">" and " (liver) " takes
// its place. Without a closed marker the addition goes to the end.
RawUTF8 GHSInfoText(const THGHSInfoRecord& record) {
  RawUTF8 text = record.htext;
  const RawUTF8 addition = TrimUTF8(record.organs);
  if (addition.empty()) return text;
  const RawUTF8 inserted = " (" + addition + ") ";
  const size_t open = text.find('<');
  const size_t close = open == RawUTF8::npos ? RawUTF8::npos : text.find('>', open);
  if (close == RawUTF8::npos) return text + inserted;
  return ReplaceAllText(text, text.substr(open, close - open + 1), inserted);
}

// P stays as it was, so codes already chosen survive a new answer.
void ClassificationLabelFromJSON(TClassificationLabel& label, const RawUTF8& json) {
  const nlohmann::ordered_json doc = ParseJSONOrNull(json);
  if (doc.is_null() || IsJSONVariantEmpty(doc) || !doc.is_object()) return;
  label.Removed = VariantToArrayOfArrays(DocGetVar(doc, "removed"));
  label.Euh = VariantToRawUTF8Array(DocGetVar(doc, "euh"));
  label.Other = VariantToRawUTF8Array(DocGetVar(doc, "other"));
  label.Cl16 = VariantToRawUTF8Array(DocGetVar(doc, "cl16"));
}

}  // namespace ulvek
