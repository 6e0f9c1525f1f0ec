// The record editor's rules without widgets: type codes, densities, labels,
// stored values and geometry.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editors/EditDetailRules.h"

namespace ulvek {
namespace {

// Walks the type codes through three lookups: the code's text, the kind of control and the type of
// edit. The last two columns are the edit types expected with one and with three languages; code 2
// is the row where they differ, AEText against AETranslator. Codes outside 0 to 13, here 14 and
// -1, must give an empty text and no control.
TEST(EditDetailRules, TypeCodesGiveTheirControls) {
  struct Case {
    int code;
    const char* text;
    TEditControlKind kind;
    TEditControlType oneLanguage;
    TEditControlType threeLanguages;
  };
  using K = TEditControlKind;
  using T = TEditControlType;
  const Case cases[] = {
      {0, "", K::None, T::AEText, T::AEText},
      {1, "c", K::Edit, T::AEText, T::AEText},
      {2, "m", K::Edit, T::AEText, T::AETranslator},
      {3, "l", K::Edit, T::AEButton, T::AEButton},
      {4, "ci", K::Edit, T::AEInteger, T::AEInteger},
      {5, "cb", K::CheckBox, T::AEText, T::AEText},
      {6, "cf", K::Edit, T::AEFloat, T::AEFloat},
      {7, "cfe", K::Edit, T::AEExtendedFloat, T::AEExtendedFloat},
      {8, "cm", K::ComboList, T::AeComboList, T::AeComboList},
      {9, "d", K::Edit, T::AEDate, T::AEDate},
      {10, "jl", K::ComboList, T::AeComboList, T::AeComboList},
      {11, "jli", K::ComboList, T::AeComboList, T::AeComboList},
      {12, "cal", K::None, T::AEText, T::AEText},
      {13, "cfen", K::Edit, T::AEExtendedFloatNegative, T::AEExtendedFloatNegative},
      {14, "", K::None, T::AEText, T::AEText},
      {-1, "", K::None, T::AEText, T::AEText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(EditColumnTypeText(c.code), c.text);
    EXPECT_EQ(EditControlKindOf(c.code), c.kind);
    // The edit type is compared for edits alone, so the types in the check box, combo and None
    // rows are fillers that no check reads.
    if (c.kind == K::Edit) {
      EXPECT_EQ(EditTypeOfColumn(c.code, 1), c.oneLanguage);
      EXPECT_EQ(EditTypeOfColumn(c.code, 3), c.threeLanguages);
    }
  }
}

TEST(EditDetailRules, FlagsAreDistinctBitsAndLabelExtraFollowsThem) {
  int seen = 0;
  for (const auto& f : EditDetailFlags) {
    // A single bit has nothing in common with its predecessor: 0x20 & 0x1F is 0, while a two-bit
    // value such as 0x22 & 0x21 leaves 0x20.
    EXPECT_EQ(f.Bit & (f.Bit - 1), 0) << f.Name;
    // Collecting the bits seen so far catches two entries that share one, which would make setting
    // one flag switch on the other.
    EXPECT_EQ(seen & f.Bit, 0) << f.Name;
    seen |= f.Bit;
  }
  struct Case {
    int flags, extra, normalized;
  };
  // Bit 0x2 gives 20 and wins over 0x20000, which gives 50 only while 0x2 is clear. Normalizing
  // adds 0x2 to 0x20000, so the same flags yield 50 before it and 20 after it, as 0x20002. The
  // label extra therefore has to be taken from the flags before they are normalized.
  const Case cases[] = {{0, 0, 0},
                        {0x2, 20, 0x2},
                        {0x20000, 50, 0x20002},
                        {0x20002, 20, 0x20002},
                        {0x802A, 20, 0x802A},
                        {0x21020, 50, 0x21022}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(LabelExtraOf(c.flags), c.extra);
    EXPECT_EQ(NormalizedEditFlags(c.flags), c.normalized);
  }
}

TEST(EditDetailRules, DensityRulesAt96To168) {
  struct Case {
    int dpi;
    int top, tabsTop;
    int aouI, adr, other;
  };
  // The tops grow with the density and are smaller with tabs, while the gaps shrink and stay at 4,
  // 2 and 2 from 144 on. Below 144 the three gap groups differ, so those rows are the ones that
  // tell the ldAdr group from the other tables.
  const Case cases[] = {{96, 12, 10, 6, 3, 4},
                        {120, 15, 12, 5, 2, 3},
                        {144, 17, 14, 4, 2, 2},
                        {168, 19, 15, 4, 2, 2},
                        {192, 20, 16, 4, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(FirstMultiLangTop(c.dpi, false), c.top);
    EXPECT_EQ(FirstMultiLangTop(c.dpi, true), c.tabsTop);
    EXPECT_EQ(ControlGap(ldAouI, c.dpi), c.aouI);
    // ldAdr, ldEccs and ldPelNpkEU must share one gap; ldHP stands for the tables outside both
    // special groups.
    EXPECT_EQ(ControlGap(ldAdr, c.dpi), c.adr);
    EXPECT_EQ(ControlGap(ldEccs, c.dpi), c.adr);
    EXPECT_EQ(ControlGap(ldPelNpkEU, c.dpi), c.adr);
    EXPECT_EQ(ControlGap(ldHP, c.dpi), c.other);
  }
}

TEST(EditDetailRules, LabelsOfPerLanguageEdits) {
  struct Case {
    const char* caption;
    const char* language;
    bool multi;
    const char* key;
    const char* label;
  };
  // With several languages, a key starting with t in either case is labelled by its language
  // alone, and a number at its end follows in brackets: "tx12" gives "DE (12)", while the 0 of
  // "t0" is dropped. Other keys keep the caption before the language. With multi false the caption
  // stands alone, whatever the key.
  const Case cases[] = {{"Name", "CZ", true, "t", "CZ"},       {"Name", "EN", true, "T", "EN"},
                        {"Info", "CZ", true, "t4", "CZ (4)"},  {"Info", "DE", true, "tx12", "DE (12)"},
                        {"Info", "DE", true, "t0", "DE"},      {"Note", "EN", true, "pozn", "Note EN"},
                        {"Note", "EN", false, "pozn", "Note"}, {"Name", "EN", false, "t", "Name"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(LabelMultiLang(QString::fromUtf8(c.caption), QString::fromUtf8(c.language), c.multi, c.key),
              QString::fromUtf8(c.label));
  }
}

// The label extra is added to the width: with 20 the limit is 75, so "Designation" (66) does not
// break yet, but "Designation of" (84) does. The word that crosses the limit stays on its line,
// and no break follows the last word even when it crosses, as "in the list" (66) does at 55.
TEST(EditDetailRules, WrapBreaksAfterTheWordThatPassesTheWidth) {
  // every character is 6 pixels wide
  const auto width = [](const QString& s) { return static_cast<int>(s.size()) * 6; };
  EXPECT_EQ(WrapLabelText("Short", 0, 55, width), "Short");
  // 55 pixels: "Designation" (66) passes at once, "of the" passes at "of the item" (66)
  EXPECT_EQ(WrapLabelText("Designation of the item in the list", 0, 55, width),
            "Designation\nof the item\nin the list");
  // the label extra widens the line
  EXPECT_EQ(WrapLabelText("Designation of the item in the list", 20, 55, width),
            "Designation of\nthe item in the\nlist");
}

// The widest label plus 13 is capped at 110, and the extra is added after the cap: 70 + 13 = 83,
// 300 becomes 110, and 97 + 13 just reaches 110 before 50 makes it 160. Without labels the column
// takes no room.
TEST(EditDetailRules, LabelColumnIsCappedAt110PlusTheExtra) {
  EXPECT_EQ(LabelColumnWidth({}, 0), 0);
  EXPECT_EQ(LabelColumnWidth({40, 70}, 0), 83);
  EXPECT_EQ(LabelColumnWidth({40, 300}, 0), 110);
  EXPECT_EQ(LabelColumnWidth({40, 300}, 20), 130);
  EXPECT_EQ(LabelColumnWidth({97}, 50), 160);
}

TEST(EditDetailRules, RepairRebuildsArraysThroughTheJsonLibrary) {
  struct Case {
    const char* value;
    const char* repaired;
  };
  // Text that is not a bracketed array comes back unchanged, including a lone "[". Inside an
  // array, items are trimmed and empty ones dropped. Without double quotes in the value, numeric
  // items stay numbers and the rest become texts, as in [12,"abc"].
  const Case cases[] = {
      {"", ""},
      {"[", "["},
      {"H301", "H301"},
      {"[1, 2 ,3]", "[1,2,3]"},
      {"[ 1, , 2]", "[1,2]"},
      {R"(["a", " b ", ""])", R"(["a","b"])"},
      // a value that held a double quote keeps its numbers as texts
      {R"(["1", 2])", R"(["1","2"])"},
      // an item holding a quote survives
      {R"(["say \"hi\"", "x"])", R"(["say \"hi\"","x"])"},
      // a broken array is split at its commas
      {"[H301, H302]", R"(["H301","H302"])"},
      {"[12, abc, ]", R"([12,"abc"])"},
      {"[]", "[]"},
      {"[ ]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const RawUTF8 repaired = RepairInvalidJSONData(c.value);
    EXPECT_EQ(repaired, c.repaired);
    // The lone "[" is returned as it came and is no valid JSON, so the length test leaves it out.
    // With exceptions switched off, parse returns a discarded value on bad input, and is_array is
    // then false.
    if (repaired.size() >= 2 && repaired.front() == '[') {
      EXPECT_TRUE(nlohmann::json::parse(repaired, nullptr, false).is_array()) << repaired;
    }
  }
}

TEST(EditDetailRules, ComboValuesAndTheirItems) {
  const std::vector<QString> items = {"kapalina", "pevná látka", "plyn"};
  // A list stores the chosen text as a one-item JSON array with its quotes escaped, a language
  // stores the bare text, and an index column stores the position and ignores the text.
  EXPECT_EQ(ComboStoredValue(ectJsonList, "pevná látka", 1), R"(["pevná látka"])");
  EXPECT_EQ(ComboStoredValue(ectJsonList, R"(a "q")", 0), R"(["a \"q\""])");
  EXPECT_EQ(ComboStoredValue(ectLanguage, "EN", 1), "EN");
  EXPECT_EQ(ComboStoredValue(ectJsonIndex, "plyn", 2), "2");

  struct Case {
    int code;
    const char* stored;
    int item;
  };
  // This is the way back from a stored value to an item. A list value is found as an array, as a
  // quoted string or as bare text, and an index with or without quotes. An unknown text, an empty
  // value or an index outside the three items gives -1, no selection.
  const Case cases[] = {{ectJsonList, R"(["plyn"])", 2}, {ectJsonList, R"("plyn")", 2}, {ectJsonList, "plyn", 2},
                        {ectJsonList, "[]", -1},         {ectJsonList, "", -1},         {ectJsonIndex, "1", 1},
                        {ectJsonIndex, R"("2")", 2},     {ectJsonIndex, "abc", -1},     {ectJsonIndex, "7", -1},
                        {ectJsonIndex, "-1", -1},        {ectLanguage, "kapalina", 0},  {ectLanguage, "XX", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ComboItemOfValue(c.code, items, c.stored), c.item);
  }
}

TEST(EditDetailRules, EditWidths) {
  struct Case {
    int defined, flags, usable, label, charWidth;
    int width, shown;
  };
  // Two characters count as one "XX" of 14 pixels, and the edit adds 4: 10 characters show 70 and
  // take 74. The minimum of 50 applies to the width but not to shown, so 4 characters give 28 and
  // 54. The upper limit applies to both: 250 characters would need 1750, but 601 - 90 leaves 511,
  // hence 515.
  const Case cases[] = {
      {0, 0, 601, 90, 14, 121, 0},      // no width: the default
      {0, 0x100, 601, 90, 14, 242, 0},  // twice with 0x100
      {10, 0, 601, 90, 14, 74, 70},     // 10 characters: 5 x "XX"
      {4, 0, 601, 90, 14, 54, 28},      // at least 50
      {250, 0, 601, 90, 14, 515, 511},  // no wider than the text box less the label column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defined);
    // Starting at -1 proves that the call writes shown even when no width is defined and the
    // result is 0.
    int shown = -1;
    EXPECT_EQ(EditWidthOf(c.defined, c.flags, 121, c.usable, c.label, c.charWidth, &shown), c.width);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(EditDetailRules, FormHeights) {
  TFormHeightInput none;
  none.GroupTop = 42;
  none.GroupHeight = 20;
  none.BottomPanel = 48;
  none.StatusBar = 25;
  // no text box: gb's top + its 20 pixels + the panels + 12
  EXPECT_EQ(FormClientHeight(none).ClientHeight, 42 + 20 + 48 + 25 + 12);

  // The copy keeps the group's top and height, yet neither appears in the sums below: once the
  // text box is visible, its own top, edits and margin take their place.
  TFormHeightInput text = none;
  text.TextBoxVisible = true;
  text.TextBoxTop = 100;
  text.TextBoxBottomMargin = 12;
  text.MultiLangTop = 180;
  text.WorkAreaHeight = 728;
  text.DefaultFormHeight = 728;
  text.FrameHeight = 31;
  TFormHeight h = FormClientHeight(text);
  EXPECT_EQ(h.ClientHeight, 100 + 180 + 12 + 48 + 25);
  EXPECT_EQ(h.TextBoxHeight, 180);

  // taller than the work area: the form fits it less 20, the box stretches
  text.MultiLangTop = 900;
  h = FormClientHeight(text);
  // The edits would need 100 + 900 + 12 + 48 + 25 = 1085, more than the 728 available, so the form
  // gets 677 after the margin and its frame. The box height of -1 is a marker for stretching, not
  // a size in pixels.
  EXPECT_EQ(h.ClientHeight, 728 - 20 - 31);
  EXPECT_EQ(h.TextBoxHeight, -1);
  // above 400 but fitting: as high as its edits
  text.MultiLangTop = 420;
  h = FormClientHeight(text);
  EXPECT_EQ(h.ClientHeight, 100 + 420 + 12 + 48 + 25);
  EXPECT_EQ(h.TextBoxHeight, 420);
}

// The arguments are the width, the left edge, the parent's width and the change. In the last case
// 450 + 50 would end at 100 + 500 = 600, right on the parent's edge, so the width is cut to 600 -
// 100 - 8 = 492.
TEST(EditDetailRules, ControlsFollowTheSignedWidthChange) {
  // growing and shrinking move the same way
  EXPECT_EQ(GrownControlWidth(200, 100, 700, 50), 250);
  EXPECT_EQ(GrownControlWidth(200, 100, 600, -50), 150);
  // a control that would overrun its parent stops 8 pixels before its edge
  EXPECT_EQ(GrownControlWidth(450, 100, 600, 50), 492);
}

TEST(EditDetailRules, RowLayout) {
  EXPECT_EQ(RowOffset(ldClass), 332);
  EXPECT_EQ(RowOffset(ldAdr), 250);
  EXPECT_EQ(RowOffset(ldGHSHP), 400);
  EXPECT_EQ(RowOffset(ldHP), 294);
  EXPECT_TRUE(PlacesByOffsetOnly(ldClass));
  EXPECT_FALSE(PlacesByOffsetOnly(ldAdr));
  struct Case {
    int prevLeft, prevWidth, width;
    bool fits;
  };
  // Both limits are exclusive: the previous control must start left of 150, and each of the two
  // widths must stay below 200. The second row sits just inside all three limits, and the later
  // rows break one at a time.
  const Case cases[] = {{90, 120, 120, true},
                        {149, 199, 199, true},
                        {150, 120, 120, false},
                        {90, 200, 120, false},
                        {90, 120, 200, false}};
  for (const Case& c : cases) EXPECT_EQ(FitsBeside(c.prevLeft, c.prevWidth, c.width), c.fits);
}

}  // namespace
}  // namespace ulvek
