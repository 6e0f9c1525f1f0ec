#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "data/store/GridTextCache.h"
#include "data/text/SearchText.h"

namespace ulvek {
namespace {

// Every character becomes exactly one character, so hits keep their places.
TEST(SearchNormalText, OneCharacterForEachCharacter) {
  struct Case {
    const char* text;
    const char* normal;
  } const cases[] = {
      {"Žlutý", "zluty"},
      {"ZLUT", "zlut"},
      {"Příliš žluťoučký kůň úpěl ďábelské ódy", "prilis zlutoucky kun upel dabelske ody"},
      {"ŘEŘICHA Ěě Ůů Ťť Ňň Ďď", "rericha ee uu tt nn dd"},
      {"Ľubovoľný ĺ Ŕ ô ä", "lubovolny l r o a"},                // Slovak
      {"Łódź żółć Ąę Śś Ćć Źź Ńń", "lodz zolc ae ss cc zz nn"},  // Polish
      {"Größe ÄÖÜ äöü ß ẞ", "grose aou aou s s"},                // German: ß one letter
      {"Ø æ Œ ı", "o a o i"},
      {"kyselina (konc.)", "kyselina (konc.)"},
      {"H2O; [GHS02]", "h2o; [ghs02]"},
      {"€ ° ½ →", "? ? ? ?"},  // no letter: a mark of its own, still one
      {"ﬁ", "?"},              // a ligature stays one character
      {"", ""},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString normal = SearchNormalText(text);
    EXPECT_EQ(normal, QString::fromUtf8(c.normal)) << c.text;
    EXPECT_EQ(normal.size(), text.size()) << c.text;
  }
}

TEST(SearchNormalText, LineBreaksAndLongTextsKeepTheirLength) {
  const QString text = QString(10000, QChar(u'Ř')) + "\r\n\t" + QChar(0xD83D) + QChar(0xDE00);  // and an emoji pair
  const QString normal = SearchNormalText(text);
  ASSERT_EQ(normal.size(), text.size());
  EXPECT_EQ(normal.left(3), "rrr");
  EXPECT_EQ(normal.mid(10000, 3), "\r\n\t");
  EXPECT_EQ(normal.right(2), "??");
}

TEST(GridTextCache, KeysAreCaseSensitiveAndTheLimitStartsItAfresh) {
  TGridTextCache cache(1000);
  cache.Add("GHS02", "Hořlavé");
  EXPECT_EQ(cache.Find("GHS02").value_or("-"), "Hořlavé");
  EXPECT_FALSE(cache.Find("ghs02"));
  cache.Add("GHS02", "Flammable");
  EXPECT_EQ(cache.Find("GHS02").value_or("-"), "Flammable");
  EXPECT_EQ(cache.Count(), 1u);
  for (int i = 0; i < 40; ++i) cache.Add("key" + std::to_string(i), QString(10, 'x'));
  EXPECT_LE(cache.Bytes(), 1000u);
  EXPECT_LT(cache.Count(), 41u);          // it overflowed and began again
  cache.Add("huge", QString(1000, 'x'));  // larger than the whole cache: not kept
  EXPECT_FALSE(cache.Find("huge"));
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
}

// Read and written from several threads at once (run under ThreadSanitizer).
TEST(GridTextCache, SharedByThreads) {
  TGridTextCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string key = std::to_string(i % 300);
        if (i % 3 == t % 3) cache.Add(key, QString::number(i));
        else cache.Find(key);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_GT(cache.Count(), 0u);
  EXPECT_LE(cache.Count(), 300u);
}

}  // namespace
}  // namespace ulvek
