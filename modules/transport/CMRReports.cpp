/*
 * Fills report templates with the prepared JSON documents, one sheet per document.
 * CreateADRPreview looks up the item of each result row, matches it to an ADR record and reworks
 * the quantity texts before the run; CreateCMRPreview takes the pages of a consignment note and
 * numbers them as it goes. Both load the template once, then for each sheet open it, set header,
 * footer and values, run the report and rename the result. An error recorded in the preview ends
 * the loop, and the empty sheet is removed at the end in either case.
 */
#include "modules/transport/CMRReports.h"

#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/ItemInfo.h"
#include "hazard/TransportRecords.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/PageUtils.h"
#include "reports/page/ReportRichText.h"
#include "server/DataKeys.h"
#include "server/Pictograms.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr double kLogoZoom = 0.9;

// Member look-up without regard to case.
const json* Member(const json& doc, std::string_view name) {
  if (!doc.is_object()) return nullptr;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (QString::fromStdString(it.key()).compare(QString::fromUtf8(name.data(), int(name.size())),
                                                 Qt::CaseInsensitive) == 0)
      return &it.value();
  return nullptr;
}

// Compares the text form, so the number 1 and the string "1" both count, while a boolean true does
// not.
bool MemberIsOne(const json& doc, std::string_view name) {
  const json* v = Member(doc, name);
  return v && ReportMemberText(*v) == QLatin1String("1");
}

// Expects an object, since key() throws on the iterator of an array.
void SetDocumentValues(TReportPreview& p, const json& doc) {
  for (auto it = doc.begin(); it != doc.end(); ++it)
    p.Report->SetValue(QString::fromStdString(it.key()), ReportMemberText(it.value()));
}

// Has to run again after each OpenTemplate, because the functions are registered on the report
// belonging to that template.
void RegisterFunctions(TReportPreview& p, std::initializer_list<const char*> names) {
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  for (const char* name : names) RegisterReportFunction(*p.Report, QString::fromLatin1(name), text);
}

// The translator texts a report needs, in the report's language.
class TReportTexts {
 public:
  TReportTexts(TReportPreview& p, const TTexts& keys) {
    if (TAllData* all = p.AllData()) rows_ = all->GetTranslations(keys, 0, p.Language);
  }
  RawUTF8 Text(const char* key, const char* field) const { return rows_ ? rows_->LookupU(key, "n", field) : RawUTF8(); }

 private:
  std::unique_ptr<TSQLUlvekTableDB> rows_;
};

// The limited quantity of ADR: its pictures and the texts around the limit.
void ApplyLimitedQuantity(TReportPreview& p, json& doc, const TReportTexts& texts) {
  const RawUTF8 lq1 = doc.contains("lq1") ? VariantToUTF8Text(doc["lq1"]) : RawUTF8();
  // A limit of "0" blanks the text and leaves before the pictures are set, so the sheet shows
  // neither.
  if (lq1 == "0") {
    doc["lq1"] = "";
    return;
  }
  p.SetImageValue(QStringLiteral("imgom0"), QStringLiteral("ADR_NV"), {});
  p.SetImageValue(QStringLiteral("imgom1"), QStringLiteral("ADR_NV_AIR"), {});
  doc["lq1b"] = lq1 + " " + texts.Text("adrlq1", "t2");
  // With the limit "5 L" this gives two lines, "5 L" with text t and "5 L" with text t2; lq1b
  // holds the second line alone.
  doc["lq1"] = FormatText("% %<br>% %", {lq1, texts.Text("adrlq1", "t"), lq1, texts.Text("adrlq1", "t2")});
}

