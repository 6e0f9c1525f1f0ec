/*
 * Edits one user account: log-in name, passwords, mail, user type, companies and single rights.
 * The form itself stays off the screen and lends its panel to a values dialog. Loading the record,
 * filling the controls and narrowing them to what the logged-in user may change all happen in the
 * constructor, so a caller has to test Created() before Execute(). While the dialog runs, its
 * close request triggers the check and the save, and it stays open until both succeed. The flags
 * changed_, restricted_ and adminLocked_ carry the state between these steps. Two small adapters
 * at the end offer the form to the main window and to the user list.
 */
#include "shell/EditUserForm.h"

#include <QKeyEvent>
#include <QTimer>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/DirectoryAccounts.h"
#include "server/Login.h"
#include "server/RecordDocuments.h"
#include "shell/LDAPForm.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Finds the dialog's Ok button for a press from code and tells OnQueryClose that Ok was the button
// used; any other result closes the dialog unchecked.
constexpr int kUserOkTag = 100;
// rows of the login group, the gap between groups (logical pixels)
constexpr int kUserEditTop = 38, kUserRowStep = 42, kUserGroupGap = 4, kUserPanelWidth = 424;

// Qt reports the main Enter key and the one on the numeric keypad under different codes.
bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A translator row's JSON array (field "v"); empty when missing.
QStringList TranslatorList(const RawUTF8& key) {
  const json v = ParseJson<json>(TranslatorValue(key, "v").toStdString(), nullptr, false);
  QStringList list;
  // Callers read this list by position, so an element that is not a string becomes an empty entry
  // instead of being dropped, which would shift those after it.
  if (v.is_array())
    for (const json& t : v) list << (t.is_string() ? QString::fromStdString(t.get<std::string>()) : QString());
  return list;
}

// The rights a stored record holds ("userlevel", 16 bits).
TUserRights StoredRights(const json& record) {
  // A missing or non-integer level means no rights at all. Only the low 16 bits count: a stored
  // 65537 (0x10001) is read as 1.
  const auto level = record.find("userlevel");
  return TUserRights(level != record.end() && level->is_number_integer()
                         ? static_cast<uint16_t>(level->get<int64_t>() & 0xFFFF)
                         : 0);
}

QString TextOr(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

// The caller's table goes first, then the program's own user table. Null when there is no global
// data; the constructor then loads no record and the form stays uncreated.
TBasicData* UserTable(TBasicData* given) {
  if (given) return given;
  TAllData* all = GetAllData();
  return all ? all->GetObject(ldUser) : nullptr;
}

}  // namespace

// A schema handed in wins over the logged-in customer's. If there is no user table or the record
// does not load, FormCreate is skipped and created_ is not set.
TEditUserForm::TEditUserForm(QWidget* owner, int64_t userId, TBasicData* dataSet, const RawUTF8& schema)
    : QWidget(owner, Qt::Window), userId_(userId) {
  setAttribute(Qt::WA_DontShowOnScreen);
  setObjectName(QStringLiteral("EditUserForm"));
  BuildControls();
  TBasicData* users = UserTable(dataSet);
  tState* state = GetState();
  const RawUTF8 customer = !schema.empty() ? schema : state ? state->GetCustomerId() : RawUTF8();
  if (users) {
    // one record for all languages, in the customer's schema
    record_ = new TJSONData(this, {}, MainWindowTarget(), false, userId, users, customer);
    if (!record_->Valid) return;
    FormCreate();
  }
}

// Empty lists lift the fixed filter that FormCreate may have set for a restricted user
// administrator. This covers the cancelled dialog; after a successful save OnQueryClose has lifted
// it already.
TEditUserForm::~TEditUserForm() {
  // the company list is narrowed only while this form edits
  if (restricted_)
    if (TAllData* all = GetAllData())
      if (TBasicData* companies = all->GetObject(ldCompany); companies && companies->Columns)
        SetFixedFilter(*companies->Columns, {}, {});
}

