#include "server/PreviewExport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <memory>

#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/text/InfoTexts.h"
#include "server/Pictograms.h"

namespace ulvek {
namespace {

// The file extension of each output kind, in the order of TPreviewOutput.
constexpr std::array<const char*, 7> OutputExtensions{".xlsx", ".pdf", ".html", ".xml", ".json", ".txt", ""};

// --- a small HTML scan: start and end tags with their attributes ---

struct TTag {
  qsizetype Start = 0;
  qsizetype End = 0;  // after ">"
  QString Name;       // lower case
  bool Closing = false;
  QMap<QString, QString> Attributes;
};

bool IsVoidElement(const QString& name) {
  static const QStringList names{"area",  "base", "br",   "col",    "embed", "hr", "img",
                                 "input", "link", "meta", "source", "track", "wbr"};
  return names.contains(name);
}

// Elements whose start tag ends an open paragraph.
bool ClosesParagraph(const QString& name) {
  static const QStringList names{"address",    "article", "aside",   "blockquote", "details", "div",  "dl",  "fieldset",
                                 "figcaption", "figure",  "footer",  "form",       "h1",      "h2",   "h3",  "h4",
                                 "h5",         "h6",      "header",  "hr",         "main",    "menu", "nav", "ol",
                                 "p",          "pre",     "section", "table",      "ul"};
  return names.contains(name);
}

// Decodes the character references an attribute value may hold.
QString DecodeEntities(const QString& value) {
  if (!value.contains('&')) return value;
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    const qsizetype semi = value.indexOf(';', i + 1);
    if (semi < 0 || semi - i > 10) {
      out += value[i];
      continue;
    }
    const QString name = value.mid(i + 1, semi - i - 1);
    QString decoded;
    if (name == QLatin1String("amp")) decoded = QStringLiteral("&");
    else if (name == QLatin1String("lt")) decoded = QStringLiteral("<");
    else if (name == QLatin1String("gt")) decoded = QStringLiteral(">");
    else if (name == QLatin1String("quot")) decoded = QStringLiteral("\"");
    else if (name == QLatin1String("apos")) decoded = QStringLiteral("'");
    else if (name.startsWith('#')) {
      bool ok = false;
      const uint code = name.size() > 1 && (name[1] == 'x' || name[1] == 'X') ? name.mid(2).toUInt(&ok, 16)
                                                                              : name.mid(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF) {
        const char32_t c = code;
        decoded = QString::fromUcs4(&c, 1);
      }
    }
    if (decoded.isEmpty()) {
      out += value[i];
      continue;
    }
    out += decoded;
    i = semi;
  }
  return out;
}

// Every start and end tag of the text in order; comments and the contents of
// script and style elements are passed over.
std::vector<TTag> ScanTags(const QString& html) {
  std::vector<TTag> tags;
  const qsizetype n = html.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = html.indexOf('<', i);
    if (lt < 0) break;
    if (html.mid(lt, 4) == QLatin1String("<!--")) {
      const qsizetype e = html.indexOf(QLatin1String("-->"), lt + 4);
      if (e < 0) break;
      i = e + 3;
      continue;
    }
    qsizetype p = lt + 1;
    TTag tag;
    tag.Start = lt;
    if (p < n && html[p] == '/') {
      tag.Closing = true;
      ++p;
    }
    if (p >= n || !html[p].isLetter()) {  // "<!DOCTYPE", "<?", a lone "<"
      i = lt + 1;
      continue;
    }
    const qsizetype nameStart = p;
    while (p < n && (html[p].isLetterOrNumber() || html[p] == '-' || html[p] == ':')) ++p;
    tag.Name = html.mid(nameStart, p - nameStart).toLower();
    bool ended = false;
    while (p < n) {
      const QChar c = html[p];
      if (c == '>') {
        ++p;
        ended = true;
        break;
      }
      if (c.isSpace() || c == '/') {
        ++p;
        continue;
      }
      const qsizetype attrStart = p;
      while (p < n && !html[p].isSpace() && html[p] != '=' && html[p] != '>' && html[p] != '/') ++p;
      if (p == attrStart) ++p;  // a stray character
      const QString attrName = html.mid(attrStart, p - attrStart).toLower();
      while (p < n && html[p].isSpace()) ++p;
      QString value;
      if (p < n && html[p] == '=') {
        ++p;
        while (p < n && html[p].isSpace()) ++p;
        if (p < n && (html[p] == '"' || html[p] == '\'')) {
          const qsizetype close = html.indexOf(html[p], p + 1);
          if (close < 0) {
            p = n;
            break;
          }
          value = html.mid(p + 1, close - p - 1);
          p = close + 1;
        } else {
          const qsizetype valueStart = p;
          while (p < n && !html[p].isSpace() && html[p] != '>') ++p;
          value = html.mid(valueStart, p - valueStart);
        }
      }
      // the first of repeated attributes counts
      if (!attrName.isEmpty() && !tag.Attributes.contains(attrName))
        tag.Attributes.insert(attrName, DecodeEntities(value));
    }
    if (!ended) break;
    tag.End = p;
    i = p;
    const bool rawText = !tag.Closing && (tag.Name == QLatin1String("script") || tag.Name == QLatin1String("style"));
    const QString name = tag.Name;
    tags.push_back(std::move(tag));
    if (rawText) {
      const qsizetype e = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
      if (e < 0) break;
      i = e;
    }
  }
  return tags;
}

