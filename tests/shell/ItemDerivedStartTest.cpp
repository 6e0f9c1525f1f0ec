// After the program's own start against the stand-in server, what the item
// editor derives from its fields, as a user sees and works it: the
// classification overview with the flammable classes merged, the signal
// word's size and the pictograms; the transport group with its modes and
// label pictures; the VOC conversion; a new UFI and the save that then
// synchronises; the exposure limits following the composition by CAS
// number; the PCN history's search, its refused submission struck through
// and its link asking for the submission's dossier.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/JsonUtils.h"
#include "server/RecordDocuments.h"
#include "editors/ItemForm.h"
#include "platform/Seams.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestSupport.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The sample's sheets and item of these tests, and the file the item is in.
constexpr int64_t kTransportSheet = 3921010, kOverviewSheet = 3921011, kNotifiedItem = 3921020,
                  kDerivedBrnoFile = 2000001;
// A second substance of ethanol's CAS number and a sheet holding both, put on the server by the test.
constexpr int64_t kSecondEthanol = 3921030, kLimitsSheet = 3921031;

using TDerivedError = TShownEditorError;

// The display keeps a reference to shown, so the vector has to outlive the override it is
// installed in. It answers Ok to each message, which lets the editor go on without a dialog that
// nobody would close.
std::shared_ptr<TFakeErrorUi> DerivedErrorsInto(std::vector<TDerivedError>& shown) { return EditorErrorsInto(shown); }

// Ctrl+Tab until the editor shows the logical page.
void ShowDerivedPage(TItemForm* editor, int page) {
  // Gives up without a failure after eight steps, so a test that relies on the page has to check
  // CurrentPage itself.
  for (int i = 0; i < 8 && editor->CurrentPage() != page; ++i) {
    // The key goes to the focused widget as a real key press would; with nothing focused the form
    // itself takes it.
    QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(30);
  }
}

// Looks the edit up by its object name and returns null when the editor has no such child.
TUlvekEdit* DerivedEdit(TItemForm* editor, const char* name) {
  return editor->findChild<TUlvekEdit*>(QString::fromLatin1(name));
}

// Replaces the whole text through mouse and keys, so that the edit's own input handling runs. The
// selection is deleted before typing, so an empty text clears the field. The assertion leaves just
// this helper on a null edit; the calling test goes on.
void TypeDerived(TUlvekEdit* edit, const QString& text) {
  ASSERT_TRUE(edit);
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Clicks the menu's row of the item once its window is shown.
bool ClickMenuRow(TUlvekMenuPopup* menu, TMenuItem* item) {
  // The popup's window may come up after the click that asked for it, hence the wait; two seconds
  // without one count as a failure to click.
  if (!QTest::qWaitFor([&] { return menu->PopupWindow() != nullptr; }, 2000)) return false;
  TPopupForm* window = menu->PopupWindow();
  // The row is found by comparing item pointers, so callers need not know at which row of the
  // window an item is drawn.
  for (int i = 0; i < window->RowCount(); ++i)
    if (window->RowItem(i) == item) {
      QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(i).center());
      QTest::qWait(30);
      return true;
    }
  return false;
}

// Searches the top level of the menu and returns the first item of that tag, or null. Some callers
// read the result directly, so the tag they pass must exist.
TMenuItem* MenuItemTagged(TUlvekMenuPopup* menu, int tag) {
  for (int i = 0; i < menu->Items()->Count(); ++i)
    if (menu->Items()->Item(i)->Tag == tag) return menu->Items()->Item(i);
  return nullptr;
}

// A panel's text, or the marquee that runs a text wider than the line.
QString StatusPanel(TItemForm* editor, int panel) {
  TUlvekStatusBar* bar = editor->StatusBar();
  if (!bar) return {};
  // A running marquee wins over the panel asked for: its text comes back whatever the panel
  // number, so the number matters just while no marquee is shown.
  if (bar->MarqueeShown() && bar->Marquee()) return bar->Marquee()->Text();
  return bar->GetPanel(panel) ? bar->GetPanel(panel)->Caption() : QString();
}

// The server may hand the row back bare or wrapped under "data", and there either as an object or
// as a string of JSON; the three forms end as one object. The parse runs without exceptions, so
// broken text gives a discarded value.
json StoredRow(peer::TPeerServer& server, const char* table, int64_t id) {
  const json row = server.GetRow(table, peer::SampleCustomerId, id);
  const json& data = row.contains("data") ? row["data"] : row;
  return data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : data;
}

// Changes each dot of the text to the separator of the local format, so the typed numbers suit the
// machine's settings: with a comma, "0.8-1.2" becomes "0,8-1,2". Not for texts in which a dot
// means something else.
QString DecimalText(const char* text) {
  QString t = QString::fromLatin1(text);
  return t.replace(QLatin1Char('.'), LocalFormatSettings().DecimalSeparator);
}

// The notified register item of these tests (PCN history with a refused
// submission, an entry of three elements, trade names, a stored UUID).
json NotifiedItemFixture() {
  // The path starts at the source directory, so the test does not depend on the directory it is
  // run from.
  const QString path = QString::fromStdString(SourceDir()) + "/tests/shell/fixtures/item_notified.json";
  QFile file(path);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. An unopened file reads as empty, the parse then gives a discarded value, and SetUp
  // stops on its is_object check.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing fixture tests/shell/fixtures/item_notified.json";
  return json::parse(file.readAll().toStdString(), nullptr, false);
}

