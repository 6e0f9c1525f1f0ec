/*
 * Runs the classification wizard in a modal dialog, while a TClassWizardState keeps the current
 * page, the answers and the classification. The constructor prepares the language, the templates
 * and the scroll box; Execute lends that box to the dialog and waits. Button clicks go through
 * Navigate to the state, which uses this form as its page host to store answers, add question
 * panels and send requests. The classification answer comes later as a window message, is checked
 * against job_ and given to the state, after which page 5 or 6 may be rebuilt. Actions from panels
 * open pick lists or report previews.
 */
#include "hazard/wizard/ClassWizardForm.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/ClassProtocolDocument.h"
#include "hazard/MsdsDocument.h"
#include "hazard/WizardAnswers.h"
#include "platform/Rounding.h"
#include "server/ItemFiles.h"
#include "server/LanguageLists.h"
#include "server/PendingMessages.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/WizardPreviews.h"
#include "views/widgets/PickLists.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

RawUTF8 WizardDataLanguage() {
  const tState* state = GetState();
  return state ? state->GetLanguage() : RawUTF8();
}

// The filter sits on the registered template data set, not on this form, so it outlasts the wizard
// unless it is cleared. An empty language clears it.
void SetTemplateLanguageFilter(const RawUTF8& language) {
  const std::shared_ptr<TBasicData> templates = RegistryDataSet(ldMSDSTemplateData);
  if (!templates) return;
  // The filter is kept in the columns, so they must exist before it can be set.
  if (!templates->Columns) templates->Columns = std::make_shared<TColumnsInfo>();
  if (language.empty()) SetFixedFilter(*templates->Columns, {}, {});
  else SetFixedFilter(*templates->Columns, {"lng"}, {language});
}

struct TWizardTemplate {
  const char* Name;
  const char* Fallback;
};
// ShowReport uses the report kind as the index, so the order of the entries must not change: kind
// 0 is the protocol and kind 3 the data sheet.
constexpr TWizardTemplate kWizardTemplates[] = {
    {"classprotocol.xlsx", "EN"}, {"msds.xlsx", ""}, {"msdses.xlsx", ""}, {"datasheet.xlsx", "EN"}};

}  // namespace

// Every early return leaves Usable unset, and Execute then answers kCancel without opening a
// dialog. The caller must therefore expect a form that was built but cannot run.
TClassWizardFrm::TClassWizardFrm(QWidget* owner, const TWizardFilter&, const TWizardResults& results,
                                 const TItemInfoRecords& components, const RawUTF8& item, int64_t id)
    : QWidget(nullptr), state_(*this, *this), owner_(owner) {
  setObjectName(QStringLiteral("ClassWizard"));
  setWindowTitle(QStringLiteral("ClassWizard"));
  resize(647, 587);
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });

  // 2. the languages of the wizard
  const TLanguageList languages = LoadLanguageList(GetAllData(), "cl");
  if (languages.empty()) return;
  RawUTF8 language = WizardDataLanguage();
  // The data language is kept if the wizard has it; otherwise the first language of the list is
  // taken, which exists because an empty list has already returned.
  if (std::none_of(languages.begin(), languages.end(), [&](const TLanguageItem& l) { return l.Code == language; }))
    language = languages.front().Code;

  // 3. the templates, so that they are there when a preview asks
  for (const char* name : {"classprotocol.xlsx", "msds.xlsx"})
    GetItemFile(this, QString::fromLatin1(name), Utf8ToQ(language), "ulvek", nullptr, 0);

  // 4. a composition without components
  if (components.empty() || components.front().ID <= 0) {
    // Any answer other than yes, closing the question included, gives up the wizard.
    if (ShowTranslatedQuestion(35, {}, {mrDialogYes, mrDialogNo}, owner) != mrDialogYes) return;
  }

  // 5. - 9.
  state_.Results = results;
  const json itemDoc = ParseStoredJSON(item);
  state_.Start(itemDoc.is_object() ? itemDoc : json::object(), components, language, id < 0);
  // Keeps the template filter in step when the language changes within the wizard; the call below
  // covers the starting language.
  state_.OnLanguageChanged = [](const RawUTF8& lng) { SetTemplateLanguageFilter(lng); };
  SetTemplateLanguageFilter(language);
  if (TAllData* all = GetAllData())
    if (all->GetObject(ldTranslator))
      texts_ = all->GetTranslations({"page", "btn_cancel", "btn_finish", "btn_p", "msdswork"});

  // 10. the scroll box of the panels
  cPanel = new TUlvekScrollBox(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  cPanel->setGeometry(8, 8, 647, 587);
  cPanel->SetBorderWidth(1);
  cPanel->BorderColor = ActiveTheme().GroupBox;
  if (RoundedStyleOn()) cPanel->Rounded = 10;
  cPanel->setWidgetResizable(false);
  cPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("cPanelContent"));
  // The 20 pixels leave room at the right; ShowPage later replaces this width by that of the
  // viewport.
  content_->resize(cPanel->width() - 20, cPanel->height());
  cPanel->setWidget(content_);
  cPanel->installEventFilter(this);
  Panels.Box = content_;
  // Panels test their conditions with the same function and the same facts as the page logic, so
  // both come to the same decision.
  Panels.OnCondition = [this](TUlvekListView*, const RawUTF8& condition, RawUTF8& matched) {
    return state_.Conditions.EvaluateCondition(condition, matched);
  };
  // Set last, when the scroll box and the panel list are ready for Execute.
  Usable = true;
}

