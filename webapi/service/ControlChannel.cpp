/*
 * Carries one request and its answer per connection over a Unix stream socket, as length-prefixed
 * JSON frames, for both the service and its clients. Start binds the socket and launches a thread
 * in Serve, which polls the listening socket and a wake pipe and passes accepted connections to
 * Answer. Answer checks the peer's credentials before it reads anything, then calls the handler,
 * which so runs on the channel's own thread. SendControlRequest is the client's half, built on the
 * same frame helpers; an unreachable service, a late answer and an empty response look alike to
 * its caller.
 */
#include "webapi/service/ControlChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekLog.h"
#include "data/text/JsonDepth.h"
#include "platform/SocketPath.h"
#include "webapi/service/ServiceNames.h"

namespace ulvek {
namespace {

using TChannelClock = std::chrono::steady_clock;

// Not below 0, since poll takes a negative timeout as waiting without end.
int MsLeft(TChannelClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TChannelClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly n bytes before the deadline.
bool ReadAll(int fd, char* buffer, size_t n, TChannelClock::time_point deadline) {
  size_t got = 0;
  // The remaining time is worked out anew in each round, so the deadline holds for the n bytes
  // together and not for each chunk.
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t r = ::recv(fd, buffer + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
  size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE would by
    // default end the process.
    const ssize_t w = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    sent += static_cast<size_t>(w);
  }
  return true;
}

bool SendFrame(int fd, const std::string& body) {
  const uint32_t length = htonl(static_cast<uint32_t>(body.size()));
  return WriteAll(fd, reinterpret_cast<const char*>(&length), 4) && WriteAll(fd, body.data(), body.size());
}

// A frame's body; nullopt when it is too long, incomplete or late.
bool ReadFrame(int fd, std::string& body, TChannelClock::time_point deadline) {
  uint32_t length = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&length), 4, deadline)) return false;
  length = ntohl(length);
  if (length > kControlMessageLimit) return false;
  body.assign(length, '\0');
  return length == 0 || ReadAll(fd, body.data(), length, deadline);
}

// The text value of a frame's JSON object; false when it has none.
bool FrameText(const std::string& body, const char* name, std::string& text) {
  const auto doc = ParseJson<nlohmann::json>(body, nullptr, false);
  if (!doc.is_object()) return false;
  const auto it = doc.find(name);
  if (it == doc.end() || !it->is_string()) return false;
  text = it->get<std::string>();
  return true;
}

// The address of a socket's path; a path too long for it through its
// folder's descriptor (TSocketPath).
class TSocketAddress {
 public:
  explicit TSocketAddress(const QString& path) : path_(path) {
    if (!path_.Ok()) return;
    const QByteArray p = QFile::encodeName(path_.Path());
    address_.sun_family = AF_UNIX;
    // Relies on Ok() meaning that the path fits sun_path; the zeroed rest of address_ ends the
    // string.
    std::memcpy(address_.sun_path, p.constData(), static_cast<size_t>(p.size()));
  }
  bool Ok() const { return path_.Ok(); }
  sockaddr* Address() { return reinterpret_cast<sockaddr*>(&address_); }
  const char* Path() const { return address_.sun_path; }

 private:
  TSocketPath path_;
  sockaddr_un address_{};
};

}  // namespace

TControlServer::~TControlServer() { Stop(); }

bool TControlServer::PeerAllowed(uid_t uid, gid_t gid) const {
  if (uid == 0 || uid == ::geteuid()) return true;
  if (!GroupMembers) return false;
  const gid_t own = ::getegid();
  if (gid == own) return true;
  // a member of the service's group through a supplementary group
  const passwd* pw = ::getpwuid(uid);
  if (!pw) return false;
  // 64 is a first guess: when it is too small, getgrouplist fails and puts the needed number in
  // count, so the second call has room.
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == own) return true;
  return false;
}

