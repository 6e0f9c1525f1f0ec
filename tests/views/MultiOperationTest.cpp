// The bulk operations without a window: the request of each operation as a
// JSON tree (a value that looks like a placeholder stays a value), the value
// of each column type, the columns offered and shown, and the progress
// sequences.

#include <gtest/gtest.h>

#include "data/base/ErrorKinds.h"
#include "views/MultiOperation.h"

namespace ulvek::test {
namespace {

using ojson = nlohmann::ordered_json;

// The common part of the requests: three rows of one source register. Target, column and mode keep
// their defaults, so each test sets only what its operation needs, or leaves it out to provoke a
// refusal.
TMultiRequest MultiBase(int operation) {
  TMultiRequest r;
  r.Operation = operation;
  r.Schema = "10001";
  r.Source = "sklad_brno";
  r.Ids = {2000011, 2000012, 3915001};
  return r;
}

// Compares the whole text of the body, so a changed key order fails as well as a changed value;
// the ordered JSON type keeps keys in the order they were added. Copy and move repeat the schema
// as "ts", write both flags as 0 or 1 even when unset, and keep the IDs last.
TEST(MultiOperationTest, TheRequestOfEachOperationHasItsKeysInOrder) {
  TMultiRequest edit = MultiBase(moEdit);
  edit.Mode = 2;
  edit.Column = "poznamka";
  edit.Value = "#replace#";
  TMultiRequest copy = MultiBase(moCopy);
  copy.Target = "sklad_praha";
  copy.AddWorkplaces = true;
  TMultiRequest move = MultiBase(moMove);
  move.Target = "sklad_praha";
  move.UseAmounts = true;
  struct Case {
    TMultiRequest Request;
    const char* Expected;
  } cases[] = {
      {edit,
       R"({"operation":"edit","ss":"10001","source":"sklad_brno","mode":2,"column":"poznamka","value":"#replace#","id":[2000011,2000012,3915001]})"},
      {MultiBase(moDelete),
       R"({"operation":"delete","ss":"10001","source":"sklad_brno","id":[2000011,2000012,3915001]})"},
      {copy,
       R"({"operation":"copy","ss":"10001","source":"sklad_brno","ts":"10001","target":"sklad_praha","addaou":1,"useaou":0,"id":[2000011,2000012,3915001]})"},
      {move,
       R"({"operation":"move","ss":"10001","source":"sklad_brno","ts":"10001","target":"sklad_praha","addaou":0,"useaou":1,"id":[2000011,2000012,3915001]})"},
  };
  for (const Case& c : cases) {
    // A refusal code of 0 means the request may be sent. It is checked for the same request whose
    // body is compared next.
    EXPECT_EQ(MultiRequestRefusal(c.Request), 0) << c.Expected;
    EXPECT_EQ(MultiOperationBody(c.Request).dump(), c.Expected);
  }
}

// Every case starts from MultiBase and lacks or spoils something, and each must give its own error
// code, not just some failure.
TEST(MultiOperationTest, ARequestThatCannotBeCarriedOutIsRefused) {
  TMultiRequest none = MultiBase(moDelete);
  none.Ids.clear();
  TMultiRequest noTarget = MultiBase(moCopy);
  TMultiRequest intoItself = MultiBase(moMove);
  intoItself.Target = "sklad_brno";
  // Operation 7 also has no target and no column, yet the expected error is the one for an invalid
  // value, not for a missing one.
  TMultiRequest unknown = MultiBase(7);
  TMultiRequest noColumn = MultiBase(moEdit);
  struct Case {
    const char* What;
    TMultiRequest Request;
    int Error;
  } cases[] = {
      {"no checked row", none, Err_one_item},
      {"copy without a target", noTarget, Err_value_required},
      {"move into the source", intoItself, Err_file_move_item},
      {"unknown operation", unknown, Err_invalid_value},
      {"edit without a column", noColumn, Err_value_required},
  };
  for (const Case& c : cases) EXPECT_EQ(MultiRequestRefusal(c.Request), c.Error) << c.What;
}

// Runs the path from column to stored value: the type code and key select an editor, and the
// editor alone decides which input field is read and how it becomes JSON. Numbers lose spaces, so
// " 1 200 " gives 1200, and the Czech comma makes "3,5" into 3.5. An empty number becomes null,
// but an empty date is refused. Of the lists, types 8 and 11 store the index, while type 10 stores
// the text.
TEST(MultiOperationTest, TheValueOfEachColumnType) {
  TFormatSettings czech = CzechFormatSettings();
  struct Case {
    const char* What;
    uint8_t TypeCode;
    const char* Key;
    QString Text;
    RawUTF8 Picked;
    int Index;
    QString ListText;
    const char* Expected;  // the value as JSON, or "" when refused
    int Error;
  } cases[] = {
      {"text", 1, "nazev_prod", QStringLiteral("Ředidlo \"S\""), {}, -1, {}, R"("Ředidlo \"S\"")", 0},
      {"a typed placeholder stays text", 2, "poznamka", QStringLiteral("#replace#"), {}, -1, {}, R"("#replace#")", 0},
      {"picked list as numbers", 3, "class", {}, R"([12,"13"])", -1, {}, "[12,13]", 0},
      {"nothing picked", 3, "class", {}, {}, -1, {}, "[]", 0},
      {"placeholder pick text", 3, "class", {}, R"(["#rval"])", -1, {}, R"(["#rval"])", 0},
      {"language code bare", 3, "lng", {}, R"(["CZ"])", -1, {}, R"("CZ")", 0},
      {"language on any type", 1, "lng", {}, R"(["EN"])", -1, {}, R"("EN")", 0},
      {"integer", 4, "no", QStringLiteral(" 1 200 "), {}, -1, {}, "1200", 0},
      {"integer empty", 4, "no", QString(), {}, -1, {}, "null", 0},
      {"integer with text", 4, "no", QStringLiteral("12a"), {}, -1, {}, "", Err_Invalid_number},
      {"yes", 5, "mark", {}, {}, 1, QStringLiteral("Ano"), "1", 0},
      {"no", 5, "mark", {}, {}, 0, QStringLiteral("Ne"), "0", 0},
      {"float with comma", 6, "bl", QStringLiteral("3,5"), {}, -1, {}, "3.5", 0},
      {"float empty", 6, "bl", QStringLiteral("  "), {}, -1, {}, "null", 0},
      {"float with text", 6, "bl", QStringLiteral("tři"), {}, -1, {}, "", Err_Invalid_number},
      {"extended float as typed", 7, "prod_id", QStringLiteral("1 - 5"), {}, -1, {}, R"("1 - 5")", 0},
      {"physical state index", 8, "skupenstvi", {}, {}, 2, QStringLiteral("kapalné"), "2", 0},
      {"date rewritten", 9, "datum", QStringLiteral("3.2.2026"), {}, -1, {}, R"("03.02.2026")", 0},
      {"empty date", 9, "datum", QString(), {}, -1, {}, "", Err_value_required},
      {"unreadable date", 9, "datum", QStringLiteral("zítra"), {}, -1, {}, "", Err_date},
      {"text list", 10, "customfile", {}, {}, 1, QStringLiteral("Štítek"), R"("Štítek")", 0},
      {"index list", 11, "h", {}, {}, 3, QStringLiteral("H3"), "3", 0},
      {"negative range as typed", 13, "mnozstvi", QStringLiteral("-5"), {}, -1, {}, R"("-5")", 0},
      {"calendar has no editor", 12, "cal", QStringLiteral("x"), {}, -1, {}, R"("")", 0},
  };
  for (const Case& c : cases) {
    // The key can outrank the type: "lng" with type 1 still takes the picked code and not the
    // text. LanguageCode has to be copied along with the editor, since it is what carries this to
    // MultiEditValue.
    const TMultiEditorSpec spec = MultiEditorOf(c.TypeCode, c.Key, false);
    TMultiValueInput in;
    in.Editor = spec.Editor;
    in.LanguageCode = spec.LanguageCode;
    in.Text = c.Text;
    in.Picked = c.Picked;
    in.Index = c.Index;
    in.ListText = c.ListText;
    in.Format = czech;
    const TMultiValue v = MultiEditValue(in);
    EXPECT_EQ(v.Error, c.Error) << c.What;
    // The value is compared only for accepted input, so the empty Expected of a refused row is not
    // checked. The calendar row differs: it is accepted, and its value is a JSON empty string.
    if (c.Error == 0) EXPECT_EQ(v.Value.dump(), c.Expected) << c.What;
  }
}

// Shows what the mode list depends on. Text offers it without marks, and a pick column such as "p"
// offers it when marks are on, but a language column does not even then. PickType need not
// resemble the key: "expozice" picks from NPK and "exp_limit" from PEL.
TEST(MultiOperationTest, TheEditorAndModeListOfAColumn) {
  struct Case {
    uint8_t TypeCode;
    const char* Key;
    bool Marks;
    TMultiEditor Editor;
    bool ModeList;
    const char* PickType;
  } cases[] = {
      {1, "nazev_prod", false, TMultiEditor::Text, true, ""},
      {3, "h", false, TMultiEditor::Pick, false, "H"},
      {3, "p", true, TMultiEditor::Pick, true, "P"},
      {3, "expozice", false, TMultiEditor::Pick, false, "NPK"},
      {3, "exp_limit", false, TMultiEditor::Pick, false, "PEL"},
      {3, "stel", false, TMultiEditor::Pick, false, "STEL"},
      {3, "oel", false, TMultiEditor::Pick, false, "OEL"},
      {3, "lng", true, TMultiEditor::Pick, false, ""},
      {5, "mark", false, TMultiEditor::YesNo, false, ""},
      {8, "skupenstvi", false, TMultiEditor::StateList, false, ""},
      {9, "datum", false, TMultiEditor::Date, false, ""},
      {0, "x", false, TMultiEditor::None, false, ""},
      {12, "cal", false, TMultiEditor::None, false, ""},
  };
  for (const Case& c : cases) {
    const TMultiEditorSpec s = MultiEditorOf(c.TypeCode, c.Key, c.Marks);
    EXPECT_EQ(s.Editor, c.Editor) << c.Key;
    EXPECT_EQ(s.ModeList, c.ModeList) << c.Key;
    EXPECT_EQ(s.PickType, c.PickType) << c.Key;
  }
}

// Builds columns from key, caption and type name. The type name is turned into its code by
// ColumnTypeCode, so the tests below use the same names as a column definition and depend on that
// mapping too.
TColumnsInfo MultiColumns(std::initializer_list<std::tuple<const char*, const char*, const char*>> defs) {
  TColumnsInfo columns;
  for (const auto& [key, caption, type] : defs) {
    TColumnInfo c;
    c.Key = key;
    c.Caption = caption;
    c.TypeCode = ColumnTypeCode(type);
    columns.push_back(c);
  }
  return columns;
}

// Each choice pairs a caption with the column's position in the unsorted input, so sorting must
// not renumber it: "ADR" comes first but keeps 6. Left out of the register list are the number
// column, the "jl" list, the calendar and the column without a caption.
TEST(MultiOperationTest, TheColumnsOfferedSortedByCaption) {
  const TColumnsInfo items = MultiColumns({{"prod_id", "Číslo", "cfe"},
                                           {"nazev_prod", "Název", "c"},
                                           {"items", "Složení", "jl"},
                                           {"h", "H-věty", "jli"},
                                           {"kal", "Kalendář", "cal"},
                                           {"hidden", "", "c"},
                                           {"adr", "ADR", "c"}});
  const std::vector<TMultiColumnChoice> register_ = MultiColumnChoices(items, TMultiList::Register);
  EXPECT_EQ(register_, (std::vector<TMultiColumnChoice>{{"ADR", 6}, {"H-věty", 3}, {"Název", 1}}));
  const TColumnsInfo eccs = MultiColumns(
      {{"t", "Název", "m"}, {"c", "CAS", "c"}, {"id", "Id", "c"}, {"t2", "Jiný název", "c"}, {"e", "ES", "c"}});
  // Both name columns and the ID are dropped, and the gap stays visible in the positions: CAS is 1
  // and ES is 4.
  EXPECT_EQ(MultiColumnChoices(eccs, TMultiList::Eccs), (std::vector<TMultiColumnChoice>{{"CAS", 1}, {"ES", 4}}));
  const TColumnsInfo msds =
      MultiColumns({{"files", "Datum BL", "jl"}, {"datum", "Datum", "d"}, {"msdsnote", "Poznámka", "c"}});
  // Of the three columns only the note remains; neither of the two date columns is offered.
  EXPECT_EQ(MultiColumnChoices(msds, TMultiList::Msds), (std::vector<TMultiColumnChoice>{{"Poznámka", 2}}));
  const TColumnsInfo addon = MultiColumns({{"n", "Název", "c"}, {"fname", "Soubor", "c"}, {"atyp", "Typ", "jli"}});
  EXPECT_EQ(MultiColumnChoices(addon, TMultiList::Addon), (std::vector<TMultiColumnChoice>{{"Název", 0}}));
}

// ValueColumn is the index in Keys of the column that shows the edited value: 2 for "poznamka" in
// a register, 4 for "t" in the eccs list. Operations that edit nothing leave that column out and
// give -1. The addon list gives -1 even for an edit.
TEST(MultiOperationTest, TheGridColumnsOfEachList) {
  struct Case {
    int Table;
    int Operation;
    std::vector<RawUTF8> Keys;
    int ValueColumn;
    const char* Definition;
  } cases[] = {
      {ldtable0 + 3, moEdit, {"prod_id", "nazev_prod", "poznamka"}, 2, "table"},
      {ldtable49, moMove, {"prod_id", "nazev_prod"}, -1, "table"},
      {ldEccs, moEdit, {"e", "c", "i", "r", "t"}, 4, "eccs"},
      {ldEccs, moDelete, {"e", "c", "i", "r"}, -1, "eccs"},
      {ldMSDS, moEdit, {"nazev_prod", "producer_id", "msdsnote"}, 2, "msds"},
      {ldMSDS, moDelete, {"nazev_prod", "producer_id"}, -1, "msds"},
      {ldAddon, moEdit, {"description", "lng"}, -1, "addon"},
  };
  for (const Case& c : cases) {
    // Two different register slots, ldtable0 + 3 and ldtable49, have to lead to the same list kind
    // and the definition "table".
    const TMultiList list = MultiListOf(c.Table);
    const TMultiGridColumns g = MultiGridColumns(list, c.Operation);
    EXPECT_EQ(g.Keys, c.Keys) << c.Table;
    EXPECT_EQ(g.ValueColumn, c.ValueColumn) << c.Table;
    EXPECT_EQ(MultiColumnsDefinition(list), c.Definition) << c.Table;
  }
}

// Plays the progress without a timer: calls the tick up to count times and collects the kind and
// position of each posted step. The limit is needed because lists other than registers never ask
// to stop. A step that both posts and stops is still collected, since stopped is read after the
// step is stored.
std::vector<std::pair<int, int>> MultiTicks(bool registerList, int count, bool& stopped) {
  int counter = MultiProgressStart(registerList).Counter;
  std::vector<std::pair<int, int>> shown;
  stopped = false;
  for (int i = 0; i < count && !stopped; ++i) {
    const TMultiProgressStep s = MultiProgressTick(counter, registerList);
    if (s.Post) shown.emplace_back(s.Kind, s.Position);
    stopped = s.Stop;
  }
  return shown;
}

// The expected sequence has 19 steps: 10, 15 and so on up to 95 with kind 1, which is 18 steps,
// then 100 with kind 2. The limit of 100 ticks is far more than needed, so the loop has to end
// through the stop flag.
TEST(MultiOperationTest, RegisterListsCountByFiveToHundredAndStop) {
  bool stopped = false;
  const auto shown = MultiTicks(true, 100, stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(MultiProgressStart(true).IntervalMs, 1000);
  std::vector<std::pair<int, int>> expected;
  for (int p = 10; p < 100; p += 5) expected.emplace_back(1, p);
  expected.emplace_back(2, 100);
  EXPECT_EQ(shown, expected);
}

// Nothing tells these lists that they are done, so the position only cycles and the kind stays 1.
TEST(MultiOperationTest, OtherListsCycleFromOneToNinetyNine) {
  bool stopped = false;
  const auto shown = MultiTicks(false, 250, stopped);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(MultiProgressStart(false).IntervalMs, 3000);
  // Two full turns take 2 × 99 = 198 steps, so 200 reach into a third. The check also has to stop
  // the test here, because the lines below index up to 99.
  ASSERT_GE(shown.size(), 200u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(shown[size_t(i)], std::make_pair(1, i + 1));
  // after 99 the count begins again at 1
  EXPECT_EQ(shown[99], std::make_pair(1, 1));
  for (const auto& [kind, position] : shown) EXPECT_TRUE(position >= 1 && position <= 99 && kind == 1);
}

// An operation number without a name gives an empty text. CapitalisedText changes the whole
// string, not just its start: the first letter goes up and the rest goes down, so "hROMADNÉ"
// becomes "Hromadné". Empty text stays empty.
TEST(MultiOperationTest, OperationNamesAndCapitals) {
  EXPECT_EQ(MultiOperationName(moEdit), "edit");
  EXPECT_EQ(MultiOperationName(moDelete), "delete");
  EXPECT_EQ(MultiOperationName(moCopy), "copy");
  EXPECT_EQ(MultiOperationName(moMove), "move");
  EXPECT_EQ(MultiOperationName(0), "");
  EXPECT_EQ(CapitalisedText(QStringLiteral("hROMADNÉ operace")), QStringLiteral("Hromadné operace"));
  EXPECT_EQ(CapitalisedText(QString()), QString());
}

}  // namespace
}  // namespace ulvek::test
