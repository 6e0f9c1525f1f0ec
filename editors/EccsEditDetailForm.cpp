/*
 * Runs the detail window for one substance or mixture entry on top of the general record editor,
 * adding page tabs and a second record with the entry's information. The constructor prepares
 * title, tabs and access; a timer then steps AdjustCount through 10, 11 and 12 to clone the
 * section boxes, load the information record and fit the layout. A page change runs
 * ShowEditorPage, which reads the visibility table, restacks the controls and ends in FormResize.
 * OK posts the changed records one by one, and their answers return through HandleMessage, which
 * closes the window when nothing is pending or modified.
 */
#include "editors/EccsEditDetailForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/ExporterSeam.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "editors/EditorCursor.h"
#include "editors/UpdatesLock.h"
#include "hazard/ItemInfo.h"
#include "hazard/ReferenceLookups.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "server/Ufi.h"
#include "views/widgets/StaticActions.h"
#include "editors/EditDetailShared.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

using editdetail::Entry;

// The pages each section shows on (bit n: page n).
struct TSectionPages {
  TSubstanceSection Section;
  // One bit per page in a single byte, so page 7 is the highest that fits; P(8) would be cut to 0
  // and match no page.
  uint8_t Pages;
  // True hides the section when the entry kind is not 0, whatever the page.
  bool SubstanceOnly;
};
// P(2) | P(3) gives 4 | 8 = 12, so a section with that mask shows on pages 2 and 3.
constexpr uint8_t P(int page) { return static_cast<uint8_t>(1u << page); }
constexpr TSectionPages kSectionPages[] = {
    {ssEntry, P(0), false},          {ssInfoHeader, P(4), false},
    {ssPhysical, P(4), false},       {ssClassification, P(4), false},
    {ssInfoText, P(4), true},        {ssPnec, P(7), false},
    {ssPnec2, P(7), false},          {ssDnelWorkers, P(6), false},
    {ssDnelPopulation, P(6), false}, {ssDnelLabel, P(6), false},
    {ssFlags, P(5), false},          {ssCustomStudy, P(5), false},
    {ssOverview, P(1), false},       {ssDossier, P(2) | P(3), false},
    {ssStudyTabs, P(2), false},      {ssStudySubTabs, P(2) | P(3), false},
    {ssFieldTabs, P(0), true},
};

// The section boxes: alignment, top and bottom margins, caption element of
// "eccsinfotxt" (-1 none, -2 the classification title, -3 " PCN ", -4 the custom-study title).
struct TSectionBox {
  TSubstanceSection Section;
  TAlign Align;
  // The left and right margins are not listed here; BuildSections takes them from gb2scroll.
  int Top, Bottom;
  int Caption;
  const char* Name;
};
// BuildSections makes one box per row, in this order. Sections without a row, such as ssInfoText
// or ssDnelLabel, get their controls separately and are null in Sections.
constexpr TSectionBox kSectionBoxes[] = {
    {ssInfoHeader, TAlign::alTop, 8, 12, -1, "gbInfoHeader"},
    {ssPhysical, TAlign::alTop, 0, 4, 7, "gbPhysical"},
    {ssClassification, TAlign::alTop, 0, 10, -2, "gbClassification"},
    {ssPnec, TAlign::alTop, 8, 12, 11, "gbPnec"},
    {ssPnec2, TAlign::alTop, 0, 8, -1, "gbPnec2"},
    {ssDnelWorkers, TAlign::alTop, 8, 8, 9, "gbDnelWorkers"},
    {ssDnelPopulation, TAlign::alTop, 8, 12, 10, "gbDnelPopulation"},
    {ssOverview, TAlign::alClient, 8, 12, -1, "gbOverview"},
    {ssDossier, TAlign::alClient, 0, 12, -1, "gbDossier"},
    {ssCustomStudy, TAlign::alClient, 0, 8, -4, "gbCustomStudy"},
    {ssFlags, TAlign::alTop, 0, 8, -3, "gbFlags"},
};

// Falls back to the application's own store when the data set is null or not attached to one. The
// result can still be null, which DataSet accepts.
TAllData* AllOf(TBasicData* ds) { return ds && ds->AllData ? ds->AllData : GetAllData(); }

// Creates the table object on first use, so callers need not know whether another window has
// already opened it.
TBasicData* DataSet(TAllData* all, LoadData table) {
  if (!all) return nullptr;
  if (!all->GetObject(table)) all->CreateObject(table);
  return all->GetObject(table);
}

// The JSON array of a translator row's "v" as texts.
std::vector<RawUTF8> TranslatorArray(TAllData* all, const char* row) {
  // Stays empty when the table, the row or a valid array is missing. Callers read it by index and
  // must check the size first.
  std::vector<RawUTF8> out;
  TBasicData* tr = DataSet(all, ldTranslator);
  if (!tr) return out;
  try {
    auto rows = tr->Select({"n"}, "", qfLimit1, {"v"}, {row});
    if (!rows || !rows->HasRows()) return out;
    const json v = ParseJson<json>(rows->GetU(1, "v"), nullptr, false);
    // Non-string elements are kept as their JSON text, not skipped, because callers address the
    // texts by position and a gap would shift every later one.
    if (v.is_array())
      for (const json& t : v) out.push_back(t.is_string() ? t.get<std::string>() : t.dump());
  } catch (const std::exception&) {
  }
  return out;
}

// The check runs before the record editor is built; its answer is read
// once the editor's own members exist.
thread_local bool lastServerCheck = false;
// Called from the base-class initialiser of the constructor. On false the base gets a null data
// set in place of the caller's.
bool ServerReady(QWidget* owner) {
  lastServerCheck = CheckServerAvailable(owner, false);
  return lastServerCheck;
}

// Has to be a free function, since the base class needs the flags before EntryKind exists. A new
// entry (id -1) takes its kind from isMixture; for an existing one isMixture is ignored and the
// stored data decide.
int EntryFlags(int flags, bool isMixture, int64_t id) {
  const int kind = id == -1 ? (isMixture ? 2 : 0) : GetEccsKind(id);
  return (kind ? flags | 0x18000 : flags) | edSaveHook;
}

}  // namespace

// ssDossier has mask 12, so page 3 gives 12 & 8 = 8 and it shows, while page 4 gives 12 & 16 = 0
// and it does not. ssInfoText on page 4 shows for kind 0 but not for kind 2. A section missing
// from the table is hidden everywhere.
bool SubstanceSectionVisible(TSubstanceSection section, int page, int entryKind) {
  // Checked first so that P is not asked to shift by a negative or oversized page number.
  if (page < 0 || page >= TvtEccsEditDetailForm::kPageCount) return false;
  for (const TSectionPages& s : kSectionPages)
    if (s.Section == section) return (s.Pages & P(page)) && !(s.SubstanceOnly && entryKind != 0);
  return false;
}

bool SubstanceEditPanelVisible(int page, int accessMode) {
  return accessMode == 1 && (page == 0 || page == 4 || page == 6 || page == 7);
}