TClassWizardFrm::~TClassWizardFrm() {
  // a late answer must not reach a freed window
  CancelJob();
  target_.reset();
  Panels.Clear();
  // Removes the language restriction from the template data set, which other code can still reach
  // after the wizard has closed.
  SetTemplateLanguageFilter({});
  AllControls().RemoveFormControls(this);
}

// Stops the job in the pool before giving up the reference to it. Without a job it does nothing,
// so it can be called before each new request and again on destruction.
void TClassWizardFrm::CancelJob() {
  if (!job_) return;
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(job_.get());
  job_.reset();
}

QString TClassWizardFrm::Text(const char* key) const {
  return texts_ ? texts_->LookupString(key, "n", "t") : QString();
}

int TClassWizardFrm::Execute() {
  if (!Usable) return kCancel;
  // Stays in force when the dialog ends without a button click or a retry, so that closing it
  // counts as cancelling.
  modalResult_ = kCancel;
  ShowValuesDialog(
      owner_, {mrDialogPrevious, mrDialogNext, mrDialogCancel}, cPanel, Text("msdswork"), 0, dkQuestion,
      [this](TUlvekQuery* d) { DialogShow(d); }, [this](TUlvekQuery* d, bool& canClose) { DialogButtonClick(d, canClose); });
  Dialog = nullptr;
  // the scroll box came back to the form; its panels go with the dialog's end
  state_.Navigating = false;
  return modalResult_;
}

void TClassWizardFrm::DialogShow(TUlvekQuery* dialog) {
  Dialog = dialog;
  // At a scale factor of 1.25 the minimum width is 925 pixels.
  dialog->setMinimumWidth(RoundToInt(740 * GetScaleFactor(dialog)));
  dialog->SetMinMaxButtons(true);
  dialog->ShowHelpButton();
  // The filter catches the dialog's wheel turns for scrolling and its size changes for laying out
  // the panels again.
  dialog->installEventFilter(this);
  if (dialog->HeaderLabel) dialog->HeaderLabel->setText(QString(10, QLatin1Char(' ')));
  UpdateButtons();
  ShowPage(state_.CurrentPage);
  // the dialog's top stays below the work area's top, and its bottom on the work area
  if (const QScreen* screen = dialog->screen()) {
    const QRect area = screen->availableGeometry();
    const int top = area.top() + 10;
    if (dialog->y() < top) {
      const int frame = dialog->frameGeometry().height() - dialog->height();
      // QRect::bottom() is the last row inside the area, hence the + 1. With an area from 0 to
      // 1039, a window 1100 high and a frame of 30, top is 10 and 10 + 1100 exceeds 1040, so the
      // inner height becomes 1040 - 10 - 30 = 1000 and the window ends exactly at the edge.
      if (top + dialog->frameGeometry().height() > area.bottom() + 1)
        dialog->resize(dialog->width(), area.bottom() + 1 - top - frame);
      dialog->move(dialog->x(), top);
    }
  }
  if (RoundedStyleOn()) cPanel->setStyleSheet(QStringLiteral("background: #FFFFFF"));
}

