/*
 * Computes the texts, row positions, pane document and file commands of an item's composition from
 * the values passed in, sharing no state between calls. The page count, free-row search, totals
 * and pane document treat a record whose ID is not above 0 as an empty row. Deleting a sheet file
 * has two steps: one function decides on the command, the other writes it into the upload list in
 * place.
 */
#include "editors/ItemCompositionRules.h"

#include <QRegularExpression>
#include <algorithm>
#include <string>

#include "controls/EditTypes.h"
#include "data/text/Utf8Qt.h"
#include "platform/Rounding.h"

namespace ulvek {

int CompositionPageCount(const TItemInfoRecords& components) {
  // Counts filled records, not list positions, so gaps do not add pages: 11 filled give 1 page, 12
  // give 2.
  const auto filled = std::count_if(components.begin(), components.end(), [](const TItemInfoRecord& r) { return r.ID > 0; });
  return static_cast<int>(filled) / kComponentsPerPage + 1;
}

QString CompositionTabCaption(int page) {
  return QStringLiteral("%1 - %2").arg(page * kComponentsPerPage + 1).arg(page * kComponentsPerPage + kComponentsPerPage);
}

// The scan starts at list position 0. Without a gap the result equals the list's size, one past
// the last record, so the list must grow before that position is used.
int FirstFreeComponentPosition(const TItemInfoRecords& components) {
  for (size_t k = 0; k < components.size(); ++k)
    if (components[k].ID <= 0) return static_cast<int>(k);
  return static_cast<int>(components.size());
}

QString TotalConcentrationCaption(const QString& storedCaption, const TItemInfoRecords& components,
                                  const TFormatSettings& formats) {
  double lower = 0, upper = 0;
  for (const TItemInfoRecord& r : components) {
    if (r.ID <= 0) continue;
    lower += r.ConcFrom;
    upper += r.ConcTo;
  }
  if (lower == 0 && upper == 0) return storedCaption;
  // The sums are rounded, not the single bounds: lower bounds 10.4 and 4.4 give 14.8 and show as
  // 15. The rounded texts are then compared, so sums of 24.8 and 25.2 show one value, "25 %".
  const QString low = EditNumberText(static_cast<double>(RoundHalfEven(lower)), formats);
  const QString high = EditNumberText(static_cast<double>(RoundHalfEven(upper)), formats);
  const QString total = low == high ? high + QStringLiteral(" %") : low + QLatin1Char('-') + high + QStringLiteral(" %");
  QString caption = storedCaption;
  return caption.replace(QLatin1Char('%'), total);
}

QString ComponentConcentrationText(const TItemInfoRecord& record, const TFormatSettings& formats) {
  return Utf8ToQ(ConcentrationText(record, formats, " - "));
}

RawUTF8 StoredConcentrationOfEdit(const QString& text, const TFormatSettings& formats) {
  // With a decimal comma "10,5 - 20" becomes "10.5-20".
  QString t = text;
  t.remove(QLatin1Char(' '));
  if (formats.DecimalSeparator != '.') t.replace(QLatin1Char(formats.DecimalSeparator), QLatin1Char('.'));
  return QToUtf8(t);
}

QString ComponentRowIconCode(const TItemInfoRecord& record) {
  // Annex hazard codes set both flags and give "DNGADNGO"; an annex class number alone gives
  // "DNGA", dossier codes alone "DNGO".
  const bool annex = !record.Annex.classno.empty() || !record.Annex.h.empty();
  const bool codes = !record.Annex.h.empty() || !record.Dossier.h.empty() || !record.StudyDossier.h.empty();
  QString code;
  if (annex) code += QStringLiteral("DNGA");
  if (codes) code += QStringLiteral("DNGO");
  return code.isEmpty() ? QStringLiteral("dnge") : code;
}

QString DuplicateComponentText(const RawUTF8& ec, const RawUTF8& cas, const RawUTF8& index) {
  // One arg call fills all three places in a single pass, so a "%2" inside a value is not taken
  // for a place.
  return QStringLiteral("ES: %1\r\nCAS: %2\r\nIndex: %3").arg(Utf8ToQ(ec), Utf8ToQ(cas), Utf8ToQ(index));
}

nlohmann::ordered_json ComponentHtmlDocument(const TItemInfoRecords& components, int selected,
                                             const std::function<QString(int)>& classification) {
  using json = nlohmann::ordered_json;
  json items = json::array();
  for (size_t k = 0; k < components.size(); ++k) {
    const TItemInfoRecord& r = components[k];
    const RawUTF8 name = ItemInfoName(r);
    if (r.ID <= 0 || name.empty()) continue;
    // The number is the list position, not a running count: with positions 0 and 2 filled, the
    // items get 1 and 3.
    json item = {{"href", std::to_string(r.ID)}, {"id", static_cast<int>(k) + 1}, {"t", name}};
    const QString cl = classification ? classification(static_cast<int>(k)) : QString();
    if (!cl.isEmpty()) item["cl"] = QToUtf8(cl);
    if (static_cast<int>(k) == selected) item["a"] = 1;
    items.push_back(std::move(item));
  }
  // Runs after the loop because skipped records hide which item is last until then; k + 1 also
  // keeps an empty list from underflowing.
  for (size_t k = 0; k + 1 < items.size(); ++k) items[k]["normal"] = 1;
  return json{{"items", std::move(items)}};
}

RawUTF8 ScaleHtmlPixelSizes(const RawUTF8& html, double scale) {
  if (scale == 1.0) return html;
  // The word boundary keeps "113px" from matching as 13px. Copying into a new text in one pass
  // matters too: at scale 2, 11px becomes 22px, which a second pass would double again.
  static const QRegularExpression sizes(QStringLiteral("\\b(11|13|22|28)px"));
  QString text = Utf8ToQ(html);
  QString out;
  qsizetype last = 0;
  for (auto it = sizes.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    out += QString::number(RoundToInt(m.captured(1).toInt() * scale)) + QStringLiteral("px");
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return QToUtf8(out);
}

QString CopyEntryCaption(const QString& entry, const QString& selection) {
  // 27 characters and the three dots make exactly 30.
  const QString shown = selection.size() > 30 ? selection.left(27) + QStringLiteral("...") : selection;
  return entry + QStringLiteral("   ") + shown;
}

QString PaneSelectionText(const QString& selection) {
  QString out;
  out.reserve(selection.size());
  for (const QChar c : selection) {
    // Qt's text document marks the start and end of a frame with U+FDD0 and U+FDD1; they are not
    // text and are dropped below.
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) out += QLatin1Char('\n');
    else if (c == QChar::Nbsp) out += QLatin1Char(' ');
    else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 || c == QChar::ObjectReplacementCharacter) continue;
    else out += c;
  }
  return out.trimmed();
}

