/*
 * Decides from plain input values what the record editor writes and whether a record may be saved.
 * Each check answers with an index, a flag or a list of class ids, so the caller chooses the
 * control to focus or the message to show. ApplyDerivedKeys then edits the records in place, and
 * reaches values that need a lookup through the callbacks of TSaveHookInput. The search for a free
 * mark works the same way, with the callback taken answering for the marks in use. Nothing is kept
 * between calls except the generator behind SVHCRandom.
 */
#include "editors/EditDetailSaveRules.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "controls/EditTypes.h"
#include "data/numbers/DateUtils.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The number must fill the whole text: "-5" passes, while "12a", " 12" and "+12" fail. A number
// outside 64 bits fails too. After "12a" value already holds 12, so callers must go by the result
// and not by value.
bool ParseWholeInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size();
}

// Blanks around the id are dropped first, so " 82 " gives 82. Text that is no whole number gives
// 0, which CheckClassRow takes as no class.
int64_t ClassIdOf(std::string_view text) {
  int64_t v = 0;
  return ParseWholeInt(TrimUTF8(text), v) ? v : 0;
}

// The three acute-toxicity groups: one code of each per item.
constexpr const char* kAcuteGroups[3][3] = {
    {"H300", "H301", "H302"}, {"H310", "H311", "H312"}, {"H330", "H331", "H332"}};

// The result is also the index of the counters in CheckClassRowConflicts. Codes are compared
// whole, so "H300+H310" belongs to no group.
int AcuteGroupOf(std::string_view code) {
  for (int g = 0; g < 3; ++g)
    for (const char* c : kAcuteGroups[g])
      if (code == c) return g;
  return -1;
}

// These classes are judged by their codes and not by their id: CheckClassRow lets one of them
// occur in several rows, as long as no acute group is used twice.
bool IsAcuteClass(int64_t classId) { return classId >= 1 && classId <= 4; }
// Also exempt from the same-class test. A second row of it is refused only when H335 or H336 would
// then occur twice.
constexpr int64_t kSingleExposureClass = 82;

}  // namespace

// ----- values written ------------------------------------------------------------

