#pragma once
// The words, codes and statements of the grid benchmarks' register-file-like
// tables: Czech names with diacritics, Kód values of every shape the code
// sort meets, and H statements.

namespace ulvek::bench {

inline const char* const kWords[] = {"Čisticí",    "směs",     "Aceton",  "Hydroxid",  "sodný",  "Methanol", "barva",
                                     "syntetická", "ředidlo",  "Toluen",  "šupinky",   "roztok", "žíravý",   "lepidlo",
                                     "chlornan",   "kyselina", "Ethanol", "technický", "prášek", "čpavek"};
inline const char* const kCodes[] = {"H225", "H301", "H314", "H315", "H400", "H410", "EUH066", "H300/310", "H360Fd"};
inline const char* const kKods[] = {"2-1", "10", "3.2", "12-3", "1", "abc", "0.5", "4_1", "9"};

}  // namespace ulvek::bench
