// The editable list's rules without a window: the edit flags, the editor
// flags and editors per table, the rows that may be edited or deleted, the
// local delete checks, the reference search's answer and the changes of a
// save.

#include <gtest/gtest.h>

#include <map>

#include "data/store/TableRegistry.h"
#include "views/EditListRules.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The rows are checked for overlap by keeping a running mask: a row sharing a bit with an earlier
// one gives a nonzero `seen & row.Bits` and is reported by name. The size check is an ASSERT, so a
// table of another length ends the test before the masks are looked at.
TEST(EditListRulesTest, EditFlagTableHasSeventeenRowsOfDistinctBits) {
  const auto& rows = EditFlagTable();
  ASSERT_EQ(rows.size(), 17u);
  uint32_t seen = 0;
  for (const TEditFlagRow& row : rows) {
    EXPECT_EQ(seen & row.Bits, 0u) << row.Name;
    seen |= row.Bits;
  }
  // 0x7FFFF is bits 0 to 18 without a gap. That is nineteen bits in seventeen rows, so a row may
  // carry more than one bit, and adding a flag means changing this mask and possibly the row count
  // as well.
  EXPECT_EQ(seen, 0x7FFFFu);
}

TEST(EditListRulesTest, EditFlagsSwitchTheListsParts) {
  struct Case {
    uint32_t Flags;
    bool EditBar, Picking, ViewOnly, Copy, Export, Add, Edit, Delete, Filters;
    int Marks;
  };
  // The action bits restrict rather than grant: 0x2401, 0x11042 and 0x0001 carry none of them and
  // get add, edit and delete, while 0x20 in 0x1021 leaves edit alone. A new flag value that names
  // one action therefore takes away the others.
  const Case cases[] = {
      // the consignment-note list: edit bar, no copy, no export, all three actions
      {0x2401, true, false, true, false, false, true, true, true, false, 0},
      // bulk operations: pick list, independent marks, filters, no edit bar
      {0x11042, false, true, false, true, true, true, true, true, true, 1},
      // without picking: view-only; 0x8000 leaves it (Ok and Cancel)
      {0x0001, true, false, true, true, true, true, true, true, false, 0},
      {0x8001, true, false, false, true, true, true, true, true, false, 0},
      // 0x1000 wins over 0x01; only edit of the three
      {0x1021, false, false, true, true, true, false, true, false, false, 0},
      // add and delete only, no marks
      {0x0099, true, false, true, true, true, true, false, true, false, -1},
  };
  for (const Case& c : cases) {
    // The expectations below compare plain booleans, so without this trace a failure would not
    // tell which flag value it belongs to. It is printed in hex to match the table above.
    SCOPED_TRACE(testing::Message() << std::hex << c.Flags);
    const TEditListFeatures f = DecodeEditFlags(c.Flags);
    EXPECT_EQ(f.EditBar, c.EditBar);
    EXPECT_EQ(f.Picking, c.Picking);
    EXPECT_EQ(f.ViewOnly, c.ViewOnly);
    EXPECT_EQ(f.Copy, c.Copy);
    EXPECT_EQ(f.Export, c.Export);
    EXPECT_EQ(f.Add, c.Add);
    EXPECT_EQ(f.Edit, c.Edit);
    EXPECT_EQ(f.Delete, c.Delete);
    EXPECT_EQ(f.Filters, c.Filters);
    // Marks has three outcomes in the table, -1, 0 and 1, which is why it is compared as a number
    // and not as a switch like the others.
    EXPECT_EQ(f.CheckMarks, c.Marks);
  }
  EXPECT_TRUE(DecodeEditFlags(0x11042).OrderPicked);
  EXPECT_FALSE(DecodeEditFlags(0x2401).OrderPicked);
  // With 0x100 the height of 23 grows by a factor of 2.8 to 64.4 and the fraction is dropped;
  // without the flag the height comes back unchanged.
  EXPECT_EQ(EditListNodeHeight(0x100, 23), 64);  // 64.4
  EXPECT_EQ(EditListNodeHeight(0, 23), 23);
}

