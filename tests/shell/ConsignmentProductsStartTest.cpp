// The products of consignment lines through the program's own start: the
// record editor's consignment-line behaviour loads a product of the open
// register file, with its ADR record, through the seam the start connects.

#include <gtest/gtest.h>

#include "hazard/ConsignmentProducts.h"
#include "server/RegisterFiles.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class ConsignmentProductsStartTest : public test::DesktopFixture {};

TEST_F(ConsignmentProductsStartTest, AProductOfTheOpenRegisterFileWithItsADRRecord) {
  bool connected = false;
  int byCode = -2, byId = -2, again = -2, missing = -2;
  TCMRItems items;
  const bool ready = RunWithMainWindow([&](TMainForm&, TDataModul&) {
    connected = TSeam<IConsignmentProducts>::Connected();
    LoadData item = ldNone, aou = ldNone;
    ASSERT_EQ(OpenRegisterFileByName("sklad_brno", item, aou), rfrDone);
    auto products = TSeam<IConsignmentProducts>::Get();
    byCode = products->LoadCMRItem(items, item, "30001", 0);
    byId = products->LoadCMRItem(items, item, "", 3);
    again = products->LoadCMRItem(items, item, "30001", 0);  // the same product keeps its entry
    missing = products->LoadCMRItem(items, item, "no such product", 0);
    // a picker that is no pick list window is left alone
    QObject notAPicker;
    products->PrepareProductPicker(&notAPicker, nullptr);
    CloseRegisterFile(item, aou);
  });
  ASSERT_TRUE(ready);
  EXPECT_TRUE(connected);
  EXPECT_EQ(byCode, 0);
  EXPECT_EQ(byId, 1);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(missing, -1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ProdID, "30001");
  EXPECT_EQ(items[0].Adr, "30001");
  EXPECT_EQ(items[0].Unit, "l");
  EXPECT_EQ(items[0].Packaging, 10);
  EXPECT_EQ(items[0].ADRInfo.UN, "1263");
  EXPECT_EQ(items[1].ProdID, "3");
  EXPECT_EQ(items[1].Unit, "kg");
  EXPECT_TRUE(items[1].ADRInfo.UN.empty());
}

}  // namespace
}  // namespace ulvek
