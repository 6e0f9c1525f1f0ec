#pragma once
// The rules of the company editor that need no window: which record keys a
// mode writes and from which field, the company's own data proposed for the
// chemicals information system ("ch" keys), the business-register answer as
// field texts, the uniqueness of name and branch, and the test of the
// system-to-system account of poison-centre notification.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TBasicData;

// Mode 0 edits the company; mode 1 its extra functions (information system, PCN).
constexpr uint8_t kCompanyMode = 0;
constexpr uint8_t kCompanyExtraMode = 1;

// The field names (the control of key K is named after K) from which a save
// writes a key, tried in order; none when the mode does not write it. Mode 1
// writes only the "ch" keys and the system-to-system account, a "ch" key
// without a field of its own from the company's field ("chn" from "n").
std::vector<QString> CompanySaveFields(const RawUTF8& key, uint8_t mode);

// Whether mode 1 requires a text for the key ("ch" keys but the contact's
// user name and password).
bool ChesKeyRequired(const RawUTF8& key);

// The company's own keys and the "ch" keys that mode 1 shows in their place.
const std::vector<std::pair<RawUTF8, RawUTF8>>& ChesOwnKeys();

// The texts the business-register answer gives the editor's fields, by field
// name ("ic", "dic", "street", "city", "psc", "n", "mail", "tel", the phone
// without blanks); none unless its "Status" is "Ok".
std::vector<std::pair<QString, QString>> CompanyAresFills(const nlohmann::ordered_json& answer);
// The answer's "Status" (empty when there is none).
RawUTF8 CompanyAresStatus(const nlohmann::ordered_json& answer);

// True when another row than rowId holds the same name and branch (both
// compared trimmed).
bool CompanyNameTaken(TBasicData* companies, const QString& name, const QString& branch, int64_t rowId);

// The request document of the account test: {"test":true,"cmd":"TEST",
// "UUID","secret","subject","version":4}.
nlohmann::ordered_json S2STestDocument(const QString& uuid, const QString& secret, const QString& subject);

enum class TS2SOutcome : uint8_t {
  Success,          // below 300
  AccountRefused,   // 300 to 499, and 555
  ConnectionFailed  // no reply, unreadable, 500 and above (but 555)
};
struct TS2SResult {
  TS2SOutcome Outcome = TS2SOutcome::ConnectionFailed;
  int Status = 0;
  QString Detail;  // the error description, or the body's text
};
TS2SOutcome ClassifyS2SStatus(int status);
// Reads the service's "result" text.
TS2SResult ReadS2SResult(const RawUTF8& result);

}  // namespace ulvek
