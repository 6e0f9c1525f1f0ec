// The record editor's per-table behaviour: the rules as tables of cases, and
// the editor of each wired table shown offscreen and used with the keyboard.

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <set>

#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "data/base/UlvekException.h"
#include "data/store/DataSets.h"
#include "editors/EditDetailPerTable.h"
#include "editors/EditDetailTableRules.h"
#include "platform/SeamOverride.h"
#include "tests/editors/EditorFixture.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/StaticActions.h"
#include "tests/support/MenuSteps.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// ----- the rules ---------------------------------------------------------------------

TEST(EditDetailTableRules, PieceCountsGiveTheAmounts) {
  // Key names the field the user has just edited. Expected lists the last value written to each
  // other or same field, and Exceeded tells whether more was entered than is in stock.
  struct TCase {
    const char* Key;
    double Rsp, Skl, Prmn;  // piece counts after the user's entry
    std::map<QString, double> Expected;
    bool Exceeded;
  };
  // One piece holds 2.5. Four pieces in stock give 4 * 2.5 = 10, and the proposed 2.4 pieces (0.6
  // of 4) give 6. Five pieces against a stock of 4 are cut to 4, so the amount is 10 and not 12.5.
  // Three pieces stay within the stock and give 7.5.
  const TCase cases[] = {
      {"skl_ks", 0, 4, 0, {{"skl", 10}, {"prmn_ks", 2.4}, {"prmn", 6}}, false},
      {"prmn_ks", 0, 4, 5, {{"prmn_ks", 4}, {"prmn", 10}}, true},
      {"prmn_ks", 0, 4, 3, {{"prmn", 7.5}}, false},
      {"rsp_ks", 2, 0, 0, {{"rsp", 5}}, false},
      {"rsp", 2, 0, 0, {}, false},  // an amount itself computes nothing
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const TAouChange change = AouAmountChange(c.Key, {{"rsp_ks", c.Rsp}, {"skl_ks", c.Skl}, {"prmn_ks", c.Prmn}}, 2.5);
    std::map<QString, double> last;
    // The writes are a sequence in which a later value for the same key replaces an earlier one.
    // The map keeps what the field would hold at the end.
    for (const TAmountWrite& w : change.Writes) last[w.Key] = w.Value;
    // Comparing the sizes catches writes to fields that should stay alone; for an edited amount it
    // demands that nothing is written.
    ASSERT_EQ(last.size(), c.Expected.size());
    // A key that was not written reads as 0 here, and since no expected value is 0, the comparison
    // then fails.
    for (const auto& [key, value] : c.Expected) EXPECT_NEAR(last[key], value, 1e-9) << key.toStdString();
    EXPECT_EQ(change.StockExceeded, c.Exceeded);
  }
}

TEST(EditDetailTableRules, ConsignmentAmountsFollowPackagesAndUnits) {
  // FromQuantity gives the direction: false computes the total Mnozstvi from the number of
  // packages in Ammount, true computes the number of packages from the total. Baleni is the size
  // of one package in Unit.
  struct TCase {
    bool FromQuantity;
    double Ammount, Mnozstvi, Baleni;
    const char* Unit;
    double ExpectedAmmount, ExpectedMnozstvi, ExpectedBaleni;
    bool Reset;
  };
  // Grams and millilitres are divided by 1000: 3 packages of 500 g make 1.5, and a total of 3
  // makes 3 / 0.5 = 6 packages. Litres and kilograms count as they are, 2 * 10 = 20, and "KG"
  // shows that the case of the unit does not matter.
  const TCase cases[] = {
      {false, 3, 0, 500, "g", 3, 1.5, 500, false}, {true, 3, 3, 500, "g", 6, 3, 500, false},
      {false, 2, 0, 10, "l", 2, 20, 10, false},    {false, 2, 0, 10, "KG", 2, 20, 10, false},
      {true, 0, 4, 0, "kg", 4, 4, 1, true},  // a package size of 0 becomes 1
      {true, 0, 2, 250, "ml", 8, 2, 250, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Unit) + (c.FromQuantity ? " from quantity" : " from packages"));
    const TCMRAmounts a = CMRAmounts(c.FromQuantity, c.Ammount, c.Mnozstvi, c.Baleni, c.Unit);
    EXPECT_NEAR(a.Ammount, c.ExpectedAmmount, 1e-9);
    EXPECT_NEAR(a.Mnozstvi, c.ExpectedMnozstvi, 1e-9);
    EXPECT_EQ(a.Baleni, c.ExpectedBaleni);
    // The flag tells the caller that the package size was replaced, so that the field can be
    // corrected too.
    EXPECT_EQ(a.BaleniReset, c.Reset);
  }
}

