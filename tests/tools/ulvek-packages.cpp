// ulvek-packages: writes the reference packages ("cache_base.synlz" and
// "cache_<LANG>.synlz") of a stand-in server database, or of the sample data,
// into a folder.
//   ulvek-packages [--db FILE] --out FOLDER LANG...
// Without --db the sample data set is used.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/peer/PeerServer.h"

int main(int argc, char** argv) {
  ulvek::peer::TPeerOptions options;
  options.SampleData = true;
  std::string out;
  std::vector<std::string> languages;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--db" && i + 1 < argc) {
      options.DatabaseFile = argv[++i];
      options.SampleData = false;
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      languages.push_back(a);
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: ulvek-packages [--db FILE] --out FOLDER LANG...\n");
    return 2;
  }
  try {
    ulvek::peer::TPeerServer server(options);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const auto& [name, bytes] : server.BuildPackages(languages)) {
      const auto path = std::filesystem::path(out) / name;
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!f) {
        std::fprintf(stderr, "ulvek-packages: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s %zu\n", path.c_str(), bytes.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ulvek-packages: %s\n", e.what());
    return 1;
  }
  return 0;
}