// The excepted quantities: the code in bold split into its two parts.
void ApplyExceptedQuantity(TReportPreview& p, json& doc, const TReportTexts& texts) {
  RawUTF8 lq2 = doc.contains("lq2") ? VariantToUTF8Text(doc["lq2"]) : RawUTF8();
  if (lq2.empty()) return;
  // For "E2 <b>30<br>500</b>" the code is "30<br>500", which splits into 30 and 500, and the rest
  // keeps "E2" with the emptied tags. Without a bold part the document's lq2 stays as it was.
  const RawUTF8 code = UTF8Between("<b>", "</b>", lq2 + "<b>");
  if (code.empty()) return;
  const RawUTF8 rest = ReplaceAllText(lq2, code, "");
  TRawUTF8Array parts = SplitText(code, "<br>");
  if (parts.empty()) return;
  // A code without a line break has just one part; the resize makes parts[1] valid for the checks
  // below.
  parts.resize(std::max<size_t>(parts.size(), 2));
  if (parts[1] != "NA") {
    p.SetImageValue(QStringLiteral("imgvm"), QStringLiteral("ADR_VM"), {});
  } else {
    // "NA" as the second part replaces both quantities by the same text, and no picture is set.
    parts[0] = parts[1] = texts.Text("adrlq2", "h");
  }
  lq2 =
      rest + "<br>" + texts.Text("adrlq2", "t") + " " + parts[0] + "<br>" + texts.Text("adrlq2", "t2") + " " + parts[1];
  const RawUTF8 cbz = doc.contains("cbz") ? TrimUTF8(VariantToUTF8Text(doc["cbz"])) : RawUTF8();
  // The footnotes are added only when cbz has content and the text built so far does not contain
  // E0.
  if (!cbz.empty() && !TextContains(lq2, "E0"))
    lq2 += "<br>*  " + texts.Text("adrlq2b", "t") + " " + rest + "<br>** " + texts.Text("adrlq2b", "t") + " " +
           texts.Text("adrlq2b", "t2");
  doc["lq2"] = lq2;
}

// The 1.1.3.6 category with its quantity limit.
void ApplyCategory(json& doc, const TADRInfo& info, const RawUTF8& itemUnit, const TReportTexts& texts) {
  // Without a category the document gets no new plimit. "NL" is written without a unit; otherwise
  // the item's unit is raised to the large one, so a limit of 333 for an item in "g" reads "333
  // kg". The number itself is not converted.
  if (info.PLimitKat.empty()) return;
  RawUTF8 unit;
  if (info.PLimitAmmount != "NL") {
    unit = itemUnit;
    if (unit == "ml") unit = "l";
    else if (unit == "g") unit = "kg";
  }
  doc["plimit"] = StringToUTF8Text(HTMLTagOfStrings(UTF8ToText(info.DngCode), QStringLiteral("b"))) + "<br>" +
                  info.PLimitAmmount + " " + unit + " " +
                  texts.Text("adrpodlimit", TrimUTF8(info.UN) == "1950" ? "h" : "t2");
}

// The documents as the run's data (named in an error report).
nlohmann::json RunData(const std::vector<json>& documents) {
  // Goes through text because the documents keep their member order in ordered_json, while the
  // report run takes the plain json type. Array positions are unchanged, so the index passed to
  // RunReport points to the right document.
  return ParseJson<nlohmann::json>(json(documents).dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
}

}  // namespace

