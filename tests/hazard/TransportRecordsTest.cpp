// The transport record from a server answer, its JSON form, the transport
// modes and the components' technical names.

#include <gtest/gtest.h>

#include "hazard/TransportRecords.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// An answer record as the central server writes it: "podlimit" twice.
const char* const kPaintAnswer =
    R"json({"id":12,"un":"1263","dangercode":"33","ic_n":"33","a_c":"3","kl_kod":"F1","ob_sk":"II","lq1":"5 L",)json"
    R"json("lq2":"<b>5 L</b> / 30 kg","t":"PAINT","cbz":"3","tunel":"2 (D/E)","p_b":"x","chitem":1,"note":"n",)json"
    R"json("z_u":"640C","cmr":0,)json"
    R"json("iata":{"t":"Paint","qtyltd":"Y344","lq":"10 L","cmr":0,"chitem":1},)json"
    R"json("imdg":{"t":"PAINT","sh":"P","ems":"F-E, S-E","cmr":1},)json"
    R"json("podlimit":"3;1000","podlimit":"2;333"})json";

// Follows the members of the answer into the fields of the record, including values that the air
// and sea parts take over from the road part.
TEST(TransportAnswerTest, RecordFromAnAnswerWithRepeatedMembers) {
  TADRInfo info;
  ADRInfoFromJSONText(info, kPaintAnswer);
  EXPECT_EQ(info.id, "12");
  EXPECT_EQ(info.UN, "1263");
  EXPECT_EQ(info.DngCode, "33");
  EXPECT_EQ(info.ic_n, "33");
  EXPECT_EQ(info.ADRClass, "3");
  EXPECT_EQ(info.KlasKod, "F1");
  // From "<b>5 L</b> / 30 kg" the record keeps the part in bold, without its tags.
  EXPECT_EQ(info.lq2val, "5 L");
  EXPECT_EQ(info.ADRName, "PAINT");
  EXPECT_EQ(info.Tunel, "2 (D/E)");
  EXPECT_EQ(info.z_u, "640C");
  EXPECT_TRUE(info.joinItems);
  EXPECT_EQ(info.PLimitKat, "2");  // the lowest category of the two members
  EXPECT_EQ(info.PLimitAmmount, "333");
  EXPECT_TRUE(info.iata.valid);
  EXPECT_EQ(info.iata.text, "Paint");
  // The air part of the answer has no number of its own; 1263 comes from the record around it.
  EXPECT_EQ(info.iata.un, "1263");
  EXPECT_TRUE(info.iata.joinItems);
  EXPECT_TRUE(info.imdg.valid);
  // The sea part names no labels, just "sh":"P". The expected value joins that P to the label 3 of
  // the road part.
  EXPECT_EQ(info.imdg.cbz, "3;P");
  EXPECT_EQ(info.imdg.cmr, 1);
  EXPECT_TRUE(info.isFish);  // a marine pollutant
  EXPECT_EQ(info.cbzmain, "3");
  EXPECT_EQ(info.cbzother, "");
  // The modes are bit flags. A part with cmr 1 does not count, so the sea mode drops out although
  // imdg is valid.
  EXPECT_EQ(GetTransportModes(info), tmRoad | tmAir);
  EXPECT_TRUE(NeedsJoinItems(info));
}

