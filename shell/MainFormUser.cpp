// The main window's handlers that serve its user: the login menu, the
// language menu and the switch of the data language, the chat edit, the
// translation of the window, the layout for every width and density, rows
// dropped on a register file's tab and the help conveniences.

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QMenu>
#include <QResizeEvent>
#include <QTimeZone>
#include <cmath>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/ButtonedEdit.h"
#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/AppSetting.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "platform/DomainUser.h"
#include "platform/Rounding.h"
#include "server/DataModule.h"
#include "server/DirectoryAccounts.h"
#include "server/LanguageLists.h"
#include "server/Login.h"
#include "server/RecordDocuments.h"
#include "shell/AboutBox.h"
#include "shell/HomePages.h"
#include "shell/LoginForm.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/MetroClass.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {


// The data module's setting wins as soon as the module exists. Before that the application state
// answers, and with neither of them the language is "CZ".
RawUTF8 CurrentLanguage() {
  if (DataModul) return DataModul->AppSetting.Language;
  tState* s = AppState();
  return s ? s->GetLanguage() : RawUTF8("CZ");
}

// The key of the language list of the program's own interface languages.
constexpr const char* kInterfaceLanguages = "ulvek";

// The registry entry of a component; none when it has none.
const TControlData* KnownControlData(const QObject* component) {
  // The list is asked for an index first, so an unregistered component yields null. Callers have
  // to test the result before they read DataText or ItemID.
  const int i = AllControls().IndexOf(component);
  return i >= 0 ? AllControls().Item(i) : nullptr;
}

}  // namespace

TUserEditResult IUserEditor::TNull::EditUser(TMainForm* form, int64_t) {
  ShowMessageText(QStringLiteral("The user editor is not available yet."), {}, {}, dkInformation, form);
  return TUserEditResult::ueCancelled;
}

// Call this once, after the menus and the controls exist: the slots are lambdas, which Qt cannot
// recognise as duplicates, so a second call would run each handler twice. The login actions are
// told apart by object name alone, and renaming one leaves it without a handler and without any
// error.
void TMainForm::ConnectUserHandlers() {
  connect(loginpopup, &QMenu::aboutToShow, this, [this] { loginpopupPopup(); });
  for (QAction* a : loginpopup->actions()) {
    const QString name = a->objectName();
    if (name == QLatin1String("popup_userlogin"))
      connect(a, &QAction::triggered, this, [this] { popup_userloginClick(); });
    else if (name == QLatin1String("popup_userloginldap"))
      connect(a, &QAction::triggered, this, [this] { popup_userloginldapClick(); });
    else if (name == QLatin1String("popup_userlogout"))
      connect(a, &QAction::triggered, this, [this, a] { popup_userlogoutClick(a); });
    else if (name == QLatin1String("popup_useredit"))
      connect(a, &QAction::triggered, this, [this] { popup_usereditClick(); });
  }
  // The language and filter menus get their entries from these handlers just before they show, so
  // the entries fit the state at the moment of opening.
  connect(lngPopup, &QMenu::aboutToShow, this, [this] { lngPopupPopup(); });
  connect(filterpopup, &QMenu::aboutToShow, this, [this] { filterpopupPopup(); });
  btn_filtersetting->OnClick = [this] { btn_filtersettingClick(); };

  // the language button of the caption bar
  LanguageButton = CreateCaptionButton(4);
  // The caption bar may give no button. That is why the later uses of LanguageButton in
  // ShowLanguageImage and LanguageButtonClick test the pointer too.
  if (LanguageButton) {
    LanguageButton->setObjectName(QStringLiteral("langbutton"));
    LanguageButton->SetCaption(QString());
    LanguageButton->DisabledOpacity = 0.3;
    LanguageButton->Images = &LngList();
    LanguageButton->SetDropdownMenu(lngPopup);
    ShowLanguageImage();
  }

  edt_chat->OnRightButtonClick = [this](TButtonedEdit2*) { edt_chatRightButtonClick(); };
  TabSetData->OnDragOver = [this](QObject* source, const QMimeData*, const QPoint& p, bool& accept) {
    TabSetDragOver(source, p, accept);
  };
  TabSetData->OnDragDrop = [this](QObject* source, const QPoint& p) { TabSetDragDrop(source, p); };
  // News and chat share one link handler.
  for (THtmlViewer* viewer : {mtr_news, mtr_chat}) {
    // Without tracking, Qt reports mouse moves over the viewport only while a button is held down.
    viewer->viewport()->setMouseTracking(true);
    connect(viewer, &THtmlViewer::HotSpotClick, this, [this](const QString& target) {
      bool handled = false;
      mtr_newsHotSpotClick(target, handled);
    });
  }
  pnl_main->setMouseTracking(true);
  OnDPIChanged = [this](TUlvekAppForm*) { DPIChanged(); };
  OnAfterDPIChanged = [this](TUlvekAppForm*) { AfterDPIChanged(); };
}

