#include "controls/AppImages.h"

#include <QFile>

#include "controls/SvgEffects.h"

// The resources live in the toolkit library; register them before use.
static void InitAppImageResources() { Q_INIT_RESOURCE(icons); }

namespace ulvek {
namespace {

struct TImageFile {
  const char* Name;
  const char* File;  // in the icon resources
};

// Tool images: one-colour drawings that the controls tint.
constexpr TImageFile kToolImages[] = {
    {"back", "back.svg"},           {"copy", "copy.svg"},     {"cut", "cut.svg"},
    {"paste", "paste.svg"},         {"remove", "remove.svg"}, {"selectall", "selectall.svg"},
    {"translate", "translate.svg"}, {"output", "output.svg"}, {"help", "help.svg"},
    {"filterdark", "filter.svg"},   {"setupdark", "setup.svg"},
    // the collapse button of the classification wizard's panels
    {"expand", "chevron-down.svg"}, {"collapse", "minus.svg"},
    // the legislation reader's buttons
    {"forward", "chevron-right.svg"}, {"refresh", "sync.svg"}, {"history", "more.svg"},
    {"documentdark", "report.svg"},
};

// The pictures of the language and report-output menus: the outputs by
// "REPORT_" and their upper-cased name (Xml and JSON have none). No flag
// pictures are shipped: a language finds no picture and shows none.
constexpr TImageFile kLanguageImages[] = {
    {"REPORT_EXCEL", "report-excel.svg"}, {"REPORT_PDF", "report-pdf.svg"},     {"REPORT_HTML", "report-html.svg"},
    {"REPORT_TEXT", "report-text.svg"},   {"REPORT_PRINT", "report-print.svg"},
};

// Dialog pictures: shown in their own colours.
constexpr TImageFile kDialogImages[] = {
    {"question", "dlg-question.svg"}, {"error", "dlg-error.svg"},     {"info", "dlg-info.svg"},
    {"warning", "dlg-warning.svg"},   {"ushield", "dlg-ushield.svg"}, {"reportqd", "dlg-reportqd.svg"},
    {"copy32", "dlg-copy32.svg"},     {"ufi", "dlg-ufi.svg"},         {"edtdialog", "dlg-edtdialog.svg"},
    {"export", "dlg-reportqd.svg"},
};

template <size_t N>
void Fill(TSvgImageList& list, const TImageFile (&files)[N]) {
  InitAppImageResources();
  for (const TImageFile& f : files) {
    QFile file(QStringLiteral(":/icons/") + QString::fromLatin1(f.File));
    if (file.open(QIODevice::ReadOnly)) list.Add(QString::fromLatin1(f.Name), file.readAll());
  }
}

}  // namespace

TSvgImageList& ToolList() {
  static TSvgImageList list = [] {
    TSvgImageList l;
    Fill(l, kToolImages);
    return l;
  }();
  return list;
}

TSvgImageList& LngList() {
  static TSvgImageList list = [] {
    TSvgImageList l;
    Fill(l, kLanguageImages);
    return l;
  }();
  return list;
}

TSvgImageList& DialogList() {
  static TSvgImageList list = [] {
    TSvgImageList l;
    Fill(l, kDialogImages);
    return l;
  }();
  return list;
}

}  // namespace ulvek
