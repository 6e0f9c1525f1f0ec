// UFI look-ups (details, uniqueness, server check), the CMR counter and
// add-on references.

#include "server/UfiLookups.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/base/UlvekException.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/Ufi.h"
#include "server/UpdateThread.h"
#include "tests/data/StoreFixture.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Look-ups run here against the local store alone: the only service registered is AllData, and no
// server takes part. The process-wide format settings are set to Czech for each test and put back
// afterwards, because the counter and date look-ups depend on them.
class UfiLookupsTest : public StoreFixture {
 protected:
  // The base set-up comes first, since the state and all members used below belong to the store it
  // prepares.
  void SetUp() override {
    StoreFixture::SetUp();
    state->SetLanguage("CZ");
    TServerServices s;
    s.AllData = all.get();
    SetServerServices(s);
    // The current settings have to be read before the next line replaces them, or TearDown would
    // restore the Czech ones.
    saved = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
  }
  // Undoes SetUp in reverse. The services hold a plain pointer to AllData, so they are cleared
  // before the base class takes the store down.
  void TearDown() override {
    SetLocalFormatSettings(saved);
    SetServerServices({});
    StoreFixture::TearDown();
  }
  TFormatSettings saved;
};

// A code that can't be decoded gives an empty text and no error, whether it fails on its check
// character, on its form or by being empty. Callers can tell the outcomes apart only by that empty
// text.
TEST_F(UfiLookupsTest, VatOfACode) {
  const QString ufi = GenerateUFI("CZ12345678", 4711);
  EXPECT_EQ(DecodeUfiVat(ufi.toStdString()), "CZ12345678");
  EXPECT_EQ(DecodeUfiVat("H110-V0V9-J000-R7SX"), "");  // wrong check character
  EXPECT_EQ(DecodeUfiVat("nonsense"), "");
  EXPECT_EQ(DecodeUfiVat(""), "");
}

