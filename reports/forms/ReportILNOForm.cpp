/*
 * Asks the server for the waste codes that have ILNO records, lets the user narrow them by
 * company, file and product, and builds the chosen sheet into a preview. The constructor sends the
 * list request, and PendingCallback passes its answer to FillWasteCodes, which fills Records and
 * WasteIds; the pick lists are drawn from these. BuildReport sends a second request and waits
 * until the same callback sets AnswerArrived. A third kind of request translates the note. The
 * closing_ flag ends the wait and makes later answers ignored.
 */
#include "reports/forms/ReportILNOForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/EditPopupMenu.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "platform/MainThread.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/PendingMessages.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

constexpr int kIlnoGroupHeight = 300;
constexpr int kIlnoTranslateLimit = 250;

// Gives an empty name when the company table or the row is missing. The first data row is number
// 1.
QString IlnoCompanyName(int64_t id) {
  TAllData* all = GetAllData();
  const auto ds = all ? all->GetShared(ldCompany) : nullptr;
  const auto rows = ds ? ds->SelectByID({"n"}, 0, id) : nullptr;
  return rows && rows->RowCount() > 0 ? QString::fromStdString(std::string(rows->GetU(1, "n"))) : QString();
}

}  // namespace

// The order matters: the inputs exist before FindFormControls, and pendingTarget_ is attached
// before the first request that names it.
TReportILNOForm::TReportILNOForm(QWidget* owner) : TReportForm(owner, QStringLiteral("ReportILNOForm")) {
  HelpContext = kHelpContext;
  // The id becomes part of the translation's job name, so PendingCallback takes only the
  // translations this dialog asked for.
  TranslationGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  gb_compare = MakeAligned<TUlvekGroupBox>(this, "gb_compare", TAlign::alTop, kIlnoGroupHeight);
  SetAlignMargins(gb_compare, QMargins(8, 8, 8, 0));
  cmb_waste = new TUlvekComboList(gb_compare);
  cmb_waste->setObjectName(QStringLiteral("cmb_waste"));
  auto edit = [this](const char* name) {
    auto* e = new TUlvekEdit(gb_compare);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  edt_company = edit("edt_company");
  edt_file = edit("edt_file");
  edt_prod_id = edit("edt_prod_id");
  cmb_ilno = new TUlvekComboList(gb_compare);
  cmb_ilno->setObjectName(QStringLiteral("cmb_ilno"));
  lbl_other = new QLabel(gb_compare);
  lbl_other->setObjectName(QStringLiteral("lbl_other"));
  edt_slozeni = new TUlvekMemo(gb_compare);
  edt_slozeni->setObjectName(QStringLiteral("edt_slozeni"));
  AttachEditPopupMenu(edt_slozeni);
  FindFormControls();
  // Server answers get a receiver object of their own, apart from the base class's target on the
  // dialog, which handles progress messages only.
  pendingReceiver_ = std::make_unique<QObject>();
  pendingTarget_ = TMessageTarget::Attach(pendingReceiver_.get(), [this](const TWindowMessage& m) -> int64_t {
    return m.Msg == WM_PENDING_CALLBACK ? PendingCallback(m) : 0;
  });

  if (TAllData* all = GetAllData())
    Translations =
        all->GetTranslations({"btn_company", "btn_file", "items", "cmb_ilno", "vtempty", "rdata", "edt_poznamka"});
  cmb_waste->setText(ReportDialogText(Translations.get(), "rdata"));
  cmb_waste->setEnabled(false);
  SetReportCaption(ReportDialogText(Translations.get(), "cmb_ilno", "t2"));
  SetReportEditLabel(edt_company, ReportDialogText(Translations.get(), "btn_company"));
  SetReportEditLabel(edt_file, ReportDialogText(Translations.get(), "btn_file"));
  SetReportEditLabel(edt_prod_id, ReportColumnCaption(ReportColumnList("table", ReportLanguage), "prod_id"));
  SetReportEditLabel(cmb_ilno, ReportDialogText(Translations.get(), "cmb_ilno"));
  // the note's caption is the composition column's; a list without it shows the note's own word
  QString other = ReportColumnCaption(ReportColumnList("table", ReportLanguage), "slozeni");
  // A lookup that comes back as the bare key counts as not found, so the label goes from the
  // column caption to the note's word and last to the fixed text.
  if (other == QLatin1String("slozeni")) other = ReportDialogText(Translations.get(), "edt_poznamka", "t");
  if (other == QLatin1String("edt_poznamka")) other = QStringLiteral("Poznámka");
  lbl_other->setText(other);
  // The three edits share their handlers, each holding its own e. The choices form a chain: the
  // company depends on the waste code, the file on code and company, the product on file and code.
  for (TUlvekEdit* e : {edt_company, edt_file, edt_prod_id}) {
    TStaticActions::SetupEdit(e, TEditControlType::AEButton, -1);
    TControlData* data = AllControls().GetObject(e);
    data->SetKind(ldTemp);
    data->OnBeforePick() = [this, e](QObject*) {
      // The list is made anew at each pick from Records and the choices of that moment, so it
      // follows a changed waste code or company without being refreshed elsewhere.
      TJSONRows rows;
      const int64_t code = ChosenWaste();
      if (e == edt_company) {
        for (int64_t id : ILNOCompaniesOfCode(Records, code))
          AddKeyValue(std::to_string(id), IlnoCompanyName(id).toStdString(), rows);
      } else if (e == edt_file) {
        for (const RawUTF8& f : ILNOFilesOf(Records, code, ChosenCompany()))
          AddKeyValue(f, RegisterFileShownName(f).toStdString(), rows);
      } else {
        for (const RawUTF8& item : ILNOItemsOf(Records, ChosenFile(), code)) {
          const json p = ParseJSONOrNull(item);
          AddKeyValue(p.value("prod_id", std::string()), p.value("name", std::string()), rows);
        }
      }
      FillKeyValueList(rows, ReportEditLabel(e).toStdString());
    };
    data->OnAfterPick() = [this, e](QObject* sender) {
      TControlData* d = AllControls().GetObject(sender);
      const RawUTF8 key = PickedTempKey(d->DataText);
      // the edit keeps the key; it shows the product id, or the name of the company or file
      d->DataText = key.empty() ? RawUTF8() : json::array({key}).dump();
      if (e == edt_prod_id) e->setText(QString::fromStdString(key));
      else if (e == edt_company) e->setText(IlnoCompanyName(TextToInt64Def(key, 0)));
      else e->setText(RegisterFileShownName(key));
      UpdateEnabling();
    };
    // a value emptied by key empties what depends on it
    data->OnValueChange() = [this, e](QObject*) {
      if (AllControls().GetObject(e)->DataText.empty()) {
        e->clear();
        // Emptying the company also empties file and product; emptying the file takes only the
        // product with it. A dependent value left behind would be sent with a choice it doesn't
        // belong to.
        if (e == edt_company) Clear(edt_file);
        if (e == edt_company || e == edt_file) Clear(edt_prod_id);
      }
      UpdateEnabling();
    };
  }
  edt_file->setEnabled(false);
  edt_prod_id->setEnabled(false);
  edt_slozeni->setEnabled(false);
  cmb_waste->OnChange = [this](TUlvekComboList*) { cmb_wasteChange(); };

  if (btn_export) btn_export->setEnabled(false);
  LastCommand = "list";
  // No product, company, file or code is given, since those are chosen from the answer. The user's
  // language stands in when the report has none yet.
  SendILNORequest({}, {}, {}, "list", ReportLanguage.empty() && GetState() ? GetState()->GetLanguage() : ReportLanguage,
                  0, this, pendingTarget_);

  QStringList kinds;
  for (const RawUTF8& t : ReportTranslationList("cmb_ilno", "v", ReportLanguage)) kinds << QString::fromStdString(t);
  cmb_ilno->SetStyle(TComboBoxStyle::csDropDownList);
  cmb_ilno->SetItems(kinds);
  // The handler is attached only after this first choice, so cmb_ilnoClick is called by hand
  // further down to set the note's state.
  cmb_ilno->SetItemIndex(0);
  cmb_ilno->OnChange = [this](TUlvekComboList*) { cmb_ilnoClick(); };

  FetchDialogTemplate(*this, QStringLiteral("ilno.xlsx"), true);
  if (Exporter) Exporter->OnBeforeReport = [this](TPreview& preview) { OnBeforeReport(preview); };
  // no sheet without a company
  if (btn_export) btn_export->setEnabled(false);
  // PlaceInputs fixes the group box's height, which AdjustHeight then adds up; the other way round
  // the dialog would be sized for the provisional 300.
  PlaceInputs();
  AdjustHeight({gb_compare}, 2, true);
  cmb_ilnoClick();
  Loaded();
  UpdateEnabling();
}

void TReportILNOForm::showEvent(QShowEvent* e) {
  TReportForm::showEvent(e);
  BindTranslateItem(true);
  // the frame enables its export button when shown: no sheet without a company
  UpdateEnabling();
}

// closing_ is set first, so nothing that still arrives is acted on. The shared registry must drop
// the controls here, because the handlers stored in it point at this dialog and its edits.
TReportILNOForm::~TReportILNOForm() {
  closing_ = true;
  BindTranslateItem(false);
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateOwner(this);
  AllControls().RemoveControls({edt_company, edt_file, edt_prod_id, cmb_waste, cmb_ilno});
}

// Stacks the note under the last combo and derives the box's height from it. With the combo's
// bottom at 199 the label starts at 205 and the memo at 225; being 70 high, the memo ends at 294,
// and the box becomes 306 high.
void TReportILNOForm::PlaceInputs() {
  PlaceReportInputs(gb_compare, {cmb_waste, edt_company, edt_file, edt_prod_id, cmb_ilno}, 0);
  const int top = cmb_ilno->geometry().bottom() + 6;
  const int width = gb_compare->width() - 24;
  lbl_other->setGeometry(12, top, width, 18);
  edt_slozeni->setGeometry(12, top + 20, width, 70);
  const int height = edt_slozeni->geometry().bottom() + 12;
  gb_compare->setMinimumHeight(height);
  gb_compare->setFixedHeight(height);
}

void TReportILNOForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  // A resize can come while the constructor is still making controls. The memo is the last input
  // made, so once it is there the others are too.
  if (edt_slozeni) PlaceInputs();
}

