// Templates of a report: where they come from, the config keywords, the
// "Translate" sheet, "#image" cells and the record table.

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "data/files/FileUtils.h"
#include "data/text/JsonDepth.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/ReportRichText.h"
#include "reports/render/Paginator.h"
#include "reports/template/TemplateError.h"
#include "reports/workbook/Xlsx.h"
#include "server/ItemFiles.h"
#include "server/Pictograms.h"

// Q_INIT_RESOURCE has to be expanded outside any namespace, hence this wrapper in the global one.
static void InitReportTemplateResources() { Q_INIT_RESOURCE(reports); }

namespace ulvek {

// May be called repeatedly and from several threads; the resources are registered by the first
// call, and the others wait for it.
void InitReportResources() {
  static std::once_flag once;
  std::call_once(once, [] { InitReportTemplateResources(); });
}

namespace {

const QString kConfigSheet = QStringLiteral("<#Config>");
const QString kTranslateSheet = QStringLiteral("Translate");
const QString kImageTag = QStringLiteral("#image");
constexpr int kConfigColumn = 13;  // M
constexpr int kMaxDigitWidth = 7;  // Calibri 11, the templates' default font

// Numbers, booleans and errors come back as an empty string, the same as an empty cell. Callers
// that must tell them apart ask IsTextCell first.
QString CellText(const TWorksheet& sheet, int row, int col) {
  const TCellValue v = sheet.Value(row, col);
  return v.Kind == TCellKind::Text || v.Kind == TCellKind::RichText ? v.Text : QString();
}

bool IsTextCell(const TWorksheet& sheet, int row, int col) {
  const TCellValue v = sheet.Value(row, col);
  return v.Kind == TCellKind::Text || v.Kind == TCellKind::RichText;
}

// The displayed text of a cell, as far as a keyword needs it.
QString DisplayedText(const TWorksheet& sheet, int row, int col) {
  const TCellValue v = sheet.Value(row, col);
  switch (v.Kind) {
    case TCellKind::Text:
    case TCellKind::RichText:
    case TCellKind::Error: return v.Text;
    // 15 significant digits hide binary rounding, so 0.1 + 0.2 reads as 0.3.
    case TCellKind::Number: return QString::number(v.Number, 'g', 15);
    case TCellKind::Boolean: return v.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TCellKind::Empty: break;
  }
  return {};
}

// Searches row 1 for an exact, case-sensitive match and returns its 1-based column. 0 means not
// found, which callers use directly as a false condition.
int ColumnOfHeader(const TWorksheet& sheet, const QString& text) {
  for (int col = 1; col <= 50; ++col)
    if (IsTextCell(sheet, 1, col) && CellText(sheet, 1, col) == text) return col;
  return 0;
}

struct TTranslation {
  QString Sheet, Cell, Text;
};

}  // namespace

// --- picture cache ---

QImage TReportImageCache::Picture(const QString& name) {
  auto it = images_.find(name);
  if (it != images_.end()) return *it;
  QImage image;
  if (size_ > 0 && HasImageResource(name)) {
    image = RenderImageResource(name, size_, size_).convertToFormat(QImage::Format_ARGB32);
  }
  // A null image is stored too, so a name without a picture is looked up only once.
  images_.insert(name, image);
  return image;
}

// --- finding and opening ---

bool TReportPreview::OpenResourceTemplate(const QString& resourceName) {
  InitReportResources();
  const QByteArray bytes = ResourceToBytes(resourceName);
  if (bytes.isEmpty()) return false;
  TXlsxReadResult read = ReadXlsx(bytes);
  if (!read.Workbook) return false;
  // Workbook is replaced only after a complete read. On false it is untouched, and LoadTemplate
  // can try the next name.
  Workbook = std::move(read.Workbook);
  return true;
}

// Settles where the template comes from; OpenTemplate then does the parsing for file templates.
// Afterwards either resourceTemplate_ is set and Workbook is filled, or TemplateStream holds the
// mapped file, or the stream is null and TemplateName is empty.
void TReportPreview::LoadTemplate(const QString& name) {
  TemplateName = name;
  resourceTemplate_ = false;
  openError_.clear();
  // A name with a path separator means one particular file and bypasses the resources. Otherwise
  // "list.xlsx" is tried as FILE_LIST, then as FILE_LIST_ with the language appended, and last as
  // an item file.
  if (!name.contains('/') && !name.contains('\\')) {
    const QString base = QStringLiteral("FILE_") + QFileInfo(name).completeBaseName().toUpper();
    if (OpenResourceTemplate(base) || OpenResourceTemplate(base + '_' + QString::fromStdString(Language))) {
      resourceTemplate_ = true;
    } else {
      TemplateName =
          GetItemFile(Owner, name, QString::fromStdString(Language), TemplateSchema.toStdString(), nullptr, 1);
    }
  }
  try {
    // The old stream goes first, so a mapping that throws cannot leave the previous template
    // behind under the new name.
    TemplateStream.reset();
    if (!resourceTemplate_) {
      TemplateStream = TemplateName.isEmpty() ? nullptr : MapFile(TemplateName);
      if (!TemplateStream) TemplateName.clear();
    }
  } catch (...) {
    TemplateName.clear();
  }
}

// Needs LoadTemplate to have run. A failure is only noted in openError_, not thrown.
void TReportPreview::OpenTemplate() {
  // a template among the resources is the output workbook already
  if (resourceTemplate_) return;
  if (!TemplateStream) {
    openError_ = QStringLiteral("no template is loaded");
    return;
  }
  // fromRawData wraps the mapped bytes without copying them, so TemplateStream must stay alive and
  // unchanged while ReadXlsx works.
  TXlsxReadResult read =
      ReadXlsx(QByteArray::fromRawData(TemplateStream->Data(), static_cast<qsizetype>(TemplateStream->Size())));
  if (!read.Workbook) {
    // the run reports it: the report kind goes on as with any template
    openError_ = QStringLiteral("%1: %2").arg(QFileInfo(TemplateName).fileName(), read.Error);
    TemplateWorkbook = std::make_unique<TWorkbook>();
    NewReport();
    return;
  }
  TemplateWorkbook = std::move(read.Workbook);
  if (const TWorksheet* config = TemplateWorkbook->SheetByName(kConfigSheet)) {
    for (int row = 1; row <= 500; ++row) {
      // The keyword must be written in lower case here, while ApplyAutoPageBreak accepts any case.
      if (IsTextCell(*config, row, kConfigColumn) && CellText(*config, row, kConfigColumn) == "disablelogo") {
        LogoFile.clear();
        break;
      }
    }
  }
  // Translation also removes the Translate sheet, so the template has its final texts and sheets
  // before NewReport is called.
  ApplyTranslateSheet(*TemplateWorkbook, Language, FallbackLanguage);
  TemplateWorkbook->ActiveSheet = 0;
  NewReport();
}

void TReportPreview::ApplyAutoPageBreak(TWorkbook& workbook) {
  const int remembered = workbook.ActiveSheet;
  const TWorksheet* config = workbook.SheetByName(kConfigSheet);
  if (config) {
    // The search goes 30 rows beyond the last used one; rows above 10 are not looked at.
    const int last = config->LastRow() + 30;
    for (int row = 10; row <= last; ++row) {
      const QString text = DisplayedText(*config, row, kConfigColumn);
      if (text.isEmpty()) continue;
      if (text.toLower() == "autopagebreak") {
        // A fit height of 0 leaves the number of pages downwards open, so the sheet is no longer
        // squeezed into a fixed page count. Only the sheet that was active on entry is changed.
        if (TWorksheet* sheet = workbook.Sheet(remembered)) sheet->PageSetup.FitHeight = 0;
        break;
      }
    }
  }
  workbook.ActiveSheet = remembered;
}

// Reads up to twelve pairs of text and number from rows 2 to 7: first columns A and B, then C and
// D. A row without text is skipped, so positions in the result do not correspond to rows. The
// config sheet remains the active one on return.
std::vector<std::pair<QString, int>> TReportPreview::ReadConfigFilters(TWorkbook& workbook) {
  const int index = workbook.SheetIndex(kConfigSheet);
  if (index < 0)
    throw ETemplateError(TTemplateErrorClass::Structure, QStringLiteral("the template has no config sheet"));
  workbook.ActiveSheet = index;
  const TWorksheet& config = *workbook.Sheet(index);
  std::vector<std::pair<QString, int>> pairs;
  for (int textCol : {1, 3}) {
    for (int row = 2; row <= 7; ++row) {
      const QString text = DisplayedText(config, row, textCol);
      if (text.isEmpty()) continue;
      const TCellValue number = config.Value(row, textCol + 1);
      // A number typed as text counts too: " 3 " gives 3. Text that is no number gives 0, and 2.5
      // is rounded to 3.
      double v = 0;
      if (number.Kind == TCellKind::Number) v = number.Number;
      else if (number.Kind == TCellKind::Text) v = number.Text.trimmed().toDouble();
      pairs.emplace_back(text, static_cast<int>(std::lround(v)));
    }
  }
  return pairs;
}

// Writes the texts of one language column into the cells, headers, footers and sheet names that
// the Translate sheet lists, then deletes that sheet. Without a usable column the template keeps
// its own texts, but the sheet is still deleted.
void TReportPreview::ApplyTranslateSheet(TWorkbook& workbook, const RawUTF8& language,
                                         const RawUTF8& fallbackLanguage) {
  const int translateIndex = workbook.SheetIndex(kTranslateSheet);
  if (translateIndex < 0) return;
  try {
    workbook.ActiveSheet = translateIndex;
    const TWorksheet& tr = *workbook.Sheet(translateIndex);
    const QString lang = QString::fromStdString(language);
    int langCol = ColumnOfHeader(tr, lang);
    bool translate = true;
    if (!langCol) {
      // CZ without a column of its own keeps the template's texts, even if there is a fallback
      // language.
      if (lang == "CZ") translate = false;
      else {
        // AT borrows the DE column first; the fallback language is asked only if that is missing
        // as well.
        if (lang == "AT") langCol = ColumnOfHeader(tr, QStringLiteral("DE"));
        if (!langCol && !fallbackLanguage.empty())
          langCol = ColumnOfHeader(tr, QString::fromStdString(fallbackLanguage));
      }
    }
    const int sheetCol = ColumnOfHeader(tr, QStringLiteral("Sheet"));
    const int cellCol = ColumnOfHeader(tr, QStringLiteral("Cell"));
    if (translate && langCol && sheetCol && cellCol) {
      QStringList sheetNames;
      std::vector<TTranslation> entries;
      for (int row = 2; row <= tr.LastRow(); ++row) {
        // A row counts only with text in both the language and the sheet column, so a missing
        // translation leaves the original text in place.
        if (!IsTextCell(tr, row, langCol) || !IsTextCell(tr, row, sheetCol)) continue;
        const QString sheetName = CellText(tr, row, sheetCol);
        // Sheets are handled once each, in the order of their first appearance in the table.
        if (!sheetNames.contains(sheetName)) sheetNames << sheetName;
        if (IsTextCell(tr, row, cellCol))
          entries.push_back({sheetName, CellText(tr, row, cellCol), CellText(tr, row, langCol)});
      }
      for (const QString& sheetName : sheetNames) {
        const int index = workbook.SheetIndex(sheetName);
        if (index >= 0) workbook.ActiveSheet = index;
        else if (sheetName != "header" && sheetName != "footer") continue;
        for (const TTranslation& e : entries) {
          if (e.Sheet != sheetName) continue;
          TWorksheet* sheet = workbook.Active();
          if (!sheet) break;
          if (e.Cell == "header" || e.Cell == "footer") {
            QString text = e.Text;
            // In the table a line break is written as a backslash followed by n; here these two
            // characters become a real one.
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            if (e.Cell == "header") sheet->HeaderFooter.DefaultHeader = text;
            else sheet->HeaderFooter.DefaultFooter = text;
          } else if (e.Cell == "sheet") {
            // Later rows for this sheet still work after the rename: they are matched by the name
            // in the table and written through the active index.
            workbook.RenameSheet(workbook.ActiveSheet, e.Text);
          } else {
            int row = 0, col = 0;
            // "B7" sets row 7, column 2; anything that is not a cell reference is ignored.
            if (ParseCellReference(e.Cell.toStdString(), row, col)) sheet->SetText(row, col, e.Text);
          }
        }
      }
    }
  } catch (...) {
    // the sheet goes in every case; a malformed row only loses its translation
  }
  const int index = workbook.SheetIndex(kTranslateSheet);
  if (index >= 0) workbook.DeleteSheet(index);
  // Deleting can leave the active index past the end: with three sheets and index 2 active, two
  // remain and the index falls back to 0.
  if (workbook.ActiveSheet >= workbook.SheetCount()) workbook.ActiveSheet = 0;
}

// --- pictures in cells ---

int TReportPreview::ImagesPerRow(int width) {
  // the rest beside the full pictures; a column narrower than one picture has none
  int perRow = std::max(1, width / 45);
  // A rest of more than 30 pixels earns one more picture: a width of 130 holds two and leaves 40,
  // so three are placed, while 110 leaves 20 and stays at two.
  if (width - perRow * 45 > 30) ++perRow;
  return perRow;
}

// Swaps each "#image" text for one combined picture of the names listed in the cell, separated by
// semicolons. Row 1 is left alone, and the first sheet is active afterwards.
void TReportPreview::ReplaceImageCells(TWorkbook& workbook) {
  ReportProgress({}, 1, 100, 95);
  for (int s = 0; s < workbook.SheetCount(); ++s) {
    // One per cent more for every 30 sheets: 96 at sheet index 30, and 99 from index 120 on.
    if (s > 0 && s % 30 == 0) ReportProgress({}, 1, 100, std::min<int64_t>(99, 95 + s / 30));
    TWorksheet& sheet = *workbook.Sheet(s);
    const int lastRow = sheet.LastRow(), lastCol = sheet.LastColumn();
    for (int row = 2; row <= lastRow; ++row) {
      for (int col = 1; col <= lastCol; ++col) {
        if (!IsTextCell(sheet, row, col)) continue;
        QString text = CellText(sheet, row, col);
        if (!text.contains(kImageTag)) continue;
        text.remove(kImageTag);
        const int width = ColumnWidthToPixels(sheet.ColumnWidth(col), kMaxDigitWidth);
        const int perRow = ImagesPerRow(width);
        // The first image cell fixes the picture size for the whole list; later cells use it
        // whatever their column width. A 130 pixel column with three per row gives 43 pixels.
        if (!ImageList.Created()) ImageList.Create(std::max(1, width / perRow));
        std::vector<QImage> pictures;
        for (const QString& name : text.split(';', Qt::SkipEmptyParts)) {
          const QImage image = ImageList.Picture(name.trimmed());
          if (!image.isNull()) pictures.push_back(image);  // a name without a picture is left out
        }
        // The cell is emptied even if no picture was found, so the tag and the names never show up
        // in the output.
        sheet.SetValue(row, col, TCellValue());
        if (pictures.empty() || width <= 0) continue;
        const QImage combined = CombinePngImages(pictures, perRow);
        if (combined.isNull()) continue;
        const int size = ImageList.Size();
        // Rounded up, so a partly filled last line counts in full.
        const int pictureRows = (combined.height() + size - 1) / size;
        // Row heights count 15 units to the pixel, and 30 units are two pixels of margin. Two
        // lines of 43 pixels need 2 * 43 * 15 + 30 = 1320.
        const int needed = pictureRows * size * 15 + 30;
        int offset = 0;
        // A row is only ever made taller. In one that is already high enough the picture is
        // centred: height 1500 with 1320 needed gives (180 + 30) / 2 / 15 = 7 pixels.
        if (sheet.RowHeight(row) < needed) sheet.SetRowHeight(row, needed);
        else offset = static_cast<int>(std::lround((sheet.RowHeight(row) - needed + 30) / 2.0 / 15.0));
        QByteArray png;
        {
          // The buffer writes into png through a pointer, so it is closed by its scope before the
          // bytes are used.
          QBuffer buffer(&png);
          buffer.open(QIODevice::WriteOnly);
          combined.save(&buffer, "PNG");
        }
        sheet.AddPicture(png, row, col, 0, offset + 1, QStringLiteral("image"));
      }
    }
  }
  workbook.ActiveSheet = 0;
}

// --- record table ---

void TReportPreview::AddRecord(int filter, const QStringList& values, int valid, std::vector<TColumnRecord>* target) {
  TColumnRecord r;
  // Values after the twentieth are dropped; with fewer, the remaining columns keep their defaults.
  for (int i = 0; i < std::min<int>(20, values.size()); ++i) r.c[size_t(i)] = values[i];
  r.Filter = filter;
  r.Valid = valid;
  (target ? target : &Records)->push_back(std::move(r));
}

// Each text is a JSON array holding one column, and the columns are turned into records. The first
// array sets the number of records: ["a","b"] and [1] give the records a, 1 and b with an empty
// second value.
void TReportPreview::AddRecordsFromArrays(int filter, const std::vector<RawUTF8>& arrays) {
  std::vector<nlohmann::json> columns;
  for (const RawUTF8& text : arrays) {
    nlohmann::json a = ParseJson<nlohmann::json>(text, nullptr, false);
    // Text that is no array becomes an empty column instead of being dropped, so the columns after
    // it keep their places.
    columns.push_back(a.is_array() ? std::move(a) : nlohmann::json::array());
  }
  if (columns.empty()) return;
  auto cellText = [](const nlohmann::json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
  };
  for (size_t i = 0; i < columns[0].size(); ++i) {
    QStringList values;
    for (const nlohmann::json& column : columns) values << (i < column.size() ? cellText(column[i]) : QString());
    AddRecord(filter, values, 1);
  }
}

// Adds one record per element: its members as values for an array of arrays, otherwise the element
// as the single value. Unlike AddRecordsFromArrays, texts pass through ReportRichText.
void TReportPreview::AddRecordsFromVariant(const nlohmann::json& value, int filter, bool reverse,
                                           bool isArrayOfArrays) {
  if (!value.is_array()) return;
  auto text = [](const nlohmann::json& v) {
    QString s;
    if (v.is_string()) s = QString::fromStdString(v.get<std::string>());
    else if (!v.is_null()) s = QString::fromStdString(v.dump());
    return ReportRichText(s.toStdString());
  };
  const size_t n = value.size();
  for (size_t k = 0; k < n; ++k) {
    // Reversing applies only to arrays of arrays; with three elements the order is then 2, 1, 0.
    const nlohmann::json& element = value[isArrayOfArrays && reverse ? n - 1 - k : k];
    QStringList values;
    if (isArrayOfArrays) {
      // An element that is no array still produces a record, one without values.
      if (element.is_array())
        for (const nlohmann::json& v : element) values << text(v);
    } else {
      values << text(element);
    }
    AddRecord(filter, values, 1);
  }
}

// Does nothing before Report exists, so the report has to be created first.
void TReportPreview::HandRecords() {
  if (Report) Report->AddTable(QStringLiteral("Record"), ColumnRecordTable(Records));
}

RawUTF8 TReportPreview::RecordsToJSON() const {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const TColumnRecord& r : Records) {
    nlohmann::ordered_json o;
    // The ordered JSON type keeps the keys as inserted: c0 upwards, then Valid and Filter.
    for (size_t i = 0; i < r.c.size(); ++i) o["c" + std::to_string(i)] = r.c[i].toStdString();
    o["Valid"] = r.Valid;
    o["Filter"] = r.Filter;
    rows.push_back(std::move(o));
  }
  return rows.dump();
}

}  // namespace ulvek
