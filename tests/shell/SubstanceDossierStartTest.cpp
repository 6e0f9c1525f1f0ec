// The substance editor's content through the program's own start against
// the stand-in central server: the information pages with their keys in
// their sections and the exclusive flags, the classification imported and
// picked, the dossier's study tabs and grids, the custom studies, the
// overview page and the substance's report read back by an independent
// reader. Texts with markup from the server stay text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/HtmlViewer.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailForm.h"
#include "reports/forms/Exporter.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TabSteps.h"
#include "platform/SeamOverride.h"
#include "data/base/UlvekException.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kMethanolR = 3908001;  // Annex VI entry and dossier, information row with flags 5
constexpr int64_t kPigmentD2 = 3908002;  // dossier only, markup in its texts, no information row
constexpr int64_t kWithdrawn = 3908003;  // the server withdrew its dossier

// Each test copies what it checks into locals declared outside the lambda given to
// RunWithMainWindow, because the editor is destroyed when the lambda ends. An ASSERT inside the
// lambda leaves just the lambda, so the flag "loaded" tells the code after it whether the record
// was open at all.
class SubstanceDossierStartTest : public test::DesktopFixture {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it is asked for here
  // before the login, which needs what the base has set up.
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }

  // Builds the editor as the list would, from the row's own schema, and waits until it can be
  // clicked. The result has three states: null without the catalogue's data set, an editor that
  // was not shown when the record did not load, or a shown one. Callers therefore check both the
  // pointer and RecordLoaded.
  static std::unique_ptr<TvtEccsEditDetailForm> Open(TMainForm& form, TDataModul& module, int64_t id) {
    TBasicData* eccs = module.AllData()->GetObject(ldEccs);
    if (!eccs) return nullptr;
    if (!eccs->Columns) eccs->LoadColumns();
    auto editor = std::make_unique<TvtEccsEditDetailForm>(&form, 0x1008, false, eccs, QStringLiteral("Látky"),
                                                          eccs->GetRowSchema(id), id);
    if (!editor->RecordLoaded) return editor;
    editor->resize(900, 820);
    editor->show();
    editor->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // The layout is built in stages after the window appears, so positions taken before LayoutDone
    // could be those of an unfinished page. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value; after a timeout the editor is still handed back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->LayoutDone; }, 8000)) << "the staged layout did not end";
    return editor;
  }
  // Waits for the dossier of the entry to arrive.
  static bool DossierArrived(TvtEccsEditDetailForm& e, int64_t id) {
    // The dossier comes in after the editor has opened, so this keeps the event loop running until
    // the stored entry number matches, and gives false after 8 seconds. Pages and imports that
    // draw on the dossier must not be looked at before it returns true.
    return QTest::qWaitFor([&] { return e.SubstanceDossier.eccsid == id; }, 8000);
  }
  // A failed ASSERT in ClickTab returns from ClickTab alone. The caller goes on with the old page
  // in front, so later values in the same run may belong to that page.
  static void ClickPage(TvtEccsEditDetailForm& e, int page) { ClickTab(e.TabSet(), page); }
  // The index counts hidden tabs too, as it goes straight to the tab list. A hidden or absent tab
  // is reported before the click is tried, which separates "not offered" from "click missed" in
  // the output.
  static void ClickTab(TUlvekTabSet* tabs, int index) {
    ASSERT_TRUE(tabs);
    TUlvekTab* tab = tabs->TabList()->GetTab(index);
    ASSERT_TRUE(tab) << index;
    ASSERT_TRUE(tab->Visible()) << "tab " << index << " is hidden";
    const bool active = test::ClickTabUntilActive(tabs, index);
    EXPECT_TRUE(active) << "the click missed tab " << index << " (active " << tabs->ActiveTabIndex() << ")";
  }
  // Hidden tabs are listed as well, since visibility is not asked for here. A null tab set gives
  // an empty list, so a comparison with expected captions fails instead of crashing.
  static QStringList TabCaptions(TUlvekTabSet* tabs) {
    QStringList out;
    for (int i = 0; tabs && i < tabs->TabList()->Count(); ++i) out << tabs->TabList()->GetTab(i)->Caption();
    return out;
  }
  // Gives null both for a key without a control and for a control that is no TUlvekEdit, such as
  // the combo list of "cltyp", which needs its own cast.
  static TUlvekEdit* InfoEdit(TvtEccsEditDetailForm& e, const char* key) {
    return qobject_cast<TUlvekEdit*>(e.InfoControl(QString::fromLatin1(key)));
  }
  // Replaces the whole content by key events: the click gives the focus, Ctrl+A and Delete empty
  // the field, then one key is sent for each character. The characters go through toLatin1, which
  // turns anything outside Latin-1 into a null character, so the text has to stay within that set.
  static void Type(TUlvekEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) QTest::keyClick(edit, c.toLatin1());
  }
  // Opens the import button's menu and clicks its entry at the position;
  // the menu's captions go into captions.
  static void ChooseImport(TvtEccsEditDetailForm& e, int position, QStringList& captions) {
    // The position counts from 0 over the shown rows. Position 1 for methanol and position 0 for
    // the pigment both reach the dossier import, because the pigment's menu does not show the
    // Annex entry. Captions are appended to the list, not replaced, so a second call needs a fresh
    // list to compare cleanly.
    ASSERT_TRUE(e.btn_import->isVisible()) << "the import button is hidden";
    QTest::mouseClick(e.btn_import, Qt::LeftButton, {}, QPoint(e.btn_import->width() / 2, e.btn_import->height() / 2));
    TUlvekMenuPopup* menu = e.btn_import->DropDownPopup;
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->PopupWindow() != nullptr; }, 3000)) << "no import menu";
    TPopupForm* popup = menu->PopupWindow();
    int row = -1, shown = 0;
    for (int i = 0; i < popup->RowCount(); ++i)
      if (popup->RowShown(i)) {
        captions << popup->RowItem(i)->Caption;
        // The count is compared before it is raised, so the first shown row has position 0. The
        // loop does not stop at the match, because the captions of the rows after it are wanted
        // too.
        if (shown++ == position) row = i;
      }
    // Fewer rows were shown than the position asks for. Nothing is imported and the popup gets an
    // Escape; the caller notices through the captions and the unchanged fields.
    if (row < 0) {
      QTest::keyClick(popup, Qt::Key_Escape);
      return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(row).center());
    // Lets the events that follow the menu click run, so that the imported values are in the
    // fields before the caller reads them.
    QTest::qWait(50);
  }
};

