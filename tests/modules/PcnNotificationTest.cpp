// The rules of a poison-centre notification without windows: what checked
// items send together, the update-reason answer turned into the request's
// options (and the request document it gives), the central server's
// answers, the system-to-system statuses, the confirmation table, the
// progress steps and the history entry written into an item.

#include <gtest/gtest.h>

#include "modules/notifications/PcnNotification.h"
#include "server/RequestBuilders.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

TEST(PcnNotification, ProgressStepsSlowDownFromHalfWay) {
  const std::pair<int, int> cases[] = {{1, 6}, {45, 50}, {49, 54}, {50, 52}, {98, 100}};
  // Below 50 a step adds 5, from 50 on it adds 2: 49 still jumps to 54, while 50 moves only to 52.
  for (const auto& [from, to] : cases) EXPECT_EQ(NextPcnProgress(from), to) << from;
}

TEST(PcnNotification, S2SNeedsAllThreeSettings) {
  struct Case {
    json Company;
    bool Expected;
  };
  const Case cases[] = {
      {json{{"s2su", "u"}, {"chuuid", "c"}, {"s2skey", "k"}}, true},
      {json{{"S2SU", "u"}, {"ChUuid", "c"}, {"s2sKey", "k"}}, true},  // names without regard to case
      {json{{"s2su", " "}, {"chuuid", "c"}, {"s2skey", "k"}}, false},
      {json{{"s2su", "u"}, {"chuuid", "c"}}, false},
      {json{{"s2su", "u"}, {"chuuid", "\t"}, {"s2skey", "k"}}, false},
      {json{{"s2su", "u"}, {"chuuid", 7}, {"s2skey", "k"}}, true},
      {json::array(), false},
  };
  // A setting counts when its text isn't blank after trimming, so a space or a tab is as good as
  // missing, while the number 7 is accepted. Company data that isn't an object gives false.
  for (const auto& c : cases) EXPECT_EQ(HasS2SSettings(c.Company), c.Expected) << c.Company.dump();
}

TEST(PcnNotification, CheckedItemsShareOneNotification) {
  // The last two values of an item tell that its pH is missing and that it is gaseous. The text
  // before them is the notification it already belongs to, empty for a new one.
  struct Case {
    const char* Name;
    std::vector<TPcnItemFacts> Items;
    bool Valid;
    RawUTF8 Uuid;
    bool PhMissing;
    int PhReason;
  };
  // Items go together only if their notification ids agree after trimming, as "U-1" and " U-1" do;
  // an empty id beside "U-2" already differs. Reason 2 is preset when each item lacking a pH is
  // gaseous, and one liquid among them puts it back to 0. Items that have a pH don't matter for
  // this.
  const Case cases[] = {
      {"new with pH", {{1, "1", "", false, false}}, true, "", false, 0},
      {"gaseous without pH", {{1, "1", "", true, true}}, true, "", true, 2},
      {"liquid without pH", {{1, "1", "", true, false}}, true, "", true, 0},
      {"gas and liquid without pH", {{1, "1", "", true, true}, {2, "2", "", true, false}}, true, "", true, 0},
      {"gas without pH beside one with pH", {{1, "1", "", false, false}, {2, "2", "", true, true}}, true, "", true, 2},
      {"same update", {{1, "1", "U-1", false, false}, {2, "2", " U-1", false, false}}, true, "U-1", false, 0},
      {"different updates", {{1, "1", "U-1", false, false}, {2, "2", "U-2", false, false}}, false, "", false, 0},
      {"update beside new", {{1, "1", "", false, false}, {2, "2", "U-2", false, false}}, false, "", false, 0},
  };
  for (const auto& c : cases) {
    const TPcnBatch b = PcnBatchOf(c.Items);
    EXPECT_EQ(b.Valid, c.Valid) << c.Name;
    // A batch that can't be sent together has an empty id, so Valid must be read before an empty
    // id is taken to mean a new notification.
    EXPECT_EQ(b.Uuid, c.Uuid) << c.Name;
    EXPECT_EQ(b.PhMissing, c.PhMissing) << c.Name;
    EXPECT_EQ(b.PhReason, c.PhReason) << c.Name;
  }
  // The user is asked when the batch updates a notification or lacks a pH; a new one with a pH
  // goes out without questions.
  EXPECT_FALSE(PcnAsksReasons(PcnBatchOf({{1, "1", "", false, false}})));
  EXPECT_TRUE(PcnAsksReasons(PcnBatchOf({{1, "1", "U", false, false}})));
  EXPECT_TRUE(PcnAsksReasons(PcnBatchOf({{1, "1", "", true, false}})));
}

