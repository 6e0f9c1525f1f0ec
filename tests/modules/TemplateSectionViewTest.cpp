// A text-template section laid out in a shown window: its fields look as
// edits styled one by one do (colours, plain font, glyph colours), make no
// label widgets of their own, take typed text and glyph clicks as the user
// gives them, and only a caption too wide for the narrowest window wraps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "modules/templates/TemplateKeys.h"
#include "modules/templates/forms/TemplateSectionView.h"
#include "tests/modules/TemplateKeyRowFixture.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

const char* const kSvLongCaption =
    "Relevantní identifikovaná použití látky nebo směsi a nedoporučená použití, jak je uvádí dodavatel v oddílu "
    "jedna bezpečnostního listu:";

// Section 1: a group of a short and a long field, a titled one-field group,
// a read-only and a caption field in a second group.
std::vector<TTemplateKeyRow> SvSectionRows() {
  return {
      TemplateKeyRowOf(1, "GB", "1.1", "", "Identifikace"),   TemplateKeyRowOf(2, "", "1.1", "f11", "Obchodní název:"),
      TemplateKeyRowOf(3, "", "1.1", "f12", kSvLongCaption),  TemplateKeyRowOf(4, "GBV", "1.2", "f13", "Dodavatel"),
      TemplateKeyRowOf(5, "GB", "1.3", "", "Doplní program"), TemplateKeyRowOf(6, "D", "1.3", "f14", "Datum vydání:"),
      TemplateKeyRowOf(7, "E", "1.3", "f15", "Verze")};
}

struct SvBuilt {
  QWidget Window;
  TTemplateSectionWidgets Widgets;
  TUlvekEdit* Field(const std::string& key) const {
    for (const TTemplateField& f : Widgets.Fields)
      if (f.Key == key) return f.Edit;
    return nullptr;
  }
  QLabel* Caption(const QString& text) const {
    for (QLabel* l : Window.findChildren<QLabel*>(QStringLiteral("lbl_field")))
      if (l->text() == text) return l;
    return nullptr;
  }
};

// Builds the section into a window of the editor's least width and shows it.
void SvBuildShown(SvBuilt& b, int width) {
  json doc = json::object();
  doc["f11"] = "Barva na kov";
  const TTemplateSection section = BuildTemplateSection(SvSectionRows(), 1);
  b.Widgets = BuildTemplateSectionWidgets(&b.Window, section, doc, QStringLiteral("-"));
  b.Window.resize(width, 520);
  b.Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.Window));
}

TEST(TemplateSectionViewTest, FieldsLookAsEditsStyledOneByOneAndMakeNoLabelsOfTheirOwn) {
  SvBuilt b;
  SvBuildShown(b, 650);
  ASSERT_EQ(b.Widgets.Fields.size(), 5u);
  // the reference: an edit styled alone, in the same group box
  TUlvekGroupBox* group = b.Widgets.Fields[0].Group;
  ASSERT_TRUE(group);
  auto* reference = new TUlvekEdit(group);
  TStaticActions::SetupEdit(reference, TEditControlType::AEMSDSTemplate, 0);
  QFont plain = group->font();
  plain.setBold(false);
  reference->setFont(plain);
  for (const TTemplateField& f : b.Widgets.Fields) {
    SCOPED_TRACE(f.Key);
    ASSERT_TRUE(f.Edit);
    for (QPalette::ColorRole role :
         {QPalette::Base, QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::PlaceholderText})
      EXPECT_EQ(f.Edit->palette().color(QPalette::Active, role), reference->palette().color(QPalette::Active, role))
          << "colour role " << role;
    EXPECT_EQ(f.Edit->font().family(), reference->font().family());
    EXPECT_EQ(f.Edit->font().pointSizeF(), reference->font().pointSizeF());
    EXPECT_FALSE(f.Edit->font().bold());
    EXPECT_EQ(f.Edit->FocusColor, reference->FocusColor);
    EXPECT_EQ(f.Edit->ImageColor, reference->ImageColor);
    EXPECT_EQ(f.Edit->DisabledTextColor, reference->DisabledTextColor);
    EXPECT_EQ(f.Edit->ShowModified, reference->ShowModified);
    EXPECT_EQ(f.Edit->MadeLabelCaption(), nullptr) << "a label widget made for nothing";
  }
  // the captions are plain too, and the groups keep their bold titles
  ASSERT_TRUE(b.Caption(QStringLiteral("Obchodní název:")));
  EXPECT_FALSE(b.Caption(QStringLiteral("Obchodní název:"))->font().bold());
  EXPECT_TRUE(group->font().bold());
  SaveScreenshot(&b.Window, "text_template_section_view");
}

TEST(TemplateSectionViewTest, OnlyACaptionTooWideForTheNarrowestWindowWraps) {
  SvBuilt b;
  SvBuildShown(b, 650);
  QLabel* shortCaption = b.Caption(QStringLiteral("Obchodní název:"));
  QLabel* longCaption = b.Caption(QString::fromUtf8(kSvLongCaption));
  ASSERT_TRUE(shortCaption && longCaption);
  EXPECT_FALSE(shortCaption->wordWrap());
  EXPECT_TRUE(longCaption->wordWrap());
  QApplication::processEvents();
  const int line = shortCaption->fontMetrics().height();
  EXPECT_EQ(shortCaption->height(), line);
  EXPECT_GT(longCaption->height(), line) << "the long caption is on one line";
  // the long caption stays inside its group: no wider than the window
  EXPECT_LE(longCaption->mapTo(&b.Window, QPoint(longCaption->width(), 0)).x(), b.Window.width());
}

TEST(TemplateSectionViewTest, TheUserTypesIntoAFieldAndClicksItsGlyphs) {
  SvBuilt b;
  SvBuildShown(b, 650);
  TUlvekEdit* edit = b.Field("f13");
  ASSERT_TRUE(edit);
  int left = 0, right = 0;
  edit->OnLeftButtonClick = [&](TButtonedEdit2*) { ++left; };
  edit->OnRightButtonClick = [&](TButtonedEdit2*) { ++right; };
  QApplication::setActiveWindow(&b.Window);
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() / 2, edit->height() / 2));
  QTest::keyClicks(edit, QStringLiteral("Lak s.r.o."));
  EXPECT_EQ(edit->text(), QStringLiteral("Lak s.r.o."));
  ASSERT_TRUE(edit->LeftButton()->Glyph->isVisible());
  ASSERT_TRUE(edit->RightButton()->Glyph->isVisible());
  QTest::mouseClick(edit->LeftButton()->Glyph, Qt::LeftButton);
  QTest::mouseClick(edit->RightButton()->Glyph, Qt::LeftButton);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 1);
  // a read-only field has no glyphs and takes no text
  TUlvekEdit* readOnly = b.Field("f14");
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(readOnly->RightButton()->Glyph->isVisible());
  QTest::keyClicks(readOnly, QStringLiteral("x"));
  EXPECT_EQ(readOnly->text(), QString());
}

}  // namespace
}  // namespace ulvek::test