// The keys of the information record sit in their sections, the flags 5
// check the first and third box, and the three flags exclude each other.
TEST_F(SubstanceDossierStartTest, TheInformationPagesPlaceEveryKeyInItsSectionAndTheFlagsExcludeEachOther) {
  bool loaded = false, shot = false;
  std::map<std::string, QString> parents;
  std::map<std::string, bool> grid;
  std::vector<std::array<bool, 3>> flags;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    // The information pages 4 to 7 are reached after this button. Without it the same entry offers
    // pages 0 to 3, as the test of the dossier's studies finds.
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    for (const char* k : {"pnair", "pnstp", "pnsoil", "pnfw", "dnussc", "dnuslc", "dnupla", "dnwisc", "color", "ph",
                          "cl", "h", "orl", "r"}) {
      QWidget* w = e->InfoControl(QString::fromLatin1(k));
      // The section is known by the object name of the control's direct parent. A key without a
      // control is recorded as "(none)", so it fails the comparison below with a readable value.
      parents[k] = w && w->parentWidget() ? w->parentWidget()->objectName() : QStringLiteral("(none)");
      // The property marks controls placed in a three-column grid. Where it is not set, the empty
      // variant converts to false, which is the expected result for "dnuslc".
      grid[k] = w && w->property("ulvekGrid3").toBool();
    }
    const auto state = [&] {
      return std::array<bool, 3>{e->FlagChecks[0]->Checked(), e->FlagChecks[1]->Checked(), e->FlagChecks[2]->Checked()};
    };
    ClickPage(*e, 5);
    // Taken before any click, this is the state as loaded. Two boxes are checked at once in it, so
    // the exclusion works on the user's click and not on the loading of stored flags.
    flags.push_back(state());
    // the user checks the second flag, then the first
    QTest::mouseClick(e->FlagChecks[1], Qt::LeftButton, {}, QPoint(6, e->FlagChecks[1]->height() / 2));
    flags.push_back(state());
    QTest::mouseClick(e->FlagChecks[0], Qt::LeftButton, {}, QPoint(6, e->FlagChecks[0]->height() / 2));
    flags.push_back(state());
    ClickPage(*e, 4);
    QTest::qWait(50);
    shot = test::SaveScreenshot(e.get(), "substance-info");
    ClickPage(*e, 6);
    test::SaveScreenshot(e.get(), "substance-info-dnel");
    ClickPage(*e, 7);
    test::SaveScreenshot(e.get(), "substance-info-pnec");
    // The clicks on the flags count as changes. The mark is taken back so that the editor reaches
    // the end of the lambda as an unmodified one.
    e->InfoModified = false;
  }));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(shot);
  const std::map<std::string, QString> expected = {
      {"pnair", "gbPnec2"},          {"pnstp", "gbPnec"},           {"pnsoil", "gbPnec2"},
      {"pnfw", "gbPnec"},            {"dnussc", "gbDnelPopulation"}, {"dnuslc", "gbDnelPopulation"},
      {"dnupla", "gbDnelPopulation"}, {"dnwisc", "gbDnelWorkers"},    {"color", "gbPhysical"},
      {"ph", "gbPhysical"},          {"cl", "gbClassification"},     {"h", "gbClassification"},
      {"orl", "gbClassification"},   {"r", "gbInfoHeader"}};
  for (const auto& [key, parent] : expected) EXPECT_EQ(parents[key], parent) << key;
  EXPECT_TRUE(grid["dnussc"]) << "dnussc sits in the three-column grid";
  EXPECT_TRUE(grid["dnupla"]);
  EXPECT_FALSE(grid["dnuslc"]) << "dnuslc sits in the two-column rows";
  // One row for each snapshot. Flags 5 is 1 + 4, so boxes one and three start checked; a click on
  // the second clears both of them; a click on the first then clears the second.
  const std::vector<std::array<bool, 3>> wanted = {{true, false, true}, {false, true, false}, {true, false, false}};
  EXPECT_EQ(flags, wanted);
}

