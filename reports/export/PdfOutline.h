#pragma once
// The bookmarks of a PDF: one root entry over one entry per sheet, each
// pointing at a page. Added to a finished PDF with libqpdf, since QPdfWriter
// writes no outline.

#include <QByteArray>
#include <QString>
#include <vector>

namespace ulvek {

struct TPdfOutlineEntry {
  QString Title;
  int Page = 0;  // 0-based
};

// The PDF in `pdf` with an outline whose root entry `rootTitle` points at
// the first page and holds `entries` in order; an entry whose page is not
// in the document is left out. Throws EExportFailed (naming `fileName`)
// when the bytes are no readable PDF.
QByteArray AddPdfOutline(const QByteArray& pdf, const QString& rootTitle, const std::vector<TPdfOutlineEntry>& entries,
                         const QString& fileName);

}  // namespace ulvek
