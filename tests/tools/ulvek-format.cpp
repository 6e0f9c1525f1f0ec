// ulvek-format: checks the program's wire and file formats from the shell.
// Run without arguments for the list of commands.

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>

#include "data/codec/Crc32c.h"
#include "data/codec/Hash32.h"
#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/codec/Sha3Token.h"
#include "data/codec/SynLZ.h"
#include "data/codec/SynLZStream.h"
#include "data/codec/SynLZText.h"
#include "data/text/BodyEncoding.h"

namespace {

using namespace ulvek;

const char* kUsage = R"(usage: ulvek-format <command> [options] <in> [<out>]   ("-" = stdin/stdout)

  synlz-compress IN OUT            SynLZ block of IN
  synlz-decompress IN OUT          plain data of a SynLZ block
  stream-write [--magic M] IN OUT  stream layout (one chunk + trailer), magic default ABA5A5AB
  stream-read  [--magic M] IN OUT  reads the stream or file layout (log archives: --magic ABA51051)
  file-write   [--magic M] IN OUT  file layout (.dbsynlz / archived logs: 128 MiB chunks, no trailer)
  text-compress IN OUT             compressed-text form (CRC32C header, algorithm byte)
  text-decompress IN OUT
  scramble   --key K IN OUT        XOR key stream; K is a text, or @settings / @package for the
  unscramble --key K IN OUT        program's keys (from keys.json with --settings DIR)
  body-encode synlz|synshaaes [--key K] IN OUT   K: the "synshaaes" key text (default: the program's)
  body-decode synlz|synshaaes [--key K] IN OUT
  crc32c IN                        CRC32C and Hash32 of IN, in hex
  token --secret S [--rounds N] [--iss X] [--sub X] [--aud X] [--exp-minutes N] [--jti] [--id N --id-key K]
        CLAIMS_JSON                S3512 token of the claims object (e.g. '{"name":"x"}')
)";

// Why path cannot be read or written: a folder, or the system's reason.
std::string Unusable(const std::string& path, bool reading, int error) {
  // The error code form of is_directory does not throw, so a path that cannot even be examined
  // falls through to the system's reason. An error of 0 means the stream failed without setting
  // errno.
  std::error_code ec;
  const std::string what = (reading ? "cannot read " : "cannot write ") + path + ": ";
  if (std::filesystem::is_directory(path, ec)) return what + "it is a folder";
  return what + (error ? std::strerror(error) : "failed");
}

// The whole of a file ("-" = stdin); on failure *why names the path and the cause.
bool ReadAll(const std::string& path, std::string& data, std::string* why) {
  data.clear();
  char chunk[65536];
  if (path == "-") {
    // fread gives 0 both at the end of the input and on an error, and ferror below tells which it
    // was.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) data.append(chunk, n);
    if (!std::ferror(stdin)) return true;
    *why = Unusable("standard input", true, errno);
    return false;
  }
  // A folder opens as a stream on Linux, and only its first read fails.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *why = Unusable(path, true, EISDIR);
    return false;
  }
  // Cleared first, because a stale value from an earlier call would otherwise be reported as the
  // reason.
  errno = 0;
  std::ifstream f(path, std::ios::binary);
  // The last read usually comes up short and sets the fail bit, yet its bytes count, so they are
  // appended before the loop tests the stream. A file of 70000 bytes gives 65536, then 4464 and
  // the end.
  while (f) {
    f.read(chunk, sizeof chunk);
    data.append(chunk, size_t(f.gcount()));
  }
  // Reaching the end is the sole success. A file that did not open never enters the loop and has
  // no end mark, so it fails here, while an empty file sets the mark on its first read and passes
  // with no data.
  if (f.bad() || !f.eof()) {
    *why = Unusable(path, true, errno);
    return false;
  }
  return true;
}

bool WriteAll(const std::string& path, const std::string& data, std::string* why) {
  if (path == "-") {
    std::cout.write(data.data(), std::streamsize(data.size()));
    // Flushed before the check, since a full disk or a closed pipe may show only when the buffered
    // bytes go out.
    std::cout.flush();
    if (std::cout) return true;
    *why = "cannot write standard output";
    return false;
  }
  errno = 0;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  // Closing writes out what is still buffered and sets the fail bit if that does not work, so the
  // check has to come after it.
  f.close();
  if (f) return true;
  *why = Unusable(path, false, errno);
  return false;
}