// Returns 0 for a substance, 1 for a mixture whose d is not a number, and 2 for a mixture with a
// numeric d. Flags 7 lack bit 8 and give 0 whatever d holds; flags 9 have it, so d decides.
int EccsKindOf(int64_t infoFlags, const json& d) {
  if (!(infoFlags & 8)) return 0;
  if (d.is_number()) return 2;
  if (d.is_string()) {
    const std::string s = d.get<std::string>();
    // strtod must consume the whole text: "125" ends at the terminator and gives 2, "12a" stops at
    // the a and gives 1. The empty text also ends at the terminator, hence the separate test for
    // it.
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    if (!s.empty() && end && *end == 0) return 2;
  }
  return 1;
}

// Reads the flags from the information row and d from the catalogue row, then lets EccsKindOf
// decide. An entry without an information row has flags 0 and so counts as a substance.
int GetEccsKind(int64_t id) {
  TAllData* all = GetAllData();
  if (!all || id < 0) return 0;
  try {
    TBasicData* info = DataSet(all, ldECCSInfo);
    TBasicData* eccs = DataSet(all, ldEccs);
    auto a = info->Select({"eccsid"}, "", qfTypedValues | qfLimit1, {"a"}, {std::to_string(id)});
    const int64_t flags = a && a->HasRows() ? a->GetAsInt64(1, a->FieldIndex("a")) : 0;
    // the catalogue holds a row per language: the entry's id, not the row's
    auto d = eccs->Select({"id"}, "", qfLimit1, {"d"}, {std::to_string(id)});
    return EccsKindOf(flags, d && d->HasRows() ? d->GetVariant(1, d->FieldIndex("d")) : json());
  } catch (const std::exception&) {
    // A failing query is treated like an ordinary substance, so opening the editor does not fail
    // on it.
    return 0;
  }
}

// Checks 0 and 2 give 1 + 4 = 5 for a substance and 5 | 8 = 13 for a mixture. Bit 8 is the fourth
// check's bit too, so a mixture has it even with that box clear; EccsKindOf relies on it when the
// entry is read again.
int SubstanceInfoFlags(const std::array<bool, 4>& checks, int entryKind) {
  int a = 0;
  for (int i = 0; i < 4; ++i)
    if (checks[static_cast<size_t>(i)]) a |= 1 << i;
  if (entryKind != 0) a |= 8;
  return a;
}

// ----- construction ---------------------------------------------------------------------

TvtEccsEditDetailForm::TvtEccsEditDetailForm(QWidget* owner, int flags, bool isMixture, TBasicData* dataSet,
                                             const QString& caption, const RawUTF8& schema, int64_t id)
    : TvtEditDetailForm(owner, EntryFlags(flags, isMixture, id), ServerReady(owner) ? dataSet : nullptr, caption,
                        schema, id) {
  // 1. the kind (the flags were given their bits before the build)
  serverChecked_ = lastServerCheck;
  // Must follow the same rule as EntryFlags, which ran before this member existed; if the two
  // differed, the base class would be built for another kind than the pages.
  EntryKind = static_cast<uint8_t>(id == -1 ? (isMixture ? 2 : 0) : GetEccsKind(id));
  setObjectName(QStringLiteral("vtEccsEditDetailForm"));
  // 3. without the central server the editor is not built
  if (!serverChecked_) {
    // Leaves before any tab set, section or event filter is made, so later code has to accept that
    // these can be missing.
    RecordLoaded = false;
    return;
  }
  // 5.
  HelpContext = kHelpContext;
  EntrySchema = schema;
  TAllData* all = AllOf(dataSet);
  // The custom-study table is only a work area for the open entry. It is emptied here so that rows
  // of an earlier entry do not appear, and BuildInfoRecord fills it later.
  if (TBasicData* studies = DataSet(all, ldCustomStudy)) {
    studies->EnsureTable();
    studies->DeleteAll();
  }
  SetBusy(false);
  if (!RecordLoaded) return;

  // 6.1 title and page tabs
  SetSectionCaptions(true);
  if (TUlvekEdit* clurl = FieldEdit("clurl")) clurl->OnRightButtonClick = [this](TButtonedEdit2*) { CLURLClick(); };
  // Backspace or a full stop in the address detaches the dossier
  if (TUlvekEdit* url = FieldEdit("url")) url->installEventFilter(this);
  // 6.3 marks
  DossierMark = EccsListContains("D", id);
  InventoryMark = EccsListContains("\xC4\x89", id);
  AnnexMark = EccsListContains("C", id);
  // 6.4 pages
  LayoutDone = false;
  // Page 0 keeps its state, page 1 shows if one of the marks is set, and the rest start hidden.
  // ShowInfoPages later reveals pages 4 and up.
  if (TUlvekTabSet* tabs = TabSet())
    for (int p = 1; p < kPageCount; ++p)
      if (TUlvekTab* tab = tabs->TabList()->GetTab(p))
        tab->SetVisible(p == 1 && (DossierMark || InventoryMark || AnnexMark));
  // 6.5 a mixture entry has no field pages
  PlaceMixtureEntryControls();
  if (EntryKind) {
    // Starts from the present margins so that only the top one changes.
    QMargins m = TAlignLayout::Of(this)->Margins(gb2scroll);
    m.setTop(12);
    SetAlignMargins(gb2scroll, m);
    if (FieldTabSet) FieldTabSet->hide();
  }
  // 6.6 access
  tState* s = GetState();
  // 1 lets the user edit, 2 only read; without a state object the mode is 2. The layout stages,
  // the edit panel and ApplyAccess all depend on this value, so it has to be set before the
  // timer's first stage.
  AccessMode = s && s->HasRight(TUserRights{urCiselnik}) ? 1 : 2;
  if (TUlvekEdit* url = FieldEdit("url"); url && AccessMode != 1) {
    url->hide();
    // The parent gives up the height of the hidden edit, which would otherwise stay as a blank
    // strip.
    if (QWidget* parent = url->parentWidget()) parent->resize(parent->width(), parent->height() - url->height());
  }
  if (AccessMode == 2) {
    btn_ok->hide();
    // The panel shrinks by the button's width and 12 more, closing the gap that the hidden OK
    // button leaves.
    PanelBottomRight->resize(PanelBottomRight->width() - btn_ok->width() - 12, PanelBottomRight->height());
  }
  PanelEdit->setVisible(AccessMode == 1);
  // 6.7 the top stack and the sizes
  StackTopControls({PanelTop, TabSet(), PanelEdit});
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // the minimum height never exceeds the work area
  const int workArea = screen ? screen->availableGeometry().height() : kMinimumHeight;
  // On a screen lower than kMinimumHeight the work area becomes the limit, so the window can still
  // fit. Without a screen workArea equals kMinimumHeight and changes nothing.
  setMinimumSize(width(), std::min(kMinimumHeight, workArea));
  // Only raises the height: a window already taller than the limit keeps its size.
  resize(width(), std::max(height(), std::min(kMinimumHeight, workArea)));
  btn_import->hide();
  InfoModified = false;
  // Stays disabled until stage 12, because ShowInfoPages needs the information controls and
  // LayoutDone.
  btn_cledit->setEnabled(false);
  btn_cledit->OnClick = [this] { ShowInfoPages(); };
  // 6.8 a mixture entry's library item shows as text
  if (EntryKind)
    if (TUlvekEdit* d = getEcccDEdit(); d && !Entry(d)->DataText.empty()) {
      // Signals are blocked and the mark is cleared afterwards, so showing the formatted text does
      // not count as the user's edit. The stored value is read from DataText, which btn_okClick
      // also uses.
      const QSignalBlocker block(d);
      d->setText(FormatDataValue(Entry(d)->DataText, "d", 38, {}, DesktopTextContext()));
      SetControlModified(d, false);
    }
  // A new entry counts as modified from the start, so OK posts it even if no field was touched.
  Modified = RecordID == -1;
  // the window previews the keys of all its controls (Shift+Tab would move the focus first)
  qApp->installEventFilter(this);
  SetFormStyle();
}

