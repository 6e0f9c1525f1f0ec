#pragma once
// The HTML viewer of message dialogs and message tables: a read-only rich
// text view with default colours and font that the theme sets. Links never
// open by themselves: a click is reported as HotSpotClick and the form
// decides (through the one safe opener).

#include <QTextBrowser>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The page with what Qt's rich text would drop written in forms it reads:
// the "border" shorthand as border-width, border-style and border-color,
// and a percentage width in the style of a table or cell as its width
// attribute.
QString RichTextCompatibleHtml(const QString& html);

class THtmlViewer : public QTextBrowser {
  Q_OBJECT
 public:
  explicit THtmlViewer(QWidget* parent = nullptr);

  TColor DefBackground = 0xFFFFFF;
  TColor DefFontColor = 0;
  TColor DefHotSpotColor = 0xFF0000;
  TColor DefVisitedLinkColor = 0x800080;
  TColor DefOverLinkColor = 0xFF0000;
  QString DefFontName;

  // Shows the HTML text with the default colours and font.
  void LoadFromString(const QString& html);
  QString Html() const { return html_; }
  // Re-applies the default colours and font to the text shown.
  void ApplyDefaults();

 signals:
  void HotSpotClick(const QString& target);

 private:
  QString html_;
};

}  // namespace ulvek