// Reads the language through CurrentLanguage, so after a switch it has to run once
// AppSetting.Language holds the new code. LanguageButtonClick keeps that order.
void TMainForm::ShowLanguageImage() {
  if (!LanguageButton) return;
  const QString code = Utf8ToQ(CurrentLanguage());
  LanguageButton->ImageIndex = LngList().IndexOfName(code);
  // a language without its picture shows its code
  LanguageButton->SetCaption(LanguageButton->ImageIndex < 0 ? code : QString());
  if (LanguageButton->ImageIndex < 0 && CaptionBar()) {
    // letters, which the glyph font of the caption buttons does not have
    QFont f = LanguageButton->font();
    f.setFamily(CaptionBar()->font().family());
    LanguageButton->setFont(f);
  }
  LanguageButton->update();
}

// --- the login menu ---

void TMainForm::loginpopupPopup() {
  // Decides the visible entries anew at each opening. Everything is shown first, because the
  // previous opening may have hidden entries for another login state. A signed-in user then loses
  // the login entries, while without a user just the plain login stays, joined by the directory
  // login where it applies.
  QAction *login = nullptr, *ldap = nullptr, *edit = nullptr;
  for (QAction* a : loginpopup->actions()) {
    a->setVisible(true);
    if (a->objectName() == QLatin1String("popup_userlogin")) login = a;
    else if (a->objectName() == QLatin1String("popup_userloginldap")) ldap = a;
    else if (a->objectName() == QLatin1String("popup_useredit")) edit = a;
  }
  tState* s = AppState();
  const TUser user = s ? s->GetActiveUser() : TUser{};
  if (!user.UserName.empty()) {
    if (login) login->setVisible(false);
    if (ldap) ldap->setVisible(false);
    // A directory account gets no edit entry.
    if (edit && user.ldap) edit->setVisible(false);
    return;
  }
  for (QAction* a : loginpopup->actions())
    if (a != login) a->setVisible(false);
  // a computer outside a domain, or an account the register does not know, offers no directory login
  TDomainUser domainUser;
  GetDomainUser(domainUser);
  // The account is looked up with IsLdapUser only when the computer is in a domain, as the
  // condition below stops at the first false part.
  const bool inDomain = domainUser.PCLoggedInDomain;
  if (ldap && inDomain && IsLdapUser(domainUser)) {
    // The login name is appended to whatever caption the action has, so the plain translated
    // caption must be set first. Otherwise a second opening would append the name to a caption
    // that already carries it.
    TranslateControls({ldap});
    ldap->setText(ldap->text() + QLatin1Char(' ') + domainUser.UserLoginName);
    ldap->setVisible(true);
  }
}

// Signs in with the Windows account. On failure or cancel it returns before anything in the window
// changes.
void TMainForm::popup_userloginldapClick() {
  // without a ticket of the session the directory checks the user's password
  const auto askPassword = [this]() -> RawUTF8 {
    TInputDialogOptions options;
    options.EditKind = static_cast<int>(TEditControlType::AEPassword);
    // A control character marks the cancelled dialog, since an ordinary word could also be typed
    // as a password. The marker is turned into an empty text, so it is not passed on as a
    // password.
    const RawUTF8 cancelled = "\x01";
    const RawUTF8 typed = ShowInputDialog(TranslatorValue("edt_password", "t"), {}, this, cancelled, options);
    return typed == cancelled ? RawUTF8() : typed;
  };
  if (!LoginWithWindowsAccount(this, false, askPassword)) return;
  if (tState* s = AppState()) LoginButton->SetCaption(Utf8ToQ(s->GetActiveUser().UserName));
  // The new user may hold other rights, and FormResize shows or hides the chat edit by the right
  // uRedit.
  FormResize();
  if (metro_) metro_->RefreshRecentFiles();
}

