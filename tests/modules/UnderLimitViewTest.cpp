// The page of the 1.1.3.6 calculation (a golden text) and its window, shown
// and closed as a user does.

#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "controls/HtmlViewer.h"
#include "controls/UlvekSVGButton.h"
#include "modules/transport/UnderLimitPage.h"
#include "modules/transport/forms/HTMLViewForm.h"
#include "tests/modules/ConsignmentFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// Headings for the nine columns, each with its own text so that a swapped column shows up in the
// comparison. The order of the fields here is not the order on the page: there Limit comes before
// Množství.
TUnderLimitCaptions Captions() {
  TUnderLimitCaptions c;
  c.ProdId = "Výrobek";
  c.Name = "Název";
  c.UN = "UN";
  c.Category = "Kategorie";
  c.Amount = "Kusů";
  c.Packaging = "Balení";
  c.Quantity = "Množství";
  c.Limit = "Limit";
  c.Points = "Body";
  return c;
}

// The start shared by the three expected pages, from the doctype to the heading row. The pages are
// compared character by character, so the uneven blanks in the style and width attributes count.
// The literal holds UTF-8 and has to go through QString::fromUtf8 before it is joined with other
// text.
const char* const kHead =
    R"(<!DOCTYPE html><html><head> <meta charset="UTF-8"><style>table, th, td {  border: 1px solid black;  )"
    R"(border-collapse: collapse;} th, td {  padding: 8px;} td.tdred {color:#ff0000;} td.tdgrey {color:#b4b4b4;} )"
    R"(</style></head><body style="font-family:calibri;"><table style = "width:100%">)"
    R"(<tr><th style = "width: 10%;">Výrobek</th><th style = "width: 24%;">Název</th><th style = "width: 6%;">UN</th>)"
    R"(<th style = "width: 10%;">Kategorie</th><th style = "width: 11%;">Kusů</th><th style = "width: 9%;">Balení</th>)"
    R"(<th style = "width: 11%;">Limit</th><th style = "width: 9%;">Množství</th><th style = "width: 9%;">Body</th></tr>)";

// The status of a record decides its form: 0 gives a plain row, 1 a row of class tdgrey, 2 one of
// class tdred, and 3 no row at all but the summary line.
TEST(UnderLimitPageTest, RowsGreyAndRedAndTheSummaryAfterTheTable) {
  // The last piece uses the delimiter x because its data contains a closing parenthesis followed
  // by a quote, in "(100.00/333)", which would end a plain raw string there.
  const char* rows =
      R"([{"prod_id":"A","nazev_prod":"Barva","podlimit":"2","koef":"333","mnozstvi":"100.00","ammount":"1",)"
      R"("baleni":"1 kg","un":"1263","status":0,"point":"300"},)"
      R"({"prod_id":"B","nazev_prod":"Lak <S>","podlimit":"-","koef":"-","mnozstvi":"-","ammount":"2",)"
      R"("baleni":"5 l","un":"1263","status":1,"point":"-"},)"
      R"({"prod_id":"C","nazev_prod":"Sprej","podlimit":"0","koef":"-","mnozstvi":"-","ammount":"",)"
      R"("baleni":"","un":"1950","status":2,"point":"-"},)"
      R"({"prod_id":"","nazev_prod":"Kategorie 2","podlimit":"2","koef":"-","mnozstvi":"-","ammount":"",)"
      R"x("baleni":"(100.00/333)","un":"","status":3,"point":"300"}])x";
  // The name "Lak <S>" must come out escaped. The summary stands after the closing html tag and is
  // put together from the status 3 record: nazev_prod, baleni and point give "Kategorie 2",
  // "(100.00/333)" and 300.
  const QString expected =
      QString::fromUtf8(kHead) +
      QStringLiteral(
          R"(<tr><td style = "width: 10%;">A</td><td style = "width: 24%;">Barva</td><td style = "width: 6%;">1263</td>)"
          R"(<td style = "width: 10%;" align = "right">2</td><td style = "width: 9%;" align = "right">1</td>)"
          R"(<td style = "width: 9%;" align = "right">1 kg</td><td style = "width: 11%;" align = "right">333</td>)"
          R"(<td style = "width: 9%;" align = "right">100.00</td><td style = "width: 9%;" align = "right">300</td></tr>)"
          R"(<tr><td style = "width: 10%;" class="tdgrey">B</td><td style = "width: 24%;" class="tdgrey">Lak &lt;S&gt;</td>)"
          R"(<td style = "width: 6%;" class="tdgrey">1263</td>)"
          R"(<td style = "width: 10%;" align = "right" class="tdgrey">-</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdgrey">2</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdgrey">5 l</td>)"
          R"(<td style = "width: 11%;" align = "right" class="tdgrey">-</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdgrey">-</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdgrey">-</td></tr>)"
          R"(<tr><td style = "width: 10%;" class="tdred">C</td><td style = "width: 24%;" class="tdred">Sprej</td>)"
          R"(<td style = "width: 6%;" class="tdred">1950</td>)"
          R"(<td style = "width: 10%;" align = "right" class="tdred">0</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdred"></td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdred"></td>)"
          R"(<td style = "width: 11%;" align = "right" class="tdred">-</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdred">-</td>)"
          R"(<td style = "width: 9%;" align = "right" class="tdred">-</td></tr>)"
          R"(</table></body></html><br>Kategorie 2&nbsp;(100.00/333), body&nbsp;300<br>)");
  EXPECT_EQ(UnderLimitPage(rows, Captions()), expected);
  // no counted line: the table without a summary
  EXPECT_EQ(UnderLimitPage("[]", Captions()), QString::fromUtf8(kHead) + QStringLiteral("</table></body></html>"));
  // Text that cannot be parsed gives the same page as an empty array: headings and a closed table,
  // with no error text.
  EXPECT_EQ(UnderLimitPage("not json", Captions()),
            QString::fromUtf8(kHead) + QStringLiteral("</table></body></html>"));
}

