/*
 * Runs a pick list of directory accounts that is filled by a reading on a background thread.
 * Building the form empties the shared ldLDAP list, and the first showing checks the user's rights
 * and starts Search. Search gives a detached thread a shared record to write its answer to, while
 * a timer lets ListingRead poll that record on the window's thread, fill the list and reload the
 * table. After the modal run PickDirectoryAccount asks for the login name, which is looked up in
 * the same list, so the list must not be emptied before that.
 */
#include "shell/LDAPForm.h"

#include <QApplication>
#include <QResizeEvent>
#include <mutex>
#include <thread>
#include <QShowEvent>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "server/DirectoryAccounts.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

// The popup items a picker does not offer.
constexpr const char* kHiddenItems[] = {"popup_add2",    "popup_adduser2", "popup_edititem", "popup_delitem",
                                        "popup_history", "Popup_copy",     "popup_showfile"};
// PopupItemClick copies the Hint of an item with this tag instead of going by the item's position.
constexpr int kCopyHintTag = 200000;

TvtFormOptions PickerOptions() {
  TvtFormOptions o;
  o.PickMode = 1;
  o.CheckMarks = 0;
  o.ListName = "ldap";
  return o;
}

// The user must be active and also hold one of the two rights; without a program state a default
// TUser is tested.
bool MayPick() {
  const tState* s = GetState();
  const TUser user = s ? s->GetActiveUser() : TUser{};
  return user.Active && (user.UserRights.Has(urAdmin) || user.UserRights.Has(urAdmUsers));
}

}  // namespace

// One reading of the directory on a thread of its own. The thread keeps the
// record alive, so a window closed meanwhile only stops looking at it.
struct TvtLDAPForm::TDirectoryRead {
  // Guards Done and Listing, which the reading thread writes and ListingRead takes on the window's
  // thread.
  std::mutex Mutex;
  bool Done = false;
  TDirectoryListing Listing;
};

// Static, because it runs before the form exists: the public constructor calls it to get the data
// that TvtForm's constructor takes as an argument. Data stays null when there is no store.
TvtLDAPForm::TListing TvtLDAPForm::FillList() {
  TListing listing;
  TAllData* all = GetAllData();
  listing.Data = all ? all->GetObject(ldLDAP) : nullptr;
  listing.Allowed = MayPick();
  // the list opens empty; the directory fills it once it answers
  if (listing.Data) listing.Data->DeleteAll();
  return listing;
}

TvtLDAPForm::TvtLDAPForm(QWidget* owner, const RawUTF8& userName) : TvtLDAPForm(owner, userName, FillList()) {}

TvtLDAPForm::TvtLDAPForm(QWidget* owner, const RawUTF8& userName, TListing listing)
    : TvtForm(owner, nullptr, 0, listing.Data, PickerOptions()), userName_(userName), allowed_(listing.Allowed) {
  setObjectName(QStringLiteral("vtLDAPForm"));
  OnRefreshed = [this] {
    update();
    if (edt_search && edt_search->isVisible()) SafeSetFocus(edt_search);
    // The repaint waits for the next turn of the event loop; with this as its context it is
    // dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (vt) vt->viewport()->update();
    });
  };
  Trim();
  // The timer is only set up here; Search starts it and ListingRead stops it.
  readingWatch_.setInterval(50);
  connect(&readingWatch_, &QTimer::timeout, this, [this] { ListingRead(); });
}

// Does not wait for a running reading: the thread holds its own share of the record and releases
// it when it ends.
TvtLDAPForm::~TvtLDAPForm() = default;

