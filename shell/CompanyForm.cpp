/*
 * Editor window for one company record, in a plain mode and an extra mode that adds two tabs. The
 * constructor builds the controls first, then loads the record into FData, binds the controls to
 * its keys and shows or hides groups by mode. Register look-ups and picture uploads run as jobs
 * that report back as window messages through target_, and their handlers fill fields or update
 * FUploads. The OK button runs the checks of the mode, copies the control texts into a copy of the
 * document and hands it with the upload list to FData for storing. FModified decides whether OK
 * stores anything, and table synchronisation is held off from construction to destruction.
 */
#include "shell/CompanyForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <cmath>

#include "controls/AlignLayout.h"
#include "controls/CloseBar.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/MapPicker.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/UlvekException.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekLog.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "data/text/Validators.h"
#include "editors/EditorFileDialog.h"
#include "hazard/HazardChecks.h"
#include "modules/transport/CMRTexts.h"
#include "server/CompanyRules.h"
#include "server/GpsUtils.h"
#include "server/HTTPThread.h"
#include "server/ItemFiles.h"
#include "server/PendingMessages.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FormRecordEditor.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Layout of the groups: rows of labelled edits in two columns.
constexpr int kCompanyRowStep = 46;
// Top of the first row inside a group; row r starts at 34 + r * 46, so row 4 starts at 218. The 22
// pixels between a 24 high edit and the next one hold the label that lies above each edit.
constexpr int kCompanyFirstRow = 34;
constexpr int kCompanyEditHeight = 24;
constexpr int kCompanyClientWidth = 620;
constexpr int kCompanyExtraWidth = 220;
constexpr const char* kGpsMask = "99\u00B099'99.999\"A, 99\u00B099'99.999\"A;_";
constexpr const char* kLogoFilter = "Logo (PNG RGBA) (*.png)";
constexpr const char* kWatermarkFilter = "WaterMark (PNG RGBA 840x600 px) (*.png)";

// Hands out a shared pointer, so the thread object outlives the caller's use of it. It is empty
// when no update thread has been set up, and both callers test for that.
std::shared_ptr<THTTPUpdateThread> CompanyUpdateThread() { return ServerServices().UpdateThread; }

}  // namespace

// A rowId of -1 stands for a new company. The early returns below leave a window with built but
// unfilled controls; btn_okClick tests ready_ and FData, so OK does nothing in such a window.
TCompanyForm::TCompanyForm(QWidget* owner, uint8_t mode, int64_t rowId)
    : TUlvekAppForm(owner), FMode(mode), FRowID(rowId) {
  setObjectName(QStringLiteral("CompanyForm"));
  setWindowFlag(Qt::Window, true);
  setWindowModality(Qt::ApplicationModal);
  BuildControls();
  // Routes the two job messages to their handlers; another message yields 0, while the handlers
  // return 1 for handled.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    if (m.Msg == WM_UPLOAD_NOTIFICATION) return UploadNotification(m);
    if (m.Msg == WM_PENDING_CALLBACK) return PendingThreadCallBack(m);
    return 0;
  });
  // no synchronisation changes the table under the open editor
  if (auto updates = CompanyUpdateThread()) updates->SetEnabled(false);
  // The mode wins over the row: the extra mode gives 2120 even for a new record, otherwise -1
  // gives 2100 and a stored row 2110.
  HelpContext = FMode == kCompanyExtraMode ? 2120 : FRowID == -1 ? 2100 : 2110;

  TAllData* all = GetAllData();
  FCompanyData = all ? all->GetObject(ldCompany) : nullptr;
  if (!FCompanyData) {
    // The exception object serves as a message here and is not thrown, so the constructor ends
    // normally and the destructor will still run and switch synchronisation back on.
    EUlvekException e({QStringLiteral("TCompanyForm")}, Err_connection_server, all, this);
    e.Log();
    e.Show();
    return;
  }
  // The columns must be there before FillFromRecord, which passes them to BindRecordKeys.
  if (!FCompanyData->Columns || FCompanyData->Columns->empty()) FCompanyData->LoadColumns();
  const tState* state = GetState();
  FData = new TJSONData(this, "ulvek", MainWindowTarget(), false, FRowID, FCompanyData,
                        state ? state->GetCustomerId() : RawUTF8());
  ready_ = FData->Valid;
  if (ready_ && FMode == kCompanyExtraMode && FRowID == -1) {
    // the extra functions need a stored company
    ShowFormError(Err_newcompany, {});
    ready_ = false;
  }
  if (!ready_) return;
  gb->SetCaption(QStringLiteral(" ") + Translation("btn_company") + QStringLiteral(" "));
  const json doc = FData->GetObject(0);
  // The title takes the name only when "n" is a JSON string; a missing or null name gives an empty
  // title instead of an exception from get.
  PanelTop->SetCaption(doc.contains("n") && doc["n"].is_string() ? UTF8ToText(doc["n"].get<std::string>()) : QString());
  const QString watermark = Translation("btn_watermark", "t2");
  btn_uploadwatermark->SetCaption((watermark.isEmpty() ? QStringLiteral("Vodoznak") : watermark) +
                                  QStringLiteral(" ..."));
  FillFromRecord();
  ApplyMode();
  // the look-up edits type freely: the pickers' key handling stays off
  edt_ic->OnKeyDown = nullptr;
  edt_dic->OnKeyDown = nullptr;
  // The flag may come as a boolean, a number or a string: true, 1, "1" and "true" tick the box,
  // while 0, 2 or a missing member leave it clear. btn_okClick writes it back as the number 1 or
  // 0.
  const json* flag = FindMemberNoCase(doc, "flag");
  chck_amsds->SetChecked(flag && ((flag->is_boolean() && flag->get<bool>()) ||
                                  (flag->is_number() && flag->get<double>() == 1) ||
                                  (flag->is_string() && (*flag == "1" || *flag == "true"))));
  // A new company counts as changed from the start, because btn_okClick treats an unchanged record
  // as a cancel and would close without storing it.
  if (FRowID == -1) FModified = true;
  TranslateControls({gb_bk, gb_other, gb_infoches, btn_cancel, gb_contact, chck_amsds});
  if (CaptionBar()) CaptionBar()->SetCaption(QString());
  for (TUlvekEdit* phone : {edt_tel, edt_chtel, edt_chfax, edt_chctel, FieldControl("doctel") ? qobject_cast<TUlvekEdit*>(FieldControl("doctel")) : nullptr})
    if (phone) phone->OnPaste = [this](TUlvekEdit* e, QString& text) { OnPaste(e, text); };
  OnAfterDPIChanged = [this](TUlvekAppForm*) { DPIChanged(); };
  Loaded();
  // Computes the height from the groups that are visible by now, so it has to follow ApplyMode and
  // the translations.
  DPIChanged();
  SetFormStyle();
}

