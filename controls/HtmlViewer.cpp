#include "controls/HtmlViewer.h"

#include <QPalette>

#include "controls/Colors.h"

namespace ulvek {

THtmlViewer::THtmlViewer(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { emit HotSpotClick(url.toString()); });
}

void THtmlViewer::ApplyDefaults() {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(DefBackground));
  pal.setColor(QPalette::Text, ToQColor(DefFontColor));
  pal.setColor(QPalette::Link, ToQColor(DefHotSpotColor));
  pal.setColor(QPalette::LinkVisited, ToQColor(DefVisitedLinkColor));
  setPalette(pal);
  if (!DefFontName.isEmpty()) {
    QFont f = font();
    f.setFamily(DefFontName);
    setFont(f);
    document()->setDefaultFont(f);
  }
  // Links take the hot-spot colour unless the page sets its own.
  document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(ToQColor(DefHotSpotColor).name()));
}

void THtmlViewer::LoadFromString(const QString& html) {
  html_ = html;
  ApplyDefaults();
  setHtml(html);
}

}  // namespace ulvek
