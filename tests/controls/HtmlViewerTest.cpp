// The HTML viewer hands Qt's rich text the table borders and widths that a
// page writes in CSS, and keeps the page as given.

#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "controls/HtmlViewer.h"

namespace ulvek {
namespace {

TEST(HtmlViewer, BorderShorthandAndPercentWidthsInFormsRichTextReads) {
  struct Case {
    const char* Page;
    const char* Handed;
  };
  const Case cases[] = {
      // the style block: the shorthand in any order, border-collapse untouched
      {"<style>table, td {  border: 1px solid black;  border-collapse: collapse;}</style>",
       "<style>table, td {  border-width: 1px; border-style: solid; border-color: black;  border-collapse: collapse;}"
       "</style>"},
      {"<style>th { border:#ff0000 dashed 2pt }</style>",
       "<style>th { border-width: 2pt; border-style: dashed; border-color: #ff0000 }</style>"},
      // a percentage width of a table or cell becomes its attribute
      {R"(<table style = "width:100%"><tr><td style = "width: 10%;" align = "right">a</td></tr></table>)",
       R"(<table style = "width:100%" width="100%"><tr><td style = "width: 10%;" align = "right" width="10%">a</td>)"
       R"(</tr></table>)"},
      // a width attribute of its own stays; pixel widths and other tags are left alone
      {R"(<td width="30" style="width: 10%">a</td><div style="width: 50%">b</div><td style="min-width: 5%">c</td>)",
       R"(<td width="30" style="width: 10%">a</td><div style="width: 50%">b</div><td style="min-width: 5%">c</td>)"},
      // the shorthand in a style attribute
      {R"(<td style="border: 1px solid black">a</td>)",
       R"(<td style="border-width: 1px; border-style: solid; border-color: black">a</td>)"},
      // text outside tags and style blocks is never changed
      {"<p>border: 1px solid black; width: 10%</p>", "<p>border: 1px solid black; width: 10%</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    EXPECT_EQ(RichTextCompatibleHtml(QString::fromUtf8(c.Page)), QString::fromUtf8(c.Handed));
  }
}

TEST(HtmlViewer, ATableWithCssBordersIsShownWithBordersAtItsWidth) {
  const QString page = QStringLiteral(
      R"(<html><head><style>table, th, td {  border: 1px solid black;  border-collapse: collapse;} </style></head>)"
      R"(<body><table style = "width:100%"><tr><th style = "width: 10%;">A</th><th>B</th></tr></table></body></html>)");
  THtmlViewer viewer;
  viewer.LoadFromString(page);
  EXPECT_EQ(viewer.Html(), page);  // the page as given
  QTextTable* table = nullptr;
  for (QTextFrame* frame : viewer.document()->rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(frame)) table = t;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->format().border(), 1);
  EXPECT_EQ(table->format().borderStyle(), QTextFrameFormat::BorderStyle_Solid);
  EXPECT_TRUE(table->format().borderCollapse());
  EXPECT_EQ(table->format().width(), QTextLength(QTextLength::PercentageLength, 100));
}

}  // namespace
}  // namespace ulvek
