#pragma once
// The HTTP client of one central-server thread: one libcurl handle, owned and
// used by that thread only. A waiting caller stops a transfer by setting the
// abort flag; the transfer then ends at once and the owner keeps its handle.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ulvek {

// How a client error is treated by the retry rules.
enum TClientErrorKind : uint8_t {
  ceNone = 0,
  ceTransient,     // reconnect and try again (timeouts, resets, broken answers)
  ceNoConnection,  // the server cannot be reached: no retry
  ceCancelled,     // the caller gave up
  ceTooLarge,      // the answer passed the size limit
  ceOther,         // anything else (TLS failures, bad options): no retry
};

// The kind of a libcurl result code.
TClientErrorKind ClientErrorKindOf(int curlCode);

struct TClientOptions {
  std::string BaseURL;  // scheme://host:port/ with a trailing "/"
  std::string Proxy;    // host:port, empty for none
  std::string ProxyUserPwd;
  std::string CAFile;  // an extra certificate authority file, empty for the system store
  int ConnectTimeoutMs = 30000;
  int StallTimeoutMs = 15000;  // no byte sent or received for this long ends the call
  size_t MaxAnswer = size_t(64) << 20;
};

struct THttpResult {
  long Status = 0;
  std::string Headers;  // the response header lines
  std::string Body;
  std::string ContentEncoding;
  int CurlCode = 0;
  TClientErrorKind ErrorKind = ceNone;
  std::string Error;
};

class TCurlClient {
 public:
  TCurlClient();
  ~TCurlClient();
  TCurlClient(const TCurlClient&) = delete;
  TCurlClient& operator=(const TCurlClient&) = delete;

  // Makes the handle when there is none and sets the options.
  bool Open(const TClientOptions& options, std::string& error);
  // Frees the handle and with it the connection.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // POSTs body to BaseURL + path. abort is asked during the call; true ends it.
  THttpResult Post(const std::string& path, const std::vector<std::string>& headers, const std::string& body,
                   const std::function<bool()>& abort);
  // GETs an absolute http or https address (pictures of web pages).
  THttpResult Get(const std::string& url, const std::function<bool()>& abort);
  // Called with (received, expected) bytes while an answer arrives.
  std::function<void(int64_t, int64_t)> OnDownloadProgress;

 private:
  THttpResult Transfer(const std::string& url, const std::vector<std::string>& headers, const std::string* body,
                       const std::function<bool()>& abort);
  void* handle_ = nullptr;
  TClientOptions options_;
};

}  // namespace ulvek