TEST(EditDetailTableRules, ClassCodesDecideTheHazardPicker) {
  struct TCase {
    TTexts Codes;
    bool Enabled;
    const char* Stored;
    const char* Shown;
  };
  // A single code leaves nothing to choose, so it is set and the picker is disabled. With several
  // codes the first is set and the picker stays enabled. Without codes the stored value is "EUH"
  // while the shown text is empty.
  const TCase cases[] = {
      {{"H225"}, false, R"(["H225"])", "H225"},
      {{}, true, "EUH", ""},
      {{"H301", "H311", "H331"}, true, R"(["H301"])", "H301"},
  };
  for (const TCase& c : cases) {
    const TClassHazardCodes r = ClassHazardCodes(c.Codes);
    EXPECT_EQ(r.Enabled, c.Enabled);
    EXPECT_EQ(r.Stored, c.Stored);
    EXPECT_EQ(r.Shown, QString::fromLatin1(c.Shown));
  }
  const std::vector<std::pair<int64_t, RawUTF8>> rows = {{1, "H301"}, {2, "H311"}, {3, "EUH066"}, {4, "P210"}};
  // With codes given, the rows whose code is not among them are hidden: 3 and 4 remain from the
  // four rows.
  EXPECT_EQ(HiddenStatementRows(rows, {"H301", "H311"}, false), (std::vector<int64_t>{3, 4}));
  // Without codes and with the last argument true, the EUH statement is the one row left visible,
  // so 1, 2 and 4 are hidden.
  EXPECT_EQ(HiddenStatementRows(rows, {}, true), (std::vector<int64_t>{1, 2, 4}));
  EXPECT_EQ(StoredWithoutBrackets("[12]"), "12");
  // Quotation marks go together with the brackets, so ids stored as numbers and as texts give the
  // same plain form.
  EXPECT_EQ(StoredWithoutBrackets(R"(["30001"])"), "30001");
}

TEST(EditDetailTableRules, CopiedStatementTakesTheFirstFreeNumber) {
  const std::set<RawUTF8> existing = {"P210[0]", "P210[1]", "P233[1]"};
  // The lookup is passed in as a function, so the rule can be tested against a plain set instead
  // of a table.
  const auto taken = [&](const RawUTF8& code) { return existing.count(code) > 0; };
  EXPECT_EQ(CopiedStatementCode("P210", taken), "P210[2]");
  // Numbering starts at 0 and takes the lowest gap: "P233[1]" exists but "P233[0]" does not, so
  // the copy gets 0 and not 2.
  EXPECT_EQ(CopiedStatementCode("P233", taken), "P233[0]");
  EXPECT_EQ(CopiedStatementCode("P280", taken), "P280[0]");
}

TEST(EditDetailTableRules, TransportCodeTextAndOpenerFlags) {
  EXPECT_EQ(TransportCodeText("1263", "[\"30001\"]"), "UN: 1263, ID: 30001");
  // Without a UN number the text is empty, even when an id is given.
  EXPECT_EQ(TransportCodeText("", "[5]"), "");
  struct TCase {
    TEditorOpener Opener;
    int Table;
    uint16_t QueryFlags;
    int Flags;
  };
  // The result depends on all three inputs. ldMSDSMixture gets 0x2000 when the query flags hold
  // 0x80 and 0 without them, and ldAouI gets 0x20000 from the assignments but 0 from the list and
  // the drop.
  const TCase cases[] = {
      {TEditorOpener::EditableList, ldAdr, 0, 0x802A},
      {TEditorOpener::EditableList, ldCMR, 0, 0x21000},
      {TEditorOpener::EditableList, ldMSDSMixture, 0x80, 0x2000},
      {TEditorOpener::EditableList, ldMSDSMixture, 0, 0},
      {TEditorOpener::EditableList, ldAouI, 0, 0},
      {TEditorOpener::ItemEditorFiles, ldMSDSI, 0, 0x203},
      {TEditorOpener::ItemEditorTradeNames, ldPCNTradeNames, 0, 0x1062},
      {TEditorOpener::ItemEditorAssignments, ldAouI, 0, 0x20000},
      {TEditorOpener::ItemEditorDrop, ldAouI, 0, 0},
      {TEditorOpener::SubstanceEditorStudies, ldCustomStudy, 0, 0x1028},
  };
  for (const TCase& c : cases) EXPECT_EQ(OpenerEditorFlags(c.Opener, c.Table, c.QueryFlags), c.Flags) << c.Table;
}

