/*
 * Turns one label, as held by the form, into the JSON document the label template is filled from.
 * BuildLabelData gathers everything: it reads label fields and item values, takes captions from
 * the texts of the label's language, and lets small helpers derive statements, company keys, the
 * page name and the extra warnings. Rule-driven parts go through FirstRule and JsonTexts, which
 * turn a missing rule into empty values. The label is passed as const throughout, so building does
 * not change what the user edits. LabelExportRefusal works on finished documents and depends on
 * the "ghsimage" array written here.
 */
#include "reports/labels/LabelDocument.h"

#include <algorithm>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "hazard/SentenceTexts.h"
#include "server/ItemFiles.h"

namespace ulvek {

namespace {

using ojson = nlohmann::ordered_json;

// The kind of company picture that is the label logo ("<id>_dlogo.png").
constexpr int kLabelLogoPicture = 9;

bool LabelTextHas(const RawUTF8& text, const RawUTF8& part) { return text.find(part) != RawUTF8::npos; }

// Every part from a "<" to the next ">" removed.
RawUTF8 WithoutTags(const RawUTF8& text) {
  RawUTF8 out;
  // A "<" that is never closed drops the rest of the text, while a ">" outside a tag is kept: "a >
  // b" stays as it is, "a < b" becomes "a ".
  bool inTag = false;
  for (char c : text) {
    if (!inTag && c == '<') inTag = true;
    else if (inTag && c == '>') inTag = false;
    else if (!inTag) out += c;
  }
  return out;
}

TTexts JsonTexts(const RawUTF8& text) {
  const ojson value = ParseJSONOrNull(text);
  TTexts out;
  // Anything but a JSON array gives an empty list, so an absent or unreadable rule value simply
  // matches nothing.
  if (value.is_array())
    for (const ojson& v : value) out.push_back(VariantToUTF8Text(v));
  return out;
}

// Joined by a blank; an empty part adds nothing.
void JoinWithBlank(RawUTF8& text, const RawUTF8& part) {
  if (part.empty()) return;
  if (!text.empty()) text += ' ';
  text += part;
}

bool InTexts(const TTexts& list, const RawUTF8& text) { return std::find(list.begin(), list.end(), text) != list.end(); }

TLLRule FirstRule(const RawUTF8& type, const RawUTF8& language) {
  TLLRules rules;
  LoadLLRules(rules, type, language, -1, false);
  // With no rule for the type and language the caller gets a default rule, so its fields can be
  // read without a check.
  return rules.empty() ? TLLRule{} : rules.front();
}

ojson ShownTexts(const TLabelData& label, int size, const THPSentences& list, bool hazard) {
  THPSentences copied;
  CopySentences(label, size, list, hazard, label.Professional, copied);
  ojson out = ojson::array();
  // Size 5 drops the statement codes even when the setting asks for them; otherwise code "H315"
  // with text "T" prints as "H315 T".
  const bool prefix = label.Setting.hpprefix != 0 && size != 5;
  for (const THPSentence& s : copied)
    if (s.v) out.push_back(prefix ? s.n + " " + s.t : s.t);
  return out;
}

ojson AdditionalList(const TLabelData& label) {
  ojson out = ojson::array();
  // The text that fills "..." exists only with a producer; without one the dots stay in the
  // statement. Tags are stripped after the replacement, so markup brought in by the volume text
  // goes too.
  const RawUTF8 volume = label.Producer.ID > 0 ? ProducerVolumeText(label, label.Producer.typ) + "." : RawUTF8();
  for (const THPSentence& s : label.D) {
    if (!s.v) continue;
    RawUTF8 text = s.t;
    if (label.Producer.ID > 0 && LabelTextHas(text, "...")) ReplaceAllInPlace(text, "...", volume);
    out.push_back(WithoutTags(text));
  }
  return out;
}

int SignalLevel(const THGHSInfo& info) {
  // The highest level among the hazard entries wins; an empty list gives 0, which later means no
  // signal word.
  int level = 0;
  for (const THGHSInfoRecord& r : info) level = std::max(level, r.dng);
  return level;
}

double ItemNumber(const TLabelData& label, const char* key) {
  bool ok = false;
  // Accepts a decimal comma, so "2,5" reads as 2.5; text that is no number, such as the "null" of
  // a missing value, counts as 0.
  const double v = QString::fromStdString(label.ItemText(key)).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok ? v : 0;
}

RawUTF8 LowerPng(const RawUTF8& name) { return QString::fromStdString(name).toLower().toStdString() + ".png"; }

void SetCompanyKeys(ojson& doc, const TLabelData& label, const TlabelCompany& company, const char* prefix) {
  // The prefix shapes the key names: "producer" yields "producer_logo", "hasproducer", "producer"
  // and "producerlabel". All four are written even without a company.
  const std::string p(prefix);
  RawUTF8 logo;
  if (company.ID > 0 && company.Logo)
    logo = GetCompanyImageFile(label.parent(), kLabelLogoPicture, true, company.ID).toStdString();
  doc[p + "_logo"] = logo;
  doc["has" + p] = company.ID > 0 ? 1 : 0;
  doc[p] = LabelCompanyToJSON(company);
  doc[p + "label"] = CompanyKindText(label, company.typ);
}

}  // namespace

void CopySentences(const TLabelData& label, int size, const THPSentences& source, bool hazard, bool professional,
                   THPSentences& result) {
  // The result is emptied before the source is read, so both must not be the same list.
  result.clear();
  TTexts excluded;
  if (size == 5) {
    const TLLRule rule = FirstRule("ETK5R", label.Language);
    // One rule row carries three exclusion lists: p1 for hazard statements of professional labels,
    // p2 for those of other labels, p3 for precautionary statements.
    excluded = JsonTexts(hazard ? (professional ? rule.p1 : rule.p2) : rule.p3);
  }
  for (const THPSentence& s : source) {
    THPSentence copy{0, s.n, s.t, s.v, false};
    // Visibility is only ever switched off here. Hidden statements stay in the result, which keeps
    // the length and order of the source.
    if (size == 5 && copy.v && (InTexts(excluded, copy.n) || LabelTextHas(copy.n, "EUH"))) copy.v = false;
    result.push_back(std::move(copy));
  }
}

RawUTF8 LabelPageName(const TLabelData& label, int size, int pictograms, bool printPreparation) {
  if (printPreparation) return "PREVIEW";
  int pictogramClass = pictograms < 4 ? 3 : pictograms <= 5 ? 5 : 6;
  // This test comes before the size switch because it overrides it: six or more pictograms at any
  // size, or five at size 5, use this one page.
  if (pictogramClass == 6 || (size == 5 && pictograms > 4)) return "ETK7_GHS5_P2";
  int parties = (label.Producer.ID > 0 ? 1 : 0) + (label.Distributor.ID > 0 ? 1 : 0);
  // A label without any company is laid out as if it had one.
  parties = std::max(parties, 1);
  int figure = parties;
  // Sizes not listed keep the company count: size 2 with four pictograms and both companies gives
  // "ETK2_GHS5_P2". Sizes 5 and 7 take the five-pictogram page even for fewer pictograms.
  switch (size) {
    case 0: figure = 1; break;
    case 4:
    case 6: figure = 2; break;
    case 5:
    case 7:
      figure = 2;
      pictogramClass = 5;
      break;
    default: break;
  }
  return FormatText("ETK%_GHS%_P%", {size, pictogramClass, figure});
}

int LabelExportRefusal(const std::vector<ojson>& documents, int size, int output) {
  if (documents.empty() || size != 5 || output != 1) return 0;
  // Only the first document is inspected. Four pictograms pass, five are refused, and a missing or
  // non-array value passes.
  const auto it = documents.front().find("ghsimage");
  return it != documents.front().end() && it->is_array() && it->size() > 4 ? err_125_label : 0;
}

RawUTF8 UfiLabelText(const TLabelData& label) {
  if (TrimUTF8(label.UFI).empty()) return {};
  return FirstRule(label.IsLatka ? "REGNO" : "REGUFI", label.Language).t;
}

RawUTF8 SizeVolumeText(const TLabelData& label, int size) { return label.LabelText("ETKRT" + std::to_string(size), true); }
RawUTF8 PermissionLabelText(const TLabelData& label) { return label.LabelText("ETKPERM", true); }
RawUTF8 CompanyKindText(const TLabelData& label, int kind) { return label.LabelText("ETK_D" + std::to_string(kind), true); }
RawUTF8 ProducerVolumeText(const TLabelData& label, int kind) {
  return label.LabelText("ETK_V" + std::to_string(kind), true);
}

RawUTF8 LabelSizeText(const TLabelData& label) {
  // A missing size text leaves the leading blank in place, as in " 52x74 mm.".
  return label.LabelText(label.LabelSize.Typ, true) + " " +
         FormatText("%x% mm.", {label.LabelSize.width, label.LabelSize.height});
}

RawUTF8 PictogramSizeText(const TLabelData& label) {
  const TLabelSize& s = label.LabelSize;
  // the caption goes in as a value: a "%" inside it stays text
  return FormatText("%x% mm. % % mm)", {s.imgsize, s.imgsize, label.LabelText("ETK_ROZM2", true), s.isdiagonal});
}

RawUTF8 AdditionalText(const TLabelData& label) {
  if (label.Professional) return {};
  const TLLRule declared = FirstRule("ETKHMDECL", label.Language);
  // The third list is flat pairs of hazard class and label text key; an unpaired last entry is
  // ignored by the loop bound.
  const TTexts harmfulClasses = JsonTexts(declared.p1), childClasses = JsonTexts(declared.p2),
               textPairs = JsonTexts(declared.p3);
  // The brackets are stripped and put back so that the class value parses as one array.
  const TTexts classes = JsonTexts("[" + StripBrackets(label.ItemText("class")) + "]");
  bool harmful = false, children = false;
  RawUTF8 collected;
  for (const RawUTF8& c : classes) {
    if (InTexts(harmfulClasses, c)) harmful = true;
    if (InTexts(childClasses, c)) children = true;
    // The flag stays set once a class has raised it, so later classes can add their paired text
    // too.
    if (!children) continue;
    for (size_t k = 0; k + 1 < textPairs.size(); k += 2)
      if (textPairs[k] == c) {
        JoinWithBlank(collected, label.LabelText(textPairs[k + 1], true));
        break;
      }
  }
  if (!children) {
    // When no class calls for the child warning, the components decide. The list holds pairs of
    // index number and limit, and reaching the limit is enough: with "3", a ConcTo of 3 matches
    // and 2.9 does not.
    const TTexts limits = JsonTexts(FirstRule("ETKHMDEKON", label.Language).p1);
    for (const TItemInfoRecord& component : label.Components) {
      if (component.IndexNumber.size() <= 2) continue;
      for (size_t k = 0; k + 1 < limits.size(); k += 2)
        if (limits[k] == component.IndexNumber &&
            component.ConcTo >= QString::fromStdString(limits[k + 1]).toDouble()) {
          children = true;
          break;
        }
      if (children) break;
    }
  }
  RawUTF8 result;
  if (harmful) result = label.LabelText("ETK_HM", true);
  if (children) {
    JoinWithBlank(result, label.LabelText("ETK_Deti", true));
    JoinWithBlank(result, collected);
  }
  return result;
}

std::optional<ojson> BuildLabelData(const TLabelData& label, int size, bool permission, bool printPreparation,
                                    bool showItems) {
  // Checked before anything is built; the caller must be ready for an empty result after the error
  // has been shown.
  const TLDLabel* texts = label.Texts();
  if (!texts) {
    EUlvekException error({}, Err_report, GetAllData(), label.parent());
    error.Log();
    error.Show();
    return std::nullopt;
  }
  ojson doc = ojson::object();
  // The batch is governed by the program-wide setup, not by the label's own Setting.
  doc["sarze"] = ProgramLabelSetup().Sarze == 1 ? label.Sarze : RawUTF8();
  doc["noproducer"] = (label.Producer.ID > 0 || label.Distributor.ID > 0) ? 0 : 1;
  SetCompanyKeys(doc, label, label.Producer, "producer");
  SetCompanyKeys(doc, label, label.Distributor, "distributor");
  const RawUTF8 note = ReplaceAllText(label.Note, "\r\n", "<br>");
  doc["note"] = note;
  doc["permlabel"] = label.LabelText("ETKPERM", true);
  RawUTF8 permissionText = label.ItemText("pno");
  // ItemText returns the word "null" for a missing value, which would otherwise be printed as a
  // permission number.
  if (permissionText == "null") permissionText.clear();
  doc["permission"] = permissionText;
  // Replaces the plain note set above: note "A" and number "12" become "A<br>", the permission
  // caption and ": 12".
  if (permission && !printPreparation && !permissionText.empty())
    doc["note"] = note + (note.empty() ? "" : "<br>") + PermissionLabelText(label) + ": " + permissionText;
  doc["lang"] = label.Language;
  doc["h_format"] = LabelFontToJSON(label.LabelSize.Headerfont);
  doc["t_format"] = LabelFontToJSON(label.LabelSize.TextFont);
  doc["o_format"] = LabelFontToJSON({label.LabelSize.TextFont.name, -1});
  doc["name"] = label.Name;
  doc["nameaddon"] = "";
  doc["addonlatka"] = "";
  doc["ufilabel"] = UfiLabelText(label);
  doc["ufi"] = label.UFI;
  doc["hasvolume"] = label.Setting.vol;
  // A preview shows the volume whatever the setting, while "hasvolume" still carries the raw
  // setting.
  const bool volume = printPreparation || label.Setting.vol == 1;
  doc["volume"] = volume ? label.Volume : RawUTF8();
  doc["volumelabel"] = volume ? label.VolumeLabel : RawUTF8();
  // Escaped so that characters like "<" or "&" in the composition are not taken as markup.
  const RawUTF8 composition = HTMLEscape(QString::fromStdString(label.Slozeni)).toStdString();
  if (!showItems) doc["slozeni"] = "";
  else if (printPreparation || label.IsLatka) doc["slozeni"] = composition;
  else doc["slozeni"] = label.Contains + ": " + composition;
  doc["rawdata"] = label.ItemRecord;
  doc["h_list"] = ShownTexts(label, size, label.H, true);
  doc["p_list"] = ShownTexts(label, size, label.P, false);
  doc["d_list"] = AdditionalList(label);
  ojson pictograms = ojson::array();
  // Size 0 uses picture names ending in "L", except in a preview; "s_list" below is built from the
  // unsuffixed names.
  for (const RawUTF8& g : label.GHS) pictograms.push_back(size == 0 && !printPreparation ? g + "L" : g);
  doc["ghsimage"] = pictograms;
  doc["ghsimgcount"] = label.GHS.size();
  const int level = SignalLevel(label.HazardInfo);
  doc["signalword"] = level == 1   ? GetReportDefText("warning", label.Language)
                      : level == 2 ? GetReportDefText("danger", label.Language)
                                   : RawUTF8();
  doc["pagename"] = LabelPageName(label, size, static_cast<int>(label.GHS.size()), printPreparation);
  doc["pu"] = label.Professional ? label.LabelText("ETK_PU", true) : RawUTF8();
  const RawUTF8 hText = label.ItemText("H");
  // A preview is judged as 1000 kg instead of the item's own unit and package amount. The outcome
  // is needed first because it also affects which ADR pictures are chosen.
  const bool fish = printPreparation ? CheckADRFish(label.ADR, "kg", hText, 1000)
                                     : CheckADRFish(label.ADR, label.ItemText("jn"), hText, ItemNumber(label, "baleni"));
  doc["fish"] = fish ? 1 : 0;
  doc["adrobsk"] = label.ADR.ObSkupina;
  const TTexts adrImages = GetADRImages(label.ADR, fish);
  doc["adrimage"] = adrImages;
  doc["adrclass"] = label.ADR.ADRClass;
  ojson symbols = ojson::array();
  for (const RawUTF8& g : label.GHS) symbols.push_back(LowerPng(g));
  for (const RawUTF8& a : adrImages) symbols.push_back(LowerPng(a));
  doc["s_list"] = symbols;
  // Size 6 and previews carry the ADR part regardless of the setting. Without it only the UN
  // number is blanked; the class and pictures are filled either way, so "hasadr" is what tells
  // them apart.
  const bool hasAdr = label.Setting.adr == 1 || size == 6 || printPreparation;
  doc["hasadr"] = hasAdr ? 1 : 0;
  doc["adrun"] = hasAdr ? label.ADR.UN : RawUTF8();
  doc["adrimgcount"] = adrImages.size();
  doc["volumetxt"] = SizeVolumeText(label, size);
  doc["sizetxt"] = LabelSizeText(label);
  doc["imgsizetxt"] = PictogramSizeText(label);
  doc["additional"] = AdditionalText(label);
  doc["ldata"] = texts->Data;
  doc["tis"] = texts->TIS;
  return doc;
}

}  // namespace ulvek
