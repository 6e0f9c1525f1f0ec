/*
 * Works out what the record editor's form needs to lay out and fill its controls, as free
 * functions that keep no state: results depend on the arguments alone, with text measuring passed
 * in as a callback. A column's type code selects its control and edit type, and the editor flags
 * and pixel density set widths, gaps and tops. Label texts and their wrapping, the label column
 * and the form height come from measured sizes handed in. Combo values pass through a pair of
 * functions, one producing the stored text and the other finding the item again, while picker
 * values are rebuilt into JSON arrays.
 */
#include "editors/EditDetailRules.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {
using json = nlohmann::ordered_json;

// Indexed directly by TEditColumnType, so the order must match that enum. A missing entry would
// compile and leave an empty text at the end.
constexpr std::string_view kTypeTexts[kEditColumnTypeCount] = {"",    "c",  "m", "l",  "ci",  "cb",  "cf",
                                                               "cfe", "cm", "d", "jl", "jli", "cal", "cfen"};

// The whole text must be consumed and fit 64 bits: "-5" passes, while "12a", "+5", "1.0" and an
// overflowing number fail. Callers rely on this to call std::stoll without an exception.
bool IsWholeNumberItem(std::string_view text) {
  if (text.empty()) return false;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && p == text.data() + text.size();
}

std::string Trimmed(std::string_view text) { return TrimUTF8(text); }
}  // namespace

// The array size is fixed at 18: a new flag needs the size raised too, and an entry left out would
// leave a zero bit with a null name.
const std::array<TEditDetailFlagInfo, 18> EditDetailFlags = {{{edUploadButton, "upload button"},
                                                              {edLabelExtra20, "label extra 20"},
                                                              {edNoMultiLangCheck, "no multi-language check"},
                                                              {edFieldTabs, "field tabs"},
                                                              {edRepairPickerValues, "repair picker values"},
                                                              {edNoUniqueCheck, "no uniqueness check"},
                                                              {edActionButton, "action button"},
                                                              {edBeforeSaveHook, "before-save hook"},
                                                              {edDoubleDefaultWidth, "double default width"},
                                                              {edWidestWidth, "widest width"},
                                                              {edFullWidth, "full width"},
                                                              {edActiveFileCheck, "active file check"},
                                                              {edSaveHook, "save hook"},
                                                              {edMixturePick, "mixture pick"},
                                                              {edPlaceControls, "place controls"},
                                                              {edPlaceMultiLang, "place multi-language edits"},
                                                              {edLabelExtra50, "label extra 50"},
                                                              {edSecondActionButton, "second action button"}}};

std::string_view EditColumnTypeText(int code) {
  if (code < 0 || code >= kEditColumnTypeCount) return {};
  return kTypeTexts[code];
}

TEditControlKind EditControlKindOf(int code) {
  switch (code) {
    case ectText:
    case ectMultiLang:
    case ectPicker:
    case ectInteger:
    case ectFloat:
    case ectExtFloat:
    case ectDate:
    case ectExtFloatNeg: return TEditControlKind::Edit;
    case ectCheckBox: return TEditControlKind::CheckBox;
    case ectLanguage:
    case ectJsonList:
    case ectJsonIndex: return TEditControlKind::ComboList;
    default: return TEditControlKind::None;
  }
}

// Codes that get no edit, such as the check box, also end at AEText, so the answer only means
// something where EditControlKindOf gives Edit or ComboList.
TEditControlType EditTypeOfColumn(int code, int languageRecords) {
  switch (code) {
    case ectMultiLang: return languageRecords >= 2 ? TEditControlType::AETranslator : TEditControlType::AEText;
    case ectPicker: return TEditControlType::AEButton;
    case ectInteger: return TEditControlType::AEInteger;
    case ectFloat: return TEditControlType::AEFloat;
    case ectExtFloat: return TEditControlType::AEExtendedFloat;
    case ectDate: return TEditControlType::AEDate;
    case ectExtFloatNeg: return TEditControlType::AEExtendedFloatNegative;
    case ectLanguage:
    case ectJsonList:
    case ectJsonIndex: return TEditControlType::AeComboList;
    default: return TEditControlType::AEText;
  }
}

int FirstMultiLangTop(int dpi, bool fieldTabs) {
  switch (dpi) {
    case 96: return fieldTabs ? 10 : 12;
    case 120: return fieldTabs ? 12 : 15;
    case 144: return fieldTabs ? 14 : 17;
    case 168: return fieldTabs ? 15 : 19;
    default: return fieldTabs ? 16 : 20;
  }
}

