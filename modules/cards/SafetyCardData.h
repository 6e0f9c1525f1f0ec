#pragma once
// The document the workplace safety card, the hazard-category (KHS) card and
// the emergency card are printed from: one record per item with the company
// block, the item's classification and composition, the poison centre and
// the card texts. The card texts are rows of the card table, found by a
// coded key and by conditions on the item's pictograms and physical state;
// a customer's card profile may replace or add rows.
//
// Everything the build depends on besides the data (company, customer,
// language, logo) comes in a context, so that the desktop and the web
// server's requests build documents side by side.

#include <QDate>
#include <QString>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/text/TextContext.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

class TJSONData;
class TSQLUlvekTableDB;

// One card text row (the card table or a profile's own rows).
struct TCardRow {
  RawUTF8 n;    // key
  RawUTF8 o;    // order, or the protective-equipment category
  RawUTF8 ghs;  // pictogram condition
  RawUTF8 t;    // text
  RawUTF8 s;    // physical-state condition
  RawUTF8 h;
  RawUTF8 cpr;  // profiles (JSON array of profile ids)
  int64_t iid = 0;  // a profile row: the standard row it replaces
  int64_t id = 0;
};
using TCardRows = std::vector<TCardRow>;

// The protective-equipment categories in the order of the caller's flags:
// gloves, respirator, mask, shoes, glasses, shield, apron, clothing.
inline constexpr const char* kCardPPECodes[8] = {"G", "R", "M", "O", "E", "S", "Z", "C"};
using TCardPPEFlags = std::array<bool, 8>;

// The company block of a card.
struct TCompanyInfo {
  RawUTF8 Name, Street, City, Postcode, Logo, Line1, Line2, EmergencyPhone, HealthPhone, FirePhone, Doctor,
      DoctorPhone, CompanyNumber, VatNumber, ResponsibleFunction, Responsible, ResponsiblePhone;
};

// The classification of one item as the card shows it.
struct TClassInfo {
  nlohmann::ordered_json Data = nlohmann::ordered_json::object();  // the item's document
  TTexts H, HTexts;  // kept H codes and their texts
  TTexts P, PTexts;
  RawUTF8 Classes;  // the item's "class" value
  RawUTF8 Colour;
  int State = 0;  // physical state ("skupenstvi")
  int Substance = 0;
  RawUTF8 IdLatky;
  TTexts Pictograms;    // GHS01..GHS09
  RawUTF8 HList;        // the item's own H codes (JSON array)
  RawUTF8 PictogramText;  // per pictogram its classes, "<br>" between
  RawUTF8 SignalWord;
  TItemInfoRecords Components;  // the composition in the card language
};

// Who the cards are built for.
struct TSafetyCardContext {
  int64_t CompanyId = 0;
  RawUTF8 CustomerId;
  RawUTF8 Language = "CZ";  // the card language
  QString LogoFile;         // the company's logo file; empty: none
  int ItemFormat = 0;       // the style of the composition line
  TTextContext Text;
};

// What the caller chose.
struct TSafetyCardRequest {
  RawUTF8 Workplace;
  RawUTF8 FirstAid;
  int64_t EmergencyTemplate = 0;  // an emergency-card template row, 0: none
  RawUTF8 Profile = "ULVEK";
  bool Check = false;  // check each item's statements against its classes (may ask)
  LoadData Items = ldNone;  // ldNone: the active register file's items
  bool FirstAidSet = false;
  TCardPPEFlags PPE{};
  int Category = 0;  // 0: computed per item
  QDate Date;
};

// The key of a KHS card text: the name, a part by category and the state
// suffix when the state is not negative, and the number between them.
RawUTF8 CardKey(const RawUTF8& name, int state, int number, int category);
// Every key a document reads.
TTexts CardKeyList(bool firstAidSet);
// Pictogram condition of a row against an item's pictogram codes.
bool CardGhsMatches(const RawUTF8& ghs, const TTexts& pictograms);
// Physical-state condition of a row.
bool CardStateMatches(const RawUTF8& s, int state);
// The suffix of a general-card section key by state ("S", "G", "L"; none
// for an unknown state).
RawUTF8 CardStateSuffix(int state);

// The text of a section: the general card takes the last matching row by
// order, the KHS cards join the numbered rows of the category.
RawUTF8 CardSectionText(const TCardRows& rows, int category, const TTexts& pictograms, const RawUTF8& separator,
                        int state, const RawUTF8& name);
// The first-aid texts of a KHS card under the prefix ("PP" or "PP90_1").
RawUTF8 CardKhsFirstAidText(const TCardRows& rows, int category, const TTexts& pictograms, int state,
                            const RawUTF8& prefix);
// The protective-equipment sentence of the general card.
RawUTF8 CardPPEText(const TCardRows& rows, const TTexts& pictograms, int state, const TCardPPEFlags& flags);
// The protective-equipment pictures of the general card ("IMGOOP" + code).
TTexts CardPPESymbols(const TCardRows& rows, const TTexts& pictograms, const TCardPPEFlags& flags);

// The profile's own rows replace the standard rows they name and are added;
// rows of other profiles are left out. Nothing changes without a kept row.
void MergeProfileRows(TCardRows& rows, const TCardRows& custom, int64_t profileId);
// The same with the profile's rows read for a profile name (nothing for
// the standard cards "ULVEK" or a name without a profile row).
void MergeProfileCards(TCardRows& rows, const RawUTF8& profile, const TSafetyCardContext& context);
// The card rows of the keys in the card language.
TCardRows LoadCardRows(const TTexts& keys, const RawUTF8& language);

TCompanyInfo LoadCompanyInfo(int64_t companyId, const QString& logoFile);
// The item's classification; false when the item is not found.
bool LoadCardClassInfo(TClassInfo& info, LoadData items, int64_t id, const RawUTF8& language,
                       const TTextContext& text);

// The document of the items (ids, column 1 the product name); nullptr for
// no rows or when the check was answered No.
std::unique_ptr<TJSONData> CreateSafetyCardData(const TSQLUlvekTableDB& rows, const TSafetyCardRequest& request,
                                                const TSafetyCardContext& context);

}  // namespace ulvek