TEST(EditListRulesTest, EditorFlagsPerTable) {
  // A table must be listed once here: std::map keeps a single entry per key, so a second line for
  // the same table would be dropped silently and its flags never checked. The entries with 0
  // matter too, as they pin tables that get no editor flags.
  const std::map<int, int> expected = {
      {ldAdr, 0x802A},       {ldAccident, 0x20},     {ldCustomCard, 0x20},    {ldLabel, 0x102C},
      {ldIMDG, 0x21020},     {ldAddonCategory, 0x2}, {ldReportDefs, 0x1062},  {ldHP, 0x22},
      {ldILNO, 0x2A},        {ldSVHC, 0x1000},       {ldAnnex, 0x1000},       {ldEccs, 0x1008},
      {ldProducer, 0x400},   {ldDocTemplate, 0x1},   {ldECardText, 0x1021},   {ldCMR, 0x21000},
      {ldPelNpkEU, 0xC},     {ldTemplate, 0x21},     {ldModule, 0x200},       {ldBioLimit, 0x2C},
      {ldStorage, 0x1020},   {ldAddon, 0x41041},     {ldDistributor, 0x401},  {ldPCNContact, 0xA0},
      {ldPCNL, 0x41042},     {ldCompany, 0},         {ldUser, 0},             {ldMSDS, 0},
  };
  for (const auto& [table, flags] : expected) EXPECT_EQ(EditorFlagsOf(table, 0), flags) << LoadDataName(table);
  // For this table the result depends on the second argument, which the loop above holds at 0:
  // 0x80 gives 0x2000 and 0x100 gives nothing.
  EXPECT_EQ(EditorFlagsOf(ldMSDSMixture, 0x80), 0x2000);
  EXPECT_EQ(EditorFlagsOf(ldMSDSMixture, 0x100), 0);
}

TEST(EditListRulesTest, EditorChoicePerTableAndSender) {
  struct Case {
    int Table;
    TEditSender Sender;
    TEditorKind Kind;
    int Mode;
  };
  // The choice needs both table and sender. ldFiles changes its editor on esMerge, but ldPelNpk
  // with the same sender stays with the record editor, so merging alone does not select
  // ekFileMerge. ldCompany keeps its editor and changes just the mode, from 0 to 1 for esFunction.
  const Case cases[] = {
      {ldEccs, TEditSender::esAdd, TEditorKind::ekSubstance, 0},
      {ldMSDS, TEditSender::esEdit, TEditorKind::ekItem, 0},
      {ldMSDSTemplateData, TEditSender::esEdit, TEditorKind::ekTemplateData, 1},
      {ldECard, TEditSender::esEdit, TEditorKind::ekTemplateCard, 0},
      {ldCompany, TEditSender::esEdit, TEditorKind::ekCompany, 0},
      {ldCompany, TEditSender::esFunction, TEditorKind::ekCompany, 1},
      {ldFiles, TEditSender::esEdit, TEditorKind::ekFile, 0},
      {ldFiles, TEditSender::esMerge, TEditorKind::ekFileMerge, 0},
      {ldUser, TEditSender::esAdd, TEditorKind::ekUser, 0},
      {ldView, TEditSender::esEdit, TEditorKind::ekView, 0},
      {ldFilter, TEditSender::esEdit, TEditorKind::ekFilter, 0},
      {ldHP, TEditSender::esAdd, TEditorKind::ekRecord, 0},
      {ldPelNpk, TEditSender::esMerge, TEditorKind::ekRecord, 0},
  };
  for (const Case& c : cases) {
    const TEditorChoice choice = EditorOf(c.Table, c.Sender);
    EXPECT_EQ(choice.Kind, c.Kind) << LoadDataName(c.Table);
    EXPECT_EQ(choice.Mode, c.Mode) << LoadDataName(c.Table);
  }
}

