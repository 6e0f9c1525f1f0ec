// The dossier of a sample substance, downloaded from the stand-in central
// server by the running program, read into the grids of the substance
// editor and into its summary document.

#include <gtest/gtest.h>

#include "data/numbers/NumberUtils.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/HazardRecords.h"
#include "hazard/VisualDataPrepare.h"
#include "server/RequestBuilders.h"
#include "tests/shell/DesktopFixture.h"
#include "views/ViewExtraction.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Both tests collect their results inside the RunWithMainWindow callback, into locals captured by
// reference, and check them after it returns. The first follows one dossier from the server's
// answer text through JSON into a TDossierInfo, from which both the grid tables and the summary
// document are built. The second fills a picker list twice and reads each filling back from its
// own temporary table.
class DossierDownloadTest : public test::DesktopFixture {};

TEST_F(DossierDownloadTest, SampleDossierFillsTheGridsAndTheSummary) {
  constexpr int64_t methanol = 4;
  TDossierInfo info;
  std::unique_ptr<TSQLUlvekTableDB> oral, results, dnel, pnec, details;
  RawUTF8 summary, answer;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    answer = WaitDossierText("https://echa.example/d/methanol", methanol);
    // The answer is an object inside square brackets, so these are stripped before parsing to let
    // the fields be read by name.
    const json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(answer), "[", "]"));
    ParseDossierJSON(info, VariantToUTF8Text(DocGetVar(doc, "Dossier")), VariantToUTF8Text(DocGetVar(doc, "Study")),
                     VariantToInt64(DocGetVar(doc, "id")));
    oral = GetDossierGridTable(info, 0, dsStudies, "EN");
    // The results belong to one study: the arow of the first oral row selects them. The null check
    // comes first because GetU is reached through the pointer; with no study row, or an arow that
    // isn't a number, -1 is passed.
    results = GetDossierGridTable(info, oral && oral->RowCount() ? TextToInt64Def(oral->GetU(1, "arow"), -1) : -1,
                                  dsStudyResults, "EN");
    dnel = GetDossierGridTable(info, 0, dsDnel, {});
    pnec = GetDossierGridTable(info, 0, dsPnec, {});
    details = GetDossierGridTable(info, StudyTypeIndex("algae"), dsStudyDetails, "EN");
    summary = BuildDossierSummaryJSON(info, true);
  }));
  ASSERT_FALSE(answer.empty()) << "no dossier answer from the stand-in server";
  EXPECT_EQ(info.eccsid, methanol);
  EXPECT_EQ(info.regno, "01-2119433307-44");
  EXPECT_EQ(info.color, "bezbarvá");  // the colour row in the data language
  // H301, H311 and H331 of one class become its combined code
  EXPECT_NE(std::find(info.h.begin(), info.h.end(), "H301/311/331"), info.h.end()) << JoinRawUTF8Array(info.h, " ");
  EXPECT_EQ(info.studytypes, (TTexts{"oral", "dermal", "inhalation", "fish", "algae"}));
  EXPECT_DOUBLE_EQ(info.ate[0], 100);
  EXPECT_DOUBLE_EQ(info.ate[3], 3);

  ASSERT_TRUE(oral);
  EXPECT_EQ(oral->RowCount(), 2);
  EXPECT_EQ(oral->GetU(1, "study"), "Acute oral toxicity in rats");
  EXPECT_EQ(oral->GetU(1, "oecd"), "401");
  ASSERT_TRUE(results);
  ASSERT_EQ(results->RowCount(), 1);  // the blank result pair is left out
  EXPECT_EQ(results->GetU(1, "result"), "1187 mg/kg bw, LD50");
  EXPECT_EQ(results->GetU(1, "typ"), "OECD 401, key study");

  ASSERT_TRUE(dnel);
  // Row 1 holds captions, which leaves 18 value rows. These match the 18 entries of the summary's
  // dnel array, so grid row 2 corresponds to entry 0.
  ASSERT_EQ(dnel->RowCount(), 19);
  EXPECT_EQ(dnel->GetU(1, "es"), "Použití");   // the captions of the table's columns
  EXPECT_EQ(dnel->GetU(2, "v"), "260 mg/m3");  // dnwisc
  EXPECT_EQ(dnel->GetU(2, "te"), "Systémové");
  EXPECT_EQ(dnel->GetU(6, "es"), "Průmyslové použití");
  // This cell holds a single space, so a test for an empty string would not match it.
  EXPECT_EQ(dnel->GetU(3, "v"), " ");
  ASSERT_TRUE(pnec);
  ASSERT_EQ(pnec->RowCount(), 10);
  EXPECT_EQ(pnec->GetU(2, "pnec"), "Sladká voda");
  EXPECT_EQ(pnec->GetU(2, "v"), " 20.8 mg/l");
  // In this column the caption "Sladká voda" is split over two rows, one word in each.
  EXPECT_EQ(pnec->GetU(4, "sln"), "Sladká");
  EXPECT_EQ(pnec->GetU(5, "sln"), "voda");
  ASSERT_TRUE(details);
  ASSERT_EQ(details->RowCount(), 1);
  EXPECT_EQ(details->GetU(1, "result"), "22000 mg/L, EC50<br>8000 mg/L, NOEC");

  const json doc = json::parse(summary);
  EXPECT_EQ(doc["regno"], "01-2119433307-44");
  // The atox, dnel and pnec fields are strings that themselves hold JSON, hence the second parse.
  // Entries 0 and 3 here are the 100 and 3 checked in info.ate above.
  EXPECT_EQ(json::parse(doc["atox"].get<std::string>()), json::parse("[100.0,300.0,0.0,3.0,0.0]"));
  const json dnelValues = json::parse(doc["dnel"].get<std::string>());
  ASSERT_EQ(dnelValues.size(), 18u);
  EXPECT_EQ(dnelValues[0], "260 mg/m3");
  EXPECT_EQ(json::parse(doc["pnec"].get<std::string>())[0], "20.8 mg/l");
  EXPECT_NE(doc["class"].get<std::string>().find("[8,"), std::string::npos);
}

// The table views' report asks the program for the picker list again in
// another language: it lands in TEMP2 with that language's captions.
TEST_F(DossierDownloadTest, PickerListIsFilledAgainInAnotherLanguage) {
  TTexts first, again;
  RawUTF8 title;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    // Rows count from 1, so the loop includes RowCount. A missing table or a failed select gives
    // an empty list.
    auto values = [&](LoadData t) {
      TTexts out;
      TBasicData* ds = module.AllData()->GetObject(t);
      auto rows = ds ? ds->Select({}, "", 0, {"key", "value"}, {}) : nullptr;
      for (int r = 1; rows && r <= rows->RowCount(); ++r) out.emplace_back(rows->GetU(r, "value"));
      return out;
    };
    // Returning here leaves only the callback; first stays empty and the size check below fails
    // the test.
    if (!FillPickerList("rlist", {}, {})) return;
    first = values(ldTemp);
    // Only the language is passed, so this call depends on the "rlist" filling before it.
    TSeam<IPickerLists>::Get()->FillPickerList("EN");
    again = values(ldTemp2);
    if (TBasicData* t2 = module.AllData()->GetObject(ldTemp2); t2 && t2->Columns) title = TableTitle(*t2->Columns);
  }));
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[0], "H-věty");
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(again[0], "H statements");
  EXPECT_EQ(again[9], "OEL EU");
  EXPECT_EQ(title, "List");
}

}  // namespace
}  // namespace ulvek