bool HasClass(const TTag& tag, const QString& className) {
  const QStringList classes = tag.Attributes.value(QStringLiteral("class")).split(' ', Qt::SkipEmptyParts);
  for (const QString& c : classes)
    if (c.trimmed() == className) return true;
  return false;
}

// Where the element started by tags[k] ends (after its end tag, or where an
// enclosing element or a block closes it).
qsizetype ElementEnd(const std::vector<TTag>& tags, size_t k, qsizetype textEnd) {
  const TTag& start = tags[k];
  if (IsVoidElement(start.Name)) return start.End;
  std::vector<QString> open;
  for (size_t m = k + 1; m < tags.size(); ++m) {
    const TTag& t = tags[m];
    if (!t.Closing) {
      if (start.Name == QLatin1String("p") && ClosesParagraph(t.Name)) return t.Start;
      if (!IsVoidElement(t.Name)) open.push_back(t.Name);
      continue;
    }
    auto it = std::find(open.rbegin(), open.rend(), t.Name);
    if (it != open.rend()) {
      open.erase(std::prev(it.base()), open.end());
      continue;
    }
    if (t.Name == start.Name) return t.End;
    return t.Start;  // an enclosing element closes
  }
  return textEnd;
}

THtmlElement ElementOf(const QString& html, const TTag& tag, qsizetype end) {
  return {html.mid(tag.Start, end - tag.Start), tag.Attributes};
}

// A text document that loads only embedded images (data addresses): no
// files, no network.
class TEmbeddedImagesDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("data")) return {};
    const QString address = name.toString();
    const qsizetype comma = address.indexOf(',');
    if (comma < 0 || !address.left(comma).endsWith(QLatin1String(";base64"))) return {};
    QImage image = QImage::fromData(QByteArray::fromBase64(address.mid(comma + 1).toLatin1()));
    return image.isNull() ? QVariant() : QVariant(image);
  }
};

void Progress(const TMessageTargetPtr& window, uint8_t kind, int64_t position) {
  // state 5: the record carries no request state
  PostProgress(QString(), kind, position, 100, window, WM_REPORT_PROGRESS, 5);
}

constexpr double PageMarginMm = 10;  // 1 cm on every side
constexpr double FooterMm = 7;       // below the text, inside the margins
constexpr int LayoutDpi = 96;        // the text is laid out as on a 96 dpi screen

