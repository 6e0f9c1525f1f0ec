#pragma once
// The progress record that threads post to windows, and the window message
// ids of the central-server threads.
//
// Temporary: stands in until the data layer's progress record and message
// table land; the field names and ids are theirs.

#include <cstdint>
#include <string>

namespace ulvek {

struct TThreadProgressInfo {
  std::string Text;
  std::string Caption;
  uint8_t Kind = 0;  // 0 started, 1 in progress, 2 finished, 4 failed, 5 no connection
  int64_t Position = 0;
  int64_t Total = 0;
  int32_t Percent = 0;
  uint8_t State = 0;  // TRequestState
  uint8_t Tag = 0;
  int32_t ThreadIndex = -1;
  std::string ThreadId;
  bool Downloading = false;
};

constexpr int WM_INFO_NOTIFICATION = 1024;
constexpr int WM_SEARCH_NOTIFICATION = 1025;
constexpr int WM_UPDATE_NOTIFICATION = 1026;
constexpr int WM_PENDING_CALLBACK = 1030;

}  // namespace ulvek
