#pragma once
// One report of the program: the output workbook with its placeholder
// sheet, the template being filled, the values, tables, pictures and user
// functions handed to the template run, and the page set-up (logo,
// watermark, margins, header and footer). Every report kind works through
// one TReportPreview:
//
//   TReportPreview p(owner, "Seznam", nullptr, true, "Seznam", {}, "CZ");
//   p.ReportProgress("", pkStarted, 100, 1);
//   p.Title = ...; p.SheetNames = {p.Title};
//   p.LoadTemplate("report.xlsx");
//   if (p.TemplateName.isEmpty()) p.ReportError("Nelze nahrát ...", "MyReport", true);
//   else {
//     p.OpenTemplate();
//     p.ComposePage(...);                   // header and footer
//     p.Report->SetValue(...); p.AddRecord(...); p.HandRecords();
//     p.Workbook->ActiveSheet = p.RunReport("MyReport") - 1;
//   }
//   p.ReportProgress("", pkFinished, 100, 100);
//   p.DeleteEmptySheet();
//
// Whatever fails inside the template run turns the output into the filled
// error workbook, logged and shown once. A TReportPreview is used by one
// thread at a time; several previews may be built in parallel threads.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "reports/page/PageUtils.h"
#include "reports/template/DataTable.h"
#include "reports/template/TemplateReport.h"
#include "reports/workbook/Workbook.h"
#include "server/ReportEngine.h"

namespace ulvek {

class TAllData;
class TMappedFile;
class TSQLUlvekTableDB;

// The name of the placeholder sheet every output workbook starts with.
inline constexpr const char* kEmptySheetName = "<#Tarvenholm Ulvek> Empty Sheet";
// The template of the error workbook, built into the program.
inline constexpr const char* kErrorTemplateName = "ReportError.xlsx";
// The longest record text the error workbook shows.
inline constexpr int kErrorDataLimit = 10000;

// The pictures of "#image" cells: resource pictograms at one size, each
// rendered once.
class TReportImageCache {
 public:
  bool Created() const { return size_ > 0; }
  int Size() const { return size_; }
  // Fixes the picture size at the first use.
  void Create(int size) { size_ = size; }
  // The picture of a resource name at the cache's size; a null image for a
  // name without a picture.
  QImage Picture(const QString& name);

 private:
  int size_ = 0;
  QHash<QString, QImage> images_;
};

// The set of outputs a preview offers (bit n = TPreviewOutput n).
using TPreviewOutputs = uint32_t;
constexpr TPreviewOutputs PreviewOutputBit(TPreviewOutput o) { return 1u << static_cast<unsigned>(o); }

// Makes the program's own report resources (the error template) readable
// through ResourceToBytes; once per process is enough, more does no harm.
void InitReportResources();

class TReportPreview final : public TPreview {
 public:
  // Creates the report of a kind (the output sub-folder, may be empty) for
  // the current company in a language (empty: the current data language).
  // A one-row name query gives the output file name, else the prefix and
  // today's date. The query is not taken over.
  TReportPreview(QObject* owner, const QString& fileNamePrefix, const TSQLUlvekTableDB* nameQuery,
                 bool withRegisterFolder, const QString& kind, TMessageTargetPtr progressWindow,
                 const RawUTF8& language, TAllData* allData = nullptr);
  ~TReportPreview() override;
  TReportPreview(const TReportPreview&) = delete;
  TReportPreview& operator=(const TReportPreview&) = delete;

  // --- state, in the order a report kind meets it ---
  double LogoZoom = 1.0;
  bool LogoEnabled = true;
  bool HasError = false;
  std::unique_ptr<TWorkbook> Workbook;
  std::unique_ptr<TWorkbook> TemplateWorkbook;
  bool ReplaceImageTags = false;
  int ColumnsPerPage = 8;
  std::vector<int> ColumnWidths, ColumnAligns;
  QString TemplateSchema = QStringLiteral("ulvek");
  std::unique_ptr<TMappedFile> TemplateStream;
  // The report object of the current run, over TemplateWorkbook; made anew
  // when a template is opened and after every run.
  std::unique_ptr<TTemplateReport> Report;
  std::unique_ptr<TTemplateReport> ErrorReport;
  QString PageText, OfText;
  int ExportValue = 120;
  int ExportMode = 1;
  std::unique_ptr<TSQLUlvekTableDB> Translations;
  RawUTF8 Language;
  RawUTF8 FallbackLanguage;
  std::vector<TColumnRecord> Records;
  bool HasLogo = false;
  bool UseWatermark = false;
  QStringList SheetNames;
  QString OutputFolder;
  QString OutputFileName;
  QString TemplateName;
  TReportImageCache ImageList;
  TMessageTargetPtr ProgressWindow;
  TPreviewOutputs Outputs = 103;
  // Page margins in inches: left, top, right, bottom, header, footer.
  TPageMargins Margins{};
  // Where the header logo sits; the report's own, handed to the page routines.
  TLogoLayout LogoLayout;
  // The owner under which the report's background threads are registered.
  QObject ThreadOwner;
  // The current company's id when the preview was made.
  int64_t CompanyId = 0;

  static const TPageMargins DefaultMargins;

