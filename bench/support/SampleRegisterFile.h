#pragma once
// The stand-in server's sample register file as the benchmarks repeat it into
// large generated files: its FILES document, its item documents and its
// workplace rows.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/peer/PeerServer.h"

namespace ulvek::bench {

struct TSampleRegisterFile {
  nlohmann::ordered_json FileData;  // the FILES row's document
  std::string Table;                // its items table
  std::vector<nlohmann::ordered_json> Items;
  std::vector<nlohmann::ordered_json> Workplaces;  // the rows of its workplace list
};

// A row's document (the stand-in server keeps it as its JSON text).
inline nlohmann::ordered_json SampleRowDocument(const nlohmann::ordered_json& row) {
  if (!row.contains("data")) return {};
  const nlohmann::ordered_json& d = row["data"];
  return d.is_string() ? nlohmann::ordered_json::parse(d.get<std::string>(), nullptr, false) : d;
}

// The customer's first register file with items; false when there is none.
inline bool ReadSampleRegisterFile(peer::TPeerServer& server, TSampleRegisterFile& out) {
  const std::string customer = peer::SampleCustomerId;
  for (const auto& f : server.Rows("files", customer))
    if (const auto d = SampleRowDocument(f); d.is_object() && d.contains("filename")) {
      out.FileData = d;
      break;
    }
  if (out.FileData.is_null()) return false;
  out.Table = out.FileData["filename"].get<std::string>();
  for (const auto& row : server.Rows(out.Table, customer))
    if (const auto d = SampleRowDocument(row); d.is_object()) out.Items.push_back(d);
  out.Workplaces = server.Rows(out.Table + "_aoulist", customer);
  return !out.Items.empty();
}

}  // namespace ulvek::bench
