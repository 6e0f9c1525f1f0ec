#pragma once
// The output kinds of a report (the preview's exports and the stored report
// choices). The numbers are stored in settings and report menus: never
// renumber them.

#include <cstdint>

namespace ulvek {

enum class TPreviewOutput : uint8_t {
  pfExcel = 0,
  pfPdf = 1,
  pfHTML = 2,
  pfXML = 3,
  pfJson = 4,
  pfTxt = 5,
  pfPrinter = 6
};

}  // namespace ulvek
