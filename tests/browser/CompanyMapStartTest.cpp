// The company editor's map through the program's own start against the
// stand-in server, with the map picker connected as the program connects it:
// a new company looked up by its company id gets its place by a click on
// the map in the web view, is saved and seen in the company list after the
// next synchronisation.

#include <gtest/gtest.h>

#include <QTest>

#include "browser/GpsForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "platform/MainThread.h"
#include "shell/CompanyForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class CompanyMapStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
};

void CompanyMapType(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
}

QVariant CompanyMapScript(TGPSForm* form, const QString& script) {
  auto done = std::make_shared<bool>(false);
  auto value = std::make_shared<QVariant>();
  form->Web->page()->runJavaScript(script, [done, value](const QVariant& v) {
    *value = v;
    *done = true;
  });
  WaitMs(10000, [done] { return *done; });
  return *value;
}

TEST_F(CompanyMapStartTest, ANewCompanyGetsItsPlaceByAClickOnTheMap) {
  // as the program's main connects it
  ConnectMapPicker();
  QString gps, mapAddress;
  bool mapShown = false, savedOk = false, listed = false;
  QStringList said;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TDialogConfirmer user;
    TvtEditForm* list = Open(module, &main, ldCompany, 0x01);
    ASSERT_TRUE(list);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    WhenModal<TCompanyForm>([&](TCompanyForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      CompanyMapType(form->edt_ic, "24681357");
      QWidget* glyph = form->edt_ic->RightButton()->Glyph;
      QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
      (void)QTest::qWaitFor([&] { return form->edt_city->text() == "Pardubice"; }, 10000);
      // the map: the user clicks a point west of the address and confirms
      WhenModal<TGPSForm>([&](TGPSForm* map) {
        WaitMs(20000, [&] { return map->PagesShown() > 0; });
        mapShown = map->PagesShown() == 1;
        mapAddress = map->edt_address->text();
        const QVariantList r =
            CompanyMapScript(map, "(function(){var r=document.getElementById('map').getBoundingClientRect();"
                                  "return [r.left+1+256,r.top+1+192];})()")
                .toList();
        QWidget* surface = map->Web->focusProxy();
        if (r.size() == 2 && surface) {
          const QPoint p(qRound(r[0].toDouble()) - 64, qRound(r[1].toDouble()) + 32);
          QTest::mouseMove(surface, p);
          QTest::mouseClick(surface, Qt::LeftButton, {}, p);
          (void)QTest::qWaitFor([&] { return map->edt_gps->text().startsWith(QString::fromUtf8("50°00'")); }, 5000);
        }
        SaveScreenshot(map, "company_map_picker");
        QTest::mouseClick(map->btn_ok, Qt::LeftButton);
      }, 20000);
      QTest::mouseClick(form->gpsbutton, Qt::LeftButton);
      gps = form->edt_gps->text();
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      savedOk = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    QTest::mouseClick(list->btn_add, Qt::LeftButton);
    Synchronise(module);
    listed = QTest::qWaitFor(
        [&] { return RowWithText(*list, QString::fromUtf8("Lučební závody Pardubice a.s.")) >= 0; }, 5000);
    said = user.Shown;
    module.VTFormList()->CloseFormOf(ldCompany);
  }));
  EXPECT_TRUE(mapShown);
  EXPECT_EQ(mapAddress, QString::fromUtf8("530 02 Pardubice, Průmyslová 12, CZ"));
  // 64 px west and 32 px south of the address: 1/16 and 1/32 degree
  const QString picked = QString::fromUtf8("50°00'00.000\"N, 15°43'07.500\"E");
  EXPECT_EQ(gps, picked);
  EXPECT_TRUE(savedOk) << said.join(" / ").toStdString();
  EXPECT_TRUE(listed);
  std::string stored;
  for (const json& row : peer->Rows("company", peer::SampleCustomerId)) {
    const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
    if (data.value("n", std::string()) == "Lučební závody Pardubice a.s.") stored = data.value("gps", std::string());
  }
  EXPECT_EQ(QString::fromStdString(stored), picked);
}

}  // namespace
}  // namespace ulvek::test
