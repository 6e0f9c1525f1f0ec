// The substance editor's dossier pages: the dossier requested for the entry
// and taken only from this editor's own requests, its studies by category
// and kind in grids with the study's text beside them, the DNEL and PNEC
// tables, the custom studies of the information record and the copy menu.

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/HtmlViewer.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/LogDropped.h"
#include "data/numbers/NumberUtils.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailShared.h"
#include "editors/UpdatesLock.h"
#include "editors/EditDetailPerTable.h"
#include "hazard/DossierGrids.h"
#include "hazard/SubstancePages.h"
#include "server/DataKeys.h"
#include "server/HTTPThread.h"
#include "server/PendingMessages.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// The link colour of the dossier pages (#0563C1).
constexpr TColor kDossierLinkColor = 0xC16305;

// The columns a grid does not show.
bool HiddenGridColumn(LoadData ld, std::string_view field) {
  if (field == "ID") return true;
  // Hidden here but still present in the rows: StudyRowValue reads "url" for the link and "arow"
  // for the study behind a grid row, so dropping them from the query would break both.
  if (ld == ldDossierStudy) return field == "url" || field == "arow" || field == "route" || field == "result";
  return false;
}

// The caption from the column data wins; the built-in English words step in only when it is
// missing or blank, and a field known to neither gets an empty caption.
QString GridCaption(const TColumnsInfo& columns, const std::string& field) {
  const RawUTF8 caption = ColumnByName(columns, field).Caption;
  if (!TrimUTF8(caption).empty()) return Utf8ToQ(caption);
  static const std::map<std::string, QString> fallback = {
      {"study", QStringLiteral("Study")},   {"r", QStringLiteral("Rel.")},     {"year", QStringLiteral("Year")},
      {"oecd", QStringLiteral("OECD")},     {"typ", QStringLiteral("Guideline")}, {"result", QStringLiteral("Result")},
      {"exp", QStringLiteral("Exposure")},  {"org", QStringLiteral("Organism")}, {"route", QStringLiteral("Route")},
      {"organism", QStringLiteral("Organism")}};
  const auto it = fallback.find(field);
  return it == fallback.end() ? QString() : it->second;
}

RawUTF8 CurrentLanguage() {
  TAllData* all = GetAllData();
  return all && all->State ? all->State->GetLanguage() : RawUTF8();
}

}  // namespace

// ----- the request and its answer ----------------------------------------------------------

void TvtEccsEditDetailForm::RequestEntryDossier(const RawUTF8& url, int64_t id) {
  // An unsaved entry has RecordID -1, so a request made with its own id ends here without starting
  // anything.
  if (url.empty() || id < 1) return;
  // The thread's id is remembered until DossierCallBack takes the answer and erases it.
  if (auto t = RequestDossier(this, url, MessageTarget(), -1, false, id)) dossierThreads_.insert(t->RegistryId());
}

// Can be called repeatedly: each call may request the dossier anew and sets the visibility of tab
// 1, while the two study tab sets are built once, on the first call that finds the section box.
void TvtEccsEditDetailForm::PrepareDossierTabs(const RawUTF8& url, const RawUTF8& clurl) {
  if (DossierMark || InventoryMark) RequestEntryDossier(DossierMark ? url : clurl, RecordID);
  TUlvekGroupBox* box = Sections[ssDossier];
  if (!StudyTabs && box) {
    StudyTabs = new TUlvekTabSet(box);
    StudyTabs->setObjectName(QStringLiteral("StudyTabs"));
    StudySubTabs = new TUlvekTabSet(box);
    StudySubTabs->setObjectName(QStringLiteral("StudySubTabs"));
    for (TUlvekTabSet* tabs : {StudyTabs, StudySubTabs}) {
      SetAlign(tabs, TAlign::alTop);
      SetAlignMargins(tabs, QMargins(8, 4, 8, 0));
      tabs->resize(box->width(), qRound(23 * GetScaleFactor(this)));
      ApplyThemeToControls(ActiveTheme(), {tabs}, {2});
      tabs->hide();
    }
    // The captions are added in category order, because ShowStudySection uses the tab's index
    // directly as the category number.
    for (const char* caption : StudyCategoryCaptions) StudyTabs->AddTab(QString::fromLatin1(caption));
    // Selected before OnChange is assigned, so this first choice cannot start ShowStudySection.
    StudyTabs->SetActiveTabIndex(0);
    // Each tab set passes itself as the sender; that is how ShowStudySection knows which level was
    // changed and how much has to be refilled.
    StudyTabs->OnChange = [this] { ShowStudySection(StudyTabs); };
    StudySubTabs->OnChange = [this] { ShowStudySection(StudySubTabs); };
  }
  if (TUlvekTabSet* tabs = TabSet())
    if (TUlvekTab* tab = tabs->TabList()->GetTab(1)) tab->SetVisible(DossierMark || InventoryMark || AnnexMark);
}

