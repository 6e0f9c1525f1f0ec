#pragma once
// What the data module needs of windows and servers that live in other parts
// of the program: the splash window, the colour theme and fonts, the local
// web server, the shared edit popup menu and the main window's close
// handler. Each is a small interface or hook whose default does nothing; the
// program block connects the real ones when they exist.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "data/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TAllData;

// The splash window shown while the data module starts.
class ISplashWindow {
 public:
  virtual ~ISplashWindow() = default;
  // Sets the caption of its label InitLbl.
  virtual void SetInitText(const QString& text) = 0;
  // Where the first synchronisation posts its progress.
  virtual TMessageTargetPtr Target() = 0;
  // Hidden before a start-up error is shown.
  virtual void Hide() = 0;
};

// The local web server of HTML mode.
class ILocalWebServer {
 public:
  virtual ~ILocalWebServer() = default;  // stops the server
  virtual void SetPort(const RawUTF8& port) = 0;
  virtual RawUTF8 Port() const = 0;
  virtual bool Start() = 0;  // on its port
  virtual bool Running() const = 0;
  // The next request works with fresh data.
  virtual void MarkDataChanged() = 0;
};

// Until the web API exists: keeps its port, never runs.
class TIdleWebServer : public ILocalWebServer {
 public:
  void SetPort(const RawUTF8& port) override { port_ = port; }
  RawUTF8 Port() const override { return port_; }
  bool Start() override { return false; }
  bool Running() const override { return false; }
  void MarkDataChanged() override {}

 private:
  RawUTF8 port_;
};

// What the appearance of a colour theme consists of.
struct TAppearance {
  int Theme = 0;         // the colour theme loaded (0 or 1)
  QString IconResource;  // "MAINICON" or "Z_APP_ICON" + the theme number
  QStringList Fonts;     // the zipped font resources to register
};

struct TDataModuleSeams {
  // The splash window; none when there is no splash window.
  std::function<ISplashWindow*()> Splash;
  // Makes the local web server object (not started); none: TIdleWebServer.
  std::function<std::unique_ptr<ILocalWebServer>()> CreateWebServer;
  // Loads and applies a theme, the icon and the fonts (the toolkit).
  std::function<void(const TAppearance&)> ApplyAppearance;
  // True when the font is installed on this machine.
  std::function<bool(const QString& family)> FontInstalled;
  // The captions of the edit menu's two translate items changed.
  std::function<void(const QString& translate, const QString& addTranslated)> TranslateCaptionsChanged;
  // Removes the main window's close query handler (TerminateApplication).
  std::function<void()> RemoveCloseQuery;
  // The data-set registry exists and no update thread runs yet: the higher
  // layers connect their hooks (the reactions to changed rows).
  std::function<void(TAllData&)> DataRegistryCreated;
};

}  // namespace ulvek