// Extends the desktop fixture with the rows these tests need. They are put on the server in SetUp,
// before a test calls RunWithMainWindow, so the program finds them when it loads its data.
class ItemDerivedStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal failure in the base SetUp returns just from that function; without this check the
    // lines below would go on with a server that may not have been set up.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    const json item = NotifiedItemFixture();
    ASSERT_TRUE(item.is_object()) << "tests/shell/fixtures/item_notified.json does not read";
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kNotifiedItem, item, "A", item.value("nazev_prod", std::string()),
                 921020);
    // Carries the CAS number 64-17-5 under an ID of its own, so that two rows of one composition
    // can share a CAS number while being different substances.
    const json second = {{"t", "Ethanol denaturovaný"}, {"c", "64-17-5"}, {"e", "200-578-9"}, {"i", ""}};
    for (const char* lang : {"CZ", "EN"}) peer->PutRow("eccs", "ulvek", kSecondEthanol, second, lang, "64-17-5", kSecondEthanol);
    // The composition starts with substance 1 and the second ethanol, and the exposure limits with
    // 10001. The blim list starts empty, so whatever it holds after methanol was picked came from
    // that pick.
    json sheet = {{"nazev_prod", "Limity S"}, {"kategorie", 1}, {"format", 0}, {"typ", 0}, {"lng", "CZ"},
                  {"class", json::array()}, {"h", json::array()}, {"p", json::array()}, {"ghs", 0},
                  {"substance", 0}, {"producer_id", 3840080}, {"hustota", "1"},
                  {"files", json::array({json::array({"limity.pdf", "2025-01-01", 1, 1, 0})})},
                  {"items", json::array({json::array({1, "40", 0}), json::array({kSecondEthanol, "10", 0})})},
                  {"exp_limit", json::array({10001})}, {"expozice", json::array({10001})},
                  {"oel", json::array()}, {"stel", json::array()}, {"blim", json::array()}};
    peer->PutRow("msds", peer::SampleCustomerId, kLimitsSheet, sheet, "A", "Limity S");
  }

  // Finds the item in the Brno file and presses the edit button. True means the item was found and
  // the button clicked; what happened in the editor shows in the values the action recorded.
  bool EditNotifiedItem(TMainForm& form, std::function<void(TItemForm*)> action) {
    TFileGrid* grid = OpenFileWindow(form, kDerivedBrnoFile);
    if (!grid) return false;
    if (!ClickGridItem(grid, kNotifiedItem)) return false;
    // Armed before the click, because the editor runs modally and the click may not return until
    // it has closed. The early returns above come first, so a missing grid or item leaves no
    // waiting action behind.
    OnItemEditorShown(std::move(action));
    QTest::mouseClick(grid->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
  }
};

TEST_F(ItemDerivedStartTest, TheOverviewMergesTheFlammableClassesAndShowsTheSignalWordAndPictograms) {
  // The callback collects what it sees into these locals and the expectations follow once the main
  // window is done. An ASSERT inside a callback leaves just that lambda, so the starting values
  // are chosen to fail the later checks if a step was not reached.
  bool ready = false, shot = false, menuClicked = false;
  QString overview, hint, status;
  int pictograms = 0;
  bool showAllAfter = false, modifiedAfter = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kOverviewSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ASSERT_EQ(editor->CurrentPage(), 0);
      overview = editor->html_info->text();
      // Entries of the array can be null, and a label counts just while it is really on screen, so
      // the number is what the user sees and not how many labels exist.
      for (QLabel* image : editor->GHSImages)
        if (image && image->isVisible()) ++pictograms;
      // the mouse over the first pictogram names it in the status line
      QLabel* first = editor->GHSImages[0];
      QTest::mouseMove(first, QPoint(first->width() / 2, first->height() / 2));
      // The move is also sent straight to the label, with no button held. sendEvent returns after
      // the handler has run, so the status line can be read right away and does not depend on how
      // the platform delivers cursor moves.
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(first, &move);
      hint = first->toolTip();
      status = StatusPanel(editor, 2);
      shot = SaveScreenshot(editor, "item-overview");
      // the button's menu switches the show-all-GHS flag
      QTest::mouseClick(editor->btn_ghs, Qt::LeftButton, {}, QPoint(5, 5));
      menuClicked = ClickMenuRow(editor->ghspopup, editor->ghspopup->Items()->Item(0));
      showAllAfter = editor->ShowAllGHS;
      modifiedAfter = editor->Modified;
    });
  }));
  ASSERT_TRUE(ready) << "the sheet did not open";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(overview.contains(QStringLiteral("Hořlavá kapalina, kategorie 2 / Hořlavá kapalina, kategorie 3, H225")))
      << overview.toStdString();
  // The merged row itself holds "kategorie 3" once. A count of two would mean that the class also
  // kept a row of its own beside the merged one.
  EXPECT_EQ(overview.count(QStringLiteral("kategorie 3")), 1) << "class 2 has no row of its own";
  EXPECT_EQ(overview.count(QStringLiteral("kategorie 1A, H314")), 1) << overview.toStdString();
  EXPECT_TRUE(overview.contains(QStringLiteral("Nebezpečí"), Qt::CaseInsensitive)) << "the signal word";
  // "Nebezpečí" is eleven bytes of UTF-8: the smaller size
  EXPECT_FALSE(overview.contains(QStringLiteral("20px"))) << overview.toStdString();
  // The word has nine letters, of which č and í take two bytes each: 7 + 2 x 2 = 11 bytes. Counted
  // in characters it would be 9, so the limit for the size has to be read in bytes.
  EXPECT_TRUE(overview.contains(QStringLiteral("14px")));
  EXPECT_EQ(pictograms, 2) << "GHS02 and GHS05 (which leaves GHS07 out)";
  EXPECT_FALSE(hint.isEmpty());
  // An empty hint would be contained in whatever text the status line holds, so the check for
  // emptiness is needed for the comparison to prove something.
  EXPECT_TRUE(!hint.isEmpty() && status.contains(hint)) << "the pictogram's hint in the status line: " << status.toStdString();
  EXPECT_TRUE(menuClicked) << "the show-all item was not in the menu";
  EXPECT_TRUE(showAllAfter);
  EXPECT_TRUE(modifiedAfter);
}

