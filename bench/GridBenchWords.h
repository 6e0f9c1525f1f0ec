#pragma once
// The words, codes and statements of the grid benchmarks' register-file-like
// tables (Czech names with diacritics, Kód values of every shape the code
// sort meets, and H statements), and the rows made of them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ulvek::bench {

inline const char* const kWords[] = {"Čisticí",    "směs",     "Aceton",  "Hydroxid",  "sodný",  "Methanol", "barva",
                                     "syntetická", "ředidlo",  "Toluen",  "šupinky",   "roztok", "žíravý",   "lepidlo",
                                     "chlornan",   "kyselina", "Ethanol", "technický", "prášek", "čpavek"};
inline const char* const kCodes[] = {"H225", "H301", "H314", "H315", "H400", "H410", "EUH066", "H300/310", "H360Fd"};
inline const char* const kKods[] = {"2-1", "10", "3.2", "12-3", "1", "abc", "0.5", "4_1", "9"};

// The fields of a register-file-like row, and one row of them.
inline const std::vector<std::string> kRegisterFields = {
    "ID", "nazev", "kod", "ghs", "h", "datum", "mnozstvi", "cas", "un", "baleni", "vyrobce", "poznamka", "umisteni"};

inline std::vector<std::optional<std::string>> RegisterRowCells(std::mt19937& random, int64_t id) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1995 + static_cast<int>(random() % 30),
                1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
  return {std::to_string(id),
          std::string(kWords[random() % 20]) + " " + kWords[random() % 20] + " " + std::to_string(random() % 1000),
          std::string(kKods[random() % 9]),
          "[\"GHS0" + std::to_string(1 + random() % 9) + "\",\"GHS0" + std::to_string(1 + random() % 9) + "\"]",
          "[\"" + std::string(kCodes[random() % 9]) + "\",\"" + kCodes[random() % 9] + "\"]",
          std::string(date),
          std::to_string(random() % 5000) + "," + std::to_string(random() % 10) + " kg",
          std::to_string(50 + random() % 9000) + "-" + std::to_string(10 + random() % 89) + "-" +
              std::to_string(random() % 10),
          "UN" + std::to_string(1000 + random() % 2500),
          std::to_string(1 + random() % 25) + " l",
          std::string(kWords[random() % 20]) + " s.r.o.",
          random() % 3 ? std::optional<std::string>("Skladovat v suchu, " + std::string(kWords[random() % 20]))
                       : std::nullopt,
          "Sklad " + std::to_string(random() % 40)};
}

}  // namespace ulvek::bench