// Importing from the Annex entry and from the dossier takes only the values
// the source has; an entry without an Annex entry offers only the dossier.
TEST_F(SubstanceDossierStartTest, ImportingTakesOnlyTheValuesTheSourceHas) {
  bool loaded = false;
  QStringList menuMethanol, menuPigment;
  QString clAnnex, hAnnex, phMethanol, pnairMethanol, pnfwMethanol, colorPigment, phPigment;
  // Starts with the value the test does not want, so that a run that ends early cannot pass the
  // check for false.
  bool phModified = true;
  QStringList typesPigment;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    {
      // Each entry gets its own block, so the first editor is destroyed before the second one
      // opens and the popup and controls of the two cannot be mixed up.
      auto e = Open(form, module, kMethanolR);
      ASSERT_TRUE(e && e->RecordLoaded);
      loaded = true;
      const bool arrived = DossierArrived(*e, kMethanolR);
      int asked = 0;
      for (const auto& r : peer->Requests()) asked += r.Function == "dossier";
      ASSERT_TRUE(arrived);
      QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
      ChooseImport(*e, 0, menuMethanol);
      clAnnex = InfoEdit(*e, "cl")->text();
      // The stored value is read here and not the shown text, because the expectation is the JSON
      // list of codes that the control keeps behind its text.
      hAnnex = QString::fromStdString(AllControls().GetObject(InfoEdit(*e, "h"))->DataText);
      QStringList again;
      // The dossier is imported on top of the Annex values. That order shows what a second import
      // leaves alone: it brings ph and pnfw, but pnair keeps the value stored in the record.
      ChooseImport(*e, 1, again);
      phMethanol = InfoEdit(*e, "ph")->text();
      pnairMethanol = InfoEdit(*e, "pnair")->text();
      pnfwMethanol = InfoEdit(*e, "pnfw")->text();
      e->InfoModified = false;
      e->Modified = false;
    }
    {
      auto e = Open(form, module, kPigmentD2);
      ASSERT_TRUE(e && e->RecordLoaded);
      ASSERT_TRUE(DossierArrived(*e, kPigmentD2));
      QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
      // The list of classification types follows from what the entry has. The pigment has a
      // dossier and no Annex entry, so two types are expected, the own one and the one after the
      // dossier.
      if (auto* types = qobject_cast<TUlvekComboList*>(e->InfoControl("cltyp"))) typesPigment = types->Items();
      Type(InfoEdit(*e, "ph"), "6");
      // Typing has marked the edit as changed. With the mark cleared, a set mark after the import
      // would come from the import itself, even if it wrote the same "6" again.
      InfoEdit(*e, "ph")->SetModified(false);
      ChooseImport(*e, 0, menuPigment);
      // Reads the field "r", whose server value contains a tag. In an edit the text has to arrive
      // unescaped and unchanged, unlike in the HTML pages, where the same number is expected with
      // entities.
      colorPigment = InfoEdit(*e, "r")->text();
      phPigment = InfoEdit(*e, "ph")->text();
      phModified = InfoEdit(*e, "ph")->Modified();
      e->InfoModified = false;
      e->Modified = false;
    }
  }));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(menuMethanol, (QStringList{"Z přílohy VI", "Z registrační dokumentace"}));
  EXPECT_TRUE(clAnnex.contains("Acute Tox. 3")) << clAnnex.toStdString();
  EXPECT_TRUE(clAnnex.contains("[SCL")) << clAnnex.toStdString();
  // the Annex rows in hazard-class order
  EXPECT_EQ(hAnnex, R"(["H301","H311","H331","H225","H370","H370"])") << hAnnex.toStdString();
  EXPECT_EQ(phMethanol, "7.2");
  EXPECT_EQ(pnairMethanol, "1 mg/m3") << "the dossier has no air value: the stored one stays";
  EXPECT_EQ(pnfwMethanol, "20.8 mg/l");
  EXPECT_EQ(menuPigment, (QStringList{"Z registrační dokumentace"}));
  EXPECT_EQ(typesPigment, (QStringList{"Vlastní klasifikace", "Podle registrační dokumentace"}));
  EXPECT_EQ(colorPigment, QStringLiteral("01-2119999999-<b>-0001")) << "markup from the server stays text";
  EXPECT_EQ(phPigment, "6") << "an empty dossier pH leaves the edit alone";
  EXPECT_FALSE(phModified);
}