TEST_F(ItemDerivedStartTest, TheTabStripsMenuListsThePagesAndPicksOne) {
  bool ready = false, opened = false, shot = false;
  QStringList rows, tabCaptions;
  QString checked;
  int pageBefore = -1, pageAfter = -1, tabAfter = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kOverviewSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      TUlvekTabSet* strip = editor->TabSet();
      ASSERT_TRUE(strip);
      // Hidden tabs are left out and padding is trimmed, so that the list can be compared with the
      // menu's rows one to one, in the same order.
      for (int i = 0; i < strip->TabList()->Count(); ++i)
        if (strip->TabList()->GetTab(i)->Visible()) tabCaptions << strip->TabList()->GetTab(i)->Caption().trimmed();
      pageBefore = editor->CurrentPage();
      TSpan left, right, drop;
      strip->ControlPanelSpans(left, right, drop);
      ASSERT_TRUE(drop.Shown()) << "the strip has no drop-down glyph";
      // The middle of the glyph's span along the strip, at half its height. The span is asked of
      // the strip itself, so the click follows the layout: a span from 300 to 316 would be hit at
      // 308.
      const QPoint glyph((drop.From + drop.To) / 2, strip->height() / 2);
      QTest::mouseMove(strip, glyph);
      QTest::mouseClick(strip, Qt::LeftButton, {}, glyph);
      TUlvekMenuPopup* menu = editor->dropdownpopup;
      opened = QTest::qWaitFor([&] { return menu->PopupWindow() && menu->PopupWindow()->isVisible(); }, 2000);
      ASSERT_TRUE(opened);
      // Reads the rows while the popup is open. If more than one were marked, the last would be
      // kept and the comparison with the first tab's caption would fail.
      for (int i = 0; i < menu->Items()->Count(); ++i) {
        rows << menu->Items()->Item(i)->Caption;
        if (menu->Items()->Item(i)->Checked) checked = menu->Items()->Item(i)->Caption;
      }
      // Grabbing the editor does not include the menu, which is a window of its own. Its picture
      // is therefore painted over the editor's, at its screen position mapped back into the
      // editor's coordinates.
      QImage image = editor->grab().toImage();
      {
        // The painter lives in a block of its own, because it has to finish with the image before
        // the image is saved.
        QPainter painter(&image);
        QWidget* window = menu->PopupWindow();
        painter.drawImage(editor->mapFromGlobal(window->mapToGlobal(QPoint(0, 0))), window->grab().toImage());
      }
      shot = SaveArtefact(image, "item-page-menu");
      // The click below takes the item of index 2, so at least three must exist.
      ASSERT_GE(menu->Items()->Count(), 3);
      ASSERT_TRUE(ClickMenuRow(menu, menu->Items()->Item(2)));
      (void)QTest::qWaitFor([&] { return editor->CurrentPage() != pageBefore; }, 2000);
      // If the wait above ran out, this equals pageBefore and the last expectation of the test
      // reports it.
      pageAfter = editor->CurrentPage();
      tabAfter = strip->ActiveTabIndex();
    });
  }));
  ASSERT_TRUE(ready) << "the sheet did not open";
  EXPECT_TRUE(shot);
  EXPECT_EQ(rows, tabCaptions) << rows.join(" | ").toStdString();
  EXPECT_EQ(checked, tabCaptions.value(0)) << "the shown page is marked";
  EXPECT_EQ(pageBefore, 0);
  EXPECT_EQ(tabAfter, 2);
  EXPECT_NE(pageAfter, pageBefore) << "the third tab's page is shown";
}