int ControlGap(LoadData table, int dpi) {
  int gap = 4;
  if (table == ldAdr || table == ldEccs || table == ldPelNpk || table == ldPelNpkEU) gap = 3;
  else if (table == ldAouI) gap = 6;
  if (dpi == 120) gap -= 1;
  else if (dpi != 96) gap -= 2;
  // The floor matters for the tight tables: ldAdr at 144 gives 3 - 2 = 1, raised to 2, while
  // ldAouI gives 6 - 2 = 4.
  return std::max(gap, 2);
}

int LabelExtraOf(int flags) {
  // The 20 bit is tested first, so flags carrying both bits answer 20. NormalizedEditFlags adds
  // that bit to the 50 one, so its result never yields 50 here.
  if (flags & edLabelExtra20) return 20;
  if (flags & edLabelExtra50) return 50;
  return 0;
}

int NormalizedEditFlags(int flags) {
  // the wider label column implies the shift of controls placed beside
  if ((flags & edLabelExtra50) && !(flags & edLabelExtra20)) return flags | edLabelExtra20;
  return flags;
}

QString LabelMultiLang(const QString& caption, const QString& language, bool isMultiLang, const RawUTF8& key) {
  if (!isMultiLang) return caption;
  if (!key.empty() && (key[0] == 't' || key[0] == 'T')) {
    // Skips the leading letters and reads the digits right after them: "text12" with language "de"
    // gives "de (12)". "t0", "text" and "t_2" give just "de", since the number must be positive
    // and follow the letters directly.
    size_t i = 0;
    while (i < key.size() && std::isalpha(static_cast<unsigned char>(key[i]))) ++i;
    int number = 0;
    const char* first = key.data() + i;
    const char* last = key.data() + key.size();
    auto [p, ec] = std::from_chars(first, last, number);
    if (ec == std::errc() && p != first && number > 0) return language + " (" + QString::number(number) + ")";
    return language;
  }
  return caption + " " + language;
}