// The class pick list shows the classification as rows and brings it back
// when the user confirms it.
TEST_F(SubstanceDossierStartTest, TheClassPickListRoundTripsTheClassification) {
  bool loaded = false, listShown = false;
  int rowsShown = -1;
  QString before, after;
  RawUTF8 storedBefore, storedAfter;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    TUlvekEdit* cl = InfoEdit(*e, "cl");
    ASSERT_TRUE(cl);
    before = cl->text();
    // The shown text and the stored value are both kept, because a round trip could give the same
    // text from a different stored value.
    storedBefore = AllControls().GetObject(cl)->DataText;
    QTimer watch;
    watch.setInterval(30);
    // The click that opens the list may not return until the list is closed. The timer is
    // therefore started first, and its callback confirms the list from within whatever event loop
    // is running then.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<TvtForm*>(w); list && list->isVisible() && list->btn_ok) {
          // Stopped before anything else, because the screenshot and the click can process events,
          // and another timeout would then handle the same list a second time.
          watch.stop();
          listShown = true;
          rowsShown = list->vt && list->vt->model() ? list->vt->model()->rowCount() : -1;
          test::SaveScreenshot(list, "substance-class-pick");
          QTest::mouseClick(list->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        }
    });
    watch.start();
    QWidget* glyph = cl->RightButton()->Glyph;
    QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    // The result of the wait is not used; listShown is asserted after the lambda, where its
    // message can say what went wrong.
    QTest::qWaitFor([&] { return listShown; }, 5000);
    // Gives the confirmed list time to close and write its rows back into the field before both
    // values are read again.
    QTest::qWait(100);
    after = cl->text();
    storedAfter = AllControls().GetObject(cl)->DataText;
    e->InfoModified = false;
  }));
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(listShown) << "the class pick list did not open";
  EXPECT_EQ(rowsShown, 1);
  EXPECT_EQ(after, before);
  EXPECT_EQ(storedAfter, storedBefore);
  // The outer array holds a single row, which agrees with the one row counted in the list.
  EXPECT_EQ(storedAfter, "[[1,0,0.0,100.0]]");
}


// The dossier's studies: tabs by category and kind (a kind twice gives two
// tabs, Stot RE by route), a study row with its text and estimate, the DNEL
// and PNEC tables with their lines, the ecotoxicology page.
TEST_F(SubstanceDossierStartTest, TheDossierShowsItsStudiesByCategoryAndKindWithTheDnelAndPnecTables) {
  bool loaded = false, shot = false;
  std::vector<int> pages;
  QStringList categories, acute, stotRe, eco, irritation;
  QString studyPage, overview;
  QStringList pictograms;
  bool overviewShot = false;
  // The value -1 stands for "no table or no model", so it can be told apart from a table that is
  // there but has 0 rows.
  int detailRows = -1, dnelRows = -1, pnecRows = -1;
  bool subTabsDuringDnel = true;
  QColor lineUnderHeader, cellInside;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    ASSERT_TRUE(DossierArrived(*e, kMethanolR));
    QTest::qWait(50);
    // The visible pages are collected after the dossier has arrived, since pages 2 and 3 depend on
    // it; the withdrawn entry below shows pages 0 and 1 alone.
    for (int p = 0; p < TvtEccsEditDetailForm::kPageCount; ++p)
      if (e->PageVisible(p)) pages.push_back(p);
    ClickPage(*e, 2);
    // Page 2 opens on its first category, so the sub-tabs and the viewer already belong to "Acute
    // Tox" without a click on a category tab.
    categories = TabCaptions(e->StudyTabs);
    acute = TabCaptions(e->StudySubTabs);
    // The viewer is shared by the study pages and the overview. Its content has to be read after
    // the click that fills it and before the next one replaces it.
    studyPage = e->InfoViewer->Html();
    detailRows = e->DetailTree && e->DetailTree->model() ? e->DetailTree->model()->rowCount() : -1;
    shot = test::SaveScreenshot(e.get(), "substance-dossier");
    ClickTab(e->StudyTabs, 1);
    irritation = TabCaptions(e->StudySubTabs);
    ClickTab(e->StudyTabs, 3);
    stotRe = TabCaptions(e->StudySubTabs);
    ClickTab(e->StudyTabs, 4);
    // DNEL is a single table without kinds, so the sub-tabs of the category before it have to
    // disappear and not stay behind with old captions.
    subTabsDuringDnel = e->StudySubTabs->isVisible();
    dnelRows = e->StudyTree && e->StudyTree->model() ? e->StudyTree->model()->rowCount() : -1;
    QTest::qWait(50);
    test::SaveScreenshot(e.get(), "substance-dossier-dnel");
    if (e->StudyTree) {
      // The drawn line is checked by its pixels. Row 0 of the model is the header row; one point
      // lies just above its lower edge, the other 3 pixels below its top, both at mid-width.
      // visualRect gives viewport coordinates, which match the grabbed image as long as one image
      // pixel stands for one logical pixel.
      const QImage grid = e->StudyTree->viewport()->grab().toImage();
      const QRect first = e->StudyTree->visualRect(e->StudyTree->model()->index(0, 0));
      lineUnderHeader = grid.pixelColor(first.center().x(), first.bottom() - 1);
      cellInside = grid.pixelColor(first.center().x(), first.top() + 3);
    }
    ClickPage(*e, 1);
    overview = e->InfoViewer->Html();
    for (QWidget* w : e->PictogramImages) pictograms << w->objectName();
    QTest::qWait(50);
    overviewShot = test::SaveScreenshot(e.get(), "substance-overview");
    ClickPage(*e, 3);
    // The ecotoxicology page uses the same sub-tab set and table as page 2, so captions and row
    // counts taken here are valid only after the click on page 3.
    eco = TabCaptions(e->StudySubTabs);
    // PNEC comes last, after the kinds of studies. With the four expected captions this is index
    // 3, and it stays right if the number of kinds changes.
    ClickTab(e->StudySubTabs, static_cast<int>(eco.size()) - 1);
    pnecRows = e->StudyTree && e->StudyTree->model() ? e->StudyTree->model()->rowCount() : -1;
    test::SaveScreenshot(e.get(), "substance-dossier-pnec");
  }));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(shot);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(categories, (QStringList{"Acute Tox", "Irritation / Corrosion", "CMR", "Stot RE", "DNEL"}));
  EXPECT_EQ(acute, (QStringList{"Oral ", "Oral ", "Dermal ", "Inhalation "})) << "a kind twice gives two tabs";
  EXPECT_EQ(irritation, (QStringList{"Eye Irritation ", "Skin Irritation ", "Skin sensitation "}));
  EXPECT_EQ(stotRe, (QStringList{"Oral", "Inhalation"})) << "no dermal repeated-dose study";
  EXPECT_TRUE(studyPage.contains("The LD50 lies at 1187 mg/kg bw; toxic if swallowed.")) << studyPage.toStdString();
  EXPECT_TRUE(studyPage.contains("<b>ATE</b>&nbsp;&nbsp;100")) << studyPage.toStdString();
  EXPECT_EQ(detailRows, 1);
  EXPECT_FALSE(subTabsDuringDnel);
  EXPECT_EQ(dnelRows, 19);
  EXPECT_EQ(lineUnderHeader, ToQColor(ActiveTheme().vtLine)) << "the line under the header row";
  // Guards the check above: a grid filled entirely with the line's colour would pass that one, but
  // not this one.
  EXPECT_NE(cellInside, lineUnderHeader);
  EXPECT_EQ(eco, (QStringList{"Fish ", "Invertebrates ", "Algae ", "PNEC"}));
  EXPECT_EQ(pnecRows, 10);
  // the overview: a pictogram of both once (in the Annex group), the dossier's own marked "D", the marker
  EXPECT_TRUE(overviewShot);
  EXPECT_EQ(pictograms, (QStringList{"pict_GHS02", "pict_GHS06", "pict_GHS08", "pict_GHS07D", "pict_PCR"}));
  EXPECT_TRUE(overview.contains("<i><b>Note 1</b> - The concentration stated")) << overview.toStdString();
  EXPECT_TRUE(overview.contains("&lt;are&gt;")) << "note texts are escaped";
  EXPECT_TRUE(overview.contains("<a href = \"https://echa.example/d/methanol-r\">")) << overview.toStdString();
}

