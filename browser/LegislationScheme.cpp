/*
 * Answers requests for legislation pages from memory and from one folder, and builds the web
 * profiles that send them. The scheme is registered first; a page then gets a key, its HTML is
 * stored under that key, and the address built from it leads the request handler back to the same
 * entry. Names that match no stored document are looked up beside the "c2" file. The documents sit
 * in one table behind a mutex, and a separate filter blocks requests by scheme.
 */
#include "browser/LegislationScheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QNetworkProxy>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <atomic>

#include "modules/legislation/LegislationProxy.h"
#include "modules/legislation/LegislationRows.h"
#include "server/FileTransfer.h"

namespace ulvek {
namespace {

// Guards the table returned by Documents(), which takes no lock itself. The mutex is not
// recursive, so Put, Get and Remove must not call each other while holding it.
QMutex documentsMutex;
QHash<QString, QByteArray>& Documents() {
  static QHash<QString, QByteArray> documents;
  return documents;
}

class TSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    // "doc/<key>/page-<n>.html" is the page's document; any other plain name
    // under "doc/<key>/" (a relative address of the document) or "file/"
    // is a file of the legislation folder, never a path
    const QStringList parts = job->requestUrl().path().split('/');
    if (parts.size() == 3 && parts[0] == "doc" && parts[2].startsWith("page-")) {
      const QByteArray html = TLegislationDocuments::Get(parts[1]);
      // An unknown key gives a null array, and the request goes on to the folder lookup under the
      // same name.
      if (!html.isNull()) {
        Reply(job, "text/html;charset=utf-8", html);
        return;
      }
    }
    const QString name = parts.size() == 3 && parts[0] == "doc"    ? parts[2]
                         : parts.size() == 2 && parts[0] == "file" ? parts[1]
                                                                   : QString();
    if (IsPlainFileName(name)) {
      const QString folder = QFileInfo(LegislationFilePath("c2")).absolutePath();
      QFile f(folder + '/' + name);
      // The isEmpty test matters because an empty path for "c2" would still leave a folder string
      // to join the name to, outside the legislation folder.
      if (!LegislationFilePath("c2").isEmpty() && QFileInfo(f).isFile() && f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        Reply(job, QMimeDatabase().mimeTypeForFileNameAndData(name, bytes).name().toUtf8(), bytes);
        return;
      }
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  }

 private:
  static void Reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes) {
    // The job reads the buffer after this call has returned, so the buffer lives on the heap and
    // is deleted with the job. The data goes in before open(), since QBuffer ignores setData() on
    // an open buffer.
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
  }
};

class TRequestFilter final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!IsAllowedLegislationScheme(info.requestUrl().scheme())) info.block(true);
  }
};

}  // namespace

void ApplyWebViewProxy() {
  const TLegislationProxy p = CurrentLegislationProxy();
  if (p.UseSettings && !p.Host.isEmpty()) {
    // This sets the default proxy of the whole process, not of one profile. Settings that are
    // switched on but have no host count as absent.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, p.Host, static_cast<quint16>(p.Port), p.User, p.Password));
  } else {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
  }
}

void RegisterLegislationScheme() {
  static bool done = false;
  if (done) return;
  done = true;
  QWebEngineUrlScheme scheme(LegislationSchemeName);
  // Path syntax has no host part, so the path of "ulvek:doc/7/page-1.html" starts directly at
  // "doc", as the handler's split expects.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile* NewWebViewProfile() {
  ApplyWebViewProxy();
  auto* profile = new QWebEngineProfile(QCoreApplication::instance());
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  return profile;
}

QWebEngineProfile* LegislationProfile() {
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  profile = NewWebViewProfile();
  profile->installUrlSchemeHandler(LegislationSchemeName, new TSchemeHandler(profile));
  profile->setUrlRequestInterceptor(new TRequestFilter(profile));
  return profile;
}

QString TLegislationDocuments::NewKey() {
  static std::atomic<int> next{1};
  return QString::number(next++);
}

void TLegislationDocuments::Put(const QString& key, const QString& html) {
  QMutexLocker g(&documentsMutex);
  Documents().insert(key, html.toUtf8());
}

QByteArray TLegislationDocuments::Get(const QString& key) {
  QMutexLocker g(&documentsMutex);
  return Documents().value(key);
}

void TLegislationDocuments::Remove(const QString& key) {
  QMutexLocker g(&documentsMutex);
  Documents().remove(key);
}

QUrl TLegislationDocuments::DocumentUrl(const QString& key, const QString& name) {
  // One arg() call fills all three places, so a "%20" from the encoded name is not taken for a
  // place marker: key "7" and name "2 a" give "ulvek:doc/7/page-2%20a.html".
  return QUrl(QString("%1:doc/%2/page-%3.html")
                  .arg(LegislationSchemeName, key, QString::fromLatin1(QUrl::toPercentEncoding(name))));
}

bool IsAllowedLegislationScheme(const QString& scheme) {
  const QString s = scheme.toLower();
  return s == LegislationSchemeName || s == "http" || s == "https" || s == "data" || s == "about";
}

}  // namespace ulvek
