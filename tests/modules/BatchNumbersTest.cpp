// The next batch number of a label: the last three characters count up,
// the user is asked, and only Yes or Yes to all take it.

#include "modules/reportdata/BatchNumbers.h"

#include <gtest/gtest.h>

#include "platform/SeamOverride.h"

namespace ulvek {
namespace {

struct TFakeBatchQuestion final : IBatchNumberQuestion {
  int Answer = mrDialogYes;
  int Asked = 0;
  QString Current, Next;
  int AskNextBatch(const QObject*, const QString& current, const QString& next) override {
    ++Asked;
    Current = current;
    Next = next;
    return Answer;
  }
};

TEST(BatchNumbers, NextNumberAndQuestion) {
  struct Case {
    const char* Batch;
    int Answer;
    const char* Result;
    bool Asked;
  };
  const Case cases[] = {
      {"L2026-007", mrDialogYes, "L2026-008", true},
      {"L2026-999", mrDialogYes, "L2026-000", true},
      {"009", mrDialogYesToAll, "010", true},
      {"A0099", mrDialogYes, "A0100", true},
      {"L2026-007", mrDialogNo, "L2026-007", true},
      {"L2026-007", mrDialogCancel, "L2026-007", true},
      {"07", mrDialogYes, "07", false},                // two characters
      {"", mrDialogYes, "", false},                    // none
      {"L2026-07A", mrDialogYes, "L2026-07A", false},  // the ending is no number
      {"L2026- 07", mrDialogYes, "L2026- 07", false},  // a blank is no digit
      {"L2026-+07", mrDialogYes, "L2026-+07", false},  // nor a sign
  };
  auto fake = std::make_shared<TFakeBatchQuestion>();
  TSeamOverride<IBatchNumberQuestion> installed(fake);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Batch);
    fake->Asked = 0;
    fake->Answer = c.Answer;
    EXPECT_EQ(AskNextBatchNumber(nullptr, nullptr, c.Batch, 1), c.Result);
    EXPECT_EQ(fake->Asked, c.Asked ? 1 : 0);
    if (c.Asked) {
      EXPECT_EQ(fake->Current, c.Batch);
      EXPECT_EQ(fake->Next, NextBatchNumber(c.Batch).value_or(QString()));
    }
  }
}

TEST(BatchNumbers, NobodyToAskKeepsTheNumber) {
  EXPECT_EQ(AskNextBatchNumber(nullptr, nullptr, "L2026-007", 1), "L2026-007");
}

}  // namespace
}  // namespace ulvek
