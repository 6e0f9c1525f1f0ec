/*
 * Checks the reading and writing of the service web records and of the report output choice.
 * Records are saved as one JSON text both to service.ini and to a registry value; loading takes
 * the file first and falls back to the registry. The fixture lends its own state to the code under
 * test through SetAppState, and the service folder and the default language come from there.
 */
#include "data/settings/ServiceConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/files/FileUtils.h"
#include "data/settings/RegistryValues.h"
#include "data/settings/State.h"

namespace ulvek {
namespace {

class ServiceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.ServicePath = (dir.path() + "/service/").toStdString();
    state.IniPath = (dir.path() + "/ini/").toStdString();
    state.SetLanguage("SK");
    SetAppState(&state);
  }
  // The state is a member of the fixture and is destroyed after this call, so the global pointer
  // must not outlive it.
  void TearDown() override { SetAppState(nullptr); }
  QTemporaryDir dir;
  tState state;
};

TEST_F(ServiceConfigTest, RecordsRoundTripThroughFileAndRegistry) {
  TServiceWebRecords records;
  EXPECT_EQ(AddServiceWeb(records, "8080", "[1]", "[2]", "cls"), "0001");
  EXPECT_EQ(AddServiceWeb(records, "8081", "", "", "", "0007"), "0007");
  // The lowest free number is taken: 0001 and 0007 are in use, so the next is 0002 and not 0008.
  EXPECT_EQ(AddServiceWeb(records, "8082", "", "", ""), "0002");
  records[0].Active = true;
  records[1].WebFile = "soubor \"1\"";
  EXPECT_EQ(
      ServiceWebRecordsToJSON({records[2]}),
      R"([{"ServerID":"0002","Port":"8082","WebColumns":"","WebCompany":"","WebFile":"","EnClass":"","Active":false}])");

  const QString file = SaveServiceConfig(records);
  EXPECT_EQ(file, ServiceFolder() + "service.ini");
  EXPECT_EQ(ServiceFolder(), dir.path() + "/service/");
  TServiceWebRecords back;
  ASSERT_TRUE(LoadServiceConfig(back));
  EXPECT_EQ(back, records);
  EXPECT_EQ(ReadRegistryValue(ServiceRegistryKey, ServiceRegistryValue), ServiceWebRecordsToJSON(records));

  // without the file the registry copy serves
  QFile::remove(file);
  back.clear();
  ASSERT_TRUE(LoadServiceConfig(back));
  EXPECT_EQ(back, records);

  // a file and an empty registry value: the registry receives the file's text
  ASSERT_TRUE(WriteFileAtomic(file, ServiceWebRecordsToJSON({records[1]})));
  WriteRegistryValue(ServiceRegistryKey, ServiceRegistryValue, "");
  // The list still holds three records here, so a size of 1 shows that loading replaces its
  // content and does not append.
  ASSERT_TRUE(LoadServiceConfig(back));
  EXPECT_EQ(back.size(), 1u);
  EXPECT_EQ(ReadRegistryValue(ServiceRegistryKey, ServiceRegistryValue), ServiceWebRecordsToJSON({records[1]}));

  // an unwritable folder shows in the returned name
  state.ServicePath = "/proc/ulvek-none/";
  EXPECT_TRUE(SaveServiceConfig(records).endsWith(" unable to save !!!!"));
}

TEST_F(ServiceConfigTest, ReadingAndLookups) {
  TServiceWebRecords r;
  EXPECT_FALSE(ServiceWebRecordsFromJSON(r, ""));
  EXPECT_FALSE(ServiceWebRecordsFromJSON(r, "[]"));
  EXPECT_FALSE(ServiceWebRecordsFromJSON(r, "{not json"));
  EXPECT_FALSE(ServiceWebRecordsFromJSON(r, R"([{"ServerID":1}])"));
  EXPECT_TRUE(r.empty());
  ASSERT_TRUE(ServiceWebRecordsFromJSON(
      r, R"([{"serverid":"0001","port":"80"},{"ServerID":"0002","Port":"81","Active":true}])"));
  EXPECT_EQ(IndexOfServiceWeb(r, "0002"), 1);
  EXPECT_EQ(IndexOfServicePort(r, "80"), 0);
  // Ports match as whole texts, so 8 does not find 80.
  EXPECT_EQ(IndexOfServicePort(r, "8"), -1);
  EXPECT_TRUE(r[1].Active);
  EXPECT_EQ(NewServiceID(r), "0003");
  // The search starts at the second argument; with no records 12 is free, and it is padded to four
  // digits.
  EXPECT_EQ(NewServiceID({}, 12), "0012");
  DeleteServiceWeb(r, "0001");
  DeleteServiceWeb(r, "0009");
  EXPECT_EQ(r.size(), 1u);
  EXPECT_EQ(NewServiceID(r), "0001");
}

TEST_F(ServiceConfigTest, ReportOutput) {
  TReportOutPut o;
  ReportOutputFromJSON(o, R"({"Typ":3,"Lang":"EN","Output":2,"Fast":true})");
  EXPECT_EQ(o, (TReportOutPut{3, "EN", TPreviewOutput::pfHTML, true}));
  EXPECT_EQ(ReportOutputToJSON(o), R"({"Typ":3,"Lang":"EN","Output":2,"Fast":true})");
  const TReportOutPut defaults{1, "SK", TPreviewOutput::pfPdf, false};
  for (const char* text :
       {"", "null", "{}", R"({"Typ":2})", R"({"Typ":"x","Lang":"EN"})", "[1]", R"({"Lang":"EN","Output":9})"}) {
    SCOPED_TRACE(text);
    // Each member differs from its default, so one left untouched would show. A missing or
    // mistyped member discards the rest as well: {"Typ":2} gives Typ 1, not 2.
    o = {7, "X", TPreviewOutput::pfTxt, true};
    ReportOutputFromJSON(o, text);
    EXPECT_EQ(o, defaults);
  }
}

}  // namespace
}  // namespace ulvek
