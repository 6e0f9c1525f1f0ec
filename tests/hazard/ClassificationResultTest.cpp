// Reading the central server's answer to a classification: the full answer
// into the record, and the answers that cannot be used or only in part,
// each with the reason the caller shows.

#include <gtest/gtest.h>

#include "hazard/ClassificationRecords.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Most entries are well formed. The odd ones each test one rule: a class with code 0, a class
// whose code is a text, an "htext" shorter than its "h", an "euh" entry without "veta" and a
// "hmotnost" that is a text.
const char* FullAnswer = R"({"status":"Ok",
 "class":[
  {"code":1,"ctext":"Flammable liquid, category 2","cltyp":"Flam. Liq. 2","h":["H225"],"htext":["Highly flammable."],
   "pdur":["P210","P233"],"pdurtext":["Keep away.","Closed."],"post":[],"posttext":[],"pdop":["P403+P235"],
   "pdoptext":["Cool."],"typ":0,"et":"e","ed":"GHS02","ec":"Danger"},
  {"code":0,"ctext":"skipped"},
  {"code":"7","ctext":"a text code"},
  {"code":9,"ctext":"STOT SE 3","cltyp":"STOT SE 3","h":["H336"],"htext":[],"typ":1}],
 "label":{"euh":["EUH066"],"other":["x"],"removed":[["GHS07","H319"]],"cl16":["c"]},
 "euh":[{"veta":"EUH066","t":"Dry skin.","o":1},{"veta":"EUH208","t":"Allergy."},{"t":"no code","o":0}],
 "items":[{"id":1,"textindex":0,"hmotnost":60,"h":["H225"],"hdisplay":"H225","ld":[-1000,5,-1000,-1000,-1000]},
          {"id":2,"hmotnost":"thirty"}],
 "npk":{"pel":[{"id":7,"n":"Acetone","m":"","cas":"67-64-1","v":"800"}],"npk":[],"oel":[],"stel":[]},
 "adr":"UN 1993",
 "plist":[{"veta":"P210","t":"Keep away.","o":0},{"veta":"P501","t":"Dispose.","o":1}]})";

TEST(ClassificationResultTest, FullAnswerFillsTheRecord) {
  TClassificationRecord rec;
  // The reader compares the number of components in the answer with the number already in the
  // record, so the record must hold two before the call, as many as "items" lists.
  rec.classitems.resize(2);
  const TClassificationReading r = ReadClassificationResult(rec, FullAnswer);
  EXPECT_TRUE(r.Usable);
  EXPECT_TRUE(HasClassificationResult(rec));
  // Codes 1 and 9 stay in the order of the answer, so index 1 below is code 9, not the skipped
  // second entry.
  ASSERT_EQ(rec.classifications.size(), 2u);  // code 0 and a text code passed over
  EXPECT_NE(r.Reason.find("2 classes without a code"), std::string::npos) << r.Reason;
  const TClassification& c = rec.classifications[0];
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.cltyp, "Flam. Liq. 2");
  ASSERT_EQ(c.h.size(), 1u);
  EXPECT_EQ(c.h[0].n, "H225");
  EXPECT_EQ(c.h[0].t, "Highly flammable.");
  // Codes and texts come as two parallel lists joined by position: "P233" is second in "pdur" and
  // takes "Closed.", second in "pdurtext".
  ASSERT_EQ(c.pdur.size(), 2u);
  EXPECT_EQ(c.pdur[1].t, "Closed.");
  EXPECT_EQ(c.pdop[0].n, "P403+P235");
  EXPECT_EQ(c.ec, "Danger");
  EXPECT_EQ(rec.classifications[1].typ, 1);
  EXPECT_EQ(rec.classifications[1].h[0].t, "");  // a missing text is empty
  EXPECT_EQ(rec.label.Euh, (TTexts{"EUH066"}));
  ASSERT_EQ(rec.label.Removed.size(), 1u);
  EXPECT_EQ(rec.label.Removed[0][1], "H319");
  // "o" 1 is offered, not chosen; "o" missing or 0 is chosen; no code: passed over
  ASSERT_EQ(rec.euh.size(), 2u);
  EXPECT_FALSE(rec.euh[0].v);
  EXPECT_TRUE(rec.euh[1].v);
  EXPECT_NE(r.Reason.find("\"euh\""), std::string::npos) << r.Reason;
  ASSERT_EQ(rec.plist.size(), 2u);
  EXPECT_TRUE(rec.plist[0].v);
  EXPECT_FALSE(rec.plist[1].v);
  ASSERT_EQ(rec.classitems.size(), 2u);
  EXPECT_EQ(rec.classitems[0].hdisplay, "H225");
  EXPECT_EQ(rec.classitems[0].ld[1], 5);
  // A field of the wrong type falls back to 0 on its own; the component itself stays, so the list
  // still has two.
  EXPECT_EQ(rec.classitems[1].hmotnost, 0);  // a text where a number belongs
  ASSERT_EQ(rec.pelnpk.pel.size(), 1u);
  EXPECT_EQ(rec.pelnpk.pel[0].v, "800");
  EXPECT_EQ(rec.adrresult, "UN 1993");
}

