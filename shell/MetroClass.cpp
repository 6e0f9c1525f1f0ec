/*
 * Switches the main window between its screens and fills the home screen from the local tables.
 * ShowScreen is the hub: it winds down the screen being left, stores the new number in screen_ and
 * in the shared cell_, shows the matching panel and prepares the new screen. It may call itself to
 * go to the tray or back home instead. BuildNews and BuildChat turn table rows into HTML for the
 * viewers, and BuildTrayMenu makes items whose tags come back through TrayClick.
 */
#include "shell/MetroClass.h"

#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ButtonedEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/Themes.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/SeamLog.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/Pictograms.h"
#include "server/RegisterFiles.h"
#include "server/UpdateThread.h"
#include "shell/HomePages.h"
#include "shell/MainForm.h"

namespace ulvek {
namespace {

QString MetroQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Without a state the default colours serve, so callers need no test.
TUlvekColors MetroTheme() {
  tState* s = AppState();
  return s ? s->GetActiveColors() : TUlvekColors{};
}

// Returns null for a missing store or dataset and for a failed query, which callers treat as no
// rows. EnsureTable runs first so that the select has a table to read. The columns and the tail go
// into the statement as they are, so they must be SQL text.
std::unique_ptr<TSQLUlvekTableDB> Rows(LoadData table, const std::string& columns, const std::string& tail) {
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(table) : nullptr;
  if (!ds) return nullptr;
  ds->EnsureTable();
  auto r = std::make_unique<TSQLUlvekTableDB>(ds, 0, "select " + columns + " from " + ds->TableName + tail);
  if (r->Failed) return nullptr;
  return r;
}

}  // namespace

std::unique_ptr<ISetupWindow> ISetupWindowFactory::TNull::CreateSetupWindow(TMainForm*) {
  LogSeamNotConnected(kSeamName, sllWarning);
  return nullptr;
}

// The column name becomes part of the query, so it must pass IsSafeSQLName first. A failed query
// gives an empty text as well, so a caption never stops the caller with an exception.
QString TranslatorValue(const RawUTF8& key, const RawUTF8& column) {
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(ldTranslator) : nullptr;
  if (!ds || !IsSafeSQLName(column)) return {};
  try {
    // Result rows count from 1, so row 1 is the single row the limit allows.
    auto rows = ds->Select({"n"}, "", qfLimit1, {column}, {key});
    return rows && rows->RowCount() > 0 ? MetroQ(rows->GetU(1, column)) : QString();
  } catch (const std::exception&) {
    return {};
  }
}

TMetroClass::TMetroClass(TMainForm* owner)
    : QObject(owner), owner_(owner), cell_(std::make_shared<std::atomic<int>>(scData)) {
  panelMain_ = owner_->PanelMain;
  panelSetup_ = owner_->PanelSetup;
  panelData_ = owner_->PanelData;
  for (QWidget* host : {panelMain_, panelSetup_, panelData_})
    if (host) SetAlign(host, TAlign::alClient);
  // Made before ThemeHome, which colours its tiles, and before ShowScreen, which asks for its file
  // count.
  files_ = std::make_unique<TFileClass>(this);
  ThemeHome();
  // screen_ starts as scData, so this first call is a real change and is not dropped as already
  // current.
  ShowScreen(scHome);
  // ShowScreen has just stored the starting value scData as the previous screen; without this line
  // GoBack would lead there.
  previous_ = scHome;
}

// Holders of the cell can outlive this object, and -1 tells them that no screen is current. The
// settings window is freed here by hand, while files_ still exists; left to the members' order it
// would go after files_.
TMetroClass::~TMetroClass() {
  cell_->store(-1);
  setup_.reset();
}

// Ignores numbers outside 0 to 3 and the screen already shown. The steps for the old screen run
// before the new number is stored, and they may change the target.
void TMetroClass::ShowScreen(int screen) {
  if (screen < scHome || screen > scTray || screen == screen_.load()) return;
  owner_->ClearStatusPanels({}, true);
  owner_->SetDataAvailable(files_->Count() > 0);
  // leaving the current screen
  const int leaving = screen_.load();
  if (leaving == scSetup) {
    if (owner_->LoginButton) owner_->LoginButton->setEnabled(true);
    LeaveSetup();
    // Asked after LeaveSetup, so a request raised while leaving still counts. All files are closed
    // then, which is why the target becomes home whatever was asked for.
    if (setup_ && setup_->TakeRebuildRequest()) {
      files_->CloseAll();
      RefreshRecentFiles();
      screen = scHome;
    }
    ILocalWebServer* web = DataModul ? DataModul->WebServer() : nullptr;
    if (web && web->Running() && screen != scTray) {
      // With the web server running, leaving the settings leads to the tray. The state is set to
      // home first, so that the nested call does not leave the settings a second time. Going from
      // 1 to 2 thus ends at 3 with 0 as the previous screen.
      screen_ = scHome;
      cell_->store(scHome);
      ShowScreen(scTray);
      return;
    }
  } else if (leaving == scData) {
    owner_->ClearStatusPanels({1, 2, 3, 4, 5, 6, 7}, false);
  } else if (leaving == scTray) {
    LeaveTray();
  }
  bool backHome = false;
  owner_->setUpdatesEnabled(false);
  try {
    previous_ = leaving;
    screen_ = screen;
    cell_->store(screen);
    if (TUlvekQuickButton* language = owner_->GetCaptionButton(4)) language->setEnabled(screen != scSetup);
    if (owner_->UlvekPanel) owner_->UlvekPanel->setVisible(screen != scSetup);
    if (panelMain_) panelMain_->setVisible(screen == scHome);
    if (panelSetup_) panelSetup_->setVisible(screen == scSetup);
    if (panelData_) panelData_->setVisible(screen == scData);
    switch (screen) {
      case scHome:
        owner_->HelpContext = 10;
        RefreshRecentFiles();
        BuildNews(12);
        BuildChat(12);
        break;
      case scSetup:
        if (owner_->LoginButton) owner_->LoginButton->setEnabled(false);
        owner_->HelpContext = 100;
        // Made on the first visit and kept for later ones until FreeSetup or the destructor.
        if (!setup_) setup_ = TSeam<ISetupWindowFactory>::Get()->CreateSetupWindow(owner_);
        if (setup_) setup_->ShowSetup(panelSetup_);
        break;
      case scData:
        owner_->HelpContext = 200;
        if (files_->Current().Grid) files_->Current().Grid->SetCaption(true);
        // The data screen without open files is left again, but only after the switch is complete
        // and painting is back on.
        backHome = files_->Count() == 0;
        break;
      case scTray: EnterTray(); break;
    }
    // isVisibleTo also holds while the main window itself is hidden, when isVisible would be
    // false.
    if (owner_->UlvekPanel && owner_->UlvekPanel->isVisibleTo(owner_))
      owner_->StackTopControls({owner_->PanelTop, owner_->UlvekPanel});
  } catch (const std::exception&) {
  }
  // Runs after a caught exception too; otherwise the window would stay without repainting.
  owner_->setUpdatesEnabled(true);
  owner_->update();
  if (backHome) ShowScreen(scHome);
}

// The icon and its menu are made once and reused, so the double click is connected only once.
void TMetroClass::EnterTray() {
  if (!trayPopup_) trayPopup_ = new QMenu(owner_);
  if (!trayIcon_) {
    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setContextMenu(trayPopup_);
    trayIcon_->setIcon(LoadMainIcon());
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) TrayClick(0);
    });
  }
  // Must come before the message below, which reads the BalloonText property set there.
  BuildTrayMenu();
  // a desktop without a notification area would leave the program with no
  // window at all: there the window stays where the user sees it
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  trayIcon_->show();
  if (QSystemTrayIcon::supportsMessages())
    trayIcon_->showMessage(QString(), property("BalloonText").toString(), QSystemTrayIcon::Information, 2000);
  owner_->showMinimized();
  owner_->hide();
}

