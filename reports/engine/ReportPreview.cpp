/*
 * Builds one report as a workbook: a placeholder sheet comes first, a template is filled beside
 * it, and the filled sheets are copied in behind. The constructor settles company, logo, file name
 * and language, which the later steps read. ComposePage and RunReport both work on
 * TemplateWorkbook, so a template must be open before them. RunReport renews Report at its end, so
 * values last for one run. A template error goes through ReportError, which can replace Workbook,
 * so a pointer taken from it earlier may no longer hold. DeleteEmptySheet belongs at the end, once
 * other sheets exist.
 */
#include "reports/engine/ReportPreview.h"

#include "reports/engine/ItemReports.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportEngineConnection.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/InfoTexts.h"
#include "data/text/TextContext.h"
#include "hazard/SentenceTexts.h"
#include "platform/MainThread.h"
#include "reports/ReportUserFunctions.h"
#include "reports/export/StaticReporter.h"
#include "reports/export/SyncExport.h"
#include "reports/page/PageUtils.h"
#include "reports/template/TemplateError.h"
#include "reports/template/TemplateRun.h"
#include "reports/workbook/Xlsx.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/Login.h"
#include "server/Pictograms.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

// The title of the error workbook (the stored text, as it stands).
const char* const kErrorTitle = "Chyba pri vytv\xEF\xBF\xBDren\xEF\xBF\xBD reportu";

// A picture of the program's own: a pictogram or mark at its natural size,
// else a data file of the resources.
QByteArray ResourcePicture(const QString& name) {
  if (name.isEmpty()) return {};
  if (HasImageResource(name)) return ImageResourcePng(name, 128, 128);
  InitReportResources();
  return ResourceToBytes(name);
}

// Zero stands for no company chosen, and is also the answer without a state.
int64_t CurrentCompany(const tState* state) { return state ? state->ActiveCompany.load() : 0; }

QString CompanyText(TAllData* all, int64_t companyId) {
  // The id alone is a valid answer: company 7 gives "7", and its name is added after a space only
  // when the row can be read. A failed query is swallowed because this text is wanted while an
  // error is already being reported.
  QString text = QString::number(companyId);
  if (!all) return text;
  if (auto company = all->GetShared(ldCompany)) {
    try {
      auto row = company->SelectByID({"n"}, 0, companyId);
      if (row && row->HasRows()) text += ' ' + row->GetString(1, 1);
    } catch (const std::exception&) {
    }
  }
  return text;
}

}  // namespace

const TPageMargins TReportPreview::DefaultMargins = {0.17, 0.9055118110237, 0.17, 0.669291338582677, 0, 0};

