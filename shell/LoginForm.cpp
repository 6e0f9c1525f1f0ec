/*
 * Runs the log-in dialog, which can also ask for a lost password. The form itself stays off the
 * screen: it builds a group box with three edits, and Execute lends that box to ShowValuesDialog
 * as the dialog's content. OnDialogStart prepares the dialog, and OnQueryClose judges each attempt
 * to close it, passing the entries to Login or LostPassword, which decide through canClose. Keys
 * and close events arrive through eventFilter. dialog_ is set only from the dialog's start until
 * ShowValuesDialog returns, and mailSent_ carries a successful password request back to Execute.
 */
#include "shell/LoginForm.h"

#include <QApplication>
#include <QKeyEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/Validators.h"
#include "server/DataModule.h"
#include "server/Login.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "shell/MetroClass.h"

namespace ulvek {
namespace {

// The Ok button of the dialog carries the tag of the first button.
constexpr int kOkTag = 100;
// The e-mail field's gap under the password and the group box's margin under
// its last field (logical pixels).
constexpr int kRowStep = 42, kBottomMargin = 12, kEditTop = 21;

// Qt reports the main Enter key and the one on the number pad as different keys.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Shows a program error raised by the dialog; the dialog stays in charge.
void ShowError(TError code, const QStringList& parts, QObject* owner) {
  EUlvekException e(parts, code, GetAllData(), owner);
  e.Show();
}

}  // namespace

TLoginForm::TLoginForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DontShowOnScreen);
  setObjectName(QStringLiteral("LoginForm"));
  const double s = GetScaleFactor(owner);
  auto sc = [s](int v) { return ScaleValue(v, s); };
  resize(sc(709), sc(275));

  gb_login = new TUlvekGroupBox(this);
  gb_login->setObjectName(QStringLiteral("gb_login"));
  gb_login->setGeometry(0, 0, sc(323), sc(137));
  // The box takes focus by Tab only so that its first FocusIn can pass the focus on to edt_user;
  // see gb_loginEnter.
  gb_login->setFocusPolicy(Qt::TabFocus);
  gb_login->installEventFilter(this);

  const QString captions[] = {QStringLiteral("Uživatel"), QStringLiteral("Heslo"), QStringLiteral("Mail")};
  const char* names[] = {"edt_user", "edt_password", "edt_usermail"};
  TUlvekEdit* edits[3];
  for (int i = 0; i < 3; ++i) {
    auto* e = new TUlvekEdit(gb_login);
    e->setObjectName(QLatin1String(names[i]));
    // The edits start at 21, 63 and 105 logical pixels; the height of the box later follows from
    // the last visible one.
    e->setGeometry(sc(8), sc(kEditTop + kRowStep * i), gb_login->width() - sc(16), e->sizeHint().height());
    e->LabelCaption()->setText(captions[i]);
    e->installEventFilter(this);
    edits[i] = e;
  }
  edt_user = edits[0];
  edt_password = edits[1];
  edt_usermail = edits[2];
  // The address starts hidden and out of the tab order until fbdPasswordCheck turns it on.
  edt_usermail->setFocusPolicy(Qt::NoFocus);
  edt_usermail->hide();
  FormCreate();
}

TLoginForm::~TLoginForm() { FormDestroy(); }

void TLoginForm::FormCreate() {
  // Translating and setting up must not mark the edits as changed.
  bool modified = false;
  if (DataModul) {
    modified = DataModul->AppSetting.Modified;
    DataModul->AppSetting.Modified = false;
  }
  if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator));
  ApplyThemeToControls(ActiveTheme(), {gb_login}, {0});
  const auto setup = TSeam<IEditSetup>::Get();
  edt_user->SetEditType(TEditControlType::AEText);
  setup->SetupEdit(edt_user, static_cast<int>(TEditControlType::AEText), -1);
  edt_password->SetEditType(TEditControlType::AEPassword);
  setup->SetupEdit(edt_password, static_cast<int>(TEditControlType::AEPassword), -1);
  edt_usermail->SetEditType(TEditControlType::AEText);
  setup->SetupEdit(edt_usermail, static_cast<int>(TEditControlType::AEText), -1);
  edt_usermail->EmptyText = TranslatorValue("edt_usermail", "t2");
  // Puts back the flag read at the start, so that changes already waiting to be saved are not
  // forgotten.
  if (DataModul) DataModul->AppSetting.Modified = modified;
}

