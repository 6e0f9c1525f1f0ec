#pragma once
// What a reader sees in an exported PDF, read back with poppler's pdftotext:
// the plain text, and every word with its box on its page (-bbox). The
// check below is the one every report export goes through: no JSON, no
// template tag, no raw data key, no word that runs off its page and no
// words printed over each other.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

namespace ulvek::test {

struct TPrintedWord {
  QString Text;
  int Page = 0;  // 1-based
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

struct TPrintedPage {
  double Width = 0, Height = 0;
};

struct TPrintedPdf {
  QString Error;  // the tool did not run or the file could not be read
  QString Text;   // pdftotext's plain text (pages separated by form feeds)
  std::vector<TPrintedPage> Pages;
  std::vector<TPrintedWord> Words;
  // The words of the text, one blank between them.
  QString Simplified() const { return Text.simplified(); }
};

namespace printed_detail {

inline QByteArray RunPdfToText(const QStringList& options, const QString& pdf, QString& error) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                             QStringLiteral("-")});
  if (!p.waitForStarted(10000)) {
    error = QStringLiteral("pdftotext (poppler-utils) does not start");
    return {};
  }
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error = QStringLiteral("pdftotext failed on %1: %2").arg(pdf, QString::fromUtf8(p.readAllStandardError()));
    return {};
  }
  return p.readAllStandardOutput();
}

}  // namespace printed_detail

// Reads the PDF's text and its words' boxes.
inline TPrintedPdf ReadPrintedPdf(const QString& pdf) {
  TPrintedPdf r;
  if (!QFile::exists(pdf)) {
    r.Error = QStringLiteral("no file %1").arg(pdf);
    return r;
  }
  r.Text = QString::fromUtf8(printed_detail::RunPdfToText({}, pdf, r.Error));
  if (!r.Error.isEmpty()) return r;
  const QByteArray boxes = printed_detail::RunPdfToText({QStringLiteral("-bbox")}, pdf, r.Error);
  if (!r.Error.isEmpty()) return r;
  QXmlStreamReader xml(boxes);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("page")) {
      r.Pages.push_back({a.value("width").toDouble(), a.value("height").toDouble()});
    } else if (xml.name() == QLatin1String("word")) {
      TPrintedWord w;
      w.Page = static_cast<int>(r.Pages.size());
      w.XMin = a.value("xMin").toDouble();
      w.YMin = a.value("yMin").toDouble();
      w.XMax = a.value("xMax").toDouble();
      w.YMax = a.value("yMax").toDouble();
      w.Text = xml.readElementText();
      r.Words.push_back(w);
    }
  }
  if (xml.hasError()) r.Error = QStringLiteral("pdftotext -bbox gave no readable page list: ") + xml.errorString();
  return r;
}

// Keys of the data documents that must never reach the paper as they are;
// a test adds the keys of its own data.
inline QStringList DefaultRawKeys() {
  return {QStringLiteral("items"), QStringLiteral("nazev_prod"), QStringLiteral("prod_id"), QStringLiteral("null"),
          QStringLiteral("undefined")};
}

// What a reader must not meet on the paper: JSON brackets, the wizard's
// text objects, template tags left unfilled, data keys printed as they are,
// words cut by the page's edge and words over words. Empty when the print
// is clean.
// What a test tells the check beyond the defaults: texts the user typed,
// which are printed as typed whatever marks they hold, and whether words over
// words are a fault of this print.
struct TPrintCheck {
  QStringList UserTexts;
  bool Overlaps = true;
};