// Strings come out without quotes and null as empty text; anything else is its JSON text, so 3
// gives "3" and an array keeps its brackets.
QString ReportMemberText(const json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A row produces a sheet only if its item is found and the item's adr reference matches a record;
// other rows are passed over without an error.
void CreateADRPreview(TReportPreview& p, const std::vector<json>& records, const TSQLUlvekTableDB& rows, LoadData items,
                      const QString& templatePath) {
  const QString reportName = QStringLiteral("CreateADRPreview");
  p.ReportProgress({}, pkStarted, 100, 0);
  const TReportTexts texts(p, {"adrformtitle", "adrlq1", "adrpodlimit", "adrlq2", "adrlq2b"});
  p.Title = QString::fromStdString(texts.Text("adrformtitle", "t"));
  p.SheetNames.clear();
  // the item's name follows its id, which a result may hide
  const int nameColumn = rows.IDHidden() ? 0 : 1;
  for (int r = 1; r <= rows.RowCount(); ++r) p.SheetNames << rows.GetString(r, nameColumn);
  p.LoadTemplate(templatePath);
  p.SetLogoLeft(0);
  p.SetLogoZoom(kLogoZoom);
  // Without an explicit item list the products come from the current register table.
  const LoadData list = items != ldNone ? items : GetDataKeyContext().RegisterTable;
  const nlohmann::json errorData = RunData(records);
  int sheets = 0;
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templatePath), reportName, true);
  } else {
    for (int r = 1; r <= rows.RowCount() && !p.HasError; ++r) {
      const QString name = rows.GetString(r, nameColumn);
      p.ReportProgress(name, pkProgress, rows.RowCount(), r);
      p.OpenTemplate();
      if (!p.TemplateWorkbook || !p.Report) break;
      RegisterFunctions(p, {"JV"});
      auto item = QuietSelectByID(list, {"adr", "baleni", "jn", "h", "skupenstvi", "items"}, rows.GetID(r));
      if (!item) continue;
      // The reference may be stored as a one-element JSON array: ["123"] is reduced to 123 before
      // it is compared with the record ids.
      const RawUTF8 adr = TrimUTF8(StripDoubleQuotes(StripBrackets(TrimUTF8(item->GetU(1, "adr")))));
      int matched = -1;
      // The first record with the id is taken. An empty reference never matches, even if a record
      // has an empty id.
      for (size_t k = 0; k < records.size() && matched < 0; ++k)
        if (!adr.empty() && VariantToUTF8Text(DocGetVar(records[k], "id")) == adr) matched = static_cast<int>(k);
      if (matched < 0) continue;  // no ADR entry: no sheet
      TADRInfo info;
      ADRInfoFromJSON(info, records[static_cast<size_t>(matched)]);
      // The component names come from the item's own list and must be refreshed in the report's
      // language before they can be added to the ADR name.
      if (NeedsTechnicalNames(info)) {
        TItemInfoRecords components;
        ItemInfosFromJSON(components, RawUTF8(item->GetU(1, "items")), 2, false, p.Language);
        RefreshItemInfos(components, p.Language);
        AddADRTechnicalNames(info, components, "[]");
      }
      // Works on a copy, because the three Apply steps rewrite members and the same record may
      // serve several items.
      json doc = records[static_cast<size_t>(matched)];
      const int state = BaseTransportType(TextToInt(TrimUTF8(item->GetU(1, "skupenstvi"))));
      SetReportHeader(*p.TemplateWorkbook, p.Title, p.Subtitle, false, p.LogoFile, p.LogoLayout);
      SetReportFooter(*p.TemplateWorkbook, 1, p.PageText, true, false, 0, false, 1, p.Margins, p.OfText,
                      ReportFooterTexts(p.AllData()));
      p.Report->SetValue(QStringLiteral("skupenstvi"), QString::number(state));
      ApplyLimitedQuantity(p, doc, texts);
      ApplyExceptedQuantity(p, doc, texts);
      ApplyCategory(doc, info, TrimUTF8(StripDoubleQuotes(StripBrackets(TrimUTF8(item->GetU(1, "jn"))))), texts);
      p.Report->SetValue(QStringLiteral("nazev_prod"), name);
      // Must follow the Apply steps, which change only the document; the report sees their texts
      // through this call.
      SetDocumentValues(p, doc);
      // These values come from info, which by now includes any technical names, and not from the
      // unchanged record text.
      p.Report->SetValue(QStringLiteral("iatatext"), QString::fromStdString(info.iata.text));
      p.Report->SetValue(QStringLiteral("imdgtext"), QString::fromStdString(info.imdg.text));
      p.Report->SetValue(QStringLiteral("adr"), QString::fromStdString(ADRInfoToJSON(info)));
      if (NeedsTechnicalNames(info)) p.Report->SetValue(QStringLiteral("t"), QString::fromStdString(info.ADRName));
      QStringList labels = AdrLabelImageNames(QString::fromStdString(info.cbz));
      // The fish mark is tested for a fixed 10 kg together with the item's h value. Its label is
      // added only if the class labels do not already contain it, so the picture is not shown
      // twice.
      if (CheckADRFish(info, "kg", RawUTF8(item->GetU(1, "h")), 10)) {
        p.Report->SetValue(QStringLiteral("fish"), 1);
        if (!labels.contains(QStringLiteral("ADR_ZP"))) labels << QStringLiteral("ADR_ZP");
      }
      // Labels fill numbered slots from imgbz0 upwards, so the template needs as many slots as an
      // item can have labels.
      for (int i = 0; i < labels.size(); ++i) p.SetImageValue(QStringLiteral("imgbz%1").arg(i), labels[i], {});
      // The index handed over is that of the matched record, not the row, because errorData lists
      // the records.
      p.Workbook->ActiveSheet = p.RunReport(reportName, &errorData, nullptr, nullptr, false, matched) - 1;
      if (!p.HasError) {
        SetSheetNameSafe(MakeValidSheetName(name, p.Workbook.get(), QLatin1Char('_')), *p.Workbook, QLatin1Char('_'));
        ++sheets;
      }
    }
    // an item list without ADR entries has nothing to report
    if (sheets == 0 && !p.HasError) p.ReportError(QString::fromUtf8(kNoDataMessage), reportName, true);
  }
  p.DeleteEmptySheet();
  p.ReportProgress({}, pkFinished, 100, 100);
}