TEST(EditListRulesTest, ReferenceRowsAndSchemas) {
  struct Case {
    int Table;
    uint16_t Registry;
    int64_t Id;
    bool ForDelete, Locked;
  };
  // The boundary is 2000000: under registry 0x0020, ldHP row 1999999 is locked and 2000000 is
  // free, for editing and deleting alike. The id alone does not lock, since row 5 is free under
  // 0x0001. ldEccs shows why ForDelete is passed: the same row may be edited but not deleted.
  const Case cases[] = {
      {ldHP, 0x0020, 1999999, false, true},  {ldHP, 0x0020, 2000000, false, false},
      {ldHP, 0x0020, 1999999, true, true},   {ldHP, 0x0020, 2000000, true, false},
      {ldHP, 0x0001, 5, false, false},       {ldEccs, 0x0020, 1999999, false, false},
      {ldMSDS, 0x0020, 10, false, false},    {ldEccs, 0x0020, 1999999, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReferenceRowLocked(c.Table, c.Registry, c.Id, c.ForDelete), c.Locked)
        << LoadDataName(c.Table) << " " << c.Id << (c.ForDelete ? " delete" : " edit");
  // Registries 0x0100 and 0x0020 both put new rows at schema index 1, yet just 0x0100 edits in the
  // customer schema. The two questions must not be merged into one check.
  EXPECT_EQ(NewRowSchemaIndex(0x0100), 1);
  EXPECT_EQ(NewRowSchemaIndex(0x0020), 1);
  EXPECT_EQ(NewRowSchemaIndex(0x0001), 0);
  EXPECT_TRUE(EditsInCustomerSchema(0x0100));
  EXPECT_FALSE(EditsInCustomerSchema(0x0020));
  // Reaching the limit already counts as exceeding it: 10 of 10 is refused, 9 of 10 passes.
  EXPECT_TRUE(ExceedsRowLimit(10, 10));
  EXPECT_FALSE(ExceedsRowLimit(9, 10));
}

TEST(EditListRulesTest, DeleteDescriptions) {
  // The number passed is an upper bound and may be larger than the list, as with 3 for a single
  // text. Outer blanks are trimmed, and empty texts are skipped without leaving a separator, so
  // four fields with two empty ones give two words joined by one space.
  EXPECT_EQ(DeleteDescription({"123", "Aceton"}, 3, false), "123");
  EXPECT_EQ(DeleteDescription({"H300", "Smrtelný"}, 3, false), "H300 Smrtelný");
  EXPECT_EQ(DeleteDescription({"H300", "Smrtelný"}, 1, false), "H300");
  EXPECT_EQ(DeleteDescription({" Aceton "}, 3, false), "Aceton");
  EXPECT_EQ(DeleteDescription({"", "", "200-662-2", "67-64-1"}, 4, true), "200-662-2 67-64-1");
}

TEST(EditListRulesTest, PendingStatesAndProgressDots) {
  // A request gets one repeat: the first failure moves waiting to repeat, the second ends in no
  // answer.
  EXPECT_EQ(PendingStateAfterFailure(psWaiting), psRepeat);
  EXPECT_EQ(PendingStateAfterFailure(psRepeat), psNoAnswer);
  // The text changes on every ninth tick and gives no value in between, as for tick 1. The dots
  // run from one to five and start over: tick 36 is step 4 and shows five, tick 45 is step 5 and
  // shows one again.
  EXPECT_EQ(*WaitProgressText(0, "Kontrola"), "Kontrola .");
  EXPECT_FALSE(WaitProgressText(1, "Kontrola"));
  EXPECT_EQ(*WaitProgressText(9, "Kontrola"), "Kontrola ..");
  EXPECT_EQ(*WaitProgressText(36, "Kontrola"), "Kontrola .....");
  EXPECT_EQ(*WaitProgressText(45, "Kontrola"), "Kontrola .");
}

TEST(EditListRulesTest, ReferenceSearchAnswers) {
  const QStringList header{"Firma", "Soubor", "Číslo"};
  // "Data" as a nested document, with an escaped quote kept
  json data = json::array({json{{"n", "Firma A"}, {"name", "Sklad \"1\""}, {"prod_id", "P-1"}},
                           json{{"n", "Firma B"}, {"name", "Dílna"}, {"prod_id", 7}}});
  // dump() turns the array into a string, so the rows travel as JSON inside JSON and the quotes
  // around the 1 are escaped twice. They must survive both parses.
  const TReferenceAnswer nested = ParseReferenceAnswer(json{{"Count", 2}, {"Data", data.dump()}}.dump(), header);
  EXPECT_EQ(nested.State, psAnswered);
  // The checks below index into a const document, where a missing key or element is undefined
  // behaviour, so the test has to stop here if there are no references.
  ASSERT_TRUE(HasReferences(nested.References));
  EXPECT_EQ(nested.References["items"][0]["c2"], "Sklad \"1\"");
  // The prod_id was sent as the number 7 and must arrive as text, like the other cells.
  EXPECT_EQ(nested.References["items"][1]["c3"], "7");
  EXPECT_EQ(nested.References["h"][2], "Číslo");
  // enclosed in brackets, "Data" as an array, member names in another case
  const TReferenceAnswer bracketed =
      ParseReferenceAnswer("[" + json{{"count", 1}, {"data", json::array({json{{"N", "X"}}})}}.dump() + "]", header);
  EXPECT_EQ(bracketed.State, psAnswered);
  EXPECT_EQ(bracketed.References["items"][0]["c1"], "X");
  // nothing refers to the row
  const TReferenceAnswer none = ParseReferenceAnswer(R"({"Count":0,"Data":"[]"})", header);
  // Finding nothing is still an answer, so callers have to look at the state and at the references
  // separately. The texts below end in psNoAnswer instead, among them "[]", which is valid JSON
  // but encloses no answer object.
  EXPECT_EQ(none.State, psAnswered);
  EXPECT_FALSE(HasReferences(none.References));
  // not JSON, no "Count", empty, a broken nested document
  for (const char* bad : {"not json", R"({"Data":"[]"})", "", "[]", R"({"Count":1,"Data":"[{"})"})
    EXPECT_EQ(ParseReferenceAnswer(bad, header).State, psNoAnswer) << bad;
}

TEST(EditListRulesTest, SvhcEntryUsedBySubstancesListsAtMostSeven) {
  const QStringList header{"EINECS", "CAS", "Název"};
  auto substance = [](int64_t id) -> std::optional<QStringList> {
    return QStringList{QString("EC%1").arg(id), QString("CAS%1").arg(id), QString("Látka %1").arg(id)};
  };
  std::vector<TSubstanceUse> uses;
  // Odd numbers get the mark S1 and even ones S0, so S1 has five uses, the first with id 3880101,
  // while X is on all ten.
  for (int i = 1; i <= 10; ++i) uses.push_back({{"S" + std::to_string(i % 2), "X"}, 3880100 + i});
  // five uses of S1
  TReferences five = SvhcReferences("S1", uses, substance, header);
  ASSERT_TRUE(HasReferences(five));
  EXPECT_EQ(five["items"].size(), 5u);
  EXPECT_EQ(five["items"][0]["c1"], "EC3880101");
  EXPECT_EQ(five["h"][0], "EINECS");
  // ten uses of X: seven listed
  EXPECT_EQ(SvhcReferences("X", uses, substance, header)["items"].size(), 7u);
  // unused, and used only by rows without a substance
  EXPECT_FALSE(HasReferences(SvhcReferences("S9", uses, substance, header)));
  // The lookup above returns texts for any id, even 0 or -1, so an empty result proves that such
  // ids are dropped by SvhcReferences itself.
  EXPECT_FALSE(HasReferences(SvhcReferences("Y", {{{"Y"}, 0}, {{"Y"}, -1}}, substance, header)));
  // Marks are read either from a JSON array, where the number 7 becomes text, or from plain text
  // split at semicolons and commas with the blanks around each mark removed.
  EXPECT_EQ(MarksOfValue(R"(["S1",7])"), (std::vector<RawUTF8>{"S1", "7"}));
  EXPECT_EQ(MarksOfValue("S1; S2 ,S3"), (std::vector<RawUTF8>{"S1", "S2", "S3"}));
}

TEST(EditListRulesTest, WorkplaceItemsUsedByProducts) {
  const QStringList header{"Číslo", "Název"};
  const int64_t item = 3880201;
  auto product = [](std::vector<int64_t> ids, int n) {
    return TProductUse{std::move(ids), "P" + std::to_string(n), "Výrobek " + std::to_string(n)};
  };
  // one of several components of eleven products: eight listed and the others counted
  std::vector<TProductUse> several;
  for (int n = 1; n <= 11; ++n) several.push_back(product({item, 3880202}, n));
  // This product does not contain the item, so it must neither be listed nor raise the count of
  // the others.
  several.push_back(product({3880203}, 99));
  const TProductReferences shared = ProductReferences(item, several, header, "jediná složka");
  EXPECT_EQ(shared.State, psAnswered);
  EXPECT_EQ(shared.References["items"].size(), 8u);
  // Eleven products less the eight listed leave 3. The lower-case "p" holds this remainder, while
  // the capital "P" checked further down holds the sole-component text; the keys differ in case
  // alone.
  EXPECT_EQ(shared.References["p"], "... (3)");
  EXPECT_EQ(shared.References["items"][0]["c1"], "P1");
  // the only component of one product (among others): only that product, refused
  std::vector<TProductUse> alone = several;
  alone.push_back(product({item}, 50));
  // The item entered twice is still the only component, so duplicates must not make a product look
  // like one with several.
  alone.push_back(product({item, item}, 51));
  const TProductReferences refused = ProductReferences(item, alone, header, "jediná složka");
  EXPECT_EQ(refused.State, psUnableAou);
  // Products 50 and 51 remain. The eleven that have another component are left out once a sole use
  // is found.
  ASSERT_EQ(refused.References["items"].size(), 2u);
  EXPECT_EQ(refused.References["items"][0]["c1"], "P50");
  EXPECT_EQ(refused.References["P"], "jediná složka");
  // no product uses it
  EXPECT_FALSE(HasReferences(ProductReferences(3880299, several, header, "x").References));
  // compositions as stored
  EXPECT_EQ(ItemIdsOfComposition(json::parse(R"([[3880201,"10"],["3880202",5]])")),
            (std::vector<int64_t>{3880201, 3880202}));
  // json("...") builds a JSON string, not an array, so this covers a composition stored as text
  // that has to be parsed once more. The case above covers ids given as numbers and as strings.
  EXPECT_EQ(ItemIdsOfComposition(json("[[7,1]]")), (std::vector<int64_t>{7}));
}

TEST(EditListRulesTest, LastAdministratorAndRowsChanged) {
  EXPECT_TRUE(IsLastAdministrator(true, 1));
  EXPECT_FALSE(IsLastAdministrator(true, 2));
  EXPECT_FALSE(IsLastAdministrator(false, 1));
  const auto holds = [](int64_t id) { return id == 1 || id == 2; };
  // Row 3 was added but is not held yet, so the list must change.
  EXPECT_TRUE(RowsChanged({{ukAdded, 3}}, holds));
  // The added row 2 is already held, and updates and deletes do not count even for rows 5 and 6,
  // which are not held.
  EXPECT_FALSE(RowsChanged({{ukAdded, 2}, {ukUpdated, 5}, {ukDeleted, 6}}, holds));
  EXPECT_FALSE(RowsChanged({}, holds));
  // Without a function to ask, the rows are taken as changed even when the list of changes is
  // empty.
  EXPECT_TRUE(RowsChanged({}, nullptr));
}

}  // namespace
}  // namespace ulvek