// Paints the document page by page, the text scaled to the page width, each
// page with the footer text at the left and "page/pages" at the right.
void RenderPdf(QTextDocument& doc, QPdfWriter& writer, const QString& footer) {
  QPainter painter;
  if (!painter.begin(&writer)) throw std::runtime_error("The PDF document cannot be written");
  const double dpi = writer.resolution();
  const QRect paintRect = writer.pageLayout().paintRectPixels(writer.resolution());
  const double deviceWidth = paintRect.width();
  const double footerHeight = FooterMm / 25.4 * dpi;
  const double deviceHeight = paintRect.height() - footerHeight;

  // laid out at the page's width; a wider content (tables, images) is scaled down to fit
  double layoutWidth = deviceWidth / dpi * LayoutDpi;
  doc.setTextWidth(layoutWidth);
  if (doc.idealWidth() > layoutWidth) layoutWidth = doc.idealWidth();
  const double scale = deviceWidth / layoutWidth;
  const double pageHeight = deviceHeight / scale;
  doc.setPageSize(QSizeF(layoutWidth, pageHeight));
  const int pages = std::max(1, doc.pageCount());

  QFont footerFont(QStringLiteral("sans-serif"));
  footerFont.setPointSizeF(8);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.save();
    painter.scale(scale, scale);
    painter.translate(0, -page * pageHeight);
    const QRectF clip(0, page * pageHeight, layoutWidth, pageHeight);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();

    painter.setFont(footerFont);
    painter.setPen(Qt::black);
    const QRectF footerRect(0, deviceHeight, deviceWidth, footerHeight);
    painter.drawText(footerRect, Qt::AlignLeft | Qt::AlignBottom, footer);
    painter.drawText(footerRect, Qt::AlignRight | Qt::AlignBottom, QString::asprintf("%d/%d", page + 1, pages));
  }
  painter.end();
}

}  // namespace

QString PreviewOutputExtension(TPreviewOutput output) {
  const auto i = static_cast<size_t>(output);
  return i < OutputExtensions.size() ? QString::fromLatin1(OutputExtensions[i]) : QString();
}

QString TimeStampFileName(const QDateTime& moment) {
  return SafeFileName(QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + 'Z');
}

bool PreparePreviewOutput(TPreview& preview, const QString& folder, const QString& fileName) {
  TPreviewOptions options = preview.Options;
  const QString name = fileName.isEmpty() ? TimeStampFileName(QDateTime::currentDateTime()) : fileName;
  QDir().mkpath(folder);
  if (folder.isEmpty() || !QDir(folder).exists()) {
    EUlvekException error({folder}, Err_invalid_name, GetAllData(), preview.Owner);
    error.Log();
    error.Show();
    return false;
  }
  options.OutputFile = IncludeTrailingDelimiter(folder) + name;
  options.FreeOnTerminate = true;
  options.Title = preview.Title;
  options.Subtitle = preview.Subtitle;
  options.LogoFile = preview.LogoFile;
  options.WatermarkFile = preview.WatermarkFile;
  preview.Options = options;
  return true;
}

void ExportPreview(TPreview& preview, TPreviewOutput output, const TReportProgressCallback& progress, QString& fileName,
                   const TExportDoneCallback& done) {
  TPreviewOptions options = preview.Options;
  options.OutputFile = UniqueFilePath(options.OutputFile + PreviewOutputExtension(output));
  preview.Options = options;
  fileName = options.OutputFile;

  // the progress belongs to this export: the callback goes with it, never
  // into process-wide state (the web server exports several at once)
  SetCurrentReportIndex(-1);
  bool success = false;
  try {
    if (preview.ReplaceFileMarks) {
      TPreviewOptions filled = options;
      TSeam<IFilePlaceholders>::Get()->ReplaceFilePlaceholder(preview.GetWorkbook(), options, filled);
      options = filled;
      preview.Options = options;
    }
    switch (output) {
      case TPreviewOutput::pfPdf:
      case TPreviewOutput::pfHTML: preview.ExportTo(options.OutputFile, output, options, 1, progress); break;
      case TPreviewOutput::pfPrinter:
        preview.ExportTo(options.OutputFile, output, options, 1, progress);
        fileName = QStringLiteral("PRINT");
        break;
      case TPreviewOutput::pfExcel:
      case TPreviewOutput::pfXML:
      case TPreviewOutput::pfJson:
      case TPreviewOutput::pfTxt: preview.ExportWorkbook(options.OutputFile, output); break;
      default: break;  // an unknown kind writes nothing
    }
    success = true;
  } catch (...) {
    if (done) done(false, fileName);
    throw;
  }
  if (done) done(success, fileName);
}

// --- legislation texts ---