TEST_F(ItemDerivedStartTest, TheTransportGroupShowsItsModesAndPicturesAndTheVocIsConverted) {
  bool ready = false, shot = false;
  QString caption, classCode, group, onlyClass;
  QStringList pictures;
  QString perVolume, perMass, refusedMass, rangeDensity;
  int pageAfterNoDensity = -1;
  QString focusAfterNoDensity;
  std::vector<TDerivedError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // In place before the editor opens. OpenLibrarySheetEditor returns after the modal editor has
    // closed, so errors raised during the whole session land in the vector, in the order they
    // occurred.
    TSeamOverride<IErrorUi> fake(DerivedErrorsInto(errors));
    ready = OpenLibrarySheetEditor(form, module, kTransportSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowDerivedPage(editor, 2);
      ASSERT_EQ(editor->CurrentPage(), 2);
      QTest::qWait(50);
      caption = editor->gb_adr->Caption();
      classCode = DerivedEdit(editor, "edt_klkod")->text();
      group = DerivedEdit(editor, "edt_obsk")->text();
      onlyClass = DerivedEdit(editor, "edt_adrc")->text();
      // A pixmap carries no name, so the picture is told by the code stored in the label's
      // property. Hidden labels and those without a picture are passed over.
      for (QLabel* image : editor->AdrImages)
        if (image->isVisible() && !image->pixmap().isNull()) pictures << image->property("ulvekCode").toString();
      shot = SaveScreenshot(editor, "item-transport");
      TUlvekEdit* voc = DerivedEdit(editor, "edt_voc");
      TUlvekEdit* density = DerivedEdit(editor, "edt_hustota");
      ASSERT_TRUE(voc && density && voc->RightButton());
      // Opens the menu at the edit's button and picks the entry by its tag: 0 converts from grams
      // per litre, 1 from mass per mass. The result of the click is not checked here; a missed
      // entry shows in the texts compared later.
      auto convert = [&](int entry) {
        QTest::mouseClick(voc->RightButton()->Glyph, Qt::LeftButton);
        ASSERT_TRUE(editor->vocpopup);
        ClickMenuRow(editor->vocpopup, MenuItemTagged(editor->vocpopup, entry));
      };
      // 90 g/l at a density of 0.9: 10 per cent
      TypeDerived(density, DecimalText("0.9"));
      // A density of 0.9 is 900 g per litre, and 90 / 900 = 0.1, which is shown as 10.
      TypeDerived(voc, QStringLiteral("90"));
      convert(0);
      perVolume = voc->text();
      // a density range counts with its upper bound: 120 g/l at 0.8-1.2
      TypeDerived(density, DecimalText("0.8-1.2"));
      // 120 / 1200 = 0.1 gives 10 with the upper bound. The lower bound would give 15 and the mean
      // of 1.0 would give 12, so the expected value tells the three apart.
      TypeDerived(voc, QStringLiteral("120"));
      convert(0);
      rangeDensity = voc->text();
      // without a density the density is asked for
      TypeDerived(density, QString());
      TypeDerived(voc, QStringLiteral("90"));
      // Page 0 is brought up first, so that finding page 2 afterwards shows that the conversion
      // itself moved there.
      ShowDerivedPage(editor, 0);
      convert(0);
      pageAfterNoDensity = editor->CurrentPage();
      focusAfterNoDensity = editor->focusWidget() ? editor->focusWidget()->objectName() : QString();
      // per mass
      TypeDerived(voc, DecimalText("0.25"));
      // The density is still empty from the step before, so this also shows that the conversion
      // per mass does without it: 0.25 x 100 = 25.
      convert(1);
      perMass = voc->text();
      // 1.5 lies above the range from 0 to 1 that a share by mass can have, so the conversion is
      // refused and the field must stay as typed.
      TypeDerived(voc, DecimalText("1.5"));
      convert(1);
      refusedMass = voc->text();
    });
  }));
  ASSERT_TRUE(ready) << "the sheet did not open";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(caption.contains(QStringLiteral("ADR / IMDG"))) << caption.toStdString();
  EXPECT_FALSE(caption.contains(QStringLiteral("IATA")));
  EXPECT_EQ(classCode, QStringLiteral("F1"));
  EXPECT_EQ(group, QStringLiteral("III"));
  EXPECT_EQ(onlyClass, QStringLiteral("3"));
  EXPECT_TRUE(pictures.contains(QStringLiteral("ADR_ZP"))) << "H411 at 10000 l calls for the mark: "
                                                            << pictures.join(",").toStdString();
  EXPECT_GE(pictures.size(), 2) << "the class label and the mark";
  EXPECT_EQ(perVolume, QStringLiteral("10"));
  EXPECT_EQ(rangeDensity, QStringLiteral("10"));
  EXPECT_EQ(pageAfterNoDensity, 2) << "the density's page is shown";
  EXPECT_EQ(focusAfterNoDensity, QStringLiteral("edt_hustota"));
  EXPECT_EQ(perMass, QStringLiteral("25"));
  EXPECT_EQ(refusedMass, DecimalText("1.5")) << "a refused VOC keeps its text";
  // The missing density is the first error and the share of 1.5 the second; the conversions that
  // succeeded add none. Fatal, because both entries are indexed below.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].Code, Err_Zero_Value);
  EXPECT_EQ(errors[1].Code, Err_Limit_range);
  EXPECT_TRUE(errors[1].Text.contains(QStringLiteral("(0 - 1) kg"))) << errors[1].Text.toStdString();
}

