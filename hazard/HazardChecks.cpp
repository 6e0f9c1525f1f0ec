/*
 * Compares an item's hazard statements with its hazard classes and derives display values from
 * hazard data. The statement check loads both lists into separate THGHSInfo records, compares them
 * in both directions and puts each disagreement to the user through the IHazardQuestion hook. The
 * concentration-limit text goes through the digit and rounding helpers at the top, which work on a
 * fixed decimal point, while the caller's formats apply to the final text. The combined
 * acute-toxicity code counts as valid when the sentence table holds it.
 */
#include "hazard/HazardChecks.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"
#include "server/ServerRequests.h"

namespace ulvek {
namespace {

// Shows an error of the application at once (the exception is not thrown on).
void ShowHazardError(TError code, const QStringList& parts, QObject* owner) {
  try {
    EUlvekException e(parts, code, GetAllData(), owner);
    e.Show();
  } catch (...) {
    LogDroppedException("showing a hazard error");
  }
}

// A disagreement: false when silent or answered "No", true to go on.
bool AskToGoOn(const QObject* form, bool silent, const RawUTF8& message) {
  if (silent) return false;
  return TSeam<IHazardQuestion>::Get()->Ask(form, SentenceQuestionNumber, message) != mrDialogNo;
}

// --- concentration limits ---

// The digits of a limit are examined in one fixed form (a decimal point);
// only the written text takes the caller's formats.
const TFormatSettings& PointFormats() {
  static const TFormatSettings formats = EnglishFormatSettings();
  return formats;
}

QString LimitNumberText(double value, const TFormatSettings& formats = PointFormats()) {
  return FloatToLocalText(value, formats);
}

// The first two significant digits after the decimal separator; a second
// digit 4 followed by 9 counts as 5 (0.0149999 gives "15").
RawUTF8 SignificantDigits(double value) {
  // Digits before the separator play no part: 2.5 gives "5", 0.25 gives "25", and a whole number
  // gives an empty text. The limit formatter branches on this length.
  const QString text = LimitNumberText(value);
  const int sep = text.indexOf(QChar(PointFormats().DecimalSeparator));
  if (sep < 0) return {};
  QString fraction = text.mid(sep + 1);
  int start = 0;
  while (start < fraction.size() && fraction[start] == u'0') ++start;
  fraction = fraction.mid(start);
  RawUTF8 digits;
  for (int i = 0; i < fraction.size() && digits.size() < 2; ++i)
    if (fraction[i].isDigit()) digits += static_cast<char>(fraction[i].unicode());
  if (digits.size() == 2 && digits[1] == '4' && fraction.size() > 2 && fraction[2] == u'9') digits[1] = '5';
  return digits;
}

bool HasFraction(double value) { return value != std::trunc(value); }

double RoundToDecimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return static_cast<double>(RoundHalfEven(value * scale)) / scale;
}

// The first rounding to 2..6 decimals that is above 0 (for endsWithFive, one
// whose written form also ends with "5"); the value itself when none is.
double RoundSignificant(double value, bool endsWithFive) {
  // With endsWithFive, 0.0149999 gives 0.01 at two decimals, which is passed over, and 0.015 at
  // three, which is returned. If positive roundings exist but none ends in 5, the one to six
  // decimals comes back.
  double last = value;
  for (int decimals = 2; decimals <= 6; ++decimals) {
    const double r = RoundToDecimals(value, decimals);
    if (r <= 0) continue;
    last = r;
    if (!endsWithFive || LimitNumberText(r).endsWith(u'5')) return r;
  }
  return last;
}

}  // namespace

TDialogResult IHazardQuestion::TNull::Ask(const QObject*, int, const RawUTF8&) {
  LogSeamNotConnected(kSeamName);
  return mrDialogNo;
}

QString FormatWithBrackets(const QString& text, const QString& note) {
  const QString n = note.trimmed();
  return n.isEmpty() ? text : text + QStringLiteral(" (") + n + QStringLiteral(")");
}

bool CheckTransparentPng(QObject* companyForm, const QString& filePath, bool silent) {
  QImage image;
  // The load must come first, since the alpha test needs a decoded image. The test looks at the
  // pixel format, so a fully opaque picture stored with an alpha channel passes too.
  const bool transparent = image.load(filePath, "PNG") && image.hasAlphaChannel();
  if (!transparent && !silent) ShowHazardError(Err_invalidPNG, {filePath}, companyForm);
  return transparent;
}