// Turns a thread message into an answer: the id in the message leads to the thread in the pool,
// the answer is taken from it, the thread is ended and DossierAnswer does the rest. The result is
// 1 even when the thread is no longer found.
int64_t TvtEccsEditDetailForm::DossierCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  TThreadPool* pool = ServerServices().Pool;
  auto thread = pool ? std::dynamic_pointer_cast<THTTPThread>(pool->FindById(info.ThreadId)) : nullptr;
  if (!thread) return 1;
  // An answer delivered by a local pending thread did not come from the server, and DossierAnswer
  // then does not add it to the dossier pool again.
  const bool fromServer = !dynamic_cast<THTTPLocalPendingThread*>(thread.get());
  // Held in a local of its own, so it outlasts the TerminateProcess call below.
  const RawUTF8 answer = thread->GetAnswer();
  dossierThreads_.erase(info.ThreadId);
  pool->TerminateProcess(thread.get());
  DossierAnswer(answer, fromServer);
  return 1;
}

void TvtEccsEditDetailForm::DossierAnswer(const RawUTF8& answer, bool fromServer) {
  if (EditorClosing) return;
  // The object may arrive wrapped in a one-element array, so the outer brackets are taken off
  // before parsing.
  const json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(answer), "[", "]"));
  if (!doc.is_object()) {
    TUlvekLog::Family().Add(sllWarning, "substance editor: a dossier answer that is not a JSON object");
    return;
  }
  const int64_t eccsid = VariantToInt64(DocGetVar(doc, "eccsid"));
  const RawUTF8 url = VariantToUTF8Text(DocGetVar(doc, "url"));
  // The mere presence of an "operation" member counts, whatever its value, and ends the handling
  // before any study is read.
  if (FindMemberNoCase(doc, "operation")) {
    // the dossier was withdrawn: its cached copy goes too
    TSeam<IDossierPool>::Get()->Remove(url, eccsid);
    ShowTranslatedMessage(30, this);
    return;
  }
  // Pooled before the entry is compared, so a server answer meant for another entry is still kept
  // for later use even though this editor ignores it.
  if (fromServer) TSeam<IDossierPool>::Get()->Add(answer);
  // With RecordID -1 the entry is new and takes the dossier of whichever entry was picked;
  // otherwise the ids must agree.
  if (RecordID != -1 && eccsid != RecordID) {
    TUlvekLog::Family().Add(sllWarning, "substance editor: a dossier answer of another entry left alone");
    return;
  }
  const json* dossier = FindMemberNoCase(doc, "Dossier");
  const json* study = FindMemberNoCase(doc, "Study");
  if (!dossier || !study) TUlvekLog::Family().Add(sllWarning, "substance editor: a dossier answer without its parts");
  try {
    // A missing, blank or "[]" study part is passed on as "[]", so the parser gets an array in
    // each of these cases, while a missing dossier part becomes an empty text.
    ParseDossierJSON(SubstanceDossier, dossier ? VariantToUTF8Text(*dossier) : RawUTF8(),
                     study ? RemoveEnclosingChars(TrimUTF8(VariantToUTF8Text(*study)), "[", "]").empty()
                                 ? RawUTF8("[]")
                                 : VariantToUTF8Text(*study)
                           : RawUTF8("[]"),
                     VariantToInt64(DocGetVar(doc, "id")));
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("substance editor: dossier not read: ") + e.what());
  }
  // Until AdjustCount has passed 10 the parsed data just waits in SubstanceDossier and no page is
  // redrawn.
  if (AdjustCount > 10) RefreshDossierView();
}

void TvtEccsEditDetailForm::RefreshDossierView() {
  const TDossierInfo& d = SubstanceDossier;
  // An eccsid of zero or less means that no dossier has been taken in yet.
  if (d.eccsid <= 0 || EditorClosing) return;
  // The edit is written only when its text differs, which spares it a needless change.
  if (InfoBuilt && !d.regno.empty())
    if (auto* reg = qobject_cast<TUlvekEdit*>(getEccsRegNoEdit()); reg && reg->text() != Utf8ToQ(d.regno))
      reg->setText(Utf8ToQ(d.regno));
  if (TUlvekTabSet* tabs = TabSet()) {
    // Tab 2 appears for health studies or DNEL values and tab 3 for the other study group or PNEC
    // values, so a dossier holding only values still gets its page.
    if (TUlvekTab* tab = tabs->TabList()->GetTab(2))
      tab->SetVisible(DossierHasStudyGroup(d, true) || DossierHasDNEL(d, dnwssc, dnupla));
    if (TUlvekTab* tab = tabs->TabList()->GetTab(3))
      tab->SetVisible(DossierHasStudyGroup(d, false) || DossierHasPNEC(d, pnfw, pnair));
    tabs->update();
  }
  // Only the open page is rebuilt. Passing TabSet() as the sender makes ShowStudySection start
  // again from the first study instead of keeping the sub-tab chosen before.
  const int page = ActivePage();
  if (page == 1) BuildSubstanceInfoHtml();
  else if (page == 2 || page == 3) ShowStudySection(TabSet());
}