void TvtLDAPForm::Trim() {
  setProperty("HelpContext", 0);
  if (PanelEdit) PanelEdit->hide();
  if (btn_sortresult) btn_sortresult->hide();
  // Hiding an item also switches it off, since PopupItemClick ignores items that are not visible.
  if (vtPopup)
    for (const char* name : kHiddenItems)
      if (auto* item = vtPopup->findChild<TMenuItem*>(QLatin1String(name))) item->Visible = false;
  OnPopupItemClick = [this](TMenuItem* item) { PopupItemClick(item); };

  const int top = edt_search ? edt_search->y() : 6;
  const int height = edt_search ? edt_search->height() : 24;
  // current_ still has its initial value here; ListingRead fills both edits once an answer brings
  // the account of a domain user.
  const QString path = current_.PCLoggedInDomain ? LdapPathOfUser(current_) : QString();
  edt_ldap = TStaticControlAction::CreateEdit(QStringLiteral("edt_ldap"), path, PanelTop, this);
  edt_ldap->setGeometry(80, top, 300, height);
  TSeam<IEditSetup>::Get()->SetupEdit(edt_ldap, static_cast<int>(TEditControlType::AEToolLWithoutShortCut), -1);
  edt_ldap->OnRightButtonClick = [this](TButtonedEdit2*) { Search(); };
  edt_ldap->show();

  edt_user = TStaticControlAction::CreateEdit(QStringLiteral("edt_user"), current_.LDAP, PanelTop, this);
  edt_user->setGeometry(edt_ldap->x() + edt_ldap->width() + 12, top, 80, height);
  edt_user->setReadOnly(true);
  PlaceEdits();
  edt_user->show();
  setMinimumWidth(width());

  // The label is a child of the viewport so that it lies over the rows; without a table it sits on
  // the form itself.
  lbl_ldapsearch = new QLabel(QStringLiteral("Hledám uživatele v adresáři…"), vt ? vt->viewport() : this);
  lbl_ldapsearch->setObjectName(QStringLiteral("lbl_ldapsearch"));
  lbl_ldapsearch->setAlignment(Qt::AlignCenter);
  lbl_ldapsearch->hide();
  TranslateControls({lbl_ldapsearch});
}

void TvtLDAPForm::PlaceSearchLabel() {
  if (!lbl_ldapsearch || !lbl_ldapsearch->parentWidget()) return;
  // The size must be fitted to the text first, as the centring below uses it.
  lbl_ldapsearch->adjustSize();
  const QRect area = lbl_ldapsearch->parentWidget()->rect();
  lbl_ldapsearch->move(area.center() - lbl_ldapsearch->rect().center());
}

// With a title 100 pixels wide titleRight is 110, so edt_ldap starts at 122. If it is 300 wide and
// edt_search stands at 700, edt_user runs from 434 to 688, a width of 254; it is never made
// narrower than 80.
void TvtLDAPForm::PlaceEdits() {
  if (!edt_ldap || !edt_user) return;
  // the path edit starts after the list's title, which it would cover
  const int titleRight = 10 + PanelTop->fontMetrics().horizontalAdvance(PanelTop->Caption());
  edt_ldap->move(std::max(80, titleRight + 12), edt_ldap->y());
  const int left = edt_ldap->x() + edt_ldap->width() + 12;
  const int right = edt_search ? edt_search->x() - 12 : PanelTop->width() - 12;
  edt_user->setGeometry(left, edt_user->y(), std::max(80, right - left), edt_user->height());
}

void TvtLDAPForm::resizeEvent(QResizeEvent* e) {
  // The base class goes first, because PlaceEdits measures from PanelTop and edt_search.
  TvtForm::resizeEvent(e);
  PlaceEdits();
  PlaceSearchLabel();
}

void TvtLDAPForm::showEvent(QShowEvent* e) {
  TvtForm::showEvent(e);
  PlaceEdits();
  if (activated_) return;
  // Set before the delayed call is queued, so that a second showing cannot queue another search.
  activated_ = true;
  QTimer::singleShot(0, this, [this] {
    PlaceEdits();
    // A refused user keeps the window with its empty list; Search tests the same flag and does
    // nothing.
    if (!allowed_) {
      EUlvekException refusal({}, Err_user_rights, GetAllData(), this);
      refusal.Show();
      return;
    }
    Search();
  });
}

void TvtLDAPForm::ShowListingError(const QString& why) {
  // once per listing; the editor goes on with register users
  EUlvekException error({why}, Err_NTLM_Error, GetAllData(), this);
  error.Log();
  error.Show();
}

void TvtLDAPForm::CheckCurrentName() {
  TAllData* all = GetAllData();
  TBasicData* list = all ? all->GetObject(ldLDAP) : nullptr;
  if (!list || userName_.empty()) return;
  // A failed lookup only leaves the account unchecked; UpdateCheckState runs either way.
  try {
    // names compared exactly, the first match only
    auto rows = list->Select({"UserLoginName"}, "", qfLimit1, {"id"}, {userName_});
    if (rows && rows->RowCount() > 0) CheckRows(*rows);
  } catch (const std::exception&) {
  }
  UpdateCheckState();
}