// Serves two callers. The menu passes its action, and then the open files are closed and the home
// screen is shown. LanguageButtonClick passes null to refresh the caption in the new language, and
// the screens are left alone. When ClearLogin answers false, only the layout is renewed.
void TMainForm::popup_userlogoutClick(QObject* sender) {
  try {
    if (ClearLogin()) {
      QAction* login = loginpopup->findChild<QAction*>(QStringLiteral("popup_userlogin"));
      TranslateControls({login});
      // The button has room for one word: the mnemonic mark is dropped and the text is cut at the
      // first blank, so "&Login user" becomes "Login".
      const QString caption = login ? login->text().replace(QLatin1Char('&'), QString()) : QString();
      LoginButton->SetCaption(caption.section(QLatin1Char(' '), 0, 0));
      if (sender && metro_) {
        metro_->Files()->CloseAll();
        metro_->ShowScreen(scHome);
        metro_->RefreshRecentFiles();
        metro_->FreeSetup();
      }
    }
  } catch (const std::exception&) {
  }
  // Runs after a failed logout as well, because the rights that decide on the chat edit may have
  // changed by then.
  FormResize();
  ArrangeControls();
}

// The three answers of the editor lead to different ends: a saved user renews the caption from the
// active user, a failed load is logged and shown as a connection error, and a cancel changes
// nothing.
void TMainForm::popup_usereditClick() {
  tState* s = AppState();
  if (!s) return;
  try {
    switch (TSeam<IUserEditor>::Get()->EditUser(this, s->GetActiveUser().Id)) {
      case TUserEditResult::ueSaved: LoginButton->SetCaption(Utf8ToQ(s->GetActiveUser().UserName)); break;
      case TUserEditResult::ueLoadFailed: {
        EUlvekException error({}, Err_connection_server, GetAllData(), this);
        error.Log();
        error.Show();
        break;
      }
      case TUserEditResult::ueCancelled: break;
    }
  } catch (EUlvekException& e) {
    e.Log();
    e.Show();
  }
}

// --- the language ---

void TMainForm::MirrorMenu(TMenuItem* items, QMenu* menu) {
  if (!items || !menu) return;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Item(i);
    if (item->IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    // An item with children turns into a submenu. It takes over caption, name, check and enabled
    // state, but not Tag, image or registry entry, which are copied for the leaves below.
    if (item->Count() > 0) {
      QMenu* sub = menu->addMenu(item->Caption);
      sub->setObjectName(item->objectName());
      // a company or letter group holding an open file shows its check
      sub->menuAction()->setCheckable(item->Checked);
      sub->menuAction()->setChecked(item->Checked);
      sub->setEnabled(item->Enabled);
      MirrorMenu(item, sub);
      continue;
    }
    QAction* a = menu->addAction(item->Caption);
    a->setObjectName(item->objectName());
    // Only a checked item becomes checkable, so the others stay plain entries.
    a->setCheckable(item->Checked);
    a->setChecked(item->Checked);
    a->setEnabled(item->Enabled);
    a->setVisible(item->Visible);
    // the images of menus built from data are the tool images
    if (item->ImageIndex >= 0 && item->ImageIndex < ToolList().Count())
      a->setIcon(QIcon(QPixmap::fromImage(SvgImage(ToolList().SvgText(item->ImageIndex), QSize(16, 16)))));
    const TControlData* data = KnownControlData(item);
    a->setProperty("Tag", item->Tag);
    if (data) {
      // The registry finds its data by component, and the action is a different object from the
      // item it mirrors. Without this copy a lookup by the action would miss the item's DataText
      // and ItemID.
      TControlData* copy = AllControls().GetObject(a);
      copy->DataText = data->DataText;
      copy->ItemID = data->ItemID;
      a->setData(Utf8ToQ(data->DataText));
    }
    auto click = item->OnClick;
    if (click) QObject::connect(a, &QAction::triggered, menu, [click, item] { click(item); });
  }
}