void TvtEccsEditDetailForm::PickDossierEntry() {
  TAllData* all = GetAllData();
  TBasicData* eccs = all ? all->GetObject(ldEccs) : nullptr;
  TUlvekEdit* urlEdit = FieldEdit("url");
  if (!eccs || !urlEdit || AccessMode != 1 || urlEdit->isReadOnly()) return;
  // the catalogue entries with a dossier address, in the data language
  // with the catalogue's visible columns
  if (!eccs->Columns) eccs->LoadColumns();
  TTexts columns = eccs->Columns ? VisibleColumnNames(*eccs->Columns) : TTexts{};
  auto urlAt = std::find(columns.begin(), columns.end(), "url");
  // The address is needed whether or not the user shows that column. The insertion may move the
  // vector's storage, so its returned iterator replaces the old one before the index is taken.
  if (urlAt == columns.end()) urlAt = columns.insert(columns.end(), "url");
  const size_t urlColumn = static_cast<size_t>(urlAt - columns.begin());
  std::shared_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = eccs->Select({"lang", "url"}, "", qfLike, columns, {CurrentLanguage(), "://"});
  } catch (const std::exception& e) {
    // The failure is only logged; rows stays null and the next check leaves the method.
    LogDroppedException(std::string("dossier entries: ") + e.what());
  }
  if (!rows || !rows->HasRows()) return;
  const std::vector<std::string> chosen =
      TSeam<IEditorRowPicker>::Get()->PickRow(this, ldEccs, PanelTop->Caption(), rows);
  // The picked row starts with the entry's id, so each column sits one place further on. With
  // "url" at column 2 the address is chosen[3], and a row of three or fewer values is refused.
  if (chosen.size() <= urlColumn + 1 || TrimUTF8(chosen[urlColumn + 1]).empty()) return;
  const int64_t picked = TextToInt64Def(chosen[0], -1);
  const RawUTF8 url = TrimUTF8(chosen[urlColumn + 1]);
  urlEdit->setText(Utf8ToQ(url));
  urlEdit->SetModified(true);
  // the mark list gains "D"
  if (TUlvekEdit* d = getEcccDEdit()) {
    json marks = ParseJSONOrNull(Entry(d)->DataText);
    // Anything that is not a JSON array, such as an empty value, is replaced by a fresh list.
    if (!marks.is_array()) marks = json::array();
    // ["A"] becomes ["A","D"], and a list that already has "D" stays as it is.
    if (std::find(marks.begin(), marks.end(), json("D")) == marks.end()) marks.push_back("D");
    // DataText holds the raw JSON list while the edit shows its formatted form, so both have to be
    // set together.
    Entry(d)->DataText = marks.dump();
    d->setText(FormatDataValue(marks.dump(), "d", 40, {}, DesktopTextContext()));
  }
  // Set before PrepareDossierTabs, which reads it to choose the address and to show tab 1.
  DossierMark = true;
  Modified = true;
  PrepareDossierTabs(url, {});
  SetupImportAndClassType();
  // the picked entry's dossier: taken by a new entry
  if (RecordID == -1) RequestEntryDossier(url, picked);
}

// Editing the address by Backspace or a full stop withdraws the dossier mark. Once the mark is
// gone, further key presses leave at the first line. The result is false on every path; the work
// lies in the side effects.
bool TvtEccsEditDetailForm::UrlKeyPress(int key) {
  if ((key != Qt::Key_Backspace && key != Qt::Key_Period) || !DossierMark) return false;
  DossierMark = false;
  // Both addresses are empty, so no request goes out even if InventoryMark is set; only the tabs
  // are brought up to date.
  PrepareDossierTabs({}, {});
  SetupImportAndClassType();
  // the mark list loses "D"
  if (TUlvekEdit* d = getEcccDEdit()) {
    json marks = ParseJSONOrNull(Entry(d)->DataText);
    if (marks.is_array()) {
      // The list is copied without its "D" entries, which also removes duplicates of the mark;
      // entries of other types are carried over.
      json kept = json::array();
      for (const json& m : marks)
        if (!(m.is_string() && m.get<std::string>() == "D")) kept.push_back(m);
      Entry(d)->DataText = kept.dump();
      d->setText(FormatDataValue(kept.dump(), "d", 40, {}, DesktopTextContext()));
      Modified = true;
    }
  }
  if (TUlvekTabSet* tabs = TabSet()) {
    // Runs after PrepareDossierTabs and has the last word: that method also counts InventoryMark,
    // while here only AnnexMark keeps tab 1 visible.
    if (TUlvekTab* tab = tabs->TabList()->GetTab(1)) tab->SetVisible(AnnexMark);
    for (int p : {2, 3})
      if (TUlvekTab* tab = tabs->TabList()->GetTab(p)) tab->SetVisible(false);
    tabs->update();
  }
  return false;
}

// ----- study sections ------------------------------------------------------------------------

void TvtEccsEditDetailForm::FillStudySubTabs(int category) {
  if (!StudySubTabs) return;
  while (StudySubTabs->TabList()->Count() > 0) StudySubTabs->TabList()->Delete(0);
  for (const TStudyTab& t : StudySubTabsFor(SubstanceDossier, category)) {
    TUlvekTab* tab = StudySubTabs->AddTab(Utf8ToQ(t.Caption));
    // The tag carries the section number that ShowStudySection reads back when this tab is chosen.
    tab->Tag = t.Tag;
  }
  // Should this raise OnChange, the nested ShowStudySection returns at once, since StudyShowBusy
  // is set while this method runs.
  if (StudySubTabs->TabList()->Count() > 0) StudySubTabs->SetActiveTabIndex(0);
  StudySubTabs->update();
}