QString WrapLabelText(const QString& text, int extra, int base, const std::function<int(const QString&)>& width) {
  const int limit = extra + base;
  if (width(text) < limit) return text;
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  QStringList lines;
  QString line;
  for (const QString& word : words) {
    line = line.isEmpty() ? word : line + ' ' + word;
    // The break comes after the word that overran, so a line may be wider than the limit. With a
    // limit of 10 and one unit per character, "aaaa bbbb cccc dddd" becomes "aaaa bbbb cccc" and
    // "dddd".
    if (width(line) > limit) {
      lines << line;
      line.clear();
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join('\n');
}

int LabelColumnWidth(const std::vector<int>& labelWidths, int labelExtra) {
  int widest = 0;
  for (int w : labelWidths) widest = std::max(widest, w + 13);
  // The cap applies before the extra is added: a label of 120 gives 133, cut to 110, and with an
  // extra of 20 the column is 130. Without labels only the extra remains.
  return std::min(widest, 110) + labelExtra;
}

RawUTF8 RepairInvalidJSONData(const RawUTF8& value) {
  if (value.size() < 2 || value.front() != '[') return value;
  // One quote anywhere in the value turns all its numbers into strings: [1, 2] becomes [1,2], but
  // ["1", 2] becomes ["1","2"].
  const bool heldQuote = value.find('"') != RawUTF8::npos;
  std::vector<std::string> items;
  const json parsed = ParseJson<json>(value, nullptr, false);
  if (parsed.is_array()) {
    for (const auto& item : parsed) {
      if (item.is_null()) continue;
      items.push_back(Trimmed(item.is_string() ? item.get<std::string>() : item.dump()));
    }
  } else {
    // a broken array: its items as the text gives them
    std::string_view inner(value);
    inner.remove_prefix(1);
    if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
    size_t start = 0;
    // The bound includes the end position so that the text after the last comma is still taken; an
    // empty piece there is dropped later. The loop ends because start then moves one past the
    // size.
    while (start <= inner.size()) {
      size_t comma = inner.find(',', start);
      if (comma == std::string_view::npos) comma = inner.size();
      std::string item = Trimmed(inner.substr(start, comma - start));
      // The length test keeps a lone quote character from counting as both the opening and the
      // closing one.
      if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
        item = Trimmed(item.substr(1, item.size() - 2));
      items.push_back(std::move(item));
      start = comma + 1;
    }
  }
  json out = json::array();
  for (const auto& item : items) {
    if (item.empty()) continue;
    if (!heldQuote && IsWholeNumberItem(item)) out.push_back(std::stoll(item));
    else out.push_back(item);
  }
  return out.dump();
}

// Counterpart of ComboItemOfValue, and both must change together. An index of -1 is stored as
// "-1", which reads back as no selection.
RawUTF8 ComboStoredValue(int code, const QString& text, int index) {
  if (code == ectJsonList) return json::array({text.toStdString()}).dump();
  if (code == ectLanguage) return text.toStdString();
  return std::to_string(index);
}

int ComboItemOfValue(int code, const std::vector<QString>& items, const RawUTF8& stored) {
  // Exact, case-sensitive match; among equal texts the first item wins.
  const auto find = [&](const QString& text) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return static_cast<int>(i);
    return -1;
  };
  if (code == ectJsonIndex) {
    const json v = ParseJson<json>(stored, nullptr, false);
    int64_t index = -1;
    if (v.is_number_integer()) index = v.get<int64_t>();
    else if (v.is_string() && IsWholeNumberItem(v.get<std::string>())) index = std::stoll(v.get<std::string>());
    // The range is checked in 64 bits before narrowing, so a huge stored number cannot wrap into a
    // valid item.
    return index >= 0 && index < static_cast<int64_t>(items.size()) ? static_cast<int>(index) : -1;
  }
  if (code == ectJsonList) {
    const json v = ParseJson<json>(stored, nullptr, false);
    if (v.is_array() && !v.empty())
      return find(QString::fromStdString(v[0].is_string() ? v[0].get<std::string>() : v[0].dump()));
    if (v.is_string()) return find(QString::fromStdString(v.get<std::string>()));
    // Anything that is neither a filled array nor a JSON string is looked up as raw text, so a
    // plain unquoted value still finds its item.
    return find(QString::fromStdString(stored));
  }
  return find(QString::fromStdString(stored));
}

int EditWidthOf(int definedWidth, int flags, int defaultWidth, int usableTextWidth, int labelWidth, int charWidth,
                int* shownWidth) {
  if (definedWidth <= 0) {
    const int w = (flags & edDoubleDefaultWidth) ? 2 * defaultWidth : defaultWidth;
    // Zero keeps an edit of default width from counting towards the widest shown width.
    if (shownWidth) *shownWidth = 0;
    return w;
  }
  // The halving is an integer division done first. With 390 usable after the label and 7 per
  // character, a length of 100 gives 350 and returns 354; a length of 10 shows 35 but returns 54.
  const int shown = std::min(usableTextWidth - labelWidth, definedWidth / 2 * charWidth);
  if (shownWidth) *shownWidth = shown;
  return std::max(shown, 50) + 4;
}

TFormHeight FormClientHeight(const TFormHeightInput& in) {
  TFormHeight out;
  if (!in.TextBoxVisible) {
    out.ClientHeight = in.GroupTop + in.GroupHeight + in.BottomPanel + in.StatusBar + 12;
    out.TextBoxHeight = 0;
    return out;
  }
  out.ClientHeight = in.TextBoxTop + in.MultiLangTop + in.TextBoxBottomMargin + in.BottomPanel + in.StatusBar;
  out.TextBoxHeight = in.MultiLangTop;
  // Only a tall block of per-language edits is cut to the screen. With a highest of 1040 and a
  // frame of 40, a client height of 1100 becomes 980, leaving 20 free, and -1 tells the form to
  // derive the text box height.
  if (in.MultiLangTop > 400) {
    const int highest = std::max(in.WorkAreaHeight, in.DefaultFormHeight);
    if (out.ClientHeight + in.FrameHeight > highest) {
      out.ClientHeight = highest - 20 - in.FrameHeight;
      out.TextBoxHeight = -1;
    }
  }
  return out;
}

int GrownControlWidth(int width, int left, int parentWidth, int change) {
  int grown = width + change;
  // For example, width 200, left 10, parent 300 and change 90 give 290 + 20 > 300, so the width
  // becomes 282. The check also runs when the change is negative.
  if (grown + 2 * left > parentWidth) grown = parentWidth - left - 8;
  return grown;
}

int RowOffset(LoadData table) {
  switch (table) {
    case ldClass: return 332;
    case ldAdr: return 250;
    case ldGHSHP: return 400;
    default: return 294;
  }
}

bool PlacesByOffsetOnly(LoadData table) { return table == ldClass; }

bool FitsBeside(int previousLeft, int previousWidth, int width) {
  // All bounds are strict. RowOffset is at least 250, so a previous control already standing at
  // such an offset fails the left test, which keeps a third one out of the row.
  return previousLeft < 150 && previousWidth < 200 && width < 200;
}

}  // namespace ulvek