// Positions are logical pixels multiplied by the scale of the parent widget. The groups must be
// built in this order, because each one takes its top from the finished height of the group above.
// The Czech captions are defaults that FormCreate replaces where a translation exists.
void TEditUserForm::BuildControls() {
  const double s = GetScaleFactor(parentWidget());
  auto sc = [s](int v) { return ScaleValue(v, s); };
  resize(sc(kUserPanelWidth), sc(455));
  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));

  auto group = [&](const char* name, const QString& caption) {
    auto* g = new TUlvekGroupBox(cPanel);
    g->setObjectName(QLatin1String(name));
    g->SetCaption(caption);
    return g;
  };
  gb_login = group("gb_login", QStringLiteral("Přihlášení"));
  gb_typ = group("gb_typ", QStringLiteral("Typ uživatele"));
  gb_useroptions = group("gb_useroptions", QStringLiteral("Login"));

  auto edit = [&](QWidget* parent, const char* name, const QString& caption, int top, int width) {
    auto* e = new TUlvekEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(sc(8), sc(top), sc(width), e->sizeHint().height());
    e->LabelCaption()->setText(caption);
    // Brings the key presses of the edit to eventFilter, which gives Enter and Escape their
    // special meaning.
    e->installEventFilter(this);
    // the edits' own key handling inserts text without textEdited
    connect(e, &QLineEdit::textChanged, this, [this] { chck_0Click(); });
    return e;
  };
  // Leaves a margin of 8 on both sides: 424 - 16 = 408.
  const int wide = kUserPanelWidth - 16;
  edt_user = edit(gb_login, "edt_user", QStringLiteral("Uživatel"), kUserEditTop, 300);
  edt_password = edit(gb_login, "edt_password", QStringLiteral("Heslo"), kUserEditTop + kUserRowStep, wide);
  edt_newpassword = edit(gb_login, "edt_newpassword", QStringLiteral("Heslo znovu"), kUserEditTop + 2 * kUserRowStep, wide);
  edt_usermail = edit(gb_login, "edt_usermail", QStringLiteral("E-mail"), kUserEditTop + 3 * kUserRowStep, wide);
  chck_ldap = new TUlvekCheckBox(gb_login);
  chck_ldap->setObjectName(QStringLiteral("chck_ldap"));
  chck_ldap->SetCaption(QStringLiteral("LDAP"));
  chck_ldap->setGeometry(sc(320), sc(kUserEditTop), sc(90), edt_user->height());
  chck_ldap->OnClick = [this](TUlvekCheckBox*) {
    chck_ldapClick();
    chck_0Click();
  };
  // The last row, the mail, starts at 38 + 3 * 42 = 164; 12 more are left below it, and the height
  // of the edit itself is added unscaled because it is already in device pixels.
  gb_login->setGeometry(0, 0, sc(kUserPanelWidth), sc(kUserEditTop + 3 * kUserRowStep + 12) + edt_usermail->height());

  cmb_usertyp = new TUlvekComboList(gb_typ);
  cmb_usertyp->setObjectName(QStringLiteral("cmb_usertyp"));
  cmb_usertyp->SetStyle(TComboBoxStyle::csDropDownList);
  cmb_usertyp->setReadOnly(true);
  cmb_usertyp->setGeometry(sc(8), sc(kUserEditTop), sc(200), edt_user->height());
  cmb_usertyp->OnChange = [this](TUlvekComboList*) { cmb_usertypChange(); };
  edt_company = edit(gb_typ, "edt_company", QStringLiteral("Firmy"), kUserEditTop + kUserRowStep, wide);
  // Leaves the field out of the Tab order; it takes focus by a click.
  edt_company->setFocusPolicy(Qt::ClickFocus);
  gb_typ->setGeometry(0, gb_login->height() + sc(kUserGroupGap), sc(kUserPanelWidth),
                      sc(kUserEditTop + kUserRowStep + 12) + edt_company->height());

  // Fills two columns row by row: index 3 lands in column 1, row 1, at left 8 + 204 = 212 and top
  // 22 + 26 = 48.
  int index = 0;
  for (TUserRight right : kRightBoxes) {
    auto* box = new TUlvekCheckBox(gb_useroptions);
    box->setObjectName(QStringLiteral("chck_%1").arg(static_cast<int>(right)));
    box->setGeometry(sc(8 + (index % 2) * 204), sc(22 + (index / 2) * 26), sc(196), sc(22));
    box->OnClick = [this](TUlvekCheckBox*) { chck_0Click(); };
    // The array is indexed by the number of the right, not by the box's position on the panel.
    // Numbers without a box hold null, so loops over the whole array test each entry.
    chck[right] = box;
    ++index;
  }
  // The row count is rounded up: five boxes need (5 + 1) / 2 = 3 rows, which gives a height of 22
  // + 78 + 8 = 108.
  gb_useroptions->setGeometry(0, gb_typ->y() + gb_typ->height() + sc(kUserGroupGap), sc(kUserPanelWidth),
                              sc(22 + ((index + 1) / 2) * 26 + 8));
  cPanel->setGeometry(0, 0, sc(kUserPanelWidth), gb_useroptions->y() + gb_useroptions->height() + sc(2));
}