// Returns the exit code, so that callers can write "return Fail(...)". Code 1 stands for work that
// failed; main returns 2 where it prints the usage text.
int Fail(const std::string& message) {
  std::cerr << "ulvek-format: " << message << "\n";
  return 1;
}

// Options are kept under their full name with the dashes, and one given twice keeps its last
// value. Positional arguments keep their order, on which main relies for input and output.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// The number an option gives (base 10 or 16), within [0, max]; false when the
// option is there but holds no such number (the caller says so and stops).
bool NumberOption(const Args& a, const std::string& name, int base, uint64_t max, uint64_t& value) {
  const auto it = a.options.find(name);
  // An option that is absent leaves value alone, so the default the caller put there stands.
  if (it == a.options.end()) return true;
  const std::string& text = it->second;
  uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
  // The whole text must be the number: "12x" stops before the x and is refused, as are a sign, a
  // leading blank or a "0x" prefix. A number too large for 64 bits comes back as an error and not
  // as a wrapped value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || parsed > max) return false;
  value = parsed;
  return true;
}

int BadNumber(const std::string& name, int base) {
  return Fail(name + ": not a " + (base == 16 ? "hexadecimal" : "whole") + " number in range");
}

// Options and positional arguments may be mixed. An option takes the next argument as its value
// whatever it looks like, except for those in flags, which take none. So "--key K a b" gives one
// option and the positionals a and b. A lone "-" has a single dash and stays positional, as does
// an option in last place with no value after it.
Args Parse(int argc, char** argv, int from) {
  static const char* flags[] = {"--jti"};
  Args a;
  for (int i = from; i < argc; ++i) {
    const std::string s = argv[i];
    bool flag = false;
    for (const char* f : flags) flag |= s == f;
    if (flag) a.options[s] = "1";
    else if (s.rfind("--", 0) == 0 && i + 1 < argc) a.options[s] = argv[++i];
    else a.positional.push_back(s);
  }
  return a;
}

