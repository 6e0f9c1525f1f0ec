/*
 * Expands a key text into a table and XORs data with it by file position. Rekeyer holds one table
 * for each key that is not empty, and Rekey walks a device in blocks, applying both tables in a
 * single pass before it writes back in place or to a second device. XOR undoes itself, so the old
 * table removes the old scrambling and the new one adds the new.
 */
#include "data/codec/Scrambler.h"

#include <QIODevice>
#include <cstring>
#include <memory>

#include "data/codec/Secrets.h"

namespace ulvek {
namespace {

constexpr qint64 kBlock = 65536;

struct Rekeyer {
  TXorKeyTable oldTable, newTable;
  // A table is filled only when its flag is set; Apply must go by the flags, never by the table's
  // content.
  bool hasOld, hasNew;
  Rekeyer(std::string_view oldKey, std::string_view newKey) : hasOld(!oldKey.empty()), hasNew(!newKey.empty()) {
    if (hasOld) BuildXorKeyTable(oldKey, oldTable);
    if (hasNew) BuildXorKeyTable(newKey, newTable);
  }
  void Apply(uint8_t* p, uint64_t position, size_t n) const {
    // 2^32 is a multiple of the table size, so the 32-bit position keeps the phase.
    if (hasOld) XorWithKeyTable(p, static_cast<uint32_t>(position), n, oldTable);
    if (hasNew) XorWithKeyTable(p, static_cast<uint32_t>(position), n, newTable);
  }
};

// A failure midway returns false but does not undo earlier writes: in place, the blocks before p
// then already carry the new key.
bool Rekey(QIODevice& source, QIODevice* dest, std::string_view oldKey, std::string_view newKey) {
  if (oldKey == newKey) return true;
  const qint64 size = source.size();
  if (size <= 0) return true;
  const Rekeyer keys(oldKey, newKey);
  std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
  if (!source.seek(0)) return false;
  uint64_t p = 0;
  while (static_cast<qint64>(p) < size) {
    const qint64 got = source.read(reinterpret_cast<char*>(block.get()), kBlock);
    if (got < 0) return false;
    if (got == 0) break;
    keys.Apply(block.get(), p, static_cast<size_t>(got));
    if (dest) {
      if (dest->write(reinterpret_cast<const char*>(block.get()), got) != got) return false;
    } else {
      // Reading moved the position past the block, so it goes back to p. The write then leaves it
      // where the next read starts.
      if (!source.seek(static_cast<qint64>(p))) return false;
      if (source.write(reinterpret_cast<const char*>(block.get()), got) != got) return false;
    }
    p += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

void BuildXorKeyTable(std::string_view key, TXorKeyTable& table, uint32_t addend, uint32_t multiplier) {
  if (key.empty()) {
    table.fill(0);
    return;
  }
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  const uint32_t length = static_cast<uint32_t>(key.size());
  // With key "AB", addend 1 and multiplier 3, r starts at 65 * 1 + 1 = 66, so table[0] is 0x42 ^
  // 0x41 = 0x03. Then r = 198 and table[1] is 0xC6 ^ 0x42 = 0x84. The wrap modulo 2^32 is part of
  // the sequence; any change here makes existing files unreadable.
  uint32_t r = uint32_t(k[0]) * (length - 1) + addend;
  size_t j = 0;
  for (uint32_t i = 0; i < XorKeyTableSize; ++i) {
    table[i] = static_cast<uint8_t>(r ^ k[j]);
    r = r * multiplier + i;
    if (++j == key.size()) j = 0;
  }
}

void BuildXorKeyTable(std::string_view key, TXorKeyTable& table) {
  // Both constants come from one snapshot, which the pointer keeps alive if the secrets are
  // replaced meanwhile.
  const auto s = CurrentSecrets();
  BuildXorKeyTable(key, table, s->ScramblerAddend, s->ScramblerMultiplier);
}

void XorWithKeyTable(void* buffer, uint32_t position, size_t count, const TXorKeyTable& table) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // Each run stops at the end of the table: position 16380 with 10 bytes takes 4 from offset
    // 16380, then 6 from offset 0.
    const size_t d = position % XorKeyTableSize;
    size_t run = XorKeyTableSize - d;
    if (run > count) run = count;
    const uint8_t* t = table.data() + d;
    size_t i = 0;
    for (; i + 16 <= run; i += 16) {
      uint64_t a[2], b[2];
      std::memcpy(a, p + i, 16);
      std::memcpy(b, t + i, 16);
      a[0] ^= b[0];
      a[1] ^= b[1];
      std::memcpy(p + i, a, 16);
    }
    for (; i < run; ++i) p[i] ^= t[i];
    p += run;
    position += static_cast<uint32_t>(run);
    count -= run;
  }
}

bool RekeyStream(QIODevice& stream, std::string_view oldKey, std::string_view newKey) {
  return Rekey(stream, nullptr, oldKey, newKey);
}

bool RekeyStreamCopy(QIODevice& source, QIODevice& dest, std::string_view oldKey, std::string_view newKey) {
  return Rekey(source, &dest, oldKey, newKey);
}

}  // namespace ulvek