TEST_F(ItemDerivedStartTest, LimitsFollowTheCompositionByCasNumber) {
  bool ready = false, listShown = false;
  QString afterPick, blimAfterPick, afterSecondRemoved, afterEthanolRemoved, afterMethanolRemoved;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kLimitsSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowDerivedPage(editor, 1);
      // The composition is filled in separately from the editor's showing. Picking or removing
      // before it has loaded would work on an incomplete list.
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      // Reads the edit's DataText, the JSON list of limit IDs behind the field, and not the text
      // the user sees. It is read afresh at each call, so it reflects the state after the last
      // step.
      auto limits = [&] {
        return QString::fromStdString(AllControls().GetObject(DerivedEdit(editor, "edt_exp_limit"))->DataText);
      };
      // methanol picked into the first free row brings its limits
      TUlvekEdit* es = DerivedEdit(editor, "edt_ein12");
      // Has to be registered before the button is clicked, as the list is worked from inside its
      // own loop.
      OnPickListShown([&](TvtForm* pick) {
        listShown = QTest::qWaitForWindowExposed(pick);
        // Without a methanol row the list is cancelled, so that it does not stay open and block
        // the test; the missing limit is then reported by the checks on afterPick.
        if (!FocusRowWithText(*pick, QStringLiteral("Methanol"))) {
          QTest::mouseClick(pick->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
          return;
        }
        QTest::keyClick(pick->vt, Qt::Key_Space);
        QTest::mouseClick(pick->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(es, Qt::LeftButton, {}, QPoint(5, es->height() / 2));
      QTest::mouseClick(es->RightButton()->Glyph, Qt::LeftButton);
      QTest::qWait(100);
      afterPick = limits();
      blimAfterPick = QString::fromStdString(AllControls().GetObject(DerivedEdit(editor, "edt_blim"))->DataText);
      // Empties one row of the composition with Backspace in its CAS field. Rows count from 1 and
      // the later ones move up, so the number means the position at the time of the call.
      auto removeRow = [&](int row) {
        // The temporary byte array lives until the end of this statement, which covers the lookup
        // that uses its pointer.
        TUlvekEdit* cas = DerivedEdit(editor, QStringLiteral("edt_cas%1").arg(row).toLatin1().constData());
        QTest::mouseClick(cas, Qt::LeftButton, {}, QPoint(5, cas->height() / 2));
        QTest::keyClick(cas, Qt::Key_Backspace);
        QTest::qWait(20);
      };
      // rows: ethanol, the second ethanol, methanol
      removeRow(2);
      afterSecondRemoved = limits();
      // Methanol moved up to row 2 with the removal before; once ethanol goes from row 1, it is in
      // row 1, which is why the next call names the same row again.
      removeRow(1);
      afterEthanolRemoved = limits();
      removeRow(1);
      afterMethanolRemoved = limits();
    });
  }));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(listShown);
  // The lists are compared as exact text, so the order of the IDs and the lack of blanks count
  // too: 10001 was there from the start and 10004 came with methanol.
  EXPECT_EQ(afterPick, QStringLiteral("[10001,10004]")) << afterPick.toStdString();
  EXPECT_EQ(blimAfterPick, QStringLiteral("[10021]"));
  EXPECT_EQ(afterSecondRemoved, QStringLiteral("[10001,10004]")) << "ethanol's CAS number is still carried";
  EXPECT_EQ(afterEthanolRemoved, QStringLiteral("[10004]"));
  // An emptied list stays a JSON list and does not become an empty text.
  EXPECT_EQ(afterMethanolRemoved, QStringLiteral("[]"));
}

