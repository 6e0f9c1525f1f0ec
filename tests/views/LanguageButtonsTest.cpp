// Language buttons (the chosen language's code and flag, the languages of a
// list in the drop-down) and list buttons (one value of a short list), used
// with the mouse on a shown window.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>

#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/views/SampleLanguages.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

// Gives each test a toolkit context, an empty control registry and one window that parents the
// buttons. The window starts hidden: a test sets its buttons up, calls Show, then opens menus and
// clicks rows with simulated mouse events.
class LanguageButtonsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    SetAllData(all.get());
    AllControls().Clear();
    state->SetLanguage("CZ");
    window.resize(420, 260);
    window.setStyleSheet("background: #f4f1ec;");
  }
  void TearDown() override {
    // Popups are closed first, while the registry, the data and the toolkit context they may use
    // are still in place. The null check covers a button that was deleted during the test.
    for (TUlvekSVGButton* b : buttons)
      if (b && b->DropDownPopup) b->DropDownPopup->CloseWindows();
    AllControls().Clear();
    SetAllData(nullptr);
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  // LANGUAGES rows in the list "ulvek" (the first rows also in "two").
  void Languages(const TLanguageRows& rows) {
    // Rows get the IDs 3850120, 3850121 and so on in the order given. Only the first two stay
    // below 3850122 and so also join the list "two".
    TBasicData* lang = Open(ldLang);
    int64_t id = 3850120;
    for (const auto& [code, name] : rows) {
      nlohmann::ordered_json row{{"n", code}, {"t", name}, {"n2", code}, {"ulvek", "1"}};
      if (id < 3850122) row["two"] = "1";
      Insert(lang, id++, row);
    }
  }
  void TwelveLanguages() {
    Languages(kTwelveLanguages);
  }
  // The window owns the button; the fixture keeps only a guarded pointer, which turns null if the
  // button is deleted. The size of 84 by 28 is a default that a test may change afterwards.
  TUlvekSVGButton* Button(const QString& name, int x, int y) {
    auto* b = new TUlvekSVGButton(&window);
    b->setObjectName(name);
    b->setGeometry(x, y, 84, 28);
    buttons.push_back(b);
    return b;
  }
  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Clicks the middle of the row's rectangle. A negative row fails before RowRect is asked, but
  // the ASSERT leaves only this helper, so the calling test goes on.
  void ClickRow(TPopupForm* menu, int row) {
    ASSERT_GE(row, 0);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  }

  // Members are destroyed in reverse order, so the window and its child buttons go before the
  // pool.
  TThreadPool pool;
  QWidget window;
  std::vector<QPointer<TUlvekSVGButton>> buttons;
};

