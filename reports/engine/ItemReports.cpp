/*
 * Fills a report preview with the content of the statement lists, the catalogue index sheet, the
 * classification and data sheet reports, and the item of a register file. Each report loads a
 * template by name, opens it, sets up its pages, gives it values and numbered records, runs it and
 * then names the resulting sheets. The preview carries all the state between these steps, so their
 * order matters: an empty template name after loading ends the report, and records must be
 * collected before they are handed over. The seam classes at the end forward calls made on the
 * general preview type to these functions.
 */
#include "reports/engine/ItemReports.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "hazard/MsdsFiles.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/SentenceTexts.h"
#include "hazard/Workplaces.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/page/ReportRichText.h"
#include "server/ItemReportSeam.h"

namespace ulvek {

namespace {

using json = nlohmann::json;

// Passed with every error of the statement lists as the name of the report concerned.
const QString kStatementReport = QStringLiteral("ReportGHSHP");
const QString kBreak = QStringLiteral("<br>");

// The data set of a table: the preview's store, else the program's.
struct TTableRef {
  // Either borrowed from the preview's store, with Keep left empty, or pointing into Keep. In the
  // second case it is valid only as long as this struct lives, so keep the whole struct while
  // reading.
  TBasicData* Data = nullptr;
  std::shared_ptr<TBasicData> Keep;
};
// Data can still be null when neither source has the table; StatementRows accepts that and returns
// no rows.
TTableRef TableOf(const TReportPreview& p, LoadData table) {
  TTableRef ref;
  if (p.AllData()) ref.Data = p.AllData()->GetObject(table);
  if (!ref.Data) {
    ref.Keep = RegistryDataSet(table);
    ref.Data = ref.Keep.get();
  }
  return ref;
}

// Does nothing before the preview has a report object. The desktop text context supplies the
// formats, but its language is replaced by the preview's before any function takes it.
void RegisterFunctions(TReportPreview& p, std::initializer_list<const char*> names) {
  if (!p.Report) return;
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  for (const char* name : names) RegisterReportFunction(*p.Report, QString::fromLatin1(name), text);
}

// Gives a pointer into the document, valid only while the document lives unchanged. Null means
// "not an object" or "no such member"; a member holding JSON null still gives a pointer, so
// callers that care must test for it.
const json* Member(const json& data, const char* name) {
  if (!data.is_object()) return nullptr;
  const auto it = data.find(name);
  return it == data.end() ? nullptr : &*it;
}

// A missing member and a JSON null both come out as an empty text.
QString MemberString(const json& data, const char* name) {
  const json* v = Member(data, name);
  return v ? MemberText(*v) : QString();
}

// Every member of the document whose name passes the test as a value.
void SetMemberValues(TReportPreview& p, const json& data, const std::function<bool(const std::string&)>& take) {
  // Values are handed over as text, numbers included, and nested lists as their JSON text, because
  // all pass through MemberText.
  if (!p.Report || !data.is_object()) return;
  for (auto it = data.begin(); it != data.end(); ++it)
    if (take(it.key())) p.Report->SetValue(QString::fromStdString(it.key()), MemberText(it.value()));
}

// The rows of the listed members, each under its filter: lists of arrays or
// lists of texts (every text made safe for the HTML-capable cells).
struct TListFilter {
  const char* Name;
  int Filter;
  bool Arrays;
};
// Lists missing from the document are skipped. The filter number is what tells the rows of one
// list from those of another once they are all in the preview's records.
void AddListRecords(TReportPreview& p, const json& data, std::initializer_list<TListFilter> lists) {
  for (const TListFilter& l : lists)
    if (const json* v = Member(data, l.Name)) p.AddRecordsFromVariant(*v, l.Filter, false, l.Arrays);
}

QString SafeOutputName(const QString& name) { return SafeFileName(name.trimmed(), '_'); }

// Changes the first character only, so a caller that wants the rest in lower case must lower it
// beforehand.
QString FirstUpper(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

// The statement rows of one query: code, text, type and the "left out" mark.
struct TStatementRow {
  RawUTF8 veta, t, typ;
  // Set for rows whose "o" column reads as the number 1; such rows stay in the list but get no
  // record.
  bool leftOut = false;
};

// An empty type asks for every row of the language; otherwise the query filters on "typ". A
// missing data set or a query without a result gives an empty list, which the caller reports as
// "no data".
std::vector<TStatementRow> StatementRows(TBasicData* ds, const RawUTF8& language, const RawUTF8& type) {
  std::vector<TStatementRow> rows;
  if (!ds) return rows;
  const TTexts fields = type.empty() ? TTexts{} : TTexts{"typ"};
  const TTexts values = type.empty() ? TTexts{} : TTexts{type};
  auto q = ds->SelectInLanguage(fields, false, "", "", language, "", 0, {"veta", "t", "typ", "o"}, values);
  // Query rows count from 1, and a null result ends the loop before its first pass.
  for (int r = 1; q && r <= q->RowCount(); ++r) {
    TStatementRow row;
    row.veta = RawUTF8(q->GetU(r, "veta"));
    row.t = RawUTF8(q->GetU(r, "t"));
    row.typ = RawUTF8(q->GetU(r, "typ"));
    const QString o = QString::fromUtf8(q->GetU(r, "o")).trimmed();
    bool ok = false;
    // The text must parse as a number, so "1" and "1.0" mark the row while an empty or non-numeric
    // text does not.
    row.leftOut = o.toDouble(&ok) == 1 && ok;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Compares the codes as plain text. The sort is stable, so rows with equal codes keep the order in
// which they were collected, the general table's before the company's own.
void SortByCode(std::vector<TStatementRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const TStatementRow& a, const TStatementRow& b) { return a.veta < b.veta; });
}

// 100 x the integer part of the number in a text, plus 10 when the text
// holds "10", else plus the digits of its fractional part.
int64_t SectionKey(const RawUTF8& text) {
  // Keeps the digits and turns commas into dots, so "2,6" and "2.6" give the same key; every other
  // character is dropped.
  QString number;
  for (const QChar c : QString::fromStdString(text)) {
    if (c.isDigit()) number += c;
    else if (c == '.' || c == ',') number += '.';
  }
  const int dot = static_cast<int>(number.indexOf('.'));
  const QString whole = dot < 0 ? number : number.left(dot);
  QString fraction = dot < 0 ? QString() : number.mid(dot + 1);
  fraction.remove('.');
  // Twelve digits at most keep the multiplication by 100 well inside 64 bits. An empty text
  // converts to 0, so a text without digits gets key 0.
  const int64_t integer = whole.left(12).toLongLong();
  int64_t key = 100 * integer;
  // With this, "2.9" gives 209 and "2.10" gives 210, while "3.1" gives 301, so the tenth section
  // follows the ninth.
  if (QString::fromStdString(text).contains(QStringLiteral("10"))) key += 10;
  else key += fraction.left(12).toLongLong();
  return key;
}

}  // namespace

// Strings come out without quotes and null as an empty text; anything else is its JSON form, such
// as 5, true or [1,2]. Invalid UTF-8 inside such a value is replaced during the dump instead of
// raising an exception.
QString MemberText(const json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Plain text order would put "2.10" before "2.9"; the keys 210 and 209 put it after. Different
// texts can share a key and then compare as 0, so callers need a stable sort to keep their order.
int CompareSectionNumbers(const RawUTF8& a, const RawUTF8& b) {
  if (a == b) return 0;
  const int64_t ka = SectionKey(a), kb = SectionKey(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// The first pair whose text begins the code wins, so the order of the pairs matters: with "H3"
// listed before "H30", code "H301" takes the number of "H3". No match gives -1.
int StatementGroup(const std::vector<std::pair<QString, int>>& pairs, const QString& code) {
  for (const auto& [text, number] : pairs)
    if (code.startsWith(text, Qt::CaseSensitive)) return number;
  return -1;
}

// --- the statement lists ---

void CreateGHSHPPreview(TReportPreview& p, const QString& modeIn, const QString& schema) {
  // A copy, because any mode other than "H" and "P" is turned into "GHS" below, and the template
  // name is built from the result.
  QString mode = modeIn;
  // 1. progress, logo and the texts of the page
  p.ReportProgress({}, pkStarted, 100, 1);
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.9);
  if (p.AllData()) {
    try {
      p.Translations = p.AllData()->GetTranslations({"page", "of", "btn_h", "btn_p"}, 0, p.Language);
    } catch (const std::exception&) {
      // the page texts of the preview stay
    }
  }
  // 2. the rows in the report language
  std::vector<TStatementRow> rows;
  // The comparison is exact, so lower-case "h" or "p" falls into the GHS branch.
  const bool h = mode == QLatin1String("H"), pMode = mode == QLatin1String("P");
  {
    // The table references live only inside this block; the rows hold their own copies of the
    // texts and outlast them.
    TTableRef statements = TableOf(p, ldGHSHP);
    if (h || pMode) {
      rows = StatementRows(statements.Data, p.Language, mode.toStdString());
      if (pMode) {
        // the company's own P statements join the list
        TTableRef own = TableOf(p, ldCustomP);
        std::vector<TStatementRow> ownRows = StatementRows(own.Data, p.Language, "P");
        rows.insert(rows.end(), ownRows.begin(), ownRows.end());
      }
      // Needed for both lists, and for P it also merges the company's statements, which were
      // appended at the end, into their places by code.
      SortByCode(rows);
    } else {
      // Rows of the other types are moved out of the temporary list. They stay unsorted here, as
      // they are ordered by type and section further down.
      for (TStatementRow& row : StatementRows(statements.Data, p.Language, {}))
        if (row.typ != "H" && row.typ != "P") rows.push_back(std::move(row));
      mode = QStringLiteral("GHS");
      // Replaces the caller's title before the sheet names are taken from it; the H and P lists
      // keep the title they came with.
      p.Title = QStringLiteral("GHS");
    }
  }
  const bool ghs = mode == QLatin1String("GHS");
  // Must follow the branch above, where the mode may change: "P" gives "P_report.xlsx", and an
  // unknown mode gives "GHS_report.xlsx".
  const QString templateName = mode + QStringLiteral("_report.xlsx");
  if (rows.empty()) {
    // 3. nothing to list
    p.ReportError(QString::fromUtf8(kNoDataMessage), kStatementReport, true);
  } else {
    // 4. the GHS entries by type, then by section number
    if (ghs)
      std::stable_sort(rows.begin(), rows.end(), [](const TStatementRow& a, const TStatementRow& b) {
        // Returning here on different types keeps section numbers from mixing entries of two
        // types.
        if (a.typ != b.typ) return a.typ < b.typ;
        return CompareSectionNumbers(a.veta, b.veta) < 0;
      });
    // 5. the template
    p.SheetNames = {p.Title};
    p.TemplateSchema = schema;
    p.LoadTemplate(templateName);
    // An empty template name is the sign that loading found nothing; the error then names the file
    // and the language.
    if (p.TemplateName.isEmpty()) {
      p.ReportError(MissingTemplateMessage(templateName) + QStringLiteral(" (") + QString::fromStdString(p.Language) + ')',
                    kStatementReport, true);
    } else {
      // 6. page set-up and the groups of the config sheet
      p.OpenTemplate();
      p.Margins = {0.17, 1.1, 0.17, 0.669291338582677, 0, 0};
      p.ComposePage(!ghs, 5, 0, true, false);
      std::vector<std::pair<QString, int>> groups;
      bool haveGroups = true;
      if (p.TemplateWorkbook) {
        // Reading the config sheet may move the active sheet, so the position is kept and put
        // back, also after a template error has been caught.
        const int active = p.TemplateWorkbook->ActiveSheet;
        try {
          groups = TReportPreview::ReadConfigFilters(*p.TemplateWorkbook);
        } catch (const ETemplateError&) {
          // Only a template error is turned into a message here; other exceptions leave the
          // function.
          haveGroups = false;
        }
        p.TemplateWorkbook->ActiveSheet = active;
      }
      if (!haveGroups) {
        // the list cannot be grouped: the template is not one of the statement lists
        p.ReportError(QStringLiteral("%1: the template has no <#Config> sheet with the groups of the list")
                          .arg(templateName),
                      kStatementReport, true);
      } else {
        // 7. the rows by group
        const int total = static_cast<int>(rows.size());
        for (int i = 0; i < total; ++i) {
          // A left-out row gets no record but still counts for the progress. The GHS list is
          // grouped by the type of the row, the H and P lists by the beginning of the code.
          const TStatementRow& row = rows[size_t(i)];
          if (!row.leftOut)
            p.AddRecord(StatementGroup(groups, QString::fromStdString(ghs ? row.typ : row.veta)),
                        {QString::fromStdString(row.veta), ReportRichText(row.t)});
          // Reports after every thirtieth row: a list of 100 rows reports at 30, 60 and 90.
          if ((i + 1) % 30 == 0) p.ReportProgress({}, pkProgress, total, i + 1);
        }
        // Gives the values imgghs1 to imgghs9 the names GHS01 to GHS09; the number is padded to
        // two digits in the name but not in the value's key.
        if (ghs)
          for (int n = 1; n <= 9; ++n)
            p.SetImageValue(QStringLiteral("imgghs%1").arg(n), QStringLiteral("GHS%1").arg(n, 2, 10, QLatin1Char('0')),
                            {});
        // 8. the run
        p.HandRecords();
        // Registered after the template is open and before the run, since the template's formulas
        // call the function while the report is running.
        RegisterFunctions(p, {"InList"});
        const int sheets = p.RunReport(QStringLiteral("CreateGHSHPPreview"));
        // The run returns a count of sheets, so the last one has the index one below it.
        p.Workbook->ActiveSheet = sheets - 1;
        // Skipped after an error or without a title, so the sheet then keeps its name.
        if (!p.HasError && !p.Title.isEmpty())
          p.Workbook->RenameSheet(sheets - 1, MakeValidSheetName(p.Title, nullptr, '_'));
      }
    }
  }
  // 9. the end
  p.ReportProgress({}, pkFinished, 100, 100);
  // Reached by the error branches too, so a failed list also ends its progress and loses the empty
  // sheet.
  p.DeleteEmptySheet();
}

// --- the catalogue index sheet ---

QString EccsSheetLabel(const json& data) {
  // The first identifier that is not blank wins, in the order index, CAS, ES.
  const QString i = MemberString(data, "i").trimmed(), c = MemberString(data, "c").trimmed();
  if (!i.isEmpty()) return QStringLiteral("Index ") + i;
  if (!c.isEmpty()) return QStringLiteral("CAS ") + c;
  // The outer trim matters when the member is missing: "ES " would otherwise keep its trailing
  // blank.
  return (QStringLiteral("ES ") + MemberString(data, "e")).trimmed();
}

// Lists all identifiers that are present, in the order index, ES, CAS, which differs from the
// order of preference in EccsSheetLabel.
QString EccsTitle(const json& data) {
  QStringList parts;
  const std::pair<const char*, const char*> ids[] = {{"Index ", "i"}, {"ES ", "e"}, {"CAS ", "c"}};
  for (const auto& [label, key] : ids)
    if (const QString v = MemberString(data, key).trimmed(); !v.isEmpty()) parts << QString::fromLatin1(label) + v;
  // lines of at most 30 characters, broken after a comma
  QStringList lines;
  QString line;
  for (int k = 0; k < parts.size(); ++k) {
    // The comma belongs to the piece before it and counts towards the line length. "Index
    // 601-020-00-8," has 19 characters and "ES 200-753-7," has 13, so with the blank they make 33
    // and break; "CAS 71-43-2" then joins the second line at 25.
    const QString piece = parts[k] + (k + 1 < parts.size() ? QStringLiteral(",") : QString());
    // A piece is never split: one longer than 30 characters stands alone on its line, and the test
    // for an empty line avoids a blank line before it.
    if (!line.isEmpty() && line.size() + 1 + piece.size() > 30) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + piece;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QStringLiteral("\r\n"));
}

// Kinds 0 to 3 become 1 to 4, kinds 5 and 6 share 3 and 4 with kinds 2 and 3, and all others,
// including 4 and negative ones, fall back to 1.
int EccsReportIndex(int indexKind) {
  if (indexKind >= 0 && indexKind <= 3) return indexKind + 1;
  if (indexKind == 5) return 3;
  if (indexKind == 6) return 4;
  return 1;
}

void CreateEccsPreview(TReportPreview& p, const json& data, int indexKind, const QString& templatePath) {
  // 1. - 3. names
  const QString label = EccsSheetLabel(data);
  p.Title = EccsTitle(data);
  p.Subtitle.clear();
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.9);
  // One cleaned name serves the sheet list, the output file and the final rename, so they agree.
  const QString sheetName = MakeValidSheetName(label, nullptr, '_');
  p.SheetNames = {sheetName};
  p.OutputFileName = SafeOutputName(sheetName);
  // 4. the template; none: nothing more
  p.LoadTemplate(templatePath);
  // The title and names above are already set at this point, but no progress has been started that
  // would need an end.
  if (p.TemplateName.isEmpty()) return;
  // 5. page set-up of every sheet but the config sheet
  p.ReportProgress(QStringLiteral("report"), pkStarted, 100, 1);
  p.OpenTemplate();
  if (p.TemplateWorkbook) {
    TWorkbook& wb = *p.TemplateWorkbook;
    // The last sheet is taken to be the config sheet and left alone; a workbook with a single
    // sheet gets no page set-up at all.
    for (int s = 0; s + 1 < wb.SheetCount(); ++s) {
      wb.ActiveSheet = s;
      p.ComposePage(false, 1, 10, true, false);
    }
    wb.ActiveSheet = 0;
  }
  // The filter on the values below tests the start of the name, so "ghsimage" is held back for the
  // pictures while "ughsimage" and "dghsimage" also go in as text.
  RegisterFunctions(p, {"JV", "OfList"});
  // 6. values
  SetMemberValues(p, data, [](const std::string& key) { return key.rfind("ghsimage", 0) != 0; });
  // Set after the document's members, so the computed index takes the place of a member of the
  // same name.
  if (p.Report) p.Report->SetValue(QStringLiteral("ReportIndex"), EccsReportIndex(indexKind));
  p.ReportProgress(QStringLiteral("report"), pkProgress, 100, 50);
  // 7. pictures and the studies, each under the number in its last column
  const std::pair<const char*, const char*> pictures[] = {
      {"imgghs", "ghsimage"}, {"uimgghs", "ughsimage"}, {"dimgghs", "dghsimage"}};
  for (const auto& [prefix, key] : pictures)
    if (const json* v = Member(data, key)) p.SetImageListValues(QString::fromLatin1(prefix), *v);
  if (const json* study = Member(data, "study"); study && study->is_array()) {
    for (const json& row : *study) {
      // An empty row must be skipped, because reading its last element would be undefined.
      if (!row.is_array() || row.empty()) continue;
      const json& last = row.back();
      // Stays 0 unless the last column is an integer or a text that reads as one: 3 and " 3 " give
      // 3, while 2.5, "x" and null give 0.
      int filter = 0;
      if (last.is_number_integer()) filter = last.get<int>();
      else if (last.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(last.get<std::string>()).trimmed().toInt(&ok);
        filter = ok ? n : 0;
      }
      QStringList values;
      // The whole row goes in, its last column included, with each text converted for rich-text
      // cells.
      for (const json& v : row) values << ReportRichText(MemberText(v).toStdString());
      p.AddRecord(filter, values);
    }
  }
  p.HandRecords();
  // 8. the run; the sheet takes the label
  const int sheets = p.RunReport(QStringLiteral("CreateEccsPreview"), &data);
  p.Workbook->ActiveSheet = sheets - 1;
  if (!p.HasError) p.Workbook->RenameSheet(sheets - 1, sheetName);
  // 9. the end
  p.DeleteEmptySheet();
  p.ReportProgress(QStringLiteral("report"), pkFinished, 100, 100);
}

// --- the wizard's reports ---

namespace {

// The classification report; extraValues hands what the calling kind adds
// once the template is open.
void ClassificationPreview(TReportPreview& p, const json& data, const QString& templatePath,
                           const std::function<void()>& extraValues) {
  // 1. the template, else its variant without "es" in the file name
  p.LoadTemplate(templatePath);
  // The second name drops every "es" from the file name, not from the folder: "forms/classes.xlsx"
  // becomes "forms/class.xlsx".
  if (p.TemplateName.isEmpty()) {
    const QFileInfo info(templatePath);
    QString name = info.fileName();
    name.remove(QStringLiteral("es"));
    // QFileInfo gives "." both for a bare name and for "./name", so the slash test decides whether
    // a folder has to be put back in front.
    const QString other = info.path() == QLatin1String(".") && !templatePath.contains('/')
                              ? name
                              : info.path() + '/' + name;
    // Avoids a second load of the same file when the name holds no "es".
    if (other != templatePath) p.LoadTemplate(other);
  }
  if (p.TemplateName.isEmpty()) return;
  // 2. open
  p.ReportProgress({}, pkStarted, 100, 1);
  p.OpenTemplate();
  // A zoom of 1.0 counts as "not chosen by the caller". SetItemReportValues sets 0.67 beforehand,
  // and this test leaves its choice in place.
  if (p.LogoZoom == 1.0) {
    p.SetLogoZoom(0.9);
    p.SetLogoLeft(0);
  }
  RegisterFunctions(p, {"OfLDList", "OfList", "JV"});
  // 3. sheets 1 to 3 that are not the last: names and page set-up, no logo
  p.SheetNames.clear();
  if (p.TemplateWorkbook) {
    TWorkbook& wb = *p.TemplateWorkbook;
    // The logo file is taken away so that the page set-up works without it, and put back after the
    // loop because the output sheets get their logo after the run.
    const QString logo = p.LogoFile;
    p.LogoFile.clear();
    // With four sheets this covers the first three, with two only the first, since the last sheet
    // is left out.
    for (int s = 0; s < 3 && s + 1 < wb.SheetCount(); ++s) {
      wb.ActiveSheet = s;
      p.SheetNames << MakeValidSheetName(wb.Sheet(s)->Name(), nullptr, '_');
      p.ComposePage(true, 1, 0, true, true);
    }
    p.LogoFile = logo;
    wb.ActiveSheet = 0;
  }
  // 4. values, the classification rows and the pictograms
  SetMemberValues(p, data, [](const std::string& key) { return key.find("_list") == std::string::npos; });
  // Runs after the document's values and with the report open, so the callback can use the report
  // directly and replace values already set.
  if (extraValues) extraValues();
  // These filter numbers must stay distinct from those in SetItemReportValues, whose records are
  // already in the preview when this is reached.
  AddListRecords(p, data,
                 {{"items_list", 1, true},
                  {"class_list", 2, true},
                  {"rclass_list", 3, true},
                  {"h_list", 4, false},
                  {"euh_list", 5, false},
                  {"pdur_list", 6, false},
                  {"pdop_list", 7, false},
                  {"post_list", 8, false},
                  {"other_list", 9, false},
                  {"removed_list", 10, true},
                  {"itemnote_list", 11, false},
                  {"mim", 130, true}});
  if (const json* v = Member(data, "ghsimage")) p.SetImageListValues(QStringLiteral("imgghs"), *v);
  // Must follow the last list, as the run works on the records handed over here.
  p.HandRecords();
  // 5. the run over every template sheet
  p.Workbook->ActiveSheet = p.RunReport(QStringLiteral("CreateClassificationPreview"), &data, nullptr, nullptr, true) - 1;
  // 6. output name
  QString product;
  // The product name sits inside the "params" object, not at the top level; without it the output
  // name is just that of the first sheet.
  if (const json* params = Member(data, "params")) product = MemberString(*params, "nazev_prod");
  // Comes before sheet 0 is read, so that an empty sheet cannot supply the output name and the
  // title.
  p.DeleteEmptySheet();
  const QString first = p.Workbook->SheetCount() > 0 ? p.Workbook->Sheet(0)->Name() : QString();
  p.OutputFileName = SafeOutputName(first + ' ' + product);
  // 7. the logo on every sheet, sheet 1 active, the title
  if (!p.HasError && !p.LogoFile.isEmpty())
    for (int s = 0; s < p.Workbook->SheetCount(); ++s) {
      // Each sheet is made active in turn because the logo call takes the workbook and no sheet
      // number.
      p.Workbook->ActiveSheet = s;
      SetHeaderLogo(*p.Workbook, p.LogoFile, true, p.LogoLayout);
    }
  p.Workbook->ActiveSheet = 0;
  // Lowering first makes "ITEM LIST" into "Item list".
  p.Title = FirstUpper(first.toLower());
  p.ReportProgress({}, pkFinished, 100, 100);
}

}  // namespace

void CreateClassificationPreview(TReportPreview& p, const json& data, const QString& templatePath) {
  ClassificationPreview(p, data, templatePath, {});
}

// Adds its own lists and logo settings, then lets ClassificationPreview do the loading and the
// run. The callback below therefore executes later than the lines after the lists suggest, in the
// middle of that call.
void SetItemReportValues(TReportPreview& p, const json& data, const QString& templatePath) {
  // 2. the item lists before the classification rows
  AddListRecords(p, data,
                 {{"h16_list", 16, false},
                  {"cl16_list", 116, false},
                  {"npk_list", 20, true},
                  {"npkeu_list", 21, true},
                  {"tis_list", 50, false},
                  {"pnec_list", 22, true},
                  {"dnel_list", 23, true},
                  {"study11_list", 111, true},
                  {"study12_list", 112, true},
                  {"biolimit_list", 120, true}});
  // 3. the logo's place
  p.SetLogoZoom(0.67);
  // The logo settings must precede the call below, where an unchanged zoom would be replaced.
  p.SetLogoLeft(0);
  p.SetLogoTop(5);
  ClassificationPreview(p, data, templatePath, [&p, &data] {
    // 1. the logo as a value, by its shape
    if (p.HasLogo && !p.LogoFile.isEmpty()) {
      const QSize size = QImageReader(p.LogoFile).size();
      // A logo of 130 by 100 has the ratio 1.3 and counts as tall; 140 by 100 is already wide. A
      // picture whose size cannot be read is treated as wide, which also avoids dividing by zero.
      const bool tall = size.isValid() && size.height() > 0 && double(size.width()) / size.height() < 1.4;
      p.Report->SetValue(tall ? QStringLiteral("imglogo") : QStringLiteral("imglogow"), FileToBytes(p.LogoFile));
    }
    if (const json* v = Member(data, "adrimage")) p.SetImageListValues(QStringLiteral("imgadr"), *v);
  });
  // 4. the output file name
  const QString first = p.Workbook->SheetCount() > 0 ? p.Workbook->Sheet(0)->Name() : QString();
  // Replaces the output name set by ClassificationPreview, using "msdsname" instead of the product
  // name. It is also reached when no template was found.
  p.OutputFileName = SafeOutputName(first + ' ' + MemberString(data, "msdsname"));
}

void CreateDataDataSheetPreview(TReportPreview& p, const json& data, const QString& templatePath) {
  // 1. the template
  p.LoadTemplate(templatePath);
  p.SetLogoZoom(0.75);
  // The logo zoom is already changed at this point; nothing else is touched without a template.
  if (p.TemplateName.isEmpty()) return;
  // 2. open, sheet 1 named and set up
  p.ReportProgress({}, pkStarted, 100, 1);
  p.OpenTemplate();
  RegisterFunctions(p, {"OfLDList", "OfList", "JV"});
  // Only the first sheet is named and set up here.
  if (p.TemplateWorkbook && p.TemplateWorkbook->SheetCount() > 0) {
    p.TemplateWorkbook->ActiveSheet = 0;
    p.SheetNames = {MakeValidSheetName(p.TemplateWorkbook->Sheet(0)->Name(), nullptr, '_')};
    p.ComposePage(true, 1, 0, true, true);
  }
  // 3. values and the four item lists
  SetMemberValues(p, data, [](const std::string& key) { return key.find("_list") == std::string::npos; });
  AddListRecords(p, data,
                 {{"items_list1", 1, true}, {"items_list2", 2, true}, {"items_list3", 3, true}, {"items_list4", 4, true}});
  // The records are given as a table named "record" and must be complete by now, as later
  // additions would not be in it.
  if (p.Report) p.Report->AddTable(QStringLiteral("record"), ColumnRecordTable(p.Records));
  // 4. the run
  const int sheets = p.RunReport(QStringLiteral("CreateDataDataSheetPreview"), &data);
  p.Workbook->ActiveSheet = sheets - 1;
  // 5. names
  const TWorksheet* sheet = p.Workbook->Sheet(p.Workbook->ActiveSheet);
  // Takes the name of the active sheet before the empty sheet is removed, which could shift the
  // indexes; a missing sheet counts as an empty name.
  const QString name = SafeOutputName((sheet ? sheet->Name() : QString()) + ' ' + MemberString(data, "nazev_prod"));
  p.OutputFileName = name;
  p.Title = FirstUpper(name);
  // 6. the end
  p.DeleteEmptySheet();
  p.ReportProgress({}, pkFinished, 100, 100);
}

// --- the item of a register file ---

bool ItemHasPCNData(const json& data) {
  // One filled member is enough. Lists and objects count when they have elements, other values
  // when their text is not blank, so the number 0 counts as filled.
  for (const char* key : {"reg_no", "uuid", "tn", "phist"}) {
    const json* v = Member(data, key);
    if (!v || v->is_null()) continue;
    if (v->is_array() || v->is_object() ? !v->empty() : !MemberText(*v).trimmed().isEmpty()) return true;
  }
  return false;
}

// Works out all computed values first and keeps them aside, because the report can only take them
// once its template is open. A missing template is therefore noticed only after that work.
void CreateItemPreview(TReportPreview& p, const json& data, LoadData listId, const QString& templatePath, bool withPCN,
                       bool forLabel) {
  // 1. names, logo, template
  const QString sheetName = MakeValidSheetName(MemberString(data, "nazev_prod"), nullptr, '_');
  p.SheetNames = {sheetName};
  p.OutputFileName = SafeOutputName(sheetName);
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.9);
  p.LoadTemplate(templatePath);
  // 2. what the item holds: hazards, composition, data-sheet files, workplaces
  const RawUTF8 language = p.Language;
  THGHSInfo info;
  TTexts hCodes;
  if (const json* h = Member(data, "h")) {
    // The codes may come as a text or as a list; both are handed on as text, the list in its JSON
    // form.
    const RawUTF8 text = h->is_string() ? h->get<std::string>() : h->dump();
    LoadHGHSInfo(info, text, language, true);
    if (h->is_array())
      for (const json& c : *h)
        if (c.is_string()) hCodes.push_back(c.get<std::string>());
  }
  TItemInfoRecords components;
  if (const json* items = Member(data, "items"))
    ItemInfosFromJSON(components, items->is_string() ? items->get<std::string>() : items->dump(), 1, false, language);
  TMSDSFiles files;
  if (const json* bl = Member(data, "bl")) {
    bool ok = false;
    // Only a positive number is looked up; otherwise the file list stays empty and the values for
    // "no data sheet" are used.
    const int64_t id = MemberText(*bl).trimmed().toLongLong(&ok);
    if (ok && id > 0) GetMSDSFiles(files, false, id);
  }
  TAouList workplaces;
  int64_t rowId = 0;
  // The lower-case member has priority; "ID" is read when that one is missing, zero or not a
  // number.
  if (const json* id = Member(data, "id")) rowId = MemberText(*id).toLongLong();
  if (rowId == 0)
    if (const json* id = Member(data, "ID")) rowId = MemberText(*id).toLongLong();
  if (rowId > 0 && listId != ldNone) GetAouList(workplaces, listId, language, rowId);
  // The workplaces stored in the document are used only when the look-up by row found none.
  if (workplaces.empty())
    if (const json* aou = Member(data, "aou"); aou && aou->is_array())
      ParseAouList(workplaces, aou->dump(), ldNone, language);

  // 3. - 10. the values, kept until the template is open
  std::vector<std::pair<QString, QString>> values;
  // Keeps the pairs in order for the moment the report exists.
  auto value = [&values](const char* name, const QString& text) { values.emplace_back(QString::fromLatin1(name), text); };
  value("msds", forLabel ? QStringLiteral("1") : QStringLiteral("0"));
  if (forLabel) {
    // For a label these go in empty and, being set after the document's members, blank out any
    // stored values of the same names.
    value("typ_obalu", {});
    value("baleni", {});
    value("jn", {});
    value("bkneed", IsBKNeeded(info) ? QStringLiteral("1") : QStringLiteral("0"));
  }
  // Needs both the caller's wish and data in the item; it later also decides whether the third
  // sheet is set up.
  const bool pcn = withPCN && ItemHasPCNData(data);
  value("pcn", pcn ? QStringLiteral("1") : QStringLiteral("0"));
  // 4. the notification lists
  if (const json* v = Member(data, "tn")) p.AddRecordsFromVariant(*v, 0, false, true);
  // The history goes under filter 1, the notifications before it under 0, so both can share one
  // table.
  if (const json* v = Member(data, "phist")) p.AddRecordsFromVariant(*v, 1, true, true);
  // 5. pictograms: those of the item's list row, else of its hazards
  TTexts pictograms;
  // The stored row decides when there is one, then the "ghs" member, and only without either are
  // the pictograms derived from the hazards alone.
  if (rowId > 0 && listId != ldNone) pictograms = GetGHSSymbols(info, GetItemGHS(listId, rowId));
  else if (const json* g = Member(data, "ghs")) pictograms = GetGHSSymbols(info, GetItemGHS(ParseJson<nlohmann::ordered_json>(g->dump())));
  else pictograms = GetGHSSymbols(info, false);
  // 6. signal word, composition, workplaces
  value("signalword", QString::fromStdString(GetSignalWord(info)));
  TTextContext text = DesktopTextContext();
  text.Language = language;
  value("slvalue", ItemInfosText(components, 0, text.FormatsFor(language)));
  value("aouvalue", QString::fromStdString(JoinAouNames(workplaces)));
  // 7. classes with the item's codes of each
  QStringList classes;
  if (const json* cls = Member(data, "class"); cls && cls->is_array()) {
    // Entries that are not numbers and classes not found among the loaded hazards are dropped.
    for (const json& c : *cls) {
      bool ok = false;
      const int id = MemberText(c).trimmed().toInt(&ok);
      if (!ok) continue;
      const int at = FindHazardClass(info, id);
      if (at < 0) continue;
      QStringList entry{QString::fromStdString(info[size_t(at)].classtext)};
      // Collects the codes of this class that the item itself holds, each once. If the class has
      // H225 and H226 and the item only H225, the entry is the class text followed by ", H225".
      for (const THGHSInfoRecord& r : info)
        if (r.classid == id && std::find(hCodes.begin(), hCodes.end(), r.h) != hCodes.end() &&
            !entry.contains(QString::fromStdString(r.h)))
          entry << QString::fromStdString(r.h);
      classes << entry.join(QStringLiteral(", "));
    }
  }
  value("classvalue", classes.join(kBreak));
  // 8. H and EUH statements by hazard group
  QStringList statements, seen;
  for (const RawUTF8& line : FormatHazardSentenceGroups(info, hCodes, false)) {
    // A group line holds several codes, and a code may turn up in more than one group; the list of
    // seen codes lets only the first one through. Unknown codes are skipped.
    for (QString code : QString::fromStdString(line).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
      code = code.trimmed();
      if (code.isEmpty() || seen.contains(code)) continue;
      const int at = FindHGHSCode(info, code.toStdString());
      if (at < 0) continue;
      seen << code;
      statements << code + ' ' + QString::fromStdString(GHSInfoText(info[size_t(at)]));
    }
  }
  value("hvalue", statements.join(kBreak));
  // 9. P statements
  QStringList pTexts;
  // An empty list or a blank text counts as no statements and spares the look-up.
  if (const json* pm = Member(data, "P"); pm && !(pm->is_array() ? pm->empty() : MemberText(*pm).trimmed().isEmpty())) {
    const RawUTF8 codes = pm->is_string() ? pm->get<std::string>() : pm->dump();
    for (const THPSentence& s : GetSentenceTexts(codes, language, true))
      pTexts << QString::fromStdString(s.n) + ' ' + QString::fromStdString(s.t);
  }
  value("pvalue", pTexts.join(kBreak));
  // 10. the safety data sheet
  if (files.empty()) {
    value("msdsdate", {});
    value("msdsver", {});
    value("msdstyp", QStringLiteral("3"));
  } else {
    // Only the first file supplies date, revision and type; the branch guarantees that it exists.
    value("msdsdate", QString::fromStdString(GetMSDSFileDate(files, 0)));
    value("msdsver", QString::fromStdString(GetMSDSFileRevision(files, 0)));
    value("msdstyp", QString::number(GetMSDSFileType(files, 0)));
  }

  // 11. the run
  if (p.TemplateName.isEmpty()) return;
  p.ReportProgress({}, pkStarted, 100, 1);
  // Covers everything from opening the template to the run, so that a failure still removes the
  // empty sheet and ends the progress before the exception goes on to the caller.
  try {
    p.OpenTemplate();
    RegisterFunctions(p, {"OfLDList", "OfList"});
    if (p.TemplateWorkbook && p.TemplateWorkbook->SheetCount() > 0) {
      TWorkbook& wb = *p.TemplateWorkbook;
      wb.ActiveSheet = 0;
      p.ComposePage(true, 1, 0, true, true);
      // The third sheet is set up only when the notification data is used and the template has
      // such a sheet.
      if (pcn && wb.SheetCount() > 2) {
        wb.ActiveSheet = 2;
        p.ComposePage(true, 1, 0, true, true);
      }
      wb.ActiveSheet = 0;
    }
    // every member first: the computed values take precedence over stored ones
    SetMemberValues(p, data, [](const std::string&) { return true; });
    if (p.Report) {
      // Overwrites document members of the same names, such as a stored "pcn", with the computed
      // values.
      for (const auto& [name, v] : values) p.Report->SetValue(name, v);
      p.Report->AddTable(QStringLiteral("record"), ColumnRecordTable(p.Records));
    }
    // The pictogram list is turned into a JSON array because the call takes the same form as a
    // document member.
    p.SetImageListValues(QStringLiteral("imgghs"), json(pictograms));
    const int sheets = p.RunReport(QStringLiteral("CreateItemPreview"), &data, nullptr, nullptr, true);
    p.Workbook->ActiveSheet = sheets - 1;
  } catch (...) {
    // the last steps also run when the run fails
    p.DeleteEmptySheet();
    p.ReportProgress({}, pkFinished, 100, 100);
    throw;
  }
  p.DeleteEmptySheet();
  // Follows the removal of the empty sheet, so index 0 is a sheet with content.
  if (!p.HasError && p.Workbook->SheetCount() > 0) {
    p.Workbook->ActiveSheet = 0;
    SetSheetNameSafe(MakeValidSheetName(sheetName, nullptr, '_'), *p.Workbook, QLatin1Char('_'));
  }
  p.ShowLogo(true);
  p.ReportProgress({}, pkFinished, 100, 100);
}

namespace {

// Lets callers that know only the interface start the statement lists. A preview that is not a
// TReportPreview is ignored without an error.
class TStatementReports final : public IStatementReports {
 public:
  void CreateGHSHPPreview(TPreview& preview, const QString& mode, const QString& schema) override {
    if (auto* p = dynamic_cast<TReportPreview*>(&preview)) ulvek::CreateGHSHPPreview(*p, mode, schema);
  }
};

class TItemReportsSeam final : public IItemReports {
 public:
  void CreateItemPreview(TPreview& preview, const json& data, LoadData listId, const QString& templatePath,
                         bool withPCN, bool forLabel) override {
    // The namespace prefix is needed: inside the class the plain name would find this member
    // instead of the free function.
    if (auto* p = dynamic_cast<TReportPreview*>(&preview))
      ulvek::CreateItemPreview(*p, data, listId, templatePath, withPCN, forLabel);
  }
  // The page number of the interface is the index kind that EccsReportIndex converts.
  void CreateEccsPreview(TPreview& preview, const json& data, int page, const QString& templatePath) override {
    if (auto* p = dynamic_cast<TReportPreview*>(&preview)) ulvek::CreateEccsPreview(*p, data, page, templatePath);
  }
};

}  // namespace

// Has to run before anything reaches these reports through the seams, since it puts the
// implementations there; the shared pointers passed on keep them alive.
void ConnectItemReports() {
  TSeam<IStatementReports>::Connect(std::make_shared<TStatementReports>());
  TSeam<IItemReports>::Connect(std::make_shared<TItemReportsSeam>());
}

}  // namespace ulvek