// The request document a send makes: its sixteen keys in order and types.
json SentDocument(const TPcnDossierOptions& o) { return *PcnDossierBody("10001", 2000001, {"3917001"}, o, "CZ"); }

TEST(PcnNotification, ReasonAnswersMakeTheRequest) {
  // a new notification with a pH: no dialog, "ur" and "urn" empty lists
  TPcnDossierOptions plain;
  // Both options are JSON as text; the request document has to contain them as real arrays, not as
  // strings.
  plain.Ur = plain.Urn = "[]";
  plain.File = "sklad_praha";
  const json doc = SentDocument(plain);
  // A list of pairs rather than a map, because the order of the keys is part of the check.
  const std::vector<std::pair<const char*, json::value_t>> keys = {
      {"lic", json::value_t::string},       {"company", json::value_t::number_integer},
      {"addfile", json::value_t::number_integer}, {"file", json::value_t::string},
      {"uuid", json::value_t::string},      {"ids", json::value_t::array},
      {"lang", json::value_t::array},       {"s2s", json::value_t::number_integer},
      {"scip", json::value_t::number_integer}, {"majorupdate", json::value_t::number_integer},
      {"newufi", json::value_t::string},    {"ur", json::value_t::array},
      {"urn", json::value_t::array},        {"ph", json::value_t::number_integer},
      {"statusurl", json::value_t::string}, {"sn", json::value_t::string}};
  // Stops the test on a different count; otherwise the loop below could read past the end of keys.
  ASSERT_EQ(doc.size(), keys.size());
  size_t i = 0;
  for (auto it = doc.begin(); it != doc.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), keys[i].first);
    // The type must match exactly. The JSON library keeps signed and unsigned integers apart and
    // parses plain positive numbers as unsigned, so this holds for a document built from signed
    // values but wouldn't after parsing it from text.
    EXPECT_EQ(it->type(), keys[i].second) << it.key();
  }
  EXPECT_EQ(doc["ur"], json::array());
  // Product ids stay text within the array, even though they look like numbers.
  EXPECT_EQ(doc["ids"], json::array({"3917001"}));

  // Update tells whether the send starts with the id "U-1". Cancelled and Parsed describe the
  // answer as read, and the remaining fields what the request contains afterwards.
  struct Case {
    const char* Name;
    RawUTF8 Answer;
    bool Update;
    bool Cancelled, Parsed, Major;
    RawUTF8 Uuid;
    json Ur;
    int Ph;
  };
  // Nine flags, one for each reason; those at places 0 and 3 are set, and the texts "a" and "b" in
  // the answer stand at the same places.
  const json ur = json::array({1, 0, 0, 1, 0, 0, 0, 0, 0});
  const RawUTF8 reasons = R"({"value":"U-1","combo":0,"ur":[1,0,0,1,0,0,0,0,0],"urn":["a","","","b","","","","",""],"ph":0})";
  // The combo value decides: 0 sends the reasons, 1 makes a major update, 2 notifies as new. With
  // 2 the id is emptied although the answer still has "U-1", and the nine zeros shrink to an empty
  // list, whereas a major update sends them as they are. The pH reason is taken over in each of
  // these cases.
  const Case cases[] = {
      {"update with reasons", reasons, true, false, true, false, "U-1", ur, 0},
      {"major update", R"({"value":"U-1","combo":1,"ur":[0,0,0,0,0,0,0,0,0],"urn":["","","","","","","","",""],"ph":0})",
       true, false, true, true, "U-1", json::array({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"notified as new", R"({"value":"U-1","combo":2,"ur":[0,0,0,0,0,0,0,0,0],"urn":["","","","","","","","",""],"ph":1})",
       true, false, true, false, "", json::array(), 1},
      {"pH reason of a new one", R"({"value":"","combo":2,"ur":[0,0,0,0,0,0,0,0,0],"urn":["","","","","","","","",""],"ph":2})",
       false, false, true, false, "", json::array(), 2},
      {"cancelled", "CANCEL", true, true, false, false, "U-1", json::array(), 0},
      {"not JSON", "{combo", true, false, false, false, "U-1", json::array(), 0},
      {"combo missing", R"({"ph":1})", true, false, false, false, "U-1", json::array(), 0},
  };
  for (const auto& c : cases) {
    const TPcnReasonAnswer a = ReadPcnReasonAnswer(c.Answer);
    EXPECT_EQ(a.Cancelled, c.Cancelled) << c.Name;
    EXPECT_EQ(a.Parsed, c.Parsed) << c.Name;
    // Each case starts from a fresh copy, so options changed by one answer don't reach the next.
    TPcnDossierOptions o = plain;
    o.Uuid = c.Update ? "U-1" : "";
    bool major = false;
    // An answer that was cancelled or can't be read isn't applied. The options then keep the id
    // "U-1", no reasons and pH reason 0, as the last three cases expect; stopping the send is the
    // caller's task.
    if (a.Parsed) ApplyPcnReasonAnswer(a, c.Update, o, major);
    EXPECT_EQ(major, c.Major) << c.Name;
    const json sent = SentDocument(o);
    EXPECT_EQ(sent["uuid"], c.Uuid) << c.Name;
    EXPECT_EQ(sent["ur"], c.Ur) << c.Name;
    EXPECT_EQ(sent["ph"], c.Ph) << c.Name;
  }
  // the reason texts travel at their places
  TPcnDossierOptions o = plain;
  o.Uuid = "U-1";
  bool major = false;
  ApplyPcnReasonAnswer(ReadPcnReasonAnswer(reasons), true, o, major);
  // The empty texts must stay in the list: without them "b" would move from place 3 to place 1 and
  // belong to another reason.
  EXPECT_EQ(SentDocument(o)["urn"], json::parse(R"(["a","","","b","","","","",""])"));
}

TEST(PcnNotification, ConfirmationTableWithAndWithoutTheUfiRow) {
  const TTexts texts = PcnConfirmationTexts(R"(["Head 1","Head 2","Warnings","Old UFI","Label"])");
  // The texts are used by position: two heads, the warnings caption, the old UFI caption and the
  // label.
  ASSERT_EQ(texts.size(), 5u);
  const TPcnConfirmation both = BuildPcnConfirmation(texts, true, "OLD-UFI", "NEW-UFI", "70%.");
  // Comparing the dumped text also fixes the order of the keys. The UFI row comes before the
  // warnings and joins its caption with the old UFI by a space.
  EXPECT_EQ(both.Document.dump(),
            R"({"items":[{"c1":"Old UFI OLD-UFI","c2":"NEW-UFI"},{"c1":"Warnings","c2":"70%."}],)"
            R"("h":["Head 1","Head 2"],"l":"Label"})");
  // Widths, scale and window width are given here because of the UFI row.
  EXPECT_EQ(both.ColumnWidths, (std::vector<int64_t>{65, 35}));
  EXPECT_DOUBLE_EQ(both.Scale, 1.4);
  EXPECT_EQ(both.Width, 500);
  const TPcnConfirmation warnings = BuildPcnConfirmation(texts, false, "OLD-UFI", "", "70%.");
  EXPECT_EQ(warnings.Document["items"].dump(), R"([{"c1":"Warnings","c2":"70%."}])");
  // Without the UFI row there are no own column widths and the scale is -1, so a caller has to
  // check for these before using them.
  EXPECT_TRUE(warnings.ColumnWidths.empty());
  EXPECT_DOUBLE_EQ(warnings.Scale, -1);
  // a missing row: five empty texts
  for (const RawUTF8 row : {RawUTF8(), RawUTF8("not json"), RawUTF8(R"({"a":1})")})
    EXPECT_EQ(PcnConfirmationTexts(row), TTexts(5)) << row;
  // A short list is filled up with empty texts, which keeps access by position within range.
  EXPECT_EQ(PcnConfirmationTexts(R"(["a"])"), (TTexts{"a", "", "", "", ""}));
}

TEST(PcnNotification, DossierAnswers) {
  struct Case {
    const char* Name;
    RawUTF8 Answer;
    bool Parsed;
    RawUTF8 Status, Result, Id;
    bool S2S;
  };
  const Case cases[] = {
      {"file", R"({"status":"Ok","result":"pcn_1.zip","uuid":"U","id":3917001,"date":"2026-12-16","lang":"CZ"})", true,
       "Ok", "pcn_1.zip", "3917001", false},
      {"in brackets", R"([{"status":"Ok","result":"a.zip","id":"7"}])", true, "Ok", "a.zip", "7", false},
      {"s2s", R"({"status":"Ok","s2s":true,"result":"{\"status\":201}","id":"7"})", true, "Ok", R"({"status":201})", "7",
       true},
      {"refused", R"({"status":"Error","message":"no company"})", true, "Error", "", "", false},
      {"not JSON", "<html>gateway</html>", false, "", "", "", false},
  };
  // Parsed says only that the answer was readable JSON, so a refusal has it too and Status has to
  // be checked as well. An object in brackets is read like a bare one, and an id may be a number
  // or text: 3917001 and "7" both come back as text.
  for (const auto& c : cases) {
    const TPcnAnswer a = ReadPcnAnswer(c.Answer);
    EXPECT_EQ(a.Parsed, c.Parsed) << c.Name;
    EXPECT_EQ(a.Status, c.Status) << c.Name;
    // In a system-to-system answer the result is itself JSON packed into a string. It comes back
    // unpacked, as {"status":201}, the kind of text that ReadPcnSubmission takes.
    EXPECT_EQ(a.Result, c.Result) << c.Name;
    EXPECT_EQ(a.Id, c.Id) << c.Name;
    EXPECT_EQ(a.S2S, c.S2S) << c.Name;
  }
  // The reason for a refusal is in Message, while Result stays empty.
  EXPECT_EQ(ReadPcnAnswer(R"({"status":"Error","message":"no company"})").Message, "no company");
}