bool CheckLanguageEnabled(QObject* form, const RawUTF8& columnName, const RawUTF8& languageCode, bool silent) {
  const bool enabled = LanguageFlagSet(languageCode, columnName);
  if (!enabled && !silent) ShowHazardError(Err_lang_module, {QString::fromStdString(languageCode)}, form);
  return enabled;
}

RawUTF8 BuildSentenceMessage(const RawUTF8& classText, const RawUTF8& statements, const RawUTF8& productId,
                             const RawUTF8& productName) {
  // For product 12, "Acetone", class text "X" and H225 the result is "\n\n12, Acetone\n\nX
  // (H225)". Without a product id the name is left out as well.
  RawUTF8 message;
  if (!productId.empty()) message = "\n\n" + productId + ", " + productName + "\n";
  if (!classText.empty()) message += "\n" + classText + " (" + statements + ")";
  else message += "(" + statements + ")";
  return message;
}

// Both lists are expanded through the hazard table, then statements are tested against the classes
// and classes against the statements. The message keeps the last disagreement even when the user
// chose to go on and the result is true, so a filled message does not mean failure.
bool CheckHSentencesAgainstClasses(const QObject* form, const RawUTF8& statements, const RawUTF8& classes, bool silent,
                                   RawUTF8& message, const RawUTF8& productName, const RawUTF8& productId) {
  message.clear();
  THGHSInfo classInfo, statementInfo;
  LoadHGHSInfo(classInfo, classes, {}, false);
  const TTexts classStatements = GetHStatements(classInfo, 0);
  const std::vector<int> classIds = GetHazardClassIds(classInfo, 0);
  LoadHGHSInfo(statementInfo, statements, {}, false);
  const TTexts itemStatements = GetHStatements(statementInfo, 0);
  const std::vector<int> statementClasses = GetHazardClassIds(statementInfo, 0);

  for (const RawUTF8& code : itemStatements) {
    if (ContainsText(classStatements, code) || code.find("EUH") != RawUTF8::npos) continue;
    message = BuildSentenceMessage({}, code, productId, productName);
    if (!AskToGoOn(form, silent, message)) return false;
  }
  for (int id : classIds) {
    if (std::find(statementClasses.begin(), statementClasses.end(), id) != statementClasses.end()) continue;
    // A fresh record is needed for each class because loading appends to what is there. The texts
    // are requested here because the message shows the class text.
    THGHSInfo one;
    LoadHGHSInfo(one, std::to_string(id), {}, true);
    const RawUTF8 classStatementsText = JoinRawUTF8Array(GetHStatements(one, 0), ", ");
    message = BuildSentenceMessage(GetHazardClassText(one, id, false), classStatementsText, productId, productName);
    if (!AskToGoOn(form, silent, message)) return false;
  }
  return true;
}

bool CheckItemSentences(const QObject* form, LoadData table, RawUTF8& message, bool silent, int64_t itemId) {
  message.clear();
  auto ds = RegistryDataSet(table);
  if (!ds) return true;
  RawUTF8 h, classes, productId, productName;
  try {
    auto rows = ds->SelectByID({"h", "class", "prod_id", "nazev_prod"}, 0, itemId);
    if (rows && rows->HasRows()) {
      auto text = [&](const char* field) { return VariantToUTF8Text(rows->GetVariant(1, rows->FieldIndex(field))); };
      h = text("h");
      classes = text("class");
      productId = text("prod_id");
      productName = text("nazev_prod");
    }
  } catch (const std::exception&) {
  }
  // A row that is not found leaves both lists empty, so there is nothing to compare and the result
  // is true.
  return CheckHSentencesAgainstClasses(form, h, classes, silent, message, productName, productId);
}

int FlammabilityClass(int kind, const QString& flashPoint, const QString& boilingPoint, const RawUTF8& classList) {
  if (kind == 3) {
    const TTexts classes =
        IsJSONArrayText(classList) ? JSONArrayToRawUTF8Array(classList) : SplitAtSeparator(classList, ";");
    for (const RawUTF8& c : classes) {
      const RawUTF8 t = TrimUTF8(c);
      if (t == "5" || t == "6") return 1;
    }
    return 0;
  }
  if (kind != 2) return -1;
  if (flashPoint.trimmed().isEmpty()) return 0;
  // The order of the tests matters. A flash point of -20 with a boiling point of 34 gives 5, while
  // with 56 it falls through to the bands and gives 1. The band limits 21, 55 and 100 belong to
  // the lower band, and values above 100 up to 250 give 4.
  const double f = RangeTextToFloat(flashPoint, true, 0);
  if (f > 250) return 0;
  if (f < 0) {
    if (boilingPoint.trimmed().isEmpty()) return 1;
    if (RangeTextToFloat(boilingPoint, true, 0) < 35) return 5;
  }
  if (f < -1000) return 0;
  if (f <= 21) return 1;
  if (f <= 55) return 2;
  if (f <= 100) return 3;
  return 4;
}