TCompanyForm::~TCompanyForm() {
  closing_ = true;
  // the form's jobs end with it
  if (TThreadPool* pool = ServerServices().Pool) {
    try {
      // An exception leaving a destructor would end the program, so a failure to stop the jobs is
      // logged and the clean-up below still runs.
      pool->TerminateOwner(this);
    } catch (const std::exception&) {
      LogDroppedException("stopping the company editor's jobs");
    }
  }
  // Pairs with SetEnabled(false) in the constructor, which runs before the first early return; the
  // two therefore match even for a window that could not load its record.
  if (auto updates = CompanyUpdateThread()) updates->SetEnabled(true);
  // Takes off a wait cursor left by a look-up that had not answered yet. Qt ignores the call when
  // no override cursor is set.
  QApplication::restoreOverrideCursor();
}

// ----- building ------------------------------------------------------------------

TUlvekEdit* TCompanyForm::AddEdit(TUlvekGroupBox* box, const char* name, const QString& label, int row, bool right) {
  // The object name is what FieldControl later works with to get from a record key to its control,
  // so a renamed edit loses its link to the record.
  auto* edit = new TUlvekEdit(box);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  if (TMYBoundLabel* l = edit->LabelCaption()) l->setText(label);
  // The left column covers x 10 to 290 and the right one 320 to 600, which fits the client width
  // of 620. These are starting values that SizeGroupEdits replaces as soon as the window is laid
  // out.
  edit->setGeometry(right ? 320 : 10, kCompanyFirstRow + row * kCompanyRowStep, 280, kCompanyEditHeight);
  // The anchors also mark the column: SizeGroupEdits takes an edit with akLeft for the left column
  // and one without it for the right.
  TAlignLayout::Of(box)->SetAnchors(edit, right ? akTop : akLeft | akTop);
  TStaticActions::SetupEdit(edit, TEditControlType::AEText, 0);
  return edit;
}