inline QStringList PrintedTextFaults(const TPrintedPdf& printed, const QStringList& rawKeys = {},
                                     const TPrintCheck& check = {}) {
  QStringList faults;
  if (!printed.Error.isEmpty()) return {printed.Error};
  QString text = printed.Text;
  for (const QString& typed : check.UserTexts) text.replace(typed, QStringLiteral(" "));
  const auto around = [&text](qsizetype at) {
    return text.mid(std::max<qsizetype>(0, at - 30), 70).simplified();
  };
  for (const QString& mark : {QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("["), QStringLiteral("]"),
                              QStringLiteral("\"edt\""), QStringLiteral("<#")}) {
    const qsizetype at = text.indexOf(mark);
    if (at >= 0) faults << QStringLiteral("\"%1\" printed: …%2…").arg(mark, around(at));
  }
  QStringList keys = DefaultRawKeys();
  keys << rawKeys;
  for (const QString& key : keys) {
    const QRegularExpression word(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = word.match(text);
    if (m.hasMatch()) faults << QStringLiteral("raw key \"%1\" printed: …%2…").arg(key, around(m.capturedStart()));
  }
  for (const TPrintedWord& w : printed.Words) {
    if (w.Page < 1 || w.Page > static_cast<int>(printed.Pages.size())) continue;
    const TPrintedPage& page = printed.Pages[static_cast<size_t>(w.Page - 1)];
    if (w.XMin < 0 || w.YMin < 0 || w.XMax > page.Width || w.YMax > page.Height)
      faults << QStringLiteral("\"%1\" on page %2 leaves the page (%3,%4 – %5,%6 on %7 × %8 pt)")
                    .arg(w.Text)
                    .arg(w.Page)
                    .arg(w.XMin, 0, 'f', 1)
                    .arg(w.YMin, 0, 'f', 1)
                    .arg(w.XMax, 0, 'f', 1)
                    .arg(w.YMax, 0, 'f', 1)
                    .arg(page.Width, 0, 'f', 1)
                    .arg(page.Height, 0, 'f', 1);
  }
  // words printed over each other (a title over its table): more than a
  // quarter of the smaller word's box covered by another word
  for (size_t i = 0; check.Overlaps && i < printed.Words.size(); ++i)
    for (size_t j = i + 1; j < printed.Words.size(); ++j) {
      const TPrintedWord& a = printed.Words[i];
      const TPrintedWord& b = printed.Words[j];
      if (a.Page != b.Page) continue;
      const double w = std::min(a.XMax, b.XMax) - std::max(a.XMin, b.XMin);
      const double h = std::min(a.YMax, b.YMax) - std::max(a.YMin, b.YMin);
      if (w <= 0 || h <= 0) continue;
      const double smaller = std::min((a.XMax - a.XMin) * (a.YMax - a.YMin), (b.XMax - b.XMin) * (b.YMax - b.YMin));
      if (smaller > 0 && w * h > 0.25 * smaller)
        faults << QStringLiteral("\"%1\" (%2,%3 – %4,%5) and \"%6\" (%7,%8 – %9,%10) printed over each other on page %11")
                      .arg(a.Text)
                      .arg(a.XMin, 0, 'f', 1)
                      .arg(a.YMin, 0, 'f', 1)
                      .arg(a.XMax, 0, 'f', 1)
                      .arg(a.YMax, 0, 'f', 1)
                      .arg(b.Text)
                      .arg(b.XMin, 0, 'f', 1)
                      .arg(b.YMin, 0, 'f', 1)
                      .arg(b.XMax, 0, 'f', 1)
                      .arg(b.YMax, 0, 'f', 1)
                      .arg(a.Page);
    }
  if (printed.Words.empty()) faults << QStringLiteral("no word printed");
  return faults;
}

// The shared check of an exported report: EXPECT_TRUE(PrintedTextIsClean(pdf)).
inline ::testing::AssertionResult PrintedTextIsClean(const QString& pdf, const QStringList& rawKeys = {},
                                                     const TPrintCheck& check = {}) {
  QStringList faults = PrintedTextFaults(ReadPrintedPdf(pdf), rawKeys, check);
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  constexpr qsizetype kShown = 20;
  if (faults.size() > kShown) {
    const qsizetype more = faults.size() - kShown;
    faults = faults.mid(0, kShown);
    faults << QStringLiteral("… and %1 more").arg(more);
  }
  return ::testing::AssertionFailure() << pdf.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

}  // namespace ulvek::test
