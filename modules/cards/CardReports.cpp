/*
 * Fills a report preview with one sheet per record of a card document. Both public preview
 * functions run FillCards, which loads the template, then for each record reopens it, picks a
 * template sheet, hands over values, pictures and the H and P rows, and runs the report into the
 * shared workbook. The preview object carries the state between these steps, so values and records
 * have to be set before RunReport. An error ends the loop, but the closing cleanup still runs.
 * CardContentSize and EmergencyCardScale choose the print scale of the emergency cards.
 */
#include "modules/cards/CardReports.h"

#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "data/base/ThreadMessages.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "modules/transport/CMRReports.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/PageUtils.h"
#include "reports/template/DataTable.h"
#include "server/RecordDocuments.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Card margins in inches: left, top, right, bottom, header, footer.
constexpr TPageMargins kCardMargins = {0.13, 0, 0.13, 0.12, 0, 0};
// Start value of the scale; it stays in force until a card of size 10 or more appears.
constexpr int kFirstEmergencyScale = 66;

QString CardText(const json& doc, std::string_view name) {
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  return m ? ReportMemberText(*m) : QString();
}

// Takes the member as an array or as a string that holds one, such as ["H225"]. A missing member,
// unreadable text or another type gives an empty list.
QStringList CardList(const json& doc, std::string_view name) {
  QStringList out;
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  if (!m) return out;
  const json a = m->is_string() ? ParseJSONOrNull(m->get<std::string>()) : *m;
  if (!a.is_array()) return out;
  for (const json& v : a) out << ReportMemberText(v);
  return out;
}

