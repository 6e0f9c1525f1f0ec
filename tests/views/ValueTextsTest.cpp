// The texts of stored values of the other lists over the sample data:
// origins, translated choices, companies through the row's own fields,
// stored milliseconds with the start-up time-zone offset, the cached sheet
// columns, the hand-over of register tables to the item column texts, the
// sub-list grids, and the installed routines behind the dispatcher.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "data/numbers/DateUtils.h"
#include "tests/views/ItemTextsFixture.h"
#include "views/ListTextServices.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class ValueTextsTest : public ItemTextsFixture {
 protected:
  void SetUp() override {
    ItemTextsFixture::SetUp();
    Translation(3850010, {{"n", "userlist"}, {"v", {"Referenční data", "Vlastní data"}}});
    Translation(3850011, {{"n", "cmb_acctyp"}, {"v", {"Požár", "Únik"}}});
    Translation(3850012, {{"n", "cmb_filetyp"}, {"v", {"Uložený soubor", "Odkaz"}}});
    Translation(3850014, {{"n", "cmb_cmr"}, {"v", 5}});  // a translation row that holds no array
    Put(Columns(ldCompany, {"n"}), 3850020, {{"n", "Sklad s.r.o."}, {"p", "Provozovna Brno"}});
    Put(Open(ldFiles), 3850021, {{"name", "Sklad 2"}, {"filename", "sklad2"}, {"no", 3850020}});
  }
  static QString Value(const RawUTF8& value, LoadData list, const RawUTF8& key, int64_t id = 0, int column = 0) {
    return TValueTexts::GetValueText(nullptr, value, list, key, column, id);
  }
};

// A consignment line stores its unit as the index of the unit list, or as
// the unit's text when it took the unit over from an item: a line in litres
// shows litres.
TEST_F(ValueTextsTest, ConsignmentLinesShowTheUnitTheyWereEnteredIn) {
  Translation(3850015, {{"n", "cmb_jn"}, {"v", {"kg", "l"}}});
  const std::pair<const char*, const char*> cases[] = {{"1", "l"},  {"0", "kg"}, {"l", "l"},   {"\"l\"", "l"},
                                                       {"kg", "kg"}, {"", ""},    {"[1]", "l"}, {"5", ""}};
  for (const auto& [value, shown] : cases) EXPECT_EQ(Value(value, ldCMR, "jn", 1), QString::fromUtf8(shown)) << value;
}