void TCompanyForm::BuildControls() {
  resize(kCompanyClientWidth, 700);
  const TDialogFrame frame = AddDialogFrame(this, [this] { btn_okClick(); });
  PanelTop = frame.Title;
  StatusBarPanel = frame.Status;
  PanelBottom = frame.Buttons.Panel;
  btn_ok = frame.Buttons.Ok;
  btn_cancel = frame.Buttons.Cancel;

  // Makes a group that stacks under the previous one, so the order of the calls is the order on
  // the screen. Five rows give a height of 34 + 5 * 46 = 264; gb_other asks for no rows and gets
  // its height set afterwards.
  auto group = [this](const char* name, const QString& caption, int rows) {
    auto* box = MakeAligned<TUlvekGroupBox>(this, name, TAlign::alTop, kCompanyFirstRow + rows * kCompanyRowStep);
    SetAlignMargins(box, QMargins(8, 5, 8, 0));
    box->SetCaption(caption);
    return box;
  };
  gb = group("gb", QStringLiteral(" Firma "), 5);
  edt_n = AddEdit(gb, "edt_n", QStringLiteral("Název"), 0, false);
  edt_p = AddEdit(gb, "edt_p", QStringLiteral("Pobočka"), 0, true);
  edt_ic = AddEdit(gb, "edt_ic", QStringLiteral("IČ"), 1, false);
  edt_dic = AddEdit(gb, "edt_dic", QStringLiteral("DIČ"), 1, true);
  edt_street = AddEdit(gb, "edt_street", QStringLiteral("Ulice"), 2, false);
  edt_city = AddEdit(gb, "edt_city", QStringLiteral("Město"), 2, true);
  edt_psc = AddEdit(gb, "edt_psc", QStringLiteral("PSČ"), 3, false);
  edt_tel = AddEdit(gb, "edt_tel", QStringLiteral("Tel"), 3, true);
  edt_mail = AddEdit(gb, "edt_mail", QStringLiteral("E-mail"), 4, false);
  edt_gps = new TUlvekMaskedEdit(gb);
  edt_gps->setObjectName(QStringLiteral("edt_gps"));
  if (TMYBoundLabel* l = edt_gps->LabelCaption()) l->setText(QStringLiteral("GPS"));
  edt_gps->setGeometry(320, kCompanyFirstRow + 4 * kCompanyRowStep, 280, kCompanyEditHeight);
  edt_gps->setInputMask(QString::fromUtf8(kGpsMask));
  TAlignLayout::Of(gb)->SetAnchors(edt_gps, akTop);
  // the map button sits inside the edit's right end
  gpsbutton = new TUlvekSVGButton(edt_gps);
  gpsbutton->setObjectName(QStringLiteral("gpsbutton"));
  gpsbutton->SetCaption(QStringLiteral("..."));
  // As a child of the edit the button would otherwise show the edit's text cursor, and without
  // NoFocus a click would pull the focus out of the edit.
  gpsbutton->setCursor(Qt::ArrowCursor);
  gpsbutton->setFocusPolicy(Qt::NoFocus);
  gpsbutton->OnClick = [this] { gpsbuttonClick(); };
  // Keeps the typed text clear of the button, which is a square as wide as the edit is high.
  edt_gps->setTextMargins(0, 0, kCompanyEditHeight, 0);
  for (TUlvekEdit* e : {edt_n, edt_ic, edt_dic})
    e->OnRightButtonClick = [this](TButtonedEdit2* sender) { edt_dicClickBtn(qobject_cast<TUlvekEdit*>(sender)); };

  gb_bk = group("gb_bk", QStringLiteral(" Bezpečnostní karta "), 5);
  const std::pair<const char*, const char*> bk[] = {
      {"edt_o1", "Osoba 1"},       {"edt_o2", "Osoba 2"},  {"edt_doc", "Lékař"}, {"edt_doctel", "Lékař tel."},
      {"edt_telpoh", "Pohotovost"}, {"edt_telz", "Záchranka"}, {"edt_telh", "Hasiči"}, {"edt_opf", "Odpovědná osoba"},
      {"edt_op", "Odborná osoba"}, {"edt_optel", "Telefon osoby"},
  };
  // Even indexes go left and odd ones right: i = 5 gives row 2, right column. These ten edits get
  // no member here; code that needs one, such as "doctel" or "optel", asks FieldControl for it.
  for (int i = 0; i < 10; ++i) AddEdit(gb_bk, bk[i].first, QString::fromUtf8(bk[i].second), i / 2, i % 2 == 1);

  gb_infoches = group("gb_infoches", QStringLiteral(" Kontaktní údaje "), 2);
  edt_chst = AddEdit(gb_infoches, "edt_chst", QStringLiteral("Stát"), 0, false);
  edt_chfax = AddEdit(gb_infoches, "edt_chfax", QStringLiteral("Fax"), 0, true);
  edt_chtel = AddEdit(gb_infoches, "edt_chtel", QStringLiteral("Tel"), 1, false);
  edt_chmail = AddEdit(gb_infoches, "edt_chmail", QStringLiteral("email"), 1, true);

  gb_contact = group("gb_contact", QStringLiteral(" Kontaktní osoba "), 3);
  edt_chcname = AddEdit(gb_contact, "edt_chcname", QStringLiteral("Jméno"), 0, false);
  edt_chcsur = AddEdit(gb_contact, "edt_chcsur", QStringLiteral("Příjmení"), 0, true);
  edt_chctel = AddEdit(gb_contact, "edt_chctel", QStringLiteral("Tel"), 1, false);
  edt_chcmail = AddEdit(gb_contact, "edt_chcmail", QStringLiteral("email"), 1, true);
  edt_chcu = AddEdit(gb_contact, "edt_chcu", QStringLiteral("uživatel"), 2, false);
  edt_chcp = AddEdit(gb_contact, "edt_chcp", QStringLiteral("heslo"), 2, true);

  gb_pcn = group("gb_pcn", QStringLiteral(" PCN "), 2);
  edt_chuuid = AddEdit(gb_pcn, "edt_chuuid", QStringLiteral("UUID"), 0, false);
  cmb_chrole = new TUlvekComboList(gb_pcn);
  cmb_chrole->setObjectName(QStringLiteral("cmb_chrole"));
  cmb_chrole->SetLabelPosition(TLabelPosition::lpAbove);
  if (TMYBoundLabel* l = cmb_chrole->LabelCaption()) l->setText(QStringLiteral("Role"));
  cmb_chrole->setGeometry(320, kCompanyFirstRow, 280, kCompanyEditHeight);
  TAlignLayout::Of(gb_pcn)->SetAnchors(cmb_chrole, akTop);
  edt_s2su = AddEdit(gb_pcn, "edt_s2su", QStringLiteral("uživatel s2s"), 1, false);
  edt_s2skey = AddEdit(gb_pcn, "edt_s2skey", QStringLiteral("API"), 1, true);
  edt_s2su->OnRightButtonClick = [this](TButtonedEdit2* sender) { edt_dicClickBtn(qobject_cast<TUlvekEdit*>(sender)); };

  gb_other = group("gb_other", QStringLiteral(" Ostatní "), 0);
  gb_other->resize(gb_other->width(), 56);
  chck_amsds = new TUlvekCheckBox(gb_other);
  chck_amsds->setObjectName(QStringLiteral("chck_amsds"));
  chck_amsds->SetCaption(QStringLiteral("Zpracování BL"));
  chck_amsds->setGeometry(10, 24, 240, 22);
  chck_amsds->OnClick = [this](TUlvekCheckBox*) { chck_amsdsClick(); };
  btn_uploadwatermark = new TUlvekSVGButton(gb_other);
  btn_uploadwatermark->setObjectName(QStringLiteral("btn_uploadwatermark"));
  btn_uploadwatermark->setGeometry(300, 18, 150, 30);
  btn_uploadwatermark->OnClick = [this] { btn_uploadlogoClick(btn_uploadwatermark); };
  btn_uploadlogo = new TUlvekSVGButton(gb_other);
  btn_uploadlogo->setObjectName(QStringLiteral("btn_uploadlogo"));
  btn_uploadlogo->SetCaption(QStringLiteral("Logo ..."));
  btn_uploadlogo->setGeometry(460, 18, 150, 30);
  btn_uploadlogo->OnClick = [this] { btn_uploadlogoClick(btn_uploadlogo); };

  // Comes after the last named control has been made, so that the search can find them all.
  FindFormControls();
  StatusBarPanel->SetupPanels({260, 200}, {false, true}, true);
  // ShowFieldHint writes bold markup into this panel. An upload turns it into a progress bar for a
  // while and UploadNotification turns it back.
  if (TLabelPanel* first = StatusBarPanel->GetPanel(0)) first->SetTyp(TLabelPanelTyp::lptHTML);
}