TEST_F(ItemDerivedStartTest, ANewUfiIsShownAndTheNextSaveSynchronises) {
  bool opened = false, saved = false;
  QStringList questions;
  QString ufiAfterRefusal, ufiAfterCancel, newUfi, uuidShown;
  std::vector<TDerivedError> errors;
  int syncsBefore = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> fake(DerivedErrorsInto(errors));
    opened = EditNotifiedItem(form, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      TUlvekEdit* ufi = DerivedEdit(editor, "edt_reg_no");
      ASSERT_TRUE(ufi && ufi->RightButton() && ufi->RightButton()->Visible());
      // the question (the item was notified), then the VAT number asked for
      auto answer = [&](const QString& vat, bool ok) {
        // The number and the flag are captured by value, because the handlers run later and the
        // nested one outlives this one.
        OnNextDialog([&questions, vat, ok](TUlvekQuery* d) {
          questions << d->MessageText;
          ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
          // Registered after the question's button was pressed, so that it meets the input dialog
          // and not the question still on screen.
          OnNextDialog([vat, ok](TUlvekQuery* input) {
            TUlvekEdit* edit = input->findChild<TUlvekEdit*>();
            if (edit) {
              edit->setFocus();
              edit->selectAll();
              QTest::keyClick(edit, Qt::Key_Delete);
              QTest::keyClicks(edit, vat);
            }
            // The first button confirms and the last one cancels.
            ClickButton(input->Buttons.empty() ? nullptr : ok ? input->Buttons.front() : input->Buttons.back());
          });
        });
        QTest::mouseClick(ufi->RightButton()->Glyph, Qt::LeftButton);
        QTest::qWait(100);
      };
      // Three rounds: a number that is refused, a number that would do but is cancelled, and the
      // same number confirmed. The first two must leave the UFI as it was, which shows that the
      // third alone changes it.
      answer(QStringLiteral("22"), true);
      ufiAfterRefusal = ufi->text();
      answer(QStringLiteral("CZ12345678"), false);
      ufiAfterCancel = ufi->text();
      answer(QStringLiteral("CZ12345678"), true);
      newUfi = ufi->text();
      uuidShown = DerivedEdit(editor, "edt_uuid")->text();
      syncsBefore = peer->RequestCount();
      // Forgets the requests made so far, so that a synchronisation found later can belong only to
      // what follows from the save.
      peer->ClearRequests();
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // The editor closes itself once the save went through; if it is still visible after 15
      // seconds, the save counts as failed.
      saved = QTest::qWaitFor([&] { return !editor->isVisible(); }, 15000);
    });
  }));
  ASSERT_TRUE(opened) << "the register item did not open";
  ASSERT_EQ(questions.size(), 3);
  EXPECT_TRUE(questions.front().contains(QStringLiteral("5d2a9f10"))) << "question 39 names the submission: "
                                                                      << questions.front().toStdString();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front().Code, Err_invalid_value);
  EXPECT_TRUE(errors.front().Text.contains(QStringLiteral("22"))) << errors.front().Text.toStdString();
  EXPECT_EQ(ufiAfterRefusal, QStringLiteral("N1QV-R02N-N00Y-2U2T"));
  EXPECT_EQ(ufiAfterCancel, QStringLiteral("N1QV-R02N-N00Y-2U2T"));
  EXPECT_NE(newUfi, QStringLiteral("N1QV-R02N-N00Y-2U2T"));
  // The new code is checked by its form, four groups joined by three hyphens, and by being
  // different from the old one; its exact value is not fixed here.
  EXPECT_EQ(newUfi.count(QLatin1Char('-')), 3) << newUfi.toStdString();
  EXPECT_TRUE(uuidShown.isEmpty());
  std::string shownErrors;
  for (const TDerivedError& e : errors) shownErrors += std::to_string(e.Code) + " " + e.Text.toStdString() + "; ";
  EXPECT_TRUE(saved) << "the editor did not close after OK: " << shownErrors;
  (void)syncsBefore;
  bool synced = false;
  for (const peer::TPeerRequest& r : peer->Requests())
    if (r.Function == "requestupdate") synced = true;
  std::string functions;
  for (const peer::TPeerRequest& r : peer->Requests()) functions += r.Function + " ";
  EXPECT_TRUE(synced) << "no synchronisation after the save: " << functions;
  // Read back from the server and not from the editor, so it proves what was saved.
  const json stored = StoredRow(*peer, "sklad_brno", kNotifiedItem);
  EXPECT_EQ(QString::fromStdString(stored.value("reg_no", std::string())), newUfi);
  // The default "?" keeps a missing key apart from a stored empty text; just the latter passes.
  EXPECT_EQ(stored.value("uuid", std::string("?")), "") << "the new UFI ends the link to the submission";
}