// Rebuilds the language menu at each opening, so the check follows the current language. The
// entries of the old actions leave the registry before clear(), which deletes the actions the menu
// owns; the other way round the registry would be asked about objects that are gone.
void TMainForm::lngPopupPopup() {
  for (QAction* a : lngPopup->actions()) AllControls().RemoveControls({a});
  // the items of the previous opening go with their entries
  lngPopup->clear();
  TMenuItem items;
  QPointer<TMainForm> self(this);
  TStaticActions::BuildLanguageMenu(&items, CurrentLanguage(), false, "t", kInterfaceLanguages, {});
  for (int i = 0; i < items.Count(); ++i) {
    TMenuItem* item = items.Item(i);
    QAction* a = lngPopup->addAction(item->Caption);
    a->setObjectName(item->objectName());
    // Every language is checkable here, unlike in MirrorMenu, and BuildLanguageMenu supplies which
    // one is checked.
    a->setCheckable(true);
    a->setChecked(item->Checked);
    a->setProperty("Tag", item->Tag);
    const TControlData* data = KnownControlData(item);
    // LanguageButtonClick reads the language code from this registry entry of the action, so the
    // code has to be copied before the action can be triggered.
    TControlData* copy = AllControls().GetObject(a);
    if (data) {
      copy->DataText = data->DataText;
      copy->ItemID = data->ItemID;
    }
    a->setData(Utf8ToQ(copy->DataText));
    connect(a, &QAction::triggered, this, [this, a] { LanguageButtonClick(a); });
  }
  TStaticActions::ClearMenu(&items);
}

// Switches the data language and then everything that shows it. The order matters: the data module
// changes first, the window is translated only if that worked, and the new code is stored in the
// settings last, so a failed switch leaves the stored language untouched. The flag languageChange_
// turns away a second click while a switch is running.
void TMainForm::LanguageButtonClick(QObject* sender) {
  if (languageChange_ || !sender) return;
  RawUTF8 code;
  // A quick button keeps its code in the registry entry of its dropdown menu, a menu item in its
  // own entry. A sender of another kind, or one without an entry, ends the call.
  if (auto* button = qobject_cast<TUlvekQuickButton*>(sender)) {
    const TControlData* data = button->DropdownMenu() ? KnownControlData(button->DropdownMenu()) : nullptr;
    if (!data) return;
    code = data->DataText;
  } else if (IsMenuItem(sender)) {
    const TControlData* data = KnownControlData(sender);
    if (!data) return;
    code = data->DataText;
  } else {
    return;
  }
  // Choosing the language already in use does nothing, which spares the reload of the tables.
  if (code.empty() || !DataModul || code == DataModul->AppSetting.Language) return;

  bool changed = false;
  QString failure;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    languageChange_ = true;
    if (LanguageButton) LanguageButton->setEnabled(false);
    if (metro_) metro_->CloseEmbeddedList();
    try {
      // A failure here is caught apart from the outer handler, so its text is kept for the message
      // at the end while the cursor and the button are still restored on the normal path.
      changed = DataModul->ChangeLanguage(code);
    } catch (const std::exception& e) {
      // the tables may be half in the new language: the cache is not saved from them
      changed = false;
      DataModul->SaveCacheOnExit = false;
      failure = QString::fromUtf8(e.what());
    }
    if (changed) {
      if (metro_) {
        // Open files go before the window is translated, and the data screen gives way to the home
        // screen because it has no file left to show.
        metro_->Files()->CloseAll();
        if (metro_->Screen() == scData) metro_->ShowScreen(scHome);
      }
      TranslateForm();
      MainFormTranslate();
      if (metro_) metro_->RetranslateSetup();
      DataModul->LoadCachedTexts();
      idleTimer_.start();
    }
    QApplication::restoreOverrideCursor();
    if (LanguageButton) LanguageButton->setEnabled(true);
    if (changed) {
      // From here CurrentLanguage answers with the new code. The language image below depends on
      // that, so it must not move above this line.
      DataModul->AppSetting.Language = code;
      if (TAllData* all = GetAllData()) all->SetLocalIni(AppSettingToJson(DataModul->AppSetting), "ls");
      if (metro_) {
        metro_->RefreshRecentFiles();
        metro_->BuildNews(12);
        metro_->BuildChat(12);
      }
      ShowLanguageImage();
      tState* s = AppState();
      // Without an active user the login button shows a caption in the old language. The null
      // sender renews it without touching the screens.
      if (!s || !s->GetActiveUser().Active) popup_userlogoutClick(nullptr);
      SizeHelpButton();
      DownloadSetupVersion(this, target_);
    }
  } catch (const std::exception&) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (LanguageButton) LanguageButton->setEnabled(true);
  }
  // Reached on success and on failure alike; if the flag stayed set, no later language change
  // would start.
  languageChange_ = false;
  ModuleVisibility();
  ArrangeControls();
  // The message comes last, when the cursor and the language button are usable again.
  if (!failure.isEmpty()) {
    EUlvekException error({failure}, Err_connection_server, GetAllData(), this);
    error.Log();
    error.Show();
  }
}

