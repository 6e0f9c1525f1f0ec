// The legislation list's rules without its window: the type and part
// filters over rows as the store holds them (bad values among them), the
// status text of a search in a document and the document menu.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "modules/legislation/LegislationList.h"
#include "tests/modules/LegislationFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

// Tests the rules behind the legislation list by calling their functions directly. For the
// filters, SetUp puts the server's sample rows and a fixture file's rows into the local store;
// Hidden then reads them back, applies a type and a part filter and returns the ids that would
// disappear. The search status and the document menu are worked out from their arguments alone, so
// their tests need no store.
class LegislationListTest : public LegislationFixture {
 protected:
  void SetUp() override {
    LegislationFixture::SetUp();
    if (HasFatalFailure()) return;
    const QString name = QString::fromStdString(SourceDir()) + "/tests/modules/fixtures/legislation_filter_rows.json";
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing fixture " << name.toStdString();
    const auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
    std::vector<nlohmann::ordered_json> rows = peer->Rows("legislativa", "ulvek");
    // Both sets go in with one update, so the filters meet well-formed rows and bad ones together.
    rows.insert(rows.end(), doc.begin(), doc.end());
    PutLocalRows(rows);
  }
  // The fixture's rows the filters hide, without the sample's own rows.
  std::vector<int64_t> Hidden(const std::string& typ, const std::string& part) {
    std::vector<int64_t> hidden = HiddenLegislationRows(ReadLegislationFilterRows(*Open(ldLegislativa)), typ, part);
    // Keeps the fixture's own id range, so that sample rows hidden by the same filter do not upset
    // the expected lists.
    std::erase_if(hidden, [](int64_t id) { return id < 3914900 || id > 3914999; });
    // The expected ids are ascending, so the comparison does not depend on the order in which rows
    // are read.
    std::sort(hidden.begin(), hidden.end());
    return hidden;
  }
};

struct TFilterCase {
  const char* Name;
  std::string Typ, Part;
  std::vector<int64_t> Hidden;  // offsets from 3914900
};

// A row has to pass both filters. Row 3, for example, disappears when only part 2 is chosen but
// stays with parts 2 and 8, while row 2 goes with types 1 to 3 and stays once 4 is among them.
TEST_F(LegislationListTest, TheFiltersHideTheRowsOfOtherTypesAndOfNoChosenPart) {
  const TFilterCase cases[] = {
      {"no filter at all", "", "", {}},
      {"a cleared type edit shows every type", "", "[2]", {1, 3, 4, 5, 6}},
      {"an empty part edit hides nothing of its own", "[1,2,3]", "", {2, 6}},
      {"an empty array is an empty edit", "[]", "[]", {}},
      {"a row without parts goes whenever parts are filtered", "[2]", "[8]", {1, 2, 4, 5, 6, 7}},
      {"any one chosen part keeps a row", "[1,2,4]", "[2,8]", {4, 5, 6, 7}},
      {"a type that is no number is of no chosen type", "[1,2,3,4]", "", {6}},
      {"a type kept as text is still its number", "[3]", "[2]", {1, 2, 3, 4, 5, 6}},
      {"the defaults", "[1,2,3,5,6,7,8,9,10]", "[1,2,3,4,5,6,7,9,10,11,12,14,17,20,21]", {2, 3, 4, 5, 6}},
      {"a filter text that is no array is no filter", "abc", "{\"a\":1}", {}},
  };
  for (const TFilterCase& c : cases) {
    std::vector<int64_t> expected;
    for (int64_t k : c.Hidden) expected.push_back(3914900 + k);
    EXPECT_EQ(Hidden(c.Typ, c.Part), expected) << c.Name;
  }
}

TEST_F(LegislationListTest, TheDefaultsHideSampleRowsOutsideThem) {
  // Hidden cannot be used here, as it drops the sample's ids.
  const auto rows = ReadLegislationFilterRows(*Open(ldLegislativa));
  const auto hidden = HiddenLegislationRows(rows, DefaultLegislationTypes, DefaultLegislationParts);
  // the sample's first documents are of type 40001, outside the defaults
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), 40001), hidden.end());
  EXPECT_EQ(ChosenLegislationIds(DefaultLegislationTypes)->size(), 9u);
}

TEST(LegislationSearchStatusTest, TellsTheHitsAndWhereTheCurrentOneIs) {
  const QString found = QStringLiteral("Nalezeno");
  // Without a search text the status is empty, whatever the count. Zero hits show no position. Up
  // to 49 the total is exact, as in "(<b>2</b>/7)"; from 50 on the count gets a ">" and the total
  // becomes "...".
  struct {
    QString Text;
    int Count, Position;
    QString Expected;
  } cases[] = {
      {"", 0, 0, ""},
      {"", 12, 3, ""},
      {"zákon", 0, 0, "Nalezeno: 0"},
      {"zákon", 7, 2, "Nalezeno: 7 (<b>2</b>/7)"},
      {"zákon", 49, 49, "Nalezeno: 49 (<b>49</b>/49)"},
      {"a", 50, 1, "Nalezeno: > 50 (<b>1</b>/...)"},
      {"a", 60, 12, "Nalezeno: > 60 (<b>12</b>/...)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LegislationSearchStatus(found, c.Text, c.Count, c.Position), c.Expected) << c.Count;
}

TEST(LegislationDocumentMenuTest, CommandsFromTheTranslatorThenOneItemPerOpenDocument) {
  // Captions and shortcuts are two JSON arrays matched by index, so the "-" entry needs its empty
  // shortcut to keep "F4" beside "Tisk". Four commands and two documents make six items, and the
  // last argument is the index of the active document.
  const auto items = DocumentMenuItems(R"(["Vybrat vše","Kopírovat","-","Tisk"])", R"(["A","C","","F4"])",
                                       {"258/2000", "350/2011"}, 1);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].Caption, "Vybrat vše");
  EXPECT_EQ(items[0].Shortcut, QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_EQ(items[1].Shortcut, QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_TRUE(items[2].Shortcut.isEmpty());
  EXPECT_EQ(items[3].Shortcut, QKeySequence(Qt::CTRL | Qt::Key_F4)) << "F4 is Ctrl+F4";
  for (int i = 0; i < 4; ++i) {
    // Commands are tagged from 1000 and documents from 0, so the tag alone tells which kind was
    // chosen.
    EXPECT_EQ(items[i].Tag, 1000 + i);
    EXPECT_FALSE(items[i].Checkable);
  }
  EXPECT_EQ(items[4].Caption, "258/2000");
  EXPECT_EQ(items[4].Tag, 0);
  EXPECT_FALSE(items[4].Checked);
  EXPECT_EQ(items[5].Tag, 1);
  EXPECT_TRUE(items[5].Checkable && items[5].Checked) << "the active document is checked";
  // a broken row gives no commands, the documents stay
  EXPECT_EQ(DocumentMenuItems("not json", "", {"1/2001"}, 0).size(), 1u);
  // A single letter works in lower case too, while a modifier name without a key gives no
  // shortcut.
  EXPECT_EQ(DocumentMenuShortcut("x"), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_TRUE(DocumentMenuShortcut("Ctrl").isEmpty());
}

}  // namespace
}  // namespace ulvek::test