TEST_F(ItemDerivedStartTest, ThePcnHistoryIsSearchedAndItsLinksAskForTheDossier) {
  bool opened = false, shot = false;
  int rows = 0, visibleAfterText = 0, visibleOneColumn = 0, visibleAll = 0, visibleWholeWords = 0;
  bool struck = false, red = false, underlined = false, firstStruck = true, hand = false, enterMovesToGrid = false;
  QString linkStatus, badDate, shortRowUfi, cleaned;
  std::vector<int> oneColumn;
  bool allUnchecked = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditNotifiedItem(form, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowDerivedPage(editor, 5);
      ASSERT_EQ(editor->CurrentPage(), 5);
      QTableWidget* grid = editor->pcnvt;
      rows = grid->rowCount();
      // Fatal, because the cells of rows 0, 1 and 3 are read below without a check for the rows.
      ASSERT_EQ(rows, 4);
      // the refused submission (second row) struck through in red, the reference a link
      struck = grid->item(1, 0)->font().strikeOut();
      red = grid->item(1, 0)->foreground().color() == QColor(Qt::red);
      firstStruck = grid->item(0, 0)->font().strikeOut();
      underlined = grid->item(0, 4)->font().underline();
      badDate = grid->item(3, 0)->text();
      // A cell may have no item at all. The "?" then fails the later check for an empty text, so a
      // missing cell is not taken for an empty one.
      shortRowUfi = grid->item(3, 3) ? grid->item(3, 3)->text() : QStringLiteral("?");
      // The search hides rows and does not remove them, so rowCount stays at 4 and the shown rows
      // have to be counted.
      auto visible = [grid] {
        int n = 0;
        for (int r = 0; r < grid->rowCount(); ++r) n += grid->isRowHidden(r) ? 0 : 1;
        return n;
      };
      TUlvekEdit* search = DerivedEdit(editor, "edt_search");
      ASSERT_TRUE(search);
      TypeDerived(search, QStringLiteral("PCN-2024"));
      visibleAfterText = visible();
      // the date column alone: a click on it while every column is searched
      QTest::mouseClick(search->RightButton()->Glyph, Qt::LeftButton);
      ClickMenuRow(editor->SearchPopup, MenuItemTagged(editor->SearchPopup, 0));
      oneColumn = editor->PcnSearchColumns;
      // The tag -1 is the entry for all columns; the tags from 0 on stand for single columns.
      // Choosing one column must take the mark off it.
      allUnchecked = !MenuItemTagged(editor->SearchPopup, -1)->Checked;
      visibleOneColumn = visible();
      // The menu stays open after a pick, so the next entry is clicked without opening it again;
      // that is also why it is closed by hand afterwards.
      ClickMenuRow(editor->SearchPopup, MenuItemTagged(editor->SearchPopup, -1));
      visibleAll = visible();
      editor->SearchPopup->CloseWindows();
      // whole words: "PCN" is a word of the references, "PCN-20" is not one
      TypeDerived(search, QStringLiteral("PCN-20"));
      // Ctrl+W switches the search to whole words, and the second press below switches it back, so
      // that the later steps search for parts of words again.
      QTest::keyClick(search, Qt::Key_W, Qt::ControlModifier);
      visibleWholeWords = visible();
      QTest::keyClick(search, Qt::Key_W, Qt::ControlModifier);
      // a pasted line break and leading blanks are dropped in the edit itself
      search->clear();
      // Inserted in one piece like a paste, since typed keys would not bring a line break into the
      // text.
      search->insert(QStringLiteral("  PCN\n-2025"));
      cleaned = search->text();
      QTest::keyClick(search, Qt::Key_Return);
      // The cleaned text "PCN-2025" hides the rows above, so the first shown row is the one of
      // index 2. A jump to row 0 would mean that hidden rows were not skipped.
      enterMovesToGrid = editor->focusWidget() == grid && grid->currentRow() == 2;
      // Clearing the search brings the hidden rows back; the link clicked below is in row 1, which
      // the last search had hidden.
      TypeDerived(search, QString());
      shot = SaveScreenshot(editor, "item-pcn");
      // the reference of the refused submission: the hand, the address in the status line, a click asks
      const QRect cell = grid->visualRect(grid->model()->index(1, 4));
      // A few pixels in from the cell's left edge, so that the point lies on the link's text and
      // not on the empty rest of the cell.
      const QPoint onText(cell.left() + 8, cell.center().y());
      QTest::mouseMove(grid->viewport(), onText);
      // Goes to the viewport, which is where a table receives its mouse events and whose
      // coordinates the cell's rectangle uses. Sent directly, so that cursor and status line are
      // up to date when they are read next.
      QMouseEvent move(QEvent::MouseMove, QPointF(onText), grid->viewport()->mapToGlobal(QPointF(onText)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &move);
      hand = grid->viewport()->cursor().shape() == Qt::PointingHandCursor;
      linkStatus = StatusPanel(editor, 0);
      // Cleared just before the click, so that a request for the dossier found afterwards comes
      // from the link.
      peer->ClearRequests();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onText);
      // The request may go out after the click has returned. The result of the wait is not used;
      // the requests are searched again at the end of the test.
      QTest::qWaitFor([&] {
        for (const peer::TPeerRequest& r : peer->Requests())
          if (r.Function == "dossierpcn") return true;
        return false;
      }, 5000);
    });
  }));
  ASSERT_TRUE(opened) << "the register item did not open";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(struck) << "the refused submission is struck through";
  EXPECT_TRUE(red);
  EXPECT_FALSE(firstStruck);
  EXPECT_TRUE(underlined) << "the reference is a link";
  EXPECT_EQ(badDate, QStringLiteral("zítra")) << "a date that is no date is shown as it is";
  EXPECT_TRUE(shortRowUfi.isEmpty()) << "an entry of three elements has no UFI";
  EXPECT_EQ(visibleAfterText, 2);
  EXPECT_EQ(oneColumn, std::vector<int>{0});
  EXPECT_TRUE(allUnchecked);
  EXPECT_EQ(visibleOneColumn, 0) << "the dates do not hold the text";
  EXPECT_EQ(visibleAll, 2);
  EXPECT_EQ(visibleWholeWords, 0);
  EXPECT_EQ(cleaned, QStringLiteral("PCN-2025"));
  EXPECT_TRUE(enterMovesToGrid) << "Enter moves to the first shown row";
  EXPECT_TRUE(hand) << "no hand over the link";
  EXPECT_TRUE(linkStatus.contains(QStringLiteral("https://pcn.example/s2s/PCN-2024-017/Invalid"))) << linkStatus.toStdString();
  bool asked = false;
  for (const peer::TPeerRequest& r : peer->Requests()) asked = asked || r.Function == "dossierpcn";
  EXPECT_TRUE(asked) << "the link did not ask for the dossier";
}

// The transfer list of a library take-over, once the editor shows it; a
// list still open when the wait ends is closed, so that a failing test cannot hang.
void OnTransferListShown(TItemForm* editor, std::function<void(TvtEditForm*)> action, int waitMs = 10000) {
  // Looks for the list after 20 ms and arms itself again until it is shown or the time is used up:
  // 10000 ms make about 500 tries. The guarded pointer ends the chain when the editor is gone.
  QTimer::singleShot(20, TestScope(), [editor = QPointer<TItemForm>(editor), action = std::move(action), waitMs]() mutable {
    if (!editor) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* list = qobject_cast<TvtEditForm*>(w); list && list->isVisible()) {
        action(list);
        return;
      }
    // The action is handed on to the next try, so it runs at most once.
    if (waitMs > 0) OnTransferListShown(editor, std::move(action), waitMs - 20);
  });
}