TEST(PcnNotification, DossierFileKeepsOnlyItsBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"pcn_3917001.zip", "pcn_3917001.zip"}, {"../../etc/passwd", "passwd"}, {"a\\b\\c.zip", "c.zip"},
      {"/abs/x.zip", "x.zip"},                {"..", ""},                     {"dir/..", ""},
      {"", ""},                               {"dir/", ""},                   {"a\nb", ""}};
  // What follows the last slash or backslash is kept, so a name from the server can't lead out of
  // the target folder. If that leaves "..", nothing, or a name with a line break, the result is
  // empty and the caller has no file name to use.
  for (const auto& [result, name] : cases) EXPECT_EQ(PcnDossierFileName(result), QString::fromUtf8(name)) << result;
}

TEST(PcnNotification, S2SStatuses) {
  // Save tells whether the outcome is to be stored, Invalid whether it is stored as a failed one.
  // Report is the text as it comes back, possibly with a suffix.
  struct Case {
    const char* Name;
    RawUTF8 Result;
    bool Parsed, Save, Invalid;
    RawUTF8 Report;
  };
  const Case cases[] = {
      {"accepted", R"({"status":201,"submission":"S-1","Report":"","data":{"items":[]}})", true, true, false, ""},
      {"accepted with report", R"({"status":"299","submission":"S-1","Report":"r.html"})", true, true, false, "r.html"},
      {"failed without report", R"({"status":350,"submission":"S-1","Report":""})", true, false, false, ""},
      {"failed with report", R"({"status":350,"submission":"S-1","Report":"r.html"})", true, true, true,
       "r.html/Invalid"},
      {"edge 499", R"({"status":499,"submission":"S","Report":"x"})", true, true, true, "x/Invalid"},
      {"server failure", R"({"status":500,"submission":"S-1","Report":"r.html"})", true, false, false, "r.html"},
      {"not JSON", "Service unavailable", false, false, false, ""},
      {"no status", R"({"submission":"S-1"})", false, false, false, ""},
  };
  // The status is a number or text, as "299" shows. 201 and 299 are saved with or without a
  // report. 350 and 499 are saved only with a report, which then gets "/Invalid" appended. At 500
  // nothing is saved and the report stays as sent. An answer that isn't JSON or has no status
  // counts as not parsed.
  for (const auto& c : cases) {
    const TPcnSubmission o = ReadPcnSubmission(c.Result);
    EXPECT_EQ(o.Parsed, c.Parsed) << c.Name;
    EXPECT_EQ(o.Save, c.Save) << c.Name;
    EXPECT_EQ(o.Invalid, c.Invalid) << c.Name;
    EXPECT_EQ(o.Report, c.Report) << c.Name;
  }
}

