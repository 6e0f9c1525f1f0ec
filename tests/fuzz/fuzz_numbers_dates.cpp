// Fuzz target: the number, range, unit and date readers and writers, in the
// Czech and English formats. Besides never crashing, a number written in the
// English form reads back to the same value.

#include <QDate>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/TextUtils.h"

using namespace ulvek;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QString string = UTF8ToText(text);
  static const TFormatSettings cz = CzechFormatSettings();
  static const TFormatSettings en = EnglishFormatSettings();

  const double v = TextToFloatDef(text, -999);
  BufferToFloatDef(text.data(), text.size(), 0);
  StringToFloatDef(string, 0);
  LenientTextToFloat(string);
  RangeTextToFloat(string, false, -1);
  RangeTextToFloat(string, true, -1);
  PHValueOfRange(string, -1);
  CeilInt(v);
  TextToInt(text);
  TextToInt64(text);
  ParseIntAfterPrefix(text);
  DigitsToInt(text);
  IsIntegerText(text);
  IsNumberText(text);

  Check(std::isfinite(v));
  Check(TextToFloatDef(FloatToEnglishText(v), -1) == v || v == -1);
  FloatToLocalText(v, cz);
  FloatToLocalText(v, en);
  const int decimals = size ? data[0] % 20 : 2;
  FormatFixed(decimals, v, cz);
  FloatToLocalTextPrec(decimals, v, en);
  // the bytes read as a double: infinities, NaN and extremes are written without trouble
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    FloatToLocalText(raw, cz);
    FormatFixed(decimals, raw, en);
    FloatToEnglishText(raw);
    CeilInt(raw);
    QuantityToBaseUnit("ml", raw);
    VolumeToMass("l", raw, raw);
  }

  UnitIndex(text);
  IsMassUnit(text);
  TUnitWords words;
  words.Remove = SplitText(text.substr(0, size / 3), ";");
  words.Transfer = {"t", std::string(text.substr(size / 3, 3))};
  words.Ratios = {1000};
  FindUnitWord(text, words);
  ConvertQuantityUnit(text, words);
  PrecededByNumber(text, words.Transfer[1]);

  for (const TFormatSettings* fs : {&cz, &en}) {
    auto d = ParseDateText(text, *fs);
    if (d) {
      // a date read back from its own text is the same date
      auto again = ParseDateText(StringToUTF8Text(FormatDate(*d, *fs)), *fs);
      Check(!again || *again == *d || d->year() < 100 || d->year() > 9999);
    }
    ConvertDateText(text, *fs, fs == &cz ? en : cz);
  }
  TFormatSettings custom = cz;
  custom.ShortDateFormat = std::string(text.substr(0, 64));
  custom.LongTimeFormat = std::string(text.substr(size / 2, 64));
  FormatDate(QDate(2024, 2, 29), custom);
  FormatDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 4, 5)), custom);
  ParseDateText("29.2.2024", custom);
  AdjustDateFormatSettings(custom, text.substr(0, 4));
  return 0;
}