void TClassWizardFrm::DialogButtonClick(TUlvekQuery* dialog, bool& canClose) {
  const int id = dialog->ButtonResult;
  // Back and Next change the page inside the open dialog; the other buttons end it with the result
  // the state gives for them.
  if (id == kBack || id == kNext) {
    canClose = false;
    Navigate(id == kNext);
    return;
  }
  modalResult_ = FinishDialog(id);
  canClose = true;
}

int TClassWizardFrm::FinishDialog(int buttonId) { return state_.FinishResult(buttonId); }

void TClassWizardFrm::UpdateButtons() {
  // The positions follow the button list in Execute: previous, next, cancel. A change there must
  // be repeated here.
  if (!Dialog || Dialog->Buttons.size() < 3) return;
  Dialog->Buttons[0]->setEnabled(state_.CurrentPage > state_.StartPage);
  Dialog->Buttons[1]->setEnabled(state_.CurrentPage < TClassWizardState::kPages);
  TUlvekSVGButton* third = Dialog->Buttons[2];
  // One button serves both purposes: it cancels up to the page before the last and finishes on the
  // last, so its caption and Tag must change together.
  if (state_.CurrentPage < TClassWizardState::kPages) {
    const QString caption = Text("btn_cancel");
    third->SetCaption(caption.isEmpty() ? QStringLiteral("Cancel") : caption);
    third->Tag = kCancelButton;
  } else {
    const QString caption = Text("btn_finish");
    third->SetCaption(caption.isEmpty() ? QStringLiteral("Finish") : caption);
    third->Tag = kFinish;
  }
}

void TClassWizardFrm::SetStatus(const QString& text) {
  statusLine_ = text;
  if (Dialog) Dialog->SetStatusText(text);
}

void TClassWizardFrm::RestackPanels() {
  Panels.RestackAll();
  FitContent();
}

void TClassWizardFrm::FitContent() {
  int bottom = 8;
  // isHidden() is true only for panels that were hidden themselves, so panels whose window is not
  // on screen yet still count towards the height.
  for (TUlvekListView* p : Panels.Panels())
    if (!p->isHidden()) bottom = std::max(bottom, p->y() + p->height() + 8);
  // The content is at least as high as the viewport and grows beyond it when needed: a panel at
  // 500 with height 200 gives 708, which scrolls in a viewport of 580.
  content_->resize(cPanel->viewport()->width(), std::max(bottom, cPanel->viewport()->height()));
}

void TClassWizardFrm::ShowPage(int page) {
  // Painting is held back until the new panels are in place, so the half-built page is not drawn.
  cPanel->setUpdatesEnabled(false);
  messageLine_.clear();
  state_.ShowPage(page);
  content_->resize(cPanel->viewport()->width(), content_->height());
  RestackPanels();
  cPanel->setUpdatesEnabled(true);
  // A failure is reported on these two pages once nothing is pending; while a request runs, its
  // answer may still replace the text.
  if ((page == 5 || page == 6) && !state_.FailureText.empty() && !state_.Pending)
    SetMessageLine(state_.FailureText);
  if (Dialog) Dialog->activateWindow();
}

// ----- the page host -------------------------------------------------------------------

