#include "data/text/TextContext.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <atomic>
#include <thread>
#include <vector>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"

using namespace ulvek;

namespace {

// What one caller writes: a date and a time stamp in its data language, and
// numbers in the formats of that language.
struct TWritten {
  RawUTF8 Date, DateTime;
  QString Number, Fixed, Value;
  bool operator==(const TWritten&) const = default;
};

TWritten WriteAll(const TTextContext& text) {
  const QDate d(2024, 3, 5);
  const TFormatSettings& formats = text.FormatsFor({});
  return {DateToLangText({}, d, text), DateTimeToLangText({}, QDateTime(d, QTime(14, 7, 9)), text),
          FloatToLocalText(1234.5, formats), FormatFixed(2, 3.5, formats), FloatToLocalTextPrec(3, 2.75, formats)};
}

// A user whose dates have no leading zeros and whose times have none in the
// hour: neither is the session's own format.
TFormatSettings SlovakFormats() {
  TFormatSettings s = CzechFormatSettings();
  s.ShortDateFormat = "d.M.yyyy";
  return s;
}

TEST(TextContext, FormatsOfALanguage) {
  TFormatSettings own = SlovakFormats();
  struct Case {
    const char* contextLanguage;
    const char* language;
    bool english;
  };
  const Case cases[] = {
      {"EN", "", true}, {"IE", "", true},   {"mt", "", true},    {"CZ", "", false},
      {"", "", false},  {"CZ", "EN", true}, {"EN", "SK", false}, {"SK", "IE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contextLanguage) + "/" + c.language);
    const TTextContext text{c.contextLanguage, own};
    EXPECT_EQ(text.FormatsFor(c.language).ShortDateFormat, c.english ? "dd/MM/yyyy" : "d.M.yyyy");
    EXPECT_EQ(text.FormatsFor(c.language).DecimalSeparator, c.english ? '.' : ',');
  }
  const TTextContext text{"SK", own};
  EXPECT_EQ(text.LanguageOr(""), "SK");
  EXPECT_EQ(text.LanguageOr("DE"), "DE");
}

// Two callers (as two requests of the web server would) write in their own
// language and formats at the same time; the session's settings are neither
// read nor changed.
TEST(TextContext, TwoLanguagesAtOnceFromTwoThreads) {
  const TFormatSettings sessionBefore = LocalFormatSettings();
  const tState* state = AppState();
  const RawUTF8 languageBefore = state ? state->GetLanguage() : RawUTF8();

  const TTextContext slovak{"SK", SlovakFormats()};
  const TTextContext english{"EN", SlovakFormats()};  // English data is written in English formats
  const TWritten slovakText{"5.3.2024", "5.3.2024 14:07:09", "1234,5", "    3,50", "2,75"};
  const TWritten englishText{"05/03/2024", "05/03/2024 14:07:09", "1234.5", "    3.50", "2.75"};
  ASSERT_EQ(WriteAll(slovak), slovakText);
  ASSERT_EQ(WriteAll(english), englishText);

  constexpr int kRounds = 2000;
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  auto run = [&](const TTextContext& text, const TWritten& expected) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i)
      if (!(WriteAll(text) == expected)) wrong.fetch_add(1);
  };
  std::vector<std::thread> threads;
  threads.emplace_back(run, std::cref(slovak), std::cref(slovakText));
  threads.emplace_back(run, std::cref(english), std::cref(englishText));
  go.store(true);
  for (auto& t : threads) t.join();

  EXPECT_EQ(wrong.load(), 0);
  const TFormatSettings sessionAfter = LocalFormatSettings();
  EXPECT_EQ(sessionAfter.ShortDateFormat, sessionBefore.ShortDateFormat);
  EXPECT_EQ(sessionAfter.DecimalSeparator, sessionBefore.DecimalSeparator);
  EXPECT_EQ(state ? state->GetLanguage() : RawUTF8(), languageBefore);
}

}  // namespace