// Setting closing_ also releases a BuildReport that is waiting for its answer; it then returns
// without making a preview.
void TReportILNOForm::closeEvent(QCloseEvent* e) {
  closing_ = true;
  BindTranslateItem(false);
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

void TReportILNOForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  const TUlvekColors colors = state ? state->GetActiveColors() : BuiltInColors();
  // Of the controls listed, cmb_ilno is made last, so testing it alone covers the rest when the
  // style is applied early.
  if (cmb_ilno) ApplyThemeToControls(colors, {gb_compare, cmb_waste, edt_company, edt_file, edt_prod_id, cmb_ilno}, {});
}

// Translates the combo's row into a waste id through WasteIds, which runs parallel to the combo's
// items. With ids 5 and 7, row 1 gives 7. No row, or the placeholder row shown when there are no
// codes, gives 0.
int64_t TReportILNOForm::ChosenWaste() const {
  const int i = cmb_waste ? cmb_waste->ItemIndex() : -1;
  return i >= 0 && i < static_cast<int>(WasteIds.size()) ? WasteIds[static_cast<size_t>(i)] : 0;
}

int64_t TReportILNOForm::ChosenCompany() const {
  const TTexts ids = PickedDataValues(AllControls().GetObject(edt_company)->DataText);
  return ids.empty() ? 0 : TextToInt64Def(ids.front(), 0);
}