// Runs after TranslateForm, so this caption, the same in each language, replaces whatever the
// translation gave the button.
void TMainForm::MainFormTranslate() {
  // the shared edit menu translates its items from the translator table when it opens
  btn_ches->SetCaption(QStringLiteral("PCN"));
  pnl_main->update();
}

// --- the chat ---

void TMainForm::edt_chatKeyDown(TUlvekEdit*, int& key) {
  // Both Enter keys and the plain carriage return, code 13, send the message. Any other key is
  // left unchanged for the edit.
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != 13) return;
  key = 0;
  SendChatMessage();
}

void TMainForm::edt_chatRightButtonClick() { SendChatMessage(); }

// Sends the trimmed text as a chat record and answers true only when the record was saved. On each
// failure the typed text stays in the edit, so the user can try again. A text of blanks alone is
// not sent.
bool TMainForm::SendChatMessage() {
  QString text = edt_chat->text();
  // blanks and control characters at both ends
  auto drop = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
  while (!text.isEmpty() && drop(text.front())) text.remove(0, 1);
  while (!text.isEmpty() && drop(text.back())) text.chop(1);
  if (text.isEmpty()) return false;
  TAllData* all = GetAllData();
  tState* s = AppState();
  if (!all || !s) return false;
  std::unique_ptr<TJSONData> record;
  try {
    record =
        std::make_unique<TJSONData>(nullptr, "ulvek", target_, false, -1, all->GetObject(ldChat), s->GetCustomerId());
  } catch (const std::exception&) {
    return false;
  }
  if (!record->Valid) return false;
  // the local clock read as if it were UTC: the central server and the other clients read the time so
  const QDateTime now = QDateTime::currentDateTime();
  // The date and time digits are kept and only the zone is swapped. At two hours ahead of UTC,
  // 14:00 local is stored as 14:00 UTC, 7200 seconds more than the real instant. Storing the real
  // instant would shift the times the other clients show.
  const QDateTime asUtc(now.date(), now.time(), QTimeZone::utc());
  const auto seconds = RoundHalfEven(asUtc.toMSecsSinceEpoch() / 1000.0);
  nlohmann::ordered_json row = record->GetObject(0);
  // Writing by key into a JSON array or a plain value throws, so anything but an object is
  // replaced by an empty one.
  if (!row.is_object()) row = nlohmann::ordered_json::object();
  row["u"] = s->GetActiveUser().UserName;
  row["t"] = text.toStdString();
  row["h"] = seconds;
  // The row is a copy, so the changes reach the record only through SetObject, which must come
  // before Update.
  record->SetObject(0, row);
  const bool saved = record->Update(true);
  if (saved) {
    QApplication::beep();
    edt_chat->clear();
  }
  return saved;
}

// --- layout ---

void TMainForm::resizeEvent(QResizeEvent* event) {
  TUlvekAppForm::resizeEvent(event);
  FormResize();
}