TEST(ClassificationResultTest, AnswersThatCannotBeUsed) {
  struct Case {
    const char* answer;
    bool usable;
    size_t classes;
    const char* reason;  // part of the reason
  };
  // The last two rows with "items" absent show that only a list of the wrong length is reported;
  // leaving the key out gives no reason.
  const Case cases[] = {
      {"", false, 0, "empty"},
      {"   ", false, 0, "empty"},
      {"{}", false, 0, "empty"},
      {"null", false, 0, "empty"},
      {"[]", false, 0, "empty"},
      {"not json", false, 0, "not a JSON object"},
      {"[1,2]", false, 0, "not a JSON object"},
      {R"({"class":[{"code":1}]})", false, 0, "no status"},
      {R"({"status":"Error","message":"no licence","class":[{"code":1}]})", false, 0, "Error: no licence"},
      {R"({"status":"Pending"})", false, 0, "Pending"},
      {R"({"status":"Ok","class":[{"code":0}]})", true, 0, "1 classes without a code"},
      {R"({"status":"Ok","class":[{"code":"3"}]})", true, 0, "without a code"},
      {R"({"status":"Ok","class":"x"})", true, 0, "\"class\" is not a list"},
      {R"({"status":"Ok","class":[{"code":2}],"euh":[{"t":"x"}]})", true, 1, "\"euh\" without a statement"},
      {R"({"status":"Ok","class":[{"code":2}],"items":[{"id":1}]})", true, 1, "1 components for 2 sent"},
      {R"({"status":"Ok","class":[{"code":2}],"euh":{"veta":"x"}})", true, 1, "\"euh\" is not a list"},
      {R"({"status":"Ok","class":[{"code":2}]})", true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case starts with a new record filled with old data, to show what a reading clears,
    // replaces or leaves alone.
    TClassificationRecord rec;
    rec.classitems.resize(2);
    rec.classifications.resize(3);
    rec.adrresult = "kept";
    const TClassificationReading r = ReadClassificationResult(rec, c.answer);
    EXPECT_EQ(r.Usable, c.usable);
    // The three old classes must go in either case: an unusable answer leaves 0, and one with the
    // single code 2 leaves 1, not 4.
    EXPECT_EQ(rec.classifications.size(), c.classes);
    // Usable does not mean classified: status "Ok" with nothing but a code 0 entry is usable, yet
    // the record has no result.
    EXPECT_EQ(HasClassificationResult(rec), c.classes > 0);
    // Searching for an empty text succeeds in whatever is searched, so an expected empty reason
    // needs a comparison of its own.
    if (*c.reason) {
      EXPECT_NE(r.Reason.find(c.reason), std::string::npos) << r.Reason;
    } else {
      EXPECT_EQ(r.Reason, "");
    }
    if (!c.usable) {
      EXPECT_TRUE(rec.classitems.empty());
      EXPECT_EQ(rec.adrresult, "kept");  // the rest of the last good answer stays
    }
  }
}

TEST(ClassificationResultTest, ComponentsRoundTripThroughTheirJSON) {
  TClassificationItem item;
  item.id = 5;
  // NoClassValue is written as -1000, and whole values must come out as 1 and 2, not 1.0 and 2.0,
  // for the dump below to match.
  item.ld = {1, 2, NoClassValue, NoClassValue, 3.5};
  item.classification = {json::parse(R"([1,"H225",0,0,0,0,"",""])"), nullptr};
  item.note = {"B"};
  item.h = {"H225"};
  item.status = "C,E";
  const json j = ClassificationItemToJSON(item);
  EXPECT_EQ(j["ld"].dump(), "[1,2,-1000,-1000,3.5]");
  const TClassificationItem back = ClassificationItemFromJSON(j);
  // Comparing the JSON of the copy covers just the fields that are written; a new field left out
  // of the writer would not be noticed here.
  EXPECT_EQ(ClassificationItemToJSON(back), j);
  // JSON that is not an object gives a default item instead of an exception.
  EXPECT_EQ(ClassificationItemFromJSON(json("text")).id, 0);
}

}  // namespace
}  // namespace ulvek::test
