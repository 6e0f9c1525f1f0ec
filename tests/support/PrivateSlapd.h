/*
 * Runs a throwaway directory server as a child process. Start fills in the LDIF template, writes
 * slapd.conf, loads the database with slapadd and only then launches slapd, moving to another port
 * when it does not answer. All files lie in one temporary folder that lasts as long as the object.
 * Start also sets the address and session name, so Connection is usable only after it has returned
 * true; when it returns false, Error tells why.
 */
#pragma once
// A private OpenLDAP server for the tests of directory accounts: slapd on a
// free loopback port, in a folder of its own, loaded from the LDIF of the
// repository (tests/data/ldap/directory.ldif) with the test session's login
// name as one of its accounts. With StartTLS it serves a certificate made by
// the fixture (its authority file is CACertFile()); without, plain LDAP on
// loopback. Start() fails with a message naming what is missing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/DirectorySearch.h"
#include "platform/DomainUser.h"

namespace ulvek::test {

class TPrivateSlapd {
 public:
  // These must agree with directory.ldif: its entries have to lie under kBase, and kReader has to
  // be one of them. The passwords need no such care, since Start writes them into the LDIF.
  static constexpr const char* kBase = "dc=alpha,dc=beta";
  static constexpr const char* kReader = "cn=reader,dc=alpha,dc=beta";
  static constexpr const char* kReaderPassword = "Reader-Pass-2026";
  static constexpr const char* kSessionPassword = "Session-Pass-2026";

  // fixtureDir: the folder of directory.ldif. extraEntries: more LDIF
  // entries appended (the benchmark's users).
  explicit TPrivateSlapd(std::string fixtureDir, bool startTls, std::string extraEntries = {})
      : fixtureDir_(std::move(fixtureDir)), startTls_(startTls), extra_(std::move(extraEntries)) {}
  // The body runs before the members are destroyed, so slapd is stopped before QTemporaryDir
  // removes the folder its database is in.
  ~TPrivateSlapd() { Stop(); }

  // Loads the directory and starts the server; false with Error() when not.
  bool Start() {
    const QString slapd = Tool("slapd"), slapadd = Tool("slapadd");
    if (slapd.isEmpty() || slapadd.isEmpty())
      return Fail("slapd is not installed: the directory tests need the Debian packages slapd and ldap-utils "
                  "(tools/install-deps.sh)");
    if (!dir_.isValid()) return Fail("no temporary folder for slapd");
    const QString ldifPath = QString::fromStdString(fixtureDir_) + "/directory.ldif";
    QFile ldif(ldifPath);
    if (!ldif.open(QIODevice::ReadOnly)) return Fail("fixture missing: " + ldifPath.toStdString());
    TDomainUser session;
    if (!ReadCurrentDomainUser(session) || session.User.isEmpty()) return Fail("the session's login name is unknown");
    sessionUser_ = session.User.toStdString();
    QByteArray entries = ldif.readAll();
    entries.replace("@SESSION@", QByteArray::fromStdString(sessionUser_))
        .replace("@READER_PASSWORD@", kReaderPassword)
        .replace("@SESSION_PASSWORD@", kSessionPassword);
    // LDIF entries are separated by a blank line, which this newline makes when the fixture ends
    // with a newline of its own. The extra entries come after the replacing, so placeholders in
    // them stay as they are.
    entries += "\n" + QByteArray::fromStdString(extra_);
    const QString root = dir_.path();
    if (!Write(root + "/directory.ldif", entries) || !QDir().mkpath(root + "/db"))
      return Fail("cannot write the directory's files");
    // MakeCertificate has already set the error text, so it is passed on without another Fail.
    if (startTls_ && !MakeCertificate()) return false;
    QByteArray conf =
        "include /etc/ldap/schema/core.schema\n"
        "include /etc/ldap/schema/cosine.schema\n"
        "include /etc/ldap/schema/inetorgperson.schema\n"
        "modulepath /usr/lib/ldap\n"
        "moduleload back_mdb\n"
        "pidfile " + root.toUtf8() + "/slapd.pid\n";
    if (startTls_)
      conf += "TLSCertificateFile " + root.toUtf8() + "/cert.pem\nTLSCertificateKeyFile " + root.toUtf8() +
              "/key.pem\n";
    // Settings before the database line are global and those after it belong to that database, so
    // the TLS lines must come first. The maxsize is in bytes: 200 * 1024 * 1024 = 209715200. slapd
    // takes the first access rule that matches the target, so the userPassword rule has to stand
    // above the general one, or every signed-in user could read the passwords.
    conf += "sizelimit unlimited\n"
            "database mdb\n"
            "maxsize 209715200\n"
            "suffix \"" + QByteArray(kBase) + "\"\n"
            "directory " + root.toUtf8() + "/db\n"
            // nothing for anonymous clients but the bind itself
            "access to attrs=userPassword by self write by anonymous auth by * none\n"
            "access to * by users read by * none\n";
    if (!Write(root + "/slapd.conf", conf)) return Fail("cannot write slapd.conf");
    QProcess load;
    // The load works on the database files directly, so it has to finish before slapd opens them.
    load.start(slapadd, {"-q", "-f", root + "/slapd.conf", "-l", root + "/directory.ldif"});
    if (!load.waitForFinished(120000) || load.exitCode() != 0)
      return Fail("slapadd refused the directory: " + load.readAllStandardError().toStdString());
    // FreePort lets go of its port before slapd binds it, so another process may take it in
    // between. Each attempt therefore picks a new port and rebuilds url_ from it.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      url_ = "ldap://127.0.0.1:" + std::to_string(port_);
      // With -d, even at level 0, slapd stays in the foreground. Otherwise it would detach, and
      // server_ could neither watch nor stop it.
      server_.start(slapd, {"-f", root + "/slapd.conf", "-h", QString::fromStdString(url_ + "/"), "-d", "0"});
      if (!server_.waitForStarted(10000)) return Fail("slapd did not start");
      if (WaitListening()) return true;
      Stop();
    }
    return Fail("slapd did not listen: " + server_.readAllStandardError().toStdString());
  }