// The application-wide filter goes first so that no event reaches a half-destroyed form, then the
// requests and the timer are stopped, and the information record is freed last.
TvtEccsEditDetailForm::~TvtEccsEditDetailForm() {
  // Also correct when the constructor returned early: Qt ignores the removal of a filter that was
  // not installed.
  qApp->removeEventFilter(this);
  CloseEditor();
  delete InfoData;
  InfoData = nullptr;
}

// Runs twice. The constructor passes true to set the title and create the page tabs; BuildSections
// passes false to caption the boxes, which do not exist before that.
void TvtEccsEditDetailForm::SetSectionCaptions(bool firstForm) {
  TAllData* all = AllOf(RecordDataSet);
  const std::vector<RawUTF8> texts = TranslatorArray(all, "eccsinfotxt");
  // An index past the end gives an empty text, so a shorter translation row loses captions but
  // does not fail.
  const auto element = [&texts](size_t i) { return i < texts.size() ? texts[i] : RawUTF8(); };
  const auto titleOf = [all](LoadData table) {
    TBasicData* ds = DataSet(all, table);
    // The title comes from the column description, which is loaded on demand because the table may
    // not have been used yet.
    if (ds && !ds->Columns) ds->LoadColumns();
    return ds && ds->Columns ? TableTitle(*ds->Columns) : RawUTF8();
  };
  if (firstForm) {
    TitlePrefix = Utf8ToQ(EntryKind ? element(23) : element(0));
    // the name in the data language, else the first one given
    RawUTF8 name;
    const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8();
    if (RecordData)
      for (const TJSONDataRecord& r : RecordData->Records) {
        // Records without a usable name are passed over, even the one in the data language, so the
        // search can still end with another language's name.
        const json* t = FindMemberNoCase(r.Document, "t");
        if (!t || !t->is_string() || t->get<std::string>().empty()) continue;
        // The first name found is kept as a fallback and replaced when the data language turns up.
        // With "A" in cs, "B" in en and en as data language, name becomes "A", then "B", and the
        // loop stops.
        if (name.empty() || r.Language == language) name = t->get<std::string>();
        if (r.Language == language) break;
      }
    PanelTop->SetCaption(TitlePrefix + QStringLiteral(": ") + Utf8ToQ(name));
    // The position in this list is the page number that kSectionPages, ShowEditorPage and
    // FormResize use: "DNEL" is page 6 and "PNEC" page 7. Inserting or moving a caption means
    // changing all of them.
    const std::vector<RawUTF8> captions = {EntryKind ? RawUTF8("MiM") : element(1),
                                           titleOf(ldClass),
                                           element(8),
                                           element(18),
                                           element(2),
                                           element(12),
                                           "DNEL",
                                           "PNEC"};
    // the window's page tab set, beside the entry's own field tab set
    auto* tabs = new TUlvekTabSet(this);
    tabs->setObjectName(QStringLiteral("PageTabSet"));
    tabs->DropDownPopup = dropdownpopup;
    SetAlignMargins(tabs, QMargins(1, 0, 0, 1));
    SetAlign(tabs, TAlign::alTop);
    ApplyThemeToControls(GetState() ? GetState()->GetActiveColors() : BuiltInColors(), {tabs}, {0});
    tabs->resize(tabs->width(), qRound(23 * GetScaleFactor(this)));
    for (const RawUTF8& caption : captions) tabs->AddTab(Utf8ToQ(caption));
    tabs->SetActiveTabIndex(0);
    // Set after the first tab is made active, so building the tabs does not call ShowEditorPage.
    tabs->OnChange = [this] { ShowEditorPage(); };
    tabs->show();
    // the last tab set among the window's children is its page tab set
    FindFormControls();
    return;
  }
  const auto framed = [](const RawUTF8& text) { return QStringLiteral(" ") + Utf8ToQ(text) + QStringLiteral(" "); };
  for (const TSectionBox& def : kSectionBoxes) {
    TUlvekGroupBox* box = Sections[def.Section];
    if (!box) continue;
    QString caption;
    // An empty or missing element gives an empty caption instead of two framing spaces. -1 matches
    // none of the branches, so such a box gets an empty caption as well.
    if (def.Caption >= 0)
      caption = element(static_cast<size_t>(def.Caption)).empty() ? QString()
                                                                  : framed(element(static_cast<size_t>(def.Caption)));
    else if (def.Caption == -2) caption = framed(titleOf(ldClass));
    else if (def.Caption == -3) caption = QStringLiteral(" PCN ");
    else if (def.Caption == -4) caption = framed(titleOf(ldCustomStudy));
    box->SetCaption(caption);
  }
  if (InfoTextBox) InfoTextBox->SetCaption(EntryKind ? QString() : QStringLiteral(" Text "));
  btn_cledit->SetCaption(Utf8ToQ(element(2)));
}

// ----- the staged layout ------------------------------------------------------------------

void TvtEccsEditDetailForm::SetStage(int stage) {
  // The last stage is final: once reached, a later call cannot restart the layout.
  if (AdjustCount == kLastStage) return;
  AdjustCount = stage;
}