void TLoginForm::FormDestroy() { result_.reset(); }

bool TLoginForm::Execute() {
  QString caption = TranslatorValue("popup_userlogin", "t");
  // A menu text such as "Log in..." becomes "Log in" as the dialog's caption.
  caption.remove(QStringLiteral("..."));
  const QString checkCaption = TranslatorValue("edt_usermail", "h");
  // An address left from an earlier run would otherwise bring up its message again.
  mailSent_.clear();
  QWidget* owner = parentWidget();
  TJSONData* answer = ShowValuesDialog(
      owner, {mrDialogOk, mrDialogCancel}, gb_login, caption, 0, dkShield, [this](TUlvekQuery* d) { OnDialogStart(d); },
      [this](TUlvekQuery* d, bool& canClose) { OnQueryClose(d, canClose); }, checkCaption, false);
  // Cleared at once, because eventFilter and the key handler use the pointer whenever it is set.
  dialog_ = nullptr;
  // doc is a copy of its own, so the answer can be deleted right after. A null answer becomes an
  // empty object, which has no "result" and makes Execute return false.
  auto doc = answer ? answer->GetObject(0) : nlohmann::ordered_json::object();
  delete answer;
  // the kept answer holds no password
  doc.erase("edt_password");
  result_.reset(TJSONData::CreateFromJSON(nullptr, doc.dump()));
  const auto it = doc.find("result");
  // This judges the button, not the log-in: a sent password request or an unavailable server also
  // lets Ok close the dialog.
  const bool ok = it != doc.end() && it->is_number_integer() && it->get<int>() == mrDialogOk;
  if (ok && !mailSent_.isEmpty()) ShowTranslatedMessage(0, owner, mailSent_.toStdString());
  return ok;
}

void TLoginForm::OnDialogStart(TUlvekQuery* dialog) {
  dialog_ = dialog;
  dialog->installEventFilter(this);
  dialog->HelpContext = kHelpContext;
  // Ticking the box switches between logging in and asking for a password while the dialog is
  // open.
  if (dialog->VerifyBox)
    dialog->VerifyBox->OnClick = [this, dialog](TUlvekCheckBox* box) { fbdPasswordCheck(dialog, box->Checked()); };
  // the dialog is resized by the mode switch; the group box keeps its size
  if (QWidget* pane = gb_login->parentWidget()) TAlignLayout::Of(pane)->SetAnchors(gb_login, akLeft | akTop);
  fbdPasswordCheck(dialog, false);
  dialog->FocusEdit = edt_user;
  edt_usermail->hide();
}

void TLoginForm::fbdPasswordCheck(TUlvekQuery* dialog, bool checked) {
  const double s = GetScaleFactor(gb_login);
  edt_usermail->setVisible(checked);
  edt_usermail->LabelCaption()->setVisible(checked);
  edt_usermail->setFocusPolicy(checked ? Qt::StrongFocus : Qt::NoFocus);
  QWidget* last = checked ? static_cast<QWidget*>(edt_usermail) : edt_password;
  // The old height must be read before the resize, as the dialog grows or shrinks by the
  // difference. With equally high edits, showing the address moves the last field from 63 to 105,
  // so both become 42 logical pixels taller.
  const int oldHeight = gb_login->height();
  const int newHeight = last->y() + last->height() + ScaleValue(kBottomMargin, s);
  gb_login->resize(gb_login->width(), newHeight);
  if (!dialog || newHeight == oldHeight) return;
  const QSize size(dialog->width(), dialog->height() + newHeight - oldHeight);
  // the dialog keeps a fixed size while it has no sizing buttons
  if (dialog->minimumSize() == dialog->maximumSize()) {
    dialog->setFixedSize(size);
  } else {
    dialog->resize(size);
  }
  dialog->RefreshFrame(true, 0);
}

void TLoginForm::OnQueryClose(TUlvekQuery* dialog, bool& canClose) {
  // enterDown_ is set only while edt_passwordKeyPress presses Ok, so a mouse click on Ok does not
  // end here. The focus moves to the address if shown, otherwise to the Ok button, and the dialog
  // stays open.
  if (edt_password->hasFocus() && enterDown_) {
    // Enter in the password field only moves on
    canClose = false;
    FocusOn(edt_usermail->isVisibleTo(gb_login) ? static_cast<QWidget*>(edt_usermail) : dialog->getButton(kOkTag));
    return;
  }
  // For any other button canClose keeps the value it came with.
  if (dialog->ButtonResult != kOkTag) return;
  // Blanks at both ends are cut from all three entries, the password included; the address is also
  // put in lower case.
  const QString user = edt_user->text().trimmed();
  const QString password = edt_password->text().trimmed();
  const QString mail = edt_usermail->text().trimmed().toLower();
  // a hidden address (the box was unticked again) asks for nothing
  if (!mail.isEmpty() && edt_usermail->isVisibleTo(gb_login)) {
    LostPassword(dialog, user, mail, canClose);
  } else {
    Login(dialog, user, password, canClose);
  }
}