// Lays out the home screen for the current width, density, chat size and user rights.
// MainLayout.cpp does the arithmetic and this method applies it to the widgets. It returns at once
// until the first activation is over and the panel exists, since resize events can arrive earlier.
void TMainForm::FormResize() {
  if (firstActivation_ || !PanelMainFiles) return;
  try {
    const int ppi = PixelsPerInch();
    const double s = DensityScale(ppi);
    tState* st = AppState();
    const int chatSize = DataModul ? static_cast<int>(DataModul->AppSetting.ChatSize) : 0;
    const bool editRight = st && st->HasRight({uRedit}, true);
    const THomeColumnVisibility v = HomeColumnVisibility(NewsColumnShown(width(), ppi), chatSize, editRight);
    // In the rounded style the viewer sits inside a panel, and then that panel has to be hidden
    // and resized instead of the viewer.
    QWidget* news = ViewerFrame(mtr_news);
    QWidget* chat = ViewerFrame(mtr_chat);
    news->setVisible(v.News);
    lbl_news->setVisible(v.News);
    lbl_chat->setVisible(v.Chat);
    chat->setVisible(v.Chat);
    edt_chat->setVisible(v.ChatEdit);

    if (v.News) {
      const QMargins editMargins = TAlignLayout::Of(edt_chat->parentWidget())->Margins(edt_chat);
      // The bottom margins of the label, news and chat take height from the column, so they are
      // summed and subtracted from the chat's share.
      const int bottoms = TAlignLayout::Of(lbl_chat->parentWidget())->Margins(lbl_chat).bottom() +
                          TAlignLayout::Of(news->parentWidget())->Margins(news).bottom() +
                          TAlignLayout::Of(chat->parentWidget())->Margins(chat).bottom();
      const TNewsChatHeights h = NewsChatHeights(PanelMainFiles->height(), editMargins.top(), edt_chat->height(),
                                                 lbl_chat->height(), bottoms, chatSize, v.Chat);
      news->resize(news->width(), std::max(0, h.News));
      if (v.Chat) {
        chat->resize(chat->width(), std::max(0, h.Chat));
        edt_chat->move(edt_chat->x(), PanelMainFiles->height());
        lbl_chat->move(lbl_chat->x(), chat->y() + 1);
      }
      Realign(news->parentWidget());
    }

    const TRibbonMetrics m = RibbonMetrics(width(), ppi, CurrentLanguage());
    for (QObject* child : pnl_main->children()) {
      auto* b = qobject_cast<TUlvekSVGButton*>(child);
      if (!b) continue;
      const QMargins margins = TAlignLayout::Of(pnl_main)->Margins(b);
      // The ribbon buttons get the same gap and width, so the first one that already has both ends
      // the loop. This keeps a resize within one width band cheap.
      if (margins.left() == m.Gap && b->width() == m.Width) break;
      b->resize(m.Width, b->height());
      SetAlignMargins(b, QMargins(m.Gap, margins.top(), margins.right(), margins.bottom()));
      b->DropDownSize = m.DropDownSize;
      b->DropDownOutSideOffset = m.DropDownOutSideOffset;
      b->update();
    }
    // Set after the loop and apart from it, because the loop may have ended at its first button.
    btn_filemain->DropDownSize = m.DropDownSize;
    btn_filemain->DropDownOutSideOffset = m.DropDownOutSideOffset;
    Realign(pnl_main);
    (void)s;
  } catch (const std::exception&) {
  }
  ArrangeControls();
}

// Lines the module buttons up in the listed order, starting one button width right of the file
// button's left edge. With that edge at 0 and a width of 74 they get 74, 148, 222 and so on; the
// margins are not counted in. To change the order of the ribbon, change the list.
void TMainForm::SetMainMenuButtonPositions() {
  try {
    pnl_main->setUpdatesEnabled(false);
    const int w = btn_repuser->width();
    int left = btn_filemain->x() + w;
    TAlignLayout* layout = TAlignLayout::Of(pnl_main);
    for (TUlvekSVGButton* b :
         {btn_repuser, btn_ches, btn_repacc, btn_risk, btn_label, btn_svhc, btn_cmr, btn_reportother}) {
      layout->SetPosition(b, QPoint(left, b->y()));
      left += w;
    }
    Realign(pnl_main);
    pnl_main->setUpdatesEnabled(true);
    pnl_main->update();
  } catch (const std::exception&) {
    // Painting was switched off above, and without this line an exception would leave the panel
    // frozen.
    pnl_main->setUpdatesEnabled(true);
  }
}

// Gives the widget that stands for the viewer in the layout. Both the Tag of 1 and the parent's
// name must match what WrapViewer sets, otherwise the viewer itself is returned.
QWidget* TMainForm::ViewerFrame(THtmlViewer* viewer) const {
  if (!viewer) return nullptr;
  QWidget* parent = viewer->parentWidget();
  if (viewer->property("Tag").toInt() == 1 && parent &&
      parent->objectName() == viewer->objectName() + QLatin1String("Parent"))
    return parent;
  return viewer;
}

// Puts a viewer into a rounded panel that takes over its place. SetFormStyle runs again after a
// density change, so a viewer whose parent already bears the panel's name is left alone and no
// panel is nested in another.
void TMainForm::WrapViewer(THtmlViewer* viewer) {
  if (!viewer || !RoundedStyleOn()) return;
  QWidget* parent = viewer->parentWidget();
  const QString name = viewer->objectName() + QLatin1String("Parent");
  if (!parent || parent->objectName() == name) return;
  TAlignLayout* layout = TAlignLayout::Of(parent);
  auto* panel = new TLabelPanel(parent);
  panel->setObjectName(name);
  panel->setGeometry(viewer->geometry());
  panel->SetRounded(20);
  // Alignment and margins are read from the viewer before it gets its own new ones below; the
  // panel would otherwise inherit the inner values.
  SetAlign(panel, layout->Align(viewer));
  SetAlignMargins(panel, layout->Margins(viewer));
  viewer->setProperty("Tag", 1);
  viewer->setParent(panel);
  SetAlign(viewer, TAlign::alClient);
  SetAlignMargins(viewer, QMargins(4, 4, 4, 4));
  panel->show();
  // Qt hides a widget when its parent changes, so the viewer has to be shown again.
  viewer->show();
}