void TClassWizardFrm::StoreAnswers(TWizardResults& results, bool remove) {
  // Runs backwards because deleting a panel moves the later ones down by one; going forwards would
  // skip panels. The result is read before its panel is deleted.
  for (int i = Panels.Count() - 1; i >= 0; --i) {
    AddResult(results, Panels.At(i)->GetResult());
    if (remove) Panels.Delete(i);
  }
}

void TClassWizardFrm::AddQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& row) {
  TUlvekListView* panel = TUlvekListView::CreateQuestion(
      typ, content_, &Panels, [this](TUlvekListView* p) { AnswerChanged(p); }, row);
  if (!panel) return;
  Panels.AddPanel(panel);
  // a panel that grows once shown (wrapped captions, restored answers) keeps the page scrollable to its end
  panel->installEventFilter(this);
  // The stored answer is restored after the panel has joined the list. An empty name falls back to
  // the question name the panel took from its row.
  panel->SetResult(GetResultByName(state_.Results, name.empty() ? panel->QuestionName : name));
}

void TClassWizardFrm::RedirectQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& target,
                                       const RawUTF8& row) {
  // This panel is a temporary that belongs to no list and reports no changes. It lives until the
  // end of the function, so the target must not keep a pointer to it.
  std::unique_ptr<TUlvekListView> panel(TUlvekListView::CreateQuestion(typ, content_, nullptr, {}, row));
  if (!panel) return;
  panel->SetResult(GetResultByName(state_.Results, name));
  if (TUlvekListView* into = Panels.FindByName(target)) into->AttachPanel(panel.get());
}

void TClassWizardFrm::RefillQuestion(const RawUTF8&, const RawUTF8& name, int order, const RawUTF8& row) {
  // The panel is found by its place, not by its name, because the row loaded into it may carry
  // another question. The answer is then looked up under the new name.
  TUlvekListView* panel = Panels.FindByOrder(order);
  if (!panel) return;
  panel->LoadRow(row);
  panel->SetResult(GetResultByName(state_.Results, name));
}

void TClassWizardFrm::SetMessageLine(const RawUTF8& text) {
  messageLine_ = Utf8ToQ(text);
  if (Dialog && Dialog->HeaderLabel) Dialog->HeaderLabel->setText(messageLine_);
}

void TClassWizardFrm::PageShown(int page) {
  const QString word = Text("page");
  SetStatus((word.isEmpty() ? QStringLiteral("Page") : word) + QStringLiteral(" %1/%2").arg(page).arg(8));
  UpdateButtons();
  Panels.FocusFirstInput();
  Panels.RepaintPanels();
}

void TClassWizardFrm::SetBusy(bool busy) {
  // Qt keeps override cursors on a stack, so each busy call needs its own release; one release too
  // few leaves the wait cursor on.
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (Dialog && Dialog->Buttons.size() >= 2) {
    if (busy) {
      Dialog->Buttons[0]->setEnabled(false);
      Dialog->Buttons[1]->setEnabled(false);
    } else {
      // Recalculates the buttons instead of enabling both, since Back must stay off on the first
      // page and Next on the last.
      UpdateButtons();
    }
  }
}

bool TClassWizardFrm::HasPanel(const RawUTF8& name) const { return Panels.FindByName(name) != nullptr; }

TWizardResult TClassWizardFrm::PanelResult(const RawUTF8& name) const {
  const TUlvekListView* p = Panels.FindByName(name);
  // A missing panel yields a default result, so callers that need to tell the two apart ask
  // HasPanel first.
  return p ? p->GetResult() : TWizardResult{};
}

void TClassWizardFrm::ShowPanelResult(const RawUTF8& name, const TWizardResult& result) {
  if (TUlvekListView* p = Panels.FindByName(name)) p->SetResult(result);
}

void TClassWizardFrm::SendClassification(const json& request) {
  // At most one classification runs at a time: an older job is ended, and its late answer would no
  // longer match job_.
  CancelJob();
  job_ = RequestClassification(this, this, request, target_);
  // A request that could not start is reported like a failed answer, so the state does not wait
  // for a message that will not come.
  if (!job_) state_.ClassificationAnswer(false, {}, false, "the classification request could not be sent");
}