// Does one stage per call and restarts the timer for the next, so the event loop gets a turn
// between stages and the window stays responsive while it fills.
void TvtEccsEditDetailForm::TimerAdjustForm() {
  // AdjustBusy keeps a stage from starting inside another one if events are processed during it.
  if (EditorClosing || AdjustBusy || !RecordData) return;
  AdjustBusy = true;
  try {
    if (AdjustCount < 10) {
      BuildSections();
      SetStage(10);
      // The other three edits copy r's new width, so r has to be widened first: from 120 it goes
      // to 130, and e, i and c follow with 130.
      if (TUlvekEdit* r = FieldEdit("r")) {
        r->resize(r->width() + 10, r->height());
        for (const char* k : {"e", "i", "c"})
          if (QWidget* w = FieldControl(QString::fromLatin1(k))) w->resize(r->width(), w->height());
      }
      if (QWidget* url = FieldControl("url"); url && FieldControl("t")) {
        url->resize(FieldControl("t")->width(), url->height());
        for (const char* k : {"inci", "d", "clurl"})
          if (QWidget* w = FieldControl(QString::fromLatin1(k))) w->resize(url->width(), w->height());
      }
    } else if (AdjustCount == 10) {
      TUpdatesLock lock(this);
      // The first edit sets the width for all the other languages.
      if (!MultiLangEdits.empty())
        for (TUlvekEdit* e : MultiLangEdits)
          if (e != MultiLangEdits.front()) e->resize(MultiLangEdits.front()->width(), e->height());
      // A reader skips stages 11 and 12. The information record is not built, InfoData stays null
      // and btn_cledit stays disabled.
      if (AccessMode == 2) {
        ShowEditorPage();
        RefreshDossierView();
        SetStage(kLastStage);
        LayoutDone = true;
      } else {
        SetStage(11);
      }
    } else if (AdjustCount == 11) {
      // RefreshDossierView runs again in the editing path only here, after the information
      // controls have been made.
      BuildInfoRecord();
      RefreshDossierView();
      SetStage(12);
    } else if (AdjustCount == 12) {
      AfterEdit();
      // Enabled together with LayoutDone below, since ShowInfoPages returns at once while that is
      // false.
      btn_cledit->setEnabled(true);
      ShowEditorPage();
      LayoutDone = true;
      SetStage(kLastStage);
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("substance editor layout: ") + e.what());
    // Going straight to the last stage stops the timer from repeating a failing stage every 10 ms.
    SetStage(kLastStage);
  }
  AdjustBusy = false;
  if (AdjustCount > 50 && StatusBar())
    if (TLabelPanel* panel = StatusBar()->GetPanel(0); panel && panel->HTML()) panel->HTML()->SetText(QString());
  if (AdjustCount != kLastStage && AdjustTimer) AdjustTimer->start(10);
}

// Runs once, in the first stage. Boxes come first, then captions, stored values and marks, then
// access rights, and finally the first ShowEditorPage, each step using what the earlier ones made.
void TvtEccsEditDetailForm::BuildSections() {
  TAllData* all = AllOf(RecordDataSet);
  SetAlign(gb, TAlign::alTop);
  SetAlignMargins(gb, QMargins(12, 4, 12, 0));
  const QMargins textMargins = TAlignLayout::Of(this)->Margins(gb2scroll);
  for (const TSectionBox& def : kSectionBoxes) {
    // gb serves as the template, so each section box starts out like the entry's own box.
    TUlvekGroupBox* box = TStaticControlAction::CloneGroupBox(gb, false);
    box->setObjectName(QString::fromLatin1(def.Name));
    SetAlign(box, def.Align);
    SetAlignMargins(box, QMargins(textMargins.left(), def.Top, textMargins.right(), def.Bottom));
    // a section at the top takes the height its controls need once they are placed
    if (def.Align == TAlign::alTop) box->resize(box->width(), 40);
    if (def.Section == ssCustomStudy) box->resize(box->width(), box->height() + 150);
    box->installEventFilter(this);
    // As soon as ssInfoHeader is stored here, ShowEditorPage no longer returns at its first test.
    Sections[def.Section] = box;
  }
  InfoViewer = new THtmlViewer(Sections[ssDossier]);
  InfoViewer->setObjectName(QStringLiteral("InfoViewer"));
  SetAlign(InfoViewer, TAlign::alClient);
  SetAlignMargins(InfoViewer, QMargins(0, 0, 0, 4));
  connect(InfoViewer, &THtmlViewer::HotSpotClick, this, [](const QString& target) { ExecuteFile(target); });
  DnelLabel = new THtmlLabel(this);
  DnelLabel->setObjectName(QStringLiteral("DnelLabel"));
  DnelLabel->SetText(QStringLiteral("<FS:7><FN:Segoe UI></FN></FS>"));
  DnelLabel->hide();
  // the information text box: the record editor's fourth page box
  InfoTextBox = getScrollBox(3, true, false);
  // The scroll box may be missing, so later uses of InfoTextBox test it too.
  if (InfoTextBox) {
    InfoTextBox->setObjectName(QStringLiteral("gbInfoText"));
    SetAlign(InfoTextBox, TAlign::alTop);
    SetAlignMargins(InfoTextBox, QMargins(textMargins.left(), 0, textMargins.right(), 8));
    InfoTextBox->hide();
  }
  // Must come after the loop and after InfoTextBox is set, because it captions exactly those
  // controls.
  SetSectionCaptions(false);
  btn_cledit->resize(static_cast<int>(125 * GetScaleFactor(this)), btn_cledit->height());
  btn_export->setVisible(true);
  CopyPopup = new TUlvekMenuPopup(this);
  CopyPopup->setObjectName(QStringLiteral("CopyPopup"));
  InfoViewer->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(InfoViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
    // Filled afresh at each right click so that it fits what the viewer shows now; an empty menu
    // is not opened.
    BuildCopyMenu(false, {}, {});
    if (CopyPopup->Items()->Count() > 0) CopyPopup->Popup(QCursor::pos().x(), QCursor::pos().y());
  });

  // the entry's information row
  InfoRowID = -1;
  if (RecordID != -1)
    if (TBasicData* info = DataSet(all, ldECCSInfo)) try {
        auto row = info->Select({"eccsid"}, "", qfTypedValues | qfLimit1, {"eccsid"}, {std::to_string(RecordID)});
        if (row && row->HasRows()) InfoRowID = row->GetID(1);
      } catch (const std::exception&) {
      }
  GhsTypeNames = TranslatorArray(all, "ghstypes");
  if (EntryKind == 0)
    if (QWidget* d = getEcccDEdit()) Entry(d)->PickViewFlags = 128;
  {
    const auto stored = [this](const char* key) {
      RawUTF8 v;
      GetValue(key, v);
      return TrimUTF8(v);
    };
    PrepareDossierTabs(stored("url"), stored("clurl"));
  }
  // The mark from the list was provisional. It survives only if entries were really loaded, so
  // page 1's visibility, set in the constructor from the earlier value, is worked out again below.
  if (AnnexMark) AnnexMark = LoadAnnexEntry();
  if (TUlvekTabSet* tabs = TabSet())
    if (TUlvekTab* tab = tabs->TabList()->GetTab(1)) tab->SetVisible(DossierMark || InventoryMark || AnnexMark);
  if (tState* s = GetState()) ReportLanguage = s->GetLanguage();
  ExportSchema = "ulvek";
  SetupExporter();
  // Has to run before the picker button is considered: it makes a locked entry's address
  // read-only, and the test below then gives that address no button.
  ApplyAccess();
  // an editable address gets the button that attaches another entry's dossier
  if (TUlvekEdit* url = FieldEdit("url"); url && AccessMode == 1 && url->isEnabled() && !url->isReadOnly())
    MakePickerEdit(url, ldEccs, TEditControlType::AEButton, [this] { PickDossierEntry(); });
  // Whatever building the controls did to the flag is dropped, so the user starts with no unsaved
  // information.
  InfoModified = false;
  ShowEditorPage();
  SetFormStyle();
}

bool TvtEccsEditDetailForm::LoadAnnexEntry() {
  LoadAnnexInfo(AnnexEntry, RecordID);
  return HasAnnexEntries(AnnexEntry);
}