TEST(EditDetailTableRules, DossierStudiesOfAKindBecomePickRows) {
  TDossierInfo dossier;
  TDossierStudy oral;
  oral.typ = "oral";
  oral.name = "Acute oral toxicity";
  oral.reference_year = 2004;
  oral.oecd = 401;
  oral.route = "oral: gavage";
  oral.organism = "rat";
  // The second result has a name but no value, to test how the text is put together when one half
  // is missing.
  oral.result = {{"LD50", "5800 mg/kg bw"}, {"LD0", ""}};
  TDossierStudy fish;
  fish.typ = "fish";
  fish.name = "Fish";
  fish.result = {{"LC50", "8300 mg/L"}};
  // The last study is left empty: without a kind it must not turn up among the rows of another
  // kind.
  dossier.studies = {oral, fish, TDossierStudy{}};
  EXPECT_EQ(StudyKindOf(0), "oral");
  EXPECT_EQ(StudyKindOf(10), "fish");
  EXPECT_EQ(StudyKindOf(18), "dnwssc");
  // A negative index, as a list without a selection gives, yields an empty kind instead of reading
  // outside the list.
  EXPECT_EQ(StudyKindOf(-1), "");
  const json rows = CustomStudyRows(dossier, "oral");
  // A study gives one row for each of its results, so the oral study with LD50 and LD0 makes two.
  // The fish study and the empty one are left out.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], 1);
  EXPECT_EQ(rows[0]["data"]["result"], "LD50 5800 mg/kg bw");
  // With an empty value the name stands alone, without a trailing space.
  EXPECT_EQ(rows[1]["data"]["result"], "LD0");
  // The year is a number in the dossier but a text in the row.
  EXPECT_EQ(rows[0]["data"]["reference_year"], "2004");
  EXPECT_EQ(rows[0]["data"]["organism"], "rat");
  EXPECT_TRUE(CustomStudyRows(dossier, "algae").empty());
}

// ----- the wired editors ---------------------------------------------------------------

// The consignment products of a register file as the transport module gives them.
struct TFakeProducts final : IConsignmentProducts {
  using Interface = IConsignmentProducts;
  int Loads = 0;
  // The item is appended to the caller's list and its index returned. An id other than 3 returns
  // -1 and leaves the list as it was, which stands for an item without transport data.
  int LoadCMRItem(TCMRItems& items, LoadData, const RawUTF8&, int64_t id) override {
    ++Loads;
    if (id != 3) return -1;
    TCMRItem item;
    item.ProdID = "30001";
    item.Name = "Aceton technický";
    // The package of 500 g is what the consignment test computes with later: 3 packages give 1.5.
    item.Packaging = 500;
    item.Unit = "g";
    item.Density = 0.79;
    item.Adr = "30001";
    item.ADRInfo.UN = "1090";
    item.ADRInfo.cbz = "33";
    item.ADRInfo.Tunel = "(D/E)";
    item.ADRInfo.lq1 = "1 L";
    items.push_back(item);
    return static_cast<int>(items.size()) - 1;
  }
  void PrepareProductPicker(QObject*, QObject*) override {}
};

// The pick list: answers the row a test names.
struct TFakeRowPicker final : IEditorRowPicker {
  using Interface = IEditorRowPicker;
  // The cells of the chosen row as texts, in the order of the pick list's columns. A test sets
  // them before it clicks the button.
  std::vector<std::string> Answer;
  LoadData Table = ldNone;
  int Calls = 0;
  // The call returns at once without opening a window, and it records the table asked for so that
  // a test can check which list the editor wanted.
  std::vector<std::string> PickRow(QWidget*, LoadData table, const QString&,
                                   std::shared_ptr<TSQLUlvekTableDB>) override {
    ++Calls;
    Table = table;
    return Answer;
  }
};

// Adds to the editor fixture what the wired tables need: sample rows for the hazard classes, the
// column definitions of four tables, and an error interface that collects codes instead of opening
// a dialog. The helpers type into edits and read numbers back as a user sees them.
class EditDetailPerTable : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so it has to be asked
    // for here before its objects are used.
    if (HasFatalFailure()) return;
    LoadSampleRows({{ldClass, "class"}, {ldHGHS, "hghs"}});
    for (LoadData t : {ldAouI, ldCMR, ldClassI, ldGHSHP}) {
      TBasicData* ds = Open(t);
      // The table has to exist before its columns are loaded. The check on the columns then stops
      // the test with the names of the fixture files, instead of letting an editor open without
      // controls.
      ds->EnsureTable();
      ds->LoadColumns();
      ASSERT_TRUE(ds->Columns && !ds->Columns->empty())
          << "missing fixture tests/peer/sample/columns_picker.json, tableinfo_transport.json, "
             "tableinfo_editsave.json or tableinfo_statements.json (table "
          << ds->TableName << ")";
    }
    // Each error is answered with OK, so the editor continues as if the user had closed the
    // message, and the code is kept for the test.
    ui->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      return mrDialogOk;
    };
  }
  void TearDown() override {
    // The editor is hidden while the fixture's objects still exist. It may be null when a test
    // stopped before Show.
    if (editor_) editor_->hide();
    EditorFixture::TearDown();
  }
  void Type(TUlvekEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // The delete key matters for an empty text: keyClicks then sends nothing, and the old content
    // would merely stay selected.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  double Number(const char* key) {
    TUlvekEdit* edit = Control<TUlvekEdit>(key);
    // The shown text is read with the edit's own number format, which may use a decimal comma. A
    // missing edit gives -1, which none of the expected amounts equals.
    return edit ? ParseEditNumber(edit->text(), -1, edit->FormatSettings()) : -1;
  }
  TFaked<TFakeErrorUi> ui;
  // Codes of the reported errors in their order. Tests check that it is empty as well as what it
  // holds, so an unexpected message is noticed.
  std::vector<TError> shown;
};