// Runs once, after the record has loaded. loading_ stays set for the whole set-up, so the change
// handlers that fire while controls are filled do not mark the record as changed.
void TEditUserForm::FormCreate() {
  loading_ = true;
  // translating and setting up must not mark the edits as changed
  bool modified = false;
  if (DataModul) {
    modified = DataModul->AppSetting.Modified;
    DataModul->AppSetting.Modified = false;
  }
  if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator));
  const auto setup = TSeam<IEditSetup>::Get();
  for (auto [e, type] : {std::pair{edt_user, TEditControlType::AEText}, {edt_password, TEditControlType::AEPassword},
                         {edt_newpassword, TEditControlType::AEPassword}, {edt_usermail, TEditControlType::AEText},
                         {edt_company, TEditControlType::AEButton}}) {
    e->SetEditType(type);
    setup->SetupEdit(e, static_cast<int>(type), -1);
  }
  // Puts the earlier value back instead of clearing it, so a change of the settings that was
  // pending before the form opened is still known.
  if (DataModul) DataModul->AppSetting.Modified = modified;

  // The translated captions are matched by the number of the right; a missing or empty one keeps
  // the caption the box already has.
  const QStringList rights = TranslatorList("userrights");
  for (size_t i = 0; i < chck.size(); ++i)
    if (chck[i])
      chck[i]->SetCaption(TextOr(i < size_t(rights.size()) ? rights[int(i)] : QString(), chck[i]->Caption()));
  // The row must hold at least five entries: 0 to 2 name the user types, 3 and 4 caption the two
  // groups. A shorter list is replaced by the three default names, and the groups keep their
  // captions.
  QStringList types = TranslatorList("usertypes");
  if (types.size() > 4) {
    gb_useroptions->SetCaption(types[4]);
    gb_typ->SetCaption(types[3]);
  } else {
    types = {QStringLiteral("Uživatel"), QStringLiteral("Správce uživatelů"), QStringLiteral("Administrátor")};
  }
  cmb_usertyp->SetItems(types.mid(0, 3));
  // These labels depend on the kind of record and must be set after TranslateComponents, which
  // would otherwise overwrite them. A stored user is asked for the present password in the first
  // field.
  const bool newUser = userId_ == -1;
  if (newUser) {
    edt_newpassword->LabelCaption()->setText(TextOr(TranslatorValue("edt_password", "t"), QStringLiteral("Heslo")));
    edt_newpassword->EmptyText = TranslatorValue("edt_password", "t2");
  } else {
    edt_password->LabelCaption()->setText(
        TextOr(TranslatorValue("edt_oldpassword", "t"), QStringLiteral("Původní heslo")));
    edt_password->EmptyText = TranslatorValue("edt_oldpassword", "t2");
  }
  cmb_usertyp->SetItemIndex(0);
  // the companies: a pick of the company list
  TControlData* company = AllControls().GetObject(edt_company);
  company->SetAction(ldCompany, 1, -1, -1, -1);

  const tState* state = GetState();
  const TUser me = state ? state->GetActiveUser() : TUser{};
  const bool administers = me.Active && (me.UserRights.Has(urAdmin) || me.UserRights.Has(urAdmUsers));
  if (administers) {
    // Restricted means a user administrator without the full administrator right. He cannot make
    // administrators, and his own companies limit what he can assign.
    restricted_ = !me.UserRights.Has(urAdmin);
  } else {
    // the user edits only his log-in data
    gb_typ->hide();
    // The hidden groups still take part: LoadValues fills their controls and SaveUser reads them
    // back, so type, companies and rights come from the stored record.
    gb_useroptions->hide();
    cPanel->resize(cPanel->width(), gb_login->height() + ScaleValue(2, GetScaleFactor(this)));
  }
  // directory accounts only where a directory is configured, and only for
  // those who may pick one (the picker refuses everybody else)
  chck_ldap->setVisible(administers && DirectoryAccountsAvailable());

  // The baseline for the rest of the form: the rights tests look at it, and SaveUser builds the
  // new record from it.
  stored_ = record_->GetObject(0);
  if (newUser) {
    // A new account starts with the log-in right ticked and everything else empty.
    chck[urLogin]->SetChecked(true);
  } else {
    LoadValues();
  }

  if (restricted_) {
    // Judged by the stored rights, not by the type box, so the lock does not depend on anything
    // picked in the form.
    adminLocked_ = UserTypeOfRights(StoredRights(stored_)) == utAdmin;
    if (adminLocked_) {
      // an administrator's record: a user administrator changes neither his type nor his rights
      cmb_usertyp->setEnabled(false);
      edt_company->setEnabled(false);
    } else {
      // Drops the administrator type, the last item. The selection is read before SetItems and set
      // again afterwards; an index that no longer fits, such as 2 in a list of two, falls back to
      // 0.
      QStringList items = cmb_usertyp->Items();
      items.removeLast();
      const int selected = cmb_usertyp->ItemIndex();
      cmb_usertyp->SetItems(items);
      cmb_usertyp->SetItemIndex(selected < items.size() ? selected : 0);
    }
    // An administrator with an empty company list is not bound to any company, and nothing is
    // preset or filtered for him.
    if (!me.Companies.empty()) {
      json mine = json::array();
      for (int32_t id : me.Companies) mine.push_back(id);
      // The new user inherits the companies of his creator as a JSON array: ids 3 and 7 give
      // [3,7].
      if (newUser) SetCompanyValue(mine.dump());
      // the pick offers only his companies (one company: the list's fixed filter)
      if (me.Companies.size() == 1)
        if (TAllData* all = GetAllData())
          if (TBasicData* companies = all->GetObject(ldCompany)) {
            // The filter is stored in the table's columns, so they have to exist before it can be
            // set.
            if (!companies->Columns) companies->LoadColumns();
            if (companies->Columns) SetFixedFilter(*companies->Columns, {"id"}, {std::to_string(me.Companies[0])});
          }
    }
  }
  // Brings the enabled states in line with the loaded type. It must come after adminLocked_ is
  // decided, because SelectedType and the enabling both depend on it.
  cmb_usertypChange();
  if (adminLocked_)
    for (TUlvekCheckBox* box : chck)
      if (box) box->setEnabled(false);
  std::vector<QObject*> themed{gb_login, gb_typ, gb_useroptions, chck_ldap};
  for (TUlvekCheckBox* box : chck)
    if (box) themed.push_back(box);
  ApplyThemeToControls(ActiveTheme(), themed, {0});
  changed_ = false;
  // From here on the handlers count as the user's own input. created_ is set last, so a form that
  // reports itself created is completely set up.
  loading_ = false;
  created_ = true;
}