std::optional<double> ReadNumberText(const QString& text, const TFormatSettings& settings) {
  // read as the edits read what they show
  if (text.trimmed().isEmpty() || !IsEditNumber(text.trimmed(), settings)) return std::nullopt;
  const double v = ParseEditNumber(text.trimmed(), 0, settings);
  // JSON has no form for infinity or NaN, so they count as no number and ControlValueToJson writes
  // 0.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The settings' format is tried first, so it wins for a text that both formats could read. Empty
// or unreadable text gives an invalid QDate, which the caller has to test.
QDate ReadDateText(const QString& text, const TFormatSettings& settings) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const QDate shown = ParseEditDate(t, settings);
  if (shown.isValid()) return shown;
  return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

QString WriteDateText(const QDate& date, const TFormatSettings& settings) { return FormatDate(date, settings); }

// Unreadable input is not reported from here: a number becomes 0 and a date becomes empty text. A
// date typed as yyyy-MM-dd is parsed and written anew, so the record gets it in the settings'
// format.
json ControlValueToJson(const TControlValueInput& in, const TFormatSettings& settings) {
  switch (in.ColumnType) {
    case 3:
    case 10: {
      const RawUTF8& stored = in.DataText;
      // A stored value of just two quote characters counts as empty in a writable control, and the
      // visible text is taken. In a read-only control it passes the tests below and is written as
      // those two characters.
      if (stored.empty() || (stored == "\"\"" && in.Writable)) return StringToUTF8Text(in.Text);
      int64_t n = 0;
      // The stored value is not trimmed here: "15" is written as the number 15, but " 15" stays
      // text. Leading zeros are lost, as "007" becomes 7.
      if (ParseWholeInt(stored, n)) return n;
      // a list value stays a list, so that it reads back as one
      if (stored.front() == '[' || stored.front() == '{') {
        // This parse reports failure by a discarded value instead of throwing, so text that merely
        // starts like a list falls through and is written as a string.
        json v = ParseJson<json>(stored, nullptr, false);
        if (!v.is_discarded()) return v;
      }
      return stored;
    }
    case 4: {
      int64_t n = 0;
      // The result of the parse decides, not n: "12a" leaves 12 in n but writes 0.
      return ParseWholeInt(TrimUTF8(StringToUTF8Text(in.Text)), n) ? n : int64_t(0);
    }
    // The integers keep the JSON value a number; the bool itself would be written as true or
    // false.
    case 5: return in.Checked ? 1 : 0;
    case 6: return ReadNumberText(in.Text, settings).value_or(0.0);
    case 8: return in.DataText;
    case 9: {
      const QDate d = ReadDateText(in.Text, settings);
      return d.isValid() ? StringToUTF8Text(WriteDateText(d, settings)) : RawUTF8();
    }
    case 11: return in.ItemIndex;
    default: return StringToUTF8Text(in.Text);
  }
}

// ----- required controls and field forms -----------------------------------------

bool NeedsUploadedFile(LoadData table) {
  return table == ldDocTemplate || table == ldMSDSI || table == ldTemplate || table == ldAddon;
}

const char* TableRequiredKey(LoadData table) {
  switch (table) {
    case ldCMR: return "mnozstvi";
    case ldAddon: return "atyp";
    case ldInfoMail: return "mtyp";
    default: return "";
  }
}

// The order of the tests decides what the user is told first: a missing file, then the first
// controls, then the table's own control.
int RequiredControlIndex(const TRequiredInput& in) {
  // Upload choice 0 never satisfies a new record of these tables, choice 1 does so only with an
  // upload record, and other choices pass.
  if (in.NewRecord && NeedsUploadedFile(in.Table) &&
      (in.UploadChoice == 0 || (in.UploadChoice == 1 && !in.HasUploadRecord)))
    return 56;
  QString text;
  // The texts are joined before the test, so for ldEccs one filled control of the four is enough.
  // Other tables look at the first text alone, and an empty list counts as an empty control.
  const size_t count = in.Table == ldEccs ? 4 : 1;
  for (size_t i = 0; i < count && i < in.FirstTexts.size(); ++i) text += in.FirstTexts[i];
  // A ldClassI row may lack its class when its codes contain "EUH". This ends the check, so the
  // table's own control is not looked at.
  if (in.Table == ldClassI && text.isEmpty() && in.HazardCodes.contains(QStringLiteral("EUH"))) return -1;
  if (text.isEmpty()) return 0;
  if (in.OwnRequiredIndex >= 0 && !in.OwnRequiredFilled) return in.OwnRequiredIndex;
  return -1;
}

// The parts are searched anywhere in the name and with case. The order settles names that fit more
// than one: "mail_dic" is checked as "mail".
QString FieldFormatKind(const QString& fieldName) {
  if (fieldName.contains(QStringLiteral("mail"))) return QStringLiteral("mail");
  if (fieldName.contains(QStringLiteral("dic"))) return QStringLiteral("dic");
  if (fieldName.contains(QStringLiteral("ico"))) return QStringLiteral("ic");
  return {};
}

std::vector<const char*> BeforeSaveRequiredKeys(LoadData table) {
  if (table == ldPCNContact) return {"n", "sur", "tel", "mail", "lng"};
  return {};
}

// ----- duplicates ----------------------------------------------------------------

TUniqueQuery UniqueQueryOf(LoadData table) {
  switch (table) {
    case ldEccs: return {{"e", "i", "c", "r"}, TUniqueMatch::Equal, false};
    case ldAouI: return {{"aou"}, TUniqueMatch::OrTyped, false};
    case ldMSDSI: return {{"datum_bl", "revize"}, TUniqueMatch::Typed, false};
    // the stored value compared whole: a contained value would find "10" for "1"
    case ldCMR: return {{}, TUniqueMatch::Typed, true};
    case ldMSDSMixture: return {{"bl"}, TUniqueMatch::Typed, false};
    case ldStorage: return {{"t", "p"}, TUniqueMatch::Equal, false};
    case ldAddon:
    case ldAddonPublic: return {{"description", "atyp"}, TUniqueMatch::Typed, false};
    case ldDistributor: return {{"n", "dtyp"}, TUniqueMatch::Typed, false};
    default: return {{}, TUniqueMatch::Equal, false};
  }
}

// For the existing record 7, the ids {7} pass, while {9} and {7, 9} are duplicates.
bool UniqueByRows(const std::vector<int64_t>& ids, bool newRecord, int64_t recordId) {
  if (ids.empty()) return true;
  if (newRecord) return false;
  return ids.size() == 1 && ids.front() == recordId;
}

// ----- per-language texts --------------------------------------------------------

int IncompleteMultiLangEdit(const std::vector<TMultiLangEditState>& edits, bool allowAllEmpty) {
  std::set<RawUTF8> seen;
  bool anyFirstFilled = false;
  for (size_t i = 0; i < edits.size(); ++i) {
    const auto& first = edits[i];
    // Only the first edit of a key goes further, since it is compared with all later ones below. A
    // key that is no column is skipped and does not count as filled.
    if (!seen.insert(first.Key).second || !first.KeyIsColumn) continue;
    anyFirstFilled = anyFirstFilled || first.Filled;
    for (size_t j = i + 1; j < edits.size(); ++j) {
      if (edits[j].Key != first.Key) continue;
      // The empty edit of the pair is reported: filled at 0 and empty at 2 gives 2, the reverse
      // gives 0.
      if (first.Filled != edits[j].Filled) return static_cast<int>(first.Filled ? j : i);
    }
  }
  // Mixed pairs have returned above, so a column key whose first edit is empty is empty in all its
  // edits.
  if (!anyFirstFilled && !allowAllEmpty && !edits.empty()) return 0;
  return -1;
}

// ----- classification rows -------------------------------------------------------

bool HasLimitRange(std::optional<double> low, std::optional<double> high) {
  // The defaults span the whole scale, which is no limit. So 0 to 100 and 0 to 0 give false, while
  // 0 to 20 and 5 to 100 give true.
  const double l = low.value_or(0), h = high.value_or(100);
  return l != 0 || (h != 0 && h != 100);
}

// Takes the array itself or its JSON text. Unusable parts are dropped one by one instead of
// failing the whole: [[1,"5"],7,[]] gives the single group {1, 5}. A text that is no number is
// kept as id 0.
std::vector<std::vector<int64_t>> ParseClassGroups(const json& fbd) {
  json groups = fbd;
  if (fbd.is_string()) groups = ParseJSONOrNull(fbd.get<std::string>());
  std::vector<std::vector<int64_t>> out;
  if (!groups.is_array()) return out;
  for (const auto& g : groups) {
    if (!g.is_array()) continue;
    std::vector<int64_t> ids;
    for (const auto& c : g) {
      if (c.is_number_integer()) ids.push_back(c.get<int64_t>());
      else if (c.is_string()) ids.push_back(ClassIdOf(c.get<std::string>()));
    }
    if (!ids.empty()) out.push_back(std::move(ids));
  }
  return out;
}

// Expects others without ranged rows and without the edited record's row, as CheckClassRow
// prepares them. The first conflict found is returned: classId alone when codes clash, the whole
// group when classes do. kSingleExposureClass returns after its own test, so the forbidden groups
// have no effect on it, whereas acute classes go on to them.
std::vector<int64_t> CheckClassRowConflicts(int64_t classId, const RawUTF8& editedCodes,
                                            const std::vector<TClassRow>& others,
                                            const std::vector<std::vector<int64_t>>& forbiddenGroups) {
  if (classId == kSingleExposureClass) {
    const bool another =
        std::any_of(others.begin(), others.end(), [](const TClassRow& r) { return r.ClassID == kSingleExposureClass; });
    if (another) {
      // Codes are counted over the rows of every class plus the edited one. H335 in one row and
      // H336 in another pass; H335 in both makes 2 and is a conflict.
      int h335 = 0, h336 = 0;
      auto count = [&](const RawUTF8& codes) {
        for (const auto& c : SplitHPCodes(codes)) {
          h335 += c == "H335";
          h336 += c == "H336";
        }
      };
      for (const auto& r : others) count(r.Codes);
      count(editedCodes);
      if (h335 > 1 || h336 > 1) return {classId};
    }
    return {};
  }
  if (IsAcuteClass(classId)) {
    // Different codes of one group clash as well: H301 in a row and H302 in the edited one bring
    // groups[0] to 2. H301 and H311 count in separate groups and pass.
    int groups[3] = {0, 0, 0};
    auto count = [&](const RawUTF8& codes) {
      for (const auto& c : SplitHPCodes(codes))
        if (int g = AcuteGroupOf(c); g >= 0) ++groups[g];
    };
    for (const auto& r : others) count(r.Codes);
    count(editedCodes);
    if (groups[0] > 1 || groups[1] > 1 || groups[2] > 1) return {classId};
  }
  // A group matters only if it holds classId and a row has another of its classes. With the group
  // {5, 6}, class 5 meets a row of class 6 and {5, 6} is returned.
  for (const auto& group : forbiddenGroups) {
    if (std::find(group.begin(), group.end(), classId) == group.end()) continue;
    for (const auto& r : others)
      if (r.ClassID != classId && std::find(group.begin(), group.end(), r.ClassID) != group.end()) return group;
  }
  return {};
}

TClassRowCheck CheckClassRow(int64_t classId, const RawUTF8& editedCodes, bool editedHasRange, int64_t recordId,
                             const std::vector<TClassRow>& rows,
                             const std::vector<std::vector<int64_t>>& forbiddenGroups) {
  TClassRowCheck out;
  if (classId == 0) return out;
  // the record's own stored row is what is being edited: it meets nothing
  std::vector<TClassRow> others;
  // A recordId of 0 or less leaves out no row, so a new record is compared with every row that has
  // no range.
  for (const auto& r : rows)
    if (!r.HasRange && !(recordId > 0 && r.RowID == recordId)) others.push_back(r);
  // This test comes before the exemption for ranges, so a range on the edited row does not excuse
  // a repeated class. Classes stays empty, which tells a duplicate from a conflict.
  if (!IsAcuteClass(classId) && classId != kSingleExposureClass) {
    const bool same =
        std::any_of(others.begin(), others.end(), [&](const TClassRow& r) { return r.ClassID == classId; });
    if (same) {
      out.Unique = false;
      return out;
    }
  }
  // An edited row with a range takes no part in conflicts, just as ranged rows were left out of
  // others.
  if (editedHasRange) return out;
  out.Classes = CheckClassRowConflicts(classId, editedCodes, others, forbiddenGroups);
  out.Unique = out.Classes.empty();
  return out;
}

// ----- keys derived before sending ----------------------------------------------

namespace {

// The first element of a JSON array value; other values stay.
json FirstElement(const json& v) {
  // An empty array gives an empty string and not null. Array text is unwrapped too, one level
  // deep: "[3,4]" gives 3.
  if (v.is_array()) return v.empty() ? json("") : v.front();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (IsJSONArrayText(s)) {
      const json a = ParseJson<json>(s, nullptr, false);
      if (a.is_array()) return a.empty() ? json("") : a.front();
    }
  }
  return v;
}

// The key is added to records that lack it. Cases that may only change an existing key test
// contains first.
void SetAll(std::vector<json>& records, const char* key, const json& value) {
  for (auto& r : records) r[key] = value;
}

// Strings are taken without the quotes that dump would put around them.
RawUTF8 SavedValueText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

}  // namespace