  // --- set-up ---
  void SetFileName(const TSQLUlvekTableDB* nameQuery, const QString& prefix);
  TWorkbook* GetWorkbook() override;
  void SetCompany(int64_t companyId);
  void SetWatermark(bool use);
  void ShowLogo(bool show);
  void SetLogoLeft(int pixels) { LogoLayout.Left = pixels; }
  void SetLogoTop(int pixels) { LogoLayout.Top = pixels; }
  void SetLogoZoom(double factor) {
    LogoLayout.Zoom = factor;
    LogoZoom = factor;
  }
  void SetMargins(const std::vector<double>& values);

  // --- values for the template ---
  // The picture of a file (when given) or of a resource as value `name`;
  // an empty picture when neither can be read.
  void SetImageValue(const QString& name, const QString& resourceName, const QString& fileName);
  // The resource pictures of a JSON array of names as values prefix0, prefix1, ...
  void SetImageListValues(const QString& prefix, const nlohmann::json& names);

  // --- templates ---
  // Finds a template: a picture of the program's own resources ("FILE_" and
  // the upper-case base name, then with "_" and the language) replaces the
  // output workbook at once; otherwise the file of the central server's
  // template table. TemplateName is empty when none was found.
  void LoadTemplate(const QString& name);
  // Opens the found template file into TemplateWorkbook, applies the config
  // keyword "disablelogo" and the "Translate" sheet; nothing after a
  // resource template. A file that is no workbook raises ETemplateError.
  void OpenTemplate();
  // The text-to-number pairs of the "<#Config>" sheet (A/B, then C/D, rows
  // 2 to 7). Raises ETemplateError when the workbook has no config sheet.
  static std::vector<std::pair<QString, int>> ReadConfigFilters(TWorkbook& workbook);
  // The config keyword "autopagebreak": the active sheet fitted to its
  // width and broken downwards as needed.
  static void ApplyAutoPageBreak(TWorkbook& workbook);
  // Applies the "Translate" sheet of a workbook for a language and removes it.
  static void ApplyTranslateSheet(TWorkbook& workbook, const RawUTF8& language, const RawUTF8& fallbackLanguage);
  // Turns "#image" cells into pictures.
  void ReplaceImageCells(TWorkbook& workbook);
  // Pictures per row in a column of that width in pixels.
  static int ImagesPerRow(int width);

  // --- record table ---
  void AddRecord(int filter, const QStringList& values, int valid = 1, std::vector<TColumnRecord>* target = nullptr);
  // One row per element of the first JSON array; a shorter array gives
  // empty columns.
  void AddRecordsFromArrays(int filter, const std::vector<RawUTF8>& arrays);
  void AddRecordsFromVariant(const nlohmann::json& value, int filter, bool reverse, bool isArrayOfArrays);
  // Hands Records to the run as table "Record".
  void HandRecords();
  RawUTF8 RecordsToJSON() const;

  // --- page ---
  // The template's header (title, subtitle, logo) and footer (notice, web
  // address, date, page numbering) and print set-up.
  void ComposePage(bool keepTemplateHeader = false, int fitPagesWide = 1, int fitPagesTall = 0,
                   bool applyMargins = true, bool keepPageSetup = false, bool centerVertically = false);

  // --- the run ---
  // Fills TemplateWorkbook and appends its sheets (sheet 1, the listed
  // sheets or all) behind the last sheet of the target (none: Workbook).
  // Answers the target's sheet count, or 1 after a template error, which
  // has turned Workbook into the error workbook.
  int RunReport(const QString& reportName, const nlohmann::json* data = nullptr, TWorkbook* target = nullptr,
                const std::vector<int>* sheets = nullptr, bool copySelected = false, int index = -1);
  void DeleteEmptySheet();
  void CopyTemplateSheets(int first, int last);  // 1-based
  void AppendPreview(TReportPreview* other, const QString& sheetName);
  void RenameSheet(const QString& name, int sheetIndex);  // 1-based
  void SetTextContent(const QString& text, const QString& name);

  // Progress to the progress window (kind 0 start, 1 running, 2 end).
  void ReportProgress(const QString& text, uint8_t kind, int64_t total, int64_t position);
  void Progress30() { ReportProgress({}, 1, 100, 30); }
  void Progress45() { ReportProgress({}, 1, 100, 45); }
  void Progress66() { ReportProgress({}, 1, 100, 66); }

  // Turns the output into the filled error workbook; with showError the
  // error is logged and shown too.
  void ReportError(const QString& message, const QString& reportName, bool showError,
                   const nlohmann::json* data = nullptr, int index = -1);

  // --- output ---
  void ExportWorkbook(const QString& fileName, TPreviewOutput output) override;
  void ExportTo(const QString& fileName, TPreviewOutput output, const TPreviewOptions& options,
                int printerCopies = 1, const TReportProgressCallback& progress = {}) override;

  TAllData* AllData() const { return allData_; }

 private:
  // The data text of an error: Data's object Index, else the record table.
  QString ErrorDataText(const nlohmann::json* data, int index) const;
  void NewReport();
  bool OpenResourceTemplate(const QString& resourceName);
  TAllData* allData_;
  bool resourceTemplate_ = false;  // the last template found came from the resources
  QString openError_;              // why the template could not be opened; the run reports it
};

// The error workbook's record text: at most `limit` characters, never cut
// inside a UTF-8 sequence or a surrogate pair.
QString CutDataText(const QString& text, int limit = kErrorDataLimit);

// The engine's side of the report seam: a preview for the current company.
class TReportPreviews final : public IReportPreviews {
 public:
  std::unique_ptr<TPreview> CreatePreview(QObject* owner, const QString& reportName, const RawUTF8& language) override;
};

}  // namespace ulvek