TEST_F(EditDetailPerTable, AssignmentAmountsAreComputedFromPieceCounts) {
  TvtEditDetailForm* e = Show(ldAouI, -1, OpenerEditorFlags(TEditorOpener::ItemEditorAssignments, ldAouI));
  ASSERT_TRUE(e->RecordLoaded);
  // The quantity of one piece has to be set before the typing, because the amounts are computed
  // from it: 4 * 2.5 = 10.
  e->ItemQuantity = 2.5;
  EXPECT_EQ(Control("aou")->width(), 300);

  Type(Control<TUlvekEdit>("skl_ks"), "4");
  EXPECT_DOUBLE_EQ(Number("skl"), 10);
  // The proposal for the pieces on site is 2.4, the same as in the rule's first case, and 2.4 *
  // 2.5 gives the 6 below.
  EXPECT_DOUBLE_EQ(Number("prmn_ks"), 2.4);
  EXPECT_DOUBLE_EQ(Number("prmn"), 6);
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-assignment"));

  // more on site than in stock: reset to the stock with error 58
  Type(Control<TUlvekEdit>("prmn_ks"), "5");
  // Five is more than the 4 in stock, so the field is set to 4 and the amount becomes 4 * 2.5 =
  // 10. The focus returns to the field so that the user can correct it.
  EXPECT_DOUBLE_EQ(Number("prmn_ks"), 4);
  EXPECT_DOUBLE_EQ(Number("prmn"), 10);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Err_aou_skl_prmn);
  EXPECT_EQ(QApplication::focusWidget(), Control("prmn_ks"));
  EXPECT_TRUE(e->Modified);
}

TEST_F(EditDetailPerTable, ConsignmentLineIsFilledFromTheItemAndComputed) {
  TFaked<TFakeProducts> products;
  TvtEditDetailForm* e = Show(ldCMR, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldCMR));
  ASSERT_TRUE(e->RecordLoaded);
  auto* prod = Control<TUlvekEdit>("prod_id");
  ASSERT_NE(prod, nullptr);
  EXPECT_EQ(prod->EditType(), TEditControlType::AEButton);
  EXPECT_TRUE(AllControls().GetObject(prod)->AddFlags() & 128);
  for (QWidget* w : e->EditControls)
    EXPECT_TRUE(w->width() >= 300 || w->width() == 180) << w->objectName().toStdString();
  ASSERT_NE(Control<TUlvekEdit>("ammount")->LabelCaption(), nullptr);
  EXPECT_TRUE(Control<TUlvekEdit>("ammount")->LabelCaption()->font().bold());

  // an item without transport data: nothing changes
  AllControls().GetObject(prod)->DataText = "[9]";
  AllControls().GetObject(prod)->OnValueChange()(prod);
  EXPECT_TRUE(Control<TUlvekEdit>("nazev_prod")->text().isEmpty());

  // the picked item fills the line; the focus goes to the packaging code (empty)
  AllControls().GetObject(prod)->DataText = "[3]";
  // Setting DataText does not fill the line here; the value-change handler does. It is called by
  // hand after the new id is in place.
  AllControls().GetObject(prod)->OnValueChange()(prod);
  EXPECT_EQ(Control<TUlvekEdit>("nazev_prod")->text(), QStringLiteral("Aceton technický"));
  EXPECT_EQ(Control<TUlvekEdit>("un")->text(), "1090");
  EXPECT_EQ(Control<TUlvekEdit>("cbz")->text(), "33");
  EXPECT_EQ(Control<TUlvekEdit>("jn")->text(), "g");
  EXPECT_DOUBLE_EQ(Number("baleni"), 500);
  EXPECT_EQ(Control<TUlvekEdit>("adrid")->text(), "30001");
  EXPECT_EQ(QApplication::focusWidget(), Control("adrpack"));

  // Both directions are tried in the same line. Three packages of 500 g give 1.5, then the total 3
  // replaces that and gives 3 / 0.5 = 6 packages, overwriting the 3 typed before.
  Type(Control<TUlvekEdit>("ammount"), "3");
  EXPECT_DOUBLE_EQ(Number("mnozstvi"), 1.5);
  Type(Control<TUlvekEdit>("mnozstvi"), "3");
  EXPECT_DOUBLE_EQ(Number("ammount"), 6);
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-consignment-line"));
}