// Markup in a dossier stays text, a link that is not a web address is never
// made, a repeated-dose study without a route gives the no-data page, a
// study of an unknown kind is left out, the overview puts the dossier-only
// classification on the left in grey.
TEST_F(SubstanceDossierStartTest, ADossierWithMarkupUnknownKindsAndNoRoutesShowsWhatIsReadable) {
  bool loaded = false;
  QString study, stotRe, overview;
  QStringList acute;
  std::vector<int> pages;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, kPigmentD2);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    ASSERT_TRUE(DossierArrived(*e, kPigmentD2));
    for (int p = 0; p < TvtEccsEditDetailForm::kPageCount; ++p)
      if (e->PageVisible(p)) pages.push_back(p);
    ClickPage(*e, 2);
    acute = TabCaptions(e->StudySubTabs);
    study = e->InfoViewer->Html();
    // The category tab exists although its study names no route. There is no route tab to choose
    // then, and the viewer itself has to hold the no-data text.
    ClickTab(e->StudyTabs, 3);
    stotRe = e->InfoViewer->Html();
    ClickPage(*e, 1);
    overview = e->InfoViewer->Html();
    test::SaveScreenshot(e.get(), "substance-overview-dossier-only");
  }));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3}));
  // A single tab proves that the study of the unknown kind got none, not even one with an empty
  // caption.
  EXPECT_EQ(acute, (QStringList{"Oral "}));
  EXPECT_TRUE(study.contains("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;quoted&quot; text")) << study.toStdString();
  // The escaped form alone would not rule out that the raw tag is in the page as well, so its
  // absence is checked separately.
  EXPECT_FALSE(study.contains("<img")) << study.toStdString();
  EXPECT_TRUE(stotRe.contains("<b>Žádná data</b>")) << stotRe.toStdString();
  EXPECT_FALSE(overview.contains("javascript:")) << "a link that is no web address is not made";
  // the dossier's rows on the left in grey, the row with a specific limit as its own table
  EXPECT_TRUE(overview.contains("<td class=\"trow fgh\" >Eye Irrit. 2, H319")) << overview.toStdString();
  // A row with a specific limit needs a second cell for the "SCL:" part, so it is laid out with
  // the 30 and 20 cells where a plain row has one "trow" cell.
  EXPECT_TRUE(overview.contains("<td class=\"t30 fgh\" >Skin Irrit. 2, H315</td><td class=\"t20 fgh\" ><b>SCL: </b>"))
      << overview.toStdString();
  EXPECT_TRUE(overview.contains("01-2119999999-&lt;b&gt;-0001")) << overview.toStdString();
}

