#pragma once
// A key row of the text templates, as the key table gives it.

#include <cstdint>

#include "modules/templates/TemplateKeys.h"

namespace ulvek::test {

inline TTemplateKeyRow TemplateKeyRowOf(int64_t id, const char* typ, const char* section, const char* key = "",
                                        const char* caption = "", const char* explanation = "", int64_t indexInt = 0) {
  TTemplateKeyRow r;
  r.ID = id;
  r.Typ = typ;
  r.Section = section;
  r.Key = key;
  r.Caption = caption;
  r.Explanation = explanation;
  r.IndexInt = indexInt;
  return r;
}

}  // namespace ulvek::test