RawUTF8 TReportILNOForm::ChosenFile() const {
  const TTexts files = PickedDataValues(AllControls().GetObject(edt_file)->DataText);
  return files.empty() ? RawUTF8() : files.front();
}

// Key and shown text must go together: UpdateEnabling looks at the text, while the request takes
// company and file from the key.
void TReportILNOForm::Clear(TUlvekEdit* edit) {
  AllControls().GetObject(edit)->DataText.clear();
  edit->clear();
}

// Goes by the shown texts: a company opens the export button and the file, and a file opens the
// product. Call it after any change of these edits.
void TReportILNOForm::UpdateEnabling() {
  const bool company = !TrimText(edt_company->text()).isEmpty();
  const bool file = !TrimText(edt_file->text()).isEmpty();
  if (btn_export) btn_export->setEnabled(company);
  edt_file->setEnabled(company);
  edt_prod_id->setEnabled(file);
}

void TReportILNOForm::keyPressEvent(QKeyEvent* e) {
  TReportForm::keyPressEvent(e);
  UpdateEnabling();
}

// The picks were made among the records of the former code, so all three are dropped, both key and
// text.
void TReportILNOForm::cmb_wasteChange() {
  for (TUlvekEdit* e : {edt_company, edt_file, edt_prod_id}) Clear(e);
  edt_file->setEnabled(false);
  edt_prod_id->setEnabled(false);
  UpdateEnabling();
  cmb_ilnoClick();
}

void TReportILNOForm::cmb_ilnoClick() {
  const int kind = cmb_ilno->ItemIndex();
  // Only kinds 1 to 3 take a note; index 0, no selection and higher kinds lock the memo.
  const bool note = kind >= 1 && kind <= 3;
  edt_slozeni->setEnabled(note);
  QPalette palette = edt_slozeni->palette();
  palette.setColor(QPalette::Base, note ? palette.color(QPalette::Active, QPalette::Base) : gb_compare->palette().window().color());
  edt_slozeni->setPalette(palette);
}