// Applies colours and styles, and runs again from DPIChanged, so each step has to bear repetition.
// Without the login button only the inherited style is applied.
void TMainForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  if (!LoginButton) return;
  try {
    const TUlvekColors theme = AppState() ? AppState()->GetActiveColors() : TUlvekColors{};
    ApplyThemeToControls(theme, {LoginButton, btn_aou, btn_view, lbl_news, lbl_recent, lbl_chat}, {2, 2, 2, 2, 2, 2});
    ApplyThemeToControls(theme, {menupopup, filterpopup, loginpopup, lngPopup}, {3, 3, 3, 3});
    ApplyThemeToControls(theme, {TabSetData, edt_search}, {0, 0});
    TStaticActions::SetupEdit(edt_chat, TEditControlType::AESend, -1);
    edt_chat->OnKeyDown = [this](TUlvekEdit* e, int& key) { edt_chatKeyDown(e, key); };
    if (edt_chat->LabelCaption()) edt_chat->LabelCaption()->clear();
    if (!metro_) TabSetData->TabList();
    PanelGridTop->SetColor(theme.PanelMetro);
    btn_filtersetting->ColorBackground = theme.PanelMetro;
    btn_filtersetting->SetColorBorder(theme.PanelMetro);
    btnsetup->SetColorBorder(btnsetup->ColorBackground);
    const double s = DensityScale(PixelsPerInch());
    // The size is multiplied in place, so the property lets it happen once. At a scale of 1.5 a
    // size of 8 becomes 12, and a second run would make it 18.
    if (!property("ulvekDropDownScaled").toBool()) {
      const int size = RoundToInt(btn_aou->DropDownSize * s);
      btn_aou->DropDownSize = size;
      btn_view->DropDownSize = size;
      setProperty("ulvekDropDownScaled", true);
    }
    edt_search->ShowEnhancedContent = true;
    if (RoundedStyleOn()) {
      WrapViewer(mtr_news);
      WrapViewer(mtr_chat);
      for (TUlvekSVGButton* b : ModuleButtons) b->SetRounded(4);
      PanelMainFiles->SetRounded(20);
    }
    ShowRibbonImages();
  } catch (const std::exception&) {
  }
}

// The news and chat are rebuilt before the layout is computed, and the style comes last. The label
// offsets are given for a scale of 1: at 1.5 the 24 becomes 36 pixels and the 30 becomes 45.
void TMainForm::DPIChanged() {
  try {
    if (metro_) {
      metro_->BuildNews(12);
      metro_->BuildChat(12);
    }
    FormResize();
    const double s = DensityScale(PixelsPerInch());
    lbl_news->move(RoundToInt(24 * s) + PanelMainMiddle2->x(), lbl_news->y());
    lbl_recent->move(RoundToInt(30 * s) + PanelRight->x(), lbl_recent->y());
    ArrangeControls();
    SetFormStyle();
  } catch (const std::exception&) {
  }
}

void TMainForm::AfterDPIChanged() {
  // the settings window follows the density with the window it is embedded in
  if (Screen() == scSetup && metro_ && metro_->Setup()) metro_->Setup()->Retranslate();
}

// --- register files ---

int TMainForm::DataTabAt(const QPoint& point) const {
  std::vector<int> widths;
  int first = -1, startX = 0;
  for (const TTabPosition& pos : TabSetData->CalcTabPositions()) {
    if (!pos.Visible) continue;
    if (first < 0) {
      first = pos.Index;
      startX = pos.Rect.Left;
    }
    // Growing the vector fills the skipped indexes with 0, which counts on the positions arriving
    // in rising index order.
    widths.resize(static_cast<size_t>(pos.Index) + 1, 0);
    widths[static_cast<size_t>(pos.Index)] = pos.Rect.Right - pos.Rect.Left;
  }
  return TabIndexAtX(widths, first, startX, point.x());
}

