// What repainting a control costs: SVG pictures are rendered once and kept,
// and an HTML label parses its markup again only for a new text or colour.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekColors.h"

namespace ulvek {
namespace {

// Paints through DrawSvg, and so through the kept pictures, onto a fully transparent image.
// Without the clear start, leftover memory would show through translucent parts and make two equal
// paintings differ. Painting ends before the return, so the painter no longer holds the image when
// it is handed over.
QImage Drawn(const QByteArray& svg, const QSize& size, double saturation, double opacity, const QColor& tint) {
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QPainter p(&target);
  DrawSvg(p, target.rect(), svg, saturation, opacity, tint);
  p.end();
  return target;
}

TEST(PaintCostTest, AKeptPictureIsTheRenderedOneAndIsRenderedOnce) {
  const QByteArray svg = IconSvg(QStringLiteral("report-pdf"));
  ASSERT_FALSE(svg.isEmpty()) << "icon report-pdf missing from the icon resources";
  // Pictures kept by tests run earlier in the same process could make the first paint below find
  // its picture ready, and the count would not rise.
  ClearSvgImageCache();
  struct TCase {
    QSize Size;
    double Saturation, Opacity;
    QColor Tint;
  };
  // Each row after the first changes one property of the first row: saturation, opacity, size,
  // then tint. A cache that ignored one of them would serve the first row's picture again, and the
  // count would stay put.
  const TCase cases[] = {{{24, 24}, 1.0, 1.0, QColor()},
                         {{24, 24}, kDisabledSaturation, 1.0, QColor()},
                         {{24, 24}, 1.0, kPressedOpacity, QColor()},
                         {{32, 32}, 1.0, 1.0, QColor()},
                         {{24, 24}, 1.0, 1.0, QColor(Qt::red)}};
  for (const TCase& c : cases) {
    // The expected picture is made before the counter is read, so a render done here cannot be
    // taken for one done by DrawSvg.
    QImage expected = RenderSvg(svg, c.Size, c.Saturation, c.Opacity);
    if (c.Tint.isValid()) expected = Tinted(expected, c.Tint);
    const int before = SvgImageRenderCount();
    const QImage first = Drawn(svg, c.Size, c.Saturation, c.Opacity, c.Tint);
    EXPECT_EQ(SvgImageRenderCount(), before + 1) << "every variant is a picture of its own";
    const QImage second = Drawn(svg, c.Size, c.Saturation, c.Opacity, c.Tint);
    EXPECT_EQ(SvgImageRenderCount(), before + 1) << "the repaint takes the kept picture";
    EXPECT_EQ(first, second);
    // QImage compares unequal when the formats differ, so both sides are brought to one format
    // first.
    EXPECT_EQ(first.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
  }
}

// The first paint makes sure the picture is kept and the second proves it. Markup, size and
// effects stay the same in all three, so the extra render at the end must come from installing the
// palette.
TEST(PaintCostTest, ANewThemeRendersThePicturesAgain) {
  const QByteArray svg = IconSvg(QStringLiteral("folder"));
  ASSERT_FALSE(svg.isEmpty()) << "icon folder missing from the icon resources";
  Drawn(svg, {20, 20}, 1.0, 1.0, QColor());
  const int before = SvgImageRenderCount();
  Drawn(svg, {20, 20}, 1.0, 1.0, QColor());
  EXPECT_EQ(SvgImageRenderCount(), before);
  InstallThemePalette(BuiltInColors());
  Drawn(svg, {20, 20}, 1.0, 1.0, QColor());
  EXPECT_EQ(SvgImageRenderCount(), before + 1);
}

TEST(PaintCostTest, AButtonRepaintsWithoutRenderingItsPictureAgain) {
  TUlvekSVGButton button;
  button.resize(96, 34);
  button.SetCaption(QStringLiteral("PDF"));
  button.SetSVG(IconSvg(QStringLiteral("report-pdf")));
  // The first grab may have to render the picture, so the counter is read only after it.
  const QImage first = button.grab().toImage();
  const int before = SvgImageRenderCount();
  const QImage second = button.grab().toImage();
  EXPECT_EQ(SvgImageRenderCount(), before);
  EXPECT_EQ(first, second);
  button.setEnabled(false);  // the greyed picture is another one
  button.grab();
  EXPECT_EQ(SvgImageRenderCount(), before + 1);
}

// A new font lays the label's text out again without parsing it: the
// result is the same as a label made with that font.
TEST(PaintCostTest, ALabelFollowsANewFontAsIfMadeWithIt) {
  const QString markup = QStringLiteral("<b>Soubor:</b> sestava <fs 14>velká</fs> a <i>konec</i>");
  THtmlLabel changed;
  changed.SetAutoWidth(true);
  changed.SetText(markup);
  QFont big = changed.font();
  big.setPointSize(big.pointSize() + 6);
  big.setFamily(QStringLiteral("DejaVu Serif"));
  const int before = changed.TextWidth();
  changed.setFont(big);
  THtmlLabel fresh;
  fresh.setFont(big);
  fresh.SetAutoWidth(true);
  fresh.SetText(markup);
  // Guards the equalities below: they would also hold if both labels ignored the font.
  EXPECT_NE(changed.TextWidth(), before);
  EXPECT_EQ(changed.TextWidth(), fresh.TextWidth());
  EXPECT_EQ(changed.TextHeight(), fresh.TextHeight());
  EXPECT_EQ(changed.width(), fresh.width());
  // Only auto width was asked for, so the whole size is matched by hand; images of different sizes
  // never compare equal.
  changed.resize(fresh.size());
  EXPECT_EQ(changed.grab().toImage(), fresh.grab().toImage());
}

TEST(PaintCostTest, ALabelSetToWhatItShowsStaysAsItIs) {
  THtmlLabel label;
  label.SetAutoWidth(true);
  label.SetText(QStringLiteral("<b>Dir:</b> /tmp"));
  label.SetFontColor(0x202020);
  int resized = 0;
  // Connected after the set-up, so only the calls below can raise the count.
  QObject::connect(&label, &THtmlLabel::TextResized, [&resized] { ++resized; });
  label.SetText(QStringLiteral("<b>Dir:</b> /tmp"));
  label.SetFontColor(0x202020);
  label.SetAutoWidth(true);
  EXPECT_EQ(resized, 0);
  label.SetFontColor(0x0000FF);  // a new colour is shown
  EXPECT_EQ(resized, 1);
  const QImage blue = label.grab().toImage();
  bool hasBlue = false;
  // One nearly opaque, strongly red pixel is enough and ends both loops. The limits are loose
  // because smoothed glyph edges mix the text colour with what lies behind.
  for (int y = 0; y < blue.height() && !hasBlue; ++y)
    for (int x = 0; x < blue.width() && !hasBlue; ++x) {
      const QColor c = blue.pixelColor(x, y);
      hasBlue = c.red() > 150 && c.blue() < 100 && c.alpha() > 200;  // TColor is BGR: 0x0000FF is red
    }
  EXPECT_TRUE(hasBlue);
}

TEST(PaintCostTest, ALabelSetUpInOneUpdateIsBuiltOnceAndAsIfSetStepByStep) {
  const QString markup = QStringLiteral("<FS:9><b>P280</b> Wear protective gloves and eye protection</FS>");
  // placed first: a hidden label gets its resize event only when shown
  THtmlLabel stepped;
  stepped.setGeometry(0, 0, 120, 20);
  stepped.SetAutoHeight(true);
  stepped.SetBorders(QMargins(4, 4, 4, 4));
  stepped.SetLinkColor(0x00AA00);
  stepped.SetFontColor(0x202020);
  stepped.SetText(markup);

  THtmlLabel batched;
  // Counts layouts of the batched label: the setters and the geometry change inside the update
  // must leave it at 0, and EndUpdate brings it to 1.
  int rebuilt = 0;
  QObject::connect(&batched, &THtmlLabel::TextResized, [&rebuilt] { ++rebuilt; });
  batched.BeginUpdate();
  batched.SetAutoHeight(true);
  batched.SetBorders(QMargins(4, 4, 4, 4));
  batched.SetLinkColor(0x00AA00);
  batched.SetFontColor(0x202020);
  batched.SetText(markup);
  batched.setGeometry(0, 0, 120, 20);
  EXPECT_EQ(rebuilt, 0) << "nothing is laid out while the label is updated";
  batched.EndUpdate();
  EXPECT_EQ(rebuilt, 1);
  EXPECT_GT(batched.height(), 30) << "the text wraps at the final width and the height follows it";
  EXPECT_EQ(batched.size(), stepped.size());
  EXPECT_EQ(batched.TextHeight(), stepped.TextHeight());
  EXPECT_EQ(batched.grab().toImage(), stepped.grab().toImage());
  batched.EndUpdate();  // an extra end changes nothing
  EXPECT_EQ(rebuilt, 1);
}

}  // namespace
}  // namespace ulvek
