#pragma once
// Log entries of the central-server client.
//
// Temporary: forwards to a replaceable sink until the application log lands.
// Entries never hold request bodies or answers: callers pass the function
// name, sizes, status and error texts only, and MaskSecrets blanks anything
// that looks like a token or password in those texts.

#include <functional>
#include <string>
#include <vector>

namespace ulvek {

enum TServerLogLevel { llHttp, llSql, llServiceCall, llServiceReturn, llInfo };

using TServerLogSink = std::function<void(TServerLogLevel, const std::string& text, int code)>;
void SetServerLogSink(TServerLogSink sink);
void ServerLog(TServerLogLevel level, const std::vector<std::string>& parts, int code = 0);

// Replaces bearer tokens and the values of members named like passwords,
// tokens or keys by "***".
std::string MaskSecrets(const std::string& text);

}  // namespace ulvek
