#pragma once
// The HTML of the home screen's news and chat panels, the new-version label
// and the comparison of version texts. Every text that comes from a row is
// escaped before it goes into a page; only http and https addresses become
// links, each ending at the next blank.

#include <QString>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// Compares two version texts ("2.0.63") by their numeric parts from the left,
// a missing part counting as 0: -1, 0 or 1. Each part is read from its leading
// digits.
int CompareVersions(const QString& a, const QString& b);
// True when a version text holds at least one digit.
bool IsVersionText(const QString& text);
// True when newest is a version above current (both readable).
bool IsNewerVersion(const QString& current, const QString& newest);

// True for an http or https address (the only links the home pages open).
bool IsWebLink(const QString& target);

// A row text as HTML: escaped, http and https addresses that start at the
// beginning or after a blank made links up to the next blank; with emoticons
// (the chat) every character outside the basic plane and the smileys ":-)",
// ":-(", ":P", ";-)", ";)" and ":D" shown as emoji in a "smile" span.
QString MessageTextToHtml(const QString& text, bool emoticons);

// One row of the news or the chat: when (already formatted), headline or
// user, and the text.
struct THomeRow {
  QString When;
  QString Title;
  QString Text;
};

// The whole news page (font size in pixels, colours of the theme).
QString BuildNewsHtml(const std::vector<THomeRow>& rows, int size, TColor headerColor, TColor linkColor);
// The whole chat page (the texts with emoticons, in italics).
QString BuildChatHtml(const std::vector<THomeRow>& rows, int size, TColor headerColor, TColor linkColor);

// The label markup announcing a newer version: the translation holds three
// "%" placeholders (the version, the start and the end of the link "webdl").
QString VersionLabelHtml(const QString& translation, TColor fontColor, const QString& newest);

}  // namespace ulvek