void TLoginForm::LostPassword(TUlvekQuery*, const QString& user, const QString& mail, bool& canClose) {
  // Refused from the start, so each early return below keeps the dialog open with the focus on the
  // field to correct. The server is asked only after the user name and the address have passed.
  canClose = false;
  if (user.isEmpty()) {
    ShowError(Err_value_required, {edt_user->LabelCaption()->text()}, this);
    FocusOn(edt_user);
    return;
  }
  QString hint;
  if (!CheckEmailList(mail, hint)) {
    ShowError(Err_invalid_value, {edt_usermail->LabelCaption()->text(), hint}, this);
    FocusOn(edt_usermail);
    return;
  }
  if (!RequestLostPassword(this, user.toStdString(), mail.toStdString())) {
    ShowError(Err_lost_password, {}, this);
    FocusOn(edt_user);
    return;
  }
  // Noted only after the request has succeeded; Execute shows the message once the dialog is
  // closed.
  mailSent_ = mail;
  canClose = true;
}

// There are three outcomes: success closes the dialog, an unavailable server closes it as well,
// and refused entries keep it open with an error and the focus on the user name.
void TLoginForm::Login(TUlvekQuery*, const QString& user, const QString& password, bool& canClose) {
  if (RequestLogin(this, user.toStdString(), password.toStdString())) {
    canClose = true;
    return;
  }
  // without the server the log-in has said so already, and the dialog ends
  if (!CheckServerAvailable(this, true)) {
    canClose = true;
    return;
  }
  canClose = false;
  ShowError(Err_login, {}, this);
  FocusOn(edt_user);
}

// Works once: after handing the focus to the first edit the box leaves the tab order and drops its
// filter, so tabbing backwards does not land on it again.
void TLoginForm::gb_loginEnter() {
  SafeSetFocus(edt_user);
  gb_login->setFocusPolicy(Qt::NoFocus);
  gb_login->removeEventFilter(this);
}

// Setting key to 0 tells eventFilter that the key is used up and must not reach the edit.
void TLoginForm::edt_passwordKeyPress(TUlvekEdit* edit, int& key) {
  if (key == 27) {
    key = 0;
    if (dialog_) dialog_->close();
    return;
  }
  if (key == 13 && edit == edt_password && dialog_) {
    // as the dialog's default button: the press decides where the focus goes
    key = 0;
    // The flag must cover just this press; if it stayed set, a later click on Ok with the focus in
    // the password would be taken for Enter.
    enterDown_ = true;
    dialog_->PressButton(dialog_->getButton(kOkTag));
    enterDown_ = false;
  }
}

void TLoginForm::FocusOn(QWidget* control) {
  if (!control) return;
  // The dialog is activated first, because an error window may have taken the activation.
  if (dialog_) dialog_->activateWindow();
  SafeSetFocus(control);
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dialog_ && event->type() == QEvent::Close && dialog_->ModalResult() == 0) {
    // closed without an accepted button (Escape, the caption's close): a
    // refused Ok pressed before is no answer
    dialog_->ButtonResult = mrDialogCancel;
    return false;
  }
  // the group box's OnEnter and the edits' OnKeyPress
  if (watched == gb_login && event->type() == QEvent::FocusIn) {
    gb_loginEnter();
    return false;
  }
  if (event->type() == QEvent::KeyPress &&
      (watched == edt_user || watched == edt_password || watched == edt_usermail)) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Enter in the user name or the address stays 13 after the handler and so goes on to the edit
    // as usual; only Escape and Enter in the password are swallowed.
    int key = keyEvent->key() == Qt::Key_Escape ? 27 : IsEnter(keyEvent->key()) ? 13 : 0;
    if (key != 0) {
      edt_passwordKeyPress(static_cast<TUlvekEdit*>(watched), key);
      if (key == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ulvek
