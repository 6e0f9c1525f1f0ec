/*
 * Searches the register files on the server for one chosen property and turns the hits into a
 * numbered, sorted table with captions and a wrapped subtitle for the preview. A kind number
 * selects an entry of a fixed table, which gives the searched column, the caption key and the pick
 * list. The picked data or typed text is first converted to the form the search takes; after the
 * request the hits are read back from the shared ldTemp table. The result rows, the captions and
 * the preview setup are separate functions, so their column order and the kind passed to them must
 * agree.
 */
#include "modules/reportdata/AllFilesReportData.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataKeys.h"
#include "server/RequestBuilders.h"

namespace ulvek {

namespace {

// Entries are found by their Kind number, not by position. Column "h" occurs twice because a
// pictogram pick is translated into hazard statements before it is searched.
constexpr TAllFilesKind kAllFilesKindTable[] = {
    {1, "h", "popup_h", ldGHSHP},
    {2, "p", "popup_p", ldGHSHP},
    {3, "class", "popup_class", ldClass},
    {4, "producer_id", "edt_producer_id", ldProducer},
    {5, "bkneed", "chck_bkneed", ldTemp},
    {6, "supplier", "edt_supplier", ldProducer},
    {7, "bl", "btn_msds", ldMSDS},
    {8, "items", "substance", ldEccs},
    {9, "adr", "btn_adr", ldAdr},
    {10, "nazev_prod", "edt_nazev_prod", ldNone},
    {11, "skupenstvi", "cmb_skupenstvi", ldState},
    {12, "lzv", "edt_lzv", ldLZV},
    {13, "h", "cmb_ghstyp", ldTemp},
    {14, "stav_pouzivani", "edt_stav_pouzivani", ldStatus},
    {15, "zpusob_skladovani", "edt_zpusob_skladovani", ldStorage},
    {16, "skl_trida", "edt_skl_trida", ldStorageClass},
    {17, "statusl", "edt_statusl", ldStatusL},
    {18, "trida_horlavosti", "edt_trida_horlavosti", ldNone},
    {19, "prod_id", "edt_prod_id", ldNone},
};

// The longest subtitle, the length it is cut to and the column it wraps at.
constexpr int kSubtitleLimit = 130;
// 126 characters plus the four of " ..." give exactly the limit of 130.
constexpr int kSubtitleCut = 126;
constexpr int kSubtitleWrap = 68;

// The picked data without its brackets ("[1]" -> "1").
RawUTF8 WithoutBrackets(const RawUTF8& data) {
  // One pair of brackets is removed, so "[1,2]" becomes "1,2"; text without both brackets is just
  // trimmed.
  RawUTF8 t = TrimUTF8(data);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = TrimUTF8(t.substr(1, t.size() - 2));
  return t;
}

QString YesNoTranslation(bool yes, const RawUTF8& language) {
  const QString text = ReportTranslation(yes ? "yes" : "no", "t", language);
  return text.isEmpty() ? QString::fromLatin1(yes ? "yes" : "no") : text;
}

// The display texts of the picked rows of a table.
QString PickedRowsText(const RawUTF8& data, LoadData table, const RawUTF8& language) {
  return FormatDataValue(data, {}, table, ReportTextLanguage(language), DesktopTextContext());
}

}  // namespace

// The pointer refers to the static table and must not be freed; an unknown kind gives nullptr,
// which callers have to check.
const TAllFilesKind* AllFilesKindInfo(int kind) {
  for (const TAllFilesKind& k : kAllFilesKindTable)
    if (k.Kind == kind) return &k;
  return nullptr;
}

LoadData AllFilesPickList(int kind) {
  const TAllFilesKind* k = AllFilesKindInfo(kind);
  return k ? k->PickList : ldNone;
}

bool AllFilesTextSearch(int kind) { return kind == kAllFilesName || kind == kAllFilesProductId; }

// Choices that are built here instead of being read from a table; other kinds get an empty list.
TJSONRows AllFilesLocalList(int kind, const RawUTF8& language) {
  TJSONRows rows;
  if (kind == kAllFilesYesNo) {
    AddKeyValue("yes", YesNoTranslation(true, language).toStdString(), rows);
    AddKeyValue("no", YesNoTranslation(false, language).toStdString(), rows);
  } else if (kind == kAllFilesPictograms) {
    for (int i = 1; i <= 9; ++i) AddKeyValue("ghs0" + std::to_string(i), "GHS 0" + std::to_string(i), rows);
  }
  return rows;
}

RawUTF8 NormalisedFlammabilityClass(const QString& text) {
  QString t = TrimText(text);
  if (t.contains(QLatin1Char('I'))) {
    while (t.endsWith(QLatin1Char('.'))) t.chop(1);
    t += QLatin1Char('.');
  }
  return t.toStdString();
}

RawUTF8 AllFilesSearchValue(int kind, const RawUTF8& data, const QString& text) {
  switch (kind) {
    // A yes keeps the data as picked, so "[1]" stays "[1]" with its brackets; anything else,
    // including an empty pick, becomes "0".
    case kAllFilesYesNo: return WithoutBrackets(data) == "1" ? data : RawUTF8("0");
    case kAllFilesName:
    case kAllFilesProductId: return text.toStdString();
    case kAllFilesPictograms: {
      // the pictograms' hazard statements
      nlohmann::ordered_json codes = nlohmann::ordered_json::array();
      for (const RawUTF8& id : PickedDataValues(data)) {
        // An id that is not a number turns into 0 and is dropped by the range check, which also
        // keeps the code at two digits.
        const int64_t n = TextToInt64Def(id, 0);
        if (n >= 1 && n <= 9) codes.push_back("GHS0" + std::to_string(n));
      }
      if (codes.empty()) return "[]";
      THGHSInfo info;
      LoadHGHSInfo(info, codes.dump(), {}, false);
      nlohmann::ordered_json statements = nlohmann::ordered_json::array();
      // Several pictograms can share a statement, so repeats are skipped; the first occurrence
      // decides the order.
      for (const RawUTF8& code : GetHCodes(info))
        if (std::find(statements.begin(), statements.end(), code) == statements.end()) statements.push_back(code);
      return statements.dump();
    }
    case kAllFilesFlammability: return NormalisedFlammabilityClass(text);
    default: return data;
  }
}

std::unique_ptr<TSQLUlvekTableDB> BuildAllFilesTable(int kind, const RawUTF8& data, const QString& text,
                                                     const TMessageTargetPtr& window, const RawUTF8& language,
                                                     const QObject* owner) {
  (void)language;
  PostProgress({}, pkStarted, 10, 100, window, WM_REPORT_PROGRESS, 0);
  const TAllFilesKind* info = AllFilesKindInfo(kind);
  // An unknown kind still returns the five columns, without rows, so the caller can use the table
  // as usual.
  if (!info) return ReportRowsResult({"ID", "n", "name", "prod_id", "nazev_prod"}, {});
  const RawUTF8 value = AllFilesSearchValue(kind, data, text);
  PostProgress({}, pkProgress, 30, 100, window, WM_REPORT_PROGRESS, 0);
  // the server leaves out these files, and those of the user's other companies itself
  std::optional<TTexts> forbidden;
  const tState* state = GetState();
  // The list stays unset for a user without companies, whereas with companies it is set even when
  // no file is forbidden. The request can therefore tell "no list" from "empty list".
  if (state && !state->GetActiveUser().Companies.empty()) {
    forbidden.emplace();
    for (const TReportFile& f : ForbiddenRegisterFiles()) forbidden->push_back(f.FileName);
  }
  // Must run before ldTemp is read below: the return value just tells whether the search
  // succeeded, and the rows come from that table.
  const bool found = RequestSearchFiles(owner, info->Column, value, forbidden, AllFilesTextSearch(kind) ? 1 : 0);
  PostProgress({}, pkFinished, 30, 100, window, WM_REPORT_PROGRESS, 0);
  TAllData* all = GetAllData();
  const auto temp = all ? all->GetShared(ldTemp) : nullptr;
  std::vector<std::optional<std::string>> cells;
  if (found && temp) {
    std::unique_ptr<TSQLUlvekTableDB> rows;
    try {
      rows = temp->Select({}, "", 0, {"n", "name", "prod_id", "nazev_prod"}, {});
    } catch (const std::exception&) {
      // A failed select leaves rows null, the loop below is then skipped and the report comes out
      // empty instead of throwing.
      rows.reset();
    }
    struct THit {
      std::string n, name, prodId, nazev;
    };
    std::vector<THit> hits;
    // Data rows count from 1 up to and including RowCount().
    for (int r = 1; rows && r <= rows->RowCount(); ++r)
      hits.push_back({std::string(rows->GetU(r, "n")), std::string(rows->GetU(r, "name")),
                      std::string(rows->GetU(r, "prod_id")), std::string(rows->GetU(r, "nazev_prod"))});
    // ordered by company, file and name, case ignored
    const auto lower = [](const std::string& s) { return QString::fromStdString(s).toLower(); };
    // prod_id is not part of the key; hits equal in company, file and name keep the order they had
    // in ldTemp.
    std::stable_sort(hits.begin(), hits.end(), [&](const THit& a, const THit& b) {
      const QString ka[] = {lower(a.n), lower(a.name), lower(a.nazev)};
      const QString kb[] = {lower(b.n), lower(b.name), lower(b.nazev)};
      return std::lexicographical_compare(std::begin(ka), std::end(ka), std::begin(kb), std::end(kb));
    });
    // Numbered after sorting, so the IDs run 1, 2, 3 in the order shown.
    int64_t number = 0;
    for (THit& h : hits) {
      // The cells form one flat list, five per hit in the order of the column names passed below;
      // two hits give ten cells. Adding or moving a column means changing both places.
      cells.emplace_back(std::to_string(++number));
      cells.emplace_back(std::move(h.n));
      cells.emplace_back(std::move(h.name));
      cells.emplace_back(std::move(h.prodId));
      cells.emplace_back(std::move(h.nazev));
    }
  }
  return ReportRowsResult({"ID", "n", "name", "prod_id", "nazev_prod"}, std::move(cells));
}

// Four captions for the five table columns: ID gets none. Their order matches the widths set in
// SetupAllFilesPreview.
QStringList BuildAllFilesCaptions(const RawUTF8& language) {
  const TColumnsInfo items = ReportColumnList("table", language);
  QString company = ReportTranslation("btn_company", "t", language);
  QString file = ReportTranslation("btn_file", "t", language);
  return {company.isEmpty() ? QStringLiteral("btn_company") : company,
          file.isEmpty() ? QStringLiteral("btn_file") : file, ReportColumnCaption(items, "prod_id"),
          ReportColumnCaption(items, "nazev_prod")};
}

QString AllFilesSubtitle(const QString& text) {
  QString t = text;
  if (t.size() > kSubtitleLimit) t = t.left(kSubtitleCut) + QStringLiteral(" ...");
  // wrapped after the last comma that keeps a line within the column
  QString out;
  int lineStart = 0, lastBreak = -1;
  for (int i = 0; i < t.size(); ++i) {
    // Recorded before the length test, so a comma at the current position can end the line. With
    // commas at 40 and 80 in 100 characters, position 68 breaks after the first one and the rest
    // fits on line two. If the first comma is at 90, the line runs on to there.
    if (t[i] == QLatin1Char(',')) lastBreak = i + 1;
    if (i - lineStart >= kSubtitleWrap && lastBreak > lineStart) {
      out += t.mid(lineStart, lastBreak - lineStart).trimmed() + QStringLiteral("\r\n");
      lineStart = lastBreak;
      while (lineStart < t.size() && t[lineStart] == QLatin1Char(' ')) ++lineStart;
      // The break used was the latest comma seen, so none lies between the new line start and the
      // current position, and the scan need not go back.
      lastBreak = -1;
    }
  }
  out += t.mid(lineStart);
  return out;
}

void SetupAllFilesPreview(TReportPreview& preview, int kind, const RawUTF8& data, const RawUTF8& language,
                          const QString& text) {
  preview.Title = ReportTranslation("btn_reportallfiles", "t", language);
  const TAllFilesKind* info = AllFilesKindInfo(kind);
  QString shown = text;
  switch (kind) {
    case 3:
      // With EnClass set, the text handed in by the caller is shown unchanged.
      if (!GetDataKeyContext().EnClass) shown = PickedRowsText(data, ldClass, language);
      break;
    case kAllFilesYesNo: shown = YesNoTranslation(WithoutBrackets(data) == "1", language); break;
    case 8:
    case 9:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
      if (info) shown = PickedRowsText(data, info->PickList, language);
      break;
    default: break;
  }
  QString caption = info ? ReportTranslation(info->CaptionKey, "t", language) : QString();
  if (caption.isEmpty() && info) caption = QString::fromLatin1(info->CaptionKey);
  preview.Subtitle = AllFilesSubtitle(caption + QStringLiteral(": ") + shown);
  // One width per caption, adding up to 100.
  preview.ColumnWidths = {24, 24, 12, 40};
  preview.ColumnAligns = {0, 0, 0, 0};
}

}  // namespace ulvek