// Mode 2 locks every entry, mode 1 only those with the schema "ulvek"; with another schema mode 1
// returns at once and leaves the controls as they are.
void TvtEccsEditDetailForm::ApplyAccess() {
  // reference entries of the central server and users without the right only read
  if (AccessMode != 2 && !(AccessMode == 1 && RecordSchema == "ulvek")) return;
  for (QWidget* w : EditControls)
    if (w) w->setEnabled(false);
  for (const char* k : {"clurl", "url"})
    if (TUlvekEdit* e = FieldEdit(QString::fromLatin1(k))) {
      // The two addresses are enabled again after the loop above, but read-only, so they still
      // react to the mouse while their text cannot be changed.
      e->setEnabled(true);
      e->setReadOnly(true);
    }
}

// Builds the second record's controls into the header box and the text box, and copies the stored
// custom studies into the work table.
void TvtEccsEditDetailForm::BuildInfoRecord() {
  TAllData* all = AllOf(RecordDataSet);
  TBasicData* info = DataSet(all, ldECCSInfo);
  if (!info) return;
  TUpdatesLock lock(this);
  // Ended by SetBusy(false) after the catch block, so a failed build does not leave the form busy.
  SetBusy(true);
  try {
    if (!info->Columns) info->LoadColumns();
    const RawUTF8 customer = all && all->State ? all->State->GetCustomerId() : RawUTF8();
    // the information's texts go into their own box, not onto the entry's field pages
    const int flags = EditFlags;
    EditFlags &= ~edFieldTabs;
    InfoData = InitControls(info, customer, true, false, InfoControls, InfoTextBox, Sections[ssInfoHeader], InfoRowID);
    EditFlags = flags;
    if (TUlvekGroupBox* header = Sections[ssInfoHeader]) {
      // Finds the lower edge of the lowest visible control directly in the header. QRect::bottom()
      // is y + height - 1, hence the + 1: a control at y 40 with height 24 gives 64, and the
      // header becomes 76 high.
      int bottom = 0;
      for (QWidget* c : InfoControls)
        if (c && c->parentWidget() == header && !c->isHidden()) bottom = std::max(bottom, c->geometry().bottom() + 1);
      header->resize(header->width(), bottom + 12);
    }
    if (InfoData) {
      infoTarget_ = MessageTarget();
      // the information record's custom studies fill the work table
      if (InfoData->Count() > 1)
        if (TBasicData* studies = DataSet(all, ldCustomStudy)) {
          studies->EnsureTable();
          for (int i = 0; i < InfoData->Count(); ++i) {
            const json doc = InfoData->GetObject(i);
            const json* s = FindMemberNoCase(doc, "s");
            // stored as the JSON text of the rows, or as the rows themselves
            const json rows = !s ? json() : s->is_string() ? ParseJson<json>(s->get<std::string>(), nullptr, false) : *s;
            if (!rows.is_array()) continue;
            // A row is an array of at least six items: an integer ID, then study, oecd, route,
            // result and organism. Shorter rows and rows with another kind of ID are skipped. Each
            // is stored under the language of the record it came from, and an existing row with
            // the same key is overwritten instead of raising an error.
            for (const json& r : rows)
              if (r.is_array() && r.size() >= 6 && r[0].is_number_integer())
                studies->DB().Execute(
                    "insert or replace into " + studies->TableName +
                        "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
                    {r[0].get<int64_t>(), InfoData->Records[static_cast<size_t>(i)].Language,
                     json{{"study", r[1]}, {"oecd", r[2]}, {"route", r[3]}, {"result", r[4]}, {"organism", r[5]}}
                         .dump()});
          }
        }
    }
  } catch (const std::exception& e) {
    // an information record that cannot be built leaves its pages empty
    TUlvekLog::Family().Add(sllDebug, std::string("substance information not built: ") + e.what());
  }
  SetBusy(false);
  // Set after a failed build too: it says the attempt is over, not that InfoData exists.
  InfoBuilt = true;
}


// ----- pages -------------------------------------------------------------------------------

int TvtEccsEditDetailForm::ActivePage() const { return TabSet() ? TabSet()->ActiveTabIndex() : 0; }

// Asks the tab itself, not the controls on its page; without a tab set, or for a page that has no
// tab, the answer is false.
bool TvtEccsEditDetailForm::PageVisible(int page) const {
  TUlvekTabSet* tabs = TabSet();
  TUlvekTab* tab = tabs ? tabs->TabList()->GetTab(page) : nullptr;
  return tab && tab->Visible();
}

void TvtEccsEditDetailForm::ShowInfoPages() {
  tState* state = GetState();
  if (!TabSet() || !state || !state->HasRight(TUserRights{urCiselnik}, false, this) || !LayoutDone) return;
  // Page 7 stands for the whole group from 4 up, since they are revealed together. The first click
  // reveals them, later ones only return to page 4 and leave InfoModified alone.
  if (!PageVisible(7)) {
    // a new information row is a change unless its type says there is nothing of the customer's
    if (InfoRowID == -1)
      if (auto* cltyp = qobject_cast<TUlvekComboList*>(InfoControl("cltyp")))
        InfoModified = cltyp->ItemIndex() >= 0 && Entry(cltyp)->DataText != "1";
    for (int p = 4; p < kPageCount; ++p)
      if (TUlvekTab* tab = TabSet()->TabList()->GetTab(p)) tab->SetVisible(true);
    TabSet()->SetActiveTabIndex(4);
    TabSet()->update();
    // The focus is set after the page is in front, because a control on a hidden page could not
    // take it.
    if (QWidget* r = InfoControl("r")) SafeSetFocus(r);
  }
  TabSet()->SetActiveTabIndex(4);
}

// Sets visibility first, then the order of the stack, then fills the page and fits the widths.
// FormResize tests isVisible, so it has to come after the visibility has been settled.
void TvtEccsEditDetailForm::ShowEditorPage() {
  // Before BuildSections there is nothing to show, so early tab changes end here.
  if (!Sections[ssInfoHeader] || EditorClosing) return;
  const int p = ActivePage();
  TUpdatesLock lock(this);
  // Accepts null, since several of these controls are optional.
  const auto show = [&](TSubstanceSection s, QWidget* w) {
    if (w) w->setVisible(SubstanceSectionVisible(s, p, EntryKind));
  };
  show(ssEntry, gb);
  if (TUlvekScrollBox* page = GetActiveScrollBox()) show(ssEntry, page);
  for (const TSectionBox& def : kSectionBoxes) show(def.Section, Sections[def.Section]);
  show(ssInfoText, InfoTextBox);
  show(ssDnelLabel, DnelLabel);
  if (FieldTabSet) show(ssFieldTabs, FieldTabSet);
  chck_transm->setVisible(EntryKind == 0 && (p == 0 || p == 4) && AccessMode == 1 && RecordData &&
                          RecordData->Count() > 1);
  PanelEdit->setVisible(SubstanceEditPanelVisible(p, AccessMode));
  btn_import->setVisible((p == 4 || p == 6 || p == 7) && (DossierMark || InventoryMark || AnnexMark));
  // the import button stands right of the information button
  if (btn_import->parentWidget() == btn_cledit->parentWidget())
    btn_import->move(btn_cledit->x() + btn_cledit->width() + 4, btn_cledit->y());
  if (p == 1) ClearStatusPanels({0, 1}, false);
  // the viewer serves the overview and the dossier pages
  if (InfoViewer && p != 1 && p != 2 && p != 3) InfoViewer->hide();
  // Lists the page's controls from top to bottom. Pages 1, 2 and 3 leave it empty, so only the
  // common controls at the top are stacked.
  std::vector<QWidget*> stack;
  switch (p) {
    case 0:
      stack = {gb};
      // isVisibleTo looks at the tab set's own state relative to this window, so it also works
      // while the window itself is not shown yet; isVisible would be false then.
      if (FieldTabSet && FieldTabSet->isVisibleTo(this)) stack.push_back(FieldTabSet);
      break;
    case 4:
      stack = {Sections[ssInfoHeader], Sections[ssClassification], Sections[ssPhysical]};
      if (EntryKind == 0 && InfoTextBox) stack.push_back(InfoTextBox);
      break;
    case 5: stack = {Sections[ssFlags], Sections[ssCustomStudy]}; break;
    case 6: stack = {DnelLabel, Sections[ssDnelWorkers], Sections[ssDnelPopulation]}; break;
    case 7: stack = {Sections[ssPnec], Sections[ssPnec2]}; break;
    default: break;
  }
  StackTopControlsEx(stack, {PanelTop, TabSet(), PanelEdit});
  Realign(this);
  // These contents are made anew each time the page is shown, so they reflect edits made meanwhile
  // on other pages.
  if (p == 1) BuildSubstanceInfoHtml();
  else if (p == 2 || p == 3) ShowStudySection(TabSet());
  else if (p == 5) RebuildCustomStudyGrid();
  FormResize();
  RefreshFrame(false, 0);
}