THtmlElement FindFirstElement(const QString& html, const QString& tag, const QString& className) {
  const std::vector<TTag> tags = ScanTags(html);
  for (size_t k = 0; k < tags.size(); ++k) {
    const TTag& t = tags[k];
    if (!t.Closing && t.Name == tag && HasClass(t, className))
      return ElementOf(html, t, ElementEnd(tags, k, html.size()));
  }
  return {};
}

std::vector<THtmlElement> FindEmptyElements(const QString& html, const QString& tag) {
  std::vector<THtmlElement> result;
  for (const TTag& t : ScanTags(html))
    if (!t.Closing && t.Name == tag) result.push_back(ElementOf(html, t, t.End));
  return result;
}

QString PrepareLegislationHtml(const QString& html, const TLegislationImages& images) {
  QString text = html;
  const THtmlElement info = FindFirstElement(html, QStringLiteral("p"), QStringLiteral("finfo"));
  if (!info.OuterHtml.isEmpty()) {
    const qsizetype at = text.indexOf(info.OuterHtml);
    if (at >= 0) text.remove(at, info.OuterHtml.size());
  }
  for (const THtmlElement& image : FindEmptyElements(html, QStringLiteral("img"))) {
    const QString src = image.Attributes.value(QStringLiteral("src"));
    if (!src.contains(QLatin1String("http"))) continue;
    auto it = images.constFind(src);
    if (it == images.constEnd()) continue;
    const QString tag = ImageTag(it->toStdString(), image.Attributes.value(QStringLiteral("width")),
                                 image.Attributes.value(QStringLiteral("height")), QStringLiteral("jpg"));
    // identical elements: each pass takes the first one still left
    const qsizetype at = text.indexOf(image.OuterHtml);
    if (at >= 0) text.replace(at, image.OuterHtml.size(), tag);
  }
  return text;
}

void LegislationHtmlToPdf(QObject* legislationWindow, const QString& html, const TLegislationImages& images,
                          QByteArray& result, bool landscape, const QString& fileName,
                          const TMessageTargetPtr& progressWindow, TAllData* allData) {
  // the text is measured as on a screen of the layout resolution
  QImage layoutDevice(1, 1, QImage::Format_RGB32);
  layoutDevice.setDotsPerMeterX(qRound(LayoutDpi / 0.0254));
  layoutDevice.setDotsPerMeterY(qRound(LayoutDpi / 0.0254));
  std::unique_ptr<QTextDocument> doc;
  std::unique_ptr<QIODevice> output;
  try {
    const QString text = PrepareLegislationHtml(html, images);
    Progress(progressWindow, pkProgress, 10);

    if (fileName.isEmpty()) {
      output = std::make_unique<QBuffer>();
    } else {
      output = std::make_unique<QFile>(fileName);
    }
    if (!output->open(QIODevice::WriteOnly))
      throw EUlvekException({fileName}, Err_File_used, allData, legislationWindow);
    Progress(progressWindow, pkStarted, 10);

    // the document belongs to the legislation window while it is converted
    QObject* owner =
        legislationWindow && legislationWindow->thread() == QThread::currentThread() ? legislationWindow : nullptr;
    doc = std::make_unique<TEmbeddedImagesDocument>(owner);
    doc->documentLayout()->setPaintDevice(&layoutDevice);
    QPdfWriter writer(output.get());
    writer.setCreator(QStringLiteral("Ulvek"));
    writer.setResolution(300);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(PageMarginMm, PageMarginMm, PageMarginMm, PageMarginMm), QPageLayout::Millimeter));
    const QString footer = GetCopyrightText(allData);
    Progress(progressWindow, pkProgress, 30);

    doc->setHtml(text);
    Progress(progressWindow, pkProgress, 40);

    RenderPdf(*doc, writer, footer);
    Progress(progressWindow, pkProgress, 70);

    output->close();
    if (fileName.isEmpty()) {
      result = static_cast<QBuffer*>(output.get())->data();
    } else {
      result = fileName.toUtf8();
    }
  } catch (...) {
    doc.reset();
    output.reset();
    Progress(progressWindow, pkFinished, 100);
    throw;
  }
  doc.reset();
  output.reset();
  Progress(progressWindow, pkFinished, 100);
}

}  // namespace ulvek