// Shows one section of the studies. The sender decides the depth: the page tabs choose category
// and sub-tabs anew, the category tabs refill the sub-tabs, and a sub-tab only supplies its own
// section. The section then leads to a message, a value table, or a study grid with text and
// details.
void TvtEccsEditDetailForm::ShowStudySection(QObject* sender) {
  TUlvekGroupBox* box = Sections[ssDossier];
  // Changing tabs below can raise OnChange and come back here; the flag stops that second run.
  if (StudyShowBusy || !box || !StudyTabs) return;
  StudyShowBusy = true;
  const TDossierInfo& d = SubstanceDossier;
  const int page = ActivePage();
  // Gives -1 when the category has no sub-tabs, which later selects the "nothing to show" branch.
  const auto firstTag = [this] {
    TUlvekTab* tab = StudySubTabs->TabList()->Count() > 0 ? StudySubTabs->TabList()->GetTab(0) : nullptr;
    return tab ? tab->Tag : -1;
  };
  int section = -1;
  {
    // The braces end the lock before box->update() is called below.
    TUpdatesLock lock(box);
    if (sender == TabSet()) {
      // 1. the category of the page's first study
      const bool health = page == 2;
      // Page 2 opens at the category of its first study; page 3 has the single category scEcotox
      // and hides the category tabs.
      const int category = health ? StudyCategoryOfKind(FirstStudyKind(d, true)) : scEcotox;
      if (health) StudyTabs->SetActiveTabIndex(category);
      FillStudySubTabs(category);
      section = firstTag();
    } else if (sender == StudyTabs) {
      // 2.
      const int active = StudyTabs->ActiveTabIndex();
      FillStudySubTabs(active);
      // The sub-tabs must be filled first, as firstTag reads them. In the DNEL category the value
      // table takes precedence over the studies whenever the dossier has such values.
      section = active == scDnel && DossierHasDNEL(d, dnwssc, dnupla) ? kDnelSection : firstTag();
    } else if (sender == StudySubTabs) {
      // 3.
      TUlvekTab* tab = StudySubTabs->TabList()->GetTab(StudySubTabs->ActiveTabIndex());
      section = tab ? tab->Tag : -1;
    }
    // Stored before the grids are filled, because StudyRowChange and FocusedStudy read it while
    // the rows are being bound.
    StudySection = section;
    // 4. the tab sets on top, the grids under them in their order
    StudyTabs->setVisible(page == 2);
    StudySubTabs->setVisible(section != kDnelSection);
    StudyTabs->move(StudyTabs->x(), 0);
    StudySubTabs->move(StudySubTabs->x(), 1);
    // The offsets keep the study grid above the detail grid: places decide the order of
    // top-aligned controls, and 1000 comes before 2000.
    if (StudyTree) StudyTree->move(StudyTree->x(), box->height() + 1000);
    if (DetailTree) DetailTree->move(DetailTree->x(), box->height() + 2000);
    // Both grids start hidden, so one left over from the previous section does not stay visible;
    // the branches below show what they need.
    for (TGridView* tree : {StudyTree, DetailTree})
      if (tree) tree->hide();
    // The one viewer moves between pages. Qt hides a widget when its parent changes, hence the
    // explicit show() further down.
    InfoViewer->setParent(box);
    SetAlign(InfoViewer, TAlign::alClient);
    SetAlignMargins(InfoViewer, QMargins(1, 8, 1, 8));
    InfoViewer->LoadFromString(QString());
    InfoViewer->show();
    const RawUTF8 language = CurrentLanguage();
    const std::vector<RawUTF8> texts = TranslatorArrayTexts("dinfotxt");
    // The message comes from the translated texts; if the list is too short, an empty text is
    // passed instead of reading past its end.
    if (section == -1) {
      // 5. nothing to show
      InfoViewer->LoadFromString(Utf8ToQ(NoStudyDataHtml(texts.size() > 6 ? texts[6] : RawUTF8())));
    } else {
      // 6.
      std::shared_ptr<TSQLUlvekTableDB> rows;
      if (section == kPnecSection || section == kDnelSection) {
        InfoViewer->hide();
        rows = GetDossierGridTable(d, section, section == kPnecSection ? dsPnec : dsDnel, language);
        const LoadData ld = section == kPnecSection ? ldPNEC : ldDnel;
        TGridView* tree = AssignVtw(StudyTree, StudyWrap, ld, rows, box, false);
        const double s = GetScaleFactor(this);
        const int rowHeight = static_cast<int>((section == kPnecSection ? 25 : 23) * s);
        // Must follow AssignVtw, which sets its own row height whenever it builds a new binding.
        tree->verticalHeader()->setDefaultSectionSize(rowHeight);
        tree->horizontalHeader()->hide();
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        StudyWrap->SelectIndex(section == kPnecSection ? 2 : 1);
        const int count = StudyWrap->VisibleCount();
        // Scroll bars are off, so the grid has to be tall enough for its rows. At scale 1, ten
        // PNEC rows take 10 * 27 - 6 = 264 pixels and ten DNEL rows 10 * 25 + 8 = 258.
        tree->resize(tree->width(), count * (rowHeight + 2) + (section == kDnelSection ? 8 : -6));
        tree->ChainedPaintText = [this](QStyleOptionViewItem& option, const QModelIndex& i) {
          StudyGridPaintText(option, i, true);
        };
        // The section is captured by value, so the lines drawn belong to the table bound here even
        // after StudySection changes.
        tree->ChainedAfterCellPaint = [this, section](QPainter& painter, const QModelIndex& index, const QRect& cell) {
          ValueGridAfterCellPaint(painter, section, index.row(), index.column(), cell);
        };
      } else {
        if (section >= kStotReOral && section <= kStotReInhalation) {
          // the repeated-dose studies of the route
          TDossierGridLines lines;
          // The lines are built for all routes and then narrowed to the chosen one by their
          // "route" value.
          BuildDossierGridLines(d, 6, dsStudies, language, lines);
          std::vector<json> kept;
          for (const json& line : lines.Lines)
            if (StudyRouteMatches(VariantToUTF8Text(DocGetVar(line, "route")), section)) kept.push_back(line);
          ReplaceWorkTable(ldDossierStudy, kept);
          rows = RowsOfDocuments(lines.Columns, kept);
        } else {
          rows = GetDossierGridTable(d, section, dsStudies, language);
        }
        TGridView* tree = AssignVtw(StudyTree, StudyWrap, ldDossierStudy, rows, box, false);
        // Connected anew on each pass, after AssignVtw, because that method removes the form's
        // earlier connections to the tree and its selection model.
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { StudyRowChange(); });
        connect(tree, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { StudyGridClick(i); });
        tree->ChainedOverLink = [this](const QPoint& p) { return StudyGridMouseMove(p); };
        tree->ChainedPaintText = [this](QStyleOptionViewItem& option, const QModelIndex& i) {
          StudyGridPaintText(option, i, false);
        };
        if (StudyWrap->VisibleCount() > 0) {
          tree->setCurrentIndex(tree->model()->index(0, 0));
        }
        // Called directly as well, since no signal comes when the grid is empty or its current row
        // did not change; the viewer and the detail grid would otherwise keep old content.
        StudyRowChange();
      }
      if (StudyTree) {
        StudyTree->show();
        SafeSetFocus(StudyTree);
      }
    }
    Realign(box);
  }
  box->update();
  StudyShowBusy = false;
}

