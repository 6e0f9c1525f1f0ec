#include "controls/HtmlLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/HtmlMarkup.h"

namespace ulvek {

namespace {

// Supplies the glyph icons ("glyph:family/codepoint/RRGGBB/size").
class TLabelDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl& url) override {
    if (type == QTextDocument::ImageResource && url.scheme() == QLatin1String("glyph")) {
      const QStringList parts = url.toString(QUrl::RemoveScheme).split('/');
      if (parts.size() == 4) {
        bool ok1 = false, ok2 = false;
        const uint cp = parts[1].toUInt(&ok1, 16);
        const int size = parts[3].toInt(&ok2);
        if (ok1 && ok2) {
          // Rendered at twice the size so the icon stays sharp on dense screens.
          QImage img = RenderGlyph(parts[0], cp, QColor("#" + parts[2]), 2 * size);
          img.setDevicePixelRatio(2.0);
          return img;
        }
      }
      return QImage();
    }
    return QTextDocument::loadResource(type, url);
  }
};

// The character format of one uniform run over the label's text colour.
QTextCharFormat UniformRunFormat(const TUniformLabelRun& run, const QString& textColor) {
  QTextCharFormat format;
  QFont runFont;
  if (!run.Family.isEmpty()) runFont.setFamilies({run.Family});
  if (run.Points > 0) runFont.setPointSizeF(run.Points);
  if (run.Bold) runFont.setWeight(QFont::Bold);
  if (run.Italic) runFont.setItalic(true);
  if (run.Underline) runFont.setUnderline(true);
  if (run.Strike) runFont.setStrikeOut(true);
  format.setFont(runFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
  format.setForeground(QColor(run.Color.isEmpty() ? textColor : run.Color));
  return format;
}

}  // namespace

THtmlLabel::THtmlLabel(QWidget* parent) : QWidget(parent), doc_(std::make_unique<TLabelDocument>()) {
  setMouseTracking(true);
  doc_->setDocumentMargin(0);
  // a label's text is never edited: no undo steps to keep
  doc_->setUndoRedoEnabled(false);
  Rebuild();
}

void THtmlLabel::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0 && rebuildPending_) Rebuild();
}

THtmlLabel::~THtmlLabel() = default;

void THtmlLabel::SetText(const QString& markup) {
  if (markup == text_) return;
  text_ = markup;
  Rebuild();
}

void THtmlLabel::SetAutoWidth(bool on) {
  if (on == autoWidth_) return;
  autoWidth_ = on;
  Rebuild();
}

void THtmlLabel::SetAutoHeight(bool on) {
  if (on == autoHeight_) return;
  autoHeight_ = on;
  Rebuild();
}

void THtmlLabel::SetBorders(const QMargins& borders) {
  if (borders == borders_) return;
  borders_ = borders;
  Rebuild();
}

void THtmlLabel::SetAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Rebuild();
}

void THtmlLabel::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void THtmlLabel::SetLinkColor(TColor color) {
  if (color == linkColor_) return;
  linkColor_ = color;
  Rebuild();
}

void THtmlLabel::SetFontColor(TColor color) {
  if (color == fontColor_) return;
  fontColor_ = color;
  Rebuild();
}

void THtmlLabel::SetFontPixelSize(int px) {
  QFont f = font();
  f.setPixelSize(px);
  setFont(f);
}