TEST_F(ValueTextsTest, RulesByListAndKey) {
  struct Case {
    const char* value;
    LoadData list;
    const char* key;
    int64_t id;
    const char* shown;
  };
  const Case cases[] = {
      {"", ldProducer, "typ", 5, "Referenční data"},  // an empty type still shows the origin
      {"", ldProducer, "typ", 3840080, "Vlastní data"},
      {"", ldProducer, "n", 5, ""},  // any other empty value is empty
      {"1", ldAdr, "chitem", 30001, "Ano"},
      {"0", ldAdr, "chitem", 30001, ""},
      {"x", ldAdr, "cv", 30001, "ADR, IMDG, IATA"},
      {"1", ldIATA, "chitem", 30001, "Ano"},
      {"1", ldAccident, "acctyp", 1, "Únik"},
      {"9", ldAccident, "acctyp", 1, ""},
      {"-1", ldAccident, "acctyp", 1, ""},
      {"x", ldAccident, "acctyp", 1, "Požár"},  // no number counts as 0
      {"1", ldIMDG, "cmr", 1, ""},
      {"1", ldPCNList, "pcntyp", 1, ""},  // no translation row
      {"1", ldMSDSI, "filetyp", 1, "Odkaz"},
      {"2024-01-15", ldMSDSI, "datum_bl", 1, "15.01.2024"},
      {"3850020", ldFiles, "no", 3850021, "Sklad s.r.o."},
      // the company of the row's own "no", not of the value
      {"2000001", ldFiles, "typ", 3850021, "Provozovna Brno"},
      {"[\"kg\"]", ldStorage, "unit", 1, "kg"},
      {"2,5", ldGHSHP, "t", 1, "2,5"},
      {"3840080", ldMSDSMixture, "bl", 1, ""},
      {"[2000001]", ldMSDSMixture, "bl", 1, "Čisticí směs A"},
      {"[1]", ldClassI, "cl", 1, "Hořlavá kapalina, kategorie 2"},
      {"12.5", ldAouI, "rsp", 1, "12,5"},
      {"free", ldNews, "t", 1, "free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(LoadDataName(c.list)) + " " + c.key + " " + c.value);
    EXPECT_EQ(Value(c.value, c.list, c.key, c.id), QString::fromUtf8(c.shown));
  }
}

TEST_F(ValueTextsTest, StoredMillisecondsGetTheStartUpOffset) {
  // the offset the state took at start (one hour here)
  const QString oneAm =
      FormatDateTime(QDateTime(QDate(1970, 1, 1), QTime(1, 0), QTimeZone::utc()), CzechFormatSettings());
  EXPECT_EQ(Value("0", ldMSDS, "lastmodifieddate"), oneAm);
  EXPECT_EQ(Value("0", ldAddon, "lastmodifieddate"), oneAm);
  EXPECT_EQ(Value("0", ldChangeLog, "x", 0, 0), oneAm);
  EXPECT_EQ(LocalDateTimeText(0), oneAm);
  state->TimeZoneOffset = 7200000;
  EXPECT_EQ(Value("0", ldDocTemplate, "lastmodifieddate"),
            FormatDateTime(QDateTime(QDate(1970, 1, 1), QTime(2, 0), QTimeZone::utc()), CzechFormatSettings()));
}

TEST_F(ValueTextsTest, SheetColumnsAreCachedInTheGridThatShowsTheList) {
  TGridTextCache& cache = ShowInGrid(ldMSDS);
  EXPECT_EQ(Value("3840080", ldMSDS, "producer_id", 2000001), "Chemie Vzorek a.s.");
  EXPECT_EQ(Value("", ldMSDS, "typ", 2000001), "Vlastní data");
  EXPECT_EQ(Value("2027-06-30", ldMSDS, "datum_expirace", 2000001), "30.06.2027");
  EXPECT_EQ(Value("30.06.2027", ldMSDS, "datum_expirace", 2000001), "");
  const size_t cached = cache.Count();
  EXPECT_GE(cached, 2u);
  // the producer list changes: the grid keeps showing what it cached
  state->Database()->Execute("delete from " + Open(ldProducer)->TableName);
  EXPECT_EQ(Value("3840080", ldMSDS, "producer_id", 2000001), "Chemie Vzorek a.s.");
  // without a grid nothing is cached and the missing row gives an empty text
  EXPECT_EQ(Value("3840080", ldMSDSTemplateData, "producer_id", 1), "");
}

TEST_F(ValueTextsTest, RegisterTablesGiveTheItemColumnText) {
  Put(Columns(ldState, {"t"}), 3850050, {{"t", "kapalné"}}, "CZ", "", 2);
  for (const char* value : {"2", "3", "null"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Value(value, ldtable0, "skupenstvi", 1),
              TItemTexts::GetCellText(nullptr, value, {}, items, ldtable0, "skupenstvi", 0, 1));
  }
  EXPECT_EQ(Value("2", ldtable0, "skupenstvi", 1), "kapalné");
  EXPECT_TRUE(Value("30001", ldtable0, "adr", 1).startsWith("UN 1263, "))
      << Value("30001", ldtable0, "adr").toStdString();
  EXPECT_EQ(Value("", ldtable0, "adr", 1), "");
}

TEST_F(ValueTextsTest, SubListCells) {
  Translation(3850013, {{"n", "cmb_osi"}, {"v", {"Ne", "Ano"}}});
  const QString dayOne =
      FormatDateTime(QDateTime(QDate(1970, 1, 2), QTime(0, 0), QTimeZone::utc()), CzechFormatSettings());
  EXPECT_EQ(TValueTexts::SubListCellText("86400000", ldPCNHistory, "date"), dayOne);  // no offset
  EXPECT_EQ(TValueTexts::SubListCellText("2024-03-05", ldPCNHistory, "date"), "05.03.2024");
  EXPECT_EQ(TValueTexts::SubListCellText("1", ldCustomStudy, "osi"), "Ano");
  EXPECT_EQ(TValueTexts::SubListCellText("1", ldPCNTradeNames, "tntyp"), QStringLiteral("Jiný název"));
  EXPECT_EQ(TValueTexts::SubListCellText("7", ldPCNTradeNames, "tntyp"), "");  // past the kinds
  EXPECT_EQ(TValueTexts::SubListCellText("", ldPCNTradeNames, "x"), "");
  EXPECT_EQ(TValueTexts::SubListCellText("abc", ldPCNTradeNames, "x"), "abc");
}

TEST_F(ValueTextsTest, ChangeLogEntriesNameTheirFieldsByTheHistorysColumns) {
  auto* log = dynamic_cast<TVisualData*>(Open(ldChangeLog));
  ASSERT_NE(log, nullptr);
  log->HistoryOf = ldCompany;
  auto columns = std::make_shared<TColumnsInfo>();
  TColumnInfo name;
  name.Key = "n";
  name.Caption = "Název";
  columns->push_back(name);
  Open(ldCompany)->Columns = columns;
  EXPECT_EQ(ChangeLogDataText(R"({"n":"Nová firma","ico":"123"})", ldCompany), "Název: Nová firma\r\nico: 123");
  EXPECT_EQ(Value(R"({"n":"X"})", ldChangeLog, "log", 5, 3), "Název: X");
  EXPECT_EQ(ChangeLogDataText("[1,2]", ldCompany), "");
  EXPECT_EQ(ChangeLogDataText("", ldCompany), "");
}

TEST_F(ValueTextsTest, TheInstalledRoutinesAnswerThroughTheDispatcher) {
  ConnectItemTexts();
  EXPECT_EQ(TStaticVTAction::GetCellText("null", {}, nullptr, ldNone, "h", 0, 1), "");
  EXPECT_EQ(TStaticVTAction::GetCellText(R"([["a","b"]])", {}, nullptr, ldNone, "tn", 0, 1), "a (b)");
  EXPECT_EQ(TStaticVTAction::GetValueText("1", ldAdr, "chitem", 0, 30001), "Ano");
  EXPECT_EQ(TStaticVTAction::GetFieldValue(nullptr, "jn", ldtable0, 3), "kg");
}

TEST_F(ValueTextsTest, ServicesOfTheListTexts) {
  EXPECT_EQ(TransportModesByID(30001), 1 | 2 | 4);
  EXPECT_EQ(TransportModesByID(0), 0);
  EXPECT_EQ(TransportModesText(1 | 2), "ADR, IMDG");
  EXPECT_EQ(TransportModesText(0), "");
  THGHSInfo info;
  LoadHGHSInfo(info, R"(["H225","H319"])", {}, false);
  EXPECT_EQ(GHSSymbolsText(info, true), "02, 07");
  TColViewItems items;
  ViewColumnItems(items, "null", {});
  EXPECT_TRUE(items.empty());
  // nobody is logged in: no list may be edited
  EXPECT_FALSE(CanEditList(ldProducer));
  TUser user = state->GetActiveUser();
  user.Active = true;
  user.UserRights = TUserRights{urFiles};
  state->SetActiveUser(user);
  EXPECT_TRUE(CanEditList(ldFiles));
  EXPECT_TRUE(CanEditList(ldtable0));
  EXPECT_FALSE(CanEditList(ldUser));
  EXPECT_FALSE(CanEditList(ldNews));
}

TEST_F(ValueTextsTest, FirstRowsOfATableForm) {
  EXPECT_EQ(TStaticVTActionData::vtInitData(nullptr, ldLegislativa, 0), nullptr) << "no data set";
  Columns(ldProducer, {"vyrobce"});
  auto rows = TStaticVTActionData::vtInitData(nullptr, ldProducer, 0);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RowCount(), 5) << "the sample's two reference producers and the customer's three";
  // an empty table raises no read error
  Columns(ldWaste, {"t"});
  auto none = TStaticVTActionData::vtInitData(nullptr, ldWaste, 0);
  EXPECT_TRUE(!none || none->RowCount() == 0);
}

}  // namespace
}  // namespace ulvek::test
