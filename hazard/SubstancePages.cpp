/*
 * Turns a substance's dossier and harmonised classification records into study tabs, JSON pick
 * rows and finished HTML pages. The tab functions translate the study type texts into kind numbers
 * with StudyTypeIndex and group those by fixed number ranges. The overview page is built by
 * TOverviewWriter, whose row writers return HTML and at the same time collect notes and flags, so
 * the notes table and the footnote can only be written after the class rows.
 * BuildSubstanceOverview fills in empty records for null pointers before it creates the writer,
 * and works out the pictograms separately from the page. Plain text passes through HtmlText where
 * it enters a page, while EditorHtmlPage and Fill insert what they get as it is.
 */
#include "hazard/SubstancePages.h"

#include <algorithm>
#include <cctype>

#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/HazardChecks.h"
#include "server/DataKeys.h"

namespace ulvek {

using json = nlohmann::ordered_json;

// --- HTML ---

RawUTF8 HtmlText(std::string_view text) {
  // The text passes through QString, so bytes that are no valid UTF-8 come out as replacement
  // characters.
  return QToUtf8(HTMLEscape(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

bool IsWebLink(std::string_view url) {
  const auto starts = [&](std::string_view prefix) {
    // The prefixes are given in lower case, because only the character of the address is lowered
    // before the comparison.
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // no blanks or controls inside an address
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The raw address is tested and only then escaped; a rejected one becomes empty, which Build takes
// as the sign to write the caption without a link.
RawUTF8 SafeHref(std::string_view url) { return IsWebLink(url) ? HtmlText(url) : RawUTF8(); }

// Style and body go in unescaped because they are markup; callers escape plain text before they
// pass it.
RawUTF8 EditorHtmlPage(std::string_view style, std::string_view body) {
  RawUTF8 page = "<!DOCTYPE html><html><head> <meta charset=\"UTF-8\"><style>";
  page += style;
  page += "</style></head><body style=\"font-family:calibri;\">";
  page += body;
  page += "</body></html>";
  return page;
}

// --- study tabs ---

int StudyCategoryOfKind(int kind) {
  // Kinds outside 0 to 9, including -1 and the ecotoxicological ones, fall through to scAcuteTox,
  // so this function never returns scEcotox.
  if (kind >= 0 && kind <= 2) return scAcuteTox;
  if (kind >= 3 && kind <= 5) return scIrritation;
  if (kind == 6) return scStotRe;
  if (kind >= 7 && kind <= 9) return scCmr;
  return scAcuteTox;
}

namespace {

// scStotRe and scDnel give false here: the Stot RE tabs are made from study routes instead of
// kinds, and DNEL gets no tab from a study.
bool KindInCategory(int kind, int category) {
  switch (category) {
    case scAcuteTox: return kind >= 0 && kind <= 2;
    case scIrritation: return kind >= 3 && kind <= 5;
    case scCmr: return kind >= 7 && kind <= 9;
    // The range has a gap: kinds 13 and 14 belong to no category and so never get a tab.
    case scEcotox: return (kind >= 10 && kind <= 12) || (kind >= 15 && kind <= 17);
    default: return false;
  }
}

// The kind must be a valid index into StudyTypes and its text must not be empty, since the first
// character is overwritten. The caption ends with a blank, unlike the route and PNEC captions.
RawUTF8 KindCaption(int kind) {
  RawUTF8 caption = StudyTypes[static_cast<size_t>(kind)];
  caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
  return caption + " ";
}

RawUTF8 LowerText(std::string_view text) {
  RawUTF8 out(text);
  // The cast to unsigned char is required, as tolower is undefined for the negative values a plain
  // char can have in UTF-8 text.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The order here is the order of the Stot RE tabs. The words are searched for inside the lowered
// route text, so they must be lower case; the stem "inhal" finds "Inhalation" as well as
// "inhalative".
constexpr std::array<std::pair<int, const char*>, 3> kStotReRoutes = {
    {{kStotReOral, "oral"}, {kStotReDermal, "dermal"}, {kStotReInhalation, "inhal"}}};

}  // namespace

// Kinds below 10 are the health group, the others the ecotoxicological one. With studies of kinds
// 12 and 3 in that order, health gives 3 and the other group gives 12.
int FirstStudyKind(const TDossierInfo& info, bool health) {
  for (const TDossierStudy& s : info.studies) {
    const int kind = StudyTypeIndex(s.typ);
    // An unknown type has index -1 and would otherwise pass the "below 10" test as a health study.
    if (kind < 0) continue;
    if ((kind < 10) == health) return kind;
  }
  return -1;
}

// "Oral: gavage" matches tag 600. A route text that names two routes matches both tags, and an
// unknown tag matches nothing.
bool StudyRouteMatches(std::string_view route, int routeTag) {
  const RawUTF8 lower = LowerText(route);
  for (const auto& [tag, word] : kStotReRoutes)
    if (tag == routeTag) return lower.find(word) != RawUTF8::npos;
  return false;
}

// Stot RE gets at most one tab per route however many studies share it, whereas the other
// categories get one tab per study. A repeated-dose study whose route matches none of the words
// appears under no tab.
std::vector<TStudyTab> StudySubTabsFor(const TDossierInfo& info, int category) {
  std::vector<TStudyTab> tabs;
  if (category == scStotRe) {
    for (const auto& [tag, word] : kStotReRoutes) {
      const bool any = std::any_of(info.studies.begin(), info.studies.end(), [&, tag = tag](const TDossierStudy& s) {
        return StudyTypeIndex(s.typ) == 6 && StudyRouteMatches(s.route, tag);
      });
      if (!any) continue;
      // The string_view makes this a comparison of characters; two plain char pointers would be
      // compared by address. The search stem is replaced by a full word for display.
      RawUTF8 caption = word == std::string_view("inhal") ? RawUTF8("Inhalation") : RawUTF8(word);
      caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
      tabs.push_back({caption, tag});
    }
    return tabs;
  }
  for (const TDossierStudy& s : info.studies) {
    const int kind = StudyTypeIndex(s.typ);
    // The test for a negative kind also protects KindCaption, which uses the kind as an index.
    if (kind >= 0 && KindInCategory(kind, category)) tabs.push_back({KindCaption(kind), kind});
  }
  // The tag 50 lies outside the kinds 0 to 17, so it cannot be mistaken for a study.
  if (category == scEcotox && DossierHasPNEC(info, pnfw, pnair)) tabs.push_back({"PNEC", kPnecSection});
  return tabs;
}

// Kinds 0 and 1 index the estimates directly, while kind 2 covers the slots 2 to 4 and takes the
// first positive one: with 0, 3 and 0.5 there it gives 3. Kinds 0 and 1 return the stored value
// unchecked, so callers test for a positive result.
double StudyRouteEstimate(const TDossierInfo& info, int kind) {
  if (kind == 0 || kind == 1) return info.ate[static_cast<size_t>(kind)];
  if (kind == 2)
    for (size_t a = 2; a < 5; ++a)
      if (info.ate[a] > 0) return info.ate[a];
  return 0;
}

// An index out of range, such as -1 for no selection, gives a valid page with an empty body.
RawUTF8 StudyViewerHtml(const TDossierInfo& info, int studyIndex, const RawUTF8& textHeading,
                        const RawUTF8& ateHeading, const TFormatSettings& formats) {
  RawUTF8 body;
  if (studyIndex >= 0 && static_cast<size_t>(studyIndex) < info.studies.size()) {
    const TDossierStudy& study = info.studies[static_cast<size_t>(studyIndex)];
    // the applicant's conclusion is the study's text
    if (!TrimUTF8(study.appl_cl).empty()) {
      body += "<div style=\"font-size:12px\"><b>" + HtmlText(textHeading) + "</b></div>";
      body += "<div style=\"font-size:12px\">" + HtmlText(study.appl_cl) + "</div>";
    }
    const int kind = StudyTypeIndex(study.typ);
    // The estimate belongs to the dossier and the route, not to the single study, so two studies
    // of one kind show the same value.
    const double ate = kind >= 0 && kind <= 2 ? StudyRouteEstimate(info, kind) : 0;
    if (ate > 0) {
      body += kHtmlSpacer;
      body += "<div style=\"font-size:12px\"><b>" + HtmlText(ateHeading) + "</b>&nbsp;&nbsp;" +
              HtmlText(StringToUTF8Text(FloatToLocalText(ate, formats))) + "</div>";
    }
  }
  return EditorHtmlPage(kOverviewStyle, body);
}

RawUTF8 NoStudyDataHtml(const RawUTF8& text) {
  return EditorHtmlPage(kOverviewStyle, "<div style=\"font-size:14px\"><b>" + HtmlText(text) + "</b></div>");
}

// --- classification pick ---

namespace {

// A number of a cell: numbers as they are, texts read in either decimal
// mark; anything else 0.
double PickNumber(const json* v) {
  // A missing cell, null, a boolean or an array gives 0. The comma is turned into a point first,
  // so "0,5" reads as 0.5.
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return TextToFloatDef(ReplaceAllText(TrimUTF8(v->get<std::string>()), ",", "."), 0);
  return 0;
}

// The class id of a cell ([5], "[5]", 5, "5"); 0 when empty or unreadable.
json PickClass(const json* v) {
  // Unwraps step by step: text is parsed to a JSON value, an array is reduced to its first
  // element, and what remains is turned into an integer. The text "[5]" loses its brackets and
  // parses to 5; the array ["5"] yields the text "5", which the last test converts.
  if (!v) return 0;
  json value = *v;
  if (value.is_string()) {
    const RawUTF8 t = StripBrackets(TrimUTF8(value.get<std::string>()));
    if (t.empty()) return 0;
    // Parsed without exceptions: unreadable text comes back as a discarded value, which must be
    // caught before the type tests below.
    value = ParseJson<json>(t, nullptr, false);
    if (value.is_discarded()) return 0;
  }
  // The conditional yields a copy of the element, so the array can be overwritten by its own first
  // entry.
  if (value.is_array()) value = value.empty() ? json(0) : value[0];
  if (value.is_number_integer()) return value;
  if (value.is_number()) return static_cast<int64_t>(value.get<double>());
  if (value.is_string() && IsIntegerText(value.get<std::string>())) return TextToInt64(value.get<std::string>());
  return 0;
}

}  // namespace

// A row with cl "[5]", m "10", sllow "0,1" and no slhigh becomes [5, 10, 0.1, 0]. Rows that are no
// objects are skipped, so positions in the result can differ from those in the input.
json ClassPickRows(const std::vector<json>& rows, TTexts& hCodes) {
  json out = json::array();
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    const auto member = [&row](const char* key) { return FindMemberNoCase(row, key); };
    // The M-factor is read as a floating-point number and cut to an integer when the row is built,
    // so 10.9 becomes 10.
    const double m = PickNumber(member("m"));
    out.push_back(json::array({PickClass(member("cl")), static_cast<int64_t>(m), PickNumber(member("sllow")),
                               PickNumber(member("slhigh"))}));
    if (const json* h = member("h")) {
      // The codes may be an array or the JSON text of one; unreadable text is no array and adds
      // nothing. Codes are appended as they stand, so duplicates across rows are kept and hCodes
      // is not cleared first.
      json codes = *h;
      if (codes.is_string()) codes = ParseJson<json>(codes.get<std::string>(), nullptr, false);
      if (codes.is_array())
        for (const json& c : codes)
          if (c.is_string() && !TrimUTF8(c.get<std::string>()).empty()) hCodes.push_back(c.get<std::string>());
    }
  }
  return out;
}

// --- overview page ---

namespace {

// Must be appended directly and never go through Fill, because the percent sign of its width would
// be taken for a place to fill.
constexpr const char* kTableStart = "<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\"width:100%;\">";
// In this and the following row patterns each percent sign is a place for a value. The class
// "dummy" has no style rule of its own; it marks the left cells so that Row and Row5 can turn them
// grey by replacing the word.
constexpr const char* kHeaderRow =
    "<tr><th class=\"trow dummy\" >%</th><th></th><th class=\"trow fgh\">%</th></tr>";
constexpr const char* kValueRow =
    "<tr style=\"font-size:12px\"><td class=\"trow dummy\" >%</td><td></td><td class=\"trow fgh\">%</td></tr>";
constexpr const char* kNoteRow =
    "<tr style=\"font-size:11px\"><td class=\"trow dummy\" >%</td><td></td><td class=\"trow fgh\">%</td></tr>";
// Empty header cells that only set the column widths for kFiveRow: text and extra on either side
// of a spacer column.
constexpr const char* kFiveHead =
    "<tr><th class=\"t30\" ></th><th class=\"t20\"></th><th></th><th class=\"t30\"></th><th class=\"t20\"></th></tr>";
constexpr const char* kFiveRow =
    "<tr style=\"font-size:12px\"><td class=\"t30 dummy\" >%</td><td class=\"t20 dummy\" >%</td><td></td>"
    "<td class=\"t30 fgh\">%</td><td class=\"t20 fgh\">%</td></tr>";
constexpr const char* kNbsp = "&nbsp;";

// The template with its % places filled in order.
RawUTF8 Fill(std::string_view pattern, std::initializer_list<RawUTF8> values) {
  // Inserted values are not scanned again, so a percent sign inside a concentration limit stays as
  // it is. Places beyond the given values keep their percent sign, and surplus values are dropped.
  RawUTF8 out;
  auto it = values.begin();
  for (char c : pattern) {
    if (c == '%' && it != values.end()) out += *it++;
    else out += c;
  }
  return out;
}

RawUTF8 OrNbsp(const RawUTF8& text) { return text.empty() ? RawUTF8(kNbsp) : text; }

RawUTF8 Heading(const RawUTF8& text, bool small = false) {
  return RawUTF8(small ? "<div class=\"fsmall\">" : "<div>") + "<b>" + HtmlText(text) + "</b></div>";
}

// Both members hold plain text; Notes escapes them when it writes the cells.
struct TNote {
  RawUTF8 Code, Text;
};

// Receives the code as ResolveNoteTexts builds it, so the mark column is searched for "Note 1" and
// not for "1". A failed query and a missing row both give an empty text.
RawUTF8 TableNoteText(const RawUTF8& code) {
  auto rows = QuietSelect(ldDossierNote, {"mark"}, "", qfLimit1, {"t"}, {code});
  return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, "t")) : RawUTF8();
}

RawUTF8 TableStateText(int state) {
  auto rows = QuietSelect(ldState, {"sid"}, "", qfLimit1, {"t"}, {std::to_string(state)});
  return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, "t")) : RawUTF8();
}

// Writes one page. Build appends to the note lists and sets the flags without resetting them, so
// each page needs its own writer. The input is held by reference and must outlive the writer, and
// its Annex and Dossier pointers must not be null.
class TOverviewWriter {
 public:
  explicit TOverviewWriter(const TSubstanceOverviewInput& in) : in_(in) {
    noteText_ = in.NoteText ? in.NoteText : TableNoteText;
    stateText_ = in.StateText ? in.StateText : TableStateText;
  }

  RawUTF8 Build() {
    const TDossierInfo& d = *in_.Dossier;
    const TAnnexInfo& a = *in_.Annex;
    const bool dossierMark = in_.DossierMark || in_.InventoryMark;
    // Class rows, registration number and physical data need real dossier data; the source caption
    // further down is also shown when only a date is known.
    const bool dossierData = dossierMark && DossierHasData(d);
    RawUTF8 dossierNotes;
    for (const RawUTF8& n : d.note) AppendSeparated(dossierNotes, n, " ");
    RawUTF8 html;
    if (dossierData) html += PhysicalData(d);
    // classification
    html += Heading(in_.Texts.ClassHeading);
    html += kTableStart;
    RawUTF8 right = kNbsp;
    if (dossierMark && (DossierHasData(d) || !d.date.empty())) {
      // When both marks are set, the dossier caption wins over the inventory heading.
      const RawUTF8 caption = in_.DossierMark ? in_.Texts.Element(4) : in_.Texts.InventoryHeading;
      // an address that is no web link gives the caption without a link
      const RawUTF8 href = SafeHref(d.url);
      right = href.empty() ? HtmlText(caption)
                           : Fill("<a href = \"%\"><font color = \"%\">%</font></a>",
                                  {href, HtmlText(in_.Texts.LinkColor), HtmlText(caption)});
      right += kNbsp;
      if (!d.date.empty()) right += "<span class = \"fgh fsmall\">(" + HtmlText(d.date) + ")</span>";
    }
    html += Row(kHeaderRow, in_.AnnexMark ? HtmlText(in_.Texts.Element(3)) : RawUTF8(kNbsp), right);
    html += Row(kValueRow,
                in_.AnnexMark ? HtmlText(in_.Texts.IndexCaption + ": " + a.i) : RawUTF8(kNbsp),
                dossierData ? HtmlText(in_.Texts.RegCaption + ": " + d.regno) : RawUTF8(kNbsp));
    const size_t annexRows = in_.AnnexMark ? a.classno.size() : 0;
    const size_t dossierRows = dossierData ? d.cl.size() : 0;
    // Annex and dossier rows are paired by position only; classes standing side by side need not
    // be the same. The longer list sets the number of rows and the shorter side is padded.
    for (size_t i = 0; i < std::max(annexRows, dossierRows); ++i) {
      RawUTF8 left, leftExtra, rightText, rightExtra;
      if (i < annexRows) AnnexRow(a, i, left, leftExtra);
      if (i < dossierRows) {
        // The notes belong to the whole dossier, so they are resolved once, with the first row; a
        // dossier without class rows lists none. Annex notes are kept per row and resolved in
        // AnnexRow.
        if (i == 0) ResolveNoteTexts(dossierNotes, dossierNoteList_);
        DossierRow(d, i, rightText, rightExtra);
      }
      // A row with an M-factor or a limit on either side needs five columns. The running table is
      // closed, the row gets a table of its own, and a new two-column table is opened so that the
      // following rows and the final closing tag still fit.
      if (!leftExtra.empty() || !rightExtra.empty()) {
        html += "</table>";
        html += kTableStart;
        html += kFiveHead;
        html += Row5(OrNbsp(left), OrNbsp(leftExtra), OrNbsp(rightText), OrNbsp(rightExtra));
        html += "</table>";
        html += kTableStart;
        html += Row(kHeaderRow, "", "");
      } else {
        html += Row(kValueRow, OrNbsp(left), OrNbsp(rightText));
      }
    }
    html += "</table>";
    // Has to follow the loop, because the row writers fill the note lists and set the two flags
    // read below.
    html += Notes();
    html += PStatements(d);
    RawUTF8 footnote;
    // The abbreviations are explained only if a row used them; with both flags set the two
    // explanations stand on one line, separated by a comma.
    if (mFlag_) footnote = "M = " + HtmlText(in_.Texts.Element(5));
    if (sclFlag_) AppendSeparated(footnote, "SCL = " + HtmlText(in_.Texts.Element(6)), ", ");
    if (!footnote.empty()) html += "<div class=\"fsmall\">* " + footnote + "</div><br>";
    return EditorHtmlPage(kOverviewStyle, html);
  }

 private:
  // A row with the Annex text left; without an Annex entry the dossier's
  // text stands on the left, grey.
  RawUTF8 Row(const char* pattern, const RawUTF8& annex, const RawUTF8& dossier) const {
    if (in_.AnnexMark) return Fill(pattern, {annex, dossier});
    return Fill(ReplaceAllText(pattern, "dummy", "fgh"), {dossier, annex});
  }
  // The same swap as in Row, moving each side's text and extra together.
  RawUTF8 Row5(const RawUTF8& a1, const RawUTF8& a2, const RawUTF8& d1, const RawUTF8& d2) const {
    if (in_.AnnexMark) return Fill(kFiveRow, {a1, a2, d1, d2});
    return Fill(ReplaceAllText(kFiveRow, "dummy", "fgh"), {d1, d2, a1, a2});
  }

  // Up to three items are placed in the order colour, pH, state, two to a row. Missing ones close
  // up: without a colour, the pH takes the first cell and the state the second.
  RawUTF8 PhysicalData(const TDossierInfo& d) {
    TTexts items;
    if (!TrimUTF8(d.color).empty()) items.push_back(HtmlText(in_.Texts.ColorCaption + ": " + d.color));
    if (!TrimUTF8(d.ph).empty()) items.push_back(HtmlText("pH: " + d.ph));
    // A negative state means none is given; 0 is a real value and is looked up.
    if (d.state >= 0)
      if (const RawUTF8 state = stateText_(d.state); !state.empty())
        items.push_back(HtmlText(in_.Texts.StateCaption + ": " + state));
    if (items.empty()) return {};
    // Both cells hold dossier data here, so the grey is removed from the right one and Fill is
    // used directly instead of Row.
    const RawUTF8 row = ReplaceAllText(kValueRow, " fgh", "");
    RawUTF8 html = Heading(in_.Texts.Element(7)) + kTableStart;
    html += Fill(row, {items[0], items.size() > 1 ? items[1] : RawUTF8(kNbsp)}) + "<br>";
    if (items.size() > 2) html += Fill(row, {items[2], kNbsp}) + "<br>";
    return html + "</table>" + kHtmlSpacer;
  }

  // Returns markup that must not be escaped again. Calling it with a positive factor also switches
  // on the M footnote.
  RawUTF8 MText(int m) {
    if (m <= 0) return {};
    mFlag_ = true;
    return "<b>M:</b> " + std::to_string(m);
  }

  // The lists of an entry are parallel, but only classno is known to reach index i; every other
  // list is checked for its length before it is read.
  void AnnexRow(const TAnnexInfo& a, size_t i, RawUTF8& text, RawUTF8& extra) {
    if (i < a.note.size()) ResolveNoteTexts(a.note[i], annexNoteList_);
    text = HtmlText(ClassText(a.classno[i]));
    if (i < a.h.size()) text += ", " + HtmlText(a.h[i]);
    // The text in otext is preferred, with o as the fallback when it is missing or empty.
    const RawUTF8 organ = i < a.otext.size() && !a.otext[i].empty() ? a.otext[i] : i < a.o.size() ? a.o[i] : "";
    if (!TrimUTF8(organ).empty()) text += " (" + HtmlText(organ) + ")";
    extra = MText(i < a.m.size() ? a.m[i] : 0);
    RawUTF8 scl;
    // The high limit is passed before the low one, the reverse of the order in ClassPickRows.
    if (i < a.scl.size() && a.scl[i])
      scl = HtmlText(FormatConcentrationLimit(i < a.h_limit.size() ? a.h_limit[i] : 0,
                                              i < a.l_limit.size() ? a.l_limit[i] : 0, in_.Formats));
    if (const RawUTF8 ate = AnnexATEText(a, static_cast<int>(i), in_.Formats); !ate.empty())
      AppendSeparated(scl, ate, ", ");
    if (!scl.empty()) {
      sclFlag_ = true;
      // Limits and estimates share one SCL entry, placed on a new line below the M-factor if there
      // is one.
      AppendSeparated(extra, "<b>SCL: </b>" + scl, "<br>");
    }
  }

  void DossierRow(const TDossierInfo& d, size_t i, RawUTF8& text, RawUTF8& extra) {
    const RawUTF8 h = i < d.h.size() ? d.h[i] : RawUTF8();
    text = HtmlText(ClassText(d.cl[i]));
    if (!h.empty()) text += ", " + HtmlText(h);
    extra = MText(i < d.m.size() ? d.m[i] : 0);
    RawUTF8 scl;
    if (i < d.scl.size() && d.scl[i])
      scl = HtmlText(FormatConcentrationLimit(i < d.sclhigh.size() ? d.sclhigh[i] : 0,
                                              i < d.scllow.size() ? d.scllow[i] : 0, in_.Formats));
    // The estimates are picked by the row's hazard code; AnnexRow picks them by row index instead.
    if (const RawUTF8 ate = ATETextsForHCodes(d, h, in_.Formats); !ate.empty()) AppendSeparated(scl, ate, ", ");
    if (!scl.empty()) {
      sclFlag_ = true;
      AppendSeparated(extra, "<b>SCL: </b>" + scl, "<br>");
    }
  }

  static RawUTF8 ClassText(const RawUTF8& classId) {
    // The class names are formatted in English whatever the current language is; the context is
    // built once and shared by all pages.
    static const TTextContext english{"EN", EnglishFormatSettings()};
    // A class that yields no text is shown by its id, with "[5]" written as 5.
    const RawUTF8 text = StringToUTF8Text(FormatDataValue(classId, "class", ldClass, {}, english));
    return text.empty() ? StripBrackets(classId) : text;
  }

  // The codes of a note text, sorted, each added once with its text when
  // the note table knows it (a one-character or numeric code as "Note " + code).
  void ResolveNoteTexts(const RawUTF8& text, std::vector<TNote>& list) {
    TTexts codes;
    for (const RawUTF8& c : SplitText(text, " "))
      if (const RawUTF8 t = TrimUTF8(c); !t.empty()) codes.push_back(t);
    // Sorting covers one call only. Codes from a later Annex row are added behind those already
    // listed, so the whole list need not be sorted.
    std::sort(codes.begin(), codes.end());
    for (RawUTF8 code : codes) {
      // The prefix must be added before the duplicate test, because the list stores the prefixed
      // form. "B 1" becomes "Note 1" and "Note B".
      if (code.size() == 1 || IsIntegerText(code)) code = "Note " + code;
      if (std::any_of(list.begin(), list.end(), [&](const TNote& n) { return n.Code == code; })) continue;
      // A code without a text is dropped silently and does not appear on the page.
      if (const RawUTF8 t = noteText_(code); !t.empty()) list.push_back({code, t});
    }
  }

  // The k-th Annex note stands beside the k-th dossier note merely to save space; the two are not
  // related.
  RawUTF8 Notes() const {
    const size_t n = std::max(annexNoteList_.size(), dossierNoteList_.size());
    if (n == 0) return {};
    const auto cell = [](const std::vector<TNote>& list, size_t k) {
      return k < list.size() ? "<i><b>" + HtmlText(list[k].Code) + "</b> - " + HtmlText(list[k].Text) + "</i>"
                             : RawUTF8(kNbsp);
    };
    RawUTF8 html = Heading(in_.Texts.NotesHeading, true) + kTableStart;
    for (size_t k = 0; k < n; ++k) html += Row(kNoteRow, cell(annexNoteList_, k), cell(dossierNoteList_, k));
    return html + "</table>";
  }

  // The statements take the dossier side with a blank Annex cell; without an Annex entry Row moves
  // them to the left.
  RawUTF8 PStatements(const TDossierInfo& d) const {
    const TTexts groups = GroupPCodes(d);
    if (groups.empty()) return {};
    RawUTF8 html = kTableStart;
    html += Row(kHeaderRow, kNbsp, HtmlText(in_.Texts.PHeading));
    for (const RawUTF8& g : groups) html += Row(kValueRow, kNbsp, HtmlText(g));
    return html + "</table>";
  }

  const TSubstanceOverviewInput& in_;
  std::function<RawUTF8(const RawUTF8&)> noteText_;
  std::function<RawUTF8(int)> stateText_;
  // Filled by AnnexRow and DossierRow, read by Notes and by the footnote at the end of Build.
  std::vector<TNote> annexNoteList_, dossierNoteList_;
  bool mFlag_ = false, sclFlag_ = false;
};

}  // namespace

TSubstanceOverview BuildSubstanceOverview(const TSubstanceOverviewInput& in) {
  // The static empty records let the writer dereference both pointers without checks. They are set
  // in a copy, so the caller's input stays unchanged.
  static const TAnnexInfo noAnnex;
  static const TDossierInfo noDossier;
  TSubstanceOverviewInput input = in;
  if (!input.Annex) input.Annex = &noAnnex;
  if (!input.Dossier) input.Dossier = &noDossier;
  TSubstanceOverview out;
  if (input.AnnexMark) out.AnnexPictograms = AnnexInfoSymbols(*input.Annex);
  if (input.DossierMark || input.InventoryMark) {
    // Only the dossier's additional pictograms are listed: with A for the Annex and A, B for the
    // dossier, the second list holds just B. Without the Annex mark the first list is empty and
    // all of the dossier's are kept.
    for (const RawUTF8& code : DossierSymbols(*input.Dossier))
      if (std::find(out.AnnexPictograms.begin(), out.AnnexPictograms.end(), code) == out.AnnexPictograms.end())
        out.DossierPictograms.push_back(code);
    DossierCmrPictures(*input.Dossier, out.Markers);
  }
  out.Html = TOverviewWriter(input).Build();
  return out;
}

// The member may be an array or the JSON text of one. A missing or unreadable member ends the loop
// in its first pass through the same test that detects the end of the array.
std::vector<RawUTF8> TranslatorArrayTexts(const RawUTF8& key, const char* member) {
  std::vector<RawUTF8> out;
  const json entry = TranslatorEntry(key, {});
  for (size_t n = 0;; ++n) {
    json items = DocGetVar(entry, member);
    if (items.is_string()) items = ParseJSONOrNull(items.get<std::string>());
    if (!items.is_array() || n >= items.size()) break;
    out.push_back(VariantToUTF8Text(items[n]));
  }
  return out;
}

TSubstanceOverviewTexts LoadSubstanceOverviewTexts() {
  TSubstanceOverviewTexts t;
  // Build picks elements 3 to 7 by position: Annex heading, dossier caption, M and SCL
  // explanations, and the physical data heading. The order of the translator array therefore
  // matters; a missing element gives an empty text.
  t.Info = TranslatorArrayTexts("eccsinfotxt");
  const std::vector<RawUTF8> v2 = TranslatorArrayTexts("eccsinfotxt", "v2");
  t.InventoryHeading = v2.empty() ? RawUTF8() : v2[0];
  t.PHeading = VariantToUTF8Text(DocGetVar(TranslatorEntry("btn_p", {}), "t"));
  TAllData* all = GetAllData();
  const RawUTF8 language = all && all->State ? all->State->GetLanguage() : RawUTF8();
  // The caption is returned as its own copy, since the columns it is read from exist only inside
  // the lambda.
  const auto caption = [&](std::string_view table, std::string_view key) {
    TColumnsInfo columns;
    LoadTableColumns(all, columns, table, language);
    return RawUTF8(ColumnByName(columns, key).Caption);
  };
  t.NotesHeading = caption("dossiernote", "mark");
  t.ColorCaption = caption("eccsinfo", "color");
  t.StateCaption = caption("eccsinfo", "state");
  t.IndexCaption = caption("eccs", "i");
  t.RegCaption = caption("eccs", "r");
  TColumnsInfo classes;
  LoadTableColumns(all, classes, "class", language);
  t.ClassHeading = TableTitle(classes);
  return t;
}

}  // namespace ulvek