  void Stop() {
    // Makes a repeated call, or one before Start, harmless.
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }

  // The connection the program uses: the reader account over StartTLS (or
  // plain on loopback), the whole organisation as its base.
  TDirectoryConnection Connection() const {
    TDirectoryConnection c;
    c.Url = url_;
    c.StartTLS = startTls_;
    c.Base = kBase;
    c.BindName = kReader;
    c.BindPassword = kReaderPassword;
    // The path is given only with StartTLS, as cert.pem is not made otherwise.
    c.CACertFile = startTls_ ? CACertFile() : std::string();
    c.TimeoutMs = 10000;
    return c;
  }

  std::string Url() const { return url_; }
  int Port() const { return port_; }
  std::string CACertFile() const { return dir_.path().toStdString() + "/cert.pem"; }
  std::string SessionUser() const { return sessionUser_; }
  std::string Error() const { return error_; }

 private:
  static QString Tool(const char* name) {
    // Given a list of folders, findExecutable searches these and not PATH, which often lacks the
    // sbin folders for ordinary users.
    return QStandardPaths::findExecutable(QLatin1String(name), {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
  }
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }
  static bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
  bool MakeCertificate() {
    const QString root = dir_.path();
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-addext",
                              "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-keyout", root + "/key.pem",
                              "-out", root + "/cert.pem"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
      return Fail("openssl could not make the test certificate: " + openssl.readAllStandardError().toStdString());
    return true;
  }
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  // A port nobody listens on now (the kernel's choice).
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 38999;
    // Binding to port 0 makes the kernel choose a port, and getsockname then tells which; 38999
    // stays as the fallback if a call fails.
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    int port = 38999;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }
  bool WaitListening() {
    // 200 tries with 50 ms between them wait about 10 s. A started process may not be listening
    // yet, so only an accepted connection counts as up.
    for (int i = 0; i < 200; ++i) {
      if (server_.state() == QProcess::NotRunning) return false;
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = Loopback(port_);
      const bool up = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (s >= 0) ::close(s);
      if (up) return true;
      QThread::msleep(50);
    }
    return false;
  }

  std::string fixtureDir_;
  bool startTls_;
  std::string extra_;
  QTemporaryDir dir_;
  QProcess server_;
  int port_ = 0;
  std::string url_, sessionUser_, error_;
};

}  // namespace ulvek::test