QWidget* TCompanyForm::FieldControl(const QString& key) const {
  // The search takes a non-const form, hence the cast. The result is null for a key without a
  // widget, so callers have to test it.
  return qobject_cast<QWidget*>(TStaticActions::FindFieldControl(const_cast<TCompanyForm*>(this), key));
}

QString TCompanyForm::Translation(const char* key, const char* field) const {
  return UTF8ToText(TranslatorField(key, field));
}

QString TCompanyForm::LabelOf(QWidget* control) const {
  // The bound label is preferred, then the caption of a check box; a control with neither falls
  // back to its object name, and null gives an empty text.
  if (auto* edit = qobject_cast<TUlvekEdit*>(control))
    if (TMYBoundLabel* l = edit->LabelCaption()) return l->text();
  if (auto* masked = qobject_cast<TUlvekMaskedEdit*>(control))
    if (TMYBoundLabel* l = masked->LabelCaption()) return l->text();
  if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) return check->Caption();
  return control ? control->objectName() : QString();
}

// ----- filling ---------------------------------------------------------------------

void TCompanyForm::FillFromRecord() {
  const json doc = FData->GetObject(0);
  TKeyBindingEvents events;
  events.Changed = [this](QWidget* w) { ControlChanged(w); };
  events.Entered = [this](QWidget* w) { ShowFieldHint(w); };
  // Both events reach this form through the binding: a change marks the record and the control as
  // modified, while entering a field just refreshes the hint.
  bound_ = BindRecordKeys(this, doc, FCompanyData->Columns.get(), events);
  // mode 1 shows the "ch" copies of the company's own data once they exist
  const json* chn = FindMemberNoCase(doc, "chn");
  // "chn" decides for the whole set: once it holds more than blanks, each listed pair is taken
  // over, so an empty copy empties its edit too. With a blank "chn" the company's own data stay as
  // bound.
  if (FMode == kCompanyExtraMode && chn && !BoundValueText(chn).trimmed().isEmpty()) {
    for (const auto& [own, ch] : ChesOwnKeys())
      if (auto* edit = qobject_cast<TUlvekEdit*>(FieldControl(UTF8ToText(own))))
        edit->setText(BoundValueText(FindMemberNoCase(doc, ch)));
  }
  // the look-up edits: their button asks the business register
  for (TUlvekEdit* e : {edt_n, edt_ic, edt_dic}) {
    // Replaces the plain text set-up from AddEdit with the type that has a tool button.
    TStaticActions::SetupEdit(e, TEditControlType::AEToolLWithoutShortCut, 0);
    e->OnRightButtonClick = [this](TButtonedEdit2* sender) { edt_dicClickBtn(qobject_cast<TUlvekEdit*>(sender)); };
  }
  // The name now also stretches to the right. akLeft must stay in the set, or SizeGroupEdits would
  // place the edit in the right column.
  TAlignLayout::Of(gb)->SetAnchors(edt_n, akLeft | akTop | akRight);
  // secrets are typed blind
  for (TUlvekEdit* e : {edt_chcp, edt_s2skey}) e->setEchoMode(QLineEdit::Password);
}

void TCompanyForm::ApplyMode() {
  if (FMode == kCompanyExtraMode) {
    // The tab order is fixed by use: index 0 shows the company groups and index 1 the contact
    // group. UlvekTabSetChange and CheckChesFields both work with these indexes.
    AddTabSet({"PCN", "IS CHLAP"}, [this] { UlvekTabSetChange(); }, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{edt_p, edt_gps, edt_tel, edt_mail}) {
      w->hide();
      if (auto* e = qobject_cast<TUlvekEdit*>(w))
        if (e->LabelCaption()) e->LabelCaption()->hide();
    }
    if (edt_gps->LabelCaption()) edt_gps->LabelCaption()->hide();
    // E-mail and GPS, the two edits of the last row, are hidden above, so the group gives up one
    // row: 264 becomes 218.
    gb->resize(gb->width(), gb->height() - kCompanyRowStep);
    const QString ches = Translation("gb_ches");
    if (!ches.isEmpty()) gb->SetCaption(QStringLiteral(" ") + ches + QStringLiteral(" "));
    gb_bk->setEnabled(false);
    gb_bk->hide();
    gb_pcn->show();
    gb_contact->hide();
    chck_amsds->hide();
    btn_uploadwatermark->hide();
    const QString test = Translation("test");
    btn_uploadlogo->SetCaption(test.isEmpty() ? QStringLiteral("Test S2S") : test);
    // The logo button gets a second role in this mode. Its upload handler is replaced and the
    // watermark button is hidden, so neither button starts an upload here.
    btn_uploadlogo->OnClick = [this] { S2STest(); };
    // Each call puts its second widget right behind its first, so the chain has to be built from
    // front to back.
    setTabOrder(gb, gb_infoches);
    setTabOrder(gb_infoches, gb_contact);
    setTabOrder(gb_contact, gb_pcn);
    setTabOrder(gb_pcn, gb_other);
    resize(width() + kCompanyExtraWidth, height());
  } else {
    gb_contact->hide();
    gb_infoches->hide();
    gb_pcn->hide();
  }
}

// ----- changes and hints -------------------------------------------------------

void TCompanyForm::ControlChanged(QWidget* sender) {
  FModified = true;
  SetControlModified(sender, true);
  ShowFieldHint(sender);
}

void TCompanyForm::ShowFieldHint(QWidget* sender) {
  if (!sender) return;
  QString text;
  // the secrets are never shown in clear
  if (auto* edit = qobject_cast<QLineEdit*>(sender); edit && edit->echoMode() == QLineEdit::Normal)
    text = edit->text();
  // The panel reads its text as HTML, so label and value are escaped; a typed < would otherwise
  // start a tag. Passing both to one arg call also keeps a typed "%2" from being taken as a
  // placeholder. For a password edit the value stays empty and just the label shows.
  SetStatusText(QStringLiteral("<b>%1: </b>%2").arg(LabelOf(sender).toHtmlEscaped(), text.toHtmlEscaped()), 0);
  // The window title follows the name while it is being typed.
  if (sender == edt_n) PanelTop->SetCaption(edt_n->text());
}