class UnderLimitViewTest : public ConsignmentFixture {
 protected:
  // Shows the window, waits until it is on screen, lets the test look at it,
  // closes it as the user does and checks that it is gone.
  static void ShowThenClose(TPodlimitViewForm& form, const std::function<void()>& whileShown,
                            const std::function<void()>& closeAsUser) {
    // The assertion on the next line returns from this helper alone. The window is then not closed
    // and the calling test runs on, so a caller with more to do has to ask HasFatalFailure.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // An empty function is allowed here; calling it without the check would throw
    // std::bad_function_call.
    if (whileShown) whileShown();
    closeAsUser();
    // Read directly after the input with no waiting in between, so the window has to be hidden by
    // the time closeAsUser returns.
    EXPECT_FALSE(form.isVisible());
  }
};

// Runs the whole path: consignment lines are computed into a record, the record gives the caption
// and the JSON rows, and the form turns the rows into the page.
TEST_F(UnderLimitViewTest, TheViewShowsTheCalculationAndEscapeClosesIt) {
  Insert(Open(ldTranslator), 6, {{"n", "koeficient"}, {"t", "Limit"}, {"t2", "Body"}});
  // The lines are chosen for different outcomes. Ředidlo, category 3 with 400, yields the summary
  // "(400.00/1000)" with 400 points; Lak with adrpack 11 has to come out grey and Sprej with adrid
  // 2 red.
  Lines({{"Barva", "2", 100, 1},
         {"Ředidlo", "3", 400, 1},
         {"Lak", "2", 50, 0, {{"adrpack", "11"}}},
         {"Sprej", "3", 10, 0, {{"adrid", "2"}}},
         {"Olej", "1", 5, 0}});
  const TUlimitRecord r = Compute();
  // The form lives on the stack and is used again after it was closed, so closing may hide it but
  // must not delete it.
  TPodlimitViewForm form(nullptr);
  form.PanelTop->SetCaption(QString::fromStdString(TCMRClass::UnderLimitSummary(r)));
  form.SetContent(TCMRClass::UnderLimitRowsJSON(r));
  ShowThenClose(
      form,
      [&] {
        EXPECT_EQ(form.width(), 891);  // the table's hundred pixels more
        EXPECT_FALSE(form.btn_export->isVisible());
        EXPECT_TRUE(form.btn_close->isVisible());
        // Html() gives the markup, where the row classes can be checked; the plain text further
        // down shows what a reader sees.
        const QString page = form.htmlinfo->Html();
        EXPECT_TRUE(page.contains("class=\"tdgrey\">Lak")) << page.toStdString();
        EXPECT_TRUE(page.contains("class=\"tdred\">Sprej")) << page.toStdString();
        EXPECT_TRUE(page.contains("(400.00/1000), body&nbsp;400<br>")) << page.toStdString();
        const QString shown = form.htmlinfo->toPlainText();
        EXPECT_TRUE(shown.contains("Ředidlo")) << shown.toStdString();
        // A class name in the visible text would mean that the markup was displayed instead of
        // interpreted.
        EXPECT_FALSE(shown.contains("tdgrey"));
        EXPECT_TRUE(SaveScreenshot(&form, "under_limit_view"));
      },
      [&] {
        // The pointer rests over the page while the key goes to the form itself, so Escape has to
        // work without a click into the window first.
        QTest::mouseMove(form.htmlinfo->viewport(), QPoint(20, 20));
        QTest::keyClick(&form, Qt::Key_Escape);
      });
  // A failed assertion inside the helper does not end this test. Without the return, the result of
  // a window that was never closed would be checked.
  if (HasFatalFailure()) return;
  // Read before the window is shown a second time, so the value stems from Escape and not from the
  // close button.
  EXPECT_EQ(form.ModalResult(), 2);

  // the close button closes it as well
  ShowThenClose(form, {}, [&] { QTest::mouseClick(form.btn_close, Qt::LeftButton, {}, QPoint(5, 5)); });
}

}  // namespace
}  // namespace ulvek::test
