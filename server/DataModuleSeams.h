#pragma once
// What the data module needs of windows and servers that live in other parts
// of the program: the splash window, the colour theme and fonts, the local
// web server, the shared edit popup menu and the main window's close
// handler. Each is a small interface in the seam registry whose null object
// does nothing; the program block connects the real ones when they exist.

#include <QString>
#include <QStringList>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "platform/Seams.h"

namespace ulvek {

class TAllData;

// The splash window shown while the data module starts.
class ISplashWindow {
 public:
  static constexpr const char* kSeamName = "SplashWindow";
  class TNull;
  virtual ~ISplashWindow() = default;
  // Sets the caption of its label InitLbl.
  virtual void SetInitText(const QString& text) = 0;
  // Where the first synchronisation posts its progress.
  virtual TMessageTargetPtr Target() = 0;
  // Hidden before a start-up error is shown.
  virtual void Hide() = 0;
};
// No splash window: no text, no target.
class ISplashWindow::TNull final : public ISplashWindow {
 public:
  void SetInitText(const QString& text) override;
  TMessageTargetPtr Target() override { return nullptr; }
  void Hide() override {}
};

// The local web server of HTML mode.
class ILocalWebServer {
 public:
  virtual ~ILocalWebServer() = default;  // stops the server
  virtual void SetPort(const RawUTF8& port) = 0;
  virtual RawUTF8 Port() const = 0;
  virtual bool Start() = 0;  // on its port
  virtual void Stop() = 0;   // harmless when stopped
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
  void Stop() override {}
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

// Makes the local web server object (not started).
class ILocalWebServerFactory {
 public:
  static constexpr const char* kSeamName = "LocalWebServerFactory";
  class TNull;
  virtual ~ILocalWebServerFactory() = default;
  virtual std::unique_ptr<ILocalWebServer> CreateWebServer() = 0;
};
class ILocalWebServerFactory::TNull final : public ILocalWebServerFactory {
 public:
  std::unique_ptr<ILocalWebServer> CreateWebServer() override;  // a TIdleWebServer
};

// The colour theme and fonts (the toolkit).
class IAppearance {
 public:
  static constexpr const char* kSeamName = "Appearance";
  class TNull;
  virtual ~IAppearance() = default;
  // Loads and applies a theme, the icon and the fonts.
  virtual void ApplyAppearance(const TAppearance& appearance) = 0;
  // True when the font is installed on this machine.
  virtual bool FontInstalled(const QString& family) = 0;
};
class IAppearance::TNull final : public IAppearance {
 public:
  void ApplyAppearance(const TAppearance& appearance) override;
  bool FontInstalled(const QString& family) override;  // false
};

// The captions of the edit menu's two translate items changed.
class IEditMenuCaptions {
 public:
  static constexpr const char* kSeamName = "EditMenuCaptions";
  class TNull;
  virtual ~IEditMenuCaptions() = default;
  virtual void TranslateCaptionsChanged(const QString& translate, const QString& addTranslated) = 0;
};
class IEditMenuCaptions::TNull final : public IEditMenuCaptions {
 public:
  void TranslateCaptionsChanged(const QString& translate, const QString& addTranslated) override;
};

// Removes the main window's close query handler (TerminateApplication).
class IMainWindowClose {
 public:
  static constexpr const char* kSeamName = "MainWindowClose";
  class TNull;
  virtual ~IMainWindowClose() = default;
  virtual void RemoveCloseQuery() = 0;
};
class IMainWindowClose::TNull final : public IMainWindowClose {
 public:
  void RemoveCloseQuery() override;
};

// The data-set registry exists and no update thread runs yet: the higher
// layers connect what they hang on it (the reactions to changed rows).
class IDataRegistryListener {
 public:
  static constexpr const char* kSeamName = "DataRegistryListener";
  class TNull;
  virtual ~IDataRegistryListener() = default;
  virtual void DataRegistryCreated(TAllData& allData) = 0;
};
class IDataRegistryListener::TNull final : public IDataRegistryListener {
 public:
  void DataRegistryCreated(TAllData& allData) override;
};

}  // namespace ulvek