void TCompanyForm::chck_amsdsClick() {
  FModified = true;
  SetControlModified(chck_amsds, true);
}

// Changes the pasted text in place, so "123 456 789" arrives as "123456789". It is attached to the
// phone edits in the constructor.
void TCompanyForm::OnPaste(TUlvekEdit*, QString& text) { text.remove(QLatin1Char(' ')); }

// ----- checks ----------------------------------------------------------------------

void TCompanyForm::ShowFormError(TError code, const QString& text) {
  // Like the load error in the constructor, the exception is used as a message and not thrown. An
  // empty text gives an empty argument list instead of one blank argument.
  EUlvekException e(text.isEmpty() ? QStringList() : QStringList{text}, code, GetAllData(), this);
  e.Log();
  e.Show();
}

void TCompanyForm::FocusField(QWidget* control) {
  if (!control) return;
  SafeSetFocus(control);
  // Sets the focus a second time once the pending events are done, because those may still move
  // it, for instance after the error window closes. With the control as context the timer is
  // dropped if the control is destroyed first.
  QTimer::singleShot(0, control, [control] { SafeSetFocus(control); });
}

// Returns true for a missing edit, so a caller need not test. On failure it has already shown the
// message and set the focus, and the caller has just to stop.
bool TCompanyForm::CheckField(TUlvekEdit* edit, const QString& kind, bool emptyAllowed) {
  if (!edit) return true;
  const QString text = edit->text().trimmed();
  // An optional field holding nothing but blanks counts as empty and is cleared, so the user sees
  // what will be stored.
  if (emptyAllowed && text.isEmpty()) {
    edit->clear();
    return true;
  }
  QString hint;
  const bool ok = kind == QLatin1String("email") ? CheckEmailList(text, hint) : CheckFieldFormat(kind, text, hint);
  if (ok) return true;
  ShowFormError(Err_invalid_value, LabelOf(edit) + (hint.isEmpty() ? QString() : QStringLiteral(" ") + hint));
  FocusField(edit);
  return false;
}

bool TCompanyForm::CheckContactFields() {
  // The first failing field ends the test, so the user gets one message at a time. Both fields may
  // stay empty.
  return CheckField(edt_tel, QStringLiteral("tel"), true) && CheckField(edt_mail, QStringLiteral("email"), true);
}

bool TCompanyForm::CheckNameUnique() {
  const QString name = edt_n->text().trimmed();
  QString company = Translation("page_company");
  if (company.isEmpty()) company = QStringLiteral("Firma");
  if (name.isEmpty()) {
    ShowFormError(Err_Empty, company);
    FocusField(edt_n);
    return false;
  }
  // The branch takes part in the test along with the name, and the row id tells the check which
  // record is being edited.
  if (CompanyNameTaken(FCompanyData, name, edt_p->text(), FRowID)) {
    ShowFormError(Err_Unique_Value, company);
    FocusField(edt_n);
    return false;
  }
  return true;
}

bool TCompanyForm::CheckChesFields() {
  // Two passes: first the required keys must have text, in the order of the record's members, then
  // the listed fields must have a valid format.
  const json doc = FData->GetObject(0);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!ChesKeyRequired(it.key())) continue;
    QWidget* control = nullptr;
    for (const QString& field : CompanySaveFields(it.key(), kCompanyExtraMode))
      if ((control = FieldControl(field))) break;
    auto* edit = qobject_cast<TUlvekEdit*>(control);
    // Keys without a text edit and combo lists cannot be blank in this sense and are passed over.
    if (!edit || qobject_cast<TUlvekComboList*>(control) || !edit->text().trimmed().isEmpty()) continue;
    // A hidden edit cannot take the focus, so the contact tab is brought to the front before the
    // message and FocusField.
    if (gb_contact->isAncestorOf(edit) && TabSet()) {
      TabSet()->SetActiveTabIndex(1);
    }
    ShowFormError(Err_Empty, LabelOf(edit));
    FocusField(edit);
    return false;
  }
  const std::pair<TUlvekEdit*, const char*> checks[] = {
      {edt_ic, "ic"},      {edt_dic, "dic"},    {edt_chcmail, "email"}, {edt_chmail, "email"},
      {edt_chctel, "tel"}, {edt_chtel, "tel"},  {edt_chfax, "tel"},     {edt_psc, "psc"},
  };
  for (const auto& [edit, kind] : checks) {
    // CheckField shows its message and sets the focus itself, so the format is tried here
    // beforehand and a bad contact field gets its tab opened first. Fields outside gb_contact skip
    // this and go straight to CheckField.
    if (gb_contact->isAncestorOf(edit) && TabSet() && TabSet()->ActiveTabIndex() != 1 &&
        !edit->text().trimmed().isEmpty()) {
      QString hint;
      const bool ok = QLatin1String(kind) == QLatin1String("email") ? CheckEmailList(edit->text().trimmed(), hint)
                                                                      : CheckFieldFormat(kind, edit->text().trimmed(), hint);
      if (!ok) TabSet()->SetActiveTabIndex(1);
    }
    if (!CheckField(edit, QString::fromLatin1(kind), false)) return false;
  }
  return true;
}

// ----- saving ----------------------------------------------------------------------