// A callback is tested before it is called, so the form need set only those its table uses. The
// early return protects the cases that read records[0]. For ldAddon only the first record is
// changed.
void ApplyDerivedKeys(LoadData table, std::vector<json>& records, const std::vector<RawUTF8>& languages,
                      const TSaveHookInput& in) {
  if (records.empty()) return;
  switch (table) {
    case ldReportDefs:
    case ldPCNTradeNames: SetAll(records, "lng", in.ActionLanguage); break;
    case ldMSDSCategory: {
      // The first record speaks for all languages: its cleaned value replaces "pcn" in every
      // record, and a missing key ends up set as well.
      const RawUTF8 pcn = StripSingleQuotes(StripBrackets(SavedValueText(records[0].value("pcn", json("")))));
      SetAll(records, "pcn", pcn);
      break;
    }
    case ldEccs:
      if (in.NewRecord && in.Schema == "ulvek" && in.EccsEntries) {
        RawUTF8 lists, url;
        in.EccsEntries(records[0], lists, url);
        // "url" and "d" are set together or not at all; a URL without lists is dropped.
        if (!lists.empty() && lists != "{}" && lists != "[]") {
          SetAll(records, "url", url);
          SetAll(records, "d", lists);
        }
      }
      break;
    case ldSVHC:
      // The mark is made once and shared, so the records of all languages carry the same one.
      if (in.NewRecord && in.NewSVHCMark) SetAll(records, "mark", in.NewSVHCMark());
      break;
    case ldMSDSTemplateText:
      if (records[0].contains("msdstkey")) records[0]["msdstkey"] = FirstElement(records[0]["msdstkey"]);
      SetAll(records, "lng", in.ActionLanguage);
      break;
    case ldColorsMSDS:
      for (auto& r : records)
        for (const char* k : {"pcn", "pcn2"})
          if (r.contains(k)) r[k] = FirstElement(r[k]);
      break;
    case ldStudy: SetAll(records, "f", in.FixedConditionValue); break;
    case ldCMR:
      // Writes a JSON null, which differs from 0 and from an empty text.
      if (in.PodlimitEmpty) SetAll(records, "podlimit", nullptr);
      break;
    case ldStorage:
      for (auto& r : records)
        if (r.contains("typ")) r["typ"] = FirstElement(r["typ"]);
      break;
    case ldAddon: records[0]["lng"] = in.ActionLanguage2; break;
    case ldECCSInfo:
      for (size_t i = 0; i < records.size(); ++i) {
        records[i]["cltyp"] = in.ChosenClassType;
        // languages may be shorter than records; the rest are asked for with an empty language.
        const RawUTF8 language = i < languages.size() ? languages[i] : RawUTF8();
        records[i]["s"] = in.CustomStudies ? in.CustomStudies(language) : RawUTF8();
      }
      break;
    case ldPCNL:
      SetAll(records, "lng1", in.ActionLanguage);
      SetAll(records, "lng2", in.ActionLanguage2);
      break;
    default: break;
  }
}