// A withdrawn dossier says so (message 30) and leaves no page of it; an
// answer of another entry and an answer that is no JSON object change nothing.
TEST_F(SubstanceDossierStartTest, AWithdrawnDossierIsReportedAndForeignOrBrokenAnswersChangeNothing) {
  bool loaded = false;
  QString message;
  std::vector<int> pages;
  int64_t afterForeign = -1, afterBroken = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // Created before the first editor, because the message about the withdrawal can come up as
    // soon as the editor's request is answered. It answers the dialogs and keeps their texts in
    // Shown.
    test::TDialogConfirmer confirmer;
    {
      auto e = Open(form, module, kWithdrawn);
      ASSERT_TRUE(e && e->RecordLoaded);
      loaded = true;
      // DossierArrived is no use for this entry, as no dossier is delivered. The message is the
      // sign that the answer has been handled, and the pages are read after it.
      QTest::qWaitFor([&] { return !confirmer.Shown.isEmpty(); }, 8000);
      message = confirmer.Shown.join(" ");
      for (int p = 0; p < TvtEccsEditDetailForm::kPageCount; ++p)
        if (e->PageVisible(p)) pages.push_back(p);
    }
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    ASSERT_TRUE(DossierArrived(*e, kMethanolR));
    // "Dossier" and "Study" are strings that hold JSON, not nested arrays. The answer is well
    // formed, so the entry number is what has to make the editor refuse it: it names the pigment
    // while methanol is open.
    const json foreign = {{"eccsid", kPigmentD2}, {"id", kPigmentD2}, {"Dossier", "[{\"rid\": 1}]"}, {"Study", "[]"}};
    e->DossierAnswer(foreign.dump(), false);
    afterForeign = e->SubstanceDossier.eccsid;
    // Text that cannot be parsed must neither throw out of the handler nor clear the dossier that
    // is already held, so the entry number is read once more afterwards.
    e->DossierAnswer("<html>not a dossier</html>", false);
    afterBroken = e->SubstanceDossier.eccsid;
  }));
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(message.isEmpty()) << "the withdrawal was not reported";
  EXPECT_EQ(pages, (std::vector<int>{0, 1}));
  EXPECT_EQ(afterForeign, kMethanolR);
  EXPECT_EQ(afterBroken, kMethanolR);
}

// Custom studies: the information record's own are listed, one is added
// through the record editor and one removed after the question.
TEST_F(SubstanceDossierStartTest, CustomStudiesAreAddedAndRemoved) {
  bool loaded = false, editorShown = false;
  int before = -1, afterAdd = -1, afterDelete = -1;
  QString question;
  bool modified = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // the user answers every question with its first button (Yes)
    test::TDialogConfirmer confirmer;
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    ClickPage(*e, 5);
    // Looks up the table and its model at every call, because the count is polled while rows are
    // added and removed and an earlier pointer might no longer be the current one.
    const auto rows = [&] {
      return e->CustomStudyTree && e->CustomStudyTree->model() ? e->CustomStudyTree->model()->rowCount() : -1;
    };
    before = rows();
    // Cleared before the study is added, so that the value kept in "modified" can be traced to the
    // adding and not to the steps that opened the page.
    e->InfoModified = false;
    // the record editor of a new study: the user names it and confirms
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TvtEditDetailForm*>(w);
            editor && editor != e.get() && editor->isVisible() && editor->RecordLoaded) {
          watch.stop();
          editorShown = true;
          for (QWidget* c : editor->EditControls)
            if (auto* edit = qobject_cast<TUlvekEdit*>(c); edit && edit->isVisible()) {
              // The fields are found by the name of the column they edit, which does not depend on
              // their order or position in the generated form.
              const QString field = AllControls().GetObject(edit)->FieldName;
              if (field == "result") Type(edit, "NOAEL 50");
              else if (field == "study") Type(edit, "Own study 90 days");
            }
          test::SaveScreenshot(editor, "substance-custom-study");
          QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        }
    });
    watch.start();
    QTest::mouseClick(e->btn_add, Qt::LeftButton, {}, QPoint(10, 10));
    // Waits for the count to rise from 1 to 2. If that does not happen within 5 seconds, the value
    // read next fails the expectation below.
    QTest::qWaitFor([&] { return rows() == before + 1; }, 5000);
    afterAdd = rows();
    modified = e->InfoModified;
    test::SaveScreenshot(e.get(), "substance-flags-and-studies");
    // the user removes the first study
    QTest::mouseClick(e->CustomStudyTree->viewport(), Qt::LeftButton, {},
                      e->CustomStudyTree->visualRect(e->CustomStudyTree->model()->index(0, 1)).center());
    QTest::mouseClick(e->btn_del, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWaitFor([&] { return rows() == afterAdd - 1; }, 5000);
    afterDelete = rows();
    question = confirmer.Shown.join(" / ");
    e->InfoModified = false;
  }));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(before, 1);
  EXPECT_TRUE(editorShown) << "the record editor of the study did not open";
  EXPECT_EQ(afterAdd, 2);
  EXPECT_TRUE(modified);
  EXPECT_TRUE(question.contains("Smazat vybrané položky?")) << question.toStdString();
  // Just the number of rows is compared; which of the two studies is left is not looked at.
  EXPECT_EQ(afterDelete, 1);
}

