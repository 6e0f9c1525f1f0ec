#pragma once
// The service's control channel: a Unix stream socket in the service's
// runtime folder, named after the instance's channel name. A message is a
// 4-byte length (network order) and a UTF-8 JSON object, {"request": text}
// from the client, {"response": text} from the service.
//
// The service reads the peer's credentials on every connection and serves
// only root, its own account and members of its group (a user's service: its
// own user only); anyone else is disconnected without an answer. It serves
// one request at a time on its own thread.

#include <sys/types.h>

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ulvek {

// The longest message either end accepts.
inline constexpr size_t kControlMessageLimit = 4u << 20;
inline constexpr int kControlWaitMs = 5000;

class TControlServer {
 public:
  using THandler = std::function<std::string(const std::string& request)>;
  using TRefusal = std::function<void(uid_t uid, gid_t gid)>;

  TControlServer() = default;
  TControlServer(const TControlServer&) = delete;
  TControlServer& operator=(const TControlServer&) = delete;
  ~TControlServer();

  // The peer check: with groupMembers (the system's service) the service's
  // group counts as well.
  bool GroupMembers = false;
  // The socket's permission bits (0600 a user's, 0660 the system's).
  unsigned Mode = 0600;
  // Told of every refused peer.
  TRefusal OnRefused;

  // Listens on path (an old socket there is replaced); false when it cannot.
  bool Start(const QString& path, THandler handler);
  void Stop();
  bool Running() const { return fd_ >= 0; }
  QString Path() const { return path_; }

  // Whether a peer of these credentials is served.
  bool PeerAllowed(uid_t uid, gid_t gid) const;

 private:
  void Serve();
  void Answer(int client);

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  QString path_;
  THandler handler_;
  std::thread thread_;
};

// Sends a request to the channel at path and waits for the answer; empty
// when the channel cannot be reached within connectMs or the answer does not
// come within answerMs.
std::string SendControlRequest(const QString& path, const std::string& request, int connectMs = kControlWaitMs,
                               int answerMs = kControlWaitMs);

// The request of a command: {"command": command, "data": data}.
std::string ServiceCommandRequest(const std::string& command, const std::string& data);

// Sends a command to the running instance (clone 0: the main one): the
// channel is looked for in the runtime folders; the answer, empty when none
// came.
std::string SendServiceCommand(const std::string& command, const std::string& data, int clone = 0,
                               int connectMs = kControlWaitMs, int answerMs = kControlWaitMs);

}  // namespace ulvek
