#pragma once
// The harmonised (Annex VI) and dossier classification of a substance, and
// the transport record of an ADR code: what the composition records, the
// grids and the reports read of them.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/DataSets.h"
#include "data/text/TextContext.h"

namespace ulvek {

// --- Annex VI ---

// The Annex VI rows of one index number, in parallel lists (entry k of every
// list belongs to row k).
struct TAnnexInfo {
  RawUTF8 i;                               // the index number the rows were loaded for
  TTexts classno;                          // hazard-class id
  TTexts h;                                // H code
  TTexts hlabel;                           // H code used on the label
  TTexts haddon;                           // additional label code
  std::vector<int> m;                      // M-factor, 0 for none
  std::vector<double> l_limit;             // lower concentration limit in %
  std::vector<double> h_limit;             // upper concentration limit in %
  std::vector<std::array<double, 5>> ate;  // oral, dermal, gas, vapour, dust
  TTexts sclt;                             // specific concentration limit as stored
  TTexts o;                                // organ code
  TTexts otext;                            // organ text
  TTexts note;                             // note marks as stored
  std::vector<bool> scl;                   // the row carries a specific concentration limit
};

// Clears the record and loads the Annex VI rows of an index number, in
// hazard-class order.
void LoadAnnexInfoByIndex(TAnnexInfo& info, const RawUTF8& indexNumber);
inline void LoadAnnexEntries(TAnnexInfo& info, const RawUTF8& indexNumber) { LoadAnnexInfoByIndex(info, indexNumber); }
bool HasAnnexEntries(const TAnnexInfo& info);
void ClearAnnexInfo(TAnnexInfo& info);
// Each row's class text with " [M %]" and " [SCL % - %]"; a non-zero flag
// adds ", " and the row's H code.
RawUTF8 AnnexInfoText(const TAnnexInfo& info, int flag);
// The pictogram codes of the rows' H codes (those shown on the label).
TTexts AnnexInfoSymbols(const TAnnexInfo& info);
// Removes the rows without a specific limit of the classes that also have a
// row with one (the general row is superseded there).
void RemoveSupersededAnnexRows(TAnnexInfo& info);
// The rows with a class as a JSON array of [class, M-factor, low, high].
RawUTF8 AnnexClassJSON(const TAnnexInfo& info);
// The H codes as a JSON array text, or joined with ", ".
RawUTF8 AnnexHCodesText(const TAnnexInfo& info, bool asJSON);
// The first positive acute-toxicity estimate of a row as an HTML line in
// the formats given; empty when there is none or no such row.
RawUTF8 AnnexATEText(const TAnnexInfo& info, int row, const TFormatSettings& formats);

// --- constant tables ---

// The label patterns of the acute-toxicity estimates (HTML, "%" is the
// value), by route: oral, dermal, gas, vapour, dust.
inline constexpr std::array<const char*, 5> AteLabelPatterns = {
    "ATE oral&nbsp;&nbsp;&nbsp;&nbsp; % mg/kg", "ATE dermal&nbsp;% mg/kg", "ATE inhal(g)&nbsp;&nbsp;% mg/L",
    "ATE inhal(v)&nbsp;&nbsp;% mg/L", "ATE inhal(d)&nbsp;&nbsp;% mg/L"};
// The acute-toxicity H codes of the oral, dermal and inhalation routes.
inline constexpr std::array<std::array<const char*, 3>, 3> AcuteToxRouteCodes = {{
    {"H300", "H301", "H302"},
    {"H310", "H311", "H312"},
    {"H330", "H331", "H332"},
}};
// The groups of the extra pictures (CMR, sensitisers, PBT), tested in this
// order: a code belongs to a group when its list text contains it.
struct THazardGroup {
  const char* Picture;  // the picture resource
  const char* Text;
  const char* Codes;  // the list text
};
inline constexpr std::array<THazardGroup, 6> HazardGroups = {{
    {"PCC", "Carcinogenic", R"({"H350","H350i"})"},
    {"PCM", "Mutagenic", R"({"H340","H341"})"},
    {"PCR", "Toxic to reproduction",
     R"({"H361","H360Df","H360Fd","H361d","H361fd","H360","H360FD","H360D","H360F","H361f"})"},
    {"PCSS", "Skin sensitiser", R"({"H317"})"},
    {"PCSR", "Respiratory sensitiser", R"({"H334"})"},
    {"PCPBT", "Persistent, Bioaccumulative and toxic", R"({"XXX"})"},
}};

// --- dossiers ---

// One result entry of a study: the first and the second item of a result pair.
struct TDossierResult {
  RawUTF8 key;
  RawUTF8 value;
};
using TDossierStudyResult = TDossierResult;

struct TDossierStudy {
  RawUTF8 typ;
  RawUTF8 name, purposeflag, studyresulttype;
  int reliability = 0, reference_year = 0, oecd = 0;
  RawUTF8 organism, sex, route;
  std::vector<TDossierResult> result;
  RawUTF8 appl_cl, url;
  int64_t iid = 0;
};
using TDossierStudies = std::vector<TDossierStudy>;

// The 18 DNEL and 9 PNEC keys, in their stored order.
inline constexpr std::array<const char*, 18> DnelKeys = {"dnwssc", "dnwisc", "dnwslc", "dnwilc", "dnwssa", "dnwisa",
                                                         "dnwsla", "dnwila", "dnussc", "dnuisc", "dnupsc", "dnuslc",
                                                         "dnuilc", "dnussa", "dnuisa", "dnusla", "dnuila", "dnupla"};
inline constexpr std::array<const char*, 9> PnecKeys = {"pnfw",  "pnir",   "pnsfw",  "pnmw", "pnmws",
                                                        "pnstp", "pnsoil", "pnoral", "pnair"};
// The DNEL and PNEC kinds (members in the order of DnelKeys / PnecKeys).
enum TDnel : int {
  dnwssc,
  dnwisc,
  dnwslc,
  dnwilc,
  dnwssa,
  dnwisa,
  dnwsla,
  dnwila,
  dnussc,
  dnuisc,
  dnupsc,
  dnuslc,
  dnuilc,
  dnussa,
  dnuisa,
  dnusla,
  dnuila,
  dnupla
};
enum TPnec : int { pnfw, pnir, pnsfw, pnmw, pnmws, pnstp, pnsoil, pnoral, pnair };
// A fixed number of texts, kept off the record until one is written: most
// dossiers carry none, and a composition holds two dossiers per component.
template <size_t N>
class TSparseTexts {
 public:
  TSparseTexts() = default;
  TSparseTexts(const TSparseTexts& other)
      : texts_(other.texts_ ? std::make_unique<TTextArray>(*other.texts_) : nullptr) {}
  TSparseTexts(TSparseTexts&&) noexcept = default;
  TSparseTexts& operator=(const TSparseTexts& other) {
    if (this != &other) texts_ = other.texts_ ? std::make_unique<TTextArray>(*other.texts_) : nullptr;
    return *this;
  }
  TSparseTexts& operator=(TSparseTexts&&) noexcept = default;

