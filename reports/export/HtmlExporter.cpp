/*
 * Turns a workbook into one HTML file or one per sheet. Export sets up a single conversion with
 * the fixed head, style and menu texts, then passes each page it returns through FinishPage and on
 * to WritePage, so a page reaches the disk only when it is whole. Cancel works from another
 * thread: the cancel_ flag is there at all times, while conversion_ is set and cleared under lock_
 * and points to the conversion only while one runs. What Export changes in the workbook is put
 * right by guard objects, whose destructors also run when an exception leaves the function.
 */
#include "reports/export/HtmlExporter.h"

// Must stand before the include: it makes the unsuffixed pcre2 names mean the 8-bit library, which
// works directly on the bytes of a QByteArray.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "reports/export/ExportError.h"
#include "reports/export/HtmlConversion.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

const char* const kHtmlHeadMeta =
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
    "<meta name=\"description\" content=\"Ulvek, the digital organiser of chemical substances and mixtures\">"
    "<meta name=\"author\" content=\"Ulvek\">";

// The class names are shared with code below: SheetMenu uses the dropdown classes, FinishPage puts
// "wm" on the body, and noPrint hides the menu and the rules between sheets on paper. Rename them
// in both places.
const char* const kHtmlStyle =
    "<style type = \"text/css\">"
    ".dropbtn{background-color:#45718a;color:#f4f8fb;padding:5px;font-size:12px;border:none;cursor:pointer}"
    ".dropdown{position:fixed;margin-top:10em;margin-left:70%;display:inline-block;font-family:Calibri}"
    ".dropdown-content{display:none;position:absolute;background-color:#f4f8fb;min-width:160px;box-shadow:0 8px 16px "
    "0 rgba(0,0,0,.2);z-index:1}"
    ".dropdown-content a{color:#12374f;padding:12px 16px;text-decoration:none;display:block}"
    ".dropdown-content a:hover{background-color:#afc4d4}"
    ".dropdown:hover .dropbtn{background-color:#afc4d4}"
    ".dropdown:hover .dropdown-content{display:block}"
    "@media print{.noPrint{display:none}}"
    ".h1 {color:black;font-size:22pt;font-weight:bold;font-style:normal;font-family:Calibri;text-align:center;margin-"
    "top:-8%;margin-left:-25%;}"
    ".h2 {color:black;font-size:16pt;font-weight:bold;font-style:normal;font-family:Calibri;text-align:center;margin-"
    "top:-2%;margin-left:-25%;}"
    ".hd {background-color: white;height:120px;margin-top:-10px;}"
    ".wm {background-position: 20px 120px;background-repeat: repeat-y;}"
    ".ft {color:black;font-size:7pt;font-weight:normal;font-style:normal;font-family:Calibri;text-align:left;vertical-"
    "align:bottom;}"
    "hr.side{border:solid #ddd;border-width:1px 0 0;clear:both;margin: 5px 5px 1px 1px;}"
    "</style>";

const char* const kHtmlSheetSeparator =
    "<br><hr class=\"noPrint side\"><br><br><br><div id=\"Sheet<#SheetPos>\"/></div>";

namespace {

// A minimum, not an addition: a top margin of 0.5 becomes 1.05, and one of 1.5 stays.
constexpr double kLogoTopMargin = 1.05;

// Both texts go in as they are, so a caller must escape what needs it. The two-argument arg()
// fills both places in one pass, so a "%1" or "%2" inside the target or label is not replaced
// again.
QString Anchor(const QString& target, const QString& label) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, label);
}

// The folder of the output file and a file name in it.
QString SheetFileName(const TPreviewOptions& options, const QString& sheetName, const char* extension) {
  // Only the folder of OutputFile is used here: with "/out/a.html", the prefix "q_" and a sheet
  // "Sum", the result is "/out/q_Sum.html".
  return QFileInfo(options.OutputFile).absolutePath() + QDir::separator() + options.SheetFilePrefix + sheetName +
         QLatin1String(extension);
}

// Every match of a pattern replaced; the pattern is compiled per call, so
// that no state is shared between the threads that export.
QByteArray RegexReplace(const QByteArray& subject, const char* pattern, const char* replacement) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // With PCRE2_MATCH_INVALID_UTF, bytes that are not valid UTF-8 do not make the call fail; the
  // valid stretches around them are still searched.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_MULTILINE | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!code) throw EExportFailed(QStringLiteral("The clean-up pattern %1 could not be compiled").arg(pattern));
  // The result can be ignored: without JIT support the matching falls back to the interpreter.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  QByteArray out;
  PCRE2_SIZE length = PCRE2_SIZE(subject.size()) + 64;
  // The first attempt guesses the size, for example 1064 bytes for a page of 1000. If that is too
  // small, PCRE2_SUBSTITUTE_OVERFLOW_LENGTH makes the call report the length it needs, and the
  // second attempt uses it. The replacements in CleanUp are shorter than what they match, so there
  // the first attempt has room enough.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(qsizetype(length));
    PCRE2_SIZE written = length;
    const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), PCRE2_SIZE(subject.size()),
                                    0, PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                                    reinterpret_cast<PCRE2_SPTR>(replacement), PCRE2_ZERO_TERMINATED,
                                    reinterpret_cast<PCRE2_UCHAR*>(out.data()), &written);
    // rc is the number of replacements; 0 is a success too and gives an unchanged copy. The resize
    // cuts off the unused rest of the buffer.
    if (rc >= 0) {
      out.resize(qsizetype(written));
      pcre2_code_free(code);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) break;
    length = written;  // the length the result needs
  }
  pcre2_code_free(code);
  throw EExportFailed(QStringLiteral("The clean-up of the page failed"));
}

}  // namespace

