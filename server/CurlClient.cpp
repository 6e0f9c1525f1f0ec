/*
 * Sends HTTP requests over one reusable libcurl handle and reports the outcome as a result object
 * rather than by exceptions. Open must come before Post or Get, which both end in Transfer. While
 * curl_easy_perform runs, libcurl calls back for header lines, body blocks and progress, and these
 * callbacks share one TTransfer on Transfer's stack. The flags they leave there then correct the
 * error kind derived from the libcurl code.
 */
#include "server/CurlClient.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace ulvek {
namespace {

// Clients may be constructed on several threads, so call_once makes libcurl's process-wide set-up
// run a single time.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The pointers refer to Transfer's locals and arguments and to the client's members, so the struct
// is valid only during that call.
struct TTransfer {
  THttpResult* Result = nullptr;
  const std::function<bool()>* Abort = nullptr;
  const TClientOptions* Options = nullptr;
  std::function<void(int64_t, int64_t)>* Progress = nullptr;
  std::chrono::steady_clock::time_point LastActivity;
  // Real counts start at 0, so -1 makes the first progress report count as activity.
  curl_off_t LastDown = -1, LastUp = -1;
  bool Stalled = false;
  bool TooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t len = size * n;
  // Checked before appending, so Body does not grow past MaxAnswer. Returning 0 for a non-empty
  // block makes libcurl stop with CURLE_WRITE_ERROR.
  if (t->Result->Body.size() + len > t->Options->MaxAnswer) {
    t->TooLarge = true;
    return 0;  // ends the transfer
  }
  t->Result->Body.append(data, len);
  return len;
}

// Gets one header line per call. Names are compared in lower case because HTTP header names ignore
// case: "Content-Encoding: gzip" with its line end leaves gzip in ContentEncoding.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t len = size * n;
  std::string line(data, len);
  if (line.rfind("HTTP/", 0) == 0) t->Result->Headers.clear();  // a new status line (after 100 Continue)
  t->Result->Headers += line;
  static constexpr char kName[] = "content-encoding:";
  if (line.size() > sizeof(kName) - 1) {
    bool match = true;
    for (size_t i = 0; i < sizeof(kName) - 1 && match; ++i)
      match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    if (match) {
      std::string v = line.substr(sizeof(kName) - 1);
      const auto b = v.find_first_not_of(" \t");
      const auto e = v.find_last_not_of(" \t\r\n");
      t->Result->ContentEncoding = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
    }
  }
  return len;
}

// libcurl calls this regularly even when no data moves, which lets it notice both an abort and a
// stall. A change in either direction restarts the stall clock, so a long upload is not cut off
// for want of an answer. A non-zero return ends the transfer.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<TTransfer*>(user);
  if (t->Abort && *t->Abort && (*t->Abort)()) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (dlnow != t->LastDown || ulnow != t->LastUp) {
    t->LastDown = dlnow;
    t->LastUp = ulnow;
    t->LastActivity = now;
    if (t->Progress && *t->Progress && dlnow > 0) (*t->Progress)(dlnow, dltotal);
  } else if (now - t->LastActivity > std::chrono::milliseconds(t->Options->StallTimeoutMs)) {
    t->Stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

TClientErrorKind ClientErrorKindOf(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK: return ceNone;
    // cannot connect (WinHTTP 12029) or the name of the server or proxy is unknown
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ceNoConnection;
    // time-outs (12002), broken or missing answers (12152), resets and aborted
    // connections (12030), a handle in a bad state (12019)
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return ceTransient;
    case CURLE_ABORTED_BY_CALLBACK: return ceCancelled;
    // OnBody returning 0 is what leads here, hence the size limit.
    case CURLE_WRITE_ERROR: return ceTooLarge;
    default: return ceOther;
  }
}

TCurlClient::TCurlClient() { GlobalInit(); }
TCurlClient::~TCurlClient() { Close(); }

void TCurlClient::Close() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  // Cleared so that a second Close, or the destructor after it, does nothing.
  handle_ = nullptr;
}

