// The about box: its version line and link panels, whether a newer version
// exists, the links it opens and the scrolling credits, on a shown window.

#include "shell/AboutBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/AlignLayout.h"
#include "controls/ButtonedEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlMarkup.h"
#include "controls/UlvekHTMLCredit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

// Seeds the translator table with the Czech rows whose "n" is the name of the box's title or of a
// link panel, so that they are in place before a test constructs its box. "t" is the first line of
// a panel and "h" the second.
class AboutBoxTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 3850540, {{"n", "about"}, {"t", "O programu"}}, "CZ");
    Insert(tr, 3850541, {{"n", "abouth"}, {"t", "Nápověda"}, {"h", "Návod k programu"}}, "CZ");
    Insert(tr, 3850542, {{"n", "aboutw"}, {"t", "Webová stránka"}, {"h", "Novinky na webu"}}, "CZ");
    // This row has two second lines: "h" when the running version is the latest, "t2" when it is
    // not. The % in "t2" gives way to the latest version, so 2.0.100 reads "Ke stažení je verze
    // 2.0.100".
    Insert(tr, 3850543,
           {{"n", "aboutv"}, {"t", "Poslední verze"}, {"h", "Máte nejnovější verzi"}, {"t2", "Ke stažení je verze %"}},
           "CZ");
    Insert(tr, 3850544, {{"n", "aboutm"}, {"t", "Děkujeme všem."}}, "CZ");
  }
  // The second line of a link panel, tags removed.
  static QString PanelText(TUlvekHTMLPanel* panel) { return StripLabelMarkup(panel->Caption()); }
};

TEST_F(AboutBoxTest, VersionToIntJoinsThePartsWithZeros) {
  // Each dot becomes a 0 and the digits are read as one number: "12.3.4" gives 12 0 3 0 4, that is
  // 120304. An empty part only leaves its two zeros, as in 1002, while an empty text or a letter
  // gives -1.
  const std::pair<const char*, int64_t> cases[] = {
      {"12.3.4", 120304}, {"12.10.0", 1201000}, {"2.0.63", 200063}, {"7", 7}, {"", -1}, {"1.x", -1}, {"1..2", 1002},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TAboutBox::VersionToInt(QString::fromLatin1(text)), value) << text;
}

// The running version is 2.0.63 (the fixture's); a newer one is found part by
// part, so 2.0.100 is newer and 2.0.9 is not, and a latest version the
// joined numbers would misjudge still counts right.
TEST_F(AboutBoxTest, TheLatestVersionPanelSaysWhetherANewerVersionExists) {
  struct Case {
    const char* Running;
    const char* Latest;
    bool IsLatest;
    const char* Second;
  };
  const Case cases[] = {
      {"2.0.63", "", false, "Ke stažení je verze "},
      {"2.0.63", "2.0.63", true, "Máte nejnovější verzi"},
      {"2.0.63", "2.0.100", false, "Ke stažení je verze 2.0.100"},
      {"2.0.63", "2.0.9", true, "Máte nejnovější verzi"},
      {"2.0.63.7", "2.0.63", true, "Máte nejnovější verzi"},
      {"12.4.1", "12.3.10", true, "Máte nejnovější verzi"},
      {"12.3.10", "12.4.1", false, "Ke stažení je verze 12.4.1"},
  };
  QWidget owner;
  for (const Case& c : cases) {
    // The running version must be set before the box is built. The box is not shown in this test,
    // so the flag and the caption have to be ready after construction.
    state->VersionText = c.Running;
    TAboutBox box(&owner, QString::fromLatin1(c.Latest));
    EXPECT_EQ(box.FIsLatest, c.IsLatest) << c.Running << " / " << c.Latest;
    // Removing the tags puts nothing in place of the line break, so the two lines of the panel are
    // compared as one joined text.
    EXPECT_EQ(PanelText(box.aboutv), QStringLiteral("Poslední verze") + QString::fromUtf8(c.Second))
        << c.Running << " / " << c.Latest;
  }
}