// Closes the register files first, then points the update thread at the main window again and
// brings that window to the front.
void TMetroClass::LeaveTray() {
  CloseAllRegisterFiles();
  if (trayIcon_) trayIcon_->hide();
  if (DataModul && DataModul->UpdThread()) DataModul->UpdThread()->SetWindow(owner_->Target());
  owner_->showNormal();
  owner_->raise();
  owner_->activateWindow();
}

// Port 8080 adds ":8080" before the final slash; without a server or a port the colon is left out
// too.
QString TMetroClass::BaseURL() const {
  ILocalWebServer* web = DataModul ? DataModul->WebServer() : nullptr;
  const RawUTF8 port = web ? web->Port() : RawUTF8();
  return QStringLiteral("http://localhost") + (port.empty() ? QString() : QStringLiteral(":") + MetroQ(port)) +
         QStringLiteral("/");
}

void TMetroClass::BuildTrayMenu() {
  if (!trayPopup_) trayPopup_ = new QMenu(owner_);
  QStringList texts;
  // The texts are a JSON array addressed by position. Invalid JSON gives no array, an entry that
  // is no string becomes an empty text to keep the others in place, and the list is filled up to
  // five so that every index below exists.
  const auto doc = ParseJson<nlohmann::ordered_json>(TranslatorValue("m20", "t2").toStdString(), nullptr, false);
  if (doc.is_array())
    for (const auto& v : doc) texts << (v.is_string() ? MetroQ(v.get<std::string>()) : QString());
  while (texts.size() < 5) texts << QString();
  const QString url = BaseURL();
  trayPopup_->clear();
  auto add = [this](const QString& text, int tag) {
    QAction* a = trayPopup_->addAction(text);
    connect(a, &QAction::triggered, this, [this, tag] { TrayClick(tag); });
  };
  // Text positions and tags differ: text 1 has tag 0 and text 0 has tag 1. Texts 3 and 4 serve the
  // balloon and the tooltip.
  add(texts[1] + QLatin1Char(' ') + url, 0);
  add(texts[0], 1);
  trayPopup_->addSeparator();
  add(texts[2], 2);
  if (trayIcon_) trayIcon_->setToolTip(texts[4] + QStringLiteral(": ") + url);
  setProperty("BalloonText", texts[3] + QStringLiteral(": ") + url);
}