// The directory switch must come first, because chck_ldapClick clears the name and the mail; set
// earlier, both texts would be lost.
void TEditUserForm::LoadValues() {
  // isVisibleTo asks whether the box would show if its group did. Plain isVisible would be false
  // here, since the dialog is not open yet.
  if (chck_ldap->isVisibleTo(gb_login) && stored_.value("ldapid", int64_t(0)) > 0) {
    chck_ldap->SetChecked(true);
    chck_ldapClick();
  }
  edt_user->setText(QString::fromStdString(stored_.value("username", std::string())));
  edt_usermail->setText(QString::fromStdString(stored_.value("mail", std::string())));
  const TUserRights rights = StoredRights(stored_);
  const auto firmy = stored_.find("firmy");
  SetCompanyValue(CompanyListText(firmy != stored_.end() ? *firmy : json()));
  const TUserType type = UserTypeOfRights(rights);
  cmb_usertyp->SetItemIndex(type);
  // Single rights are shown only for a plain user. For both administrator types the boxes stay
  // unticked, as the type itself expresses the rights.
  for (TUserRight r : kRightBoxes) chck[r]->SetChecked(type == utUser && rights.Has(r));
}

// Keeps two forms of the same value: the raw id list in the control data, which is saved, and
// readable text in the edit. An empty array is stored as an empty string, so that no company has a
// single representation.
void TEditUserForm::SetCompanyValue(const RawUTF8& value) {
  TControlData* data = AllControls().GetObject(edt_company);
  data->DataText = value == "[]" ? RawUTF8() : value;

  edt_company->setText(data->DataText.empty()
                           ? QString()
                           : FormatDataValue(data->DataText, {}, ldCompany, {}, DesktopTextContext()));
}