THTMLExporter::THTMLExporter(TWorkbook& workbook, const TPreviewOptions& options) : wb_(workbook), options_(options) {}

THTMLExporter::~THTMLExporter() = default;

void THTMLExporter::Cancel() {
  // The flag is set before the lock is taken. Export registers its conversion under the same lock
  // and then reads the flag, so either this call finds the conversion or Export sees the flag. The
  // flag is not reset, so a later Export on this object ends as cancelled as well.
  cancel_.store(true);
  std::lock_guard<std::mutex> guard(lock_);
  if (conversion_) conversion_->Cancel();
}

QString THTMLExporter::SheetMenu(const TWorkbook& workbook) {
  QString entries = Anchor(QStringLiteral("#Sheet1"), QStringLiteral("<center>&#9650;</center>"));
  entries += QStringLiteral("<hr class=\"side\">");
  // The anchors carry the position in the workbook, hidden sheets counted: with the second of
  // three sheets hidden, the entries point to #Sheet1 and #Sheet3.
  for (int i = 0; i < workbook.SheetCount(); ++i) {
    const TWorksheet* sheet = workbook.Sheet(i);
    if (sheet->State != TSheetState::Visible) continue;  // not on the page
    entries +=
        Anchor(QStringLiteral("#Sheet") + QString::number(i + 1),
               QStringLiteral("<center>") + THtmlConversion::Escape(sheet->Name()) + QStringLiteral("</center>"));
  }
  entries += QStringLiteral("<hr class=\"side\">");
  entries += Anchor(QStringLiteral("#bottom"), QStringLiteral("<center>&#9660;</center>"));
  return QStringLiteral(
             "<div class=\"dropdown noPrint\"><button class=\"dropbtn\">Menu</button><div "
             "class=\"dropdown-content\">%1</div></div></div><span id=\"Sheet1\"</span>")
      .arg(entries);
}

QByteArray THTMLExporter::CleanUp(QByteArray page) {
  // The pairs run in this order, each over the result of the one before. Line breaks go before the
  // table tags are joined: "td>\r\n <td" first becomes "td> <td" and then "td><td".
  static const std::pair<const char*, const char*> kLiterals[] = {
      {".flx", ".c"},         {"'flx", "'c"},         {"\r\n", ""},
      {"class = ", "class="}, {"style = ", "style="}, {"tr  style", "tr style"},
      {"tr> <tr", "tr><tr"},  {"tr>  <tr", "tr><tr"}, {"td> <td", "td><td"},
      {"td>  <td", "td><td"}, {">  <td", "><td"},     {"> <td", "><td"}};
  for (const auto& [from, to] : kLiterals) page.replace(from, to);
  // [^\S ] is white space other than the plain space, so tabs and line feeds after a tag go, while
  // a space that begins a cell's text stays. The next pattern does the same in front of a tag.
  page = RegexReplace(page, R"(\>[^\S ]+)", ">");
  page = RegexReplace(page, R"([^\S ]+\<)", "<");
  // These two empty an element that holds exactly one or two white-space characters: "<td> </td>"
  // becomes "<td></td>", while three spaces stay.
  page = RegexReplace(page, R"(>\s{1}</)", "></");
  page = RegexReplace(page, R"(>\s{2}</)", "></");
  return page;
}

QByteArray THTMLExporter::FinishPage(QByteArray page, const QString& watermarkFile) {
  if (!watermarkFile.isEmpty()) {
    QFile file(watermarkFile);
    // Only a body tag without attributes is found; otherwise the page goes on without the picture.
    // The 6 in the replacement is the length of "<body>".
    const int at = page.indexOf("<body>");
    if (at >= 0 && file.open(QIODevice::ReadOnly)) {
      const QByteArray picture = file.readAll();
      if (!picture.isEmpty())
        page.replace(at, 6, "<body class=\"wm\" background=\"data:image/png;base64," + picture.toBase64() + "\">");
    }
  }
  // The clean-up can run after the picture is in, because base64 text has no dots, quotes, white
  // space or angle brackets for its patterns to match.
  return CleanUp(std::move(page));
}

