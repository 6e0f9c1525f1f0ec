/*
 * Runs single HTTP requests through libcurl and makes the files and archives that the tests feed
 * to the server. Fetch translates a THttpRequest into one transfer, and two callbacks gather
 * headers and body into a THttpAnswer. Everything is inline and without shared state, so several
 * threads may call Fetch at once. TZipMaker collects entries first and lays out the whole archive
 * only when Bytes is called.
 */
#pragma once
// What the web server's tests share: a browser made of libcurl (no automatic
// decompression, no cookie jar: the tests send what a browser would), a free
// loopback port, and zip archives written by the test.

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ulvek::test {

struct THttpAnswer {
  long Status = 0;  // 0: no answer
  std::multimap<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  // A missing header and an empty one both give an empty string; HasHeader tells them apart. Of a
  // repeated header one value is returned.
  std::string Header(const std::string& lowerName) const {
    auto it = Headers.find(lowerName);
    return it == Headers.end() ? std::string() : it->second;
  }
  bool HasHeader(const std::string& lowerName) const { return Headers.count(lowerName) > 0; }
};

struct THttpRequest {
  std::string Method = "GET";
  std::vector<std::string> Headers;  // "Name: value"
  std::string Body;
  bool Insecure = false;  // TLS without checking the certificate
  std::string CaFile;
  long TimeoutMs = 20000;
  bool RawPath = false;   // the URL's path is sent exactly as written
  std::string SourceAddress;  // the local address to connect from ("127.0.0.2")
};

// May be called several times for one body, so it appends. libcurl ends the transfer with an error
// if the returned count differs from what it passed.
inline size_t CurlCollectBody(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}
// libcurl passes one header line at a time. Lines without a colon, such as the status line and the
// blank line at the end, add nothing.
inline size_t CurlCollectHeader(char* data, size_t size, size_t n, void* user) {
  auto* headers = static_cast<std::multimap<std::string, std::string>*>(user);
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) headers->clear();  // a new answer (after 100 Continue)
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    // The cast matters: tolower is undefined for negative values, which a plain char may hold.
    for (char& c : name) c = char(std::tolower((unsigned char)c));
    value.erase(0, value.find_first_not_of(" \t"));
    // If only "\r\n" is left, nothing is found, npos + 1 wraps to 0 and the value becomes empty.
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    headers->emplace(name, value);
  }
  return size * n;
}

inline THttpAnswer Fetch(const std::string& url, const THttpRequest& r = {}) {
  THttpAnswer a;
  CURL* curl = curl_easy_init();
  if (!curl) return a;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.Method.c_str());
  // CUSTOMREQUEST changes only the word sent; without NOBODY libcurl would wait for a body that
  // HEAD never brings.
  if (r.Method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!r.Body.empty() || r.Method == "POST") {
    // libcurl does not copy these bytes, so the request must live until the transfer is done. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.Body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.Body.size()));
  }
  curl_slist* headers = nullptr;
  for (const auto& h : r.Headers) headers = curl_slist_append(headers, h.c_str());
  // A name without a value removes the header, so a large body is sent without waiting for "100
  // Continue".
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlCollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.Body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CurlCollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &a.Headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, r.TimeoutMs);
  // Keeps libcurl from using signals for timeouts, which is needed because tests call this from
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy overrides the environment's proxy variables, so loopback requests go straight
  // to the server.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (r.RawPath) curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (!r.SourceAddress.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, r.SourceAddress.c_str());
  if (r.Insecure) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!r.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, r.CaFile.c_str());
  // A failed transfer keeps Status 0, even if a part of the body has already arrived.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return a;
}

// A port no one listens on right now.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, which getsockname then reads back; if either call
  // fails the result is -1.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// zlib-wrapped inflate of an answer body ("deflate").
inline std::string Inflate(const std::string& in) {
  // The unpacked size is not known beforehand. Text that grows beyond this buffer is reported like
  // a damaged body; the tests' 2001 bytes fit into the 4096 alone.
  std::string out(in.size() * 20 + 4096, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size()) != Z_OK)
    return "<not deflate>";
  out.resize(size);
  return out;
}

// A zip archive of stored entries, written by the test.
struct TZipMaker {
  struct TItem {
    std::string Name, Data;
    bool Link = false;
  };
  std::vector<TItem> Items;
  // A name ending in "/" becomes a folder entry. Returning the object lets calls be chained.
  TZipMaker& Add(std::string name, std::string data) {
    Items.push_back({std::move(name), std::move(data), false});
    return *this;
  }
  // A link is stored as an entry whose data is the target path.
  TZipMaker& AddLink(std::string name, std::string target) {
    Items.push_back({std::move(name), std::move(target), true});
    return *this;
  }
  static void Put16(std::string& b, uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
  }
  // Lowest byte first, as the format asks: 0x04034b50 becomes 50 4b 03 04, which begins with "PK".
  static void Put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  }
  // Each item is written twice: header and data go to the output, its directory record to a second
  // buffer that is appended after the last item.
  std::string Bytes() const {
    std::string out, dir;
    for (const auto& it : Items) {
      const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.Data.data()), uInt(it.Data.size())));
      // Taken before the local header is written, because the directory record must point at that
      // header.
      const uint32_t offset = uint32_t(out.size());
      Put32(out, 0x04034b50);
      // Version 2.0, no flags, method 0 for stored, and the date 0x21, which is 1 January 1980.
      // The fixed date makes equal items give equal bytes.
      Put16(out, 20), Put16(out, 0), Put16(out, 0), Put16(out, 0), Put16(out, 0x21);
      // Stored data is not compressed, so both sizes are the same.
      Put32(out, crc), Put32(out, uint32_t(it.Data.size())), Put32(out, uint32_t(it.Data.size()));
      Put16(out, uint16_t(it.Name.size())), Put16(out, 0);
      out += it.Name;
      out += it.Data;
      Put32(dir, 0x02014b50);
      // The 3 in the high byte says that the entry comes from Unix, so readers take the upper half
      // of the attributes below as a file mode.
      Put16(dir, uint16_t(3 << 8 | 20)), Put16(dir, 20), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0x21);
      Put32(dir, crc), Put32(dir, uint32_t(it.Data.size())), Put32(dir, uint32_t(it.Data.size()));
      Put16(dir, uint16_t(it.Name.size())), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0);
      const uint32_t mode = it.Link ? 0120777u : (!it.Name.empty() && it.Name.back() == '/' ? 040755u : 0100644u);
      Put32(dir, mode << 16), Put32(dir, offset);
      dir += it.Name;
    }
    // Noted before the directory is appended; the end record needs the place where it begins.
    const uint32_t dirOffset = uint32_t(out.size());
    out += dir;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, uint16_t(Items.size())), Put16(out, uint16_t(Items.size()));
    Put32(out, uint32_t(dir.size())), Put32(out, dirOffset), Put16(out, 0);
    return out;
  }
  bool Write(const QString& path) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const std::string b = Bytes();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b.data(), qint64(b.size())) == qint64(b.size());
  }
};

// Creates missing folders and replaces any earlier content, so a shorter text leaves no rest of a
// longer one.
inline bool WriteFile(const QString& path, const std::string& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         f.write(content.data(), qint64(content.size())) == qint64(content.size());
}

inline std::string ReadFile(const QString& path) {
  QFile f(path);
  // A marker instead of an empty string, so that a comparison tells a missing file from an empty
  // one.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

}  // namespace ulvek::test