RawUTF8 TReportILNOForm::TranslationTarget() const {
  if (!ReportLanguage.empty()) return ReportLanguage;
  return GetState() ? GetState()->GetLanguage() : RawUTF8();
}

// Does nothing when the state already fits, so showing the dialog again, or closing and then
// destroying it, binds or releases the menu item just once. While bound, the item answers only for
// the note, and its caption names the target language.
void TReportILNOForm::BindTranslateItem(bool on) {
  if (on == translateLoan_.Bound()) return;
  if (on)
    translateLoan_.Bind(
        emTranslate, this, [this](QWidget* control) { return control == edt_slozeni; },
        [this](QWidget*) { TranslateClick(TranslationTarget()); });
  else translateLoan_.Release();
  if (DataModul) DataModul->SetTranslateMenuCaptions(on ? Utf8ToQ(TranslationTarget()) : QString());
}

void TReportILNOForm::TranslateClick(const RawUTF8& language) {
  const QString text = edt_slozeni->toPlainText().trimmed();
  if (language.empty() || text.isEmpty()) return;
  // At most the first 250 characters are sent: a note of 300 goes out without its last 50. The
  // translated text comes back through PendingCallback and replaces the note.
  RequestTranslation(this, nullptr, text.left(kIlnoTranslateLimit).toStdString(), 500,
                     TranslationGuid.toStdString(), pendingTarget_, language, "auto");
}

void TReportILNOForm::OnBeforeReport(TPreview& preview) {
  auto* p = dynamic_cast<TReportPreview*>(&preview);
  // Kind 0, or no selection, keeps every output. Other kinds lose HTML, text and printer; clearing
  // the bits twice changes nothing, so this may run both from the exporter and from BuildReport.
  if (!p || std::max(0, cmb_ilno->ItemIndex()) == 0) return;
  for (TPreviewOutput o : {TPreviewOutput::pfHTML, TPreviewOutput::pfTxt, TPreviewOutput::pfPrinter})
    p->Outputs &= ~PreviewOutputBit(o);
}

void TReportILNOForm::FillWasteCodes(const RawUTF8& answer) {
  RawUTF8 text = TrimUTF8(answer);
  // The answer may be an object or an array around a single one: [{"result":...}] is cut down to
  // {"result":...}.
  if (!text.empty() && text.front() == '[') text.erase(0, 1);
  if (!text.empty() && text.back() == ']') text.pop_back();
  const json doc = ParseJSONOrNull(text);
  // Without a usable object the waste combo shows one placeholder and is locked. WasteIds is
  // emptied too, so that ChosenWaste gives 0 for the placeholder's row.
  if (!doc.is_object()) {
    edt_company->setEnabled(false);
    cmb_waste->setEnabled(false);
    cmb_waste->SetItems({ReportDialogText(Translations.get(), "vtempty")});
    WasteIds.clear();
    cmb_waste->SetItemIndex(0);
    return;
  }
  const json* result = FindMemberNoCase(doc, "result");
  // The result may be JSON held in a string or nested directly; both end up as the same text for
  // the parser.
  const RawUTF8 resultText = !result ? RawUTF8() : result->is_string() ? result->get<std::string>() : result->dump();
  TILNOFilterRecords records;
  // Parsing goes into a local record set, so a list that can't be read leaves Records and the
  // combo as they were.
  if (!ParseILNOList(records, resultText)) return;
  Records = std::move(records);
  QStringList texts;
  WasteIds.clear();
  TAllData* all = GetAllData();
  const auto waste = all ? all->GetShared(ldWaste) : nullptr;
  for (int64_t id : ILNOWasteCodes(Records)) {
    const auto rows = waste ? waste->SelectByID({"code", "t"}, 0, id) : nullptr;
    // A code missing from the waste table is left out of texts and WasteIds alike, which keeps
    // rows and ids in step: of codes 5, 6 and 7 with 6 unknown, row 1 stands for 7.
    if (!rows || rows->RowCount() == 0) continue;
    texts << QString::fromStdString(std::string(rows->GetU(1, "code"))) + QLatin1Char(' ') +
                 QString::fromStdString(std::string(rows->GetU(1, "t")));
    WasteIds.push_back(id);
  }
  cmb_waste->setEnabled(true);
  cmb_waste->SetItems(texts);
  cmb_waste->SetItemIndex(texts.isEmpty() ? -1 : 0);
}