void TvtLDAPForm::Search() {
  if (!allowed_) return;
  // a new search leaves the one under way to end unseen
  reading_ = std::make_shared<TDirectoryRead>();
  // The thread gets copies of all it needs, and the path is read from the edit here, because
  // widgets may be used only on the window's thread and the form may be gone before the reading
  // ends.
  std::thread([read = reading_, connection = DirectoryConnection(), current = current_,
               path = edt_ldap ? edt_ldap->text().trimmed() : QString()] {
    // The slow reading happens outside the lock, so the polling timer never waits for the
    // directory.
    TDirectoryListing listing = ReadDirectoryListing(connection, current, path);
    std::lock_guard lock(read->Mutex);
    read->Listing = std::move(listing);
    read->Done = true;
  }).detach();
  if (vt) vt->viewport()->setCursor(Qt::BusyCursor);
  if (lbl_ldapsearch) {
    PlaceSearchLabel();
    lbl_ldapsearch->show();
    lbl_ldapsearch->raise();
  }
  readingWatch_.start();
}

void TvtLDAPForm::ListingRead() {
  if (!reading_) return;
  TDirectoryListing listing;
  {
    std::lock_guard lock(reading_->Mutex);
    if (!reading_->Done) return;
    listing = std::move(reading_->Listing);
  }
  // The reading is closed before the list is filled and an error shown, so a timer tick in between
  // finds nothing to handle.
  reading_.reset();
  readingWatch_.stop();
  if (lbl_ldapsearch) lbl_ldapsearch->hide();
  if (vt) vt->viewport()->unsetCursor();
  // The account is taken over only once, and a path the user has typed meanwhile is kept.
  if (listing.Current.PCLoggedInDomain && !current_.PCLoggedInDomain) {
    current_ = listing.Current;
    if (edt_user) edt_user->setText(current_.LDAP);
    if (edt_ldap && edt_ldap->text().trimmed().isEmpty()) edt_ldap->setText(LdapPathOfUser(current_));
  }
  TAllData* all = GetAllData();
  TBasicData* list = all ? all->GetObject(ldLDAP) : nullptr;
  // The list is filled even when the listing carries an error; the reason is shown afterwards.
  if (list) {
    FillDirectoryList(list, listing);
    LoadTable(ldLDAP, 0, nullptr);
  }
  if (!listing.Why.isEmpty()) ShowListingError(listing.Why);
  // the editor's account is checked in the first listing
  if (!listed_) {
    listed_ = true;
    CheckCurrentName();
  }
  if (OnRefreshed) OnRefreshed();
}

QString TvtLDAPForm::PickedLoginName() {
  auto rows = VTGetValues();
  if (!rows || rows->RowCount() == 0) return {};
  // the first checked row's id in the list
  const auto ids = rows->GetIDArray();
  if (ids.empty()) return {};
  const int64_t id = ids.front();
  TAllData* all = GetAllData();
  TBasicData* list = all ? all->GetObject(ldLDAP) : nullptr;
  if (!list) return {};
  // The grid supplies only the id; the login name comes from the list. An id no longer found there
  // gives an empty result.
  auto row = list->SelectByID({"UserLoginName"}, 0, id);
  return row && row->RowCount() > 0 ? QString::fromUtf8(row->GetU(1, "UserLoginName")) : QString();
}

void TvtLDAPForm::PopupItemClick(TMenuItem* item) {
  if (!item || !item->Visible) return;
  if (item->Tag == kCopyHintTag) {
    CopyTextToClipboard(item->Hint);
    return;
  }
  // The remaining items are told apart by their index under the parent, so adding or moving a menu
  // item shifts the cases below. An item without a parent gets -1 and does nothing.
  auto* parent = qobject_cast<TMenuItem*>(item->parent());
  const int position = parent ? parent->IndexOf(item) : -1;
  switch (position) {
    case 3:
      if (auto* edit = qobject_cast<TUlvekEdit*>(QApplication::focusWidget())) CopyTextToClipboard(edit->selectedText());
      break;
    case 8:
      if (btn_ok) btn_ok->Click();
      break;
    case 9:
      if (edt_search) SafeSetFocus(edt_search);
      break;
    case 12:
      if (btn_check) btn_check->Click();
      break;
    default: break;
  }
}

QString PickDirectoryAccount(QWidget* owner, const QString& current) {
  TvtLDAPForm picker(owner, current.toStdString());
  // Cancelling and confirming without a checked row both return an empty text, so the caller
  // cannot tell them apart.
  if (picker.ShowModal() != 1) return {};
  return picker.PickedLoginName();
}

}  // namespace ulvek
