#pragma once
// The text cache of a grid: display texts that the item columns work out
// once (keyed by their own key texts), read and written from the main thread
// and from the grid's background fill. Keys are case-sensitive and never
// time out; when the texts outgrow the size limit the cache starts empty.

#include <QString>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace ulvek {

class TGridTextCache {
 public:
  static constexpr size_t kDefaultLimit = 16 * 1024 * 1024;
  explicit TGridTextCache(size_t limitBytes = kDefaultLimit) : limit_(limitBytes) {}

  std::optional<QString> Find(const std::string& key) const;
  void Add(const std::string& key, const QString& value);
  void Clear();
  size_t Count() const;
  size_t Bytes() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, QString> texts_;
  size_t limit_;
  size_t bytes_ = 0;
};

}  // namespace ulvek