void TCompanyForm::btn_okClick() {
  if (!ready_ || !FData) return;
  // OK on an unchanged record ends like Cancel, without the checks and without storing.
  if (!FModified) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  // Clears a result from before, so that a failed check or update leaves the window open with no
  // answer set.
  SetModalResult(0);
  if (FMode == kCompanyExtraMode) {
    if (!CheckChesFields()) return;
  } else if (!CheckContactFields() || !CheckNameUnique()) {
    return;
  }
  // Works on a copy; the record in FData stays as loaded until SetObject, so each return before
  // that leaves it untouched.
  json doc = FData->GetObject(0);
  // Walks the members the document already has: a member without a control keeps its value, and a
  // control whose key is not in the document is not stored.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    QWidget* control = nullptr;
    for (const QString& field : CompanySaveFields(it.key(), FMode))
      if ((control = FieldControl(field))) break;
    if (!control) continue;
    // The combo is tested first so that its index is stored and not its text; the masked edit
    // follows, because its text needs converting by GpsTextToStore.
    if (auto* combo = qobject_cast<TUlvekComboList*>(control)) {
      it.value() = combo->ItemIndex();
    } else if (auto* masked = qobject_cast<TUlvekMaskedEdit*>(control)) {
      it.value() = StringToUTF8Text(GpsTextToStore(masked->text()));
    } else if (auto* edit = qobject_cast<TUlvekEdit*>(control)) {
      QString text = edit->text().trimmed();
      // Upper-cases this one key, so "cz" is stored as "CZ".
      if (it.key() == "chst") text = QLocale().toUpper(text);
      it.value() = StringToUTF8Text(text);
    }
  }
  doc["flag"] = chck_amsds->Checked() ? 1 : 0;
  const tState* state = GetState();
  doc["lic"] = state ? TextToInt64(state->GetCustomerId()) : 0;
  // pictures still on their way: the user decides
  for (size_t i = 0; i < FUploads.size();) {
    // The index moves on just for finished entries. After an erase the next entry slides into slot
    // i, so i must stay: with entry 1 of 0..2 erased, the old entry 2 is tested next.
    if (!FUploads[i].Pending) {
      ++i;
      continue;
    }
    QApplication::restoreOverrideCursor();
    const TDialogResult answer = ShowTranslatedQuestion(14, {TFormatValue(UTF8ToText(FUploads[i].FileName))},
                                                        {mrDialogYes, mrDialogNo}, this);
    // Any answer but Yes returns to the editor with this upload still running; Yes drops the
    // picture from the list, so the record is stored without it.
    if (answer != mrDialogYes) return;
    FUploads.erase(FUploads.begin() + static_cast<std::ptrdiff_t>(i));
    if (TLabelPanel* panel = StatusBarPanel->GetPanel(0)) panel->SetTyp(TLabelPanelTyp::lptHTML);
  }
  for (TUPloadFileRecord& upload : FUploads) {
    upload.Company = static_cast<int32_t>(FRowID);
    // ldCompany marks a logo and the other tag a watermark, as set in btn_uploadlogoClick; the
    // matching reload flag is raised in the program state.
    if (tState* s = GetState()) (upload.TableID == ldCompany ? s->ReloadLogo : s->ReloadWatermark) = true;
  }
  // Has to be set before Update. It is cleared after success and failure alike and built anew from
  // FUploads at the next OK.
  FData->UploadsJSON = UploadsToJSON(FUploads);
  FData->SetObject(0, doc);
  if (FRowID == -1) FData->SetNewRecord(true);
  FData->SetNotifyHandle(MainWindowTarget());
  // On failure the window stays open and FModified stays set, so the user can press OK again.
  if (FData->Update(true)) {
    FData->UploadsJSON.clear();
    SetModalResult(mrDialogOk);
    close();
  }
  FData->UploadsJSON.clear();
}

// ----- business register -------------------------------------------------------

void TCompanyForm::edt_dicClickBtn(TUlvekEdit* sender) {
  if (!sender) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The request answers later through target_, with the sender as receiver, and
  // PendingThreadCallBack then takes off the wait cursor set above.
  RequestAresCompany(this, sender, StringToUTF8Text(sender->text().trimmed()), target_, "");
}

void TCompanyForm::Ares(const RawUTF8& answer, TUlvekEdit* sender) {
  std::unique_ptr<TJSONData> set(TJSONData::CreateFromJSON(nullptr, answer));
  // An answer that cannot be parsed or holds no rows becomes an empty object, so the two helpers
  // below always get an object to read.
  const json doc = set && set->Valid && set->Count() > 0 ? set->GetObject(0) : json::object();
  const auto fills = CompanyAresFills(doc);
  if (fills.empty()) {
    // Gives the normal cursor back before the error window opens.
    QApplication::restoreOverrideCursor();
    ShowFormError(Err_ARES, UTF8ToText(CompanyAresStatus(doc)) + QStringLiteral("\r\n") +
                                (sender ? sender->text() : QString()));
    return;
  }
  // Touches just the fields the answer has a value for and marks each as modified; what the user
  // typed elsewhere stays.
  for (const auto& [field, text] : fills) {
    auto* edit = qobject_cast<TUlvekEdit*>(FieldControl(field));
    if (!edit) continue;
    edit->setText(text);
    SetControlModified(edit, true);
  }
  FModified = true;
  if (FMode == kCompanyMode) PanelTop->SetCaption(edt_n->text());
}

int64_t TCompanyForm::PendingThreadCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // The shared pointer keeps the thread object alive through the handling and until the pool has
  // ended it below.
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread) {
    QApplication::restoreOverrideCursor();
    return 1;
  }
  const TRequestState state = thread->GetRequestState();
  if (thread->GetJobName() == "ares") {
    if (state == rsNA || state == rsError) {
      QApplication::restoreOverrideCursor();
      ShowFormError(Err_Service_Not_Available, QStringLiteral("ARES"));
    } else if (state == rsOk) {
      Ares(thread->GetAnswer(), qobject_cast<TUlvekEdit*>(thread->Receiver()));
    }
  }
  // The job is finished with in either case, also for states and job names that are not handled
  // above.
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  QApplication::restoreOverrideCursor();
  return 1;
}

// ----- account test ------------------------------------------------------------