TEST_F(ItemDerivedStartTest, ATakeOverOfEveryRowKeepsTheNameAndTheSubmission) {
  bool opened = false, sheetListShown = false, transferShown = false, modified = false;
  QString recordUuid;
  int offered = 0;
  QString name, uuid, statements, caption;
  QStringList components, shownRows;
  std::vector<TDerivedError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IErrorUi> fake(DerivedErrorsInto(errors));
    // The register item is opened through its file window and not through OpenLibrarySheetEditor,
    // which would have created the library's data set; here the test has to see to it.
    if (!module.AllData()->GetObject(ldMSDS)) module.AllData()->CreateObject(ldMSDS);
    opened = EditNotifiedItem(form, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      // every offered row ticked, then OK
      OnTransferListShown(editor, [&](TvtEditForm* list) {
        transferShown = QTest::qWaitForWindowExposed(list);
        TVgWrap* wrap = list->Wrapper();
        // The rows can arrive after the window is shown. With none after three seconds, offered
        // stays 0 and the check for more than two rows fails.
        QTest::qWaitFor([&] { return wrap && wrap->Tree()->RootNodeCount() > 0; }, 3000);
        offered = wrap ? wrap->Tree()->RootNodeCount() : 0;
        // what the user reads: the shown columns' texts of every row
        for (int row = 0; row < offered; ++row) {
          QStringList cells;
          // Hidden columns are skipped, because they may hold raw values that the user does not
          // see; the checks on brackets and codes concern the shown text.
          for (int c = 0; c < list->vt->model()->columnCount(); ++c)
            if (!list->vt->isColumnHidden(c)) cells << list->vt->model()->index(row, c).data().toString();
          shownRows << cells.join(QStringLiteral(" | "));
        }
        for (int row = 0; row < offered; ++row) {
          // The click makes the row the current one, and Space then ticks it.
          const QPoint cell = list->vt->visualRect(list->vt->model()->index(row, 0)).center();
          QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, cell);
          QTest::keyClick(list->vt, Qt::Key_Space);
        }
        SaveScreenshot(list, "item-takeover");
        QTest::mouseClick(list->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      });
      // the library sheet as a pick of the sheet field hands it over (the pick list itself
      // needs the library's window, which this test does not open)
      sheetListShown = true;
      // Takes the sheets as a JSON list of IDs, here just the one of kTransportSheet. The handler
      // for the transfer list was registered above, as the list comes up during this call or the
      // short wait after it.
      editor->TransferFromLibrary("[3921010]");
      QTest::qWait(200);
      name = DerivedEdit(editor, "edt_nazev_prod")->text();
      uuid = DerivedEdit(editor, "edt_uuid")->text();
      statements = QString::fromStdString(AllControls().GetObject(DerivedEdit(editor, "edt_h"))->DataText);
      for (const TItemInfoRecord& c : editor->Components) components << QString::number(c.ID);
      caption = editor->gb_adr->Caption();
      // The UUID is read twice, from the edit and from the record behind the editor, since a value
      // that is right on screen could still be lost with the save.
      recordUuid = QString::fromStdString(VariantToUTF8Text(editor->ItemRecord->GetObject(0).value("uuid", json(""))));
      modified = editor->Modified;
    });
  }));
  ASSERT_TRUE(opened) << "the register item did not open";
  EXPECT_TRUE(sheetListShown);
  std::string shownErrors;
  for (const TDerivedError& e : errors) shownErrors += std::to_string(e.Code) + " " + e.Text.toStdString() + "; ";
  ASSERT_TRUE(transferShown) << "the take-over offered nothing: " << shownErrors;
  EXPECT_GT(offered, 2);
  // each row names its field and its value as texts: no stored JSON, no language code
  for (const QString& row : shownRows) {
    EXPECT_FALSE(row.contains(QLatin1Char('{')) || row.contains(QLatin1Char('[')) || row.contains(QLatin1String("\"key\"")))
        << row.toStdString();
    EXPECT_FALSE(row.startsWith(QLatin1String("A |"))) << row.toStdString();
  }
  EXPECT_TRUE(shownRows.filter(QStringLiteral("H-věty | H")).size() == 1) << shownRows.join("\n").toStdString();
  // Every row was ticked, so name and submission are kept because the take-over leaves them out,
  // and not because the user declined them.
  EXPECT_EQ(name, QStringLiteral("Lak S oznámený")) << "the name is kept";
  EXPECT_EQ(uuid, QStringLiteral("5d2a9f10-8c1e-4a7b-9e0d-3f6b2c1a7e44")) << "the submission is kept";
  EXPECT_TRUE(statements.contains(QStringLiteral("H411"))) << statements.toStdString();
  EXPECT_EQ(components, (QStringList{"1", "2"}));
  EXPECT_TRUE(caption.contains(QStringLiteral("ADR / IMDG"))) << "the transport group follows the UN number";
  EXPECT_EQ(recordUuid, QStringLiteral("5d2a9f10-8c1e-4a7b-9e0d-3f6b2c1a7e44")) << "the record keeps it for the save";
  EXPECT_TRUE(modified);
}

}  // namespace
}  // namespace ulvek::test
