#pragma once
// Number formats: the text a spreadsheet user sees for a cell's value. A code
// has up to four sections (positive; negative; zero; text) with optional
// conditions and colours. Separators and names come from the caller's format
// settings, never from the process locale.

#include <QString>
#include <QStringList>
#include <memory>

#include "data/numbers/FormatSettings.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

struct TNumberFormatSettings {
  QChar DecimalSeparator = '.';
  QChar GroupSeparator = ',';
  // Twelve month and seven day names (Sunday first); empty = English.
  QStringList ShortMonthNames, LongMonthNames, ShortDayNames, LongDayNames;
  QString AmText = QStringLiteral("AM"), PmText = QStringLiteral("PM");
  // What the locale-dependent built-in date format (id 14) shows.
  QString ShortDateCode = QStringLiteral("m/d/yyyy");
};

// The separators and short date of the program's number and date formats
// (a session's TFormatSettings).
TNumberFormatSettings NumberFormatSettings(const TFormatSettings& formats);

// The text and, when the section names one, the colour (ARGB).
struct TDisplayed {
  QString Text;
  bool HasColor = false;
  uint32_t Color = 0;
};

// A format code read once; reading never fails: a code that cannot be read
// formats as General and keeps its text.
class TCompiledNumberFormat {
 public:
  explicit TCompiledNumberFormat(const QString& code);
  ~TCompiledNumberFormat();
  TCompiledNumberFormat(const TCompiledNumberFormat&) = delete;
  TCompiledNumberFormat& operator=(const TCompiledNumberFormat&) = delete;
  const QString& Code() const { return code_; }
  bool Valid() const;  // false when the code was read as General
  bool IsDate() const;
  TDisplayed Format(const TCellValue& value, const TNumberFormatSettings& settings, bool date1904 = false) const;
  struct TData;

 private:
  QString code_;
  std::unique_ptr<TData> d_;
};

// A compiled format from a cache shared by the process.
std::shared_ptr<const TCompiledNumberFormat> CompiledNumberFormat(const QString& code);

// The code a cell format's number format stands for (built-in ids resolved).
QString NumberFormatCode(const TNumberFormat& format, const TNumberFormatSettings& settings);

QString DisplayText(const TCellValue& value, const TNumberFormat& format, const TNumberFormatSettings& settings,
                    bool date1904 = false);
QString DisplayText(const TCellValue& value, const QString& code, const TNumberFormatSettings& settings,
                    bool date1904 = false);
// A cell's displayed text, by its own format.
QString DisplayText(const TWorksheet& sheet, int row, int col, const TNumberFormatSettings& settings);

// The spreadsheet's rounding: to `digits` decimals (negative: to tens,
// hundreds, ...) with halves away from zero, judged on the number's 15
// significant digits, as the spreadsheet shows it.
double RoundHalfAway(double v, int digits);

// The General format's text of a number (at most 11 characters).
QString GeneralNumberText(double v, const TNumberFormatSettings& settings);

}  // namespace ulvek
