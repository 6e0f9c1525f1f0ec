/*
 * Stores display texts by key with a running estimate of their size, and empties itself whole
 * instead of evicting single entries when a new key would pass the limit. Each public method takes
 * the mutex, and Find hands out a copy that stays valid after another thread clears the cache.
 */
#include "data/store/GridTextCache.h"

namespace ulvek {

namespace {
size_t EntryBytes(const std::string& key, const QString& value) {
  // Key "ab" with a three-unit text counts 2 + 6 + 32 = 40.
  return key.size() + static_cast<size_t>(value.size()) * sizeof(QChar) + 32;
}
}  // namespace

std::optional<QString> TGridTextCache::Find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

void TGridTextCache::Add(const std::string& key, const QString& value) {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    // Subtract before overwriting: the old size is worked out from the stored text.
    bytes_ -= EntryBytes(key, it->second);
    it->second = value;
    bytes_ += EntryBytes(key, value);
    return;
  }
  const size_t add = EntryBytes(key, value);
  if (bytes_ + add > limit_) {
    texts_.clear();
    bytes_ = 0;
    // A text bigger than the whole limit is not stored, though the cache is already empty by now.
    if (add > limit_) return;
  }
  texts_.emplace(key, value);
  bytes_ += add;
}

void TGridTextCache::Clear() {
  std::lock_guard lock(mutex_);
  texts_.clear();
  bytes_ = 0;
}

size_t TGridTextCache::Count() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

size_t TGridTextCache::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace ulvek