// Reads a field of the study shown in a view row. The view row leads to a node and the node to the
// row in studyRows_, so a view row must not be used as a table row directly. A missing binding,
// node or column gives an empty text.
RawUTF8 TvtEccsEditDetailForm::StudyRowValue(int viewRow, const char* field) const {
  if (!StudyWrap || !studyRows_) return {};
  const int node = StudyWrap->NodeOfRow(viewRow);
  if (node < 0 || node >= StudyWrap->Tree()->RootNodeCount()) return {};
  const int row = StudyWrap->Tree()->Nodes[static_cast<size_t>(node)].Data.Row;
  const int column = studyRows_->FieldIndex(field);
  return column < 0 ? RawUTF8() : RawUTF8(studyRows_->GetU(row, field));
}

// The study's number in the dossier comes from the hidden "arow" field. The result is -1 for the
// value tables, without a current row, and when the field is empty or not a number.
int TvtEccsEditDetailForm::FocusedStudy() const {
  if (!StudyTree || StudySection < 0 || StudySection == kPnecSection || StudySection == kDnelSection) return -1;
  const QModelIndex i = StudyTree->currentIndex();
  if (!i.isValid()) return -1;
  const RawUTF8 arow = StudyRowValue(i.row(), "arow");
  return arow.empty() ? -1 : static_cast<int>(TextToInt64Def(arow, -1));
}

void TvtEccsEditDetailForm::StudyRowChange() {
  // a change while one runs is run after it, never waited for
  if (StudyRowBusy) {
    // Several changes during one pass collapse into a single further pass, which reads the row
    // that is current by then.
    StudyRowPending = true;
    return;
  }
  StudyRowBusy = true;
  TUlvekGroupBox* box = Sections[ssDossier];
  do {
    StudyRowPending = false;
    // Taken anew in each pass and released at its end, before the loop condition is tested.
    TUpdatesLock lock(box);
    const int study = FocusedStudy();
    const std::vector<RawUTF8> texts = TranslatorArrayTexts("dinfotxt");
    const auto element = [&texts](size_t n) { return n < texts.size() ? texts[n] : RawUTF8(); };
    InfoViewer->LoadFromString(
        Utf8ToQ(StudyViewerHtml(SubstanceDossier, study, element(4), element(5), LocalFormatSettings())));
    const bool studies = StudySection >= 0 && StudySection != kPnecSection && StudySection != kDnelSection;
    // Stays null for the value tables and for no section, so the detail grid that ShowStudySection
    // has hidden remains hidden.
    std::shared_ptr<TSQLUlvekTableDB> rows =
        studies ? GetDossierGridTable(SubstanceDossier, study, dsStudyResults, CurrentLanguage()) : nullptr;
    if (rows && box) {
      TGridView* detail = AssignVtw(DetailTree, DetailWrap, ldDossierStudyD, rows, box, true);
      detail->show();
    }
    if (box) Realign(box);
  } while (StudyRowPending && !EditorClosing);
  StudyRowBusy = false;
}

void TvtEccsEditDetailForm::StudyGridClick(const QModelIndex& index) {
  // The hand cursor stands for "over the link text", so a click in the empty part of the cell
  // opens nothing.
  if (!StudyTree || index.column() != 0 || StudyTree->viewport()->cursor().shape() != Qt::PointingHandCursor) return;
  const RawUTF8 url = StudyRowValue(index.row(), "url");
  if (IsWebLink(url)) ExecuteFile(Utf8ToQ(url));
}

