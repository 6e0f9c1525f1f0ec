// The message table needs no window: it is built and measured in the
// headless report library.

#include <gtest/gtest.h>

#include "reports/Fonts.h"
#include "reports/MessageTable.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

TEST(MessageTable, LineSeparatorExample) {
  const RawUTF8 doc = R"({"br":"|","l":"A","t":[{"a":"x|yy"}]})";
  const json ctx = MessageTableContext(doc);
  EXPECT_EQ(ctx["Height"], 100);  // 40 for the label, 20 for the row, 40 for the table
  EXPECT_EQ(ctx["t0Width"], 100);
  EXPECT_EQ(ctx["label"], "A");
  EXPECT_EQ(ctx["items"], json::parse(R"([{"col1":"x|yy"}])"));
  // the column fits the wider line "yy"; the table is that + 10
  EXPECT_EQ(ctx["Width"], TextWidthInFont("yy", "Segoe UI", 0, 12, -500) + 10);
  const QString html = BuildHtmlMessageTable(doc);
  EXPECT_TRUE(html.contains(QStringLiteral("x<br>yy")));
  EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"label\">A</p>")));
  EXPECT_TRUE(html.contains(QStringLiteral("content=\"100\"")));
  EXPECT_FALSE(html.contains(QChar('|')));
}

TEST(MessageTable, Members) {
  const RawUTF8 doc = R"({"Titulek":"Top","head":["K","V"],"rows":[{"k":"acetone and water","v":1},{},{"k":"b","v":""}],
    "more":[{"k":"c"}],"pozn":"Under","Titulek2":"Replaced"})";
  const json ctx = MessageTableContext(doc);
  EXPECT_EQ(ctx["label"], "Replaced");  // a later text replaces the label
  EXPECT_EQ(ctx["ptext"], "Under");     // "pozn" holds a "p"
  EXPECT_EQ(ctx["HasHeaders"], true);
  EXPECT_EQ(ctx["Header"], json::parse(R"({"col1":"K","col2":"V"})"));
  EXPECT_EQ(ctx["items"], json::parse(R"([{"col1":"acetone and water","col2":"1"},{"col1":"b","col2":" "}])"));
  EXPECT_EQ(ctx["items2"], json::parse(R"([{"col1":"c"}])"));
  EXPECT_EQ(ctx["SecondTable"], "1");
  // 3 texts x 40 + header 30 + 4 rows x 20 + 40
  EXPECT_EQ(ctx["Height"], 270);
  EXPECT_EQ(ctx["t0Width"].get<int>() + ctx["t1Width"].get<int>(), 100);
  EXPECT_EQ(json::parse(ctx["sourceData"].get<std::string>())["items2"], ctx["items2"]);

  const std::vector<int64_t> widths{30, 70};
  const json given = MessageTableContext(doc, 600, &widths, 1.2);
  EXPECT_EQ(given["t0Width"], 30);
  EXPECT_EQ(given["t1Width"], 70);
  EXPECT_EQ(given["Width"], 600);
  EXPECT_EQ(given["Height"], 324);  // 270 x 1.2

  const QString html = BuildHtmlMessageTable(doc);
  EXPECT_EQ(html.count(QStringLiteral("<table")), 2);
  EXPECT_EQ(html.count(QStringLiteral("<tr class=\"row\">")), 3);
}

TEST(MessageTable, HeightCapAndFactor) {
  json doc = json::object();
  json rows = json::array();
  for (int i = 0; i < 30; ++i) rows.push_back({{"c", "row " + std::to_string(i)}});
  doc["rows"] = rows;  // 30 x 20 + 40 = 640
  EXPECT_EQ(MessageTableContext(doc.dump())["Height"], 400);
  EXPECT_EQ(MessageTableContext(doc.dump(), -1, nullptr, 1.4)["Height"], 896);
  EXPECT_EQ(MessageTableContext(doc.dump(), 0)["Width"], 0);
}

TEST(MessageTable, PlainTextAndMarkupInCells) {
  for (const char* text : {"Plain text", "", "[1,2", "42", "\"quoted\""})
    EXPECT_EQ(BuildHtmlMessageTable(text), QString::fromUtf8(text)) << text;
  EXPECT_TRUE(MessageTableContext("Plain").is_null());

  // Markup in a cell never closes the hidden source comment.
  const QString html = BuildHtmlMessageTable(R"({"t":[{"a":"--></source><b>"}]})");
  const int comment = html.indexOf(QStringLiteral("<!--<source>"));
  ASSERT_GE(comment, 0);
  EXPECT_EQ(html.indexOf(QStringLiteral("-->"), comment), html.indexOf(QStringLiteral("</source>-->"), comment) + 9);
}

}  // namespace
}  // namespace ulvek