// ----- navigation and answers ----------------------------------------------------------

void TClassWizardFrm::Navigate(bool next) {
  state_.Navigate(next);
  UpdateButtons();
}

void TClassWizardFrm::AnswerChanged(TUlvekListView* panel) {
  const TWizardActionRequest request = state_.AnswerChanged(panel->GetResult());
  Act(request);
}

void TClassWizardFrm::Act(const TWizardActionRequest& request) {
  switch (request.Action) {
    case TWizardAction::waRetry:
      // Execute returns modalResult_, so this is what tells the caller to retry; the 1 goes to the
      // dialog alone.
      modalResult_ = kRetry;
      if (Dialog) Dialog->SetModalResult(1);
      return;
    case TWizardAction::waReport:
      ShowReport(request.ReportKind, request.OwnTemplate);
      break;
    case TWizardAction::waPickP:
      PickStatements(true);
      break;
    case TWizardAction::waPickEUH:
      PickStatements(false);
      break;
    case TWizardAction::waNone:
      break;
  }
  if (request.Focus && Dialog) Dialog->activateWindow();
}

void TClassWizardFrm::PickStatements(bool p) {
  const THPSentences& list = p ? state_.Classification.plist : state_.Classification.euh;
  const TTexts chosen = p ? state_.Classification.label.P : state_.Classification.label.Euh;
  std::vector<RawUTF8> rows;
  TTexts rowCodes;
  json preselected = json::array();
  int position = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const THPSentence& s = list[i];
    // Left-out sentences use up no position: if the first of three is skipped, the second gets
    // position 1 and its code goes to rowCodes[0]. The preselection and the answer both count this
    // way, whereas "id" follows the full list.
    if (!s.v) continue;
    ++position;
    rows.push_back(json{{"id", static_cast<int64_t>(i) + 1}, {"key", s.n}, {"value", s.n + " " + s.t}}.dump());
    rowCodes.push_back(s.n);
    if (std::find(chosen.begin(), chosen.end(), s.n) != chosen.end()) preselected.push_back(position);
  }
  TAllData* all = GetAllData();
  TBasicData* temp = all ? all->GetObject(ldTemp) : nullptr;
  if (!temp) return;
  temp->FillFromArray(rows, true, "A");
  auto columns = std::make_shared<TColumnsInfo>();
  LoadTableColumns(all, *columns, "keyvalue");
  if (!columns->empty()) columns->front().TableTitle = p ? QToUtf8(Text("btn_p")) : RawUTF8("EUH");
  temp->Columns = columns;
  TUlvekListView* panel = Panels.FindByName(p ? "btnp" : "btneuh");
  // The pick data is tied to the button that opened the list; without such a panel the scroll box
  // takes its place.
  QObject* button = panel ? static_cast<QObject*>(panel->findChild<TUlvekSVGButton*>()) : static_cast<QObject*>(cPanel);
  AllControls().IndexOfOrAdd(button);
  TControlData* data = AllControls().GetObject(button);
  if (!data) return;
  data->SetPickAction(ldTemp, 0, 0, 0);
  data->AddFlags() = 64;
  data->DataText = preselected.dump();
  // The pick may finish after the form has gone, so the handler checks a guarded pointer. It also
  // holds its own copy of rowCodes, as the local one ends with this function.
  QPointer<TClassWizardFrm> self(this);
  // the work table numbers its rows from 1 in the order they were filled
  data->OnAfterPick() = [self, p, rowCodes](QObject* sender) {
    if (!self) return;
    TControlData* d = AllControls().GetObject(sender);
    if (!d || d->PickResult != 1) return;
    TTexts codes;
    for (const RawUTF8& id : ReadCodeListAnswer(d->DataText.empty() ? RawUTF8("[]") : d->DataText)) {
      const int64_t row = TextToInt64Def(id, 0);
      // Row numbers start at 1 and the vector at 0, so row 2 reads rowCodes[1]. Unreadable ids
      // become 0 and are dropped with other numbers outside the range.
      if (row >= 1 && static_cast<size_t>(row) <= rowCodes.size()) codes.push_back(rowCodes[static_cast<size_t>(row) - 1]);
    }
    self->state_.SetChosenStatements(p, codes);
  };
  TStaticVTPick::EditButtonClick(button);
}