void CreateCMRPreview(TReportPreview& p, const std::vector<json>& pages, const QString& templatePath,
                      const QString& caption) {
  const QString reportName = QStringLiteral("CreateCMRPreview");
  p.ReportProgress({}, pkStarted, 100, 0);
  p.Title = caption;
  p.SheetNames.clear();
  for (size_t i = 0; i < pages.size(); ++i) p.SheetNames << caption;
  p.SetLogoLeft(0);
  p.SetLogoZoom(kLogoZoom);
  p.LoadTemplate(templatePath);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templatePath), reportName, true);
  } else {
    // -1 means that no road page has been seen yet. Road, air and sea pages each have their own
    // running number across the whole preview.
    int64_t number = -1;
    int airPages = 0, seaPages = 0;
    const nlohmann::json data = RunData(pages);
    for (size_t i = 0; i < pages.size() && !p.HasError; ++i) {
      const json& doc = pages[i];
      // records no page reached stay empty
      if (!doc.is_object() || doc.empty()) continue;
      p.ReportProgress({}, pkProgress, static_cast<int64_t>(pages.size()), static_cast<int64_t>(i + 1));
      p.OpenTemplate();
      if (!p.TemplateWorkbook || !p.Report) break;
      RegisterFunctions(p, {"JV", "OfList", "Numeric"});
      SetReportHeader(*p.TemplateWorkbook, QString(), QString(), false, p.LogoFile, p.LogoLayout);
      SetReportFooter(*p.TemplateWorkbook, 1, p.PageText, true, true, 0, true, 0, p.Margins, p.OfText,
                      ReportFooterTexts(p.AllData()));
      SetDocumentValues(p, doc);
      // The kinds are tested one after the other, and pages of the ADR transport document match
      // none of them, so they get no running number.
      if (MemberIsOne(doc, "cmr")) {
        if (number < 0) {
          const json* no = Member(doc, "no");
          // Each page carries the same base number, so it is read from the first road page only
          // and counted up from there. With a base ending in 0012, three road pages show 0012,
          // 0013 and 0014, the numbers BuildCMRDocument reserved. A missing or unreadable number
          // starts at 0.
          number = no ? TextToInt64Def(ReportMemberText(*no).toStdString(), 0) : 0;
        }
        p.Report->SetValue(QStringLiteral("no"), QString::number(number));
        ++number;
      } else if (MemberIsOne(doc, "iata")) {
        p.Report->SetValue(QStringLiteral("iatapage"), ++airPages);
      } else if (MemberIsOne(doc, "imdg")) {
        p.Report->SetValue(QStringLiteral("imdgpage"), ++seaPages);
      }
      // The records belong to the preview and not to a page, so leftovers would show up among this
      // page's lines.
      p.Records.clear();
      if (const json* items = Member(doc, "items")) {
        // BuildCMRDocument stores the lines as JSON text, but a real array is accepted too. If the
        // result is no array, the page is printed without lines.
        const nlohmann::json lines =
            ParseJson<nlohmann::json>(items->is_string() ? items->get<std::string>() : items->dump(), nullptr, false);
        if (lines.is_array()) p.AddRecordsFromVariant(lines, 0, false, true);
      }
      // The table is added even when it has no rows, so the item table is there for the template
      // on a page without lines.
      p.Report->AddTable(QStringLiteral("item"), ColumnRecordTable(p.Records));
      // The name is taken from the template before the run and joined with the page label
      // afterwards, for example "Sheet (2/3)". A single page has an empty label and keeps the
      // plain name.
      const QString firstSheet =
          p.TemplateWorkbook->SheetCount() > 0 ? p.TemplateWorkbook->Sheet(0)->Name() : QString();
      p.Workbook->ActiveSheet = p.RunReport(reportName, &data, nullptr, nullptr, false, static_cast<int>(i)) - 1;
      if (!p.HasError) {
        const json* label = Member(doc, "pagelabel");
        SetSheetNameSafe(firstSheet + (label ? ReportMemberText(*label) : QString()), *p.Workbook, QLatin1Char('-'));
      }
      p.Records.clear();
    }
  }
  p.DeleteEmptySheet();
  p.ReportProgress({}, pkFinished, 100, 100);
}

}  // namespace ulvek