bool TCurlClient::Open(const TClientOptions& options, std::string& error) {
  // Kept as a copy because Post needs BaseURL, and the callbacks need MaxAnswer and
  // StallTimeoutMs, long after Open returns.
  options_ = options;
  if (!handle_) handle_ = curl_easy_init();
  if (!handle_) {
    error = "curl_easy_init failed";
    return false;
  }
  CURL* h = static_cast<CURL*>(handle_);
  // Drops the options of an earlier Open but keeps the handle's live connections.
  curl_easy_reset(h);
  // Without this libcurl may use signals for time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeoutMs));
  // Certificates are checked against the system store, or the extra authority file.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.CAFile.empty() && curl_easy_setopt(h, CURLOPT_CAINFO, options.CAFile.c_str()) != CURLE_OK) {
    error = "CA file not accepted";
    return false;
  }
  if (!options.Proxy.empty()) {
    if (curl_easy_setopt(h, CURLOPT_PROXY, options.Proxy.c_str()) != CURLE_OK) {
      error = "proxy not accepted";
      return false;
    }
    if (!options.ProxyUserPwd.empty()) curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, options.ProxyUserPwd.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment unless the settings chose it
  }
  // Get takes whole addresses, so other schemes that libcurl knows, such as file, are refused
  // here.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  return true;
}

THttpResult TCurlClient::Post(const std::string& path, const std::vector<std::string>& headers, const std::string& body,
                              const std::function<bool()>& abort) {
  return Transfer(options_.BaseURL + path, headers, &body, abort);
}

THttpResult TCurlClient::Get(const std::string& url, const std::function<bool()>& abort) {
  return Transfer(url, {}, nullptr, abort);
}

// An HTTP error status is not a client error: a 404 returns with ErrorKind ceNone and Status 404.
// ErrorKind tells only whether an answer arrived whole.
THttpResult TCurlClient::Transfer(const std::string& url, const std::vector<std::string>& headers,
                                  const std::string* body, const std::function<bool()>& abort) {
  THttpResult result;
  if (!handle_) {
    result.ErrorKind = ceOther;
    result.Error = "no client";
    return result;
  }
  CURL* h = static_cast<CURL*>(handle_);
  TTransfer t;
  t.Result = &result;
  t.Abort = &abort;
  t.Options = &options_;
  t.Progress = &OnDownloadProgress;
  t.LastActivity = std::chrono::steady_clock::now();
  curl_slist* list = nullptr;
  for (const auto& hd : headers) list = curl_slist_append(list, hd.c_str());
  // An empty "Expect:" removes the header libcurl may add to larger POSTs, which would make it
  // wait for 100 Continue before sending the body.
  list = curl_slist_append(list, "Expect:");
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so body must live until the transfer ends. The explicit
    // size lets a body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    // Options stay on the handle between calls, so a GET after a POST has to switch the method
    // back.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // Progress calls are off by default; without this line neither the abort flag nor the stall
  // time-out would work.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  const CURLcode code = curl_easy_perform(h);
  // The handle outlives this call, so it must let go of the header list and the error buffer
  // before they disappear.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);
  result.CurlCode = code;
  if (code == CURLE_OK) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.Status);
    return result;
  }
  result.ErrorKind = ClientErrorKindOf(code);
  // A stall ends through the progress callback, so its code alone would read as ceCancelled; the
  // flag makes it an error that may be retried.
  if (t.Stalled) result.ErrorKind = ceTransient;  // no byte for the receive time-out: as a time-out
  if (t.TooLarge) result.ErrorKind = ceTooLarge;
  result.Error = std::string(curl_easy_strerror(code)) + (errbuf[0] ? std::string(": ") + errbuf : std::string());
  if (t.Stalled) result.Error = "receive time-out";
  if (t.TooLarge) result.Error = "answer too large";
  // A partial answer is dropped so that it cannot be taken for a whole one.
  result.Status = 0;
  result.Body.clear();
  return result;
}

}  // namespace ulvek