// Checks the data, fetches the template, builds the document and opens the preview, in that order.
// The result is false if a step fails or no preview could be shown.
bool TClassWizardFrm::ShowReport(int kind, bool own) {
  const tState* st = GetState();
  ReportOwner = own && st ? st->GetCustomerId() : RawUTF8("ulvek");
  TClassificationRecord& rec = state_.Classification;
  // A different count means that the classification does not belong to the current composition, so
  // the report is refused; kind 3 goes without this check.
  if (kind != 3 && state_.Components.size() != rec.classitems.size()) {
    const QString detail = QStringLiteral("the composition has %1 components, the classification %2")
                               .arg(state_.Components.size())
                               .arg(rec.classitems.size());
    EUlvekException error({detail}, Err_connection_server, GetAllData(), this);
    error.Log();
    error.Show();
    return false;
  }
  const TWizardTemplate& t = kWizardTemplates[std::clamp(kind, 0, 3)];
  const QString name = QString::fromLatin1(t.Name);
  const QString path = GetItemFile(this, name, Utf8ToQ(rec.lang), ReportOwner, nullptr, 1, QString::fromLatin1(t.Fallback));
  TFormatSettings formats;
  for (TClassificationItem& item : rec.classitems) {
    // Items are matched to components by id, not by position. The text goes into the wizard's own
    // record, and an item without a matching component keeps the one it had.
    const int i = IndexOfItemInfo(state_.Components, item.id);
    if (i >= 0) item.hmotnostdisplay = ConcentrationText(state_.Components[static_cast<size_t>(i)], false, 0, "-", '.');
  }
  if (path.isEmpty()) {
    EUlvekException error({name}, Err_Template, GetAllData(), this);
    error.Log();
    error.Show();
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  json document;
  try {
    std::unique_ptr<TJSONData> data;
    // Made after the display texts are filled in, so that it contains them; whatever the builders
    // change stays out of the wizard's record.
    TClassificationRecord copy = rec;
    if (kind == 0) data = BuildClassProtocolData(copy, state_.Results, target_, true, rec.lang);
    else if (kind == 3) data = BuildDataSheetData(copy, state_.Results, target_, rec.lang);
    else data = BuildMsdsData(copy, state_.Results, target_, rec.lang);
    if (data) document = data->GetObject(0);
  } catch (const std::exception& e) {
    // The wait cursor is taken off before the error is shown, and the normal path below does the
    // same, so both leave the cursor stack balanced.
    QApplication::restoreOverrideCursor();
    EUlvekException error({QString::fromUtf8(e.what())}, Err_report, GetAllData(), this);
    error.Log();
    error.Show();
    return false;
  }
  QApplication::restoreOverrideCursor();
  const bool shown = TSeam<IWizardPreviews>::Get()->ShowWizardPreview(owner_ ? static_cast<QObject*>(owner_) : this,
                                                                      static_cast<TWizardReportKind>(kind), document,
                                                                      path, rec.lang);
  if (!shown)
    ShowMessageText(QStringLiteral("Reports are not available in this version."), {}, {}, dkInformation,
                    Dialog ? static_cast<QWidget*>(Dialog.data()) : owner_);
  return shown;
}

void TClassWizardFrm::RelayoutPanels() {
  // Panels on the pages before 5 keep their width when the dialog changes size.
  if (state_.CurrentPage < 5) return;
  content_->resize(cPanel->viewport()->width(), content_->height());
  for (TUlvekListView* p : Panels.Panels()) {
    // The width comes first, since Relayout works from it; the 16 pixels are kept free beside the
    // panel.
    p->resize(content_->width() - 16, p->height());
    p->Relayout();
  }
  // a panel whose captions wrap differently at the new width changes its height
  RestackPanels();
}

// ----- messages --------------------------------------------------------------------------

int64_t TClassWizardFrm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_PENDING_CALLBACK) return PendingCallback(message);
  if (message.Msg == WM_REPORT_PROGRESS) return ReportProgress(message);
  return 0;
}