bool TvtEccsEditDetailForm::StudyGridMouseMove(const QPoint& p) {
  const QModelIndex i = StudyTree ? StudyTree->indexAt(p) : QModelIndex();
  // The first 8 pixels do not count as link, as the text starts after a margin.
  if (!i.isValid() || i.column() != 0 || p.x() <= 8) return false;
  const QString text = StudyTree->model()->data(i).toString();
  // The link ends with the text and not with the cell: in a cell starting at 0, a text 120 pixels
  // wide is live up to x = 128.
  if (p.x() - StudyTree->visualRect(i).x() > StudyTree->fontMetrics().horizontalAdvance(text) + 8) return false;
  return IsWebLink(StudyRowValue(i.row(), "url"));
}

void TvtEccsEditDetailForm::StudyGridPaintText(QStyleOptionViewItem& option, const QModelIndex& i, bool valueTable) {
  if (valueTable) {
    // The value tables hide their header, and their first row is set in bold to serve as one.
    if (i.row() == 0) option.font.setBold(true);
  } else if (i.column() == 0 && IsWebLink(StudyRowValue(i.row(), "url"))) {
    option.palette.setColor(QPalette::Text, ToQColor(kDossierLinkColor));
    option.font.setUnderline(true);
  }
}

namespace {

// A 3-pixel line under a cell or on its right edge.
void DrawGridLine(QPainter& painter, const QRect& cell, bool under, const QColor& color) {
  // QRect::bottom() is the last row inside the cell, so a cell of rows 0 to 22 gets its line on
  // rows 20 to 22.
  if (under) painter.fillRect(QRect(cell.left(), cell.bottom() - 2, cell.width(), 3), color);
  else painter.fillRect(QRect(cell.right() - 2, cell.top(), 3, cell.height()), color);
}

}  // namespace

void TvtEccsEditDetailForm::ValueGridAfterCellPaint(QPainter& painter, int section, int row, int column,
                                                    const QRect& cell) {
  const QColor color = ToQColor(ActiveTheme().vtLine);
  if (section == kDnelSection) {
    // Lines are left out where neighbouring rows form one block. Row 5 gets a line under columns 3
    // and 4 only, row 4 under columns 1 to 4, and rows 0, 8 and 18 across every column.
    const bool under = row == 0 || row == 8 || row == 18 || (column == 1 && (row == 4 || row == 12 || row == 16)) ||
                       (column == 2 && row >= 2 && row % 2 == 0) || column == 3 || column == 4;
    if (under) DrawGridLine(painter, cell, true, color);
    DrawGridLine(painter, cell, false, color);
  } else {
    if (row == 0 || row == 6 || row == 9) DrawGridLine(painter, cell, true, color);
    if (column <= 3) DrawGridLine(painter, cell, false, color);
  }
}

void TvtEccsEditDetailForm::GridPopup(TGridView* tree, const QPoint& p) {
  const QModelIndex i = tree->indexAt(p);
  if (!i.isValid()) {
    // Empties the menu, so entries of an earlier cell do not linger; it is not opened in this
    // case.
    BuildCopyMenu(true, {}, {});
    return;
  }
  const QString text = tree->model()->data(i).toString();
  // Only the first column of the study grid carries a link; elsewhere the menu offers just the
  // text.
  const RawUTF8 link = tree == StudyTree && i.column() == 0 ? StudyRowValue(i.row(), "url") : RawUTF8();
  BuildCopyMenu(true, text, Utf8ToQ(link));
  if (CopyPopup && CopyPopup->Items()->Count() > 0) CopyPopup->Popup(QCursor::pos().x(), QCursor::pos().y());
}