// Follows a choice from the menu to the button. The handler only records the code from the item's
// control data, so the change of the button's own language is the work of SetupLanguageButton.
TEST_F(LanguageButtonsTest, TwelveLanguagesDropDownInTwoColumnsAndTheChoiceReachesTheForm) {
  TwelveLanguages();
  TUlvekSVGButton* b = Button("btn_lang", 20, 20);
  std::vector<QString> chosen;
  TStaticButton::SetupLanguageButton(
      b, "ulvek", 0, [&](QObject* item) { chosen.push_back(AllControls().GetObject(item)->ExtraText); });
  Show();
  EXPECT_EQ(TStaticButton::GetLanguage(b), "CZ") << "the first language shows";
  EXPECT_TRUE(b->HasImage()) << "with its flag";
  EXPECT_TRUE(b->DropDownButton);
  EXPECT_EQ(b->DropDownPosition, TDropDownPosition::dpRight);

  TPopupForm* menu = DropDown(b);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->RowCount(), 12);
  EXPECT_EQ(menu->ColumnCount(), 2);
  // The menu fills column by column: rows 0 to 5 stand in the first column and rows 6 to 11 in the
  // second.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(menu->RowColumn(i), i < 6 ? 0 : 1) << i;
  EXPECT_EQ(menu->RowItem(0)->Caption, "CZ Čeština");
  EXPECT_TRUE(menu->RowItem(0)->Checked);
  EXPECT_EQ(menu->RowItem(0)->objectName(), "popup_CZFLAG");
  EXPECT_GE(menu->RowItem(2)->ImageIndex, 0) << "DE has a flag";
  EXPECT_EQ(menu->RowItem(9)->ImageIndex, -1) << "PT has none";
  TControlData* de = AllControls().GetObject(menu->RowItem(2));
  EXPECT_EQ(de->ListID(), ldLang);
  EXPECT_EQ(de->ItemType(), 1);
  // For this menu ItemID is the position, 2 for the third row, and not a store ID such as 3850122.
  // A menu built by InitLanguageButton without codes carries the store ID instead, as the test
  // with btn_none shows.
  EXPECT_EQ(de->ItemID, 2);

  ClickRow(menu, RowOf(menu, "DE Deutsch"));
  EXPECT_EQ(chosen, std::vector<QString>{"DE"});
  EXPECT_EQ(TStaticButton::GetLanguage(b), "DE");
  EXPECT_TRUE(b->HasImage());

  // a language without a flag shows its code alone
  menu = DropDown(b);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->RowItem(2)->Checked) << "the shown language is checked";
  ClickRow(menu, RowOf(menu, "PT Português"));
  EXPECT_EQ(TStaticButton::GetLanguage(b), "PT");
  EXPECT_FALSE(b->HasImage());
}

// The two JSON arrays are parallel: entry 0 of the names belongs to entry 0 of the codes, which
// gives "CZ Čeština". The menu then holds just these two of the twelve stored languages, and the
// first code is the one shown.
TEST_F(LanguageButtonsTest, ASelectedArrayOffersItsCodesWithTheirNames) {
  TwelveLanguages();
  TUlvekSVGButton* b = Button("btn_lang2", 20, 20);
  int clicks = 0;
  // Here the handler calls LanguageItemClick itself, and the button's caption changes from CZ to
  // EN through that call. The counter shows that one click runs the handler once.
  TStaticButton::InitLanguageButton(b, "ulvek", R"(["Čeština","English"])", R"(["CZ","EN"])", [&](QObject* item) {
    ++clicks;
    TStaticButton::LanguageItemClick(item);
  });
  Show();
  EXPECT_EQ(b->Caption(), "CZ");
  EXPECT_EQ(b->DropDownPosition, TDropDownPosition::dpBottom);
  TPopupForm* menu = DropDown(b);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->RowCount(), 2);
  EXPECT_EQ(menu->RowItem(0)->Caption, "CZ Čeština");
  EXPECT_EQ(menu->RowItem(1)->Caption, "EN English");
  EXPECT_TRUE(menu->RowItem(0)->Checked);
  EXPECT_FALSE(menu->RowItem(1)->Checked);
  EXPECT_EQ(menu->ColumnCount(), 1);
  ClickRow(menu, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->Caption(), "EN");
}