// GroupMembers and OnRefused have to be set before this call, because the new thread reads them
// without a lock; Mode is read here.
bool TControlServer::Start(const QString& path, THandler handler) {
  Stop();
  TSocketAddress address(path);
  if (!address.Ok()) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(address.Path());
  // created with no rights for others; the mode below opens it as far as it should be
  const mode_t previous = ::umask(0177);
  // bind gives the socket file 0777 & ~0177 = 0600. The umask counts for the whole process, so it
  // is put back at once.
  const bool bound = ::bind(fd, address.Address(), sizeof(sockaddr_un)) == 0;
  ::umask(previous);
  // Nobody can connect before listen, and by then the mode is set. The pipe comes last, which
  // leaves only fd to close on failure.
  if (!bound || ::chmod(address.Path(), Mode) != 0 || ::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// Wakes the thread and joins it before closing the descriptors it polls; a request in progress is
// finished first. Called from the handler, it would make the thread join itself. A second call
// finds fd_ at -1 and does nothing.
void TControlServer::Stop() {
  if (fd_ < 0) return;
  const char stop = 1;
  [[maybe_unused]] const ssize_t w = ::write(wake_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  fd_ = -1;
  wake_[0] = wake_[1] = -1;
  QFile::remove(path_);
}

void TControlServer::Serve() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(p, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so a stop wins over waiting connections.
    if (ready < 0 || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    try {
      Answer(client);
    } catch (const std::exception& e) {
      TUlvekLog::Family().Add(sllError, std::string("control channel: ") + e.what());
    }
    ::close(client);
  }
}

void TControlServer::Answer(int client) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !PeerAllowed(peer.uid, peer.gid)) {
    if (OnRefused) OnRefused(peer.uid, peer.gid);
    return;
  }
  std::string body, request;
  // One thread serves all clients, so one that connects and sends nothing holds up the others for
  // at most 5 seconds.
  if (!ReadFrame(client, body, TChannelClock::now() + std::chrono::milliseconds(kControlWaitMs))) return;
  // a message that is no JSON object with a request gets an empty answer
  std::string answer;
  if (FrameText(body, "request", request) && handler_) answer = handler_(request);
  // Bytes that are not valid UTF-8 are replaced, as dump would otherwise throw on them.
  SendFrame(client,
            nlohmann::json{{"response", answer}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string SendControlRequest(const QString& path, const std::string& request, int connectMs, int answerMs) {
  TSocketAddress address(path);
  if (!address.Ok()) return {};
  const auto connectDeadline = TChannelClock::now() + std::chrono::milliseconds(connectMs);
  int fd = -1;
  // the service may be starting: the socket may come within the wait
  for (;;) {
    // Each attempt takes a new socket, because POSIX leaves a socket's state unspecified after a
    // failed connect.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (::connect(fd, address.Address(), sizeof(sockaddr_un)) == 0) break;
    ::close(fd);
    fd = -1;
    if (MsLeft(connectDeadline) <= 0) return {};
    // With connectMs 120 the pauses are about 50, 50 and 20 ms, followed by a last attempt; with 0
    // there is a single attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, MsLeft(connectDeadline))));
  }
  std::string answer;
  const std::string body =
      nlohmann::json{{"request", request}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string reply;
  if (SendFrame(fd, body) && ReadFrame(fd, reply, TChannelClock::now() + std::chrono::milliseconds(answerMs)))
    FrameText(reply, "response", answer);
  ::close(fd);
  return answer;
}

// The result is sent as the text of "request", so this object travels as an escaped string inside
// the frame's object.
std::string ServiceCommandRequest(const std::string& command, const std::string& data) {
  return nlohmann::json{{"command", command}, {"data", data}}.dump(-1, ' ', false,
                                                                   nlohmann::json::error_handler_t::replace);
}

std::string SendServiceCommand(const std::string& command, const std::string& data, int clone, int connectMs,
                               int answerMs) {
  const QString name = ServiceNameOf(clone, TServiceNameKind::snChannel);
  const QStringList folders = ServiceRuntimeFolders();
  QString path;
  for (const QString& folder : folders)
    if (QFileInfo::exists(folder + name)) {
      path = folder + name;
      break;
    }
  // No socket yet: the first folder's path is tried all the same, so a service that is just
  // starting can still be reached within connectMs.
  if (path.isEmpty()) path = folders.value(0) + name;
  return SendControlRequest(path, ServiceCommandRequest(command, data), connectMs, answerMs);
}

}  // namespace ulvek
