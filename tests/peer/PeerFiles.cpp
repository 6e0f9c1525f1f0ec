// Uploads and downloads of the stand-in server.
//
// "upload": one multipart part of a file per request (the file entry and the
// fields "part", "size" and "crc"); the part is written at its place in the
// stored file and the answer echoes what arrived: "part", "crc" and "size" of
// the part and "crcall" and "sizeall" of the file so far.
// "download": the envelope "downloadfile" with a file request; the answer is a
// multipart body whose first part is the file, deflated when large.

#include <cstdio>

#include "data/codec/Crc32c.h"
#include "data/codec/RawDeflate.h"
#include "data/text/MultipartForm.h"
#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

constexpr size_t PartSize = 262144;
// Where a multipart request's Content-Type is kept (see RegisterFilesKinds).
constexpr const char* MovedTypeHeader = "X-Ulvek-Multipart-Type";

std::string CrcText(uint32_t crc) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

std::string ClaimText(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

bool TakeOne(int& counter) {
  if (counter <= 0) return false;
  --counter;
  return true;
}

void Upload(TPeerServer::Impl& impl, TPeerServer::Impl::TCall& call) {
  call.Entry.Function = "upload";
  bool conflict;
  {
    std::lock_guard g(impl.FilesMutex);
    conflict = TakeOne(impl.UploadConflicts);
  }
  if (conflict) {
    impl.Reply(call.Req, call.Res, impl.Answer("Conflict", json::array({json{{"message", "busy"}}})), 409);
    return;
  }
  TMultiPartArray parts;
  if (!MultipartFormDataDecode(call.Req.get_header_value(MovedTypeHeader), call.Body, parts)) {
    impl.Reply(call.Req, call.Res, impl.Failure(400, "no multipart body"), 400);
    return;
  }
  const TMultiPart* file = nullptr;
  std::string partText;
  for (const auto& p : parts) {
    if (!p.FileName.empty() && !file) file = &p;
    if (p.Name == "part") partText = p.Content;
  }
  int index = -1;
  try {
    index = std::stoi(partText);
  } catch (const std::exception&) {
  }
  if (!file || index < 0 || file->FileName.find('/') != std::string::npos) {
    impl.Reply(call.Req, call.Res, impl.Failure(400, "bad part"), 400);
    return;
  }
  const std::string lic = ClaimLic(call.Claims);
  json echo = json::object();
  {
    std::lock_guard g(impl.FilesMutex);
    const std::string key = TPeerServer::Impl::FileKey(TPeerServer::UploadType, lic, file->FileName);
    std::string& stored = impl.Files[key];
    // the part takes its place; a repeated part replaces what followed it
    stored.resize(std::min(stored.size(), static_cast<size_t>(index) * PartSize));
    stored.resize(static_cast<size_t>(index) * PartSize, '\0');
    stored += file->Content;
    impl.KeepFile(key);
    echo["file"] = file->FileName;
    echo["part"] = index;
    echo["crc"] = TakeOne(impl.UploadWrongCrc) ? std::string("00000000") : CrcText(Crc32c(0, file->Content));
    echo["size"] = file->Content.size();
    echo["crcall"] = TakeOne(impl.UploadWrongCrcAll) ? std::string("00000000") : CrcText(Crc32c(0, stored));
    echo["sizeall"] = stored.size();
  }
  impl.Reply(call.Req, call.Res, impl.Answer("Ok", echo));
}

void Download(TPeerServer::Impl& impl, TPeerServer::Impl::TCall& call) {
  const json env = json::parse(call.Body, nullptr, false);
  if (env.is_object() && env.contains("function") && env["function"].is_string()) call.Entry.Function = env["function"];
  json request = env.is_object() && env.contains("data") && env["data"].is_array() && !env["data"].empty()
                     ? env["data"][0]
                     : json();
  if (request.is_array() && !request.empty()) request = json(request[0]);
  if (call.Entry.Function != "downloadfile" || !request.is_object()) {
    impl.Reply(call.Req, call.Res, impl.Failure(400, "no file request"), 400);
    return;
  }
  const std::string typ = ClaimText(request, "typ"), name = ClaimText(request, "file"), lic = ClaimLic(request);
  std::optional<std::string> content;
  size_t deflateMin;
  {
    std::lock_guard g(impl.FilesMutex);
    auto it = impl.Files.find(TPeerServer::Impl::FileKey(typ, lic, name));
    if (it != impl.Files.end()) content = it->second;
    deflateMin = impl.DeflateMinSize;
  }
  if (!content) {
    impl.Reply(call.Req, call.Res, impl.Failure(404, "file not found"), 404);
    return;
  }
  if (typ == "legislativa")
    content = LegislationDocumentAsServed(std::move(*content), call.Req.get_header_value("Host"));
  TMultiPartArray parts(1);
  parts[0].Name = "file";
  parts[0].FileName = name;
  if (content->size() >= deflateMin) {
    parts[0].ContentType = "deflate";
    parts[0].Content = DeflateRaw(*content);
  } else {
    parts[0].ContentType = "application/octet-stream";
    parts[0].Content = std::move(*content);
  }
  std::string type;
  std::string body = MultipartFormDataEncode(parts, type);
  call.Res.status = 200;
  call.Res.set_content(std::move(body), type);
}

}  // namespace

void RegisterFilesKinds(TPeerServer::Impl& impl) {
  // The HTTP library reads a multipart body with its own form parser, which
  // fails on an encoded ("synshaaes") body. The type is moved aside before the
  // body is read, so that the body arrives as it is and is decoded first.
  impl.Server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const std::string type = req.get_header_value("Content-Type");
    if (LowerASCII(type.substr(0, 10)) == "multipart/") {
      auto& r = const_cast<httplib::Request&>(req);  // the library's own, non-const request
      r.headers.erase("Content-Type");
      r.headers.emplace(MovedTypeHeader, type);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  impl.Kinds["upload"] = [&impl](TPeerServer::Impl::TCall& call) { Upload(impl, call); };
  impl.Kinds["download"] = [&impl](TPeerServer::Impl::TCall& call) { Download(impl, call); };
}

void TPeerServer::SetUploadWrongCrc(int count) {
  std::lock_guard g(impl_->FilesMutex);
  impl_->UploadWrongCrc = count;
}

void TPeerServer::SetUploadWrongCrcAll(int count) {
  std::lock_guard g(impl_->FilesMutex);
  impl_->UploadWrongCrcAll = count;
}

void TPeerServer::SetUploadConflicts(int count) {
  std::lock_guard g(impl_->FilesMutex);
  impl_->UploadConflicts = count;
}

void TPeerServer::SetDeflateMinSize(size_t minSize) {
  std::lock_guard g(impl_->FilesMutex);
  impl_->DeflateMinSize = minSize;
}

}  // namespace ulvek::peer