TEST_F(EditDetailPerTable, ClassificationRowOffersTheCodesOfItsClass) {
  TvtEditDetailForm* e = Show(ldClassI, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldClassI));
  ASSERT_TRUE(e->RecordLoaded);
  QWidget* cl = Control("cl");
  auto* h = Control<TUlvekEdit>("h");
  ASSERT_TRUE(cl && h);
  EXPECT_EQ(AllControls().GetObject(cl)->ListID(), ldClass);
  EXPECT_EQ(Control<TUlvekEdit>("sllow")->Setup().Precision, 5);
  struct TCase {
    const char* Class;
    bool Enabled;
    const char* Stored;
    const char* Shown;
  };
  const TCase cases[] = {
      {"[1]", false, R"(["H225"])", "H225"},  // one code: shown, not offered
      {"[4]", true, R"(["H301"])", "H301"},   // three codes: the first, the picker offers them
      {"[99]", true, "EUH", ""},              // no hazard data
  };
  // The cases share one editor, so each also checks that the state left by the one before is
  // replaced: class 4 enables the picker that class 1 disabled, and class 99 clears the H301 of
  // class 4.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class);
    // The handler receives the control and no value, so the new class has to be in DataText before
    // the call.
    AllControls().GetObject(cl)->DataText = c.Class;
    AllControls().GetObject(cl)->OnValueChange()(cl);
    EXPECT_EQ(h->isEnabled(), c.Enabled);
    EXPECT_EQ(AllControls().GetObject(h)->DataText, c.Stored);
    EXPECT_EQ(h->text(), QString::fromLatin1(c.Shown));
  }
  // the user clears the codes of class 4 by key: its first code comes back
  AllControls().GetObject(cl)->DataText = "[4]";
  AllControls().GetObject(cl)->OnValueChange()(cl);
  // Clearing the text alone is not the end of the entry; the handler call after it is what puts
  // back H301, the first of the class's three codes.
  Type(h, "");
  AllControls().GetObject(h)->OnValueChange()(h);
  EXPECT_EQ(h->text(), "H301");
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-classification-row"));
}

TEST_F(EditDetailPerTable, NewStatementIsCopiedFromTheReferenceUnderAFreeCode) {
  TFaked<TFakeRowPicker> picker;
  TBasicData* statements = Open(ldGHSHP);
  // the pick list answers its grid row: the statement P210
  picker->Answer = {
      state->Database()->Scalar("select rowid from " + statements->TableName + " where ID=15").value_or(""), "P210",
      ""};
  // Two copies of P210 are stored beforehand, numbered 0 and 1, so the new record has to take
  // "P210[2]".
  for (const auto& [id, code] : {std::pair{int64_t(3894000), "P210[0]"}, std::pair{int64_t(3894001), "P210[1]"}})
    state->Database()->Execute("insert into " + statements->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
                               {id, std::string("CZ"), json{{"veta", code}, {"t", "x"}}.dump()});
  TvtEditDetailForm* e = Show(ldGHSHP, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldGHSHP));
  ASSERT_TRUE(e->RecordLoaded);
  auto* veta = Control<TUlvekEdit>("veta");
  ASSERT_NE(veta, nullptr);
  EXPECT_EQ(veta->EditType(), TEditControlType::AEButton);
  // The code cannot be typed; it comes from the button, which keeps the numbering of the copies in
  // the program's hands.
  EXPECT_TRUE(veta->isReadOnly());
  QTest::mouseClick(veta->RightButton()->Glyph, Qt::LeftButton);
  EXPECT_EQ(picker->Calls, 1);
  EXPECT_EQ(picker->Table, ldGHSHP);
  EXPECT_EQ(veta->text(), "P210[2]");
  auto* t = Control<TUlvekEdit>("t");
  ASSERT_NE(t, nullptr);
  // The text has to come from the reference statement. The two copies inserted above hold "x", so
  // taking one of them by mistake would be noticed.
  EXPECT_TRUE(t->text().startsWith(QStringLiteral("Chraňte před teplem")));
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-copied-statement"));
}

TEST_F(EditDetailPerTable, CustomStudyIsTakenFromTheSubstancesDossier) {
  TFaked<TFakeRowPicker> picker;
  TBasicData* studies = Open(ldCustomStudy);
  // The fixture's set-up does not prepare this table, so it is created and its columns are loaded
  // here, before the editor needs them.
  studies->EnsureTable();
  studies->LoadColumns();
  ASSERT_TRUE(studies->Columns && !studies->Columns->empty())
      << "missing fixture tests/peer/sample/tableinfo_substance.json (table customstudy)";
  const int flags = OpenerEditorFlags(TEditorOpener::SubstanceEditorStudies, ldCustomStudy);
  // without a dossier the OECD field offers nothing
  TvtEditDetailForm* e = Show(ldCustomStudy, -1, flags);
  ASSERT_TRUE(e->RecordLoaded);
  ASSERT_NE(Control<TUlvekEdit>("oecd"), nullptr);
  EXPECT_EQ(Control<TUlvekEdit>("oecd")->EditType(), TEditControlType::AEText);

  TDossierInfo dossier;
  dossier.rid = 4;
  TDossierStudy oral;
  oral.typ = "oral";
  oral.name = "Acute oral toxicity";
  oral.oecd = 401;
  oral.route = "gavage";
  oral.organism = "rat";
  oral.result = {{"LD50", "1187 mg/kg bw"}};
  dossier.studies = {oral};
  // The dossier is applied to an editor that is already open, and it turns the plain OECD edit
  // into one with a tool button.
  e->ApplyDossier(dossier);
  auto* oecd = Control<TUlvekEdit>("oecd");
  ASSERT_EQ(oecd->EditType(), TEditControlType::AEToolLWithoutShortCut);

  // the dossier's oral study is offered and the chosen row fills the study
  picker->Answer = {"1", "Acute oral toxicity", "", "401", "0", "oral", "LD50 1187 mg/kg bw", "gavage", "rat"};
  QTest::mouseClick(oecd->RightButton()->Glyph, Qt::LeftButton);
  EXPECT_EQ(picker->Calls, 1);
  EXPECT_EQ(picker->Table, ldCustomStudyList);
  // The click has filled the list table from the dossier. One oral study with one result makes one
  // row.
  EXPECT_EQ(LocalCount(Open(ldCustomStudyList)), 1);
  EXPECT_EQ(oecd->text(), "401");
  EXPECT_EQ(Control<TUlvekEdit>("result")->text(), "LD50 1187 mg/kg bw");
  EXPECT_EQ(Control<TUlvekEdit>("study", 0)->text(), "Acute oral toxicity");
  // A language index goes with the key here: the study's name is read from the edit of language 0
  // and the organism from that of language 1.
  EXPECT_EQ(Control<TUlvekEdit>("organism", 1)->text(), "rat");
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-custom-study"));

  // a kind the dossier has no study of: error 95, nothing offered
  auto* kind = Control<TUlvekComboList>("osi");
  ASSERT_NE(kind, nullptr);
  // Index 10 is the kind "fish", as StudyKindOf gives it, while the dossier holds an oral study
  // and nothing else.
  kind->SetItemIndex(10);
  QTest::mouseClick(oecd->RightButton()->Glyph, Qt::LeftButton);
  // The count is still 1 from the first click, so the error came in place of an empty pick list.
  EXPECT_EQ(picker->Calls, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Err_dossier_study);
}

