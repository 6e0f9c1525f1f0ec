/*
 * Fills a label template with the values of label documents and runs it through the report engine.
 * FillLabelValues prepares one run: it opens the template, drops the sheets that are not needed
 * and sets pictures, values and list records. The finished label makes a single run from the first
 * document and can add further languages under numbered names; the print preparation makes a run
 * per document and names the sheet after its language. The state lies in the preview object handed
 * in, so the template must be loaded before filling, and the values set before RunReport.
 */
#include "reports/labels/LabelReport.h"

#include <QFileInfo>

#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/text/TextContext.h"
#include "reports/ReportUserFunctions.h"
#include "data/text/JsonUtils.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/ReportRichText.h"
#include "server/Pictograms.h"

namespace ulvek {

namespace {

using ojson = nlohmann::ordered_json;
const QString kLabelReportName = QStringLiteral("CreateLabelPreview");
const QString kConfigSheet = QStringLiteral("<#Config>");

// Pictures of the large pictograms of the smallest label ("GHS02L") are the
// same drawing at twice the size.
QByteArray LabelPicture(const QString& name) {
  // "GHS02L" is cut to "GHS02" and drawn at 256 instead of 128. The test stands before the
  // resource check because the name with the L is not the one that gets drawn.
  if (name.size() == 6 && name.startsWith(QLatin1String("GHS")) && name.endsWith(QLatin1Char('L')))
    return ImageResourcePng(name.left(5), 256, 256);
  return HasImageResource(name) ? ImageResourcePng(name, 128, 128) : QByteArray();
}

void SetLabelPictures(TReportPreview& p, const QString& prefix, const ojson& names) {
  if (!names.is_array() || !p.Report) return;
  // The number also advances for an unknown picture: "GHS02", an unknown name and "GHS07" fill
  // imgghs0 to imgghs2, with imgghs1 as an empty picture.
  int i = 0;
  for (const ojson& n : names)
    p.Report->SetValue(prefix + QString::number(i++), LabelPicture(QString::fromStdString(VariantToUTF8Text(n))));
}

// A text as it stands, null as nothing, anything else as its JSON form.
QString LabelMemberText(const ojson& value) {
  if (value.is_null()) return {};
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// Lists and logos are left out of the plain values because they have their own way into the
// report: "h_list" becomes records and joined text, "producer_logo" an image.
bool IsLabelValueKey(const std::string& key) {
  return key.find("_list") == std::string::npos && key.find("_logo") == std::string::npos;
}

QString DocText(const ojson& doc, const char* key) {
  const auto it = doc.find(key);
  return it == doc.end() ? QString() : LabelMemberText(*it);
}

// 1. - 7. of filling one document.
void FillLabelValues(TReportPreview& p, const ojson& doc, const QString& pageName) {
  // The print preparation fills the same preview once per language; without this the records of
  // one language would still be there for the next.
  p.Records.clear();
  p.OpenTemplate();
  if (!p.TemplateWorkbook || !p.Report) return;
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  for (const char* name : {"OfLDList", "OfList", "JV", "TrimH"})
    RegisterReportFunction(*p.Report, QString::fromLatin1(name), text);
  TWorkbook& wb = *p.TemplateWorkbook;
  // Runs from the last sheet to the first, since deleting a sheet moves the later ones down by one
  // and a forward loop would skip some.
  for (int s = wb.SheetCount() - 1; s >= 0; --s) {
    const QString name = wb.Sheet(s)->Name();
    if (name != pageName && name != kConfigSheet) wb.DeleteSheet(s);
  }
  wb.ActiveSheet = 0;
  if (const auto it = doc.find("ghsimage"); it != doc.end()) SetLabelPictures(p, QStringLiteral("imgghs"), *it);
  if (const auto it = doc.find("adrimage"); it != doc.end()) SetLabelPictures(p, QStringLiteral("imgadr"), *it);
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (IsLabelValueKey(it.key())) p.Report->SetValue(QString::fromStdString(it.key()), LabelMemberText(*it));
  // The number is the filter each record is added under, so it ties a list to its place in the
  // template; the four must stay distinct.
  const std::pair<const char*, int> lists[] = {{"h_list", 0}, {"d_list", 1}, {"p_list", 2}, {"s_list", 3}};
  for (const auto& [key, filter] : lists)
    if (const auto it = doc.find(key); it != doc.end() && it->is_array())
      for (const ojson& item : *it) p.AddRecord(filter, {ReportRichText(VariantToUTF8Text(item))});
  p.HandRecords();
}

void SetLogoValue(TReportPreview& p, const QString& name, const QString& file) {
  // a logo file that is missing gives no logo value
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  p.SetImageValue(name, {}, file);
}

void RunFinishedLabel(TReportPreview& p, const std::vector<ojson>& documents, int size) {
  const ojson& first = documents.front();
  FillLabelValues(p, first, DocText(first, "pagename"));
  if (!p.Report) return;
  p.Report->SetValue(QStringLiteral("datacount"), static_cast<int>(documents.size()));
  // Given an empty value up front; in the loop below a second or third document with an "ldata"
  // member sets these same names.
  p.Report->SetValue(QStringLiteral("ldata1"), QString());
  p.Report->SetValue(QStringLiteral("ldata2"), QString());
  p.Report->SetValue(QStringLiteral("hlist"), LabelListText(first, "h_list"));
  p.Report->SetValue(QStringLiteral("plist"), LabelListText(first, "p_list"));
  p.Report->SetValue(QStringLiteral("dlist"), LabelListText(first, "d_list"));
  SetLogoValue(p, QStringLiteral("imgplogo"), DocText(first, "producer_logo"));
  SetLogoValue(p, QStringLiteral("imgdlogo"), DocText(first, "distributor_logo"));
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  RegisterReportFunction(*p.Report, QStringLiteral("fontformat"), text);
  RegisterReportFunction(*p.Report, QStringLiteral("fontresize"), text);
  // The first document keeps the plain names, the others get their index as suffix: the "name" of
  // documents[1] is set as "name1", its joined H list as "hlist1".
  if (size == kLabelMultiLanguageSize && documents.size() > 1)
    for (size_t k = 1; k < documents.size(); ++k) {
      const ojson& doc = documents[k];
      const QString suffix = QString::number(k);
      p.Report->SetValue(QStringLiteral("hlist") + suffix, LabelListText(doc, "h_list"));
      p.Report->SetValue(QStringLiteral("plist") + suffix, LabelListText(doc, "p_list"));
      p.Report->SetValue(QStringLiteral("dlist") + suffix, LabelListText(doc, "d_list"));
      for (auto it = doc.begin(); it != doc.end(); ++it)
        if (IsLabelValueKey(it.key())) p.Report->SetValue(QString::fromStdString(it.key()) + suffix, LabelMemberText(*it));
    }
  const int sheets = p.RunReport(kLabelReportName);
  p.Workbook->ActiveSheet = sheets - 1;
}

void RunPrintPreparation(TReportPreview& p, const std::vector<ojson>& documents) {
  p.SheetNames.clear();
  // The page is chosen by the first document and used for every language, so all sheets come from
  // the same template page.
  const QString pageName = DocText(documents.front(), "pagename");
  for (const ojson& doc : documents) {
    const QString lang = DocText(doc, "lang");
    p.SheetNames << lang;
    FillLabelValues(p, doc, pageName);
    if (!p.Report) return;
    p.Title.clear();
    p.Subtitle.clear();
    p.Margins[1] = 0.27;
    p.Margins[3] = 0.27;
    p.ComposePage(false, 1, 0, true);
    p.Report->SetValue(QStringLiteral("datacount"), 1);
    const int sheets = p.RunReport(kLabelReportName);
    p.Workbook->ActiveSheet = sheets - 1;
    // RunReport returns the sheet count, so the sheet just activated is the last one. After an
    // error it keeps the name it has.
    if (!p.HasError) p.Workbook->RenameSheet(sheets - 1, lang);
  }
}

}  // namespace

// Empty text when the key is absent or holds no array. Blanks that empty items leave at either end
// are trimmed off.
QString LabelListText(const ojson& document, const char* key) {
  QStringList parts;
  if (const auto it = document.find(key); it != document.end() && it->is_array())
    for (const ojson& item : *it) parts << ReportRichText(VariantToUTF8Text(item));
  return parts.join(QLatin1Char(' ')).trimmed();
}

void CreateLabelPreview(TReportPreview& p, const std::vector<ojson>& documents, const QString& templateFile,
                        const QString& caption, int output, int size) {
  p.LoadTemplate(templateFile);
  p.LogoEnabled = false;
  p.HasLogo = false;
  p.SheetNames = {QString()};
  if (documents.empty()) return;
  // Without a template nothing is run, yet the output file name below is still set.
  if (!p.TemplateName.isEmpty()) {
    p.ReportProgress(QStringLiteral("label"), pkStarted, 100, 1);
    if (output == kLabelFinished) RunFinishedLabel(p, documents, size);
    else RunPrintPreparation(p, documents);
    p.DeleteEmptySheet();
    p.ReportProgress(QStringLiteral("label"), pkFinished, 100, 100);
  }
  const ojson& first = documents.front();
  // Caption "Etiketa A4", name "Aceton" and language "CZ" give "Etiketa A4 Aceton CZ" before
  // SafeFileName. The inner trim removes the blanks left when a part is empty.
  p.OutputFileName =
      SafeFileName((caption + QLatin1Char(' ') + DocText(first, "name") + QLatin1Char(' ') + DocText(first, "lang")).trimmed(),
                   QLatin1Char('_'))
          .trimmed();
}

}  // namespace ulvek
