/*
 * Turns the JSON rows of the under-limit view into one HTML text in a single pass. Detail rows go
 * into the table as they come, while summary rows are collected apart and put after it, so their
 * place in the array does not matter. The captions are read beforehand into a struct, which keeps
 * the building of the page free of store access.
 */
#include "modules/transport/UnderLimitPage.h"

#include <nlohmann/json.hpp>

#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "modules/transport/CMRClass.h"
#include "modules/transport/CMRTexts.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

enum class TCellAlign { Left, Right };

// The value goes in as it stands, so callers must pass escaped text. A width of 0 leaves out the
// style and with it the right alignment. The three texts are filled in by one arg call, so a "%1"
// inside a product name is not taken for a placeholder.
QString Cell(const char* tag, const QString& value, int width, TCellAlign align, const QString& cls) {
  QString attributes;
  if (width != 0) {
    attributes = QStringLiteral(" style = \"width: %1%;\"").arg(width);
    if (align == TCellAlign::Right) attributes += QStringLiteral(" align = \"right\"");
  }
  if (!cls.isEmpty()) attributes += QStringLiteral(" class=\"%1\"").arg(cls);
  return QStringLiteral("<%1%2>%3</%1>").arg(QLatin1String(tag), attributes, value);
}

// Escaping happens here for every row member, so a name with "&" or an angle bracket shows as text
// and cannot break the table.
QString PageMember(const json& row, const char* key) {
  const json value = DocGetVar(row, key);
  return HTMLEscape(QString::fromStdString(VariantToUTF8Text(value)));
}

const char* const kStyle =
    "table, th, td {  border: 1px solid black;  border-collapse: collapse;} th, td {  padding: 8px;} "
    "td.tdred {color:#ff0000;} td.tdgrey {color:#b4b4b4;} ";

}  // namespace

TUnderLimitCaptions ReadUnderLimitCaptions() {
  TColumnsInfo columns;
  // The lookups below search these columns, so they have to be loaded first.
  LoadTableColumns(GetAllData(), columns, "cmr");
  TUnderLimitCaptions c;
  c.ProdId = ColumnCaption(columns, "prod_id");
  c.Name = ColumnCaption(columns, "nazev_prod");
  c.UN = ColumnCaption(columns, "un");
  c.Category = ColumnCaption(columns, "podlimit");
  c.Amount = ColumnCaption(columns, "ammount");
  c.Packaging = ColumnCaption(columns, "baleni");
  c.Quantity = ColumnCaption(columns, "mnozstvi");
  c.Limit = UTF8ToText(TranslatorField("koeficient", "t"));
  c.Points = UTF8ToText(TranslatorField("koeficient", "t2"));
  return c;
}

QString UnderLimitPage(const RawUTF8& rowsJSON, const TUnderLimitCaptions& captions) {
  const TCellAlign left = TCellAlign::Left, right = TCellAlign::Right;
  QString page = QStringLiteral(
                     "<!DOCTYPE html><html><head> <meta charset=\"UTF-8\"><style>%1</style></head>"
                     "<body style=\"font-family:calibri;\">")
                     .arg(QLatin1String(kStyle));
  page += QStringLiteral("<table style = \"width:100%\">");
  // The nine headings stand in the order in which the rows below put their members. A column added
  // or moved here must be added or moved there too.
  page +=
      QStringLiteral("<tr>") + Cell("th", HTMLEscape(captions.ProdId), 10, left, {}) +
      Cell("th", HTMLEscape(captions.Name), 24, left, {}) + Cell("th", HTMLEscape(captions.UN), 6, left, {}) +
      Cell("th", HTMLEscape(captions.Category), 10, left, {}) + Cell("th", HTMLEscape(captions.Amount), 11, left, {}) +
      Cell("th", HTMLEscape(captions.Packaging), 9, left, {}) + Cell("th", HTMLEscape(captions.Limit), 11, left, {}) +
      Cell("th", HTMLEscape(captions.Quantity), 9, left, {}) + Cell("th", HTMLEscape(captions.Points), 9, left, {}) +
      QStringLiteral("</tr>");
  QString summary;
  const json rows = ParseJSONOrNull(rowsJSON);
  // Text that is no JSON array leaves a table with headings only.
  if (rows.is_array()) {
    for (const json& row : rows) {
      if (!row.is_object()) continue;
      const int64_t status = VariantToInt64(DocGetVar(row, "status"));
      // A summary row reuses the detail members. With nazev_prod "A", baleni "3", point "60" and
      // the caption "Points" the line reads "A 3, points 60".
      if (status == usSummary) {
        summary += PageMember(row, "nazev_prod") + QStringLiteral("&nbsp;") + PageMember(row, "baleni") + QStringLiteral(", ") +
                   HTMLEscape(captions.Points.toLower()) + QStringLiteral("&nbsp;") + PageMember(row, "point") +
                   QStringLiteral("<br>");
        continue;
      }
      // Other statuses get no class and keep the default colour.
      const QString cls = status == usNotCounted ? QStringLiteral("tdgrey")
                          : status == usExcluded ? QStringLiteral("tdred")
                                                 : QString();
      page += QStringLiteral("<tr>") + Cell("td", PageMember(row, "prod_id"), 10, left, cls) +
              Cell("td", PageMember(row, "nazev_prod"), 24, left, cls) + Cell("td", PageMember(row, "un"), 6, left, cls) +
              Cell("td", PageMember(row, "podlimit"), 10, right, cls) + Cell("td", PageMember(row, "ammount"), 9, right, cls) +
              Cell("td", PageMember(row, "baleni"), 9, right, cls) + Cell("td", PageMember(row, "koef"), 11, right, cls) +
              Cell("td", PageMember(row, "mnozstvi"), 9, right, cls) + Cell("td", PageMember(row, "point"), 9, right, cls) +
              QStringLiteral("</tr>");
    }
  }
  page += QStringLiteral("</table></body></html>");
  if (!summary.isEmpty()) page += QStringLiteral("<br>") + summary;
  return page;
}

}  // namespace ulvek
