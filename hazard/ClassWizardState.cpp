/*
 * Runs the classification wizard behind its window: it prepares the stored answers, decides which
 * pages and questions the host gets, and turns changed answers into actions for the caller. Start
 * comes first, as it sets the item, components, filter and language that later requests are built
 * from. Reaching page 5 or 6 without a result sends a request, and Navigate waits for
 * ClassificationAnswer to clear Pending. A change on pages 2 to 4 drops HaveResult, so that the
 * result pages ask again. GetOutput and FinishResult read the outcome from the stored answers and
 * the classification.
 */
#include "hazard/ClassWizardState.h"

#include <algorithm>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "hazard/MsdsFiles.h"
#include "hazard/WizardAnswers.h"
#include "platform/MainThread.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// A missing or null member gives empty text, and a value that is no string gives its JSON text, so
// the number 5 reads as "5" and callers can compare texts without knowing the stored type.
RawUTF8 WizardRowText(const json& row, const char* key) {
  const json* v = QuestionMember(row, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}

bool WizardRowHas(const json& row, const char* key) { return QuestionMember(row, key) != nullptr; }

// Keeps the order of first adding, so the code lists of GetOutput follow the order in which their
// sources are walked.
void AddWizardCodeOnce(TTexts& list, const RawUTF8& code) {
  if (!code.empty() && std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

json CodesArray(const TTexts& codes) {
  json a = json::array();
  for (const RawUTF8& c : codes) a.push_back(c);
  return a;
}

// The "data" documents of a table's rows with their ids.
std::vector<std::pair<int64_t, json>> WizardTableDocuments(LoadData table) {
  std::vector<std::pair<int64_t, json>> out;
  if (auto rows = QuietSelect(table, {}, "", 0, {"data"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r) out.emplace_back(rows->GetID(r), ParseStoredJSON(rows->GetU(r, "data")));
  return out;
}

// The first row with the name wins; an unknown name gives empty text, the same as a row without a
// value.
RawUTF8 ConfigValue(const char* name) {
  for (const auto& [id, doc] : WizardTableDocuments(ldConfig))
    if (WizardRowText(doc, "n") == name) return WizardRowText(doc, "v");
  return {};
}

// Accepts three forms: an array of languages, a text that itself holds such an array, and a plain
// language text.
bool ListHoldsLanguage(const json* v, const RawUTF8& language) {
  if (!v) return false;
  if (v->is_array()) {
    for (const json& item : *v)
      if (item.is_string() && item.get<std::string>() == language) return true;
    return false;
  }
  if (!v->is_string()) return false;
  const json parsed = ParseJSONOrNull(v->get<std::string>());
  // Goes one level deep at most, because the array branch compares strings and does not call
  // itself.
  if (parsed.is_array()) return ListHoldsLanguage(&parsed, language);
  return v->get<std::string>() == language;
}

}  // namespace

RawUTF8 StoredAnswerText(const TWizardResults& results, const RawUTF8& name) {
  const int i = IndexOfResult(results, name);
  return i < 0 ? RawUTF8() : ResultText(results[i]);
}

// Takes off one bracket at each end and then one pair of quotes: both [12] and ["12"] give 12. The
// size test keeps a lone quote from being taken for a pair.
RawUTF8 AnswerWithoutBrackets(const RawUTF8& text) {
  RawUTF8 t = text;
  if (!t.empty() && t.front() == '[') t.erase(0, 1);
  if (!t.empty() && t.back() == ']') t.pop_back();
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

TClassWizardState::TClassWizardState(IWizardPageHost& host, IClassificationSender& sender)
    : host_(host), sender_(sender) {
  // Both functions can be replaced. Where they are called, an empty RowSource means no rows and an
  // empty Wait means no waiting.
  RowSource = [](int page) { return WizardQuestionRows(page); };
  Wait = [](int ms, const std::function<bool()>& stopWhen) { WaitMs(ms, stopWhen); };
}

// The flag is held twice and both copies must agree: Navigate goes by the one in Classification,
// the page conditions have their own.
void TClassWizardState::SetAutomatic(bool on) {
  Classification.automatic = on;
  Conditions.Automatic = on;
}

// The first TIS row of the language wins, but among the contacts the last matching row does.
// Whatever is not found stays an empty text in the answer.
TWizardResult TClassWizardState::TisAnswer(const RawUTF8& language) {
  RawUTF8 tis, contact;
  for (const auto& [id, doc] : WizardTableDocuments(ldTIS))
    if (tis.empty() && WizardRowText(doc, "lng") == language) tis = std::to_string(id);
  for (const auto& [id, doc] : WizardTableDocuments(ldPCNContact))
    if (ListHoldsLanguage(QuestionMember(doc, "lng"), language)) contact = std::to_string(id);
  json o = json::object();
  o["edt"] = tis;
  o["edt2"] = contact;
  return MakeResult(8, "msdstis", o.dump());
}

void TClassWizardState::Start(const json& item, const TItemInfoRecords& components, const RawUTF8& language,
                              bool isNew) {
  StartPage = CurrentPage = 1;
  CreateSDS = true;
  SetAutomatic(false);
  Navigating = false;
  HaveResult = false;
  Pending = false;
  Retries = 0;
  Components = components;
  Conditions.Filter = BuildWizardFilter(item, components);
  // An item that is no object becomes an empty one, so the lookups below give empty texts.
  Classification.item = item.is_object() ? item : json::object();
  Classification.state = Conditions.Filter.basestate;
  Classification.aerosol = Conditions.Filter.aerosol;
  SetClassificationItemFacts(Classification, Classification.item);
  Classification.components = components;
  Classification.lang = language;

  // the settings of the safety data sheet
  AddResult(Results, MakeResult(8, "msdsname", WizardRowText(Classification.item, "nazev_prod")));
  // An answer already stored on page 8 is kept. Otherwise the item's value is used if it is a
  // positive number, else the configured one: "[0]" reads as 0 and falls back to the
  // configuration.
  auto party = [&](const char* name, const char* itemKey) {
    const int i = IndexOfResult(Results, name);
    if (i >= 0 && Results[i].page == 8) return;
    RawUTF8 value = WizardRowText(Classification.item, itemKey);
    if (TextToInt64Def(AnswerWithoutBrackets(value), 0) <= 0) value = ConfigValue(name);
    // A value of -1 is stored as empty text, whether it came from the item or the configuration.
    if (AnswerWithoutBrackets(value) == "-1") value.clear();
    AddResult(Results, MakeResult(8, name, value));
  };
  party("msdsproducer", "producer");
  party("msdssupplier", "supplier");
  RawUTF8 revision = "1";
  // A new item starts at revision 1. Otherwise the version read from the item's files is raised by
  // 0.1, so 2 becomes 2.1 and an unreadable version becomes 0.1.
  if (!isNew) {
    TMSDSFiles files;
    ParseMSDSFiles(files, WizardRowText(Classification.item, "files"), false);
    const double version = TextToFloatDef(GetMSDSFileText(files, "", 3), 0) + 0.1;
    revision = FloatToEnglishText(version);
  }
  json rev = json::object();
  rev["edt"] = revision;
  // The language is stored in the same answer as the revision; LanguageChange reads it from there.
  rev["lng"] = language;
  AddResult(Results, MakeResult(8, "msdsrev", rev.dump()));
  AddResult(Results, TisAnswer(language));
}

bool TClassWizardState::PageQualifies(const std::vector<json>& rows) const { return Conditions.PageQualifies(rows); }

// Returns false for a page that is to be passed over, which makes Navigate go on to the next one.
bool TClassWizardState::ShowPage(int page) {
  host_.StoreAnswers(Results, true);
  const std::vector<json> rows = RowSource ? RowSource(page) : std::vector<json>{};
  // Only pages 2 to 4 depend on conditions; the test comes before anything is added for the page.
  if ((page >= 2 && page <= 4) && !PageQualifies(rows)) return false;
  bool content = false;
  for (const json& row : rows) {
    if (row.is_null() || !row.is_object()) continue;
    const RawUTF8 typ = WizardRowText(row, "typ");
    if (typ == "caption") {
      host_.SetMessageLine(WizardRowText(row, "t"));
      continue;
    }
    const RawUTF8 name = WizardRowText(row, "n");
    if (WizardRowHas(row, "msds")) {
      const bool marked = TextToInt64Def(WizardRowText(row, "msds"), 0) != 0;
      // Rows with "msds" come in two kinds: those with a non-zero mark appear while a data sheet
      // is to be made, those with 0 when it is not.
      if (marked != CreateSDS) continue;
      host_.AddQuestion(typ, name, row.dump());
    } else if (const json* f = QuestionMember(row, "f"); f && f->is_array()) {
      // Works on a copy because the rows are constant. "fv" gets one value for each key in "f", in
      // the same order, and a key that is no text gets an empty value so that the positions still
      // match.
      json filled = row;
      json values = json::array();
      for (const json& key : *f)
        values.push_back(key.is_string() ? WizardRowText(Classification.item, key.get<std::string>().c_str()) : "");
      filled["fv"] = values;
      host_.AddQuestion(typ, name, filled.dump());
    } else if (WizardRowHas(row, "redirect")) {
      host_.RedirectQuestion(typ, name, WizardRowText(row, "redirect"), row.dump());
      continue;
    } else {
      host_.AddQuestion(typ, name, row.dump());
    }
    content = true;
  }
  for (const TClassWizardDataRow& g : GeneratedRows(page, rows)) {
    // Rows with Refill 1 are added as new questions, like the classes of pages 5 and 6; the two
    // lists of page 7 carry 0 and refill a question by its name.
    if (g.Refill == 1) host_.AddQuestion(g.Typ, g.N, g.Row);
    else host_.RefillQuestion(g.Typ, g.N, g.O, g.Row);
    content = true;
  }
  // pages 5 to 8 always stand: their content may still arrive
  if (page >= 5) content = true;
  // Any row from the source is enough to show the page, even if it was only a caption or was
  // skipped above.
  if (content || !rows.empty()) host_.PageShown(page);
  return content || !rows.empty();
}

// Does more than build rows: on pages 5 and 6 it may send a request, and on page 7 it stores the
// label's codes as answers.
TClassWizardData TClassWizardState::GeneratedRows(int page, const std::vector<json>& rows) {
  TClassWizardData out;
  if (page == 5 || page == 6) {
    if (HaveResult) {
      int o = 0;
      for (const TClassification& c : Classification.classifications) {
        // Page 5 takes the classifications of typ 0 and page 6 those of typ 1.
        if (c.typ != page - 5) continue;
        json row = json::object();
        row["page"] = page;
        row["o"] = o;
        row["typ"] = "class";
        row["v"] = json::array({ClassificationToJSON(c)});
        row["l"] = c.et;
        row["t"] = c.ec;
        // The class code serves as the question's name, and GetOutput later looks up the answer
        // under that same name.
        out.push_back({1, "class", std::to_string(c.code), row.dump(), o});
        ++o;
      }
    } else if (!Pending) {
      // Sent only when none is pending, so going back and forth between the result pages does not
      // pile up requests.
      SendRequest();
    }
  } else if (page == 7 && HaveResult) {
    // The places of the two lists come from the page's own rows "euh" and "p"; without such a row
    // the place is 0.
    int oEuh = 0, oP = 0;
    for (const json& r : rows) {
      if (!r.is_object()) continue;
      const RawUTF8 n = WizardRowText(r, "n");
      if (n == "euh") oEuh = static_cast<int>(TextToInt64Def(WizardRowText(r, "o"), 0));
      if (n == "p") oP = static_cast<int>(TextToInt64Def(WizardRowText(r, "o"), 0));
    }
    AddResult(Results, MakeResult(7, "euh", CodesArray(Classification.label.Euh).dump()));
    AddResult(Results, MakeResult(7, "p", CodesArray(Classification.label.P).dump()));
    auto listRow = [&](const char* name, const THPSentences& list, int o) {
      json row = json::object();
      row["page"] = 7;
      row["o"] = o;
      row["typ"] = "chlist";
      row["v"] = json::array({SentencesToJSON(list)});
      out.push_back({0, "chlist", name, row.dump(), o});
    };
    listRow("euh", Classification.euh, oEuh);
    listRow("p", Classification.plist, oP);
  }
  return out;
}

void TClassWizardState::SendRequest() {
  // The state is set before sending, so that an answer arriving during the call is not overwritten
  // afterwards.
  HaveResult = false;
  Pending = true;
  Retries = 0;
  FailureText.clear();
  ++SendCount;
  sender_.SendClassification(BuildClassificationRequest(Classification, Results));
}

// Moves on until a page shows itself, with at most kPages steps. Going back ends at StartPage.
void TClassWizardState::Navigate(bool next) {
  // A second call during the wait below would change CurrentPage in the middle of this one.
  if (Navigating) return;
  if ((next && CurrentPage >= kPages) || (!next && CurrentPage <= 1)) return;
  for (int guard = 0; guard < kPages; ++guard) {
    if ((next && CurrentPage >= kPages) || (!next && CurrentPage <= StartPage)) return;
    Navigating = true;
    if (next) {
      if (CurrentPage == 1 && Classification.automatic) {
        // The automatic way leads from page 1 straight to 5. Page 2 is answered here because it is
        // never shown, and the request sent by page 5 is built from the stored answers.
        Conditions.AutoAnswerPage2(RowSource ? RowSource(2) : std::vector<json>{}, Results);
        CurrentPage = 5;
      } else {
        ++CurrentPage;
      }
    } else {
      // Mirrors the jump forward, so going back in automatic mode also passes over pages 2 to 4.
      CurrentPage = (CurrentPage == 5 && Classification.automatic) ? 1 : CurrentPage - 1;
    }
    const bool shown = ShowPage(CurrentPage);
    if (Pending) {
      host_.SetBusy(true);
      // Ends as soon as the answer is in, or after five seconds; then Pending stays set and a late
      // answer is still taken.
      if (Wait) Wait(5000, [this] { return !Pending; });
      host_.SetBusy(false);
    }
    Navigating = false;
    if (shown) return;
  }
}

// Updates the state for one answer and returns what the caller is to do next; it does not start a
// report or a picker itself.
TWizardActionRequest TClassWizardState::AnswerChanged(const TWizardResult& r) {
  TWizardActionRequest out;
  if (r.page >= 2 && r.page <= 4) {
    HaveResult = false;
    out.Focus = false;
    return out;
  }
  const RawUTF8 value = ResultText(r);
  const RawUTF8& name = r.name;
  auto waitPending = [&] {
    if (!Pending) return true;
    host_.SetBusy(true);
    if (Wait) Wait(10000, [this] { return !Pending; });
    host_.SetBusy(false);
    return !Pending;
  };
  // Gives the result up to two short waits, 300 ms in all, before the button is left without an
  // action.
  auto waitResult = [&] {
    for (int k = 0; k < 2 && !ResultAvailable(); ++k)
      if (Wait) Wait(150, [this] { return ResultAvailable(); });
    return ResultAvailable();
  };
  if (name == "createmsds") {
    CreateSDS = value == "0";
  } else if (name == "guide") {
    HaveResult = false;
    const bool on = value == "1";
    // Only a real switch of the mode deletes the answers of pages 2 to 4; choosing the same mode
    // again keeps them.
    if (on != Classification.automatic) {
      SetAutomatic(on);
      for (int p = 2; p <= 4; ++p) DeleteResultsOfPage(Results, p);
    }
  } else if (name == "msdstemplate") {
    const int64_t n = TextToInt64Def(AnswerWithoutBrackets(value), 0);
    if (n > 0) {
      if (auto row = QuietSelectByID(ldMSDSTemplateData, {"data"}, n)) {
        const RawUTF8 lng = WizardRowText(ParseStoredJSON(row->GetU(1, "data")), "lng");
        // A template in another language changes the language of the revision answer but keeps its
        // revision text.
        if (!lng.empty() && lng != Classification.lang && host_.HasPanel("msdsrev")) {
          const TWizardResult rev = host_.PanelResult("msdsrev");
          if (!rev.name.empty()) {
            bool wasObject = false;
            const TEditAnswer old = ReadEditAnswer(ResultText(rev), wasObject);
            json o = json::object();
            o["edt"] = old.Edit;
            o["lng"] = lng;
            const TWizardResult changed = MakeResult(8, "msdsrev", o.dump());
            // Must be stored before LanguageChange, which sends a request built from the results.
            AddResult(Results, changed);
            host_.ShowPanelResult("msdsrev", changed);
            LanguageChange(changed);
          }
        }
      }
    }
  } else if (name == "msdsrev") {
    LanguageChange(r);
  } else if (name == "euh") {
    // The label has to follow the edited list, because showing page 7 writes the label's codes
    // back into the answers. The same holds for "p" below.
    Classification.label.Euh = ReadCodeListAnswer(value);
  } else if (name == "p") {
    Classification.label.P = ReadCodeListAnswer(value);
  } else if (name == "btnblock" || name == "btnblock1") {
    // While a request is still unanswered after ten seconds, the button does nothing.
    if (!waitPending()) {
      out.Focus = false;
      return out;
    }
    host_.StoreAnswers(Results, false);
    if (name == "btnblock") {
      // The button's value picks the action. For btnblock, 0 and 1000 mean retry and others report
      // 0; for btnblock1, 0 and 1000 mean report 1 and others report 2. The values 1000 and 1001
      // also set the flag of the report, so btnblock1 with 1001 gives report 2 with the flag set.
      if (value == "0" || value == "1000") {
        out.Action = TWizardAction::waRetry;
        out.Focus = false;
        return out;
      }
      if (waitResult()) out = {TWizardAction::waReport, 0, value == "1001", true};
    } else if (waitResult()) {
      if (value == "0" || value == "1000") out = {TWizardAction::waReport, 1, value == "1000", true};
      else out = {TWizardAction::waReport, 2, value == "1001", true};
    }
  } else if (name == "btnblock2") {
    if (value == "0" || value == "1000") out = {TWizardAction::waReport, 3, value == "1000", true};
  } else if (name == "btnp") {
    out.Action = TWizardAction::waPickP;
  } else if (name == "btneuh") {
    out.Action = TWizardAction::waPickEUH;
  }
  return out;
}

void TClassWizardState::LanguageChange(const TWizardResult& r) {
  bool wasObject = false;
  const RawUTF8 lng = ReadEditAnswer(ResultText(r), wasObject).Language;
  // An unchanged language stops here, so no needless request is sent.
  if (lng.empty() || lng == Classification.lang) return;
  Classification.lang = lng;
  const TWizardResult tis = TisAnswer(lng);
  AddResult(Results, tis);
  host_.ShowPanelResult("msdstis", tis);
  if (host_.HasPanel("msdstemplate")) host_.ShowPanelResult("msdstemplate", MakeResult(8, "msdstemplate", "[]"));
  if (OnLanguageChanged) OnLanguageChanged(lng);
  // Comes last, so that the request carries the new language and the TIS answer stored above.
  SendRequest();
}

// Returns true only when an answer was read, came to its own receiver and page 5 or 6 is current.
bool TClassWizardState::ClassificationAnswer(bool ok, const RawUTF8& answer, bool ownReceiver,
                                             const RawUTF8& failure) {
  if (!ok) {
    // Clearing Pending also ends the waits after a failure. HaveResult stays false, so the next
    // showing of a result page sends again.
    Pending = false;
    FailureText = failure;
    return false;
  }
  // A short answer is asked for again up to two times. After two resends Retries is 2, and the
  // third answer is read whatever its size.
  if (answer.size() > kShortAnswerBytes || Retries > 1) {
    Retries = 0;
    const TClassificationReading reading = ReadClassificationResult(Classification, answer);
    FailureText = reading.Usable ? RawUTF8() : reading.Reason;
    // Set for an unusable answer too, with the reason in FailureText, so that showing the page
    // does not send the same request again.
    HaveResult = true;
    Pending = false;
    return ownReceiver && (CurrentPage == 5 || CurrentPage == 6);
  }
  ++Retries;
  ++SendCount;
  // Sent directly and not through SendRequest, which would set Retries back to 0 and so never
  // reach the limit.
  sender_.SendClassification(BuildClassificationRequest(Classification, Results));
  return false;
}

// The choice is kept in three places, the label, the stored answers and the panel on screen, and
// all three are changed together here.
void TClassWizardState::SetChosenStatements(bool p, const TTexts& codes) {
  const RawUTF8 name = p ? "p" : "euh";
  (p ? Classification.label.P : Classification.label.Euh) = codes;
  const TWizardResult r = MakeResult(7, name, CodesArray(codes).dump());
  AddResult(Results, r);
  host_.ShowPanelResult(name, r);
}

RawUTF8 TClassWizardState::GetOutput(int kind) const {
  std::vector<const TClassification*> accepted;
  for (const TClassification& c : Classification.classifications) {
    const auto answer = ReadClassAnswer(StoredAnswerText(Results, std::to_string(c.code)));
    // A class without a stored answer does not count as accepted. The pointers lead into
    // Classification and are used only within this call.
    if (answer && answer->Valid) accepted.push_back(&c);
  }
  switch (kind) {
    case 0: {
      json a = json::array();
      for (const TClassification* c : accepted) a.push_back(c->code);
      return a.dump();
    }
    case 1: {
      TTexts codes;
      for (const TClassification* c : accepted)
        for (const THPSentence& s : c->h) AddWizardCodeOnce(codes, s.n);
      for (const RawUTF8& c : ReadCodeListAnswer(StoredAnswerText(Results, "euh"))) AddWizardCodeOnce(codes, c);
      return CodesArray(codes).dump();
    }
    case 2: {
      TTexts codes;
      for (const TClassification* c : accepted) {
        const RawUTF8 stored = StoredAnswerText(Results, std::to_string(c->code));
        auto group = [&](const char* member, const THPSentences& list) {
          // Without a stored choice for the group every statement of it is taken; a stored but
          // empty choice takes none.
          const std::optional<TTexts> chosen = ClassAnswerGroup(stored, member);
          for (const THPSentence& s : list)
            if (!chosen || std::find(chosen->begin(), chosen->end(), s.n) != chosen->end()) AddWizardCodeOnce(codes, s.n);
        };
        group("pdur", c->pdur);
        group("pdop", c->pdop);
        group("post", c->post);
      }
      for (const RawUTF8& c : ReadCodeListAnswer(StoredAnswerText(Results, "p"))) AddWizardCodeOnce(codes, c);
      return CodesArray(codes).dump();
    }
    case 3: {
      const RawUTF8 language = ReadLanguageAnswer(StoredAnswerText(Results, "msdslanguage"));
      if (!language.empty()) return language;
      // the sheet's language button sits beside the product name and answers with it
      return ReadLanguageAnswer(StoredAnswerText(Results, "msdsname"));
    }
    case 4:
    case 5: {
      const RawUTF8 name = kind == 4 ? "msdsproducer" : "msdssupplier";
      const int i = IndexOfResult(Results, name);
      // "0" stands for no answer on page 8, while an answer that was stored empty gives empty
      // text.
      if (i < 0 || Results[i].page != 8) return "0";
      return AnswerWithoutBrackets(ResultText(Results[i]));
    }
    case 6: {
      const int i = IndexOfResult(Results, "msdsname");
      if (i < 0 || Results[i].page != 8) return {};
      // the name alone, also when the sheet's language stands beside it in the answer
      return AnswerWithoutBrackets(EditAnswerValue(ResultText(Results[i])));
    }
    default:
      return {};
  }
}

// Returns 1 to accept and 2 to cancel. Button 102 cancels before the host is asked to store its
// answers.
int TClassWizardState::FinishResult(int buttonId) {
  constexpr int kOk = 1, kCancel = 2;
  if (buttonId == 102) return kCancel;
  host_.StoreAnswers(Results, true);
  const json setting = ParseJSONOrNull(StoredAnswerText(Results, "msdssetting"));
  // The setting has to be a list whose first entry is 1, as a number or as text; anything else
  // cancels.
  if (!setting.is_array() || setting.empty()) return kCancel;
  const json& first = setting.front();
  const RawUTF8 firstText = first.is_string() ? first.get<std::string>() : first.dump();
  if (firstText != "1") return kCancel;
  const RawUTF8 euh = StoredAnswerText(Results, "euh");
  const bool euhChosen = !ReadCodeListAnswer(euh).empty();
  // Accepting needs a classification result or at least one EUH statement, which may come from the
  // label or from the stored answer.
  if (HasClassificationResult(Classification) || !Classification.label.Euh.empty() || euhChosen) return kOk;
  return kCancel;
}

}  // namespace ulvek