bool IsOpenableLink(const QString& href) {
  const QString h = href.trimmed().toLower();
  return h.startsWith(QLatin1String("http://")) || h.startsWith(QLatin1String("https://"));
}

RawUTF8 MixtureSharesText(const std::vector<TMixtureShare>& shares) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TMixtureShare& s : shares) list.push_back({s.Sheet, s.Content});
  return list.dump();
}

double MixtureVocSum(const std::vector<TMixtureShare>& shares,
                     const std::function<std::optional<double>(int64_t)>& vocOf) {
  // A share of 50 per cent with a VOC of 20 adds 10. Shares without a value add nothing, and the
  // rest is not scaled up for them.
  double sum = 0;
  for (const TMixtureShare& s : shares)
    if (const std::optional<double> voc = vocOf ? vocOf(s.Sheet) : std::nullopt) sum += *voc * s.Content * 0.01;
  return sum;
}

bool MixtureNamesItself(const std::vector<TMixtureShare>& shares, int64_t itemId) {
  // The id test keeps an unsaved item with id 0 from matching a share whose sheet is still 0.
  return itemId > 0 && std::any_of(shares.begin(), shares.end(), [&](const TMixtureShare& s) { return s.Sheet == itemId; });
}

TSheetFileDeletion SheetFileDeletion(const TFileUpload& uploads, int64_t rowId, int fileType, bool newItem) {
  TSheetFileDeletion d;
  if (fileType == 0 && newItem) return d;
  const int at = IndexOfUploadID(uploads, rowId);
  d.Record = true;
  d.NewEntry = at < 0;
  // A file added but not yet saved needs no deletion on the server, so its add is only withdrawn.
  d.Command = at >= 0 && uploads[static_cast<size_t>(at)].Command == ucAdd ? ucNotSent : ucDelete;
  return d;
}

void ApplySheetFileDeletion(TFileUpload& uploads, int64_t rowId, int fileType, bool newItem, const RawUTF8& file,
                            const RawUTF8& schema) {
  const TSheetFileDeletion d = SheetFileDeletion(uploads, rowId, fileType, newItem);
  if (!d.Record) return;
  if (d.NewEntry) {
    const int at = AddUploadFileName(uploads, file, ldMSDSI, rowId, ucDelete);
    uploads[static_cast<size_t>(at)].Lic = schema;
    return;
  }
  // The list has not changed since the decision and NewEntry is false, so this lookup finds the
  // same entry and the index cannot be negative.
  uploads[static_cast<size_t>(IndexOfUploadID(uploads, rowId))].Command = d.Command;
}

}  // namespace ulvek