// Answers while the rows are still moving. Without the metro screens the count is 0 and the drop
// is refused.
void TMainForm::TabSetDragOver(QObject* source, const QPoint& point, bool& accept) {
  (void)source;
  const int open = metro_ ? metro_->Files()->Count() : 0;
  accept = RowDropAllowed(open, DataTabAt(point), TabSetData->ActiveTabIndex());
}

void TMainForm::TabSetDragDrop(QObject* source, const QPoint& point) {
  if (source == TabSetData || !metro_) return;
  const int target = DataTabAt(point);
  // The rule of TabSetDragOver is tested again with the point of the drop. The rows come from the
  // grid of the active tab, and a drag of the tab set itself was turned away above.
  if (!RowDropAllowed(metro_->Files()->Count(), target, TabSetData->ActiveTabIndex())) return;
  if (IFileGrid* grid = metro_->Files()->GridOfTab(TabSetData->ActiveTabIndex())) grid->CopyRowsToFile(0, target);
}

// One answer, -1, covers no open file, no grid on the active tab and no focused row, so callers
// have a single case to test.
int64_t TMainForm::ActiveItemId() const {
  if (!metro_ || metro_->Files()->Count() == 0) return -1;
  IFileGrid* grid = metro_->Files()->GridOfTab(TabSetData->ActiveTabIndex());
  if (!grid) return -1;
  const int64_t id = grid->FocusedRowId();
  return id > 0 ? id : -1;
}

// Waits up to five seconds for the active table to load and keeps events running meanwhile, so
// that the loading can go on. True means that the active tab has a grid; the table may still be
// loading when the time runs out.
bool TMainForm::CheckActiveTableForModule() {
  if (!metro_ || metro_->Files()->Count() == 0) return false;
  IFileGrid* grid = metro_->Files()->GridOfTab(TabSetData->ActiveTabIndex());
  if (!grid) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer t;
  t.start();
  while (grid->TableLoading() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::restoreOverrideCursor();
  return true;
}

void TMainForm::filterpopupPopup() {
  QAction* filters = filterpopup->findChild<QAction*>(QStringLiteral("btn_filter2"));
  if (!filters || !metro_ || metro_->Files()->Count() == 0) return;
  const int active = TabSetData->ActiveTabIndex();
  // The active tab indexes the file list directly below, so a value outside the list has to stop
  // here.
  if (active < 0 || active >= metro_->Files()->Count()) return;
  const LoadData table = metro_->Files()->Files()[static_cast<size_t>(active)].Table;
  TMenuItem items;
  TStaticActions::BuildFilterMenu(&items, table, {}, {});
  QMenu* sub = filters->menu();
  // The submenu is created at the first opening and then reused; clearing it keeps the filters of
  // the previous table from piling up.
  if (!sub) {
    sub = new QMenu(filterpopup);
    filters->setMenu(sub);
  }
  sub->clear();
  MirrorMenu(&items, sub);
  TStaticActions::ClearMenu(&items);
}

void TMainForm::btn_filtersettingClick() {
  filterpopup->popup(btn_filtersetting->mapToGlobal(QPoint(0, btn_filtersetting->height())));
}

// --- help and small handlers ---

void TMainForm::MainFormHelpClick(QObject* sender) {
  // Help opens from an HTML panel on any screen and from any sender outside the home screen. The
  // home screen's other senders get the about box.
  if (qobject_cast<TUlvekHTMLPanel*>(sender) || Screen() != scHome) {
    TSeam<IHelpViewer>::Get()->ShowHelp(this);
    return;
  }
  ShowAboutBox();
}

// Only web links are opened. Any other target is marked as handled as well and has no effect.
void TMainForm::mtr_newsHotSpotClick(const QString& target, bool& handled) {
  if (IsWebLink(target)) ExecuteFile(target.trimmed());
  handled = true;
}

void TMainForm::mtr_newsMouseMove(THtmlViewer* viewer) {
  // The focus test keeps a run of mouse moves from setting the focus again at each step.
  if (viewer && !viewer->hasFocus()) SafeSetFocus(viewer);
}

void TMainForm::edt_searchEnter() {
  // With the old text selected, the first typed key replaces it.
  edt_search->update();
  edt_search->selectAll();
}

void TMainForm::pnl_mainMouseMove() { ClearStatusPanels({}, true, Status); }

}  // namespace ulvek