void TCompanyForm::S2STest() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Prevents a second test from being started while this one waits for its answer.
  btn_uploadlogo->setEnabled(false);
  // Tests what stands in the edits now, so an account can be tried before it is stored.
  const json document = S2STestDocument(edt_chuuid->text(), edt_s2skey->text(), edt_s2su->text());
  RawUTF8 result;
  const bool answered = RequestServiceCommand(this, "s2s", document.dump(), result, true);
  QApplication::restoreOverrideCursor();
  // Without an answer the default-made TS2SResult decides the message.
  const TS2SResult outcome = answered ? ReadS2SResult(result) : TS2SResult{};
  switch (outcome.Outcome) {
    case TS2SOutcome::Success: ShowTranslatedMessage(41, this); break;
    case TS2SOutcome::AccountRefused: ShowFormError(Err_invalids2s, outcome.Detail); break;
    case TS2SOutcome::ConnectionFailed: ShowFormError(Err_connection_server, QStringLiteral("S2S")); break;
  }
  btn_uploadlogo->setEnabled(true);
}

// ----- pictures --------------------------------------------------------------------

void TCompanyForm::btn_uploadlogoClick(TUlvekSVGButton* sender) {
  const bool logo = sender == btn_uploadlogo;
  // The tag tells the two pictures apart in FUploads. One upload of each kind may run at a time,
  // so a logo and a watermark can be on their way together.
  const LoadData tag = logo ? ldCompany : ldView;
  if (HasPendingUpload(FUploads, tag)) {
    ShowFormError(Err_Upload_Progress, QStringLiteral("TCompanyForm"));
    return;
  }
  const QString path = TSeam<IEditorFileDialog>::Get()->ChooseFile(
      this, GetRecentOpenFolder("pathimg"), QString::fromLatin1(logo ? kLogoFilter : kWatermarkFilter));
  if (!path.isEmpty()) {
    // The path must be an existing file that passes the PNG check; otherwise neither the list nor
    // the remembered folder changes.
    if (!QFileInfo(path).isFile() || !CheckTransparentPng(this, path, false)) {
      // nothing is sent
    } else {
      SetRecentOpenFolder("pathimg", QFileInfo(path).absolutePath());
      const int index = AddUploadFile(FUploads, tag);
      // A reference into FUploads: nothing may be added to or erased from the list while it is in
      // use. Its RowID goes along with the upload.
      TUPloadFileRecord& upload = FUploads[static_cast<size_t>(index)];
      upload.FileName = StringToUTF8Text(QFileInfo(path).fileName());
      if (const tState* state = GetState()) upload.Lic = state->GetCustomerId();
      UploadFile(path, 0, this, false, target_, upload.RowID);
    }
  }
  activateWindow();
  // Escape closes this window in keyPressEvent, so the key press that cancelled the file dialog
  // has to be over before control returns.
  TStaticActions::WaitEscapeReleased();
}

int64_t TCompanyForm::UploadNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // Brings the matching entry up to date, fills info and returns the entry's index, which the Ok
  // case below requires to be 0 or more.
  const int index = HandleUploadMessage(FUploads, message, info);
  TLabelPanel* panel = StatusBarPanel->GetPanel(0);
  if (info.State == UploadStateRequest) return 1;
  if (info.State == UploadStateUploading) {
    if (panel) {
      if (panel->Typ() != TLabelPanelTyp::lptProgress) panel->SetTyp(TLabelPanelTyp::lptProgress);
      // Percent is used when it is not zero, otherwise Position: Percent 0 with Position 12 shows
      // 12.
      if (panel->Progress()) panel->Progress()->SetPosition(static_cast<int>(info.Percent ? info.Percent : info.Position));
    }
    return 1;
  }
  if (panel) panel->SetTyp(TLabelPanelTyp::lptHTML);
  if (info.State == UploadStateOk && index >= 0) {
    // The picture is stored with the record, so a finished upload alone must make OK save.
    FModified = true;
    return 1;
  }
  // a failed upload leaves the list: nothing of it is sent
  std::erase_if(FUploads, [](const TUPloadFileRecord& r) { return r.Command == ucNotSent; });
  ShowFormError(info.State == rsConflict ? Err_upload_client : Err_upload, UTF8ToText(info.Text));
  return 1;
}

// ----- map ---------------------------------------------------------------------------

void TCompanyForm::gpsbuttonClick() {
  // City and street are both needed for the map search; the first empty one gets the message and
  // the focus.
  for (TUlvekEdit* edit : {edt_city, edt_street}) {
    if (!edit->text().trimmed().isEmpty()) continue;
    ShowFormError(Err_Empty, LabelOf(edit));
    FocusField(edit);
    return;
  }
  TMapPickerAddress address;
  address.Label = LabelOf(edt_city) + QStringLiteral(", ") + LabelOf(edt_street);
  address.Postcode = edt_psc->text().trimmed();
  address.Street = edt_street->text().trimmed();
  address.City = edt_city->text().trimmed();
  // An empty result means nothing was picked and leaves the coordinates as they were.
  if (const auto picked = TSeam<IMapPicker>::Get()->Pick(this, address)) {
    edt_gps->setText(*picked);
    ControlChanged(edt_gps);
  }
}

// ----- tabs, layout, style -----------------------------------------------------------

void TCompanyForm::UlvekTabSetChange() {
  if (!TabSet()) return;
  const bool pcn = TabSet()->ActiveTabIndex() == 0;
  // Visibility has to change before the layout calls below, because SizeGroupEdits skips a group
  // that is hidden. A group shown again gets the present window width this way.
  for (QWidget* w : std::initializer_list<QWidget*>{gb, gb_infoches, gb_pcn, gb_other}) w->setVisible(pcn);
  gb_contact->setVisible(!pcn);
  Realign(this);
  FormResize();
}