TEST_F(EditDetailPerTable, FailingWiringKeepsTheEditorClosedAndSaysSo) {
  // This is a copy, not a reference, because the registration that follows replaces the entry it
  // was read from.
  const TEditDetailTableHandlers saved = *FindEditDetailTable(ldAouI);
  RegisterEditDetailTable(ldAouI, {[](TvtEditDetailForm&) { throw std::runtime_error("wiring failed"); }, {}});
  TvtEditDetailForm* e = Show(ldAouI, -1, 0x20000);
  // The real handlers are put back straight after Show and before the checks, so a failure below
  // cannot leave the throwing one to later tests.
  RegisterEditDetailTable(ldAouI, saved);
  EXPECT_FALSE(e->RecordLoaded) << "an assignment editor without its computation must not open";
  EXPECT_FALSE(e->isVisible());
  // The exception does not leave Show; it reaches the user as one message.
  ASSERT_EQ(shown.size(), 1u);
}


// ----- language buttons in place of language codes -----------------------------------

class EditDetailLanguageButtons : public EditDetailPerTable {
 protected:
  void SetUp() override {
    EditDetailPerTable::SetUp();
    if (HasFatalFailure()) return;
    // the language buttons read their lists through the toolkit's store
    SetToolkitContext(all.get(), pool.get());
    LoadSampleRows({{ldReportDefs, "reportdefs"}});
    for (LoadData t : {ldReportDefs, ldMSDSTemplateText, ldECardText, ldPCNTradeNames, ldPCNL, ldMSDSI, ldAddon,
                       ldInfoMail}) {
      TBasicData* ds = Open(t);
      ds->EnsureTable();
      ds->LoadColumns();
      ASSERT_TRUE(ds->Columns && !ds->Columns->empty())
          << "missing fixture tests/peer/sample/tableinfo_languagebuttons.json or tableinfo_setup.json (table "
          << ds->TableName << ")";
    }
  }
  void TearDown() override {
    if (editor_) editor_->hide();
    // The order counts: the editor with its buttons is destroyed first, then the context they read
    // through is cleared, and the base class takes down the rest last.
    editor_.reset();
    SetToolkitContext(nullptr, nullptr);
    EditDetailPerTable::TearDown();
  }
  // A row of a local working table, written as the item editor writes it.
  void AddLocalRow(LoadData table, int64_t id, const json& data) {
    // The table must exist already; a table that the set-up did not prepare needs EnsureTable
    // before this call.
    state->Database()->Execute("insert into " + Open(table)->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
                               {id, std::string("A"), data.dump()});
  }
};