RawUTF8 TEditUserForm::CompanyValue() const {
  const int i = AllControls().IndexOf(edt_company);
  return i >= 0 ? AllControls().Item(i)->DataText : RawUTF8();
}

// A locked administrator record stays an administrator whatever the box shows. Any index other
// than 1 or 2, including -1 for no selection, counts as a plain user.
TUserType TEditUserForm::SelectedType() const {
  if (adminLocked_) return utAdmin;
  const int i = cmb_usertyp->ItemIndex();
  return i == 1 ? utUserAdmin : i == 2 ? utAdmin : utUser;
}

TUserRights TEditUserForm::TickedRights() const {
  TUserRights rights;
  // Each right is the bit of its own number: boxes 0 and 3 ticked give 1 + 8 = 9.
  for (TUserRight r : kRightBoxes)
    if (chck[r]->Checked()) rights.Bits |= static_cast<uint16_t>(1u << r);
  return rights;
}

// A hidden box counts as unticked, so without a usable directory the account is handled as one
// with its own password.
bool TEditUserForm::DirectoryAccount() const { return chck_ldap->isVisibleTo(gb_login) && chck_ldap->Checked(); }

bool TEditUserForm::NeedPassword() const {
  // The namespace is needed: inside the class the plain name would find this member and not the
  // free function with the rule.
  return ulvek::NeedPassword(SelectedType(), chck[urLogin]->Checked(), DirectoryAccount());
}

bool TEditUserForm::isAllowedEditAdmin() const {
  if (userId_ == -1) return true;
  const TUserRights rights = StoredRights(stored_);
  // The administrators are counted only when the stored user is one of them; for others the count
  // is passed as 0 and the query is spared.
  return IsAllowedEditAdmin(false, rights, rights.Has(urAdmin) ? CountUsersWithRight(urAdmin) : 0);
}

void TEditUserForm::chck_0Click() {
  if (!loading_) changed_ = true;
}

// Only enables and disables; the ticks and the companies already entered stay in their controls
// and are still read when saving.
void TEditUserForm::cmb_usertypChange() {
  const TUserType type = SelectedType();
  for (TUlvekCheckBox* box : chck)
    if (box) {
      box->setEnabled(type == utUser && !adminLocked_);
      box->update();
    }
  edt_company->setEnabled(type != utAdmin && !adminLocked_);
  chck_0Click();
}

// The name is cleared in both directions, since a typed log-in name and a directory account do not
// stand for each other. Passwords and mail are cleared only on the way to a directory account,
// where their fields are disabled.
void TEditUserForm::chck_ldapClick() {
  const bool directory = chck_ldap->Checked();
  for (TUlvekEdit* e : {edt_password, edt_newpassword, edt_usermail}) e->setEnabled(!directory);
  edt_user->clear();
  const auto setup = TSeam<IEditSetup>::Get();
  if (!directory) {
    edt_user->SetEditType(TEditControlType::AEText);
    setup->SetupEdit(edt_user, static_cast<int>(TEditControlType::AEText), -1);
    return;
  }
  for (TUlvekEdit* e : {edt_password, edt_newpassword, edt_usermail}) e->clear();
  // a pick of the directory's accounts that stays editable
  edt_user->SetEditType(TEditControlType::AEButton);
  setup->SetupEdit(edt_user, static_cast<int>(TEditControlType::AEButton), -1);
  TControlData* data = AllControls().GetObject(edt_user);
  data->SetKind(ldLDAP);
  data->DataText.clear();
  edt_user->OnRightButtonClick = [this](TButtonedEdit2*) { ldapClick(); };
  edt_user->setReadOnly(false);
}