// ----- SVHC marks ----------------------------------------------------------------

RawUTF8 SVHCMarkOfTry(bool reference, int attempt, std::mt19937& random) {
  // The reference mark depends on attempt alone and leaves random untouched: 0 gives "A", 24 gives
  // "Y", and 26 gives the character right after "Z".
  if (reference) {
    char32_t c;
    if (attempt < 25) c = U'A' + static_cast<char32_t>(attempt);
    else if (attempt == 25) c = 0x0101;
    else c = U'Z' + static_cast<char32_t>(attempt - 25);
    return StringToUTF8Text(QString::fromUcs4(&c, 1));
  }
  // Letter or digit is drawn first, with equal chance, so a given digit (1 in 20) comes up more
  // often than a given letter (1 in 52).
  std::uniform_int_distribution<int> half(0, 1);
  if (half(random) == 0) return RawUTF8(1, static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random)));
  return RawUTF8(1, static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random)));
}

RawUTF8 FindFreeSVHCMark(bool reference, const std::function<bool(const RawUTF8&)>& taken, std::mt19937& random) {
  // Tries run in a fixed order, so the same taken marks lead to the same result.
  if (reference) {
    // far more marks than rows; the sequence stays as stored marks follow it
    for (int attempt = 0; attempt < 1000; ++attempt) {
      RawUTF8 mark = SVHCMarkOfTry(true, attempt, random);
      if (!taken(mark)) return mark;
    }
    return {};
  }
  std::set<RawUTF8> tried;
  // tried holds distinct marks only, and 26 letters plus 10 digits make 36, so the loop ends once
  // each was asked about. A repeated draw is skipped without calling taken again.
  while (tried.size() < 36) {
    RawUTF8 mark = SVHCMarkOfTry(false, 0, random);
    if (!tried.insert(mark).second) continue;
    if (!taken(mark)) return mark;
  }
  return {};
}

// All callers draw from this one object and advance its state, so use from several threads needs a
// lock around the draws.
std::mt19937& SVHCRandom() {
  static std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace ulvek
