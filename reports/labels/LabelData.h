#pragma once
// TLabelData: the content of one product label in one language, built from
// an item of a register file and the label rules of the reference tables,
// and holding what the user edits in the label form. The form owns 40 of
// them, one per label language; the label document turns one into the
// values of the label template. Headless: dossier requests answer to the
// message target the form hands over.

#include <QObject>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/settings/AppSetting.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"
#include "hazard/LabelRules.h"
#include "hazard/SentenceTexts.h"
#include "platform/Messages.h"

namespace ulvek {

class TBasicData;

// A company block of the label (a row of the company table).
struct TlabelCompany {
  int64_t ID = 0;
  int typ = 0;  // company kind
  RawUTF8 Name, Street, City, PSC, Stat, IC, DIC, Tel, web, email, info;
  bool Logo = false;
  // The item's own producer (or supplier) row, not a company of the label
  // companies: ID is then a producer row's id.
  bool FromItem = false;
};

struct TLabelFont {
  RawUTF8 name;
  int Size = -1;  // -1: the template's own size
};

// The size categories; the category is the index of the form's size list.
enum TEtkSize { etk3 = 0, etk50 = 1, etk500 = 2, etk500plus = 3, etkMulti = 4 };

struct TLabelSize {
  TLabelFont Headerfont;
  TLabelFont TextFont;
  RawUTF8 Typ;      // "ETKR" and the category
  int etkSize = 0;  // the category, 0 to 7
  int width = 0;    // millimetres
  int height = 0;
  int imgsize = 0;     // edge of the pictogram square
  int isdiagonal = 0;  // bounding size of the pictogram diamond
};

// The label texts of one language: "typ" -> "t" of every label row.
struct TLDLabel {
  nlohmann::ordered_json Data = nlohmann::ordered_json::object();
  RawUTF8 TIS;
  RawUTF8 Lang;
};
using TLDLabelData = std::vector<TLDLabel>;

// The settings a label starts with when none are stored.
TLabelSetup DefaultLabelSetup();
// The program-wide label settings (the application settings' copy, else the defaults).
TLabelSetup ProgramLabelSetup();
// The program's language (the data language of the session).
RawUTF8 LabelProgramLanguage();

// Appends the texts of a language unless they are there; true when it appended.
bool EnsureLDLabel(TLDLabelData& texts, const RawUTF8& language);
int IndexOfLDLabel(const TLDLabelData& texts, const RawUTF8& language);
// The category of a quantity (below 4: 0, up to 50: 1, up to 500: 2, else 3),
// then its size rule.
void LabelSizeCategory(TLabelSize& size, int64_t quantity);
int LabelQuantityCategory(int64_t quantity);
// The size rule "ETKR"+n of the current language.
void LoadLabelRules(TLabelSize& size, int category);
void LoadLabelCompany(TlabelCompany& company, int64_t id);
// The company the item names: its producer, else its supplier (producer
// rows); cleared when it names none.
void LoadItemCompany(TlabelCompany& company, const nlohmann::ordered_json& item);
// The id under which the label keeps its company (0 for the item's own).
int64_t LabelCompanyRef(const TlabelCompany& company);

// Label JSON of the parts (used by the label JSON and the label document).
nlohmann::ordered_json LabelFontToJSON(const TLabelFont& font);
nlohmann::ordered_json LabelSizeToJSON(const TLabelSize& size);
nlohmann::ordered_json LabelCompanyToJSON(const TlabelCompany& company);

class TLabelData : public QObject {
 public:
  // Loads label 0 from the item of the data set.
  TLabelData(QObject* owner, int64_t itemId, TBasicData* itemData, TMessageTargetPtr window = {});
  // A copy of the source (without composition, batch and UFI).
  static TLabelData* CreateCopy(QObject* owner, bool active, const TLabelData& source);

  void LoadFromItem(int64_t itemId);
  bool SetLanguage(const RawUTF8& language);
  void SetProducerID(int64_t id);
  void SetDistributorID(int64_t id);
  void SetVolume(const RawUTF8& text);
  void RebuildComposition();
  bool SetComponentDossier(const RawUTF8& dossier, const RawUTF8& study, int64_t rowId, int64_t substanceId);
  RawUTF8 ComponentText(const TItemInfoRecord& component) const;
  bool ComponentShown(const TItemInfoRecord& component) const;
  bool LoadFromJSON(const RawUTF8& text);
  RawUTF8 SaveToJSON() const;

  // The texts of the label's language (nullptr when it has none).
  const TLDLabel* Texts() const;
  // A label text of the language: "null" when missing (emptyWhenMissing: empty).
  RawUTF8 LabelText(const RawUTF8& key, bool emptyWhenMissing = false) const;
  // A value of the item document as text ("null" when missing).
  RawUTF8 ItemText(const char* key) const;

  // --- fields ---
  TMessageTargetPtr Window;  // where dossier answers go
  nlohmann::ordered_json ItemRecord;
  bool Active = false;
  bool IsLatka = false;
  bool Professional = false;
  bool IsGas = false;
  TBasicData* ItemData = nullptr;
  TLDLabelData LabelTexts;
  TlabelCompany Distributor;
  TlabelCompany Producer;
  int64_t ID = 0;
  TADRInfo ADR;
  TItemInfoRecords Components;
  RawUTF8 Language;
  THGHSInfo HazardInfo;
  TTexts GHS;
  RawUTF8 ProductCode;
  RawUTF8 Name;
  RawUTF8 VolumeLabel;
  RawUTF8 Contains;
  RawUTF8 Volume;
  RawUTF8 Note;
  int64_t VolumeValue = 0;
  RawUTF8 Slozeni;
  RawUTF8 Sarze;
  RawUTF8 UFI;
  THPSentences H;
  THPSentences P;
  THPSentences D;
  TLabelSize LabelSize;
  TLabelSetup Setting;

 private:
  explicit TLabelData(QObject* owner);
  void ReadItemFlags();
  TTexts euhCodes_;  // the EUH codes split from the item's H codes
};

}  // namespace ulvek