void TEditUserForm::ldapClick() {
  const QString name = PickDirectoryAccount(this, edt_user->text());
  // A cancelled pick returns no name; the text typed so far and the changed mark then stay as they
  // were.
  if (name.isEmpty()) return;
  edt_user->setText(name);
  chck_0Click();
}

// True means that the record has been saved, because OnQueryClose lets a changed record out
// through Ok only after a successful save. Ok without any change returns false, just like Cancel.
bool TEditUserForm::Execute() {
  QString caption = edt_user->LabelCaption()->text();
  TJSONData* answer = ShowValuesDialog(
      parentWidget(), {mrDialogOk, mrDialogCancel}, cPanel, caption, 0, dkShield,
      [this](TUlvekQuery* d) { OnQueryShow(d); }, [this](TUlvekQuery* d, bool& canClose) { OnQueryClose(d, canClose); });
  dialog_ = nullptr;
  // A copy, so it outlives the answer deleted below. With no answer the empty object has no result
  // and the call returns false.
  const json doc = answer ? answer->GetObject(0) : json::object();
  // the answer carries the edits' texts, the passwords among them
  delete answer;
  const auto it = doc.find("result");
  return it != doc.end() && it->is_number_integer() && it->get<int>() == mrDialogOk && changed_;
}

void TEditUserForm::OnQueryShow(TUlvekQuery* dialog) {
  dialog_ = dialog;
  // Lets eventFilter see the Close event of the dialog as well as the keys of the edits.
  dialog->installEventFilter(this);
  cPanel->setFocusPolicy(Qt::NoFocus);
  dialog->FocusEdit = edt_user;
  dialog->ShowHelpButton();
}

// ufNone gives null, which LabelOf turns into an empty text and FocusOn ignores.
QWidget* TEditUserForm::FieldOf(TUserField field) const {
  switch (field) {
    case TUserField::ufUser: return edt_user;
    case TUserField::ufPassword: return edt_password;
    case TUserField::ufNewPassword: return edt_newpassword;
    case TUserField::ufMail: return edt_usermail;
    case TUserField::ufCompany: return edt_company;
    case TUserField::ufNone: break;
  }
  return nullptr;
}

QString TEditUserForm::LabelOf(TUserField field) const {
  auto* edit = qobject_cast<TUlvekEdit*>(FieldOf(field));
  return edit ? edit->LabelCaption()->text() : QString();
}

// Decides whether the dialog may close. Cancel and an unchanged record pass at once; otherwise
// closing is refused up front and allowed only at the very end, so every early return keeps the
// dialog open with the input intact.
void TEditUserForm::OnQueryClose(TUlvekQuery* dialog, bool& canClose) {
  // enterDown_ is set only while edt_userKeyPress presses Ok for an Enter key. Focus then moves
  // from the first password to the second, and from there to the mail, without a check or a save.
  if (enterDown_ && (edt_newpassword->hasFocus() || edt_password->hasFocus())) {
    // Enter in a password field only moves on
    canClose = false;
    FocusOn(edt_newpassword->hasFocus() ? edt_usermail : edt_newpassword);
    return;
  }
  if (dialog->ButtonResult != kUserOkTag || !changed_) return;
  canClose = false;
  TUserEditInput in;
  in.NewUser = userId_ == -1;
  in.RowId = userId_;
  in.User = edt_user->text();
  in.Password = edt_password->text();
  in.NewPassword = edt_newpassword->text();
  in.Mail = edt_usermail->text();
  in.CompanyText = edt_company->text();
  in.CompanyValue = CompanyValue();
  in.Type = SelectedType();
  in.LoginTicked = chck[urLogin]->Checked();
  in.DirectoryAccount = DirectoryAccount();
  in.Restricted = restricted_;
  in.AllowedEditAdmin = isAllowedEditAdmin();
  if (TBasicData* users = record_ ? record_->DataSet : nullptr) {
    // The look-up uses the trimmed name, and for a directory account its domain part in upper
    // case. The id found goes into the check together with the id of the edited row.
    const QString name = in.DirectoryAccount ? UpperCaseDomainPart(in.User.trimmed()) : in.User.trimmed();
    try {
      auto rows = users->Select({"username"}, "", qfLimit1, {"id"}, {name.toStdString()});
      if (rows && rows->RowCount() > 0) in.NameOwner = rows->GetAsInt64(1, rows->FieldIndex("id"));
    } catch (const std::exception&) {
      in.NameOwner = 0;
    }
  }
  const TUserCheck check = CheckUserInput(in);
  if (!check.Ok()) {
    QStringList parts{LabelOf(check.Field)};
    if (!check.Hint.isEmpty()) parts << check.Hint;
    ShowFailure(check.Error, check.Error == Err_UnableDeleteAdmin ? QStringList() : parts, FieldOf(check.Field));
    return;
  }
  if (!SaveUser()) {
    // Status 401 is shown as a wrong old password and names that field; any other failure is
    // reported as a connection error.
    const int status = record_ ? record_->GetHttpStatus() : 0;
    if (status == 401) ShowFailure(Err_old_password, {LabelOf(TUserField::ufPassword)}, edt_password);
    else ShowFailure(Err_connection_server, {}, edt_password);
    return;
  }
  if (restricted_)
    if (TAllData* all = GetAllData())
      if (TBasicData* companies = all->GetObject(ldCompany); companies && companies->Columns)
        SetFixedFilter(*companies->Columns, {}, {});
  canClose = true;
}