RawUTF8 CombineHSentences(const TTexts& statements) {
  if (statements.empty()) return {};
  if (statements.size() == 1) return statements[0];
  static const TTexts kAcuteToxicity = {"300", "310", "330", "311", "331", "301", "302", "312", "332"};
  TTexts numbers;
  for (const RawUTF8& s : statements) {
    if (s.rfind("H3", 0) != 0) continue;
    const RawUTF8 number = s.substr(1);
    if (ContainsText(kAcuteToxicity, number) && !ContainsText(numbers, number)) numbers.push_back(number);
  }
  // With fewer than two different acute codes there is nothing to combine, and the first statement
  // is returned whatever it is: H225 and H301 give H225.
  if (numbers.size() <= 1) return statements[0];
  // Sorting gives one spelling for the lookup: H311 and H301 become "H301/311" in either order.
  // Statements outside the acute list are not part of the combined code.
  std::sort(numbers.begin(), numbers.end());
  const RawUTF8 code = "H" + JoinRawUTF8Array(numbers, "/");
  auto ghshp = RegistryDataSet(ldGHSHP);
  if (!ghshp) return {};
  try {
    auto rows = ghshp->Select({"veta"}, "", 0, {"veta"}, {code});
    return rows && rows->HasRows() ? code : RawUTF8{};
  } catch (const std::exception&) {
    return {};
  }
}

RawUTF8 FormatConcentrationLimit(double upper, double lower, const TFormatSettings& formats) {
  double l = lower, u = upper;
  QString lowerSign = QStringLiteral(">");
  if (HasFraction(l)) {
    const RawUTF8 digits = SignificantDigits(l);
    // A second digit of 0, 5 or 9 marks the lower limit as inclusive. So 0.25 is written with the
    // "or equal" sign, and 0.0149999 becomes 0.015, while 0.5 has one digit and keeps ">".
    if (digits.size() == 2 && (digits[1] == '0' || digits[1] == '5' || digits[1] == '9')) {
      lowerSign = QStringLiteral("\u2265");
      l = RoundSignificant(l, digits[1] == '5');
    }
  }
  QString upperSign = QStringLiteral("<");
  if (HasFraction(u)) {
    upperSign = QStringLiteral("\u2264");
    const RawUTF8 digits = SignificantDigits(u);
    if (digits.size() == 1) {
      // one significant digit (2.5, 0.3) is the limit as it was set: kept
    } else if (digits.size() < 2 || (digits[1] != '0' && digits[1] != '9')) {
      // An upper limit of 24.75 becomes 25. A limit that would round to 0, such as 0.25, keeps its
      // value, since "below 0%" would say nothing.
      const double whole = static_cast<double>(RoundHalfEven(u));
      if (whole != 0) u = whole;
    } else {
      // Here a value just under a round number is restored: 24.999 has the digits "99" and becomes
      // 25.
      u = RoundSignificant(u, false);
    }
  }
  QString text;
  // An upper end of 100 or more sets no bound, so the lower limit stands alone after the C.
  if (u >= 100) {
    text = QStringLiteral("C ") + lowerSign + u' ' + LimitNumberText(l, formats) + u'%';
  } else {
    if (l > 0) {
      // The lower sign was chosen for "C > 10"; in a range the number stands left of the C, so the
      // sign is turned round: "10% < C".
      const QString mirrored = lowerSign == QStringLiteral(">") ? QStringLiteral("<") : QStringLiteral("\u2264");
      text = LimitNumberText(l, formats) + QStringLiteral("% ") + mirrored;
    }
    text += QStringLiteral(" C ") + upperSign + u' ' + LimitNumberText(u, formats) + u'%';
  }
  // A lower limit of 0 is left out of a range, and the text then starts with a blank, which the
  // trim removes.
  return text.trimmed().toStdString();
}

}  // namespace ulvek
