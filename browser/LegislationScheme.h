#pragma once
// How legislation pages reach their view: prepared documents are served
// through the program's own URL scheme ("ulvek:doc/<key>/..."), and the files
// of the legislation folder through "ulvek:file/<name>". No file:// address
// is ever loaded: the pages' requests are limited to the program's scheme,
// http, https, data and about.

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace ulvek {

inline constexpr const char* LegislationSchemeName = "ulvek";

// Registers the scheme; must run before the application object exists.
void RegisterLegislationScheme();

// The web views' proxy: the program's settings ("useproxy" and the rest),
// else the system's. Set before a profile is made.
void ApplyWebViewProxy();
// A profile of the web views that keeps nothing on disk, with that proxy.
QWebEngineProfile* NewWebViewProfile();

// The profile of the legislation pages (no storage on disk), made on first
// use with the scheme's handler, the request filter and the proxy.
QWebEngineProfile* LegislationProfile();

// The prepared documents the scheme answers, by key.
class TLegislationDocuments {
 public:
  // A new key for a page.
  static QString NewKey();
  static void Put(const QString& key, const QString& html);
  static QByteArray Get(const QString& key);
  static void Remove(const QString& key);
  // The address under which a page's document is served.
  static QUrl DocumentUrl(const QString& key, const QString& name);
};

// True for the addresses a legislation page may request.
bool IsAllowedLegislationScheme(const QString& scheme);

}  // namespace ulvek