// Each table's language code is chosen on a button instead of typed: the code
// edits are hidden, the button shows the record's language (a new record's:
// the data language) and sits where the table's layout puts it.
TEST_F(EditDetailLanguageButtons, EachTableChoosesItsLanguageOnAButton) {
  // The record's language is EN while the data language is CZ, so the button can show EN just by
  // reading the record.
  AddLocalRow(ldPCNTradeNames, 1, {{"tn", "Clean Plus"}, {"lng", "EN"}, {"tntyp", 0}});
  struct TCase {
    LoadData Table;
    int64_t Id;
    TEditorOpener Opener;
    std::vector<const char*> Hidden;
    const char* Button;   // the language ActionButton shows ("" none)
    const char* Button2;  // and ActionButton2
    const char* Shot;
    bool Shown = true;  // a record of one language needs no language button
  };
  // Ids of 1 are stored records, -1 are new ones. The report definition is opened in both ways and
  // has to show CZ in each. In the template and card texts the button exists and knows its
  // language but stays hidden.
  const TCase cases[] = {
      {ldReportDefs, 1, TEditorOpener::EditableList, {"lng"}, "CZ", "", "record-editor-report-definition"},
      {ldReportDefs, -1, TEditorOpener::EditableList, {"lng"}, "CZ", "", nullptr},
      {ldPCNTradeNames, 1, TEditorOpener::ItemEditorTradeNames, {"lng"}, "EN", "", "record-editor-trade-name"},
      {ldAddon, -1, TEditorOpener::EditableList, {}, "", "CZ", "record-editor-addon"},
      {ldMSDSTemplateText, -1, TEditorOpener::EditableList, {"lng"}, "CZ", "", "record-editor-template-text", false},
      {ldECardText, -1, TEditorOpener::EditableList, {"lng"}, "CZ", "", nullptr, false},
      {ldPCNL, -1, TEditorOpener::EditableList, {"lng1", "lng2"}, "CZ", "CZ", "record-editor-pcn-languages"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Open(c.Table)->TableName + " " + std::to_string(c.Id));
    TvtEditDetailForm* e = Show(c.Table, c.Id, OpenerEditorFlags(c.Opener, c.Table));
    ASSERT_TRUE(e->RecordLoaded);
    for (const char* key : c.Hidden) {
      ASSERT_NE(Control(key), nullptr) << key;
      EXPECT_FALSE(Control(key)->isVisible()) << key << " is typed instead of chosen";
    }
    // An empty text skips the check, so such a case says nothing about whether the button exists.
    if (*c.Button) {
      ASSERT_NE(e->ActionButton, nullptr);
      EXPECT_EQ(e->ActionButton->isVisible(), c.Shown);
      EXPECT_EQ(TStaticButton::GetLanguage(e->ActionButton), QString::fromLatin1(c.Button));
      EXPECT_TRUE(e->ActionButton->DropDownPopup) << "the button offers the languages";
    }
    if (*c.Button2) {
      ASSERT_NE(e->ActionButton2, nullptr);
      EXPECT_EQ(TStaticButton::GetLanguage(e->ActionButton2), QString::fromLatin1(c.Button2));
    }
    if (c.Shot) EXPECT_TRUE(SaveScreenshot(e, c.Shot));
    // Each round's editor is hidden before the next Show, so the checks on visibility concern one
    // window at a time.
    editor_->hide();
  }
}

// The text of a report definition translates into the language on the button;
// choosing another language marks the record changed.
TEST_F(EditDetailLanguageButtons, AReportDefinitionsTextTranslatesIntoTheChosenLanguage) {
  TvtEditDetailForm* e = Show(ldReportDefs, 1, OpenerEditorFlags(TEditorOpener::EditableList, ldReportDefs));
  ASSERT_TRUE(e->RecordLoaded);
  auto* t = Control<TUlvekEdit>("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->EditType(), TEditControlType::AETranslator);
  QWidget* lng = Control("lng");
  EXPECT_EQ(e->ActionButton->y(), lng->y()) << "the button takes the place of the language code";
  // This is checked before the menu is used, so that the change found at the end can be put down
  // to the choice of the language.
  EXPECT_FALSE(e->Modified);
  TPopupForm* menu = DropDown(e->ActionButton);
  ASSERT_TRUE(menu);
  const int english = RowOf(menu, QStringLiteral("EN English"));
  // A negative row means that the entry was not found, and no row rectangle could be clicked then.
  ASSERT_GE(english, 0);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(english).center());
  EXPECT_EQ(TStaticButton::GetLanguage(e->ActionButton), "EN");
  EXPECT_TRUE(e->Modified) << "a new language is a change to save";
}