TEST_F(AboutBoxTest, TheBoxShowsVersionTranslatedLinksAndScrollingCredits) {
  state->VersionText = "2.0.63";
  QWidget owner;
  TAboutBox box(&owner, QStringLiteral("2.1.0"));
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.PanelTop->Caption(), QStringLiteral("ULVEK 2.0.63"));
  EXPECT_EQ(box.windowTitle(), QStringLiteral(" O programu"));
  EXPECT_EQ(PanelText(box.abouth), QStringLiteral("NápovědaNávod k programu"));
  EXPECT_EQ(PanelText(box.aboutw), QStringLiteral("Webová stránkaNovinky na webu"));
  EXPECT_FALSE(box.MinMaxButtons());
  // The margin is given in pixels for 96 dots per inch, so it is compared only at that density.
  if (box.PixelsPerInch() == 96) {
    EXPECT_EQ(TAlignLayout::Of(box.PanelTop)->Margins(box.Image1).top(), 10);
  }
  // the markup of a link panel is the program's label markup throughout
  const QString rich = HtmlLabelToRichText(box.abouth->Caption());
  // An escaped bracket would mean that a tag of the caption went through as plain text.
  EXPECT_FALSE(rich.contains(QStringLiteral("&lt;"))) << rich.toStdString();
  EXPECT_TRUE(box.HTMLCredit->HTMLText().contains(QStringLiteral("Děkujeme všem.")));

  THtmlLabel* credits = box.HTMLCredit->HTML();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(box.HTMLCredit->Timer()->interval(), 70);
  const int startTop = credits->y();
  EXPECT_EQ(startTop, box.HTMLCredit->height() - 120);
  // At 70 ms a step, 400 ms leaves time for about five steps. Only the direction is checked, since
  // the number of steps reached depends on the machine.
  QTest::qWait(400);
  EXPECT_LT(credits->y(), startTop) << "the credits scroll up";
  SaveScreenshot(&box, "about-box");

  // Escape or the close button ends the box
  QTest::mouseClick(box.btn_close, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxTest, TheLinkPanelsOpenOnlyWebAddressesOfTheInfoTable) {
  QStringList opened;
  // The fake notes each target in the list above. It is declared before the box, so the box is
  // destroyed first.
  TFaked<TFakeDesktopOpener> opener;
  opener->OnOpen = [&](const QString& target) { opened << target; };
  QWidget owner;
  TAboutBox box(&owner, QString());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const auto clickOn = [](TUlvekHTMLPanel* panel) {
    // The click is delivered straight to the widget it is given, so it has to name the label that
    // covers the panel when there is one.
    QWidget* target = panel->HTML() ? static_cast<QWidget*>(panel->HTML()) : panel;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
  };
  clickOn(box.aboutw);  // no row yet: nothing
  EXPECT_TRUE(opened.isEmpty());
  // The row arrives while the box is already open and the next clicks use it, so the addresses are
  // read at the click and not at construction. The aboutw panel takes "web" and aboutv takes
  // "webdl".
  Insert(Open(ldInfo), 3850545,
         {{"n", "app"}, {"web", "https://www.ulvek.example.com/"}, {"webdl", "https://www.ulvek.example.com/dl/"}});
  clickOn(box.aboutw);
  clickOn(box.aboutv);
  EXPECT_EQ(opened, QStringList({"https://www.ulvek.example.com/", "https://www.ulvek.example.com/dl/"}));
  // an address that is no web page opens nothing
  state->Database()->Execute("delete from " + Open(ldInfo)->TableName + " where ID=?", {int64_t(3850545)});
  Insert(Open(ldInfo), 3850545, {{"n", "app"}, {"web", "file:///etc/passwd"}, {"webdl", "javascript:alert(1)"}});
  opened.clear();
  clickOn(box.aboutw);
  clickOn(box.aboutv);
  EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
}

TEST_F(AboutBoxTest, TheLinkLabelFollowsTheGivenMarkup) {
  QWidget owner;
  TAboutBox box(&owner, QString());
  // The markup carries the colour as a decimal number, so the expected text is built from the
  // active colours and holds for whichever scheme is set.
  const QString colour = QString::number(static_cast<int64_t>(state->GetActiveColors().Font));
  EXPECT_EQ(box.genLabelForButton(QStringLiteral("Titul"), QStringLiteral("Nápověda")),
            QStringLiteral("<LS:4><FS: 11>Titul</FS><BR><FC:") + colour +
                QStringLiteral("><FS: 8><B>Nápověda</B></FS></FC></LS>"));
}

}  // namespace
}  // namespace ulvek::test
