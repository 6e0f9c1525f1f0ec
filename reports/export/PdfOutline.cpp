/*
 * Adds a two-level bookmark tree to a PDF held in memory. AddPdfOutline parses the bytes, creates
 * one dictionary for the outline and one for each entry, lets Link chain them together, hangs the
 * tree into the document's catalog and writes everything out as new bytes. The dictionaries refer
 * to each other in circles through parent and sibling keys, so they are made as indirect objects.
 * Failures of the PDF library are turned into EExportFailed.
 */
#include "reports/export/PdfOutline.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

#include "reports/export/ExportError.h"

namespace ulvek {

namespace {

QPDFObjectHandle Destination(const QPDFObjectHandle& page) {
  // The page at the zoom the reader already shows.
  QPDFObjectHandle dest = QPDFObjectHandle::newArray();
  dest.appendItem(page);
  dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
  // Left, top and zoom, in this order; null leaves each as the reader has it.
  dest.appendItem(QPDFObjectHandle::newNull());
  dest.appendItem(QPDFObjectHandle::newNull());
  dest.appendItem(QPDFObjectHandle::newNull());
  return dest;
}

QPDFObjectHandle NewItem(QPDF& pdf, const QString& title, const QPDFObjectHandle& page) {
  QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  // Takes UTF-8, so titles with characters beyond Latin keep them.
  item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
  item.replaceKey("/Dest", Destination(page));
  return item;
}

// Links items under a parent as its children.
void Link(QPDFObjectHandle& parent, const std::vector<QPDFObjectHandle>& children) {
  // Without children the parent gets none of the keys below and stays a plain entry.
  if (children.empty()) return;
  for (size_t i = 0; i < children.size(); ++i) {
    // A copy of the handle, not of the dictionary: the keys set here are seen through the vector's
    // own handle as well.
    QPDFObjectHandle child = children[i];
    child.replaceKey("/Parent", parent);
    if (i > 0) child.replaceKey("/Prev", children[i - 1]);
    if (i + 1 < children.size()) child.replaceKey("/Next", children[i + 1]);
  }
  parent.replaceKey("/First", children.front());
  parent.replaceKey("/Last", children.back());
  // A positive count on an entry makes readers show its children unfolded.
  parent.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(children.size())));
}

}  // namespace

QByteArray AddPdfOutline(const QByteArray& bytes, const QString& rootTitle,
                         const std::vector<TPdfOutlineEntry>& entries, const QString& fileName) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // The library reads from these bytes without copying them, so they must stay valid as long as
    // pdf is in use. The name serves only for its messages.
    pdf.processMemoryFile(fileName.toStdString().c_str(), bytes.constData(), size_t(bytes.size()));
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) throw EExportFailed(QStringLiteral("%1: the document has no pages").arg(fileName));

    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    QPDFObjectHandle root = NewItem(pdf, rootTitle, pages.front().getObjectHandle());
    std::vector<QPDFObjectHandle> sheets;
    for (const TPdfOutlineEntry& e : entries)
      if (e.Page >= 0 && size_t(e.Page) < pages.size())
        sheets.push_back(NewItem(pdf, e.Title, pages[size_t(e.Page)].getObjectHandle()));
    Link(root, sheets);
    Link(outlines, {root});

    QPDFObjectHandle catalog = pdf.getRoot();
    catalog.replaceKey("/Outlines", outlines);
    // Asks the reader to open the document with the bookmark panel showing.
    catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    // getBuffer hands over ownership, hence the unique_ptr; the returned array holds its own copy.
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
  } catch (const EExportFailed&) {
    // The message names the file already, so it passes on unchanged.
    throw;
  } catch (const std::exception& e) {
    throw EExportFailed(
        QStringLiteral("%1: the outline could not be added (%2)").arg(fileName, QString::fromUtf8(e.what())));
  }
}

}  // namespace ulvek