// With pages 0, 1 and 4 visible, a step of 1 from page 1 lands on 2 and 3, which are hidden, and
// stops on 4. False means that no step was possible, and callers then let the key take its normal
// way.
bool TvtEccsEditDetailForm::StepPage(int step) {
  TUlvekTabSet* tabs = TabSet();
  if (!tabs) return false;
  // the step lands on hidden pages too (the dossier pages between the overview and the information): on past them
  const int count = tabs->TabList()->Count();
  // At most one round over all tabs, so the loop ends even if no visible page is found.
  for (int n = 0; n < count; ++n) {
    if (!TStaticActions::StepTab(tabs, step)) return false;
    if (PageVisible(tabs->ActiveTabIndex())) break;
  }
  return true;
}

void TvtEccsEditDetailForm::keyPressEvent(QKeyEvent* event) {
  // Qt usually reports Shift+Tab as Key_Backtab; the second form covers a Tab that arrives with
  // the Shift modifier.
  if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) {
    if (StepPage(-1)) return event->accept();
  } else if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier)) {
    if (StepPage(1)) return event->accept();
  }
  TvtEditDetailForm::keyPressEvent(event);
}

// QWidget::event uses Tab and Backtab for moving the focus before keyPressEvent sees them, so the
// page keys have to be taken here.
bool TvtEccsEditDetailForm::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool back =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier);
    if ((back || forward) && StepPage(back ? -1 : 1)) return true;
  }
  return TvtEditDetailForm::event(event);
}

// Installed on the application too, so it sees events of objects outside this window. Each branch
// must therefore check what it was given before acting.
bool TvtEccsEditDetailForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter && watched->property("ulvekHint").isValid()) {
    // a pictogram's name in the first status panel
    if (StatusBar())
      if (TLabelPanel* panel = StatusBar()->GetPanel(0); panel && panel->HTML())
        panel->HTML()->SetText(watched->property("ulvekHint").toString());
  }
  // This branch only watches the key and does not consume it, so the address edit still gets it.
  if (event->type() == QEvent::KeyPress && watched == FieldEdit("url")) {
    auto* key = static_cast<QKeyEvent*>(event);
    UrlKeyPress(key->key());
  }
  // the form previews the keys of its controls
  auto* widget = qobject_cast<QWidget*>(watched);
  // Limited to controls inside this window; the window's own keys are left to event(). Returning
  // true keeps the focused control from using the key itself.
  if (event->type() == QEvent::KeyPress && watched != this && widget && isAncestorOf(widget)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool back =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier);
    if ((back || forward) && StepPage(back ? -1 : 1)) return true;
  }
  return TvtEditDetailForm::eventFilter(watched, event);
}

// Fits the widths of the active page. It is called at the end of ShowEditorPage, so the
// calculations must give the same result when repeated at the same size.
void TvtEccsEditDetailForm::FormResize() {
  if (!TabSet()) return;
  const int p = ActivePage();
  // When the window returns from maximised or minimised to normal on page 4, 6 or 7, it gets back
  // the last bounds it had in the normal state.
  if (windowState() == Qt::WindowNoState && rememberedState_ != Qt::WindowNoState && (p == 4 || p == 6 || p == 7) &&
      rememberedBounds_.isValid())
    setGeometry(rememberedBounds_);
  rememberedState_ = windowState();
  // Recorded only in the normal state, so the maximised size does not replace the bounds to return
  // to.
  if (windowState() == Qt::WindowNoState) rememberedBounds_ = geometry();
  if (p == 0) {
    OnMultiLangTabSetChange(FieldTabSet);
    return;
  }
  // Splits a box into two columns. At width 600 the half is 300: controls become 288 wide, the
  // left ones starting at 8 and the right ones at 302. Hidden controls are left as they are.
  const auto halves = [this](TUlvekGroupBox* box) {
    if (!box) return;
    const int h = box->width() / 2, third = box->width() / 3;
    for (QWidget* c : InfoControls) {
      if (!c || !c->isVisible() || c->parentWidget() != box) continue;
      if (c->property("ulvekGrid3").toBool()) {
        // the three-column grid of the population box
        const int column = c->property("ulvekGrid3Column").toInt();
        // The minimum is dropped first, because setGeometry would not go below it. At box width
        // 600 a third is 200, so the columns start at 8, 205 and 402 and are 191 wide.
        c->setMinimumWidth(0);
        c->setGeometry(column == 0 ? 8 : column == 1 ? third + 5 : 2 * third + 2, c->y(), third - 9, c->height());
        continue;
      }
      // Lowered before the resize, so that a minimum left from a wider window cannot hold the
      // control too wide.
      c->setMinimumWidth(std::max(0, h - 32));
      c->resize(h - 12, c->height());
      // An x above 8 marks the right column. The new position h + 2 is normally above 8 too, so
      // the control is recognised again at the next resize.
      if (c->x() > 8) c->move(h + 2, c->y());
    }
  };
  if ((p == 4 || p == 5) && InfoTextBox) {
    // the text box takes what the other sections leave of the window
    const auto outer = [this](QWidget* w) {
      // A hidden section takes no room, so the same list of controls serves both pages.
      if (!w || !w->isVisible()) return 0;
      const QMargins m = TAlignLayout::Of(this)->Margins(w);
      return w->height() + m.top() + m.bottom();
    };
    int rest = height() - 12;
    for (QWidget* w : std::initializer_list<QWidget*>{PanelBottom, Sections[ssPhysical], Sections[ssClassification],
                                                      Sections[ssInfoHeader], StatusBar(), PanelTop, TabSet(),
                                                      PanelEdit, CaptionBar()})
      rest -= outer(w);
    // At window height 700, 688 is shared out; if the others take 500 with their margins, the box
    // gets 188 - 8 = 180. If they take 650, the remaining 30 is raised to 60.
    InfoTextBox->resize(InfoTextBox->width(), std::max(60, rest - 8));
    // The viewport's width is read below, so the new size has to take effect first.
    Realign(this);
    // the box's content holds every text edit and fills the box
    if (QWidget* content = InfoTextBox->widget()) {
      int bottom = 0;
      const int width = InfoTextBox->viewport()->width();
      // Direct children only, since deeper ones have positions relative to their own parent.
      for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) {
          bottom = std::max(bottom, child->geometry().bottom() + 8);
          // Stretches the edit to 8 short of the viewport's right edge: at width 400 an edit at x
          // 100 becomes 292 wide, and none goes below 50.
          if (qobject_cast<TUlvekEdit*>(child)) child->resize(std::max(50, width - child->x() - 8), child->height());
        }
      content->resize(width, std::max(bottom, InfoTextBox->viewport()->height()));
      content->setUpdatesEnabled(true);
      InfoTextBox->viewport()->setUpdatesEnabled(true);
    }
    OnMultiLangTabSetChange(InfoTextBox);
  } else if (p == 6) {
    halves(Sections[ssDnelWorkers]);
    halves(Sections[ssDnelPopulation]);
  } else if (p == 7) {
    halves(Sections[ssPnec]);
    halves(Sections[ssPnec2]);
  }
}