void THTMLExporter::WritePage(const QString& fileName, const QByteArray& page) {
  // The last look at the flag before the disk is touched, so a cancel that came after the
  // conversion ended still prevents the file.
  if (cancel_.load()) throw EExportCancelled(fileName);
  const QFileInfo info(fileName);
  if (!info.absoluteDir().exists()) throw EExportFailed(QStringLiteral("%1: the folder does not exist").arg(fileName));
  if (info.isDir()) throw EExportFailed(QStringLiteral("%1: a folder has this name").arg(fileName));
  // Leaving by an exception before the commit discards the temporary file and keeps an earlier
  // file under this name.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EExportFailed(QStringLiteral("%1: the file could not be created (%2)").arg(fileName, file.errorString()));
  // QSaveFile's commit loses a failed flush of buffered bytes: flush first.
  if (file.write(page) != page.size() || !file.flush() || !file.commit())
    throw EExportFailed(QStringLiteral("%1: the file could not be written (%2)").arg(fileName, file.errorString()));
}

void THTMLExporter::Export() {
  if (options_.OutputFile.isEmpty()) throw EExportFailed(QStringLiteral("No output file was given"));
  if (wb_.SheetCount() == 0)
    throw EExportFailed(QStringLiteral("%1: the workbook has no sheet").arg(options_.OutputFile));

  // A logo needs room at the top of the first page; the margins go back
  // whatever happens.
  struct TMarginGuard {
    // Null as long as no margin has been touched; the destructor then does nothing.
    TWorksheet* Sheet = nullptr;
    TPageSetup Saved;
    ~TMarginGuard() {
      if (Sheet) Sheet->PageSetup = Saved;
    }
  } margins;
  if (!options_.LogoFile.isEmpty()) {
    wb_.ActiveSheet = 0;
    margins.Sheet = wb_.Sheet(0);
    // The copy must be taken before the margin is raised, as it is what the guard puts back.
    margins.Saved = margins.Sheet->PageSetup;
    if (margins.Sheet->PageSetup.TopMargin < kLogoTopMargin) margins.Sheet->PageSetup.TopMargin = kLogoTopMargin;
  }
  // Sets the first sheet active at the end, not the one that was active before. Sheet 0 exists,
  // since an empty workbook was refused above.
  struct TActiveGuard {
    TWorkbook& Workbook;
    ~TActiveGuard() { Workbook.ActiveSheet = 0; }
  } active{wb_};

  TRenderOptions render;
  render.FileName = QFileInfo(options_.OutputFile).fileName();
  THtmlConversion conversion(wb_, render);
  conversion.Html5 = true;
  // Modes 0 and 1 keep headers and footers; from 2 on they are left out.
  conversion.ShowHeadersAndFooters = options_.ExportMode < 2;
  conversion.NoBackground = !options_.WatermarkFile.isEmpty();
  conversion.ExtraTexts.PageTitle = options_.Title;
  conversion.ExtraTexts.Meta = QString::fromUtf8(kHtmlHeadMeta);
  conversion.ExtraTexts.EndOfHead = QString::fromUtf8(kHtmlStyle);
  if (wb_.SheetCount() > 1 && !options_.FilePerSheet) conversion.ExtraTexts.StartOfBody = SheetMenu(wb_);
  conversion.OnSheet = [this](int sheet) { current_.store(sheet + 1); };
  {
    std::lock_guard<std::mutex> guard(lock_);
    conversion_ = &conversion;
    // A Cancel that came before the registration found no conversion and only set the flag, so it
    // is passed on here.
    if (cancel_.load()) conversion.Cancel();
  }
  // Declared after the conversion and therefore destroyed before it: conversion_ is null again
  // before the object it pointed to goes away, and Cancel cannot reach a dead conversion.
  struct TConversionGuard {
    THTMLExporter* Exporter;
    ~TConversionGuard() {
      std::lock_guard<std::mutex> guard(Exporter->lock_);
      Exporter->conversion_ = nullptr;
    }
  } running{this};

  // The conversion's own failures get the name of the file they were for.
  auto convert = [](const QString& fileName, auto&& run) {
    // A cancellation and a failure are rethrown as their own types, so the caller can tell them
    // apart. WritePage stays outside this wrapper because its messages name the file already.
    try {
      return run();
    } catch (const EExportCancelled&) {
      throw EExportCancelled(fileName);
    } catch (const EExportFailed& e) {
      throw EExportFailed(fileName + QStringLiteral(": ") + e.Message);
    }
  };
  if (options_.FilePerSheet) {
    // Goes over all sheets, hidden ones included, unlike the single page below. Files already
    // written stay when a later sheet fails or the export is cancelled.
    for (int i = 0; i < wb_.SheetCount(); ++i) {
      wb_.ActiveSheet = i;
      const QString fileName = SheetFileName(options_, wb_.Sheet(i)->Name(), ".html");
      const QByteArray page = convert(fileName, [&] { return conversion.ExportSheet(i); });
      WritePage(fileName, FinishPage(page, options_.WatermarkFile));
    }
  } else {
    conversion.SheetSeparator = QString::fromUtf8(kHtmlSheetSeparator);
    const QByteArray page = convert(options_.OutputFile, [&] { return conversion.ExportAllVisibleSheets(); });
    WritePage(options_.OutputFile, FinishPage(page, options_.WatermarkFile));
  }
}

}  // namespace ulvek
