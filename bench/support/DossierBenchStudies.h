#pragma once
// One study of a benchmark dossier as the central server sends it: its kind
// and numbers follow its position, the other texts are given.

#include <string>

#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "hazard/HazardRecords.h"

namespace ulvek::bench {

// A row of a table of the benchmark's store (its H code as the index text).
inline void PutDossierBenchRow(tState& state, TAllData& all, LoadData table, int64_t id,
                               const nlohmann::ordered_json& data, const std::string& lang = "A") {
  if (!all.GetObject(table)) all.CreateObject(table);
  TBasicData* ds = all.GetObject(table);
  ds->EnsureTable();
  state.Database()->Execute(
      "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
      {id, lang, data.dump(), data.value("h", std::string())});
}

inline nlohmann::ordered_json BenchDossierStudy(int s, const std::string& name, const std::string& url,
                                                const std::string& text, const std::string& otherRoute) {
  return {{"name", name},
          {"typ", StudyTypes[static_cast<size_t>(s) % StudyTypes.size()]},
          {"reliability", 1 + s % 4},
          {"organism", "rat"},
          {"url", url},
          {"appl_cl", text},
          {"oecd", 401 + s % 20},
          {"purposeflag", s % 2 ? "key study" : "supporting study"},
          {"studyresulttype", "experimental result"},
          {"reference_year", 1980 + s % 40},
          {"route", s % 3 ? "oral: gavage" : otherRoute},
          {"sex", "male/female"},
          {"iid", 100000 + s},
          {"result",
           {{"LD50", std::to_string(100 + s) + " mg/kg bw"},
            {"NOAEL", std::to_string(10 + s) + " mg/kg bw/day"},
            {"", "no effects"}}}};
}

// The dossier part of a benchmark answer: its classes, H codes, M-factors and
// limits as given, every DNEL and PNEC value set.
inline nlohmann::ordered_json BenchDossierDocument(int d, const nlohmann::ordered_json& classes,
                                                   const nlohmann::ordered_json& codes,
                                                   const nlohmann::ordered_json& mfactors,
                                                   const nlohmann::ordered_json& limits,
                                                   const nlohmann::ordered_json& notes) {
  nlohmann::ordered_json dossier = {{"rid", d},
                                    {"registration", "01-" + std::to_string(2119000000 + d)},
                                    {"color", "1"},
                                    {"ph", "7"},
                                    {"p", "P210; P233; P280; P301+P310; P405; P501"},
                                    {"classification_code", classes.dump()},
                                    {"h", codes.dump()},
                                    {"classification_mfactor", mfactors},
                                    {"spl", limits},
                                    {"note", notes},
                                    {"state", 1},
                                    {"date", "2024-01-01"},
                                    {"url", "https://example.org/" + std::to_string(d)}};
  for (const char* k : DnelKeys) dossier[k] = "1.5 mg/m3";
  for (const char* k : PnecKeys) dossier[k] = "0.2 mg/l";
  return dossier;
}

}  // namespace ulvek::bench