// Covers the fallbacks of the caption when no arrays are given, and the case where a list has too
// few languages to choose from.
TEST_F(LanguageButtonsTest, CaptionsWithoutCodesAndListsTooShortToChoose) {
  Languages({{"CZ", "Čeština"}, {"EN", "English"}, {"DE", "Deutsch"}});
  // one code given: that code; nothing given: the data language
  TUlvekSVGButton* one = Button("btn_one", 20, 20);
  TStaticButton::InitLanguageButton(one, "ulvek", "", "EN", {});
  EXPECT_EQ(one->Caption(), "EN");
  TUlvekSVGButton* none = Button("btn_none", 120, 20);
  TStaticButton::InitLanguageButton(none, "ulvek", "", "", {});
  EXPECT_EQ(none->Caption(), "CZ");
  EXPECT_TRUE(none->isEnabled());
  // without codes the menu lists the languages of the key by name
  Show();
  TPopupForm* menu = DropDown(none);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->RowCount(), 3);
  EXPECT_EQ(menu->RowItem(1)->Caption, "English");
  // Rows were inserted from 3850120 upwards, so English, the second one, has 3850121. This menu
  // keeps the store ID, not the row number.
  EXPECT_EQ(AllControls().GetObject(menu->RowItem(1))->ItemID, 3850121);
  menu->close();

  // a list of one language: disabled, no menu
  Insert(Open(ldLang), 3850130, {{"n", "SK"}, {"t", "Slovenčina"}, {"solo", "1"}});
  // The row just added is the only one marked "solo", so this list has a single language, while
  // the three rows above belong to "ulvek".
  TUlvekSVGButton* solo = Button("btn_solo", 220, 20);
  TStaticButton::InitLanguageButton(solo, "solo", "", "", {});
  EXPECT_FALSE(solo->isEnabled());
  EXPECT_FALSE(solo->DropDownPopup);
}

// The type of the last argument decides how the value is found: a number is an index from 0, so 2
// gives "Tři", and a string is compared with the texts. A value that is not found falls back to
// the first entry.
TEST_F(LanguageButtonsTest, ListButtonsShowTheChosenValue) {
  TUlvekSVGButton* byIndex = Button("btn_index", 20, 20);
  TStaticButton::SetupListButton(byIndex, R"(["Jedna","Dvě","Tři"])", true, {}, QVariant(2));
  EXPECT_EQ(byIndex->Caption(), "Tři");
  EXPECT_EQ(AllControls().GetObject(byIndex)->ItemIndex(), 2);
  ASSERT_TRUE(byIndex->DropDownPopup);
  EXPECT_TRUE(byIndex->DropDownPopup->Items()->Item(2)->Checked);
  EXPECT_FALSE(byIndex->DropDownPopup->Items()->Item(0)->Checked);

  TUlvekSVGButton* byText = Button("btn_text", 120, 20);
  TStaticButton::SetupListButton(byText, R"(["Jedna","Dvě","Tři"])", true, {}, QVariant(QStringLiteral("Pět")));
  EXPECT_EQ(byText->Caption(), "Jedna");
  TStaticButton::SetupListButton(byText, R"(["Jedna","Dvě","Tři"])", true, {}, QVariant(QStringLiteral("Dvě")));
  EXPECT_EQ(byText->Caption(), "Dvě");
  // The button shows "Dvě" at this point, so ending at "Jedna" proves that index 7 falls back to
  // the first entry and does not keep the previous value. Valid indexes here are 0 to 2.
  TStaticButton::SetupListButton(byText, R"(["Jedna","Dvě","Tři"])", true, {}, QVariant(7));
  EXPECT_EQ(byText->Caption(), "Jedna") << "an index beyond the list";

  // nothing to offer: the button stays as it was
  TUlvekSVGButton* empty = Button("btn_empty", 220, 20);
  // The caption is set beforehand so that the test can tell an untouched button from one that was
  // given an empty caption.
  empty->SetCaption("Beze změny");
  TStaticButton::SetupListButton(empty, "[]", true, {}, QVariant(0));
  EXPECT_EQ(empty->Caption(), "Beze změny");
  EXPECT_FALSE(empty->DropDownPopup);
}

