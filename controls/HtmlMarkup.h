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
//   <BR>  line break; <C> ... </C> centred and <R> ... </R> right-aligned lines
// Line breaks in the text are kept, and so are runs of spaces. Anything else
// that looks like a tag is shown as text.

#include <QString>

namespace ulvek {

// Converts label markup to Qt rich text; glyph icons are sized for the PPI and
// drawn in the text colour ("#RRGGBB") unless the markup gives them a colour.
QString HtmlLabelToRichText(const QString& markup, int ppi = 96, const QString& textColor = QStringLiteral("#000000"));
// A colour of the markup (#RRGGBB, $BBGGRR, a decimal number, a cl name) as "#RRGGBB"; empty when unknown.
QString MarkupColorToHtml(const QString& value);
// The visible text of label markup, tags removed.
QString StripLabelMarkup(const QString& markup);

}  // namespace ulvek