// HtmlLink makes an anchor only when the text fits the kind asked for: an address when mail is
// true, otherwise a web address. Everything else comes back as escaped plain text, so a value from
// a register can't bring its own markup or another scheme into the page.
TEST_F(UfiLookupsTest, LinksAreEscapedAndOnlyWebOrMail) {
  struct Case {
    const char* text;
    bool mail;
    const char* html;
  };
  const Case cases[] = {
      {"", false, ""},
      {"   ", true, ""},
      {"info@firma.cz", true, R"(<a href="mailto:info@firma.cz">info@firma.cz</a>)"},
      {"https://firma.cz/a?b=1&c=2", false,
       R"(<a href="https://firma.cz/a?b=1&amp;c=2" target="_blank">https://firma.cz/a?b=1&amp;c=2</a>)"},
      {"www.firma.cz", false, R"(<a href="http://www.firma.cz" target="_blank">www.firma.cz</a>)"},
      {"file:///etc/passwd", false, "file:///etc/passwd"},
      {"javascript:alert(1)", false, "javascript:alert(1)"},
      {"\"><script>x</script>", false, "&quot;&gt;&lt;script&gt;x&lt;/script&gt;"},
      {"a\"@b.cz", true, "a&quot;@b.cz"},
      {"not a mail", true, "not a mail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlLink(QString::fromUtf8(c.text), c.mail), QString::fromUtf8(c.html));
  }
}

// Both an empty value and the four-letter text "null" are left out, so of three calls only the
// last adds a row. The label goes to "c1" and the value to "c2".
TEST_F(UfiLookupsTest, DetailRowsSkipEmptyValues) {
  json doc = json::parse(R"({"h":[],"items":[]})");
  AddUfiDetailRow(doc, "A", "");
  AddUfiDetailRow(doc, "B", "null");
  AddUfiDetailRow(doc, "C", "x");
  EXPECT_EQ(doc["items"].dump(), R"([{"c1":"C","c2":"x"}])");
}

TEST_F(UfiLookupsTest, DetailsWithoutCompanyShowTheDecodedParts) {
  const json decoded = json::parse(R"({"country":"","vat":"12345678","id":"7"})");
  // A null company means there is no register answer, and the rows then come from the decoded code
  // alone.
  const json doc = UfiDetailsDocument("ABCD-EFGH-IJKL-MNOP", decoded, json());
  EXPECT_EQ(doc["Title"], "UFI: ABCD-EFGH-IJKL-MNOP");
  ASSERT_EQ(doc["items"].size(), 2u);  // "dic" and "UFI ID"; the empty country is left out
  EXPECT_EQ(doc["items"][0]["c2"], "12345678");
  EXPECT_EQ(doc["items"][1], json::parse(R"({"c1":"UFI ID","c2":"7"})"));
}

// Company rows come first, and the decoded country and id close the list. The empty street and
// phone leave no gap, which is why nine values remain. The name is escaped, and the url stays
// plain text because its scheme is not one that becomes a link.
TEST_F(UfiLookupsTest, DetailsWithCompanyInOrderAndEscaped) {
  const json decoded = json::parse(R"({"country":"CZ","vat":"CZ12345678","id":"4711"})");
  const json company = json::parse(R"({"Status":"Ok","company":"A<b>&B","street":"","city":"Praha","psc":"11000",
      "ico":"12345678","phone":"","mail":"a@b.cz","url":"javascript:x"})");
  const json doc = UfiDetailsDocument("X", decoded, company);
  std::vector<std::string> values;
  for (const auto& i : doc["items"]) values.push_back(i["c2"]);
  const std::vector<std::string> expected = {"A&lt;b&gt;&amp;B", "Praha",    "11000",
                                             "CZ12345678",       "12345678", R"(<a href="mailto:a@b.cz">a@b.cz</a>)",
                                             "javascript:x",     "CZ",       "4711"};
  EXPECT_EQ(values, expected);
  // Labels move up along with their values: "Web" is at index 6 only because street and phone were
  // skipped before it.
  EXPECT_EQ(doc["items"][6]["c1"], "Web");
}

// A code of the wrong form ends in an empty text instead of a table holding an error.
TEST_F(UfiLookupsTest, InvalidCodeShowsNoDetails) { EXPECT_TRUE(ShowUfiDetails("ABC", nullptr).isEmpty()); }

// Covers the look-up of a stored code and the retry loop around a generator. The generator is
// passed in as a function, so the test decides which tries collide and can count them.
TEST_F(UfiLookupsTest, UniqueCodes) {
  TBasicData* ufis = Open(ldUFI);
  const QString taken = GenerateUFI("CZ12345678", 1);
  // This code is deliberately not inserted, so it serves as the free one below.
  const QString fresh = GenerateUFI("CZ12345678", 2);
  Insert(ufis, 1, {{"ufi", taken.toStdString()}});
  EXPECT_TRUE(UfiExists(taken));
  EXPECT_FALSE(UfiExists(fresh));
  EXPECT_FALSE(UfiExists("%"));  // matched as a text, not a pattern

  // every try is taken: four codes, then an error rather than a duplicate
  int calls = 0;
  QString code;
  // The second argument is the number of attempts already used, out of four. Starting from 0 the
  // generator is called four times; starting from 2, as further down, it is called twice.
  EXPECT_FALSE(GenerateUniqueUfi("CZ12345678", 0, code, [&](const QString&) {
    ++calls;
    return taken;
  }));
  EXPECT_EQ(calls, 4);
  // On failure the code parameter holds a JSON object with the last code tried and an error, so
  // the return value must be checked before it is used as a code.
  json error = json::parse(code.toStdString());
  EXPECT_EQ(error["ufi"], taken.toStdString());
  EXPECT_TRUE(error.contains("error"));

  // a later attempt has fewer tries left
  calls = 0;
  EXPECT_FALSE(GenerateUniqueUfi("CZ12345678", 2, code, [&](const QString&) {
    ++calls;
    return taken;
  }));
  EXPECT_EQ(calls, 2);

  // the second try is free
  calls = 0;
  // The counter is raised before it is compared: call 1 returns the stored code and call 2 the
  // free one, which ends the loop.
  EXPECT_TRUE(GenerateUniqueUfi("CZ12345678", 0, code, [&](const QString&) { return ++calls == 1 ? taken : fresh; }));
  EXPECT_EQ(code, fresh);

  // a rejected VAT number gives the generator's error at once, with no retry
  calls = 0;
  const QString rejected = QStringLiteral(R"({"error":"VAT number","vat":"XX1"})");
  // With the error text stored as if it were a code, a plain existence check would report it as
  // taken and try again. One call shows that the error is recognised whatever the store contains.
  Insert(ufis, 2, {{"ufi", rejected.toStdString()}});  // even when that text were stored
  EXPECT_FALSE(GenerateUniqueUfi("XX1", 0, code, [&](const QString&) {
    ++calls;
    return rejected;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, rejected);
  // No generator is passed, so the default one runs. The quote in the VAT number has to be escaped
  // in the error text, or that text would not parse.
  EXPECT_FALSE(GenerateUniqueUfi("XX\"1", 0, code));
  // Parsing with exceptions turned off gives a discarded value for bad JSON, so the assertion
  // below fails in the ordinary way instead of the test ending in an exception.
  error = json::parse(code.toStdString(), nullptr, false);
  ASSERT_TRUE(error.is_object());
  EXPECT_TRUE(error.contains("error"));

  EXPECT_TRUE(GenerateUniqueUfi("CZ12345678", 0, code));
  EXPECT_EQ(DecodeUfiVat(code.toStdString()), "CZ12345678");
}

// The question is passed in as a function that receives the caption and the default and returns
// the answer. This lets the test see what the user would be shown and reply without a window.
TEST_F(UfiLookupsTest, PromptAsksWithTheCompanyVatNumber) {
  // The caption comes from the translation row "ufidic". A line break is put before each opening
  // bracket, so the two brackets in this text give three lines.
  Insert(Open(ldTranslator), 1, {{"n", "ufidic"}, {"t", "DIČ (CZ...) firmy (nebo IČ)"}});
  Insert(Open(ldCompany), 5, {{"dic", "CZ12345678"}});
  QString caption;
  RawUTF8 shownDefault;
  QString code;
  // The answer "CANCEL" makes the call return false and is passed on in code as it stands, not
  // treated as a VAT number.
  EXPECT_FALSE(PromptNewUfi(code, 5, [&](const QString& c, const RawUTF8& d) {
    caption = c;
    shownDefault = d;
    return RawUTF8("CANCEL");
  }));
  EXPECT_EQ(code, "CANCEL");
  EXPECT_EQ(caption, QString::fromUtf8("DIČ \r\n(CZ...) firmy \r\n(nebo IČ)"));
  EXPECT_EQ(shownDefault, "CZ12345678");

  // No company row belongs to id -1, so the default is empty. The VAT number typed here goes into
  // the new code, which decoding confirms below.
  EXPECT_TRUE(PromptNewUfi(code, -1, [&](const QString&, const RawUTF8& d) {
    shownDefault = d;
    return RawUTF8("CZ87654321");
  }));
  EXPECT_EQ(shownDefault, "");
  EXPECT_EQ(DecodeUfiVat(code.toStdString()), "CZ87654321");
}

// The counter is valid only for the day stored with it. It is padded to at least four digits and a
// longer number is not cut: 7 gives "0007" and 12345 gives "12345". A missing row or another day
// gives "0000".
TEST_F(UfiLookupsTest, CmrCounterOfToday) {
  const QDate today(2026, 3, 9);
  EXPECT_EQ(TodayCmrCounter(CzechFormatSettings(), today), "0000");  // no counter row
  TBasicData* config = Open(ldConfig);
  // This row has today's date and a number as well, so only its name keeps it from being taken for
  // the counter.
  Insert(config, 1, {{"n", "other"}, {"v", 55}, {"d", "09.03.2026"}});
  Insert(config, 2, {{"n", "cmr"}, {"v", 7}, {"d", "09.03.2026"}});
  EXPECT_EQ(TodayCmrCounter(CzechFormatSettings(), today), "0007");
  EXPECT_EQ(TodayCmrCounter(CzechFormatSettings(), today.addDays(1)), "0000");  // the next day starts again
  // The whole document is replaced in the database. The day is now written without leading zeros
  // and must still be read as 9 March.
  state->Database()->Execute("update " + config->TableName + " set Data=? where ID=2",
                             {json{{"n", "cmr"}, {"v", 12345}, {"d", "9.3.2026"}}.dump()});
  EXPECT_EQ(TodayCmrCounter(CzechFormatSettings(), today), "12345");
  // the stored day is read in the caller's formats
  TFormatSettings iso = CzechFormatSettings();
  iso.ShortDateFormat = "yyyy-MM-dd";
  state->Database()->Execute("update " + config->TableName + " set Data=? where ID=2",
                             {json{{"n", "cmr"}, {"v", 8}, {"d", "2026-03-09"}}.dump()});
  EXPECT_EQ(TodayCmrCounter(iso, today), "0008");
  // The row still holds "2026-03-09", which the English settings can't read. An unreadable day
  // counts as another day, and the result is zero, not an error.
  EXPECT_EQ(TodayCmrCounter(EnglishFormatSettings(), today), "0000");  // no date in English formats
}

// References to add-ons are a list of row ids, and only ids with a row in the table survive. Rows
// 1 and 3 exist here, 2 and 99 do not.
TEST_F(UfiLookupsTest, AddonReferences) {
  TBasicData* addons = Open(ldAddon);
  Insert(addons, 1, {{"n", "a"}});
  Insert(addons, 3, {{"n", "c"}});
  struct Case {
    const char* list;
    int count;
    const char* kept;  // "null" for an empty value
  };
  // The order of the list is kept, not that of the table: "[3,1,99]" gives "[3,1]". A bare number
  // is read as a list of one. When nothing survives, the value becomes null and not an empty
  // array.
  const Case cases[] = {
      {"[3,1,99]", 2, "[3,1]"}, {"[99]", 0, "null"}, {"[]", 0, "null"},
      {"", 0, "null"},          {"3", 1, "[3]"},     {"nonsense", 0, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(AddonRowCount(c.list), c.count);
    json kept;
    KeepExistingAddons(c.list, kept);
    EXPECT_EQ(kept.dump(), c.kept);
  }
  json kept;
  LookupAddonRows(json::array({1, 2, 3}), kept);
  EXPECT_EQ(kept.dump(), "[1,3]");
  // This argument is a JSON string whose text is a list, not an array. Both forms are accepted.
  LookupAddonRows(json("[3]"), kept);
  EXPECT_EQ(kept.dump(), "[3]");
  // The variable still holds [3] from the call before, so null proves that the output is
  // overwritten even when there is nothing to look up.
  LookupAddonRows(json(), kept);
  EXPECT_TRUE(kept.is_null());
}

// The same look-ups with the server services running against the peer, for the paths that send
// requests.
class UfiServerTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    StartServerServices(true, nullptr);
    saved = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
  }
  // The services are stopped while the peer still exists, and only then does the base class take
  // the peer down.
  void TearDown() override {
    SetLocalFormatSettings(saved);
    StopServerServices();
    PeerFixture::TearDown();
  }
  TFormatSettings saved;
};

TEST_F(UfiServerTest, ServerCheckOfACode) {
  const QString known = GenerateUFI("CZ12345678", 3);
  peer->PutRow("ufi", "CUST1", 1, {{"ufi", known.toStdString()}});
  // Counts only the requests for the "service" function, so other traffic in the peer's log
  // doesn't disturb the numbers. The comparison adds 1 or 0 for each entry.
  auto serviceRequests = [this] {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "service";
    return n;
  };
  // The result is 0 for a code the server knows, and 2 both for an unknown code and for one of the
  // wrong form. The request count is what separates the last two cases.
  EXPECT_EQ(CheckUfiOnServer("AB-CD-EF"), 2);  // too few dashes: no request
  EXPECT_EQ(serviceRequests(), 0);
  EXPECT_EQ(CheckUfiOnServer(known), 0);
  EXPECT_EQ(CheckUfiOnServer(GenerateUFI("CZ12345678", 4)), 2);
  EXPECT_EQ(serviceRequests(), 2);
}

TEST_F(UfiServerTest, DetailsShowTheRegistersCompanyOnlyWhenItAnswersOk) {
  peer->PutRow("ares", "ulvek", 1,
               {{"Status", "Ok"},
                {"vat", "CZ12345678"},
                {"company", "Firma <b>"},
                {"street", "Hlavní 1"},
                {"city", "Brno"},
                {"psc", "60200"},
                {"ico", "12345678"},
                {"phone", "+420 1"},
                {"mail", "info@firma.cz"},
                {"url", "https://firma.cz"}});
  // This row has a company name but a status other than "Ok". The name must not appear, although
  // the VAT number matches the second code below.
  peer->PutRow("ares", "ulvek", 2, {{"Status", "Error"}, {"vat", "CZ87654321"}, {"company", "Stale"}});
  json shown;
  // The fake takes the place of the table renderer and keeps the document it is given. The
  // variable shown is captured by reference and declared first, so it outlives the fake.
  test::TFaked<test::TFakeHtmlMessageTable> table;
  table->OnRender = [&shown](const json& doc, int, double) {
    shown = doc;
    return QStringLiteral("table");
  };
  // Reads the document again at each call, so it reflects the latest rendering.
  auto values = [&shown] {
    std::vector<std::string> out;
    for (const auto& i : shown["items"]) out.push_back(i["c2"]);
    return out;
  };
  const QString found = GenerateUFI("CZ12345678", 4711);
  EXPECT_EQ(ShowUfiDetails(found.toStdString(), nullptr), "table");
  EXPECT_EQ(shown["Title"], "UFI: " + found.toStdString());
  // Street and city share one row, joined by a line break that is real markup, while the brackets
  // in the company name are escaped.
  EXPECT_EQ(values(), (std::vector<std::string>{
                          "Firma &lt;b&gt;", "Hlavní 1<br>Brno", "60200", "CZ12345678", "12345678", "+420 1",
                          R"(<a href="mailto:info@firma.cz">info@firma.cz</a>)",
                          R"(<a href="https://firma.cz" target="_blank">https://firma.cz</a>)", "CZ", "4711"}));
  // an answer whose status is not "Ok" leaves only the decoded lines
  EXPECT_EQ(ShowUfiDetails(GenerateUFI("CZ87654321", 5).toStdString(), nullptr), "table");
  EXPECT_EQ(values(), (std::vector<std::string>{"CZ87654321", "CZ", "5"}));
}

TEST_F(UfiServerTest, CmrNumberKeepsItsLastFourDigits) {
  QObject form;
  const QDate today(2026, 3, 9);
  // Only the remainder after division by 10,000 is stored: 123456 becomes 3456.
  EXPECT_TRUE(SaveCmrNumber(&form, 123456, CzechFormatSettings(), today));
  // a new row of the customer's configuration table, with the first id of the customers' range
  const json row = peer->GetRow("config", "CUST1", peer::FirstCustomerRowId);
  ASSERT_TRUE(row.is_object() && row.contains("data")) << row.dump();
  // The peer may hand the data back as a text or as an object, so both are brought to one form
  // before the checks.
  const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
  EXPECT_EQ(data["n"], "cmr");
  EXPECT_EQ(data["v"], 3456);
  EXPECT_EQ(data["d"], "09.03.2026");

  // With the peer stopped the save can't reach the server, and the caller learns this from the
  // return value.
  peer->Stop();
  EXPECT_FALSE(SaveCmrNumber(&form, 1, CzechFormatSettings(), today));
}

TEST_F(UfiServerTest, CmrNumberUpdatesTheExistingCounterRow) {
  QObject form;
  TBasicData* config = Open(ldConfig);
  // The row below is inserted with plain SQL, so the table must exist before it.
  config->EnsureTable();
  const json stored = {{"n", "cmr"}, {"v", 41}, {"d", "06.03.2026"}};
  state->Database()->Execute(
      "insert into " + config->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
      {int64_t(5), std::string("A"), stored.dump(), int64_t(0), std::string(), int64_t(0)});
  // The row is put on the peer under the same id as in the local table, because the local row
  // tells which id to update and the change is then looked for on the peer.
  peer->PutRow("config", "CUST1", 5, stored);
  const QDate today(2026, 3, 9);
  // The new value is the last four digits of 20260042, 0042, stored as the number 42. It is not
  // the old 41 raised by one.
  EXPECT_TRUE(SaveCmrNumber(&form, 20260042, CzechFormatSettings(), today));
  const json row = peer->GetRow("config", "CUST1", 5);
  ASSERT_TRUE(row.is_object() && row.contains("data")) << row.dump();
  const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
  EXPECT_EQ(data["v"], 42);
  EXPECT_EQ(data["d"], "09.03.2026");
  const json other = peer->GetRow("config", "CUST1", 6);
  EXPECT_FALSE(other.is_object() && other.contains("data")) << other.dump();  // no second counter row
}

}  // namespace
}  // namespace ulvek::test
