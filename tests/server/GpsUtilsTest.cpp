// The coordinate texts of the company's location and the geocoding reply,
// table by table; and the company editor's rules that need no window.

#include <gtest/gtest.h>

#include "platform/MainThread.h"
#include "server/CompanyRules.h"
#include "server/GpsUtils.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Expected holds whole degrees, minutes, seconds and thousandths of a second. It has no place for
// a sign, so -14.25 and 14.25 give the same four parts.
struct TDmsCase {
  double Value;
  TDMS Expected;
};

// Each part is cut off and the remainder is multiplied by 60 for the next one. For 12.999999 that
// gives 12 degrees, 59.99994 minutes, 59.9964 seconds and so 996 thousandths. Rounding the minutes
// would give 60 here, a value that no minute field may show.
TEST(GpsCoordinates, DegreesAreCutNeverRounded) {
  const TDmsCase cases[] = {
      {0.0, {0, 0, 0, 0}},
      {50.5, {50, 30, 0, 0}},
      {-14.25, {14, 15, 0, 0}},
      {12.999999, {12, 59, 59, 996}},
      {120.0, {120, 0, 0, 0}},
      {50.25, {50, 15, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(DegreesToDMS(c.Value), c.Expected) << c.Value;
}

// Short numbers are filled with zeros on the left, so 5 at width 2 becomes "05". Digits beyond the
// width are dropped from the left, so 120 at width 2 becomes "20".
TEST(GpsCoordinates, PadNumberKeepsTheLastDigits) {
  const std::tuple<int, int, const char*> cases[] = {
      {5, 2, "05"}, {0, 3, "000"}, {996, 3, "996"}, {120, 2, "20"}, {7, 3, "007"}, {59, 2, "59"},
  };
  for (const auto& [value, width, expected] : cases) EXPECT_EQ(PadNumber(value, width), expected) << value;
}

TEST(GpsCoordinates, FormatCoordinatesGivesHemispheres) {
  const std::tuple<double, double, QString> cases[] = {
      {50.5, 14.25, QString::fromUtf8("50°30'00.000\"N, 14°15'00.000\"E")},
      {0.0, 0.0, QString::fromUtf8("00°00'00.000\"N, 00°00'00.000\"E")},
      {-33.5, -70.75, QString::fromUtf8("33°30'00.000\"S, 70°45'00.000\"W")},
      {12.999999, 120.0, QString::fromUtf8("12°59'59.996\"N, 20°00'00.000\"E")},
  };
  for (const auto& [lat, lon, expected] : cases) EXPECT_EQ(FormatCoordinates(lat, lon), expected) << lat << "," << lon;
}

// The input has longitude before latitude, while the formatted text has latitude first, so
// "14.25,50.5" starts with 50°30'. Blanks around a part are ignored, a part that is no number
// counts as 0, and a third part is dropped. A lone comma makes two empty parts and therefore a
// position of zeros, not a refusal.
TEST(GpsCoordinates, ParseCoordinatesReadsLongitudeFirst) {
  const std::tuple<QString, QString> cases[] = {
      {"14.25,50.5", QString::fromUtf8("50°30'00.000\"N, 14°15'00.000\"E")},
      {" -70.75 , -33.5 ", QString::fromUtf8("33°30'00.000\"S, 70°45'00.000\"W")},
      {",", QString::fromUtf8("00°00'00.000\"N, 00°00'00.000\"E")},
      {"abc,50.5", QString::fromUtf8("50°30'00.000\"N, 00°00'00.000\"E")},
      {"14.25,50.5,3", QString::fromUtf8("50°30'00.000\"N, 14°15'00.000\"E")},
  };
  for (const auto& [text, expected] : cases) {
    // The starting text differs from each expected one, so a call that wrote nothing would fail
    // the comparison.
    QString result = "before";
    ParseCoordinates(text, result);
    EXPECT_EQ(result, expected) << text.toStdString();
  }
  // fewer than two parts: the result is left as it was
  for (const QString text : {QString(), QString("14.25"), QString("no position")}) {
    QString result = "before";
    ParseCoordinates(text, result);
    EXPECT_EQ(result, "before") << text.toStdString();
  }
}

// An untouched input mask means that no position was entered, so it must not reach the stored data
// as underscores. The mask is tried both through the constant and spelled out; a filled text
// passes unchanged.
TEST(GpsCoordinates, TheBlankMaskStoresAnEmptyText) {
  EXPECT_EQ(GpsTextToStore(GpsBlankMask), "");
  EXPECT_EQ(GpsTextToStore(""), "");
  EXPECT_EQ(GpsTextToStore(QString::fromUtf8("__°__'__.___\"_, ___°__'__.___\"_")), "");
  const QString set = QString::fromUtf8("50°30'00.000\"N, 14°15'00.000\"E");
  EXPECT_EQ(GpsTextToStore(set), set);
}

// Decoded text is not looked at again: "&amp;lt;" becomes "&lt;" and stays so. Replacing "&amp;"
// first and "&lt;" in a later pass would turn it into "<". An unknown entity or a single "&" is
// kept as it stands.
TEST(GpsCoordinates, EntitiesAreDecodedInOnePass) {
  const std::tuple<QString, QString> cases[] = {
      {"&lt;div id=&quot;marker&quot;&gt;", "<div id=\"marker\">"},
      {"a &amp;lt; b", "a &lt; b"},
      {"it&#39;s &amp; more", "it's & more"},
      {"&unknown; &", "&unknown; &"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(DecodeHtmlEntities(html), expected) << html.toStdString();
}

TEST(GpsCoordinates, TheGeocodingReplyIsRead) {
  // The reply may be an array, whose first object counts, or a bare object as in the next case.
  // Latitude is a number here and Longitude a text; both forms must be read.
  const TGeocodeReply ok = ReadGeocodeReply(
      R"([{"Status":"Ok","Latitude":50.5,"Longitude":"14.25","address":"Brno","HTML":"&lt;p&gt;map&lt;/p&gt;"}])");
  EXPECT_TRUE(ok.Ok);
  EXPECT_EQ(ok.Coordinates, QString::fromUtf8("50°30'00.000\"N, 14°15'00.000\"E"));
  EXPECT_EQ(ok.Address, "Brno");
  EXPECT_EQ(ok.Html, "<p>map</p>");
  const TGeocodeReply other = ReadGeocodeReply(R"({"Status":"NotFound"})");
  EXPECT_FALSE(other.Ok);
  EXPECT_EQ(other.Status, "NotFound");
  // Unusable replies must come back as not Ok instead of throwing. "[1]" is valid JSON, but its
  // first element is no object.
  for (const char* bad : {"", "[]", "not json", "[1]"}) EXPECT_FALSE(ReadGeocodeReply(bad).Ok) << bad;
}

// In kCompanyMode a key is written under its own name. In kCompanyExtraMode a plain key writes
// nothing, while one with the prefix "ch" also writes the field named by the rest: "chn" gives
// "chn" and "n". The two "s2s" keys write only themselves, and "ch" with nothing behind it writes
// nothing.
TEST(CompanyRulesTable, TheModesWriteTheirKeysFromTheirFields) {
  const std::tuple<const char*, uint8_t, std::vector<QString>> cases[] = {
      {"n", kCompanyMode, {"n"}},
      {"chn", kCompanyMode, {"chn"}},
      {"n", kCompanyExtraMode, {}},
      {"ic", kCompanyExtraMode, {}},
      {"chn", kCompanyExtraMode, {"chn", "n"}},
      {"chstreet", kCompanyExtraMode, {"chstreet", "street"}},
      {"chcmail", kCompanyExtraMode, {"chcmail", "cmail"}},
      {"s2su", kCompanyExtraMode, {"s2su"}},
      {"s2skey", kCompanyExtraMode, {"s2skey"}},
      {"flag", kCompanyExtraMode, {}},
      {"ch", kCompanyExtraMode, {}},
  };
  for (const auto& [key, mode, expected] : cases) EXPECT_EQ(CompanySaveFields(key, mode), expected) << key;
  EXPECT_TRUE(ChesKeyRequired("chn"));
  EXPECT_TRUE(ChesKeyRequired("chuuid"));
  EXPECT_FALSE(ChesKeyRequired("chcu"));
  EXPECT_FALSE(ChesKeyRequired("chcp"));
  EXPECT_FALSE(ChesKeyRequired("s2su"));
}

// The reply's names are mapped to the form's fields, such as "ico" to "ic" and "company" to "n";
// "url" has no field and is left out. The vectors are compared in order, so the sequence of the
// fills is part of the rule. The phone number loses its blanks, but the postal code keeps its own.
TEST(CompanyRulesTable, TheBusinessRegisterFillsTheEightFields) {
  const json answer = json::parse(R"({"Status":"Ok","company":"Chemie a.s.","ico":"12345678","dic":"CZ12345678",
      "street":"Průmyslová 5","city":"Pardubice","psc":"530 02","mail":"a@b.cz","phone":"+420 466 1","url":"x"})");
  const auto fills = CompanyAresFills(answer);
  const std::vector<std::pair<QString, QString>> expected = {
      {"ic", "12345678"},  {"dic", "CZ12345678"}, {"street", QString::fromUtf8("Průmyslová 5")},
      {"city", "Pardubice"}, {"psc", "530 02"},   {"n", "Chemie a.s."},
      {"mail", "a@b.cz"},  {"tel", "+4204661"},
  };
  EXPECT_EQ(fills, expected);
  // The status decides before any value is read: an "ico" beside "Error" fills nothing.
  EXPECT_TRUE(CompanyAresFills(json::parse(R"({"Status":"Error","ico":"1"})")).empty());
  EXPECT_TRUE(CompanyAresFills(json::array()).empty());
  // The status is also found under its lower-case key.
  EXPECT_EQ(CompanyAresStatus(json::parse(R"({"status":"Error"})")), "Error");
}

// The values sit on the edges of the ranges: 299 and 300, 499 and 500. Among the server errors 555
// stands apart as a refusal, while its neighbours 554 and 556 mean a failed connection.
TEST(CompanyRulesTable, TheAccountTestIsClassifiedByStatus) {
  const std::tuple<int, TS2SOutcome> classes[] = {
      {200, TS2SOutcome::Success},          {299, TS2SOutcome::Success},
      {300, TS2SOutcome::AccountRefused},   {499, TS2SOutcome::AccountRefused},
      {555, TS2SOutcome::AccountRefused},   {500, TS2SOutcome::ConnectionFailed},
      {554, TS2SOutcome::ConnectionFailed}, {556, TS2SOutcome::ConnectionFailed},
  };
  for (const auto& [status, outcome] : classes) EXPECT_EQ(ClassifyS2SStatus(status), outcome) << status;

  // The body is a text that holds JSON of its own, so it is parsed a second time to reach
  // error_description.
  const TS2SResult described = ReadS2SResult(R"({"status":401,"body":"{\"error_description\":\"bad key\"}"})");
  EXPECT_EQ(described.Outcome, TS2SOutcome::AccountRefused);
  EXPECT_EQ(described.Detail, "bad key");
  // A status sent as text works like a number, and a body that is not JSON becomes the detail as
  // it stands.
  const TS2SResult plain = ReadS2SResult(R"({"status":"555","body":"denied"})");
  EXPECT_EQ(plain.Outcome, TS2SOutcome::AccountRefused);
  EXPECT_EQ(plain.Detail, "denied");
  // Without a usable status nothing is known about the account, so the outcome is a failed
  // connection and not a refusal.
  for (const char* bad : {"", "nonsense", "[]", R"({"body":"x"})", R"({"status":"x"})"})
    EXPECT_EQ(ReadS2SResult(bad).Outcome, TS2SOutcome::ConnectionFailed) << bad;

  // The serialized texts are compared, so the order of the keys matters too. The blanks around the
  // UUID are trimmed.
  EXPECT_EQ(S2STestDocument(" u ", "k", "s").dump(),
            R"({"test":true,"cmd":"TEST","UUID":"u","secret":"k","subject":"s","version":4})");
}

// --- against the stand-in server ---------------------------------------------------

class GeocodePeerTest : public test::PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    StartServerServices(false);
  }
  // The reverse of SetUp: the services stop while the base fixture still stands.
  void TearDown() override {
    StopServerServices();
    PeerFixture::TearDown();
  }
  // The answer of the "gps" job for an address, reported to a window.
  RawUTF8 Geocode(const QString& address) {
    test::MessageSink sink;
    QObject form;
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the empty check below ends the call.
    EXPECT_TRUE(SendGeocodeRequest(&form, sink.target, address));
    WaitMs(10000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
    if (sink.Of(WM_PENDING_CALLBACK).empty()) return {};
    TThreadProgressInfo info;
    DecodeProgressMessage(sink.Of(WM_PENDING_CALLBACK)[0], info);
    EXPECT_EQ(info.Text, "gps");
    // The message names its job only by id, so the job is looked up in the pool. The cast gives
    // null when the job is gone or of another type, and the answer is then empty, as after a
    // failed request.
    auto t = std::dynamic_pointer_cast<THTTPPendingThread>(pool->FindById(info.ThreadId));
    const RawUTF8 answer = t && t->GetRequestState() == rsOk ? t->GetAnswer() : RawUTF8();
    // The job belongs to the local form, so it is ended before the form goes out of scope. The
    // answer is already held as a copy.
    pool->TerminateOwner(&form);
    return answer;
  }
  int GpsCalls() const {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "gps";
    return n;
  }
};

TEST_F(GeocodePeerTest, TheJobAnswersTheSampleTownsWithAMapPage) {
  const TGeocodeReply town = ReadGeocodeReply(Geocode(QString::fromUtf8("530 02 Pardubice, Průmyslová 12")));
  ASSERT_TRUE(town.Ok);
  // 50.03125 degrees leave 1.875 minutes, and 0.875 of a minute is 52.5 seconds, so cutting loses
  // nothing here.
  EXPECT_EQ(town.Coordinates, QString::fromUtf8("50°01'52.500\"N, 15°46'52.500\"E"));
  EXPECT_EQ(town.Address, QString::fromUtf8("530 02 Pardubice, Průmyslová 12, CZ"));
  // the page arrives encoded; decoded it carries its two elements
  EXPECT_TRUE(town.Html.startsWith("<!DOCTYPE html>"));
  EXPECT_TRUE(town.Html.contains("id=\"marker\"") && town.Html.contains("id=\"position\""));
  EXPECT_FALSE(town.Html.contains("http"));

  const TGeocodeReply unknown = ReadGeocodeReply(Geocode("Nowhere 1"));
  EXPECT_FALSE(unknown.Ok);
  EXPECT_EQ(unknown.Status, "NotFound");
  // no address: nothing is sent
  const int before = GpsCalls();
  QObject form;
  // A blank address still returns true; only the unchanged count of "gps" requests shows that
  // nothing went out.
  EXPECT_TRUE(SendGeocodeRequest(&form, nullptr, "  "));
  EXPECT_EQ(GpsCalls(), before);
  // The earlier lookups ended their own jobs, and the blank address added none.
  EXPECT_EQ(pool->Count(), 0);
}

// The subject selects the peer's reply. The command itself succeeds even for "s2s-down", because
// the failure is carried inside the result and shows only once ReadS2SResult has classified it.
TEST_F(GeocodePeerTest, TheAccountTestAnswersBySubject) {
  const std::tuple<const char*, TS2SOutcome, const char*> cases[] = {
      {"s2s-ok", TS2SOutcome::Success, ""},
      {"s2s-denied", TS2SOutcome::AccountRefused, "The API key is not valid"},
      {"s2s-locked", TS2SOutcome::AccountRefused, "Account locked"},
      {"s2s-down", TS2SOutcome::ConnectionFailed, ""},
  };
  QObject form;
  for (const auto& [subject, outcome, detail] : cases) {
    RawUTF8 result;
    ASSERT_TRUE(RequestServiceCommand(&form, "s2s", S2STestDocument("U-1", "key", subject).dump(), result, true));
    const TS2SResult r = ReadS2SResult(result);
    EXPECT_EQ(r.Outcome, outcome) << subject;
    EXPECT_EQ(r.Detail, QString::fromUtf8(detail)) << subject;
  }
}

}  // namespace
}  // namespace ulvek
