#pragma once
// A filled workbook as an HTML page: each sheet a table whose cells carry
// style classes named "flx<n>" (one per distinct look), merged cells as
// colspan and rowspan, the column widths and row heights of the sheet, rich
// text runs as spans, pictures as data URIs placed over the table, and the
// sheets' page headers and footers when asked. Every cell text is escaped,
// so nothing from a cell reaches the page as markup.
//
// The caller adds its own texts at fixed places (title, head, start and end
// of the body) and a separator between the sheets of one page. Markup is
// written the way the program's clean-up of the page expects it ("class = ",
// class values in single quotes, CR LF between elements).
//
// One conversion belongs to one thread; Cancel may be called from any
// thread.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

#include "reports/render/RenderPage.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

struct THtmlExtraTexts {
  QString PageTitle;    // escaped into <title>
  QString Meta;         // markup after the title
  QString EndOfHead;    // markup before </head>
  QString StartOfBody;  // markup after <body>
  QString EndOfBody;    // markup before </body>
};

class THtmlConversion {
 public:
  explicit THtmlConversion(const TWorkbook& workbook, const TRenderOptions& options = {});

  bool Html5 = true;
  // The sheets' page headers above and footers below their tables.
  bool ShowHeadersAndFooters = false;
  // No cell background colours, so that a page background shows through.
  bool NoBackground = false;
  THtmlExtraTexts ExtraTexts;
  // Written before each sheet but the first of a page; "<#SheetPos>" is
  // replaced by the sheet's position in the workbook (1-based).
  QString SheetSeparator;
  // Called before each sheet is converted (0-based index).
  std::function<void(int sheetIndex)> OnSheet;

  // The page of one sheet (0-based index, visible or not), or of all visible
  // sheets, as UTF-8 without byte-order mark. Throws EExportCancelled after
  // Cancel.
  QByteArray ExportSheet(int sheetIndex);
  QByteArray ExportAllVisibleSheets();

  void Cancel() { cancel_.store(true); }

  // A text as HTML: the markup characters as references, line breaks as
  // <br>, control characters and lone surrogates as U+FFFD.
  static QString Escape(const QString& text);

 private:
  struct TPage;
  QByteArray Convert(const std::vector<int>& sheets);
  const TWorkbook& wb_;
  TRenderOptions options_;
  std::atomic<bool> cancel_{false};
};

}  // namespace ulvek