// The poison-centre languages: a new record takes the first button's language
// as "lng1"; choosing another first language writes it and offers the second
// language anew.
TEST_F(EditDetailLanguageButtons, PoisonCentreLanguagesFollowTheFirstButton) {
  // the languages of poison-centre exports and, per first language, the second ones it allows
  Open(ldInfo)->EnsureTable();
  // For each first language the row lists the second ones allowed: CZ goes with CZ or EN, EN with
  // EN alone. Choosing EN must therefore shrink the second menu from two entries to one.
  AddLocalRow(ldInfo, 3903020, {{"n", "pcnl"}, {"CZ", {"CZ", "EN"}}, {"EN", {"EN"}}});
  TvtEditDetailForm* e = Show(ldPCNL, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldPCNL));
  ASSERT_TRUE(e->RecordLoaded);
  ASSERT_TRUE(e->ActionButton && e->ActionButton2);
  EXPECT_EQ(Control<TUlvekEdit>("lng1")->text(), "CZ");
  // The buttons cover exactly the place of the hidden code edits, so the labels beside them still
  // fit.
  EXPECT_EQ(e->ActionButton->geometry(), Control("lng1")->geometry());
  EXPECT_EQ(e->ActionButton2->geometry(), Control("lng2")->geometry());
  // The label is found by the object name of its edit with "_caption" added, so a change of either
  // name breaks this lookup.
  EXPECT_TRUE(e->findChild<QLabel*>(Control("lng1")->objectName() + QStringLiteral("_caption")));
  TPopupForm* menu = DropDown(e->ActionButton);
  ASSERT_TRUE(menu);
  const int english = RowOf(menu, QStringLiteral("EN English"));
  // The captions are collected for the failure message alone, to show what the menu offered if the
  // English row is missing.
  QStringList captions;
  for (int i = 0; i < menu->RowCount(); ++i) captions << menu->RowItem(i)->Caption;
  ASSERT_GE(english, 0) << captions.join(QStringLiteral(", ")).toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(english).center());
  EXPECT_EQ(Control<TUlvekEdit>("lng1")->text(), "EN");
  EXPECT_TRUE(e->Modified);
  // English allows only English as the second language
  TPopupForm* second = DropDown(e->ActionButton2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->RowCount(), 1);
  EXPECT_GE(RowOf(second, QStringLiteral("EN English")), 0);
  // Nothing is chosen from this menu, so it is closed by hand and does not stay open while the
  // fixture is taken down.
  second->close();
}

// An add-on: its file type is chosen only for a new one, its kind is as wide
// as the file type, and an add-on without a language takes the data language.
TEST_F(EditDetailLanguageButtons, AnAddOnsFileTypeIsChosenOnlyWhenItIsNew) {
  TvtEditDetailForm* e = Show(ldAddon, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldAddon));
  ASSERT_TRUE(e->RecordLoaded);
  QWidget* type = Control("filetyp");
  ASSERT_TRUE(type && Control("atyp"));
  EXPECT_TRUE(type->isEnabled());
  EXPECT_EQ(Control("atyp")->width(), type->width());
  ASSERT_NE(e->ActionButton2, nullptr);
  // The button stands to the right of the kind with a gap of 20, so its position depends on the
  // width that the kind took from the file type.
  EXPECT_EQ(e->ActionButton2->x(), Control("atyp")->x() + Control("atyp")->width() + 20);
  EXPECT_EQ(TStaticButton::GetLanguage(e->ActionButton2), "CZ") << "an add-on without a language takes the data language";
}

// A sheet's files are all of one kind: the kind is chosen for the first file
// only; later files show the kind of those already there.
TEST_F(EditDetailLanguageButtons, ASheetFilesKindIsChosenOnlyForTheFirstFile) {
  const int flags = OpenerEditorFlags(TEditorOpener::ItemEditorFiles, ldMSDSI);
  {
    // The table holds no file yet, so the kind can be chosen. This editor is hidden before the
    // second one is opened with the same flags.
    TvtEditDetailForm* e = Show(ldMSDSI, -1, flags);
    ASSERT_TRUE(e->RecordLoaded);
    ASSERT_NE(Control("filetyp"), nullptr);
    EXPECT_TRUE(Control("filetyp")->isEnabled());
    editor_->hide();
  }
  // The stored kind is 1 and not 0, so a list that merely selects its first item would fail the
  // check below.
  AddLocalRow(ldMSDSI, 1, {{"file", "https://example.com/sheet.pdf"}, {"datum_bl", "2026-01-15"}, {"filetyp", 1},
                           {"revize", 2}, {"typmsds", 0}});
  // The id is -1 again: a second new file, not the stored one. Its kind is taken from the row that
  // is already in the table.
  TvtEditDetailForm* e = Show(ldMSDSI, -1, flags);
  ASSERT_TRUE(e->RecordLoaded);
  auto* type = Control<TUlvekComboList>("filetyp");
  ASSERT_NE(type, nullptr);
  EXPECT_FALSE(type->isEnabled());
  EXPECT_EQ(type->ItemIndex(), 1) << "the kind of the file already there";
  EXPECT_TRUE(SaveScreenshot(e, "record-editor-sheet-file"));
}

// The kind of an info mail is picked from the mail kinds, as wide as the first field.
TEST_F(EditDetailLanguageButtons, AnInfoMailsKindIsPickedFromTheMailKinds) {
  TvtEditDetailForm* e = Show(ldInfoMail, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldInfoMail));
  ASSERT_TRUE(e->RecordLoaded);
  QWidget* kind = Control("mtyp");
  ASSERT_NE(kind, nullptr);
  TControlData* d = AllControls().GetObject(kind);
  EXPECT_EQ(d->ListID(), ldInfoMailTyp);
  EXPECT_TRUE(d->AddFlags() & 64);
  EXPECT_TRUE(d->RemoveFlags() & 4);
  // The cast asks whether a function is set without calling it.
  EXPECT_TRUE(static_cast<bool>(d->OnBeforePick()));
  // The first field is "n"; the kind takes over its width so that both end at the same edge.
  EXPECT_EQ(kind->width(), Control("n")->width());
}

}  // namespace
}  // namespace ulvek::test