// The cells of the first sheet of a workbook as an independent reader sees
// them (python3-openpyxl), one "cell=value" line each.
QStringList OpenpyxlCells(const QString& file, const QStringList& cells) {
  // The file and the cell names are passed as separate arguments, so no quoting is needed for
  // paths with spaces. The script prints the cells in the order asked for, and an empty cell gives
  // "A1=None". Errors come back as the list's one entry, so a failed comparison shows the cause in
  // its output.
  QProcess python;
  QStringList args = {QStringLiteral("-c"),
                      QStringLiteral("import sys, openpyxl\n"
                                     "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                     "for c in sys.argv[2:]: print(c + '=' + str(ws[c].value))\n"),
                      file};
  args << cells;
  python.start(QStringLiteral("/usr/bin/python3"), args);
  // Also false when the interpreter cannot be started, so that case ends up with the same text as
  // a run of more than 30 seconds.
  if (!python.waitForFinished(30000)) return {QStringLiteral("python3 did not finish")};
  // Without trimming, the last line break would give an extra empty entry after the split. A cell
  // value with a line break inside would still be split into two entries.
  const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
  if (python.exitCode() != 0) return {QString::fromUtf8(python.readAllStandardError())};
  return out.split(QLatin1Char('\n'));
}

// The substance's report goes through the catalogue's template into a
// workbook that an independent reader reads back; without the template the
// user is told which one is missing.
TEST_F(SubstanceDossierStartTest, TheReportIsExportedThroughTheSubstanceTemplate) {
  bool loaded = false;
  QString file, fileMessage;
  // Declared outside the lambda because the directory is deleted with this object, and the
  // workbook is opened after the program's run has ended.
  QTemporaryDir reports;
  ASSERT_TRUE(reports.isValid());
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(GetState());
    // The report path has to be set before the export runs and is given with a closing slash. The
    // check that the file name starts with this directory depends on it.
    GetState()->SetReportPath(reports.path().toStdString() + "/");
    test::TDialogConfirmer confirmer;
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    ASSERT_TRUE(DossierArrived(*e, kMethanolR));
    auto* exporter = dynamic_cast<TExporter*>(e->Exporter.get());
    ASSERT_TRUE(exporter) << "the start left the editor without its export controller";
    exporter->SetOutputsOnMainButton(true);
    // The callback writes to a local that outlives the editor, so it stays valid for as long as
    // the exporter can call it.
    exporter->OnFileCreated = [&](const QString& f) { file = f; };
    exporter->RunDefault(false);
    // The file and the message are waited for together, since the message may come after the file
    // has been written. When no file appears, the collected message is printed by the assertion
    // after the lambda.
    QTest::qWaitFor([&] { return !file.isEmpty() && !confirmer.Shown.isEmpty(); }, 20000);
    fileMessage = confirmer.Shown.join(" / ");
    e->Modified = false;
  }));
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(file.isEmpty()) << "no report file; said: " << fileMessage.toStdString();
  EXPECT_TRUE(file.startsWith(reports.path())) << file.toStdString();
  EXPECT_EQ(OpenpyxlCells(file, {"A1", "B3", "B5"}),
            (QStringList{"A1=Methanol R", "B3=603-001-00-X", "B5=67-56-1"}));
}

TEST_F(SubstanceDossierStartTest, WithoutTheSubstanceTemplateTheUserIsToldWhichIsMissing) {
  bool loaded = false;
  std::vector<TError> shown;
  QStringList arguments;
  // The row is removed before the program starts, so the program loads its templates from a server
  // that does not have this one.
  peer->DeleteRow("template", peer::ReferenceSchema, 3885503);  // eccs.xlsx of the shared templates
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // Takes the place of the error window: it records the code and the parts of each message and
    // answers OK, so no dialog has to be closed by a click.
    auto ui = std::make_shared<test::TFakeErrorUi>();
    ui->OnShowMessage = [&](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      arguments << e.Parts;
      return mrDialogOk;
    };
    // Declared before the editor, hence destroyed after it, so messages during the editor's
    // closing still go to the fake. It covers the opening as well.
    TSeamOverride<IErrorUi> fake(ui);
    auto e = Open(form, module, kMethanolR);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    auto* exporter = dynamic_cast<TExporter*>(e->Exporter.get());
    ASSERT_TRUE(exporter);
    exporter->SetOutputsOnMainButton(true);
    exporter->RunDefault(false);
    QTest::qWaitFor([&] { return !shown.empty(); }, 10000);
    e->Modified = false;
  }));
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(shown.empty());
  // The first message is compared, so any other error shown before the one about the template
  // makes the test fail.
  EXPECT_EQ(shown.front(), Err_Template);
  EXPECT_TRUE(arguments.join(" ").contains("eccs.xlsx")) << arguments.join(", ").toStdString();
}

