#pragma once
// What the substance editor shows of a substance's dossier and harmonised
// classification, built without windows: the study tabs of a dossier, the
// HTML of the study viewer and of the overview page (with the pictograms it
// names), and the classification rows of the class pick list. Every text
// from the central server is escaped before it enters a page, and a link
// keeps only an http or https address.

#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

// --- HTML ---

// "&", "<", ">" and both quotes as entities (a CR LF pair as a line break).
RawUTF8 HtmlText(std::string_view text);
// Whether the address is an http or https link.
bool IsWebLink(std::string_view url);
// The address escaped for an attribute when it is a web link, else empty.
RawUTF8 SafeHref(std::string_view url);
// The page frame of the editor's viewers around a style and a body.
RawUTF8 EditorHtmlPage(std::string_view style, std::string_view body);
inline constexpr const char* kOverviewStyle =
    ".tr{margin-left:170px;display:inline;} caption,th {text-align: left;} .trow{width:49%;vertical-align:top} "
    ".fgh{color:#758480} .fsmall{font-size:11px}.t30{width:29%;vertical-align:top}.t20{width:20%;vertical-align:top}";
inline constexpr const char* kHtmlSpacer = "<div style=\"height:10px;font-size:1px;\">&nbsp;</div>";

// --- study tabs ---

// The study categories of the toxicology page (tabs 0 to 4) and the
// ecotoxicology page (5).
enum TStudyCategory : int { scAcuteTox, scIrritation, scCmr, scStotRe, scDnel, scEcotox };
inline constexpr std::array<const char*, 5> StudyCategoryCaptions = {"Acute Tox", "Irritation / Corrosion", "CMR",
                                                                     "Stot RE", "DNEL"};
// The sections a sub-tab stands for besides the study kinds 0..17.
inline constexpr int kPnecSection = 50;
inline constexpr int kDnelSection = 100;
inline constexpr int kStotReOral = 600, kStotReDermal = 601, kStotReInhalation = 602;

struct TStudyTab {
  RawUTF8 Caption;
  int Tag = -1;
  bool operator==(const TStudyTab&) const = default;
};
// The category of a study kind on the toxicology page.
int StudyCategoryOfKind(int kind);
// The kind (index in StudyTypes) of the first study of the group, -1 when none.
int FirstStudyKind(const TDossierInfo& info, bool health);
// The sub-tabs of a category: one per study of a kind in the category's
// range, in study order (a kind twice gives two tabs); the routes of the
// repeated-dose studies for Stot RE; the ecotoxicological kinds and, with a
// PNEC value, "PNEC" for the ecotoxicology page.
std::vector<TStudyTab> StudySubTabsFor(const TDossierInfo& info, int category);
// Whether a study's route belongs to a Stot RE sub-tab (600, 601, 602).
bool StudyRouteMatches(std::string_view route, int routeTag);

// The viewer page of a study: its text (escaped) under the text heading and,
// for a study of a route kind with an estimate, the estimate.
RawUTF8 StudyViewerHtml(const TDossierInfo& info, int studyIndex, const RawUTF8& textHeading,
                        const RawUTF8& ateHeading, const TFormatSettings& formats);
// The page of a category without studies.
RawUTF8 NoStudyDataHtml(const RawUTF8& text);
// The acute-toxicity estimate of a route kind (0 oral, 1 dermal, 2
// inhalation: the first of gas, vapour, dust), 0 when none.
double StudyRouteEstimate(const TDossierInfo& info, int kind);

// --- classification pick ---

// The classification rows [class, M-factor, SCL low, SCL high] of the rows
// of the class pick list (their "cl", "m", "sllow", "slhigh"), built as JSON
// values: an empty class becomes 0, an empty or unreadable number 0; the
// rows' "h" codes are appended to hCodes.
nlohmann::ordered_json ClassPickRows(const std::vector<nlohmann::ordered_json>& rows, TTexts& hCodes);

// --- overview page ---

struct TSubstanceOverviewTexts {
  std::vector<RawUTF8> Info;     // the translator array "eccsinfotxt"
  RawUTF8 InventoryHeading;      // its "v2" element 0
  RawUTF8 NotesHeading;          // caption of the dossier notes' column
  RawUTF8 ClassHeading;          // title of the class table
  RawUTF8 ColorCaption, StateCaption, IndexCaption, RegCaption;
  RawUTF8 PHeading;              // "btn_p"
  RawUTF8 LinkColor = "#0563C1";
  RawUTF8 Element(size_t n) const { return n < Info.size() ? Info[n] : RawUTF8(); }
};
struct TSubstanceOverviewInput {
  const TAnnexInfo* Annex = nullptr;
  const TDossierInfo* Dossier = nullptr;
  bool AnnexMark = false, DossierMark = false, InventoryMark = false;
  TSubstanceOverviewTexts Texts;
  TFormatSettings Formats;
  // The text of a dossier note code ("Note 1"), empty when there is none;
  // none given: the dossier-note table.
  std::function<RawUTF8(const RawUTF8& code)> NoteText;
  // The name of a physical state, empty when there is none; none given: the state table.
  std::function<RawUTF8(int state)> StateText;
};
struct TSubstanceOverview {
  RawUTF8 Html;
  TTexts AnnexPictograms;    // drawn first
  TTexts DossierPictograms;  // the dossier's not among the Annex ones
  std::vector<TNamedPicture> Markers;
};
TSubstanceOverview BuildSubstanceOverview(const TSubstanceOverviewInput& in);
// The texts of the page from the translator and the column captions.
TSubstanceOverviewTexts LoadSubstanceOverviewTexts();
// The translator array of a key (its "v"), empty when none.
std::vector<RawUTF8> TranslatorArrayTexts(const RawUTF8& key, const char* member = "v");

}  // namespace ulvek