TEST(PcnNotification, HistoryEntryOfAnItem) {
  // One entry serves all the cases; only MajorUpdate and Invalid are set anew for each.
  TPcnHistoryEntry e;
  e.Date = "2026-12-16";
  e.Lang = "CZ";
  e.Uuid = "U-2";
  e.OldUfi = "OLD";
  e.NewUfi = "NEW";
  e.Submission = "S-1";
  e.Report = "r";
  // RegNo is the item's UFI afterwards, Entries the length of its history, and EntryUfi the UFI
  // written into the new entry.
  struct Case {
    const char* Name;
    json Item;
    bool Major, Invalid, Ok;
    json RegNo;
    size_t Entries;
    RawUTF8 EntryUfi;
  };
  const Case cases[] = {
      {"first", json{{"prod_id", 1}, {"reg_no", "OLD"}}, false, false, true, "OLD", 1, "OLD"},
      {"appended", json{{"reg_no", "OLD"}, {"phist", json::array({json::array({"d", "CZ", "U-1", "OLD", "", ""})})}},
       false, false, true, "OLD", 2, "OLD"},
      {"stored as text", json{{"reg_no", "OLD"}, {"phist", R"([["d","CZ","U-1","OLD","",""]])"}}, false, false, true,
       "OLD", 2, "OLD"},
      {"major update", json{{"reg_no", "OLD"}}, true, false, true, "NEW", 1, "NEW"},
      {"major but invalid", json{{"reg_no", "OLD"}}, true, true, true, "OLD", 1, "NEW"},
      {"history that does not parse", json{{"reg_no", "OLD"}, {"phist", "[[broken"}}, false, false, false, "OLD", 0, ""},
  };
  for (const auto& c : cases) {
    // A copy, because the call changes the item and the untouched original is needed for the
    // comparison below.
    json item = c.Item;
    e.MajorUpdate = c.Major;
    e.Invalid = c.Invalid;
    EXPECT_EQ(ApplyPcnHistory(item, e), c.Ok) << c.Name;
    // The item takes the new UFI only for a major update that is valid. An invalid one leaves
    // "OLD" in the item but records "NEW" in the history, since that is what was sent.
    EXPECT_EQ(item["reg_no"], c.RegNo) << c.Name;
    if (!c.Ok) {
      // A history that can't be parsed makes the call fail before it changes anything: the broken
      // text is kept and no uuid is added, so nothing is overwritten.
      EXPECT_EQ(item, c.Item) << "left alone: " << c.Name;
      continue;
    }
    EXPECT_EQ(item["uuid"], "U-2") << c.Name;
    // A missing history is started with one entry. One stored as text must have become an array:
    // the JSON library gives a string the size 1, so 2 can't come from text left as it was.
    ASSERT_EQ(item["phist"].size(), c.Entries) << c.Name;
    // The new entry goes to the end, with its fields in the order date, language, uuid, UFI,
    // submission, report.
    EXPECT_EQ(item["phist"].back(), json::array({"2026-12-16", "CZ", "U-2", c.EntryUfi, "S-1", "r"})) << c.Name;
  }
  // The code may come as a JSON list holding one text or as plain text with spaces around it; both
  // give the bare code.
  EXPECT_EQ(PcnProductCode(R"(["3917001"])"), "3917001");
  EXPECT_EQ(PcnProductCode(" 42 "), "42");
}

}  // namespace
}  // namespace ulvek::test