// Binds a query to one of the grids and creates the grid on first use. Both references are the
// caller's own members, so the new tree and binding are stored there. The callers add their own
// signals and paint hooks afterwards, because each call clears them.
TGridView* TvtEccsEditDetailForm::AssignVtw(TGridView*& tree, std::unique_ptr<TVgWrap>& wrap, LoadData ld,
                                            std::shared_ptr<TSQLUlvekTableDB> query, QWidget* box, bool detail) {
  // 1. the previous binding goes, its signals first; the tree itself is kept
  if (tree) {
    // Without this, each new binding would add another set of connections and one click would be
    // handled several times.
    tree->disconnect(this);
    if (tree->selectionModel()) tree->selectionModel()->disconnect(this);
    tree->ChainedPaintText = nullptr;
    tree->ChainedAfterCellPaint = nullptr;
    tree->ChainedOverLink = nullptr;
    // From here on, the settings a value table put on the shared tree are undone, so a study grid
    // does not inherit a hidden header, stretched columns or missing scroll bars.
    tree->horizontalHeader()->show();
    tree->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  // A failed or absent query becomes an empty table, and the steps below need no null test.
  if (!query) query = std::shared_ptr<TSQLUlvekTableDB>(TSQLUlvekTableDB::CreateEmpty());
  // rows of the same table with the same columns: the binding takes them, the view stays bound
  if (tree && wrap && wrap->LD == ld && wrap->columnCount() == query->FieldCount() && ld != ldCustomStudy) {
    query->IDColumnHide();
    wrap->SetTable(query);
    if (!detail) studyRows_ = query;
    connect(tree, &QWidget::customContextMenuRequested, this, [this, t = tree](const QPoint& p) { GridPopup(t, p); });
    tree->show();
    return tree;
  }
  // The tree holds a plain pointer to the binding, so it must let go before wrap is destroyed.
  if (tree) tree->SetBinding(nullptr);
  wrap.reset();
  // 2. the height
  const bool custom = ld == ldCustomStudy;
  int h = custom ? 100 : box->height() / 2;
  // A box 600 high gives 300, then 200, and finally 150 for the studies or 250 for the details. A
  // box 400 high gives 160 for either.
  if (!custom) h = h >= 260 ? h - 100 : 160;
  if (!custom && h > 160) h += detail ? 50 : -50;
  // 3. the tree, made once
  if (!tree) {
    // The box becomes the Qt parent and deletes the tree; the member is just a plain pointer to
    // it.
    tree = new TGridView(box);
    tree->setObjectName(QString::fromLatin1(detail ? "DetailTree" : custom ? "CustomStudyTree" : "StudyTree"));
    SetAlign(tree, custom ? TAlign::alClient : TAlign::alTop);
    SetAlignMargins(tree, QMargins(8, detail ? 10 : 0, 8, custom ? 8 : 0));
    // below what the box already holds: the alignment follows the places
    tree->setGeometry(8, box->height() + (detail ? 2000 : 1000), box->width() - 16, h);
    tree->verticalHeader()->setDefaultSectionSize(qRound(23 * GetScaleFactor(this)));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
  } else {
    tree->resize(tree->width(), h);
  }
  // Repeated for a kept tree, whose rows may still have the height of a value table.
  tree->verticalHeader()->setDefaultSectionSize(qRound(23 * GetScaleFactor(this)));
  // The pointer is copied into the lambda, since the reference parameter is gone once this method
  // returns.
  connect(tree, &QWidget::customContextMenuRequested, this, [this, t = tree](const QPoint& p) { GridPopup(t, p); });
  // 4. the binding
  query->IDColumnHide();
  wrap = std::make_unique<TVgWrap>(nullptr, query, ld);
  TColumnsInfo columns;
  // Without a record class the column data stays empty and GridCaption falls back to its built-in
  // words.
  if (const TRecordClass* cls = TableRegistry()[ld].RecordClass)
    LoadTableColumns(GetAllData(), columns, cls->TableName, CurrentLanguage());
  QStringList captions;
  std::vector<int> hidden;
  for (int c = 0; c < query->FieldCount(); ++c) {
    const std::string& field = query->FieldName(c);
    captions << GridCaption(columns, field);
    if (HiddenGridColumn(ld, field)) hidden.push_back(c);
  }
  wrap->SetColumns(captions);
  if (custom) {
    wrap->OnCellText = [](int, const RawUTF8& value, int64_t id, int column, const RawUTF8& field, LoadData table) {
      return TStaticVTAction::GetValueText(value, table, field, column, id);
    };
  }
  wrap->BuildColumns();
  tree->SetBinding(wrap.get());
  tree->ApplyTheme();
  // The tree is reused for other tables, so every column is shown first; one hidden for an earlier
  // table could otherwise stay hidden.
  for (int c = 0; c < query->FieldCount(); ++c) tree->setColumnHidden(c, false);
  for (int c : hidden) tree->setColumnHidden(c, true);
  wrap->Attach();
  // the study's name and the result take the room the short columns leave
  const int wide = ld == ldDossierStudy ? query->FieldIndex("study") : query->FieldIndex("result");
  if (wide >= 0 && !custom) {
    int visible = 0;
    for (int c = 0; c < query->FieldCount(); ++c) visible += tree->isColumnHidden(c) ? 0 : 1;
    // In a box 840 wide the main column gets 400, and with five visible columns the other four get
    // 100 each, with 60 as the lower limit. The inner max avoids a division by zero when just one
    // column is visible.
    const int rest = std::max(60, (box->width() - 40) / 2 / std::max(1, visible - 1));
    for (int c = 0; c < query->FieldCount(); ++c)
      if (!tree->isColumnHidden(c)) tree->setColumnWidth(c, c == wide ? (box->width() - 40) / 2 : rest);
  }
  if (custom) connect(tree, &QAbstractItemView::doubleClicked, this, [this] { EditCustomStudy(false); });
  // StudyRowValue reads studyRows_ for the study grid, so the detail and custom grids must not
  // replace it.
  if (!detail && !custom) studyRows_ = query;
  tree->show();
  Realign(box);
  return tree;
}

// ----- custom studies --------------------------------------------------------------------------

void TvtEccsEditDetailForm::RebuildCustomStudyGrid() {
  TUlvekGroupBox* box = Sections[ssCustomStudy];
  std::shared_ptr<TBasicData> table = MainThreadWorkTable(ldCustomStudy);
  if (!box || !table) return;
  std::shared_ptr<TSQLUlvekTableDB> rows;
  try {
    table->EnsureTable();
    rows = table->Select({"lang"}, "", 0, {"study", "oecd", "route", "result", "organism"},
                         {CurrentLanguage()});
  } catch (const std::exception& e) {
    // The error is logged and rows stays null, which AssignVtw shows as an empty grid.
    LogDroppedException(std::string("custom studies: ") + e.what());
  }
  AssignVtw(CustomStudyTree, CustomStudyWrap, ldCustomStudy, rows, box, false);
}

void TvtEccsEditDetailForm::EditCustomStudy(bool add) {
  // Keeps a second add, edit or delete from starting while one is still open; DeleteCustomStudy
  // shares the flag.
  if (CustomStudyBusy) return;
  // Adding passes -1 on to the editor; editing needs a focused row with a positive id.
  int64_t id = -1;
  if (!add) {
    if (!CustomStudyWrap) return;
    id = CustomStudyWrap->FocusedID();
    if (id <= 0) return;
  }
  CustomStudyBusy = true;
  TAllData* all = GetAllData();
  TBasicData* studies = all ? all->GetObject(ldCustomStudy) : nullptr;
  const RawUTF8 customer = all && all->State ? all->State->GetCustomerId() : RawUTF8();
  if (studies) {
    if (!studies->Columns) studies->LoadColumns();
    const QString caption = Sections[ssCustomStudy] ? Sections[ssCustomStudy]->Caption().trimmed() : QString();
    // The form has this editor as parent, but the unique_ptr destroys it at the end of the block,
    // whichever way the dialog was left.
    auto editor = std::make_unique<TvtEditDetailForm>(this, 0x1028, studies, caption, customer, id);
    if (editor->RecordLoaded) {
      // Applied before the dialog opens, so the dossier's data is there from the start.
      if (DossierMark) editor->ApplyDossier(SubstanceDossier);
      if (editor->ShowModal() == mrOk) {
        InfoModified = true;
        RebuildCustomStudyGrid();
      }
    }
  }
  CustomStudyBusy = false;
}

void TvtEccsEditDetailForm::DeleteCustomStudy() {
  if (CustomStudyBusy || !CustomStudyWrap || !CustomStudyTree) return;
  const int64_t id = CustomStudyWrap->FocusedID();
  if (id <= 0) return;
  CustomStudyBusy = true;
  // Read before the question is asked, because its text comes from the row to be deleted.
  const QModelIndex current = CustomStudyTree->currentIndex();
  const QString text = CustomStudyTree->model()->data(current.sibling(current.row(), 1)).toString().trimmed();
  const RawUTF8 header = VariantToUTF8Text(DocGetVar(TranslatorEntry("deldlg", {}), "t")) + "?";
  if (ShowQueryDialog(QToUtf8(text), header, {mrDialogYes, mrDialogNo}, this) == mrDialogYes) {
    // a delete that fails is shown and changes nothing
    try {
      std::shared_ptr<TBasicData> table = MainThreadWorkTable(ldCustomStudy);
      // Thrown so that a missing table takes the same way to the log and the user as a failed
      // statement.
      if (!table) throw std::runtime_error("no custom-study table");
      table->DB().Execute("delete from " + table->TableName + " where rowid = ?", {id});
      // Reached only when the statement did not throw, so the grid loses its row after the table
      // has.
      CustomStudyWrap->DeleteRow(id);
      InfoModified = true;
    } catch (const std::exception& e) {
      EUlvekException error({QStringLiteral("DeleteCustomStudy"), QString::fromUtf8(e.what())}, Err_invalid_value,
                            GetAllData(), this);
      error.Log();
      error.Show();
    }
  }
  CustomStudyBusy = false;
}

// ----- the copy menu ---------------------------------------------------------------------------

void TvtEccsEditDetailForm::BuildCopyMenu(bool grid, const QString& text, const QString& link) {
  if (!CopyPopup) return;
  TMenuItem* menu = CopyPopup->Items();
  menu->Clear();
  // Separates the two origins in one tag: opening a link is 100002 from the viewer and 200002 from
  // a grid, and CopyMenuClick tells them apart by it.
  const int offset = grid ? 100000 : 0;
  const std::vector<RawUTF8> texts = TranslatorArrayTexts("copy_item");
  const auto element = [&texts](size_t n) { return n < texts.size() ? Utf8ToQ(texts[n]) : QString(); };
  const auto add = [&](const QString& caption, int tag, const QString& hint) {
    TMenuItem* item = menu->Add(caption, [this](TMenuItem* it) { CopyMenuClick(it); });
    item->Tag = tag;
    item->Hint = hint;
  };
  if (!link.isEmpty()) {
    add(element(2), offset + 100002, link);
    add(element(1), offset + 100000, link);
    menu->Add(QStringLiteral("-"));
  }
  // A grid passes its cell text, while the viewer is asked for its selection. Qt marks line ends
  // in a selection with paragraph separators, which become spaces to fit one menu line.
  QString shown = grid ? text : InfoViewer->textCursor().selectedText().trimmed();
  shown.replace(QChar::ParagraphSeparator, QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (!shown.isEmpty()) {
    // A text of 40 characters shows its first 27 and three dots, 30 in all; the item's hint keeps
    // the full text for copying.
    const QString cut = shown.size() > 30 ? shown.left(27) + QStringLiteral("...") : shown;
    add(element(0) + QStringLiteral("   ") + cut, offset + 100001, shown);
  }
}

void TvtEccsEditDetailForm::CopyMenuClick(TMenuItem* item) {
  if (!item) return;
  switch (item->Tag) {
    case 100000:
    case 200000:
    // Grid texts and links are copied from the hint, which is complete even when the caption was
    // shortened.
    case 200001: CopyTextToClipboard(item->Hint); break;
    // The viewer copies its own selection, so this takes the original and not the flattened text
    // in the hint.
    case 100001: InfoViewer->copy(); break;
    case 100002:
    case 200002:
      // only web links open
      if (IsWebLink(QToUtf8(item->Hint))) ExecuteFile(item->Hint);
      break;
    default: break;
  }
}

}  // namespace ulvek