QString CutDataText(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  // With limit 3 and the text "ab" plus one surrogate pair (size 4), position 2 holds the high
  // half, so n drops to 2 and "ab" remains. The test n > 0 keeps a limit of 0 from reading
  // position -1.
  int n = limit;
  // a surrogate pair is one character of the UTF-8 text: never half of it
  if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

TReportPreview::TReportPreview(QObject* owner, const QString& fileNamePrefix, const TSQLUlvekTableDB* nameQuery,
                               bool withRegisterFolder, const QString& kind, TMessageTargetPtr progressWindow,
                               const RawUTF8& language, TAllData* allData)
    : allData_(allData ? allData : GetAllData()) {
  Owner = owner;
  // The state of the given data wins over the program's own, so a preview made for other data
  // reports with that data's company and language.
  tState* state = allData_ && allData_->State ? allData_->State : GetState();
  // 1. the output workbook and its placeholder sheet
  Workbook = std::make_unique<TWorkbook>();
  Workbook->Author = Workbook->LastSavedBy = GetCompanyName(allData_);
  Workbook->ActiveSheet = 0;
  Workbook->RenameSheet(0, QString::fromLatin1(kEmptySheetName));
  Report = std::make_unique<TTemplateReport>();
  // 2. a company to report for (a worker thread's caller names its own
  // company; choosing the session's would change it for everyone)
  if (state && CurrentCompany(state) == 0 && IsMainThread()) SelectDefaultCompany();
  // 3. logo and watermark of the company
  LogoEnabled = true;
  // The company is read from the state again here, because the default may have been chosen only a
  // moment ago.
  SetCompany(CurrentCompany(state));
  UseWatermark = false;
  SetLogoZoom(1.0);
  SetLogoLeft(25);
  SetLogoTop(0);
  // 4. - 6. templates, folder and file name
  TemplateSchema = QStringLiteral("ulvek");
  (void)withRegisterFolder;  // the register file's folder is added by the register reports themselves
  OutputFolder = GetOutputFolder(allData_, kind);
  SetFileName(nameQuery, fileNamePrefix);
  // 7. layout defaults
  ColumnsPerPage = 8;
  Margins = DefaultMargins;
  // 103 is 64 + 32 + 4 + 2 + 1, so bits 0, 1, 2, 5 and 6 are set and the outputs with those
  // numbers are offered.
  Outputs = 103;
  ExportMode = 1;
  ExportValue = 120;
  ProgressWindow = std::move(progressWindow);
  ReplaceImageTags = false;
  // 8. - 9. language and its page texts
  Language = !language.empty() ? language : state ? state->GetLanguage() : RawUTF8("CZ");
  FallbackLanguage.clear();
  if (allData_) {
    try {
      Translations = allData_->GetTranslations({"page", "of"}, 0, Language);
    } catch (const std::exception&) {
      // A failed query leaves no translations but does not stop the preview from being made;
      // PageText and OfText are fetched separately below.
      Translations.reset();
    }
  }
  PageText = QString::fromStdString(GetReportDefText("page", Language));
  OfText = QString::fromStdString(GetReportDefText("of", Language));
}

TReportPreview::~TReportPreview() {
  // Background work registered under ThreadOwner is told to end first, before the members it might
  // use are released.
  if (DataModul && DataModul->ThreadPool()) DataModul->ThreadPool()->TerminateOwner(&ThreadOwner);
  // ErrorReport is made over Workbook and Report over TemplateWorkbook, so both report objects go
  // before the workbooks they point to.
  ErrorReport.reset();
  Report.reset();
  TemplateStream.reset();
  Translations.reset();
  TemplateWorkbook.reset();
  try {
    Workbook.reset();
  } catch (...) {
  }
}

// The query counts only when it has exactly one row; with none or several, the prefix and date are
// used. A date written d. m. yyyy loses its spaces and turns its dots into dashes, giving "Seznam
// d-m-yyyy". With neither source the name stays blank going into SafeFileName.
void TReportPreview::SetFileName(const TSQLUlvekTableDB* nameQuery, const QString& prefix) {
  QString name;
  if (nameQuery && nameQuery->HasRows() && nameQuery->RowCount() == 1) {
    name = nameQuery->GetString(1, 1);
  } else if (!prefix.isEmpty()) {
    QString date = FormatDate(QDate::currentDate(), DesktopTextContext().Formats);
    date.remove(' ');
    date.replace('.', '-');
    name = prefix + ' ' + date;
  }
  OutputFileName = SafeFileName(name.trimmed(), '_');
}

TWorkbook* TReportPreview::GetWorkbook() {
  // Title is normally set after construction, so a missing file name is filled in only when the
  // workbook is asked for. Once set, the name no longer follows later changes of Title.
  if (OutputFileName.isEmpty()) OutputFileName = SafeFileName(Title, '_');
  return Workbook.get();
}

void TReportPreview::SetCompany(int64_t companyId) {
  CompanyId = companyId;
  // Company 0 leaves the logo and watermark files as they were; HasLogo is worked out again in
  // both cases.
  if (companyId != 0) {
    LogoFile = GetCompanyImageFile(Owner, 5, true, companyId);
    WatermarkFile = GetCompanyImageFile(Owner, 4, true, companyId);
  }
  HasLogo = !LogoFile.isEmpty();
}

void TReportPreview::SetWatermark(bool use) {
  // Without a watermark file the call changes nothing, so UseWatermark cannot become true with no
  // picture behind it.
  if (!WatermarkFile.isEmpty()) UseWatermark = use;
}

void TReportPreview::ShowLogo(bool show) {
  if (LogoFile.isEmpty()) return;
  try {
    // Each sheet is made active in turn, because SetHeaderLogo is given only the workbook. An
    // empty file name is passed to hide the logo. Sheet 0 is active afterwards, on failure too,
    // not the sheet that was active before.
    for (int i = 0; i < Workbook->SheetCount(); ++i) {
      Workbook->ActiveSheet = i;
      SetHeaderLogo(*Workbook, show ? LogoFile : QString(), true, LogoLayout);
    }
  } catch (...) {
    Workbook->ActiveSheet = 0;
    throw;
  }
  Workbook->ActiveSheet = 0;
}

void TReportPreview::SetMargins(const std::vector<double>& values) {
  // A short list changes only the leading margins: {0.5, 1} sets left and top and keeps the other
  // four. Values beyond the sixth are ignored.
  for (size_t i = 0; i < values.size() && i < Margins.size(); ++i) Margins[i] = values[i];
}

void TReportPreview::SetImageValue(const QString& name, const QString& resourceName, const QString& fileName) {
  const QByteArray bytes = !fileName.isEmpty() ? FileToBytes(fileName) : ResourcePicture(resourceName);
  if (Report) Report->SetValue(name, bytes);
}

void TReportPreview::SetImageListValues(const QString& prefix, const nlohmann::json& names) {
  if (!names.is_array() || !Report) return;
  int i = 0;
  for (const nlohmann::json& n : names) {
    // An entry that is no string gets an empty picture but still uses up its number, so the
    // value's number matches the place in the array: in ["a", 5, "b"] the "b" becomes prefix2.
    const QString name = n.is_string() ? QString::fromStdString(n.get<std::string>()) : QString();
    Report->SetValue(prefix + QString::number(i++), ResourcePicture(name));
  }
}

void TReportPreview::NewReport() {
  // Replacing the object is what drops the values of the previous run. It is tied to the present
  // TemplateWorkbook, so it has to be made again whenever that workbook changes.
  Report = std::make_unique<TTemplateReport>(TemplateWorkbook ? TemplateWorkbook.get() : nullptr);
}

void TReportPreview::ComposePage(bool keepTemplateHeader, int fitPagesWide, int fitPagesTall, bool applyMargins,
                                 bool keepPageSetup, bool centerVertically) {
  if (!TemplateWorkbook) return;
  if (!SetReportHeader(*TemplateWorkbook, Title, Subtitle, keepTemplateHeader, LogoFile, LogoLayout)) {
    // a logo that is no picture: the report goes on without it, said once
    TUlvekLog::Family().Add(sllWarning, "report logo is no picture: " + LogoFile.toStdString());
    // With the file name cleared, a later header, such as the error workbook's, does not try the
    // same picture again.
    LogoFile.clear();
    HasLogo = false;
  }
  SetReportFooter(*TemplateWorkbook, fitPagesWide, PageText, applyMargins, keepPageSetup, 0, centerVertically,
                  fitPagesTall, Margins, OfText, ReportFooterTexts(allData_));
}

// Two nested try blocks part the failures: the inner one turns an ETemplateError into the error
// workbook and lets the method return normally, while the outer one renews Report and passes any
// other exception on to the caller.
int TReportPreview::RunReport(const QString& reportName, const nlohmann::json* data, TWorkbook* target,
                              const std::vector<int>* sheets, bool copySelected, int index) {
  TWorkbook* out = target ? target : Workbook.get();
  int result = 1;
  try {
    try {
      // A template that failed to open is raised only here, so that it takes the same path to the
      // error workbook as a failure during filling.
      if (!openError_.isEmpty() || !TemplateWorkbook || !Report)
        throw ETemplateError(TTemplateErrorClass::Structure,
                             openError_.isEmpty() ? QStringLiteral("no template is open") : openError_);
      // 1. common values and functions
      const tState* state = allData_ && allData_->State ? allData_->State : GetState();
      Report->SetValue(QStringLiteral("Licno"), QString::fromStdString(state ? state->GetCustomerId() : RawUTF8()));
      Report->SetValue(QStringLiteral("RepLang"), QString::fromStdString(Language));
      Report->SetValue(QStringLiteral("RepPage"), PageText);
      Report->SetValue(QStringLiteral("RepPageOf"), OfText);
      // The desktop's text settings are taken as a local value and given the report's language, so
      // numbers and dates follow the desktop while texts follow the report.
      TTextContext text = DesktopTextContext();
      text.Language = Language;
      RegisterRunFunctions(*Report, text);
      // 2. - 3. the run
      ApplyAutoPageBreak(*TemplateWorkbook);
      RunTemplate(*Report);
      // 4. pictures in cells
      if (ReplaceImageTags) ReplaceImageCells(*TemplateWorkbook);
      // 5. custom header and footer blocks
      const TPagePicture footer = BuildHeaderFooter(*TemplateWorkbook);
      // 6. the filled sheets behind the target's last
      std::vector<int> copy;
      // Sheet numbers here count from 1. The list {2, 3} on a template of four sheets copies those
      // two; {1, 2, 3} on a template of two sheets is longer than the template, so all its sheets
      // are copied, as with a missing or empty list. Without copySelected only sheet 1 goes.
      if (copySelected) {
        if (sheets && !sheets->empty() && TemplateWorkbook->SheetCount() >= int(sheets->size())) {
          for (int s : *sheets) copy.push_back(s);
        } else {
          for (int s = 1; s <= TemplateWorkbook->SheetCount(); ++s) copy.push_back(s);
        }
      } else {
        copy.push_back(1);
      }
      // Listed numbers outside the template are skipped; s - 1 turns the number into the
      // workbook's index from 0.
      for (int s : copy)
        if (s >= 1 && s <= TemplateWorkbook->SheetCount()) out->CopySheetFrom(*TemplateWorkbook, s - 1);
      // 7. the table picture of the footer on every sheet
      if (!footer.IsEmpty()) ApplyFooterImage(*out, footer);
      // The count is also the number, from 1, of the sheet copied last, so callers subtract 1 to
      // make it active.
      result = out->SheetCount();
    } catch (const ETemplateError& e) {
      HasError = true;
      const QString message = e.Message();
      const QString dataText = ErrorDataText(data, index);
      EUlvekException error({message, reportName, dataText}, Err_report, allData_, Owner);
      error.Log();
      error.Show();
      // The error has been logged and shown just above, so showError is false here to keep it from
      // being said twice.
      ReportError(message, reportName, false, data, index);
      result = 1;
    }
  } catch (...) {
    NewReport();
    throw;
  }
  // 9. values and functions never reach the next run
  NewReport();
  openError_.clear();
  return result;
}

void TReportPreview::DeleteEmptySheet() {
  try {
    const int index = Workbook->SheetIndex(QString::fromLatin1(kEmptySheetName));
    // The placeholder stays when it is the only sheet, since a workbook needs at least one.
    if (index >= 0 && Workbook->SheetCount() > 1) Workbook->DeleteSheet(index);
    if (Workbook->ActiveSheet != 0) Workbook->ActiveSheet = 0;
  } catch (...) {
  }
  // Stands outside the try block, so the template file is released even when the deletion failed.
  TemplateStream.reset();
}

void TReportPreview::CopyTemplateSheets(int first, int last) {
  if (!TemplateWorkbook) return;
  // The range is clipped to the template: 0 to 9 on a template of three sheets copies sheets 1 to
  // 3.
  for (int s = first; s <= last && s <= TemplateWorkbook->SheetCount(); ++s)
    if (s >= 1) Workbook->CopySheetFrom(*TemplateWorkbook, s - 1);
}

void TReportPreview::AppendPreview(TReportPreview* other, const QString& sheetName) {
  if (!other) return;
  TWorkbook* source = other->GetWorkbook();
  // a preview that made nothing still holds only its placeholder sheet
  if (!source || source->SheetCount() == 0 || source->Sheet(0)->Name() == QString::fromLatin1(kEmptySheetName)) return;
  if (Title.isEmpty()) Title = other->Title;
  // Only the first sheet of the other preview is taken. The placeholder is deleted after the copy,
  // so the workbook is never left without a sheet.
  Workbook->CopySheetFrom(*source, 0);
  if (Workbook->SheetCount() > 1 && Workbook->Sheet(0)->Name() == QString::fromLatin1(kEmptySheetName))
    Workbook->DeleteSheet(0);
  // Read after the deletion: a placeholder and one copy make 2 sheets, 1 is left, and index 0 is
  // the copied one.
  Workbook->ActiveSheet = Workbook->SheetCount() - 1;
  if (!sheetName.isEmpty())
    Workbook->RenameSheet(Workbook->ActiveSheet, MakeValidSheetName(sheetName, Workbook.get(), '_'));
}

void TReportPreview::RenameSheet(const QString& name, int sheetIndex) {
  if (sheetIndex < 1 || Workbook->SheetCount() < sheetIndex) return;
  // The active sheet is put back whether or not the renaming worked; a failed renaming keeps the
  // old name and is not reported.
  const int active = Workbook->ActiveSheet;
  try {
    Workbook->RenameSheet(sheetIndex - 1, MakeValidSheetName(name, Workbook.get(), '_'));
  } catch (...) {
  }
  Workbook->ActiveSheet = active;
}

// Puts a plain text into column 1 of the active sheet, one line per row, without any template.
void TReportPreview::SetTextContent(const QString& text, const QString& name) {
  Title = name;
  Subtitle.clear();
  SheetNames = QStringList{name};
  HasLogo = false;
  TWorksheet* sheet = Workbook->Active();
  if (!sheet) return;
  try {
    sheet->SetColumnWidth(1, 26624);
    Workbook->RenameSheet(Workbook->ActiveSheet, MakeValidSheetName(name, Workbook.get(), '_'));
    QString all = text;
    // The pairs are set aside as \x01 first, so that the next step changes only single line feeds.
    // The text "a\r\nb\nc" becomes "a\r\r\nb\r\nc" and splits into three rows: "a" with a trailing
    // \r, "b" and "c".
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\x01"));
    all.replace('\n', QStringLiteral("\r\n"));
    all.replace(QStringLiteral("\x01"), QStringLiteral("\r\r\n"));
    const QStringList lines = all.split(QStringLiteral("\r\n"));
    int row = 1;
    for (const QString& line : lines) {
      sheet->SetValue(row, 1, TCellValue::FromText(line), 0);
      // A line with this mark keeps its row and its text but gets height 0, so it takes no room on
      // the sheet.
      if (line.contains(QStringLiteral("<souborobsah>"))) sheet->SetRowHeight(row, 0);
      ++row;
    }
  } catch (...) {
  }
  sheet->PageSetup.HorizontalDpi = sheet->PageSetup.VerticalDpi = 600;
  sheet->PageSetup.PaperSize = 9;
  sheet->ColumnData(1).BestFit = true;
}

void TReportPreview::ReportProgress(const QString& text, uint8_t kind, int64_t total, int64_t position) {
  if (!ProgressWindow) return;
  // The order of the numbers changes here: this method takes total before position, PostProgress
  // takes position before total. Progress30 arrives as 100, 30 and goes on as 30, 100.
  PostProgress(text, kind, position, total, ProgressWindow, WM_REPORT_PROGRESS, 5);
}

QString TReportPreview::ErrorDataText(const nlohmann::json* data, int index) const {
  // A fitting index picks one element of an array or one member of an object; any other index
  // gives the whole data. Members are counted in the sorted key order of the JSON library, so
  // index 1 of {"b":2,"a":1} gives 2. Without data the record table is used.
  if (data) {
    if (index >= 0 && data->is_array() && size_t(index) < data->size())
      return QString::fromStdString((*data)[size_t(index)].dump());
    if (index >= 0 && data->is_object()) {
      int i = 0;
      for (const auto& item : data->items())
        if (i++ == index) return QString::fromStdString(item.value().dump());
    }
    return QString::fromStdString(data->dump());
  }
  return QString::fromStdString(RecordsToJSON());
}

void TReportPreview::ReportError(const QString& message, const QString& reportName, bool showError,
                                 const nlohmann::json* data, int index) {
  const QString dataText = ErrorDataText(data, index);
  // 1. - 2. the error template replaces the output
  LoadTemplate(QString::fromLatin1(kErrorTemplateName));
  // When the error template is not found, the output stays as it is and only the logging and
  // showing below remain.
  if (!TemplateName.isEmpty()) {
    if (!resourceTemplate_) {
      OpenTemplate();
      // A template from the resources has already become the output workbook. One from a file sits
      // in TemplateWorkbook and is moved over, which leaves TemplateWorkbook empty.
      if (TemplateWorkbook) Workbook = std::move(TemplateWorkbook);
    }
    // Made only now, because it points at the workbook that has just taken the output's place.
    ErrorReport = std::make_unique<TTemplateReport>(Workbook.get());
    try {
      // 3. header and footer
      Workbook->ActiveSheet = 0;
      SetReportHeader(*Workbook, QString::fromUtf8(kErrorTitle), QString(), false, LogoFile, LogoLayout);
      SetReportFooter(*Workbook, 1, QString(), true, false, 0, false, 0, Margins, OfText, ReportFooterTexts(allData_));
      // 4. values
      const tState* state = allData_ && allData_->State ? allData_->State : GetState();
      ErrorReport->SetValue(QStringLiteral("functionname"), reportName);
      ErrorReport->SetValue(QStringLiteral("lic"), QString::fromStdString(state ? state->GetCustomerId() : RawUTF8()));
      ErrorReport->SetValue(QStringLiteral("company"), CompanyText(allData_, CurrentCompany(state)));
      ErrorReport->SetValue(QStringLiteral("os"), QString::fromStdString(state ? state->OSText : RawUTF8()));
      ErrorReport->SetValue(QStringLiteral("ulvek"), QString::fromStdString(state ? state->VersionText : RawUTF8()));
      ErrorReport->SetValue(QStringLiteral("user"),
                            QString::fromStdString(state ? state->GetActiveUser().UserName : RawUTF8()));
      ErrorReport->SetValue(QStringLiteral("error"), message);
      if (index >= 0) ErrorReport->SetValue(QStringLiteral("index"), index);
      // Only the workbook gets the shortened text; the exception further down carries the whole of
      // it.
      ErrorReport->SetValue(QStringLiteral("data"), CutDataText(dataText));
      // 5. the run
      RunTemplate(*ErrorReport);
    } catch (const std::exception& e) {
      // the error workbook itself failed: keep what it has and say why in the log
      TUlvekLog::Family().Add(sllError, std::string("error workbook: ") + e.what());
    }
    Workbook->ActiveSheet = 0;
  }
  resourceTemplate_ = false;
  // 6. the error, once
  if (showError) {
    EUlvekException error({message, reportName, dataText}, Err_report, allData_, Owner);
    error.Log();
    // a report built in a worker thread (the web server's) has nobody to show it to
    if (IsMainThread()) error.Show();
  }
}

void TReportPreview::ExportWorkbook(const QString& fileName, TPreviewOutput output) {
  ExportTo(fileName, output, TPreviewOptions{});
}

void TReportPreview::ExportTo(const QString& fileName, TPreviewOutput output, const TPreviewOptions& options,
                              int printerCopies, const TReportProgressCallback& progress) {
  // the percent of this export alone: several may run at once
  TStaticReporter reporter(progress);
  // The namespace is written out because the bare name would find this class's own ExportTo.
  // Without a callback an empty progress event is passed on.
  ulvek::ExportTo(*Workbook, fileName, output, options, printerCopies,
                  progress ? reporter.ProgressEvent() : TSyncExportProgress{});
}

// --- the seam ---

std::unique_ptr<TPreview> TReportPreviews::CreatePreview(QObject* owner, const QString& reportName,
                                                         const RawUTF8& language) {
  // The report name serves as the kind, which chooses the output folder. No query or prefix is
  // given, so GetWorkbook can name the file after the title.
  return std::make_unique<TReportPreview>(owner, QString(), nullptr, true, reportName, nullptr, language);
}

void ConnectReportEngine() {
  // TReportPreviews has no fields of its own, so one shared object can serve each request for a
  // preview.
  TSeam<IReportPreviews>::Connect(std::make_shared<TReportPreviews>());
  ConnectListReports();
  ConnectItemReports();
}

}  // namespace ulvek
