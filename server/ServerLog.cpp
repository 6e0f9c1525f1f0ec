#include "server/ServerLog.h"

#include <QDebug>
#include <mutex>
#include <regex>

namespace ulvek {
namespace {
std::mutex gSinkMutex;
TServerLogSink gSink;
}  // namespace

void SetServerLogSink(TServerLogSink sink) {
  std::lock_guard g(gSinkMutex);
  gSink = std::move(sink);
}

std::string MaskSecrets(const std::string& text) {
  static const std::regex bearer(R"((bearer\s+)[A-Za-z0-9._~+/=-]+)", std::regex::icase);
  static const std::regex member(R"re(("[A-Za-z_]*(pass|pwd|token|secret|key|hash|md5)[A-Za-z_]*"\s*:\s*)("(\\.|[^"\\])*"|[^,}\]]*))re",
                                 std::regex::icase);
  std::string out = std::regex_replace(text, bearer, "$1***");
  return std::regex_replace(out, member, "$1\"***\"");
}

void ServerLog(TServerLogLevel level, const std::vector<std::string>& parts, int code) {
  std::string text;
  for (const auto& p : parts) {
    if (!text.empty()) text += ' ';
    text += p;
  }
  text = MaskSecrets(text);
  TServerLogSink sink;
  {
    std::lock_guard g(gSinkMutex);
    sink = gSink;
  }
  if (sink) {
    sink(level, text, code);
    return;
  }
  if (level == llHttp || level == llSql) qWarning().noquote() << QString::fromStdString(text);
}

}  // namespace ulvek