// Sends the record and, where one is needed, the password change in a single update. The passwords
// travel as an upload beside the record, not through the fields of the edits' record input.
bool TEditUserForm::SaveUser() {
  if (!changed_) return true;
  if (!record_) return false;
  TUserRecordInput in;
  in.User = edt_user->text();
  in.Mail = edt_usermail->text();
  in.CompanyValue = CompanyValue();
  in.Type = SelectedType();
  in.Ticked = TickedRights();
  in.DirectoryAccount = DirectoryAccount();
  in.LastUserRowId = record_->DataSet ? record_->DataSet->GetLastRowID() : 0;
  int64_t directoryId = 0;
  // Also fills directoryId, from which the password of a directory account is derived further
  // down, so the record has to be built first.
  json doc = BuildUserRecord(stored_, in, directoryId);
  if (adminLocked_) {
    // saved as stored: a user administrator cannot change an administrator
    for (const char* key : {"userlevel", "firmy"}) {
      // A key absent from the stored record is removed again, so the saved one has these two keys
      // exactly as before.
      if (stored_.contains(key)) doc[key] = stored_[key];
      else doc.erase(key);
    }
  }
  RawUTF8 newPassword = TrimmedPassword(edt_newpassword->text().toStdString());
  RawUTF8 oldPassword = TrimmedPassword(edt_password->text().toStdString());
  if (in.DirectoryAccount) {
    // the password the server expects for directory accounts, built now and never kept
    newPassword = oldPassword = LdapUserPassword(directoryId);
  }
  const tState* state = GetState();
  const auto upload = PasswordChangeUpload(state ? state->GetCustomerId() : RawUTF8(), userId_, userId_ == -1,
                                           oldPassword, newPassword);
  // Overwrites the local copies, which must wait until the upload has been made from them.
  std::fill(newPassword.begin(), newPassword.end(), '\0');
  std::fill(oldPassword.begin(), oldPassword.end(), '\0');
  record_->UploadsJSON = upload ? UploadsToJSON(TFileUpload{*upload}, ldUser) : RawUTF8();
  record_->SetObject(0, doc);
  if (userId_ == -1) record_->SetNewRecord(true);
  // its own errors are logged; the dialog tells the user
  record_->Quiet = true;
  const bool ok = record_->Update(true);
  // The record object lives on after the save; clearing the upload keeps the password change out
  // of it and out of a later update.
  record_->UploadsJSON.clear();
  // The baseline moves only after success, so a retry after a failure starts again from what was
  // last known to be stored.
  if (ok) stored_ = doc;
  return ok;
}

// The message is shown first and the focus set afterwards, so the user lands in the field that
// caused it.
void TEditUserForm::ShowFailure(TError code, const QStringList& parts, QWidget* field) {
  EUlvekException e(parts, code, GetAllData(), this);
  e.Show();
  FocusOn(field);
}

