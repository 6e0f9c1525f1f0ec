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

// The report templates (templates/): the list of the template table's rows
// (templates.json) and the files by their path below the folder ("report.xlsx",
// "10001/report.xlsx"), made by templates/make_templates.py.
struct TSampleTemplateFile {
  const char* Path;
  std::string Bytes;
};
const char* SampleTemplateList();
// The sample safety card of the template table (a one-page PDF).
std::string SampleSafetyCardPdf();
// A one-page PDF with one line of title (plain ASCII, no parentheses).
std::string SamplePdf(const std::string& title);
const std::vector<TSampleTemplateFile>& SampleTemplateFiles();

// The sample browser client (sample/webclient/) as a zip archive, made at
// build time.
std::string SampleWebClientArchive();

}  // namespace ulvek::peer