// Compares the two kinds of list button. With true the chosen text becomes the button's caption
// and value; with false the button acts as a plain menu, where the handler learns the choice and
// the caption is left alone.
TEST_F(LanguageButtonsTest, ClickingAListItem) {
  std::vector<QString> shown, direct;
  TUlvekSVGButton* withValue = Button("btn_show", 20, 20);
  TStaticButton::SetupListButton(
      withValue, R"(["&Jedna","Dvě","Tři"])", true,
      [&](QObject* item) { shown.push_back(AllControls().GetObject(item)->DataText.c_str()); }, QVariant(0));
  TUlvekSVGButton* plain = Button("btn_plain", 120, 20);
  plain->SetCaption("Import");
  TStaticButton::SetupListButton(
      plain, R"(["Ze souboru","Ze schránky"])", false,
      [&](QObject* item) { direct.push_back(qobject_cast<TMenuItem*>(item)->Caption); }, QVariant(0));
  Show();

  TPopupForm* menu = DropDown(withValue);
  ASSERT_TRUE(menu);
  ClickRow(menu, 1);
  EXPECT_EQ(withValue->Caption(), "Dvě");
  EXPECT_EQ(AllControls().GetObject(withValue)->DataText, "Dvě");
  EXPECT_EQ(AllControls().GetObject(withValue)->ItemIndex(), 1);
  EXPECT_EQ(shown, std::vector<QString>{"Dvě"});
  // The check mark has to move with the choice, from item 0 to item 1, in the button's own menu
  // items.
  TMenuItem* items = withValue->DropDownPopup->Items();
  EXPECT_FALSE(items->Item(0)->Checked);
  EXPECT_TRUE(items->Item(1)->Checked);
  menu = DropDown(withValue);
  ASSERT_TRUE(menu);
  ClickRow(menu, 0);
  EXPECT_EQ(withValue->Caption(), "Jedna") << "without its accelerator mark";

  menu = DropDown(plain);
  ASSERT_TRUE(menu);
  ClickRow(menu, 1);
  EXPECT_EQ(direct, std::vector<QString>{"Ze schránky"});
  EXPECT_EQ(plain->Caption(), "Import") << "the caption stays";
}

// Draws the window and the open menu into one picture for viewing by eye. The checks are few: the
// menu opens, has two columns, and the picture can be saved.
TEST_F(LanguageButtonsTest, ButtonsOnScreen) {
  TwelveLanguages();
  TUlvekSVGButton* lang = Button("btn_lang", 20, 20);
  TStaticButton::SetupLanguageButton(lang, "ulvek", 0, {});
  // The fixture's width of 420 is too small here: the right-hand buttons start at 360 and the
  // widest, at 120, ends at 480.
  window.resize(500, 260);
  // the drop-down arrow below the caption: taller buttons, as the forms place them
  TUlvekSVGButton* two = Button("btn_two", 360, 14);
  two->resize(84, 40);
  TStaticButton::InitLanguageButton(two, "ulvek", R"(["English","Deutsch"])", R"(["EN","DE"])", {});
  TUlvekSVGButton* noFlag = Button("btn_noflag", 360, 66);
  noFlag->resize(84, 40);
  TStaticButton::InitLanguageButton(noFlag, "ulvek", "", "PT", {});
  TUlvekSVGButton* list = Button("btn_list", 360, 120);
  list->setGeometry(360, 120, 120, 28);
  TStaticButton::SetupListButton(list, R"(["Jedna","Dvě","Tři"])", true, {}, QVariant(2));
  Show();
  TPopupForm* menu = DropDown(lang);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->ColumnCount(), 2);

  // Both rectangles are in screen coordinates. Their union, widened by 10 on each side, becomes
  // the picture, and subtracting its top left corner turns a screen position into a picture
  // position: with the area starting at 90, a widget at 100 is drawn at 10.
  const QRect w = window.frameGeometry(), m = menu->geometry();
  const QRect area = w.united(m).adjusted(-10, -10, 10, 10);
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(QColor(0xEB, 0xE4, 0xDA));
  QPainter p(&image);
  // grab() leaves out the window frame, so the picture is placed by geometry(), the inner area,
  // although the frame was counted in the size.
  p.drawImage(window.geometry().topLeft() - area.topLeft(), window.grab().toImage());
  p.drawImage(m.topLeft() - area.topLeft(), menu->grab().toImage());
  // Painting has to end before the image is saved.
  p.end();
  EXPECT_TRUE(SaveArtefact(image, "buttons"));
  menu->close();
}

}  // namespace
}  // namespace ulvek::test
