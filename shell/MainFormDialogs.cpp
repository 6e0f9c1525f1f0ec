// The main window's dialogs of the login menu and the help button: the
// login dialog and the about box.

#include <nlohmann/json.hpp>

#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "server/DataModule.h"
#include "shell/AboutBox.h"
#include "shell/LoginForm.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"

namespace ulvek {

// Runs the login dialog and the about box as modal windows over the main window. A login that
// leaves an active user in the application state updates the login button and the recent files
// and, with logging on, writes the user to the log as JSON. The layout is recomputed after a
// cancelled login as well, once the inner block has destroyed the dialog.
void TMainForm::popup_userloginClick() {
  {
    TLoginForm login(this);
    const bool ok = login.Execute();
    tState* s = AppState();
    if (ok && s && s->GetActiveUser().Active) {
      const TUser user = s->GetActiveUser();
      LoginButton->SetCaption(QString::fromStdString(user.UserName));
      if (metro_) metro_->RefreshRecentFiles();
      if (DataModul && s->LogEnabled) {
        nlohmann::ordered_json doc{{"Active", user.Active},
                                   {"Id", user.Id},
                                   {"UserName", user.UserName},
                                   {"ldap", user.ldap},
                                   {"UserRights", user.UserRights.Bits},
                                   {"Company", user.Company}};
        DataModul->WriteLog("Datamodul.State.ActiveUser", doc.dump());
      }
    }
  }
  FormResize();
  ArrangeControls();
}

void TMainForm::ShowAboutBox() {
  // Without the home screen object the box gets a null string as the newest version.
  TAboutBox box(this, metro_ ? metro_->NewestVersion : QString());
  box.ShowModal();
}

}  // namespace ulvek
