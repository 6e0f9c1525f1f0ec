// The transport record of a sample item through the program's own start:
// in English from the central server's "adrinfo" answer, with the technical
// names of its components, against the local tables in Czech.

#include <gtest/gtest.h>

#include "data/settings/State.h"
#include "hazard/ItemInfo.h"
#include "hazard/MsdsFiles.h"
#include "hazard/TransportRecords.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class TransportInfoTest : public test::DesktopFixture {};

TEST_F(TransportInfoTest, EnglishAnswerOfTheServerMatchesTheCzechTables) {
  const bool ready = RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    ASSERT_EQ(module.State()->GetLanguage(), "CZ");
    TADRInfo local;
    GetADRInfo(local, "30001", "l", 40, R"(["H225","H301","H370"])");
    ASSERT_EQ(local.UN, "1263");
    EXPECT_EQ(local.ADRName, "BARVA");
    EXPECT_EQ(local.PLimitKat, "2");  // the transport category of "2 (D/E)"

    TADRInfo remote;
    GetADRInfo(remote, "30001", "l", 40, R"(["H225","H301","H370"])", "EN", false);
    EXPECT_EQ(remote.id, "30001");
    EXPECT_EQ(remote.UN, local.UN);
    EXPECT_EQ(remote.ADRClass, local.ADRClass);
    EXPECT_EQ(GetADRImages(remote, false), GetADRImages(local, false));
    EXPECT_EQ(GetADRImages(remote, false), (TTexts{"ADR_3"}));
    EXPECT_EQ(remote.ADRName, "PAINT");
    EXPECT_EQ(remote.DngCode, "33");
    EXPECT_EQ(remote.PLimitKat, "2");  // the lower of the two categories the answer repeats
    EXPECT_EQ(remote.PLimitAmmount, "333");
    EXPECT_TRUE(remote.iata.valid);
    EXPECT_EQ(remote.iata.text, local.iata.text);
    EXPECT_EQ(GetTransportModes(remote), GetTransportModes(local));
    EXPECT_EQ(GetTransportModes(remote), tmRoad | tmSea | tmAir);

    // the components' names join the names that ask for them
    TItemInfoRecords components;
    ItemInfosFromJSON(components, R"([[4,"10-20"],[5,"30-50"]])", 3, false, "EN");
    ASSERT_EQ(components.size(), 2u);
    AddADRTechnicalNames(remote, components, "");
    EXPECT_EQ(remote.ADRName, "PAINT (Methanol)");
    EXPECT_EQ(remote.iata.text, "Paint (Methanol)");
    EXPECT_EQ(remote.imdg.text, "PAINT (Methanol)");

    // one request for several codes, one record per code in answer order
    TADRInfos list;
    LoadADRInfosFromText(list, "[30001,30002,30003,30004]", "EN");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].UN, "3082");
    EXPECT_TRUE(list[1].isFish);  // a marine pollutant
    EXPECT_EQ(list[1].lq2val, "5 L");
    EXPECT_EQ(list[2].UN, "1824");
    EXPECT_EQ(GetADRImages(list[2], false), (TTexts{"ADR_8"}));
    EXPECT_EQ(GetTransportModes(list[3]) & tmRoad, 0);  // road transport excluded
    EXPECT_EQ(TransportModesOfADRCode(30004) & tmRoad, 0);
    EXPECT_EQ(FindADRInfo(list, "", 30003), 2);
  });
  EXPECT_TRUE(ready);
}

}  // namespace
}  // namespace ulvek