// Looks the named keys up at the time of the call, so --settings has to be loaded before. Other
// text is used as the key itself.
std::string KeyOf(const std::string& key) {
  const auto secrets = CurrentSecrets();
  if (key == "@settings") return secrets->SettingsKey;
  if (key == "@package") return secrets->PackageKey;
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  const bool encodingCommand = command == "body-encode" || command == "body-decode";
  // The body commands carry the encoding as argv[2], so their options start one place later.
  Args a = Parse(argc, argv, encodingCommand ? 3 : 2);
  // Done ahead of the commands, because the keys they use by default or by name come from what is
  // loaded here.
  if (a.options.count("--settings")) {
    QString why;
    if (!LoadSecrets(QString::fromStdString(a.options["--settings"]), &why)) return Fail(why.toStdString());
  }
  // Holds the default until --magic replaces it. The upper bound in the next line is what makes
  // the cast to 32 bits lossless.
  uint64_t magicOption = SynLZMagicCache;
  if (!NumberOption(a, "--magic", 16, UINT32_MAX, magicOption)) return BadNumber("--magic", 16);
  const uint32_t magic = static_cast<uint32_t>(magicOption);

  // Reads the input; false with why empty when the arguments do not fit.
  std::string why;
  // Checks the number of arguments before it reads, so a wrong call does not wait on standard
  // input. Callers tell the two failures apart by whether why is empty.
  auto io = [&](size_t outputs, std::string& in) -> bool {
    if (a.positional.size() != 1 + outputs) return false;
    return ReadAll(a.positional[0], in, &why);
  };
  // Yields the exit code. It uses the second positional argument, so it may be called only after
  // io(1, in) has succeeded.
  auto write = [&](const std::string& out) { return WriteAll(a.positional[1], out, &why) ? 0 : Fail(why); };
  std::string in, out;

  if (command == "crc32c") {
    if (!io(0, in)) return Fail(why.empty() ? "cannot read input" : why);
    std::printf("crc32c %08X\nhash32 %08X\nlength %zu\n", Crc32c(0, in), Hash32(in), in.size());
    return 0;
  }
  if (command == "token") {
    if (a.positional.size() != 1 || !a.options.count("--secret")) {
      std::cerr << kUsage;
      return 2;
    }
    // Parsing without exceptions gives a discarded value for malformed text. That is no object
    // either, so one check covers bad JSON and JSON of another type.
    const auto members = nlohmann::ordered_json::parse(a.positional[0], nullptr, false);
    if (!members.is_object()) return Fail("claims must be a JSON object");
    TJwtClaims claims;
    // The bits record which options were given, and they are set before the calls below look the
    // options up with [], which would add the absent ones as empty entries.
    if (a.options.count("--iss")) claims.Bits |= 1u << jrcIssuer;
    if (a.options.count("--sub")) claims.Bits |= 1u << jrcSubject;
    if (a.options.count("--aud")) claims.Bits |= 1u << jrcAudience;
    if (a.options.count("--jti")) claims.Bits |= 1u << jrcJwtID;
    uint64_t minutes = 0, rounds = 0, id = 0;
    if (!NumberOption(a, "--exp-minutes", 10, INT32_MAX, minutes)) return BadNumber("--exp-minutes", 10);
    if (!NumberOption(a, "--rounds", 10, UINT32_MAX, rounds)) return BadNumber("--rounds", 10);
    if (!NumberOption(a, "--id", 10, UINT16_MAX, id)) return BadNumber("--id", 10);
    // Minutes become seconds: 90 gives 5400. The multiplication is done in 64 bits, where even the
    // largest accepted number of minutes fits, and the limits checked above make the other casts
    // exact.
    TJwtS3512 signer(KeyOf(a.options["--secret"]), uint32_t(rounds), claims, {}, int64_t(minutes) * 60, uint16_t(id),
                     a.options["--id-key"]);
    try {
      std::cout << signer.Compute(members, a.options["--iss"], a.options["--sub"], a.options["--aud"]) << "\n";
    } catch (const EJwtException& e) {
      return Fail(e.what());
    }
    return 0;
  }
  if (encodingCommand) {
    if (argc < 3) return Fail("name the encoding: synlz or synshaaes");
    const std::string encoding = argv[2];
    if (!io(1, in)) return Fail(why.empty() ? "cannot read input" : why);
    // Made for both encodings although synlz does not use it. The text is taken as given, without
    // the @ names that KeyOf resolves.
    const ShaAesKey key = ShaAesKeyOf(a.options.count("--key") ? a.options["--key"] : CurrentSecrets()->ShaAesKeyText);
    bool ok = true;
    // The comma expression stores the encoded body and then yields true, so encoding counts as
    // done and only a decoder can turn ok to false.
    if (encoding == BodyEncodingSynLZ)
      ok = command == "body-encode" ? (out = SynLZBodyEncode(in), true) : SynLZBodyDecode(in, out);
    else if (encoding == BodyEncodingSynShaAes)
      ok = command == "body-encode" ? (out = SynShaAesBodyEncode(in, key), true) : SynShaAesBodyDecode(in, key, out);
    else return Fail("unknown encoding " + encoding);
    if (!ok) return Fail("the body does not decode");
    return write(out);
  }

  // From here on each command takes one input and one output. The input is read before the
  // command's name is checked, so an unknown command with an unreadable input reports the input.
  if (!io(1, in)) {
    if (!why.empty()) return Fail(why);
    std::cerr << kUsage;
    return 2;
  }
  bool ok = true;
  if (command == "synlz-compress") {
    out = SynLZCompress1(in);
  } else if (command == "synlz-decompress") {
    ok = SynLZDecompress1(in, out);
  } else if (command == "stream-write") {
    out = StreamSynLZ(in, magic);
  } else if (command == "stream-read") {
    ok = StreamUnSynLZ(in, magic, out);
  } else if (command == "file-write") {
    out = FileSynLZLayout(in, magic);
  } else if (command == "text-compress") {
    out = SynLZCompressText(in);
  } else if (command == "text-decompress") {
    ok = SynLZUncompressText(in, out);
  } else if (command == "scramble" || command == "unscramble") {
    if (!a.options.count("--key")) return Fail("--key is required");
    // A copy of the input, which RekeyStream rewrites in place through the buffer; the result is
    // then taken from the same array.
    QByteArray bytes(in.data(), qsizetype(in.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    const std::string key = KeyOf(a.options["--key"]);
    // Both directions are one operation with the key on different sides: unscramble names it as
    // the key to leave, scramble as the key to arrive at.
    ok = command == "scramble" ? RekeyStream(buffer, "", key) : RekeyStream(buffer, key, "");
    out.assign(bytes.constData(), size_t(bytes.size()));
  } else {
    std::cerr << kUsage;
    return 2;
  }
  if (!ok) return Fail("the input is damaged or not of this format");
  return write(out);
}