int64_t TClassWizardFrm::PendingCallback(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  // only the job this wizard started
  if (!thread || thread != job_ || thread->GetJobName() != "classification") return 1;
  // All that is needed from the thread is read before it is ended below. The local shared pointer
  // keeps it alive after job_ lets go.
  const TRequestState requestState = thread->GetRequestState();
  const bool ok = requestState == rsOk;
  const RawUTF8 answer = ok ? thread->GetAnswer() : RawUTF8();
  const bool ownReceiver = thread->Receiver() == this;
  // Cleared before the state gets the answer: if the state sends a new request in response,
  // SendClassification stores a new job here, and a later reset would lose it.
  job_.reset();
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  const bool rebuild = state_.ClassificationAnswer(
      ok, answer, ownReceiver, ok ? RawUTF8() : "the classification request failed (state " + std::to_string(requestState) + ")");
  // The busy look stays if the state is still waiting for another answer.
  if (!state_.Pending && QApplication::overrideCursor()) SetBusy(false);
  if ((rebuild || !ok) && !rebuildPosted_) {
    // rebuilt after the running handler, never under a panel that is still in use
    rebuildPosted_ = true;
    // Qt drops the queued call if the form is destroyed first, so the lambda can use this.
    QMetaObject::invokeMethod(
        this,
        [this] {
          rebuildPosted_ = false;
          // The page is checked again when the call runs, because the user may have moved on in
          // the meantime.
          if (state_.CurrentPage == 5 || state_.CurrentPage == 6) ShowPage(state_.CurrentPage);
        },
        Qt::QueuedConnection);
  }
  return 1;
}

int64_t TClassWizardFrm::ReportProgress(const TWindowMessage& message) {
  // The pointer form of any_cast gives null for another type instead of throwing; then the page
  // text is shown without a percentage.
  const TThreadProgressInfo* info = std::any_cast<TThreadProgressInfo>(&message.WParam);
  const QString word = Text("page");
  QString text = (word.isEmpty() ? QStringLiteral("Page") : word) + QStringLiteral(" 8/8");
  // With a percentage of 40 the line ends in "(40/100) %"; kinds from 2 up show no number.
  if (info && info->Kind < 2) text += QStringLiteral("     (%1/100) %").arg(info->Percent);
  SetStatus(text);
  return 1;
}

void TClassWizardFrm::cPanelMouseWheel(int delta) {
  if (delta == 0) return;
  QScrollBar* bar = cPanel->verticalScrollBar();
  // Each wheel event moves the page by 40 pixels, however large delta is; a negative delta scrolls
  // down. The scroll bar itself stops at its ends.
  bar->setValue(bar->value() + (delta < 0 ? 40 : -40));
}

bool TClassWizardFrm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the event, so the box does not also scroll by itself.
  if (event->type() == QEvent::Wheel && (watched == cPanel || watched == Dialog)) {
    cPanelMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
  }
  // Not consumed: the dialog still has to handle its own size change.
  if (event->type() == QEvent::Resize && watched == Dialog) RelayoutPanels();
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
       event->type() == QEvent::Hide) &&
      qobject_cast<TUlvekListView*>(watched) && !fitPosted_) {
    // One restack can move many panels; the flag turns that burst into a single FitContent, which
    // runs once the panels have settled.
    fitPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          fitPosted_ = false;
          FitContent();
        },
        Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ulvek