void TCompanyForm::SizeGroupEdits(TUlvekGroupBox* box, int left, int right) {
  // isVisibleTo asks whether the group would show with the window, so it also works before the
  // window itself is shown.
  if (!box || !box->isVisibleTo(this)) return;
  TAlignLayout* layout = TAlignLayout::Of(box);
  for (auto* edit : box->findChildren<TUlvekEdit*>(Qt::FindDirectChildrenOnly)) {
    if (layout->Anchors(edit) & akLeft) {
      edit->resize(left, edit->height());
    } else {
      edit->setGeometry(left + 22, edit->y(), right, edit->height());
    }
  }
  if (box == gb && edt_gps) {
    // The masked edit is placed separately from the loop above, in the right column, and its
    // button follows to its right end.
    edt_gps->setGeometry(left + 22, edt_gps->y(), right, edt_gps->height());
    gpsbutton->setGeometry(edt_gps->width() - edt_gps->height(), 0, edt_gps->height(), edt_gps->height());
  }
}

void TCompanyForm::FormResize() {
  const QMargins margins = TAlignLayout::Of(this)->Margins(gb);
  // With a width of 620 and margins of 8, a is 584, b is lround(574 / 1.9998) = 287 and c is 584 -
  // 287 - 12 = 285. The right column then runs from 309 to 594 and the left one from 10 to 297,
  // leaving a gap of 12.
  const int a = width() - 2 * margins.left() - 20;
  const int b = static_cast<int>(std::lround((a - 10) / 1.9998));
  const int c = a - b - 12;
  for (TUlvekGroupBox* box : {gb, gb_bk, gb_pcn, gb_contact, gb_infoches}) SizeGroupEdits(box, b, c);
  if (gb_other->isVisibleTo(this)) {
    // The limits are tested on a, not on the window width: 701 gives 150, 700 and 450 give 100,
    // 449 gives 90.
    const int w = a > 700 ? 150 : a >= 450 ? 100 : 90;
    for (TUlvekSVGButton* button : {btn_uploadlogo, btn_uploadwatermark}) button->resize(w, button->height());
    btn_uploadlogo->move(gb_other->width() - 8 - w, btn_uploadlogo->y());
    if (QWidget* optel = FieldControl("optel"))
      btn_uploadwatermark->move(gb_bk->x() + optel->x() - gb_other->x() - 2, btn_uploadwatermark->y());
    // On a narrow window the watermark button, lined up with the "optel" edit, could reach under
    // the logo button; it then moves to 8 pixels left of it.
    if (btn_uploadwatermark->x() + w > btn_uploadlogo->x())
      btn_uploadwatermark->move(btn_uploadlogo->x() - w - 8, btn_uploadwatermark->y());
  }
}

void TCompanyForm::DPIChanged() {
  // Adds up the visible parts with 5 pixels for each. The caption bar and the tab set may be
  // absent, so null entries are skipped.
  int height = 12;
  for (QWidget* w : std::initializer_list<QWidget*>{CaptionBar(), PanelTop, TabSet(), gb, gb_bk, gb_infoches, gb_contact,
                                                     gb_pcn, gb_other, PanelBottom, StatusBarPanel})
    if (w && w->isVisibleTo(this)) height += w->height() + 5;
  // the contact page of mode 1 is as tall as the PCN page
  if (FMode == kCompanyExtraMode) height = std::max(height, height - gb_contact->height() + gb_infoches->height());
  const double scale = GetScaleFactor(this);
  const int dpi = static_cast<int>(std::lround(96 * scale));
  // Tuned widths for common scalings: 1.25 gives 120 dpi and 600, 1.5 gives 144 and 780. Other
  // scalings multiply, so 2.0 gives 1000.
  const int minWidth = dpi == 96    ? 500
                       : dpi == 120 ? 600
                       : dpi == 144 ? 780
                       : dpi == 168 ? 860
                                    : static_cast<int>(std::lround(500 * scale));
  // A wider window keeps its width, while the height is set to the computed value and then becomes
  // the minimum.
  resize(std::max(width(), minWidth), height);
  setMinimumSize(minWidth, height);
}

void TCompanyForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  std::vector<QObject*> controls = {btn_ok, btn_cancel, btn_uploadlogo, btn_uploadwatermark, PanelBottom, chck_amsds,
                                    edt_gps};
  for (auto* box : findChildren<TUlvekGroupBox*>()) controls.push_back(box);
  for (auto* edit : findChildren<TUlvekEdit*>()) controls.push_back(edit);
  ApplyThemeToControls(ActiveTheme(), controls, {});
  // Stands last so that no read-only state set by the steps above remains on the two look-up
  // edits.
  edt_ic->setReadOnly(false);
  edt_dic->setReadOnly(false);
}

void TCompanyForm::keyPressEvent(QKeyEvent* e) {
  // Escape closes at once with Cancel, without a question even when fields were changed.
  if (e->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

void TCompanyForm::resizeEvent(QResizeEvent* e) {
  TUlvekAppForm::resizeEvent(e);
  // A resize can arrive while BuildControls has not made these controls yet, hence the tests. The
  // button is placed here once more because SizeGroupEdits does not reach it while gb is hidden.
  if (gb) FormResize();
  if (gpsbutton) gpsbutton->setGeometry(edt_gps->width() - edt_gps->height(), 0, edt_gps->height(), edt_gps->height());
}

void TCompanyForm::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  FormResize();
  // the name first
  if (edt_n && ready_) QTimer::singleShot(0, edt_n, [this] { SafeSetFocus(edt_n); });
}

// ----- the editor registry ------------------------------------------------------

namespace {

using TCompanyEditor = TFormRecordEditor<TCompanyForm>;

// Lets the editor registry open this form without knowing its class: each Create makes a new form
// and wraps it as an IRecordEditor.
class TCompanyEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TCompanyEditor>(new TCompanyForm(args.Owner, static_cast<uint8_t>(args.Mode), args.ID));
  }
};

}  // namespace

// Has to run before a company editor is asked for; without a program registry it does nothing.
void ConnectCompanyEditor() {
  if (TEditorRegistry* registry = ProgramEditorRegistry())
    registry->RegisterKind(TEditorKind::ekCompany, std::make_shared<TCompanyEditorFactory>());
}

}  // namespace ulvek