// Narrows controls that stick out of their parent and does not widen any. In a parent of width 300
// the limit is 292, so a control at x 200 with width 120 is cut to 92.
void TvtEccsEditDetailForm::FitControlWidths() {
  for (const auto* list : {&EditControls, &InfoControls})
    for (QWidget* c : *list) {
      QWidget* parent = c ? c->parentWidget() : nullptr;
      if (!parent) continue;
      const int limit = parent->width() - 8;
      if (c->geometry().right() + 1 > limit) c->resize(std::max(0, limit - c->x()), c->height());
    }
  AdjustUserComponentWidths();
}

void TvtEccsEditDetailForm::CloseEditor() {
  // Set before the requests are ended, because the timer, ShowEditorPage and the message handlers
  // test it and then leave the form alone.
  EditorClosing = true;
  // the answers still under way are not waited for
  if (TThreadPool* pool = ServerServices().Pool)
    for (const std::string& id : dossierThreads_) pool->TerminateId(id);
  // With the ids gone, a second call has nothing left to terminate.
  dossierThreads_.clear();
  if (AdjustTimer) AdjustTimer->stop();
}

// Compares the field name exactly, with case, and gives the first match. Null is an ordinary
// answer, for instance when the information record was not built.
QWidget* TvtEccsEditDetailForm::InfoControl(const QString& key) const {
  for (QWidget* w : InfoControls)
    if (w && Entry(w)->FieldName == key) return w;
  return nullptr;
}

QWidget* TvtEccsEditDetailForm::getEccsRegNoEdit() const { return FieldControl("r"); }
TUlvekEdit* TvtEccsEditDetailForm::getEcccDEdit() const { return FieldEdit("d"); }

// Decides which of the two records a change belongs to; btn_okClick posts according to these
// marks.
void TvtEccsEditDetailForm::OnChange(QObject* sender) {
  if (AppBusy) return;
  SetControlModified(sender, true);
  if (!TabSet()) {
    Modified = true;
  } else {
    // a control of the information record marks that record
    const bool info = std::find(InfoControls.begin(), InfoControls.end(), sender) != InfoControls.end();
    if (info || ActivePage() != 0) InfoModified = true;
    else Modified = true;
  }
  if (auto* check = qobject_cast<TUlvekCheckBox*>(sender)) ExclusiveFlagChecks(check);
  OnEditEnter(sender);
}

void TvtEccsEditDetailForm::SetFormStyle() {
  TvtEditDetailForm::SetFormStyle();
  if (AppBusy) return;
  std::vector<QObject*> boxes;
  for (TUlvekGroupBox* b : Sections)
    if (b) boxes.push_back(b);
  if (!boxes.empty())
    ApplyThemeToControls(GetState() ? GetState()->GetActiveColors() : BuiltInColors(), boxes,
                         std::vector<int>(boxes.size(), 11));
}

// ----- validation and saving --------------------------------------------------------------

QWidget* TvtEccsEditDetailForm::CheckMixtureName() {
  std::vector<TUlvekEdit*> names;
  FindMultilangEditsByName("t", nullptr, names);
  if (names.empty())
    if (TUlvekEdit* t = FieldEdit("t")) names.push_back(t);
  TUlvekEdit* first = nullptr;
  for (TUlvekEdit* e : names)
    if (e && !e->isHidden()) {
      first = e;
      break;
    }
  if (!first) return nullptr;
  const QString text = first->text().trimmed();
  if (text.isEmpty()) return first;
  // Every language gets the same trimmed name, the first edit included, so " Abc" becomes "Abc".
  // Edits that already match are left alone and send no change signal.
  for (TUlvekEdit* e : names)
    if (e->text() != text) e->setText(text);
  return nullptr;
}

void TvtEccsEditDetailForm::btn_okClick() {
  // Keeps the window open: the result is set when the server has answered or when nothing needs
  // saving.
  SetModalResult(mrNone);
  const auto failOnPage0 = [this](QWidget* focus, const QStringList& parts, TError code) {
    // The page comes to the front before the focus is set, since the check can fail while another
    // page is active.
    if (TabSet()) TabSet()->SetActiveTabIndex(0);
    if (focus) SafeSetFocus(focus);
    EUlvekException e(parts, code, AllOf(RecordDataSet), this);
    e.Log();
    e.Show();
  };
  // 2. a mixture entry needs a name and, without a library item, a valid UFI
  if (EntryKind != 0 && (Modified || InfoModified)) {
    if (QWidget* empty = CheckMixtureName()) {
      failOnPage0(empty, {ControlLabel(empty)}, Err_value_required);
      return;
    }
    TUlvekEdit* d = getEcccDEdit();
    RawUTF8 stored;
    if (d) stored = Entry(d)->DataText;
    else GetValue("d", stored);
    const json library = ParseJson<json>(stored, nullptr, false);
    // Text that does not parse and a JSON null both mean that no library item is chosen. Only then
    // is the field r checked; it passes if it decodes to an object without an "error" member.
    if (library.is_discarded() || library.is_null())
      if (auto* r = qobject_cast<TUlvekEdit*>(getEccsRegNoEdit())) {
        const json decoded = ParseJson<json>(DecodeUFIToJSON(r->text()).toStdString(), nullptr, false);
        if (!decoded.is_object() || decoded.contains("error")) {
          failOnPage0(r, {QStringLiteral("UFI: ") + r->text() + ControlLabel(r), QStringLiteral("N/A")},
                      Err_invalid_value);
          return;
        }
      }
  }
  // 3. the flag bits
  if (InfoModified)
    if (auto* a = qobject_cast<TUlvekEdit*>(InfoControl("a"))) {
      // a flag without its box keeps its stored bit
      const int stored = static_cast<int>(ParseEditNumber(a->text(), 0, a->FormatSettings()));
      const QSignalBlocker block(a);
      a->SetValue(FlagBits(stored));
    }
  // 4. the posts
  const bool isNew = RecordID == -1;
  if (isNew && !Modified) {
    if (!SaveData(RecordData, EditControls, ldEccs)) return;
    return;
  }
  // Pending is tested so that a second click on OK does not post the same record again while the
  // first answer is awaited.
  if (Modified && RecordData && RecordData->Pending == jpNone) {
    if (RecordSchema == "ulvek" && !isNew) {
      // a reference entry is the central server's; only its information is the customer's
      Modified = false;
    } else {
      if (!SaveData(RecordData, EditControls, ldEccs)) return;
      // RecordID is still -1 at this point. SubstanceUpdateCallBack receives the real ID and then
      // saves the information with it.
      if (isNew) return;  // the information follows the entry's answer
    }
  }
  // Without an information record there is nothing to post, and a flag left set would keep the
  // window from closing.
  if (!InfoData) InfoModified = false;
  if (!isNew && InfoModified && InfoData && InfoData->Pending == jpNone) {
    // Ties the information row to its entry; written just before saving, when the ID is certain to
    // exist.
    if (auto* id = qobject_cast<TUlvekEdit*>(InfoControl("eccsid"))) id->setText(QString::number(RecordID));
    if (!SaveData(InfoData, InfoControls, ldECCSInfo)) {
      SetModalResult(mrNone);
      return;
    }
  }
  // Closes at once when there was nothing to save. After a post the flags stay set until the
  // answer clears them, so the closing is then left to SubstanceUpdateCallBack.
  if (!Modified && !InfoModified) CloseWithResult(mrCancel);
}