// Receives the answers of all three requests and tells them apart by job name. The shared pointer
// keeps the thread alive while its name and answer are read.
int64_t TReportILNOForm::PendingCallback(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread || closing_) return 1;
  const RawUTF8 name = thread->GetJobName();
  const RawUTF8 answer = thread->GetAnswer();
  // a job still running tells so in its answer; its end is used once
  const json doc = ParseJSONOrNull(answer);
  const json* status = doc.is_object() ? FindMemberNoCase(doc, "status") : nullptr;
  // A pending answer isn't the end: the job is left in the pool and a later message brings the
  // result.
  if (status && status->is_string() && status->get<std::string>() == "Pending") return 1;
  const bool ok = info.State == rsOk && info.Kind != pkFailed && info.Kind != pkNoConnection;
  // The job is finished, well or badly, so it leaves the pool before its answer is used.
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  if (name == "ilno") {
    // a refused sheet ends the wait at once, as no sheet
    LastAnswer = ok ? answer : RawUTF8(R"({"status":"NA"})");
    AnswerArrived = true;
    return 1;
  }
  // A failed list or translation leaves the dialog unchanged, with no message.
  if (!ok) return 1;
  if (name == "ilno") {
  } else if (name == "list") {
    FillWasteCodes(answer);
  } else if (name == "translate" + TranslationGuid.toStdString()) {
    const json* result = doc.is_object() ? FindMemberNoCase(doc, "result") : nullptr;
    if (result && result->is_string() && !result->get<std::string>().empty())
      edt_slozeni->setPlainText(QString::fromStdString(result->get<std::string>()));
  }
  return 1;
}

// Needs no check of required inputs, as the export button is enabled only when a company is shown.
void TReportILNOForm::CheckInput(QObject*) { BuildReport(); }

void TReportILNOForm::BuildReport() {
  QPointer<TReportILNOForm> self(this);
  TReportBuild build(*this);
  // Must come before the request and the template lookup, since both use the language or the owner
  // set here.
  TakeChosenOutput();
  // Both are reset before sending; a flag left from an earlier sheet would end the wait at once
  // with the old answer.
  LastAnswer.clear();
  AnswerArrived = false;
  const int kind = std::max(0, cmb_ilno->ItemIndex());
  const RawUTF8 product = TrimText(edt_prod_id->text()).toStdString();
  const TTexts companies = PickedDataValues(AllControls().GetObject(edt_company)->DataText);
  const RawUTF8 company = companies.empty() ? RawUTF8() : companies.front();
  const RawUTF8 file = ChosenFile();
  const int64_t code = ChosenWaste();
  // The product list has its own command and carries no product. Otherwise an empty product asks
  // for "all", and a given product is sent as the id with an empty command.
  LastCommand = kind == kILNOProductList ? "listitems" : product.empty() ? "all" : "";
  const RawUTF8 id = kind == kILNOProductList ? RawUTF8() : product;
  SendILNORequest(id, company, file, LastCommand, ReportLanguage, code, this, pendingTarget_);
  // the answer ends the wait, and so does the dialog going; a late answer is dropped
  for (int step = 0; step < kAnswerSteps; ++step) {
    // The dialog can be closed or destroyed while it waits, so the guarded pointer is tested
    // before any member is read. The number of steps bounds the whole wait.
    WaitMs(kAnswerStepMs, [self] { return !self || self->closing_ || self->AnswerArrived; });
    if (!self || self->closing_ || self->AnswerArrived) break;
  }
  if (!self || closing_) return;
  // When the steps run out without an answer, the same NA status is used as for a refused request,
  // so both go on alike.
  const RawUTF8 answer = AnswerArrived ? LastAnswer : RawUTF8(R"({"status":"NA"})");
  int images = 0;
  std::unique_ptr<TJSONData> doc = BuildILNOSheet(answer, edt_slozeni->toPlainText(), kind, images);
  if (!doc || doc->Count() == 0) {
    NoReportData(nullptr);
    return;
  }
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  // The title is looked up again because the chosen output may have changed the language since the
  // dialog's caption was set; an empty translation falls back to that caption.
  const QString title = ReportTranslation("cmb_ilno", "t2", ReportLanguage);
  PrepareILNOPreview(preview, answer, title.isEmpty() ? ReportCaption : title, kind, ReportLanguage);
  // The outputs are narrowed before the preview is filled.
  OnBeforeReport(preview);
  CreateILNOPreview(preview, *doc, templatePath, kind);
}

}  // namespace ulvek