  static constexpr size_t size() { return N; }
  RawUTF8& operator[](size_t k) { return Texts()[k]; }
  const RawUTF8& operator[](size_t k) const { return Shown()[k]; }
  const RawUTF8* begin() const { return Shown().data(); }
  const RawUTF8* end() const { return Shown().data() + N; }
  RawUTF8* begin() { return Texts().data(); }
  RawUTF8* end() { return Texts().data() + N; }

 private:
  using TTextArray = std::array<RawUTF8, N>;
  TTextArray& Texts() {
    if (!texts_) texts_ = std::make_unique<TTextArray>();
    return *texts_;
  }
  const TTextArray& Shown() const {
    static const TTextArray none;
    return texts_ ? *texts_ : none;
  }
  std::unique_ptr<TTextArray> texts_;
};
using TDnelArray = TSparseTexts<18>;  // indexed by TDnel
using TPnecArray = TSparseTexts<9>;   // indexed by TPnec
// The DNEL kinds in the order of the DNEL grid.
inline constexpr std::array<const char*, 18> DnelDisplayOrder = {
    "dnwisc", "dnwisa", "dnwilc", "dnwila", "dnwssc", "dnwssa", "dnwslc", "dnwsla", "dnuisc",
    "dnuisa", "dnuilc", "dnuila", "dnussc", "dnussa", "dnuslc", "dnusla", "dnupsc", "dnupla"};
// The standard study types; 0..9 human health, 10..17 environment.
inline constexpr std::array<const char*, 18> StudyTypes = {"oral",
                                                           "dermal",
                                                           "inhalation",
                                                           "Eye Irritation",
                                                           "Skin Irritation",
                                                           "Skin sensitation",
                                                           "RE",
                                                           "Carcinogenicity",
                                                           "Mutagenity",
                                                           "Toxic reproduction",
                                                           "fish",
                                                           "invertebrates",
                                                           "algae",
                                                           "SE",
                                                           "asptox",
                                                           "Biotic degradation",
                                                           "BCF",
                                                           "log Kow"};

// One substance dossier; classification rows in parallel lists (cl, h, m,
// scllow, sclhigh, scl).
struct TDossierInfo {
  int64_t eccsid = 0;
  int64_t rid = 0;
  RawUTF8 json;
  RawUTF8 t4;
  RawUTF8 color;
  RawUTF8 danger;
  RawUTF8 regno;
  TTexts rclass;
  TTexts cl;
  TTexts h;
  TTexts p;
  TTexts note;
  std::vector<int> m;
  std::vector<double> scllow;
  std::vector<double> sclhigh;
  int state = 0;
  RawUTF8 ph;
  std::vector<bool> scl;
  std::array<double, 5> ate{};
  TSparseTexts<5> pref;
  bool atoxunknown = false;
  RawUTF8 date;
  TDnelArray dnel;
  TPnecArray pnec;
  int class_self_cnt = 0;
  int class_cnt = 0;
  int class_warning = 0;
  RawUTF8 url;
  TDossierStudies studies;
  TTexts studytypes;
  int a = 0;
};

// The classification rows as [class, M-factor, low, high] arrays; with
// skipEmpty rows without a class id are left out.
RawUTF8 DossierClassJSON(const TDossierInfo& info, bool skipEmpty = false);
// The summary document of a dossier (its data document): ATE, PNEC, DNEL
// (in the grid's order when asked), classes, H and P codes as JSON array
// texts, with the substance's texts.
RawUTF8 BuildDossierSummaryJSON(const TDossierInfo& info, bool displayOrder);

// Loads the stored dossier of a substance from the catalogue info table: by
// its catalogue id, or with eccsid -1 by the info row's id. False when both
// ids are -1 or there is no row (the record then keeps its content).
bool LoadDossierInfo(TDossierInfo& info, int64_t eccsid, int64_t rowId = -1);
// Fills the record from a received dossier ("Dossier" and "Study" parts).
void ParseDossierJSON(TDossierInfo& info, const RawUTF8& dossier, const RawUTF8& study, int64_t substanceID);
// Clears the record and reads classification rows [class, M, low, high].
void ParseDossierClasses(TDossierInfo& info, const RawUTF8& rows);
// Distributes the H codes over the classification rows.
void AssignDossierHCodes(TDossierInfo& info);
// Orders the classification rows by hazard-class order.
void SortDossierClasses(TDossierInfo& info);
bool DossierHasData(const TDossierInfo& info);
void ClearDossierInfo(TDossierInfo& info);
// Per row the class text, " [M %]", " [SCL % - %]" (in the formats given)
// and with withH ", " and its H code.
RawUTF8 DossierClassText(const TDossierInfo& info, const TFormatSettings& formats, bool withH = false);
// A JSON array, or a list separated by ";" or ",", blanks removed, empty items dropped.
TTexts SplitCodeList(const RawUTF8& text);
inline RawUTF8 DossierClassJSONFilled(const TDossierInfo& info) { return DossierClassJSON(info, true); }

// Whether one of the PNEC (DNEL) texts from first to last (inclusive) is
// not empty; false when last < first.
bool DossierHasPNEC(const TDossierInfo& info, TPnec first, TPnec last);
bool DossierHasDNEL(const TDossierInfo& info, TDnel first, TDnel last);
bool DossierHasStudyType(const TDossierInfo& info, const RawUTF8& typ);
// Whether the dossier's first study type is a human-health one (health), or
// its last one an environmental one; false without study types.
bool DossierHasStudyGroup(const TDossierInfo& info, bool health);
// Whether a study type is of the group; a type the study-type table does
// not hold counts as a human-health type. False without study types.
bool IsStudyTypeInGroup(const TDossierInfo& info, const RawUTF8& typ, bool health);
// The position of a study type in StudyTypes, -1 when it is none of them.
int StudyTypeIndex(std::string_view typ);
// The H codes as a JSON array text, or joined with ", ".
RawUTF8 DossierHCodesText(const TDossierInfo& info, bool asJSON);
// The texts of the classes not used for the mixture calculation.
RawUTF8 DossierRClassText(const TDossierInfo& info);
// The P codes in the groups 200-299, 300-399, 400-499 and 500-599, each
// joined with ", "; other codes are dropped, empty groups left out.
TTexts GroupPCodes(const TDossierInfo& info);
// The acute-toxicity lines (HTML, joined with "<br>") of the dossier's
// estimates that the acute-toxicity codes among the H codes ask for.
RawUTF8 ATETextsForHCodes(const TDossierInfo& info, const RawUTF8& hCodes, const TFormatSettings& formats);
// The pictogram codes of the classification rows (none without data).
TTexts DossierSymbols(const TDossierInfo& info);
// One extra picture with its text.
struct TNamedPicture {
  RawUTF8 Name;  // the picture resource
  RawUTF8 Text;
  bool operator==(const TNamedPicture&) const = default;
};
// The pictures of the CMR, sensitiser and PBT groups of the H codes, each once.
void DossierCmrPictures(const TDossierInfo& info, std::vector<TNamedPicture>& list);
// The note marks (of the dossier-note table) found among the blank-separated
// words of the notes, each as a JSON string, in order (repeats stay).
TTexts NoteMarksJSON(const TTexts& notes);

// The ids of the class table in hazard-class order (by its "cl" column).
std::vector<int64_t> HazardClassOrder();

// --- transport ---

struct TIATA {
  RawUTF8 un, text, qtyltd, lq, pkg, upsmaxqty, cargo, cargomax, eq, cbz, erg, ObSkupina;
  int cmr = 0;
  bool joinItems = false;
  bool valid = false;
};

struct TIMDG {
  RawUTF8 un, text, sr, pkgi, pkgs, ibci, ibco, ems, ObSkupina, tankimo, tankun, sh, eq, lq, sg, cbz;
  int cmr = 0;
  bool joinItems = false;
  bool valid = false;
};

// The transport record of an ADR code.
struct TADRInfo {
  RawUTF8 id;   // the ADR code (id of the ADR row)
  RawUTF8 tag;  // a mark the caller gives the record
  RawUTF8 UN, DngCode, ADRName, Note, Tunel, z_u, ADRClass, KlasKod, P_B, ObSkupina, lq1, lq2, lq2val;
  RawUTF8 cbz, cbzmain, cbzother;
  bool isFish = false;     // the environmentally-hazardous mark is needed
  bool joinItems = false;  // the components' technical names join the name
  TIATA iata;
  TIMDG imdg;
  int cmr = 0;
  RawUTF8 ic_n, ic_nebezpeci, PLimitKat, PLimitAmmount;
};
using TADRInfos = std::vector<TADRInfo>;

void ClearADRInfo(TADRInfo& info);
// Fills the record of an ADR code from the ADR, IATA and IMDG tables, or,
// for another language than the current one or when asked (remote), from
// the central server's answer; the unit, quantity and H codes (JSON array)
// decide the environmental mark.
void GetADRInfo(TADRInfo& info, const RawUTF8& code, const RawUTF8& unit = {}, double quantity = 0,
                const RawUTF8& hCodes = {}, const RawUTF8& language = {}, bool remote = false);
// From the item row's "adr", "baleni", "jn" and "h" (tables, or the server for another language).
void GetItemADRInfo(TADRInfo& info, LoadData list, int64_t rowId);
void GetItemADRInfo(TADRInfo& info, LoadData list, const RawUTF8& language, int64_t rowId);
// The air and sea parts from a document, or from their tables without one.
void ReadIATA(TADRInfo& info, const nlohmann::ordered_json* document);
void ReadIMDG(TADRInfo& info, const nlohmann::ordered_json* document);
// Whether the environmentally-hazardous mark is needed.
bool CheckADRFish(const TADRInfo& info, const RawUTF8& unit, const RawUTF8& hCodes, double quantity);
// The image names of the record's danger labels (with the environment mark when asked or due).
TTexts GetADRImages(const TADRInfo& info, bool addEnvironment);
// "UN %s, %s,LQ1 %s, LQ2 %s"; empty without a UN number.
RawUTF8 FormatADRLine(const TADRInfo& info);

}  // namespace ulvek