// Tag 0 also comes from a double click on the icon; unknown tags do nothing.
void TMetroClass::TrayClick(int tag) {
  switch (tag) {
    case 0: ExecuteFile(BaseURL()); break;
    case 1:
      TSeam<IWebServerControl>::Get()->StopWebServer();
      ShowScreen(scHome);
      break;
    case 2: owner_->close(); break;
    default: break;
  }
}

void TMetroClass::RefreshRecentFiles() { files_->RefreshRecentFiles(); }

// setup_ is null until the settings are first opened, so this and the similar calls below then do
// nothing, and SetupBusy is false.
void TMetroClass::LeaveSetup() {
  if (setup_) setup_->LeaveSetup();
}

void TMetroClass::DropSetupChanges() {
  if (setup_) setup_->DropGeneralChanges();
}

bool TMetroClass::SetupBusy() const { return setup_ && setup_->Busy(); }

void TMetroClass::RetranslateSetup() {
  if (setup_) setup_->Retranslate();
}

void TMetroClass::CloseEmbeddedList() {
  if (setup_) setup_->CloseEmbeddedList();
}

void TMetroClass::FreeSetup() { setup_.reset(); }

// Without a known newest version the label stays as it is; a version that is not newer hides it.
void TMetroClass::RefreshVersionLabel() {
  if (NewestVersion.trimmed().isEmpty() || !owner_->versionlabel) return;
  tState* state = AppState();
  const QString current = state ? MetroQ(state->VersionText) : QString();
  const bool visible = IsNewerVersion(current, NewestVersion);
  owner_->versionlabel->setVisible(visible);
  if (!visible) return;
  owner_->versionlabel->SetText(
      VersionLabelHtml(TranslatorValue("newversion", "t"), owner_->versionlabel->FontColor(), NewestVersion));
}

QWidget* TMetroClass::FindHomePanel(const QString& name) const {
  return panelMain_ ? panelMain_->findChild<QWidget*>(name) : nullptr;
}

