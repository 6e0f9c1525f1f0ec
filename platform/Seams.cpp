/*
 * Keeps the process-wide table of seam slots by name, and saves and restores the objects in them.
 * Slots register type-erased functions; listing and snapshot copy the table under its mutex and
 * call those functions after releasing it.
 */
#include "platform/Seams.h"

#include <utility>
#include <vector>

#include "platform/SeamOverride.h"

namespace ulvek {
namespace {

struct TRegistry {
  std::mutex Mutex;
  std::map<std::string, seam_registry::TSlotEntry> Slots;
};

TRegistry& Registry() {
  // Built on first use, because slots register during static initialisation, whose order across
  // source files is not fixed.
  static TRegistry registry;
  return registry;
}

std::map<std::string, seam_registry::TSlotEntry> Entries() {
  TRegistry& r = Registry();
  std::lock_guard g(r.Mutex);
  return r.Slots;
}

}  // namespace

bool seam_registry::Register(const char* name, TSlotEntry entry) {
  TRegistry& r = Registry();
  std::lock_guard g(r.Mutex);
  // A name registered again keeps its first entry.
  r.Slots.emplace(name, entry);
  return true;
}

std::map<std::string, bool> AllSeams() {
  // the slots are asked outside the registry's lock (a slot may be made meanwhile)
  std::map<std::string, bool> states;
  for (const auto& [name, entry] : Entries()) states[name] = entry.Connected();
  return states;
}

struct TSeamsSnapshot::TSaved {
  std::vector<std::pair<seam_registry::TSlotEntry, std::shared_ptr<void>>> Objects;
};

TSeamsSnapshot::TSeamsSnapshot() : saved_(std::make_unique<TSaved>()) {
  for (const auto& [name, entry] : Entries()) {
    // Current gives null for an unconnected slot, so restoring disconnects it again.
    saved_->Objects.emplace_back(entry, entry.Current());
  }
}

TSeamsSnapshot::~TSeamsSnapshot() {
  for (auto& [entry, object] : saved_->Objects) entry.Exchange(std::move(object));
}

}  // namespace ulvek
