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

#include "controls/ControlRegistry.h"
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
#include "reports/forms/Exporter.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kMethanolR = 3908001;  // Annex VI entry and dossier, information row with flags 5
constexpr int64_t kPigmentD2 = 3908002;  // dossier only, markup in its texts, no information row
constexpr int64_t kWithdrawn = 3908003;  // the server withdrew its dossier

class SubstanceDossierStartTest : public test::DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->LayoutDone; }, 8000)) << "the staged layout did not end";
    return editor;
  }
  // Waits for the dossier of the entry to arrive.
  static bool DossierArrived(TvtEccsEditDetailForm& e, int64_t id) {
    return QTest::qWaitFor([&] { return e.SubstanceDossier.eccsid == id; }, 8000);
  }
  static void ClickPage(TvtEccsEditDetailForm& e, int page) { ClickTab(e.TabSet(), page); }
  static void ClickTab(TUlvekTabSet* tabs, int index) {
    ASSERT_TRUE(tabs);
    TUlvekTab* tab = tabs->TabList()->GetTab(index);
    ASSERT_TRUE(tab) << index;
    ASSERT_TRUE(tab->Visible()) << "tab " << index << " is hidden";
    tabs->update();
    QApplication::processEvents();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tab->TabRect.ToQRect().center());
    QTest::qWait(30);
    EXPECT_EQ(tabs->ActiveTabIndex(), index) << "the click missed tab " << index;
  }
  static QStringList TabCaptions(TUlvekTabSet* tabs) {
    QStringList out;
    for (int i = 0; tabs && i < tabs->TabList()->Count(); ++i) out << tabs->TabList()->GetTab(i)->Caption();
    return out;
  }
  static TUlvekEdit* InfoEdit(TvtEccsEditDetailForm& e, const char* key) {
    return qobject_cast<TUlvekEdit*>(e.InfoControl(QString::fromLatin1(key)));
  }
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
    bool clicked = false;
    QTimer::singleShot(80, qApp, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      const QList<QAction*> actions = menu->actions();
      for (QAction* a : actions) captions << a->text();
      if (position < actions.size()) {
        clicked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[position]).center());
      } else {
        menu->close();
      }
    });
    QTest::mouseClick(e.btn_import, Qt::LeftButton, {}, QPoint(e.btn_import->width() - 6, e.btn_import->height() / 2));
    QTest::qWaitFor([&] { return clicked; }, 1000);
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
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    for (const char* k : {"pnair", "pnstp", "pnsoil", "pnfw", "dnussc", "dnuslc", "dnupla", "dnwisc", "color", "ph",
                          "cl", "h", "orl", "r"}) {
      QWidget* w = e->InfoControl(QString::fromLatin1(k));
      parents[k] = w && w->parentWidget() ? w->parentWidget()->objectName() : QStringLiteral("(none)");
      grid[k] = w && w->property("ulvekGrid3").toBool();
    }
    const auto state = [&] {
      return std::array<bool, 3>{e->FlagChecks[0]->Checked(), e->FlagChecks[1]->Checked(), e->FlagChecks[2]->Checked()};
    };
    ClickPage(*e, 5);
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
  const std::vector<std::array<bool, 3>> wanted = {{true, false, true}, {false, true, false}, {true, false, false}};
  EXPECT_EQ(flags, wanted);
}

// Importing from the Annex entry and from the dossier takes only the values
// the source has; an entry without an Annex entry offers only the dossier.
TEST_F(SubstanceDossierStartTest, ImportingTakesOnlyTheValuesTheSourceHas) {
  bool loaded = false;
  QStringList menuMethanol, menuPigment;
  QString clAnnex, hAnnex, phMethanol, pnairMethanol, pnfwMethanol, colorPigment, phPigment;
  bool phModified = true;
  QStringList typesPigment;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    {
      auto e = Open(form, module, kMethanolR);
      ASSERT_TRUE(e && e->RecordLoaded);
      loaded = true;
      ASSERT_TRUE(DossierArrived(*e, kMethanolR));
      QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
      ChooseImport(*e, 0, menuMethanol);
      clAnnex = InfoEdit(*e, "cl")->text();
      hAnnex = QString::fromStdString(AllControls().GetObject(InfoEdit(*e, "h"))->DataText);
      QStringList again;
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
      if (auto* types = qobject_cast<TUlvekComboList*>(e->InfoControl("cltyp"))) typesPigment = types->Items();
      Type(InfoEdit(*e, "ph"), "6");
      InfoEdit(*e, "ph")->SetModified(false);
      ChooseImport(*e, 0, menuPigment);
      colorPigment = InfoEdit(*e, "color")->text();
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
  EXPECT_EQ(hAnnex, R"(["H225","H301","H370","H370","H311","H331"])");
  EXPECT_EQ(phMethanol, "7.2");
  EXPECT_EQ(pnairMethanol, "1 mg/m3") << "the dossier has no air value: the stored one stays";
  EXPECT_EQ(pnfwMethanol, "20.8 mg/l");
  EXPECT_EQ(menuPigment, (QStringList{"Z registrační dokumentace"}));
  EXPECT_EQ(typesPigment, (QStringList{"Vlastní klasifikace", "Podle registrační dokumentace"}));
  EXPECT_EQ(colorPigment, QStringLiteral("yellow & \"bright\""));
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
    storedBefore = AllControls().GetObject(cl)->DataText;
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<TvtForm*>(w); list && list->isVisible() && list->btn_ok) {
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
    QTest::qWaitFor([&] { return listShown; }, 5000);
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
  EXPECT_EQ(storedAfter, "[[1,0,0.0,0.0]]");
}

}  // namespace
}  // namespace ulvek
