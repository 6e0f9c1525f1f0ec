#include "modules/notifications/ExpScenarioReport.h"

#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "hazard/ExposureLimits.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "hazard/Workplaces.h"
#include "modules/transport/CMRTexts.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/PageUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kExpScenarioRunName = "CreateExpScenario";
// Progress per product; the end alone reports 100.
constexpr int kExpScenarioStep = 5;
constexpr int kExpScenarioLastRunning = 99;

QString ExpScenarioClasses(const RawUTF8& classes, const RawUTF8& language) {
  THGHSInfo info;
  LoadHGHSInfo(info, classes, language, true);
  QStringList texts;
  for (const int id : GetHazardClassIds(info, 0)) texts << QString::fromStdString(GetHazardClassText(info, id, false));
  return texts.join(QLatin1Char(','));
}

}  // namespace

std::vector<std::pair<QString, QString>> ExpScenarioValues(const json& record, const TExpScenarioComputed& computed) {
  std::vector<std::pair<QString, QString>> values;
  if (record.is_object())
    for (auto it = record.begin(); it != record.end(); ++it)
      values.emplace_back(QString::fromStdString(it.key()), DocGetString(record, it.key()));
  values.emplace_back(QStringLiteral("slvalue"), computed.Composition);
  values.emplace_back(QStringLiteral("aouvalue"), computed.Workplaces);
  values.emplace_back(QStringLiteral("classvalue"), computed.Classes);
  values.emplace_back(QStringLiteral("pel"), computed.Pel);
  values.emplace_back(QStringLiteral("npk"), computed.Npk);
  values.emplace_back(QStringLiteral("oel"), computed.Oel);
  values.emplace_back(QStringLiteral("stel"), computed.Stel);
  return values;
}

TExpScenarioProduct ReadExpScenarioProduct(LoadData listTable, int64_t id, const RawUTF8& language) {
  TExpScenarioProduct product;
  auto row = QuietSelect(listTable, {"id"}, "", qfLimit1, {"data"}, {std::to_string(id)});
  const RawUTF8 text = row && row->RowCount() > 0 ? RawUTF8(row->GetU(1, "data")) : RawUTF8();
  product.Record = ParseJSONOrNull(text);
  if (!product.Record.is_object()) product.Record = json::object();
  const json& record = product.Record;
  product.Name = DocGetString(record, "nazev_prod");

  TExpScenarioComputed computed;
  TAouList workplaces;
  GetAouList(workplaces, listTable, language, id);
  computed.Workplaces = QString::fromStdString(JoinAouNames(workplaces));
  TItemInfoRecords components;
  ItemInfosFromJSON(components, DocGetU(record, "items"), 2, false, language);
  computed.Composition = ItemInfosText(components, 1, DesktopTextContext().FormatsFor(language));
  TPelNPKInfo limits;
  LoadPelNPKFromJSON(limits, text, language);
  TPelNPKTexts limitTexts;
  PelNPKTexts(limits, ", ", limitTexts);
  computed.Pel = QString::fromStdString(limitTexts.pel);
  computed.Npk = QString::fromStdString(limitTexts.npk);
  computed.Oel = QString::fromStdString(limitTexts.oel);
  computed.Stel = QString::fromStdString(limitTexts.stel);
  computed.Classes = ExpScenarioClasses(DocGetU(record, "class"), language);
  product.Values = ExpScenarioValues(record, computed);
  return product;
}

void FillExpScenario(TReportPreview& p, int count, const std::function<TExpScenarioProduct(int)>& productAt,
                     const QString& templatePath) {
  const QString runName = QString::fromLatin1(kExpScenarioRunName);
  const QString title = QString::fromStdString(TranslatorField(kExpScenarioTitleKey, "t", p.Language));
  if (!title.isEmpty()) p.OutputFileName = title;
  p.SheetNames.clear();
  for (int i = 0; i < count; ++i) p.SheetNames << QString();
  p.LoadTemplate(templatePath);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templatePath), runName, true);
    p.DeleteEmptySheet();
    return;
  }
  p.ReportProgress({}, pkStarted, 100, 1);
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  const TFooterTexts footerTexts = ReportFooterTexts(p.AllData());
  for (int i = 0; i < count && !p.HasError; ++i) {
    const TExpScenarioProduct product = productAt(i);
    p.SheetNames[i] = product.Name;
    p.OpenTemplate();
    if (!p.TemplateWorkbook || !p.Report) break;
    for (const char* f : {"OfLDList", "OfList"}) RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
    for (const auto& [key, value] : product.Values) p.Report->SetValue(key, value);
    TWorkbook& tw = *p.TemplateWorkbook;
    const int active = tw.ActiveSheet;
    for (int s = 0; s < tw.SheetCount(); ++s) {
      tw.ActiveSheet = s;
      SetReportFooter(tw, 1, p.PageText, true, false, 0, false, 0, p.Margins, p.OfText, footerTexts);
    }
    tw.ActiveSheet = active;
    const nlohmann::json errorData =
        nlohmann::json::parse(product.Record.dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
    p.Workbook->ActiveSheet = p.RunReport(runName, &errorData) - 1;
    if (!p.HasError) {
      const QString name = MakeValidSheetName(product.Name, p.Workbook.get(), QLatin1Char('_'));
      SetSheetNameSafe(name, *p.Workbook, QLatin1Char('_'));
    }
    p.ReportProgress({}, pkProgress, 100, std::min(kExpScenarioStep * (i + 1), kExpScenarioLastRunning));
  }
  // finished also after an error: the sheets built so far are shown
  TWorkbook& wb = *p.Workbook;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    wb.ActiveSheet = s;
    SetReportHeader(wb, p.Title, p.Subtitle, false, p.LogoFile, p.LogoLayout);
  }
  if (!p.HasError && p.TemplateWorkbook) p.CopyTemplateSheets(2, p.TemplateWorkbook->SheetCount());
  p.DeleteEmptySheet();
  for (int s = 0; s < wb.SheetCount(); ++s) wb.ActiveSheet = s;
  wb.ActiveSheet = 0;
  p.ReportProgress({}, pkFinished, 100, 100);
}

void CreateExpScenario(TReportPreview& p, const TSQLUlvekTableDB& products, LoadData listTable,
                       const QString& templatePath) {
  FillExpScenario(
      p, products.RowCount(),
      [&](int i) { return ReadExpScenarioProduct(listTable, products.GetAsInt64(i + 1, 0), p.Language); },
      templatePath);
}

}  // namespace ulvek
