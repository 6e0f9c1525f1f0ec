// Runs a report template by hand, without a central server:
//
//   ulvek-report TEMPLATE.xlsx DATA.json OUT.{pdf,xlsx,html,txt}
//                [--lang CZ] [--logo FILE] [--watermark FILE]
//
// DATA.json is an object with one member per data table, as the report
// builders hand them: an array of objects (the columns are the members of
// the objects) or of arrays (the columns c0, c1, ...). Members that are
// texts, numbers or Booleans become values. The template runs through the
// report engine with the page header (title = the template's base name or
// the value "Title") and footer; a template error writes the error workbook
// instead and ends with exit code 1. Bad arguments end with 2.

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "reports/engine/ReportPreview.h"
#include "reports/template/DataTable.h"

using namespace ulvek;

namespace {

// Nested objects and arrays have no counterpart among template values, so they are passed on as
// their JSON text. A null becomes a default-made value.
TTemplateValue JsonValue(const nlohmann::json& v) {
  if (v.is_string()) return TTemplateValue::FromText(QString::fromStdString(v.get<std::string>()));
  if (v.is_boolean()) return TTemplateValue::FromBoolean(v.get<bool>());
  if (v.is_number()) return TTemplateValue::FromNumber(v.get<double>());
  if (v.is_null()) return {};
  return TTemplateValue::FromText(QString::fromStdString(v.dump()));
}

// Takes two passes, because a later row may bring columns that the earlier ones lack, and the
// table needs the full list before its first row is added.
std::shared_ptr<TDataTable> JsonTable(const nlohmann::json& rows) {
  QStringList columns;
  for (const nlohmann::json& row : rows) {
    if (row.is_object()) {
      // Columns come in order of first appearance, and within one object by name, since this JSON
      // type keeps members sorted. The rows {"b":1,"a":2} and {"c":3} give a, b, c.
      for (const auto& item : row.items())
        if (!columns.contains(QString::fromStdString(item.key()))) columns << QString::fromStdString(item.key());
    } else if (row.is_array()) {
      // Starts at the number of columns known so far, so a row adds names only when it is wider: a
      // row of two and then one of four give c0, c1 and then c2, c3.
      for (size_t i = columns.size(); i < row.size(); ++i) columns << QStringLiteral("c%1").arg(i);
    }
  }
  auto table = std::make_shared<TDataTable>(columns);
  for (const nlohmann::json& row : rows) {
    // One value per column from the start, so a member that a row lacks, or the end of a short
    // array, simply keeps its default.
    TTemplateValues values(size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
      if (row.is_object()) {
        const auto it = row.find(columns[c].toStdString());
        if (it != row.end()) values[size_t(c)] = JsonValue(*it);
      } else if (row.is_array() && size_t(c) < row.size()) {
        values[size_t(c)] = JsonValue(row[size_t(c)]);
      }
    }
    table->AddRow(std::move(values));
  }
  return table;
}

// Returns 2, the code for a run that could not be carried out, so main can return the call
// directly. A report that failed but left its error workbook ends with 1 instead.
int Fail(const QString& text) {
  std::fprintf(stderr, "ulvek-report: %s\n", text.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object is made, because that is when Qt picks its
  // platform plugin. With "offscreen" the tool runs without a display; a platform the caller has
  // set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Runs a report template over JSON data through the report engine."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("template"), QStringLiteral("the template workbook"));
  parser.addPositionalArgument(QStringLiteral("data"), QStringLiteral("the JSON data, one member per table"));
  parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("the output: .pdf, .xlsx, .html or .txt"));
  const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("report language"), QStringLiteral("code"),
                                QStringLiteral("CZ"));
  const QCommandLineOption logo(QStringLiteral("logo"), QStringLiteral("header logo picture"), QStringLiteral("file"));
  const QCommandLineOption watermark(QStringLiteral("watermark"), QStringLiteral("watermark picture"),
                                     QStringLiteral("file"));
  parser.addOptions({lang, logo, watermark});
  // Ends the program by itself for --help or an unknown option, so the code below sees only
  // options that parsed.
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 3) return Fail(QStringLiteral("expected TEMPLATE DATA OUTPUT (see --help)"));
  const QString templateFile = QFileInfo(args[0]).absoluteFilePath();
  const QString output = QFileInfo(args[2]).absoluteFilePath();

  // Lower case, so "OUT.PDF" works as well. The output kind is settled before any data is read or
  // a template is loaded.
  const QString ext = QFileInfo(output).suffix().toLower();
  TPreviewOutput kind;
  if (ext == "pdf") kind = TPreviewOutput::pfPdf;
  else if (ext == "xlsx") kind = TPreviewOutput::pfExcel;
  else if (ext == "html" || ext == "htm") kind = TPreviewOutput::pfHTML;
  else if (ext == "txt") kind = TPreviewOutput::pfTxt;
  else return Fail(QStringLiteral("unknown output kind: %1").arg(args[2]));

  QFile dataFile(args[1]);
  if (!dataFile.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read %1").arg(args[1]));
  const nlohmann::json data = nlohmann::json::parse(dataFile.readAll().toStdString(), nullptr, false);
  // Catches malformed JSON too: parsing without exceptions yields a discarded value, which is not
  // an object.
  if (!data.is_object()) return Fail(QStringLiteral("%1 holds no JSON object").arg(args[1]));

  // Declared before the objects that are given its path or each other's address. Destruction runs
  // backwards, so the preview goes first and the folder is removed last.
  QTemporaryDir temp;
  tState state;
  state.TempPath = temp.path().toStdString() + "/";
  TAllData all(nullptr, &state);
  TReportPreview preview(nullptr, QString(), nullptr, false, QString(), nullptr,
                         parser.value(lang).toUpper().toStdString(), &all);
  preview.LogoFile = parser.value(logo);
  preview.HasLogo = !preview.LogoFile.isEmpty();
  preview.WatermarkFile = parser.value(watermark);
  preview.SetWatermark(true);
  preview.ReplaceImageTags = true;
  // A "Title" that is not a text is ignored here and the file name is used, without its last
  // suffix: "stock.list.xlsx" gives "stock.list".
  preview.Title = data.contains("Title") && data["Title"].is_string()
                      ? QString::fromStdString(data["Title"].get<std::string>())
                      : QFileInfo(templateFile).completeBaseName();
  preview.SheetNames = {preview.Title};

  const QString reportName = QStringLiteral("ulvek-report");
  preview.LoadTemplate(templateFile);
  // An empty name after loading is taken as the sign that the template could not be loaded. The
  // run does not stop there: the error goes into the workbook, which is exported like a report.
  const bool missing = preview.TemplateName.isEmpty();
  if (missing) {
    preview.ReportError(QStringLiteral("Nelze nahrát šablonu ") + args[0], reportName, true);
  } else {
    preview.OpenTemplate();
    preview.ComposePage();
    if (preview.Report) {
      // Data has to be handed over before RunReport. Arrays become tables under their member's
      // name, and all else becomes a single value, "Title" included.
      for (const auto& item : data.items()) {
        const QString name = QString::fromStdString(item.key());
        if (item.value().is_array()) preview.Report->AddTable(name, JsonTable(item.value()));
        else preview.Report->SetValue(name, JsonValue(item.value()));
      }
    }
    // RunReport counts sheets from 1 and ActiveSheet from 0, so a result of 1 selects the first
    // sheet.
    preview.Workbook->ActiveSheet = preview.RunReport(reportName) - 1;
  }
  preview.DeleteEmptySheet();

  TPreviewOptions options;
  options.OutputFile = output;
  options.Title = preview.Title;
  options.PageWord = preview.PageText;
  options.OfWord = preview.OfText;
  options.LogoFile = preview.LogoFile;
  // The file goes to the export only while the preview has the watermark switched on.
  if (preview.UseWatermark) options.WatermarkFile = preview.WatermarkFile;
  try {
    preview.ExportTo(output, kind, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ulvek-report: writing %s failed: %s\n", qPrintable(output), e.what());
    // Not 1, because that code promises an error workbook at the output path, and here the writing
    // itself failed.
    return 2;
  }
  // Checked after the export, so that the file the message points to has been written by then.
  if (preview.HasError || missing) {
    std::fprintf(stderr, "ulvek-report: the report failed; %s holds the error workbook\n", qPrintable(output));
    return 1;
  }
  return 0;
}