// The delayed call is tied to the control, so Qt drops it if the control is destroyed before the
// event loop gets there.
void TEditUserForm::FocusOn(QWidget* control) {
  if (!control) return;
  if (dialog_) dialog_->activateWindow();
  SafeSetFocus(control);
  // again once the closed message has given the window back its old focus
  QTimer::singleShot(0, control, [control] { SafeSetFocus(control); });
}

// Setting key to 0 tells eventFilter that the key was used up. Enter in the name, mail or company
// field is left alone and takes its normal way.
void TEditUserForm::edt_userKeyPress(TUlvekEdit* edit, int& key) {
  if (key == 27) {
    key = 0;
    if (dialog_) dialog_->close();
    return;
  }
  if (key == 13 && (edit == edt_password || edit == edt_newpassword) && dialog_) {
    key = 0;
    enterDown_ = true;
    // The flag is valid just for this call: OnQueryClose reads it while the press is being
    // handled, and a later click on Ok must not find it set.
    dialog_->PressButton(dialog_->getButton(kUserOkTag));
    enterDown_ = false;
  }
}

bool TEditUserForm::eventFilter(QObject* watched, QEvent* event) {
  // After a refused Ok the dialog still carries that button result, and OnQueryClose would check
  // and save once more on a plain close. Returning false lets the close itself go on.
  if (watched == dialog_ && event->type() == QEvent::Close && dialog_->ModalResult() == 0) {
    // closed without an accepted button: a refused Ok pressed before is no answer
    dialog_->ButtonResult = mrDialogCancel;
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<TUlvekEdit*>(watched);
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key() == Qt::Key_Escape ? 27 : IsEnterKey(keyEvent->key()) ? 13 : 0;
    if (edit && key != 0) {
      edt_userKeyPress(edit, key);
      // Stops a used key here, so that neither the edit nor the dialog acts on it a second time.
      if (key == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- the editor in the program ---

namespace {

// The logged-in user's own record, from the main window.
class TOwnUserEditor final : public IUserEditor {
 public:
  // ueCancelled also covers Ok without a change, since Execute does not tell the two apart.
  TUserEditResult EditUser(TMainForm* form, int64_t userId) override {
    TEditUserForm editor(form, userId);
    if (!editor.Created()) return TUserEditResult::ueLoadFailed;
    if (!editor.Execute()) return TUserEditResult::ueCancelled;
    // the window shows the name the user has now
    if (tState* s = GetState()) {
      // Works on a copy that is written back with SetActiveUser. Only the name and mail are
      // refreshed, and a key missing from the record keeps its present value.
      TUser user = s->GetActiveUser();
      if (user.Id == userId && editor.Record()) {
        const json doc = editor.Record()->GetObject(0);
        user.UserName = doc.value("username", user.UserName);
        user.Mail = doc.value("mail", user.Mail);
        s->SetActiveUser(user);
      }
    }
    return TUserEditResult::ueSaved;
  }
};

// A user of the user list.
class TListUserEditor final : public IRecordEditor {
 public:
  explicit TListUserEditor(const TEditorArgs& a) : form_(new TEditUserForm(a.Owner, a.ID, a.DataSet, a.Schema)) {}
  ~TListUserEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ && form_->Created(); }
  bool ShowModal() override { return form_ && form_->Execute(); }
  // Meant to be read after ShowModal; with no form or no record the array is empty.
  TUpdateRecordArray ChangedRows() const override {
    return form_ && form_->Record() ? form_->Record()->ChangedRows : TUpdateRecordArray{};
  }

 private:
  // The form is also a child of the owner window. If the owner destroys it first, this pointer
  // becomes null and the delete in the destructor does nothing.
  QPointer<TEditUserForm> form_;
};

class TListUserEditors final : public IRecordEditorFactory {
 public:
  // Returns an editor even when its record did not load; Ready() tells the caller.
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TListUserEditor>(args);
  }
};

}  // namespace

// The own-record editor is connected in any case, the one for the user list only when the program
// has an editor registry.
void ConnectUserEditor() {
  TSeam<IUserEditor>::Connect(std::make_shared<TOwnUserEditor>());
  if (TEditorRegistry* registry = ProgramEditorRegistry())
    registry->RegisterTable(ldUser, std::make_shared<TListUserEditors>());
}

}  // namespace ulvek
