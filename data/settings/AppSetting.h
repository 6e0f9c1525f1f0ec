#pragma once
// TAppSetting: the application settings of this installation, kept as the
// local-settings row "ls". Stored as a JSON object whose member names are the
// field names below; reading ignores the case of the names, takes members of
// the wrong type or missing ones from the defaults, and ignores unknown ones.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The label print settings of the register files.
struct TLabelSetup {
  int64_t p = 1;
  int64_t pd = 2000001;
  int64_t pl = 0;
  int64_t d = 1;
  int64_t dd = 2000001;
  int64_t dl = 0;
  int64_t hpprefix = 1;
  int64_t adr = 0;
  int64_t clp = 1;
  int64_t hs = 0;
  int64_t vs = 0;
  int64_t vol = 1;
  int64_t slformat = 0;
  int64_t Sarze = 0;
  bool operator==(const TLabelSetup&) const = default;
};

struct TAppSetting {
  RawUTF8 n = "ls";
  bool Modified = true;
  bool EnClass = true;
  int64_t Motiv = 0;  // colour theme number
  int64_t ChatSize = 0;
  RawUTF8 ReportPath = "DESKTOP";
  RawUTF8 Language = "CZ";
  bool Guest = true;      // log in as guest at start
  bool GHSSymbol = true;  // hazard pictograms as images in reports
  bool ADRSymbol = true;  // transport labels as images in reports
  bool ldap = false;      // log in with the domain account at start
  int64_t Mod_color = 3831976;
  bool Http = false;  // start the local web server
  RawUTF8 HTTPPort = "8080";
  int64_t AutoColumn = 0;
  bool ExtendedError = true;
  bool AouPerson = false;
  bool ItemsWeight = true;
  RawUTF8 WebColumns = "[]";
  RawUTF8 WebCompany = "[]";
  RawUTF8 WebFile;
  TLabelSetup LabelSetting;
  int64_t ItemFormat = 0;
  bool MinimizeMain = false;
  bool operator==(const TAppSetting&) const = default;
};

// The record as its stored JSON object (members in field order).
nlohmann::ordered_json AppSettingToJson(const TAppSetting& setting);
// The record of a stored object; anything that is not an object gives the defaults.
TAppSetting AppSettingFromJson(const nlohmann::ordered_json& doc);

}  // namespace ulvek
