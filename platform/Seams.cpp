#include "platform/Seams.h"

#include <mutex>

namespace ulvek {
namespace {

std::mutex& SeamMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, bool>& Seams() {
  static std::map<std::string, bool> seams;
  return seams;
}

}  // namespace

void NoteSeam(const std::string& name, bool connected) {
  std::lock_guard g(SeamMutex());
  Seams()[name] = connected;
}

std::map<std::string, bool> SeamStates() {
  std::lock_guard g(SeamMutex());
  return Seams();
}

}  // namespace ulvek
