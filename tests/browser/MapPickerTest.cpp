// The map picker offscreen against the stand-in server: the address is
// geocoded, the server's map page shown in the web view, the mouse over the
// map shows its position and a click picks the point; the view refuses
// every other address and new windows; an address the server does not know
// leaves the picker as it was.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "browser/GpsForm.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "platform/MainThread.h"
#include "server/GpsUtils.h"
#include "tests/modules/LegislationFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// A value of the page's script, waited for.
QVariant MapScript(TGPSForm& form, const QString& script) {
  auto done = std::make_shared<bool>(false);
  auto value = std::make_shared<QVariant>();
  form.Web->page()->runJavaScript(script, [done, value](const QVariant& v) {
    *value = v;
    *done = true;
  });
  WaitMs(10000, [done] { return *done; });
  return *value;
}

// The point of the map at an offset from its centre, in the view's pixels.
QPoint MapPoint(TGPSForm& form, int dx, int dy) {
  const QVariantList r = MapScript(form, "(function(){var r=document.getElementById('map').getBoundingClientRect();"
                                         "return [r.left+1+256,r.top+1+192];})()")
                             .toList();
  if (r.size() != 2) return {};
  return QPoint(qRound(r[0].toDouble()) + dx, qRound(r[1].toDouble()) + dy);
}

int MapGpsCalls(peer::TPeerServer& peer) {
  int n = 0;
  for (const auto& r : peer.Requests()) n += r.Function == "gps";
  return n;
}

class MapPickerTest : public LegislationFixture {};

TEST_F(MapPickerTest, OnlyTheBlankPageMayBeShown) {
  const std::tuple<const char*, bool> cases[] = {
      {"about:blank", true},           {"https://example.com/", false}, {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false}, {"javascript:alert(1)", false}, {"ulvek:doc/1/x", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(TGPSForm::NavigationAllowed(QUrl(url)), allowed) << url;
  // position texts with fewer than two parts give an empty coordinate text
  EXPECT_EQ(TGPSForm::CoordinatesOf(""), "");
  EXPECT_EQ(TGPSForm::CoordinatesOf("15.5"), "");
  EXPECT_EQ(TGPSForm::CoordinatesOf("15.5,50.25"), QString::fromUtf8("50°15'00.000\"N, 15°30'00.000\"E"));
}

TEST_F(MapPickerTest, TheAddressIsGeocodedAndAClickOnTheMapPicksItsPoint) {
  TGPSForm form(nullptr, QString::fromUtf8("Město, Ulice"), "530 02", QString::fromUtf8("Průmyslová 12"), "Pardubice");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  WaitMs(20000, [&] { return form.PagesShown() > 0; });
  ASSERT_EQ(form.PagesShown(), 1) << "the map page was not shown";
  EXPECT_EQ(form.edt_address->text(), QString::fromUtf8("530 02 Pardubice, Průmyslová 12, CZ"));
  EXPECT_EQ(form.edt_gps->text(), QString::fromUtf8("50°01'52.500\"N, 15°46'52.500\"E"));
  EXPECT_EQ(form.Web->url().toString(), "about:blank");
  EXPECT_EQ(form.edt_address->LabelCaption()->text(), QString::fromUtf8("Město, Ulice"));

  QWidget* surface = form.Web->focusProxy();
  ASSERT_TRUE(surface);
  // the mouse over the map: its position shows above the map
  const QPoint hover = MapPoint(form, -256, 0);
  QTest::mouseMove(surface, hover);
  const QString west = QString::fromUtf8("Pozice: 50°01'52.500\"N, 15°31'52.500\"E");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.PanelTop->Caption() == west; }, 5000)) << form.PanelTop->Caption().toStdString();
  ASSERT_TRUE(SaveScreenshot(&form, "map_picker"));

  // a click on the map moves the marker: the picked point is the edit's text
  const QPoint click = MapPoint(form, 128, -64);
  QTest::mouseMove(surface, click);
  QTest::mouseClick(surface, Qt::LeftButton, {}, click);
  const QString picked = QString::fromUtf8("50°05'37.500\"N, 15°54'22.500\"E");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.edt_gps->text() == picked; }, 5000)) << form.edt_gps->text().toStdString();
  EXPECT_EQ(MapScript(form, "document.getElementById('marker').innerHTML").toString(), "15.90625,50.09375");
  SaveScreenshot(&form, "map_picker_picked");

  // a marker without a position: a click outside the map empties the coordinates
  MapScript(form, "document.getElementById('marker').innerHTML='kde?';true");
  const QPoint below = MapPoint(form, -200, 208);
  QTest::mouseMove(surface, below);
  QTest::mouseClick(surface, Qt::LeftButton, {}, below);
  EXPECT_TRUE(QTest::qWaitFor([&] { return GpsTextToStore(form.edt_gps->text()).isEmpty(); }, 5000))
      << form.edt_gps->text().toStdString();

  // the page cannot open other addresses or windows
  MapScript(form, "window.open('https://example.com/');location.href='https://example.com/';true");
  QTest::qWait(300);
  EXPECT_EQ(form.Web->url().toString(), "about:blank");

  QTest::mouseClick(form.btn_ok, Qt::LeftButton);
  EXPECT_EQ(form.ModalResult(), 1);
}

TEST_F(MapPickerTest, AnAddressTheServerDoesNotKnowLeavesThePickerAsItWas) {
  TGPSForm form(nullptr, "Adresa", "", "Nikde 1", "Neznámov");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  WaitMs(10000, [&] { return MapGpsCalls(*peer) > 0; });
  ASSERT_GE(MapGpsCalls(*peer), 1);
  QTest::qWait(1500);
  EXPECT_EQ(form.PagesShown(), 0);
  EXPECT_TRUE(form.edt_gps->text().remove(QRegularExpression("[^0-9NSEW]")).isEmpty()) << form.edt_gps->text().toStdString();
  // no address: nothing is asked
  const int calls = MapGpsCalls(*peer);
  form.edt_address->clear();
  QTest::mouseClick(form.btn_search, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(MapGpsCalls(*peer), calls);
}

}  // namespace
}  // namespace ulvek::test
