#pragma once
// Small HTML fragments and escaping for report and label texts.

#include <QString>
#include <QStringList>
#include <string>

namespace ulvek {

// "&", "<", ">", the double quote and the apostrophe become entities; a CR LF pair becomes "<br/>".
QString HTMLEscape(const QString& text);
// The reverse in one pass: "&amp;lt;" gives "&lt;", not "<".
QString HTMLUnescape(const QString& text);

// No tag: the text alone; else "<tag name=\"value\">text</tag>" (without the
// attribute when its name is empty).
std::string HTMLTagUTF8(const std::string& text, const std::string& tag, const std::string& attrName = {},
                        const std::string& attrValue = {});
QString HTMLTagText(const std::string& text, const std::string& tag, const std::string& attrName = {},
                    const std::string& attrValue = {});
QString HTMLTagOfStrings(const QString& text, const QString& tag, const QString& attrName = {},
                         const QString& attrValue = {});

// Appends "<tag " + each attribute after a blank + ">" + text (+ "</tag>" when
// closing) to result; with no tag, result becomes the text.
void HTMLElement(const QString& text, const QString& tag, bool close, QString& result,
                 const QStringList& attributes = {});

// Removes every "<" with everything up to the next ">"; a "<" without a ">"
// after it is kept with the rest of the text.
QString StripHTMLTags(const QString& text);
std::string StripHTMLTagsUTF8(const std::string& text);

// The text between the end of the first opening tag of that name (found
// without regard to case) and the next "<"; the whole input when there is no
// such tag or it is not closed.
QString HTMLTagContent(const QString& text, const QString& tag);

}  // namespace ulvek
