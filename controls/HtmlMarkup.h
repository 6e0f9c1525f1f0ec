#pragma once
// The small markup of the program's HTML labels, turned into Qt rich text in
// one place. Tags, upper or lower case:
//   <b> <i> <u> <s>            bold, italic, underline, strike-out
//   <FN:family> ... </FN>       font family; in the icon fonts every glyph of
//                               the glyph table becomes its icon
//   <FS:points> ... </FS>       font size in points
//   <FC:colour> ... </FC>       text colour, <BC:colour> ... </BC> background;
//                               a colour is #RRGGBB, $BBGGRR, a decimal
//                               colour number (BBGGRR) or a cl name
//   <LS:pixels> ... </LS>       extra space between the lines of a block
//   <A:target> / <a href="target"> ... </A>   a link
//   <T:pixels>                  a step of about that many pixels to the right
//   <BR>  line break; <C> ... </C> centred and <R> ... </R> right-aligned lines
// Line breaks in the text are kept, and so are runs of spaces. Anything else
// that looks like a tag is shown as text.

#include <QString>
#include <vector>

namespace ulvek {

// Converts label markup to Qt rich text; glyph icons are sized for the PPI and
// drawn in the text colour ("#RRGGBB") unless the markup gives them a colour.
QString HtmlLabelToRichText(const QString& markup, int ppi = 96, const QString& textColor = QStringLiteral("#000000"));
// A colour of the markup (#RRGGBB, $BBGGRR, a decimal number, a cl name) as "#RRGGBB"; empty when unknown.
QString MarkupColorToHtml(const QString& value);
// Markup that is one run of plain text in one style: only <FS>, <FC>, <FN>,
// <b>, <i>, <u> and <s> opened before the text and closed after it in
// reverse order, a text with no tag, entity or line break, no icon font.
// Such a label needs no rich-text parse.
struct TUniformLabelRun {
  QString Text, Family, Color;  // colour as "#rrggbb", empty: the label's
  double Points = 0;            // 0: the label's font size
  bool Bold = false, Italic = false, Underline = false, Strike = false;
};
bool ReadUniformLabelRun(const QString& markup, TUniformLabelRun& run);
// Markup that is such runs joined by <br> (a heading over its text), one run
// per line; false for anything else, also for a single run or an empty line.
bool ReadUniformLabelLines(const QString& markup, std::vector<TUniformLabelRun>& lines);
// The visible text of label markup, tags removed.
QString StripLabelMarkup(const QString& markup);

}  // namespace ulvek
