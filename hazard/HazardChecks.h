#pragma once
// Checks and values around an item's hazard data: whether its hazard
// statements and hazard classes agree, the flammability class of a liquid,
// the combined code of several acute-toxicity statements, the text of a
// concentration limit, and two guards (a transparent PNG logo, an enabled
// language).
//
// The statement check asks the user through a question hook that the
// toolkit connects (question row 25 with the message); without the hook the
// check behaves as a silent one.

#include <QObject>
#include <QString>
#include <functional>

#include "data/base/DialogResult.h"
#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/DataSets.h"
#include "platform/Seams.h"

namespace ulvek {

// Asks a translated question (a message row number) with the message as its
// argument, with Yes and No.
class IHazardQuestion {
 public:
  static constexpr const char* kSeamName = "HazardQuestion";
  class TNull;
  virtual ~IHazardQuestion() = default;
  virtual TDialogResult Ask(const QObject* form, int number, const RawUTF8& message) = 0;
};
class IHazardQuestion::TNull final : public IHazardQuestion {
 public:
  // nobody to ask: No, as a silent check
  TDialogResult Ask(const QObject* form, int number, const RawUTF8& message) override;
};

// The question row of the statement check (No stops it).
constexpr int SentenceQuestionNumber = 25;

// "text (note)" when the trimmed note is not empty, else the text.
QString FormatWithBrackets(const QString& text, const QString& note);

// True when the file loads as a PNG image with transparency. Otherwise,
// unless silent, the error "invalid PNG" is raised and shown at once.
bool CheckTransparentPng(QObject* companyForm, const QString& filePath, bool silent);

// True when the LANGUAGES row of the code has "1" in the named column.
// Otherwise, unless silent, the error "language module" is shown at once.
bool CheckLanguageEnabled(QObject* form, const RawUTF8& columnName, const RawUTF8& languageCode, bool silent);

// The message of one disagreement: the product line (when there is a
// product id), then "\nclass (statements)" or "(statements)".
RawUTF8 BuildSentenceMessage(const RawUTF8& classText, const RawUTF8& statements, const RawUTF8& productId,
                             const RawUTF8& productName);

// Whether every statement of the item comes from its classes (EUH statements
// excepted) and every class has one of its statements. A disagreement gives
// its message; silent, or answered "No", it makes the result false.
bool CheckHSentencesAgainstClasses(const QObject* form, const RawUTF8& statements, const RawUTF8& classes, bool silent,
                                   RawUTF8& message, const RawUTF8& productName, const RawUTF8& productId);
// The same check for an item row ("h", "class", "prod_id", "nazev_prod").
bool CheckItemSentences(const QObject* form, LoadData table, RawUTF8& message, bool silent, int64_t itemId);

// Kind 2: from the flash point and boiling point texts (their upper ends):
// 0 none, 1 to 4 by flash point band, 5 for a negative flash point with a
// boiling point below 35. Kind 3: 1 when the class list holds "5" or "6",
// else 0. Other kinds: -1.
int FlammabilityClass(int kind, const QString& flashPoint, const QString& boilingPoint, const RawUTF8& classList);

// One statement: itself. Several: the acute-toxicity codes among them
// combined as "H301/311/331" when the sentence table knows that code (else
// empty); the first statement when at most one is an acute-toxicity code.
RawUTF8 CombineHSentences(const TTexts& statements);

// The text of a concentration range in percent ("10% < C < 25%",
// "C ≥ 0.25%"), with the decimal mark of the formats given.
RawUTF8 FormatConcentrationLimit(double upper, double lower, const TFormatSettings& formats);

}  // namespace ulvek