TEST(TransportAnswerTest, LabelPicturesOfTheCodes) {
  struct Case {
    const char* cbz;
    bool fish;
    bool force;
    TTexts names;
  };
  // Codes are split at ";" and lose their dot, so "6.1" becomes ADR_61, but "1.4" is reduced to
  // its class, ADR_1. Codes without a picture, such as "x", are passed over. The mark ADR_ZP
  // depends on isFish or the force switch, not on a "P" in the list: "P" alone gives nothing.
  const Case cases[] = {
      {"3", false, false, {"ADR_3"}},
      {"6.1", false, false, {"ADR_61"}},
      {"1.4", false, false, {"ADR_1"}},
      {"7A", false, false, {"ADR_7A"}},
      {"P", false, false, {}},
      {"3;8;P", true, false, {"ADR_3", "ADR_8", "ADR_ZP"}},
      {"9", true, true, {"ADR_9", "ADR_ZP"}},  // the force switch adds the mark once
      {"", false, true, {"ADR_ZP"}},
      {"x;2.1", false, false, {"ADR_21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cbz);
    TADRInfo info;
    info.cbz = c.cbz;
    info.isFish = c.fish;
    EXPECT_EQ(GetADRImages(info, c.force), c.names);
  }
}

TEST(TransportAnswerTest, BadAnswersKeepWhatWasRead) {
  struct Case {
    const char* text;
    const char* un;
    const char* kat;
    const char* amount;
  };
  // Each podlimit has the form category;amount, and an entry that breaks it is skipped without
  // spoiling the others: "x;5" is dropped and "3;1000" still counts. In the array the lower
  // category wins together with its own amount, so "3;1" and "1;2" give 1 and 2.
  const Case cases[] = {
      {"not json", "", "", ""},
      {"", "", "", ""},
      {"null", "", "", ""},
      {"{}", "", "", ""},
      {R"({"un":"1824","podlimit":"2 333"})", "1824", "", ""},                         // no ";"
      {R"({"un":"1824","podlimit":"x;5","podlimit":"3;1000"})", "1824", "3", "1000"},  // not a number
      {R"({"un":"1824","podlimit":"12;5"})", "1824", "", ""},                          // 10 and above do not count
      {R"({"un":"1824","podlimit":["3;1","1;2"]})", "1824", "1", "2"},                 // an array of them
      {R"({"un":"1824","a_c":"8"})", "1824", "", ""},                                  // no air and sea parts
      {R"({"un":"1824","iata":5,"imdg":"broken"})", "1824", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TADRInfo info;
    // The old number must be gone after every case, even when the text cannot be parsed, so that a
    // reused record does not show data of an earlier answer.
    info.UN = "stale";
    ADRInfoFromJSONText(info, c.text);
    EXPECT_EQ(info.UN, c.un);
    EXPECT_EQ(info.PLimitKat, c.kat);
    EXPECT_EQ(info.PLimitAmmount, c.amount);
    EXPECT_FALSE(info.iata.valid);
    EXPECT_FALSE(info.isFish);
  }
  TADRInfo doc;
  // A parsed object holds one value for each key, so repeated podlimit members can be seen only in
  // the text form used above. This overload works with the single value it finds.
  ADRInfoFromJSON(doc, json::parse(R"({"un":"3082","podlimit":"3;1000","ic_nebezpeci":"90"})"));
  EXPECT_EQ(doc.PLimitKat, "3");
  EXPECT_EQ(doc.ic_nebezpeci, "90");
  // A null document clears the record, which still held 3082 from the call before.
  ADRInfoFromJSON(doc, json());
  EXPECT_EQ(doc.UN, "");
}

TEST(TransportAnswerTest, MembersThatOccurMoreThanOnce) {
  // The values come back as raw JSON, so a string keeps its quotes. The "p" inside "b" and the
  // capital "P" do not count, and spaces before the colon do no harm.
  const auto found = JsonMemberOccurrences(R"( {"a":1,"p":"x;1","b":{"p":2},"p" : [1,2] , "P":3})", "p");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "\"x;1\"");
  EXPECT_EQ(found[1], "[1,2]");
  EXPECT_TRUE(JsonMemberOccurrences("[1]", "p").empty());
  // In a text that breaks off, "q" has no value and is not reported, whereas the complete "p"
  // before the break is still found.
  EXPECT_TRUE(JsonMemberOccurrences(R"({"p":1,"q":)", "q").empty());
  EXPECT_EQ(JsonMemberOccurrences(R"({"p":1,"q":)", "p").size(), 1u);
}

TEST(TransportAnswerTest, JsonFormIsValidAndKeepsTexts) {
  TADRInfo info;
  ADRInfoFromJSONText(info, kPaintAnswer);
  // The word null inside a text must survive, since missing values are written as empty texts and
  // a careless replacement would damage this note.
  info.Note = "null and \"quoted\"";
  info.tag = "t1";
  const json doc = json::parse(ADRInfoToJSON(info));
  EXPECT_EQ(doc["Note"], "null and \"quoted\"");
  EXPECT_EQ(doc["UN"], "1263");
  EXPECT_EQ(doc["isFish"], true);
  EXPECT_EQ(doc["iata"]["text"], "Paint");
  EXPECT_EQ(doc["imdg"]["valid"], true);
  EXPECT_EQ(doc["cmr"], 0);
  EXPECT_EQ(doc["PLimitAmmount"], "333");
  EXPECT_EQ(doc["ic_nebezpeci"], "");  // missing values are empty texts
  // ordered_json keeps the order of writing. A sorted object would put "UN" and the other
  // capitalised keys before "id".
  EXPECT_EQ(doc.begin().key(), "id");
  // a text that is no UTF-8 still gives a document
  info.Note = "\xff";
  // By default the library's dump throws on the byte 0xFF, which can never occur in UTF-8, so the
  // writer has to deal with it.
  EXPECT_TRUE(json::accept(ADRInfoToJSON(info)));
}

TEST(TransportAnswerTest, ModesClearingAndSearch) {
  TADRInfo info;
  ADRInfoFromJSONText(info, kPaintAnswer);
  // The second argument is a position, not one of the tm flags: 0 is road, 1 sea and 2 air.
  ClearTransportMode(info, 0);
  EXPECT_EQ(info.UN, "");
  EXPECT_EQ(info.cbz, "3");  // the labels stay for the air and sea parts
  EXPECT_TRUE(info.iata.valid);
  ClearTransportMode(info, 2);
  EXPECT_FALSE(info.iata.valid);
  ClearTransportMode(info, 1);
  EXPECT_FALSE(info.imdg.valid);
  // Repeating the road call is the point here: the first one had to leave the labels for the other
  // two parts, and now neither of them is valid.
  ClearTransportMode(info, 0);
  EXPECT_EQ(info.cbz, "");  // nothing valid is left

  TADRInfo road;
  road.cmr = 1;
  // A record without air and sea parts has just the road mode to offer, and cmr 1 takes that away.
  EXPECT_EQ(GetTransportModes(road), 0);
  road.cmr = 0;
  EXPECT_EQ(GetTransportModes(road), tmRoad);

  TADRInfos list(3);
  list[0].id = "5";
  list[0].tag = "a";
  list[1].id = "5";
  list[1].tag = "b";
  list[2].id = "6";
  list[2].tag = "b";
  // Tag and id must both match: the first two records share id 5, and the tag "b" decides for
  // index 1. The id is held as text but searched as a number, and -1 means no match.
  EXPECT_EQ(FindADRInfo(list, "b", 5), 1);
  EXPECT_EQ(FindADRInfo(list, "b", 6), 2);
  EXPECT_EQ(FindADRInfo(list, "c", 5), -1);
  EXPECT_FALSE(AnyNeedsJoinItems(list));
  // One sea part in the last record is enough, so the check has to look beyond the road flags and
  // beyond the first record.
  list[2].imdg.joinItems = true;
  EXPECT_TRUE(AnyNeedsJoinItems(list));
}

class TransportTablesTest : public CatalogueFixture {
 protected:
  // Air and sea rows refer to their road row through "adr", not through their own ids. The cmr
  // values are mixed on purpose: 12 is open by road and sea but not by air, 13 by air alone.
  void SetUp() override {
    CatalogueFixture::SetUp();
    Insert(Open(ldAdr), 12, {{"un", "1263"}, {"a_c", "3"}, {"cbz", "3"}, {"t", "PAINT"}, {"chitem", 1}, {"cmr", 0}});
    Insert(Open(ldAdr), 13, {{"un", "1950"}, {"a_c", "2"}, {"cbz", "2.1"}, {"cmr", 1}});
    Insert(Open(ldIMDG), 1, {{"adr", 12}, {"t", "PAINT"}, {"cmr", 0}, {"chitem", 1}});
    Insert(Open(ldIATA), 1, {{"adr", 12}, {"t", "Paint"}, {"cmr", 1}});
    Insert(Open(ldIATA), 2, {{"adr", 13}, {"t", "Aerosols"}, {"cmr", 0}});
  }
};

TEST_F(TransportTablesTest, ModesFromTheTables) {
  EXPECT_EQ(TransportModesOfADRCode(12), tmRoad | tmSea);
  EXPECT_EQ(TransportModesOfADRCode(13), tmAir);
  EXPECT_EQ(TransportModesOfADRCode(99), 0);
  TADRInfo info;
  GetADRInfo(info, "13");
  // The modes worked out directly from the tables must agree with those of the loaded record, or a
  // list and its detail view would differ.
  EXPECT_EQ(GetTransportModes(info), TransportModesOfADRCode(13));
}

TEST_F(TransportTablesTest, WithoutAServerTheRemoteRecordStaysEmpty) {
  TADRInfo info;
  GetADRInfo(info, "12", "kg", 10, "[]", "EN", false);  // another language asks the server
  EXPECT_EQ(info.UN, "");
  GetADRInfo(info, "12", "kg", 10, "[]", "", true);
  EXPECT_EQ(info.UN, "");
  GetADRInfo(info, "12", "kg", 10, "[]", state->GetLanguage(), false);
  EXPECT_EQ(info.UN, "1263");
  // The list starts with one entry, so an empty result shows that old entries are removed even
  // when nothing can be loaded.
  TADRInfos list(1);
  LoadADRInfosFromText(list, "[12,13]", "EN");
  EXPECT_TRUE(list.empty());
}

TEST_F(TransportTablesTest, TechnicalNamesOfTheListedClasses) {
  // The rule maps a transport class to hazard classes: for class 3, components of hazard class 4
  // or 8 are named. Class 9 has an empty list and class 2 none.
  Insert(Open(ldInfo), 1, {{"n", "adrtextadd"}, {"3", json::array({4, 8})}, {"9", json::array()}});
  // The source decides which member holds the classes: 0 the dossier, 1 the Annex entry, anything
  // else the study dossier. Filling the wrong one would leave the component without a class.
  auto component = [](int64_t id, int source, TTexts classes, const char* name) {
    TItemInfoRecord c;
    c.ID = id;
    c.Source = source;
    if (source == 0) c.Dossier.cl = classes;
    else if (source == 1) c.Annex.classno = classes;
    else c.StudyDossier.cl = classes;
    c.Name1 = name;
    return c;
  };
  const TItemInfoRecords components = {component(1, 1, {"[1]"}, "Ethanol"), component(4, 1, {"1", "4"}, "Methanol"),
                                       component(6, 0, {"8"}, "Own"), component(7, 2, {"4"}, "Received")};
  struct Case {
    const char* name;
    RawUTF8 ids;
    bool join;
    const char* expected;
  };
  // Ethanol has class 1, which the rule does not list, so it is missing even when its id is
  // selected. The ids may be a JSON list or a single bare number, and an empty text means no
  // restriction.
  const Case cases[] = {
      {"all components", "", true, "PAINT (Methanol, Own, Received)"},
      {"selected ones", "[1,4]", true, "PAINT (Methanol)"},
      {"one id", "6", true, "PAINT (Own)"},
      {"not asked for", "", false, "PAINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TADRInfo info;
    GetADRInfo(info, "12");
    // Both flags are overwritten because the road and sea rows of 12 carry chitem 1. With the sea
    // flag off, its text must stay "PAINT" while the road name grows.
    info.joinItems = c.join;
    info.imdg.joinItems = false;
    AddADRTechnicalNames(info, components, c.ids);
    EXPECT_EQ(info.ADRName, c.expected);
    EXPECT_EQ(info.imdg.text, "PAINT");
  }
  TADRInfo other;
  GetADRInfo(other, "13");  // class 2: no rule
  other.joinItems = true;
  AddADRTechnicalNames(other, components, "");
  EXPECT_EQ(other.ADRName, "");
}

}  // namespace
}  // namespace ulvek
