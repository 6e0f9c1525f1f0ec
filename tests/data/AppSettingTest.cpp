// The application settings record and its stored JSON object.

#include <gtest/gtest.h>

#include "data/settings/AppSetting.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

TEST(AppSettingTest, DefaultsAsStoredObject) {
  const json doc = AppSettingToJson(TAppSetting{});
  // member order is the field order; the label settings are a nested object
  std::vector<std::string> names;
  for (auto it = doc.begin(); it != doc.end(); ++it) names.push_back(it.key());
  const std::vector<std::string> expected = {
      "n",         "Modified",    "EnClass",    "Motiv",      "ChatSize", "ReportPath",   "Language",   "Guest",
      "GHSSymbol", "ADRSymbol",   "ldap",       "Mod_color",  "Http",     "HTTPPort",     "AutoColumn", "ExtendedError",
      "AouPerson", "ItemsWeight", "WebColumns", "WebCompany", "WebFile",  "LabelSetting", "ItemFormat", "MinimizeMain"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(doc["n"], "ls");
  EXPECT_EQ(doc["ReportPath"], "DESKTOP");
  EXPECT_EQ(doc["Language"], "CZ");
  EXPECT_EQ(doc["Guest"], true);
  EXPECT_EQ(doc["ldap"], false);
  EXPECT_EQ(doc["Mod_color"], 3831976);
  EXPECT_EQ(doc["HTTPPort"], "8080");
  EXPECT_EQ(doc["WebColumns"], "[]");
  EXPECT_EQ(doc["WebFile"], "");
  EXPECT_EQ(doc["LabelSetting"].dump(),
            R"({"p":1,"pd":2000001,"pl":0,"d":1,"dd":2000001,"dl":0,"hpprefix":1,"adr":0,"clp":1,"hs":0,"vs":0,)"
            R"("vol":1,"slformat":0,"Sarze":0})");
}

TEST(AppSettingTest, RoundTripKeepsEveryField) {
  TAppSetting s;
  s.Modified = false;
  s.Motiv = 1;
  s.ChatSize = 300;
  s.ReportPath = "/home/u/reports/";
  s.Language = "EN";
  s.Guest = false;
  s.ldap = true;
  s.Mod_color = 255;
  s.Http = true;
  s.HTTPPort = "9001";
  s.WebFile = "file.json";
  s.LabelSetting.pd = 2000042;
  s.LabelSetting.Sarze = 1;
  s.ItemFormat = 3;
  s.MinimizeMain = true;
  EXPECT_EQ(AppSettingFromJson(AppSettingToJson(s)), s);
}

TEST(AppSettingTest, ReadingIgnoresCaseUnknownMembersAndWrongTypes) {
  const json doc = json::parse(R"({
    "reportpath": "/r/", "LANGUAGE": "SK", "motiv": 1, "guest": 0, "http": 1,
    "httpport": 9000, "Mod_color": "red", "unknown": 5,
    "labelsetting": {"VOL": 4, "pd": 2.0, "adr": "x"}, "ItemFormat": 2.5})");
  const TAppSetting s = AppSettingFromJson(doc);
  EXPECT_EQ(s.ReportPath, "/r/");
  EXPECT_EQ(s.Language, "SK");
  EXPECT_EQ(s.Motiv, 1);
  EXPECT_FALSE(s.Guest);  // 0/1 read as booleans
  EXPECT_TRUE(s.Http);
  EXPECT_EQ(s.HTTPPort, "8080");    // a number is not a text: the default stays
  EXPECT_EQ(s.Mod_color, 3831976);  // a text is not a colour
  EXPECT_EQ(s.LabelSetting.vol, 4);
  EXPECT_EQ(s.LabelSetting.pd, 2);  // a whole real is an integer
  EXPECT_EQ(s.LabelSetting.adr, 0);
  EXPECT_EQ(s.ItemFormat, 0);  // a fraction is not
  EXPECT_EQ(s.n, "ls");
}

TEST(AppSettingTest, AnythingButAnObjectGivesTheDefaults) {
  for (const json& doc : {json(), json::array({1, 2}), json("ls"), json(3)})
    EXPECT_EQ(AppSettingFromJson(doc), TAppSetting{}) << doc.dump();
  // a label setting that is not an object leaves the label defaults
  EXPECT_EQ(AppSettingFromJson(json{{"LabelSetting", 5}}).LabelSetting, TLabelSetup{});
}

}  // namespace
}  // namespace ulvek
