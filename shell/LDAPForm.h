#pragma once
// TvtLDAPForm: the picker of a directory account for the user editor. The
// local list ldLDAP is filled with the users below the session account's
// branch of the directory (or below a path the administrator types) and
// shown as a pick list; the user editor takes the checked account's
// DOMAIN\user. Only administrators and user administrators may open it.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/DomainUser.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {

class TUlvekEdit;

class TvtLDAPForm : public TvtForm {
  Q_OBJECT
 public:
  // owner: the user editor; userName: the log-in name in the editor, whose
  // row is checked on the first activation.
  TvtLDAPForm(QWidget* owner, const RawUTF8& userName);
  ~TvtLDAPForm() override;

  TUlvekEdit* edt_ldap = nullptr;  // the search path; its button searches
  TUlvekEdit* edt_user = nullptr;  // the session account's distinguished name

  // Reads the directory below the path in edt_ldap on a thread of its own
  // and fills the list when it answers; the window goes on meanwhile, shows
  // lbl_ldapsearch and may be closed, which abandons the reading.
  void Search();
  // A reading of the directory is under way.
  bool Searching() const { return reading_ != nullptr; }
  QLabel* lbl_ldapsearch = nullptr;
  // The log-in name of the first checked row after Ok; empty when none.
  QString PickedLoginName();
  bool Allowed() const { return allowed_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct TListing {
    TBasicData* Data = nullptr;
    bool Allowed = false;
  };
  struct TDirectoryRead;
  static TListing FillList();
  TvtLDAPForm(QWidget* owner, const RawUTF8& userName, TListing listing);
  void Trim();
  // edt_user fills the top bar up to the quick search.
  void PlaceEdits();
  void CheckCurrentName();
  void PopupItemClick(TMenuItem* item);
  void ShowListingError(const QString& why);
  void ListingRead();
  void PlaceSearchLabel();

  RawUTF8 userName_;
  // the session's account, read once: each reading asks the directory, and
  // one that does not answer makes every asking wait
  TDomainUser current_;
  bool allowed_ = false;
  bool activated_ = false;
  bool listed_ = false;
  std::shared_ptr<TDirectoryRead> reading_;
  QTimer readingWatch_;
};

// Opens the picker over the editor and returns the chosen account's
// DOMAIN\user; empty when nothing was chosen.
QString PickDirectoryAccount(QWidget* owner, const QString& current);

}  // namespace ulvek