// The size is in pixels at 96 dpi and is rounded after scaling: 12 at 144 ppi gives 18.
void TMetroClass::BuildNews(int size) {
  std::vector<THomeRow> rows;
  const double scale = owner_->PixelsPerInch() / 96.0;
  const int px = static_cast<int>(size * scale + 0.5);
  try {
    if (auto r = Rows(ldNews, "JsonGet(Data,'h') as h, JsonGet(Data,'c') as c, LastModifiedDate as d",
                      " order by LastModifiedDate desc limit 12")) {
      const TTextContext text = DesktopTextContext();
      for (int i = 1; i <= r->RowCount(); ++i) {
        // The date is in milliseconds here, whereas the chat's "h" holds seconds.
        const QDate date = QDateTime::fromMSecsSinceEpoch(r->GetAsInt64(i, r->FieldIndex("d"))).date();
        rows.push_back({MetroQ(DateToLangText({}, date, text)), MetroQ(r->GetU(i, "h")), MetroQ(r->GetU(i, "c"))});
      }
    }
  } catch (const std::exception&) {
    // Drops rows already read, so a failure gives an empty page instead of half a list.
    rows.clear();
  }
  const TUlvekColors theme = MetroTheme();
  NewsHtml = BuildNewsHtml(rows, px, theme.FontHeader, theme.vtSearchFont);
  if (owner_->mtr_news) owner_->mtr_news->LoadFromString(NewsHtml);
}

// Works like BuildNews but reads up to 500 messages, newest first, and shows date and time.
void TMetroClass::BuildChat(int size) {
  std::vector<THomeRow> rows;
  const double scale = owner_->PixelsPerInch() / 96.0;
  const int px = static_cast<int>(size * scale + 0.5);
  try {
    if (auto r = Rows(ldChat, "JsonGet(Data,'t') as t, JsonGet(Data,'u') as u, JsonGet(Data,'h') as h",
                      " order by LastModifiedDate desc limit 500")) {
      const TTextContext text = DesktopTextContext();
      for (int i = 1; i <= r->RowCount(); ++i) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(r->GetAsInt64(i, r->FieldIndex("h")));
        rows.push_back({MetroQ(DateTimeToLangText({}, when, text)), MetroQ(r->GetU(i, "u")), MetroQ(r->GetU(i, "t"))});
      }
    }
  } catch (const std::exception&) {
    rows.clear();
  }
  const TUlvekColors theme = MetroTheme();
  ChatHtml = BuildChatHtml(rows, px, theme.FontHeader, theme.vtSearchFont);
  if (owner_->mtr_chat) {
    owner_->mtr_chat->LoadFromString(ChatHtml);
    // Set after loading, because the maximum depends on the loaded page; the view then shows its
    // end.
    if (QScrollBar* bar = owner_->mtr_chat->verticalScrollBar()) bar->setValue(bar->maximum());
  }
}

// Entry i of variants belongs to entry i of controls, so both lists must grow together. Only
// direct child widgets of the panels are taken; the file tiles follow in a pass of their own with
// variant 1.
void TMetroClass::ThemeHome() {
  const TUlvekColors theme = MetroTheme();
  std::vector<QObject*> controls;
  std::vector<int> variants;
  auto add = [&](QWidget* parent, int variant) {
    if (!parent) return;
    for (QObject* child : parent->children())
      if (child->isWidgetType()) {
        controls.push_back(child);
        variants.push_back(variant);
      }
  };
  add(panelMain_, 2);
  add(owner_->PanelLeft, 0);
  add(owner_->PanelMainMiddle1, 2);
  add(owner_->PanelMainMiddle2, 2);
  ApplyThemeToControls(theme, controls, variants);
  controls.clear();
  variants.clear();
  for (TUlvekHTMLPanel* tile : files_->Tiles()) {
    controls.push_back(tile);
    variants.push_back(1);
  }
  ApplyThemeToControls(theme, controls, variants);
  // The passes above theme the children, so these panels get their own background here.
  if (owner_->PanelMainFiles) owner_->PanelMainFiles->SetColor(theme.Form);
  if (owner_->PanelSetup) owner_->PanelSetup->SetColor(theme.Form);
  if (owner_->PanelMain) owner_->PanelMain->SetColor(theme.GroupBox);
}

}  // namespace ulvek