int64_t TvtEccsEditDetailForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_RECORD_SAVED) {
    TThreadProgressInfo info;
    DecodeProgressMessage(message, info);
    // Mere progress messages are consumed here; the callback is for posts that have ended, well or
    // badly.
    if (info.Kind != pkFinished && info.Kind != pkFailed && info.Kind != pkNoConnection) return 1;
    // the record whose thread answered
    TJSONData* answered = nullptr;
    // Both records can be on their way together, so the thread's id tells which one was answered.
    // A record with no post pending is passed over.
    for (TJSONData* d : {RecordData, InfoData})
      if (d && d->Pending != jpNone &&
          (info.ThreadId.empty() || (d->Thread && d->Thread->RegistryId() == info.ThreadId)))
        answered = d;
    if (!answered) return 1;
    return SubstanceUpdateCallBack(answered, message);
  }
  if (message.Msg == WM_PENDING_CALLBACK) {
    if (EditorClosing) return 1;
    // the dossier answers of this editor's own requests; any other goes to the record editor
    TThreadProgressInfo info;
    DecodeProgressMessage(message, info);
    if (dossierThreads_.count(info.ThreadId)) return DossierCallBack(message);
    // A dossier answer to a request this editor did not start, or no longer tracks, is dropped
    // instead of reaching the base class.
    if (info.Text == "dossier") return 1;
  }
  return TvtEditDetailForm::HandleMessage(message);
}

// Handles the end of one post. On success it clears that record's mark and may start the next save
// or close; on failure it reports the error and leaves the window open for another try.
int64_t TvtEccsEditDetailForm::SubstanceUpdateCallBack(TJSONData* data, const TWindowMessage&) {
  if (EditorClosing) return 1;
  SetEditorBusyCursor(false);
  const TRequestState state = data->GetRequestState();
  const int status = data->GetHttpStatus();
  if (state == rsOk || (state == rsRequest && status == 200)) {
    // Read before RecordID is replaced below, since afterwards a new entry cannot be told from an
    // existing one.
    const bool wasNew = data == RecordData && RecordID == -1;
    data->ApplyServerResult();
    if (data != InfoData) {
      SavedRecords = data->ChangedRows;
      // the entry now exists: a second OK updates it instead of adding another
      if (wasNew && !data->ChangedRows.empty()) {
        RecordID = data->ChangedRows.front().ID;
        data->ID = RecordID;
        data->SetNewRecord(false);
      }
      Modified = false;
      // Second half of saving a new entry: the information waited for the ID. InfoModified stays
      // set, so the closing test below fails until this post is answered as well.
      if (wasNew && InfoData && InfoModified && InfoData->Pending == jpNone) {
        if (auto* id = qobject_cast<TUlvekEdit*>(InfoControl("eccsid"))) id->setText(QString::number(RecordID));
        if (!SaveData(InfoData, InfoControls, ldECCSInfo)) return 1;
      }
    } else {
      InfoModified = false;
    }
    // If both records were posted and the entry answers first, InfoData is still pending and the
    // window stays; the second answer then closes it.
    const bool pending = (RecordData && RecordData->Pending != jpNone) || (InfoData && InfoData->Pending != jpNone);
    if (!pending && !Modified && !InfoModified) CloseWithResult(mrOk);
    return 1;
  }
  SetModalResult(mrNone);
  bool reported = false;
  if (state == rsNA || status == 503) {
    // the server not reached: the connection check says so when it cannot
    // reach it; the editor stays open, so that OK posts again what is unsaved
    data->State = 0;
    // When the check fails it has already told the user, so no further message follows. If the
    // server can be reached by now, the general error below is shown.
    reported = !CheckServerAvailable(this, false);
  } else {
    try {
      // Expected to throw with the server's own message; if it does not, reported stays false and
      // the general error is used.
      data->CheckHttpResult();
    } catch (EUlvekException& e) {
      e.Log();
      e.Show();
      reported = true;
    }
  }
  // Needed for another attempt, because btn_okClick posts only records whose Pending is jpNone.
  data->Pending = jpNone;
  if (!reported) {
    EUlvekException e({QStringLiteral("TvtEccsEditDetailForm.UpdateCallBack"), QString::number(status)},
                      Err_connection_server, AllOf(RecordDataSet), this);
    e.Log();
    e.Show();
  }
  // the failing record's page stays in front
  if (TabSet()) TabSet()->SetActiveTabIndex(data == InfoData ? 4 : 0);
  return 1;
}

// Returns true when the window must stay open because the user chose to wait for the saving.
bool TvtEccsEditDetailForm::CheckDataUpdating() {
  const bool pending = (RecordData && RecordData->Pending != jpNone) || (InfoData && InfoData->Pending != jpNone);
  if (!pending) return false;
  // The busy cursor is taken away while the question is shown and put back if the user goes on
  // waiting.
  SetEditorBusyCursor(false);
  const TDialogResult answer =
      ShowTranslatedQuestion(13, {}, {mrDialogYes, mrDialogNo}, this, "Data se stále ukládají. Zavřít okno?");
  if (answer == mrDialogNo) {
    SetEditorBusyCursor(true);
    return true;
  }
  // Any answer other than No gives up both posts, after which the window may close.
  if (RecordData) RecordData->CancelUpdate();
  if (InfoData) InfoData->CancelUpdate();
  return false;
}

}  // namespace ulvek
