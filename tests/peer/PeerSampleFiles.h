#pragma once
// The sample data set of the stand-in server, built into the program from
// tests/peer/sample/*.json: one file per table, readable and editable.

#include <string>
#include <vector>

namespace ulvek::peer {

struct TSampleFile {
  const char* Name;  // file name, e.g. "eccs.json"
  const char* Text;  // the file's JSON text
};

const std::vector<TSampleFile>& SampleFiles();

// The sample browser client (sample/webclient/) as a zip archive, made at
// build time.
std::string SampleWebClientArchive();

}  // namespace ulvek::peer