// The address's button attaches the dossier of another catalogue entry: the
// user checks it in the pick list, the address and the dossier mark follow
// and the dossier is requested; Backspace in the address detaches it again.
TEST_F(SubstanceDossierStartTest, TheAddressButtonAttachesAnotherEntrysDossierAndBackspaceDetachesIt) {
  bool loaded = false, listShown = false, markAfterPick = false, markAfterBackspace = true, overviewAfterPick = false;
  QString url;
  int asked = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, 3887001);  // the customer's pigment, without a dossier
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    TUlvekEdit* urlEdit = nullptr;
    for (QWidget* w : e->EditControls)
      if (AllControls().GetObject(w)->FieldName == "url") urlEdit = qobject_cast<TUlvekEdit*>(w);
    ASSERT_TRUE(urlEdit && urlEdit->RightButton());
    // Remembers how many requests the server had before the pick; the count of dossier requests
    // starts from there and leaves out those of the program's start.
    const int before = static_cast<int>(peer->Requests().size());
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* list = qobject_cast<TvtForm*>(QApplication::activeModalWidget());
      if (!list || !list->isVisible() || !list->Wrapper()) return;
      watch.stop();
      listShown = true;
      TVgWrap* wrap = list->Wrapper();
      // The tree's node numbers and the view's rows are not the same thing, so the entry is found
      // by its ID among the nodes and then turned into a row. If it is not found, row stays -1,
      // nothing is checked, and OK still closes the list; the address compared below then shows
      // the failure.
      int row = -1;
      for (int n = 0; n < static_cast<int>(wrap->Tree()->Nodes.size()); ++n)
        if (wrap->NodeID(n) == kMethanolR) row = wrap->RowOfNode(n);
      if (row >= 0) {
        // The click goes 10 pixels into the first column, where the row's check box is, and not
        // into the middle of the cell.
        const QRect cell = list->vt->visualRect(list->vt->model()->index(row, 0));
        QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
      }
      test::SaveScreenshot(list, "substance-dossier-pick");
      QTest::mouseClick(list->btn_ok, Qt::LeftButton);
    });
    watch.start();
    QWidget* glyph = urlEdit->RightButton()->Glyph;
    QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    QTest::qWaitFor([&] { return listShown; }, 5000);
    // the attached entry's dossier is asked for after the pick, on its own time
    const auto dossierRequests = [&] {
      int n = 0;
      const auto requests = peer->Requests();
      for (size_t r = static_cast<size_t>(before); r < requests.size(); ++r) n += requests[r].Function == "dossier";
      return n;
    };
    // Three effects are awaited together because they do not come at once: the request to the
    // server, the dossier mark, and the overview page.
    QTest::qWaitFor([&] { return dossierRequests() > 0 && e->DossierMark && e->PageVisible(1); }, 10000);
    url = urlEdit->text();
    markAfterPick = e->DossierMark;
    overviewAfterPick = e->PageVisible(1);
    asked = dossierRequests();
    QTest::mouseClick(urlEdit, Qt::LeftButton, {}, QPoint(urlEdit->width() - 40, 5));
    QTest::keyClick(urlEdit, Qt::Key_End);
    QTest::keyClick(urlEdit, Qt::Key_Backspace);
    // Read straight after the key without waiting, so detaching has to take effect while the key
    // press is handled.
    markAfterBackspace = e->DossierMark;
    e->Modified = false;
    e->InfoModified = false;
  }));
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(listShown) << "the pick list of the entries with a dossier did not open";
  EXPECT_EQ(url, "https://echa.example/d/methanol-r");
  EXPECT_TRUE(markAfterPick);
  EXPECT_TRUE(overviewAfterPick);
  // Exactly one request is expected, so asking twice for the same pick fails as well.
  EXPECT_EQ(asked, 1) << "the attached dossier is requested";
  EXPECT_FALSE(markAfterBackspace);
}

// A mixture entry: the catalogue fields of substances and the name in other
// languages take no room, the registration field holds the UFI under its
// own label, and the substance-only controls of the information are hidden.
TEST_F(SubstanceDossierStartTest, AMixtureEntryShowsOnlyTheFieldsOfAMixture) {
  bool loaded = false;
  std::map<std::string, bool> shown;
  QString regLabel;
  int nameEdits = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, 3894001);  // Lak L2, a mixture entry with a UFI
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    // The prefix keeps a key of the entry apart from the same key of the information record. A
    // field without a control gets no value here, and reading it below then gives false, the same
    // as a hidden one.
    for (const char* k : {"c", "i", "inci", "url", "r"})
      if (QWidget* w = e->FieldControl(QString::fromLatin1(k))) shown[std::string("entry ") + k] = w->isVisible();
    for (QWidget* w : e->EditControls)
      if (w && w->isVisible() && AllControls().GetObject(w)->FieldName == "t") ++nameEdits;
    if (auto* r = qobject_cast<TUlvekEdit*>(e->getEccsRegNoEdit()); r && r->LabelCaption()) regLabel = r->LabelCaption()->text();
    // The information controls are looked at after their page has been opened, because isVisible
    // is also false for a control whose page is hidden.
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    for (const char* k : {"orl", "color", "rclass", "ph", "cl"})
      if (QWidget* w = e->InfoControl(QString::fromLatin1(k))) shown[std::string("info ") + k] = w->isVisible();
    test::SaveScreenshot(e.get(), "substance-mixture-entry");
    e->Modified = false;
    e->InfoModified = false;
  }));
  ASSERT_TRUE(loaded);
  // The pairs within one section carry the proof: color and ph share the physical section, orl and
  // cl the classification. Since ph and cl are visible, their neighbours are hidden on their own
  // and not together with the whole section.
  const std::map<std::string, bool> expected = {{"entry c", false},   {"entry i", false},    {"entry inci", false},
                                                {"entry url", false}, {"entry r", true},     {"info orl", false},
                                                {"info color", false}, {"info rclass", false}, {"info ph", true},
                                                {"info cl", true}};
  for (const auto& [key, visible] : expected) EXPECT_EQ(shown[key], visible) << key;
  EXPECT_EQ(nameEdits, 1) << "the name in the data language only";
  EXPECT_EQ(regLabel, QStringLiteral("UFI směsi"));
}

}  // namespace
}  // namespace ulvek