void THtmlLabel::Rebuild() {
  if (updating_ > 0) {
    rebuildPending_ = true;
    return;
  }
  rebuildPending_ = false;
  // a disabled label shows its text, links and glyphs in the grey text colour
  const QString text = ColorToHTML(ResolveSysColor(isEnabled() ? fontColor_ : clGrayText));
  const QString link = isEnabled() ? ColorToHTML(ResolveSysColor(linkColor_)) : text;
  const QString style = QStringLiteral("a { color: %1; } body { color: %2; }").arg(link, text);
  // the markup and the PPI of its glyphs: what the document is built from
  const QString source = QString::number(GetControlPPI(this)) + QLatin1Char('\n') + text_;
  // Parsing the markup is the dear part: only a new text or new colours
  // parse it again (a status bar sets its panels often, and a window's
  // font reaches every label of it). A new font lays the same document out
  // again: the markup sets no size relative to the label's font.
  const QFont f = font();
  if (f != doc_->defaultFont()) doc_->setDefaultFont(f);
  QTextOption opt = doc_->defaultTextOption();
  const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
  if (opt.alignment() != horizontal) {
    opt.setAlignment(horizontal);
    doc_->setDefaultTextOption(opt);
  }
  // the width first: the new content is laid out once, at its final width
  const double textWidth = autoWidth_ ? -1.0 : std::max(0, width() - borders_.left() - borders_.right());
  if (doc_->textWidth() != textWidth) doc_->setTextWidth(textWidth);
  if (!built_ || source != builtHtml_ || style != builtStyle_) {
    TUniformLabelRun run;
    std::vector<TUniformLabelRun> lines;
    if (!text_.isEmpty() && ReadUniformLabelRun(text_, run)) {
      // one run in one style: the text and its format, as the rich text
      // would give them, without a parse, and laid out once
      const QTextCharFormat format = UniformRunFormat(run, text);
      QTextCursor all(doc_.get());
      all.beginEditBlock();
      all.select(QTextCursor::Document);
      all.removeSelectedText();
      all.setBlockCharFormat(format);
      all.insertText(run.Text, format);
      all.endEditBlock();
    } else if (!text_.isEmpty() && ReadUniformLabelLines(text_, lines)) {
      // such runs on lines of their own (a heading over its text): the line
      // breaks in the paragraph's own format, as the rich text has them
      QTextCharFormat paragraph;
      paragraph.setForeground(QColor(text));
      QTextCursor all(doc_.get());
      all.beginEditBlock();
      all.select(QTextCursor::Document);
      all.removeSelectedText();
      all.setBlockCharFormat(paragraph);
      for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) all.insertText(QString(QChar::LineSeparator), paragraph);
        all.insertText(lines[k].Text, UniformRunFormat(lines[k], text));
      }
      all.endEditBlock();
    } else {
      // an empty label keeps its empty document
      if (!text_.isEmpty() || !doc_->isEmpty()) {
        doc_->setDefaultStyleSheet(style);
        doc_->setHtml("<body>" + HtmlLabelToRichText(text_, GetControlPPI(this), text) + "</body>");
      }
    }
    builtHtml_ = source;
    builtStyle_ = style;
    built_ = true;
  }
  ApplyAutoSize();
  update();
  emit TextResized();
}

void THtmlLabel::ApplyAutoSize() {
  int w = width(), h = height();
  if (autoWidth_) w = TextWidth() + borders_.left() + borders_.right();
  if (autoHeight_) h = TextHeight() + borders_.top() + borders_.bottom();
  if (w != width() || h != height()) resize(w, h);
}

int THtmlLabel::TextWidth() const { return static_cast<int>(std::ceil(doc_->idealWidth())); }

int THtmlLabel::TextHeight() const { return static_cast<int>(std::ceil(doc_->size().height())); }

QPointF THtmlLabel::DocOrigin() const {
  const double avail = height() - borders_.top() - borders_.bottom();
  double y = borders_.top();
  if (alignment_ & Qt::AlignVCenter) y += (avail - TextHeight()) / 2.0;
  else if (alignment_ & Qt::AlignBottom) y += avail - TextHeight();
  return QPointF(borders_.left(), y);
}

QString THtmlLabel::LinkAt(const QPoint& pos) const {
  return doc_->documentLayout()->anchorAt(QPointF(pos) - DocOrigin());
}

void THtmlLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (color_ != clNone) p.fillRect(rect(), ToQColor(color_));
  p.translate(DocOrigin());
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, ToQColor(isEnabled() ? fontColor_ : clGrayText));
  ctx.clip = QRectF(QPointF(0, 0) - DocOrigin(), QSizeF(size()));
  doc_->documentLayout()->draw(&p, ctx);
}

void THtmlLabel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const QString link = LinkAt(e->position().toPoint());
    if (!link.isEmpty()) {
      emit LinkClicked(link);
      return;
    }
    emit Clicked();
  }
  QWidget::mousePressEvent(e);
}

void THtmlLabel::mouseMoveEvent(QMouseEvent* e) {
  setCursor(LinkAt(e->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QWidget::mouseMoveEvent(e);
}

void THtmlLabel::resizeEvent(QResizeEvent*) {
  // while updating, the final rebuild lays the text out at the new width
  if (!autoWidth_ && updating_ == 0) {
    const double w = std::max(0, width() - borders_.left() - borders_.right());
    if (doc_->textWidth() != w) {
      doc_->setTextWidth(w);
      if (autoHeight_) ApplyAutoSize();
    }
  }
}

void THtmlLabel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange || e->type() == QEvent::EnabledChange) Rebuild();
  QWidget::changeEvent(e);
}

}  // namespace ulvek