void FillCards(TReportPreview& p, const TJSONData& document, const QString& templatePath, const QString& title,
               bool emergency) {
  const QString reportName = emergency ? QStringLiteral("CreateESafetyCardPreview")
                                       : QStringLiteral("CreateSafetyCardPreview");
  p.ReportProgress({}, pkStarted, 100, 1);
  // the card's logo comes from the document
  p.LogoFile.clear();
  p.HasLogo = false;
  p.Title = title.trimmed();
  p.SheetNames.clear();
  const int count = document.Count();
  // The title stands in for each name until that card's sheet is made, so cards after an error
  // keep it.
  for (int i = 0; i < count; ++i) p.SheetNames << p.Title;
  p.LoadTemplate(templatePath);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templatePath), reportName, true);
  } else if (count == 0) {
    p.ReportError(QString::fromUtf8(kNoDataMessage), reportName, true);
  } else {
    json all = json::array();
    for (const TJSONDataRecord& r : document.Records) all.push_back(r.Document);
    // The replace handler substitutes invalid UTF-8, where the default one would throw. Parsing
    // the text again turns the ordered records into the plain json type handed to RunReport.
    const nlohmann::json errorData =
        ParseJson<nlohmann::json>(all.dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
    TTextContext text = DesktopTextContext();
    text.Language = p.Language;
    // Both values live outside the loop, so the scale can only fall from card to card: sizes 5, 12
    // and 3 print at 66, 62 and 62.
    int scale = kFirstEmergencyScale, largest = 0;
    for (int i = 0; i < count && !p.HasError; ++i) {
      const json& doc = document.Records[static_cast<size_t>(i)].Document;
      const QString product = CardText(doc, "nazev_prod");
      p.ReportProgress(product, pkProgress, count, i + 1);
      p.OpenTemplate();
      if (!p.TemplateWorkbook || !p.Report) break;
      for (const char* f : {"OfList", "OfSimpleList", "UpperCase", "JV", "OfLDList"})
        RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
      TWorkbook& tw = *p.TemplateWorkbook;
      // a template with one sheet (the emergency card) serves every category
      const int sheet = std::min(std::clamp(CardText(doc, "template").toInt(), 0, 1), std::max(0, tw.SheetCount() - 1));
      tw.ActiveSheet = sheet;
      SetReportHeader(tw, QString(), p.Subtitle, false, p.LogoFile, p.LogoLayout);
      const int fitTall = !emergency && sheet == 0 ? 1 : -1;
      SetReportFooter(tw, 1, p.PageText, true, false, 0, false, fitTall, kCardMargins, p.OfText,
                      ReportFooterTexts(p.AllData()));
      // A fixed scale has no effect while fit-to-page is on, so this comes after the footer setup
      // and switches it off first.
      if (emergency) {
        largest = std::max(largest, CardContentSize(document, i));
        scale = EmergencyCardScale(largest, scale);
        if (TWorksheet* ws = tw.Active()) {
          ws->PageSetup.FitToPage = false;
          ws->PageSetup.Scale = scale;
        }
      }
      // Keys that begin with img, in upper or lower case, go in as pictures. Outside the emergency
      // card, logo is not set as a plain value; its picture is set as imglogo for both kinds.
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key.startsWith(QLatin1String("img"), Qt::CaseInsensitive)) {
          p.SetImageValue(key, ReportMemberText(it.value()), {});
        } else if (emergency || key.compare(QLatin1String("logo"), Qt::CaseInsensitive) != 0) {
          p.Report->SetValue(key, ReportMemberText(it.value()));
        }
      }
      const QStringList h = CardList(doc, "h"), htext = CardList(doc, "htext");
      const QStringList pc = CardList(doc, "p"), ptext = CardList(doc, "ptext");
      p.Records.clear();
      // value(k) gives an empty text past the end of the list, so a code without a text still gets
      // its row. The numbers 1 and 2 keep H and P rows apart.
      for (int k = 0; k < h.size(); ++k) p.AddRecord(1, {h[k], htext.value(k)});
      for (int k = 0; k < pc.size(); ++k) p.AddRecord(2, {pc[k], ptext.value(k)});
      p.HandRecords();
      if (emergency) {
        QStringList hfull, pfull;
        for (int k = 0; k < h.size(); ++k) hfull << h[k] + QLatin1Char(' ') + htext.value(k);
        for (int k = 0; k < pc.size(); ++k) pfull << pc[k] + QLatin1Char(' ') + ptext.value(k);
        p.Report->SetValue(QStringLiteral("hlist"), htext.join(QStringLiteral("<br>")));
        p.Report->SetValue(QStringLiteral("plist"), ptext.join(QStringLiteral("<br>")));
        p.Report->SetValue(QStringLiteral("hfulllist"), hfull.join(QStringLiteral("<br>")));
        p.Report->SetValue(QStringLiteral("pfulllist"), pfull.join(QStringLiteral("<br>")));
      }
      const QString logo = CardText(doc, "logo");
      if (!logo.isEmpty()) p.SetImageValue(QStringLiteral("imglogo"), {}, logo);
      // The sheet index counts from 0 and this list from 1; the number RunReport returns is
      // likewise lowered by 1 for ActiveSheet.
      const std::vector<int> sheets = {sheet + 1};
      p.Workbook->ActiveSheet = p.RunReport(reportName, &errorData, nullptr, &sheets, true, i) - 1;
      if (!p.HasError) {
        const QString name = MakeValidSheetName(product, p.Workbook.get(), QLatin1Char('_'));
        SetSheetNameSafe(name, *p.Workbook, QLatin1Char('_'));
        // Read back from the workbook, so the list holds the name in place even where it differs
        // from the product name.
        if (i < p.SheetNames.size()) p.SheetNames[i] = p.Workbook->Active() ? p.Workbook->Active()->Name() : name;
      }
      p.Records.clear();
    }
  }
  p.DeleteEmptySheet();
  p.ReportProgress({}, pkFinished, 100, 100);
}

}  // namespace

// An index outside the document gives 0. Nine H codes with a composition of 1300 characters give 9
// + 1 + 1 = 11, which sets the scale to 64.
int CardContentSize(const TJSONData& document, int index) {
  if (index < 0 || index >= document.Count()) return 0;
  const json& doc = document.Records[static_cast<size_t>(index)].Document;
  int size = static_cast<int>(CardList(doc, "h").size());
  const int composition = CardText(doc, "slozeni").size();
  if (composition > 800) ++size;
  if (composition > 1200) ++size;
  return size;
}

// The limits are tested from the largest down, so 14 gives 60 and not 62 or 64. Below 10 the given
// scale comes back unchanged.
int EmergencyCardScale(int largestSize, int scale) {
  if (largestSize >= 14) return 60;
  if (largestSize >= 12) return 62;
  if (largestSize >= 10) return 64;
  return scale;
}

void CreateSafetyCardPreview(TReportPreview& p, const TJSONData& document, const QString& templatePath,
                             const QString& title) {
  FillCards(p, document, templatePath, title, false);
}

void CreateESafetyCardPreview(TReportPreview& p, const TJSONData& document, const QString& templatePath,
                              const QString& title) {
  FillCards(p, document, templatePath, title, true);
}

}  // namespace ulvek
