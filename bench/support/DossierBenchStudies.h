#pragma once
// One study of a benchmark dossier as the central server sends it: its kind
// and numbers follow its position, the other texts are given.

#include <string>

#include <nlohmann/json.hpp>

#include "hazard/HazardRecords.h"

namespace ulvek::bench {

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

}  // namespace ulvek::bench
