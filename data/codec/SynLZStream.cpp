/*
 * Packs data into self-checking chunks, each a header with magic, sizes and hashes followed by a
 * SynLZ block or the plain bytes themselves, and reads them back. Writers compress a piece, then
 * build the header from the result. Readers check the header and bounds, the payload's hash, the
 * decoder's verdict and the plain hash, in that order, and give up at the first mismatch. For a
 * buffer of many chunks, one pass over the headers finds the offsets first, so that threads can
 * then decode them independently. The same chunk format serves memory buffers, whole-file layouts
 * and Qt files.
 */
#include "data/codec/SynLZStream.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/codec/ByteOrder.h"
#include "data/codec/Hash32.h"
#include "data/codec/SynLZ.h"

namespace ulvek {
namespace {

// Five little-endian 32-bit values, 20 bytes in this order. The sizes are signed, so a stored
// value of 2^31 or more reads as negative and the readers refuse it.
struct ChunkHeader {
  uint32_t magic = 0;
  int32_t compressedSize = 0;
  uint32_t compressedHash = 0;
  int32_t plainSize = 0;
  uint32_t plainHash = 0;
};

ChunkHeader ReadHeader(const char* p) {
  ChunkHeader h;
  h.magic = GetLE32(p);
  h.compressedSize = static_cast<int32_t>(GetLE32(p + 4));
  h.compressedHash = GetLE32(p + 8);
  h.plainSize = static_cast<int32_t>(GetLE32(p + 12));
  h.plainHash = GetLE32(p + 16);
  return h;
}

// Passing the plain bytes as payload too makes a stored chunk: both sizes and both hashes come out
// equal, and the readers recognise it by that.
void AppendChunk(std::string& out, uint32_t magic, std::string_view plain, std::string_view payload) {
  PutLE32(out, magic);
  PutLE32(out, static_cast<uint32_t>(payload.size()));
  PutLE32(out, Hash32(payload));
  PutLE32(out, static_cast<uint32_t>(plain.size()));
  PutLE32(out, Hash32(plain));
  out.append(payload);
}

// Reads one chunk at data[pos], appends its plain bytes; false when damaged.
bool ReadChunk(std::string_view data, size_t& pos, uint32_t magic, std::string& plain, size_t maxLength) {
  // pos must not exceed data.size(), nor plain.size() maxLength: the differences here and below
  // are unsigned and would wrap.
  if (data.size() - pos < SynLZChunkHeaderSize) return false;
  const ChunkHeader h = ReadHeader(data.data() + pos);
  if (h.magic != magic || h.compressedSize < 0 || h.plainSize < 0) return false;
  const size_t c = static_cast<size_t>(h.compressedSize);
  const size_t u = static_cast<size_t>(h.plainSize);
  if (c > data.size() - pos - SynLZChunkHeaderSize) return false;
  if (u > maxLength - plain.size()) return false;
  const std::string_view payload = data.substr(pos + SynLZChunkHeaderSize, c);
  if (Hash32(payload) != h.compressedHash) return false;
  const size_t start = plain.size();
  // Equal sizes alone are not enough, since a compressed block can happen to be as long as its
  // plain bytes.
  if (c == u && h.compressedHash == h.plainHash) {
    plain.append(payload);  // stored chunk
  } else {
    if (SynLZDecompressedLength(payload.data(), payload.size()) != h.plainSize) return false;
    // Tested before the resize, so a damaged size cannot cause a huge allocation: with c = 1000, u
    // = 92,000 gives 1010 and is refused.
    if (u / 91 > c) return false;  // more than any valid block can announce
    // The decoder may write up to the slack past u; the second resize cuts that off. On failure
    // plain keeps leftovers, which the callers discard.
    plain.resize(start + u + SynLZDecompressSlack);
    if (!SynLZDecompressTo(payload.data(), payload.size(), plain.data() + start, u)) return false;
    plain.resize(start + u);
  }
  if (Hash32(plain.data() + start, u) != h.plainHash) return false;
  pos += SynLZChunkHeaderSize + c;
  return true;
}

// Runs f(worker, i) for i in [0, n) on up to `threads` threads (worker: the
// thread's number); true when every call answered true.
template <class F>
bool ParallelFor(size_t n, unsigned threads, F&& f) {
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&](unsigned worker) {
    // After a failure no thread takes a new index, though calls under way finish; some indexes may
    // then never be run.
    for (size_t i; ok.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < n;)
      if (!f(worker, i)) ok = false;
  };
  std::vector<std::thread> helpers;
  // The calling thread is worker 0, so one helper fewer is started; with n = 0 f is never called
  // and the answer is true.
  for (unsigned t = 1; t < std::min<size_t>(threads, n); ++t) helpers.emplace_back(work, t);
  work(0);
  for (auto& t : helpers) t.join();
  return ok;
}

// One chunk of a layout: its header and where its payload and plain bytes go.
struct ChunkAt {
  ChunkHeader header;
  size_t payload = 0;  // offset of the payload in the data
  size_t plain = 0;    // offset of its plain bytes in the whole
};

// Checks one chunk's payload and decodes it into out (u + SynLZDecompressSlack
// bytes); the checks of ReadChunk.
bool DecodeChunk(std::string_view data, const ChunkAt& c, char* out) {
  // Relies on ListChunks for the signs and bounds of the sizes, which are not checked again here.
  const size_t cs = static_cast<size_t>(c.header.compressedSize);
  const size_t u = static_cast<size_t>(c.header.plainSize);
  const std::string_view payload = data.substr(c.payload, cs);
  if (Hash32(payload) != c.header.compressedHash) return false;
  if (cs == u && c.header.compressedHash == c.header.plainHash) {
    std::memcpy(out, payload.data(), u);  // stored chunk
  } else {
    if (SynLZDecompressedLength(payload.data(), payload.size()) != c.header.plainSize) return false;
    if (u / 91 > cs) return false;
    if (!SynLZDecompressTo(payload.data(), payload.size(), out, u)) return false;
  }
  return Hash32(out, u) == c.header.plainHash;
}

// The chunks of data[begin, end): headers, bounds and the plain size checked
// (not the payloads); false when one is damaged.
bool ListChunks(std::string_view data, size_t begin, size_t end, uint32_t magic, size_t maxLength,
                std::vector<ChunkAt>& chunks, size_t& total) {
  total = 0;
  for (size_t pos = begin; pos < end;) {
    if (end - pos < SynLZChunkHeaderSize) return false;
    ChunkAt c;
    c.header = ReadHeader(data.data() + pos);
    if (c.header.magic != magic || c.header.compressedSize < 0 || c.header.plainSize < 0) return false;
    const size_t cs = static_cast<size_t>(c.header.compressedSize);
    const size_t u = static_cast<size_t>(c.header.plainSize);
    if (cs > end - pos - SynLZChunkHeaderSize) return false;
    if (u > maxLength - total) return false;
    c.payload = pos + SynLZChunkHeaderSize;
    // Chunks of 100, 50 and 30 plain bytes get the offsets 0, 100 and 150.
    c.plain = total;
    chunks.push_back(c);
    total += u;
    pos = c.payload + cs;
  }
  return true;
}

// Several chunks are decoded side by side, each in a buffer of its thread
// (a block's decoder writes a little past its end) and then put in place.
constexpr unsigned kChunkThreads = 4;

// hardware_concurrency may answer 0 when the count is unknown, which becomes 1; 8 cores give 4 and
// 2 give 2.
unsigned ChunkThreads() { return std::max(1u, std::min(kChunkThreads, std::thread::hardware_concurrency())); }

bool ReadChunksInParallel(std::string_view data, const std::vector<ChunkAt>& chunks, size_t total, std::string& plain) {
  // Sized in full up front, so workers write to separate ranges of it without a lock and no
  // reallocation moves it.
  plain.resize(total);
  // Decoding straight into plain would let the excess bytes overwrite the start of a neighbouring
  // chunk that another thread has finished.
  std::vector<std::string> scratch(ChunkThreads());
  return ParallelFor(chunks.size(), ChunkThreads(), [&](unsigned worker, size_t i) {
    const ChunkAt& c = chunks[i];
    const size_t u = static_cast<size_t>(c.header.plainSize);
    std::string& buffer = scratch[worker];
    if (buffer.size() < u + SynLZDecompressSlack) buffer.resize(u + SynLZDecompressSlack);
    if (!DecodeChunk(data, c, buffer.data())) return false;
    std::memcpy(plain.data() + c.plain, buffer.data(), u);
    return true;
  });
}

bool ReadChunks(std::string_view data, uint32_t magic, std::string& plain, size_t maxLength, bool allowTrailer) {
  plain.clear();
  size_t begin = 0;
  size_t end = data.size();
  const bool hasTrailer =
      allowTrailer && data.size() >= SynLZTrailerSize && GetLE32(data.data() + data.size() - 4) == magic;
  if (data.size() < 4 || GetLE32(data.data()) != magic) {
    // The block may be appended to other data: find it through the trailer.
    if (!hasTrailer) return false;
    const uint32_t distance = GetLE32(data.data() + data.size() - 8);
    // The distance runs from the block's first byte to the end of the trailer. In 1000 bytes, a
    // distance of 128 puts the block at 872; less than one header and trailer, or more than the
    // data, is refused.
    if (distance < SynLZChunkHeaderSize + SynLZTrailerSize || distance > data.size()) return false;
    begin = data.size() - distance;
  }
  if (hasTrailer && begin + SynLZTrailerSize <= data.size()) {
    // A trailer is only taken as such when its distance leads back to our start.
    const uint32_t distance = GetLE32(data.data() + data.size() - 8);
    if (distance == data.size() - begin) end = data.size() - SynLZTrailerSize;
  }
  const std::string_view body = data.substr(0, end);
  size_t pos = begin;
  if (pos >= end) return false;
  std::vector<ChunkAt> chunks;
  size_t total = 0;
  if (!ListChunks(body, begin, end, magic, maxLength, chunks, total)) return false;
  if (chunks.size() > 1 && total >= (size_t(1) << 20)) {
    if (ReadChunksInParallel(body, chunks, total, plain)) return true;
    plain.clear();
    return false;
  }
  while (pos < end) {
    if (!ReadChunk(body, pos, magic, plain, maxLength)) {
      plain.clear();
      return false;
    }
  }
  return true;
}

}  // namespace

std::string StreamSynLZ(std::string_view plain, uint32_t magic) {
  std::string out;
  std::string block = SynLZCompress1(plain);
  // A block longer than its input is dropped for the plain bytes. Empty input shows it: its block
  // would take 2 bytes, so an empty payload is stored and the result is 28 bytes, header and
  // trailer alone.
  if (block.size() > plain.size()) block.assign(plain);
  out.reserve(SynLZChunkHeaderSize + block.size() + SynLZTrailerSize);
  AppendChunk(out, magic, plain, block);
  // Counts the trailer itself: 100 payload bytes give 20 + 100 + 8 = 128.
  PutLE32(out, static_cast<uint32_t>(out.size() + SynLZTrailerSize));
  PutLE32(out, magic);
  return out;
}

bool StreamUnSynLZ(std::string_view data, uint32_t magic, std::string& plain, size_t maxLength) {
  return ReadChunks(data, magic, plain, maxLength, true);
}

std::string FileSynLZLayout(std::string_view plain, uint32_t magic, size_t chunkSize) {
  std::string out;
  FileSynLZLayoutTo(plain, magic, out, chunkSize);
  return out;
}

size_t FileSynLZLayoutBound(size_t plainSize, size_t chunkSize) {
  if (chunkSize == 0 || chunkSize > SynLZMaxLength) chunkSize = chunkSize == 0 ? SynLZFileChunk : SynLZMaxLength;
  size_t bound = 0;
  // For 250 bytes in chunks of 100 this adds 148, 148 and 92, giving 388; each is the header plus
  // the compressor's room for its piece.
  for (size_t pos = 0; pos < plainSize; pos += chunkSize)
    bound += SynLZChunkHeaderSize + SynLZCompressBound(std::min(chunkSize, plainSize - pos));
  return bound;
}

void FileSynLZLayoutTo(std::string_view plain, uint32_t magic, std::string& out, size_t chunkSize) {
  if (chunkSize == 0 || chunkSize > SynLZMaxLength) chunkSize = chunkSize == 0 ? SynLZFileChunk : SynLZMaxLength;
  out.clear();
  const size_t count = (plain.size() + chunkSize - 1) / chunkSize;
  auto header = [&](char* at, std::string_view piece, const char* payload, size_t c) {
    std::string h;
    PutLE32(h, magic);
    PutLE32(h, static_cast<uint32_t>(c));
    PutLE32(h, Hash32(payload, c));
    PutLE32(h, static_cast<uint32_t>(piece.size()));
    PutLE32(h, Hash32(piece));
    std::memcpy(at, h.data(), SynLZChunkHeaderSize);
  };
  // Several chunks are made on threads and joined; each block is freed once copied, so two full
  // copies are not held to the end.
  if (count > 1) {
    std::vector<std::string> blocks = FileSynLZLayoutChunks(plain, magic, chunkSize);
    size_t size = 0;
    for (const auto& b : blocks) size += b.size();
    out.resize(size);
    size_t w = 0;
    for (auto& b : blocks) {
      std::memcpy(out.data() + w, b.data(), b.size());
      w += b.size();
      b = std::string();
    }
    return;
  }
  // At most one chunk is left here, compressed straight into out. Empty input gives empty output,
  // which FileUnSynLZLayout accepts.
  out.resize(FileSynLZLayoutBound(plain.size(), chunkSize));
  size_t w = 0;
  for (size_t pos = 0; pos < plain.size(); pos += chunkSize) {
    const std::string_view piece = plain.substr(pos, chunkSize);
    // The payload goes in first, behind a gap for the header, because the header needs its length
    // and hash.
    char* payload = out.data() + w + SynLZChunkHeaderSize;
    const size_t c = SynLZCompress1(piece.data(), piece.size(), payload);
    header(out.data() + w, piece, payload, c);
    w += SynLZChunkHeaderSize + c;
  }
  out.resize(w);
}

namespace {
// A worker's buffer whose bytes are not initialised.
class TScratch {
 public:
  void Reserve(size_t n) {
    if (n <= size_) return;
    data_.reset(new char[n]);
    size_ = n;
  }
  char* data() { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};
}  // namespace

struct TSynLZChunkMaker::TScratchPair {
  // scratch left unfilled: zeroing it would touch every page of it, and only
  // the compressed bytes are ever written
  TScratch packed, unpacked;
};

TSynLZChunkMaker::TSynLZChunkMaker(uint32_t magic, bool check)
    : magic_(magic), check_(check), scratch_(std::make_unique<TScratchPair>()) {}
// Defined here, with the moves, because unique_ptr needs the complete TScratchPair to delete it. A
// moved-from maker has no scratch, so Make must not be called on it.
TSynLZChunkMaker::~TSynLZChunkMaker() = default;
TSynLZChunkMaker::TSynLZChunkMaker(TSynLZChunkMaker&&) noexcept = default;
TSynLZChunkMaker& TSynLZChunkMaker::operator=(TSynLZChunkMaker&&) noexcept = default;

// Compresses in the scratch and, with check, reads the chunk back from there
// while it is at hand.
bool TSynLZChunkMaker::Make(std::string_view piece, std::string& chunk) {
  TScratch& b = scratch_->packed;
  b.Reserve(SynLZChunkHeaderSize + SynLZCompressBound(piece.size()));
  char* payload = b.data() + SynLZChunkHeaderSize;
  const size_t c = SynLZCompress1(piece.data(), piece.size(), payload);
  std::string h;
  PutLE32(h, magic_);
  PutLE32(h, static_cast<uint32_t>(c));
  PutLE32(h, Hash32(payload, c));
  PutLE32(h, static_cast<uint32_t>(piece.size()));
  PutLE32(h, Hash32(piece));
  std::memcpy(b.data(), h.data(), SynLZChunkHeaderSize);
  chunk.assign(b.data(), SynLZChunkHeaderSize + c);
  if (!check_) return true;
  std::vector<ChunkAt> one;
  size_t total = 0;
  TScratch& u = scratch_->unpacked;
  u.Reserve(piece.size() + SynLZDecompressSlack);
  const std::string_view made(b.data(), SynLZChunkHeaderSize + c);
  // The piece passes only if it reads back as exactly one chunk with identical bytes. chunk stays
  // filled even when this answers false.
  return ListChunks(made, 0, made.size(), magic_, SynLZReadLimit, one, total) && one.size() == 1 &&
         total == piece.size() && DecodeChunk(made, one[0], u.data()) &&
         std::memcmp(u.data(), piece.data(), piece.size()) == 0;
}

std::string StoredSynLZChunk(std::string_view plain, uint32_t magic) {
  std::string out;
  out.reserve(SynLZChunkHeaderSize + plain.size());
  AppendChunk(out, magic, plain, plain);
  return out;
}

namespace {
// Compresses chunk i of plain into blocks[i], each worker with its own maker.
class TChunkMaker {
 public:
  TChunkMaker(std::string_view plain, uint32_t magic, size_t chunkSize, bool check, unsigned workers)
      : plain_(plain), chunkSize_(chunkSize) {
    // One maker per worker: its scratch is overwritten by every call, so two threads must not
    // share one.
    for (unsigned w = 0; w < workers; ++w) makers_.emplace_back(magic, check);
  }
  size_t Count() const { return (plain_.size() + chunkSize_ - 1) / chunkSize_; }
  bool Make(unsigned worker, size_t i, std::string& block) {
    return makers_[worker].Make(plain_.substr(i * chunkSize_, chunkSize_), block);
  }

 private:
  std::string_view plain_;
  size_t chunkSize_;
  std::vector<TSynLZChunkMaker> makers_;
};

size_t FileChunkSize(size_t chunkSize) { return chunkSize == 0 ? SynLZFileChunk : std::min(chunkSize, SynLZMaxLength); }
}  // namespace

std::vector<std::string> FileSynLZLayoutChunks(std::string_view plain, uint32_t magic, size_t chunkSize,
                                               bool* readsBack) {
  // the chunks are independent: compressed side by side
  TChunkMaker maker(plain, magic, FileChunkSize(chunkSize), readsBack != nullptr, ChunkThreads());
  std::vector<std::string> blocks(maker.Count());
  const bool same = ParallelFor(blocks.size(), ChunkThreads(),
                                [&](unsigned worker, size_t i) { return maker.Make(worker, i, blocks[i]); });
  // After a failed check the remaining chunks may not have been made, so blocks is usable only
  // when this is true.
  if (readsBack) *readsBack = same;
  return blocks;
}

bool FileSynLZLayoutStream(std::string_view plain, uint32_t magic, size_t chunkSize,
                           const std::function<bool(size_t, std::string&)>& sink, bool check,
                           std::vector<std::string>* kept) {
  TChunkMaker maker(plain, magic, FileChunkSize(chunkSize), check, ChunkThreads());
  const size_t n = maker.Count();
  std::vector<std::string> blocks(n);
  // 0 = being made, 1 = made, 2 = failed its check
  std::unique_ptr<std::atomic<int>[]> state(new std::atomic<int>[n]);
  for (size_t i = 0; i < n; ++i) state[i] = 0;
  std::mutex m;
  std::condition_variable done;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  // Workers take chunks in file order, so the caller's next chunk is always
  // among the first being made; the caller hands each one on as soon as it
  // is there, while the workers go on with the later ones.
  auto work = [&](unsigned worker) {
    for (size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < n;) {
      const bool ok = maker.Make(worker, i, blocks[i]);
      {
        // Set under the mutex, or the caller could test the state, miss the notification and then
        // sleep on.
        std::lock_guard<std::mutex> g(m);
        state[i] = ok ? 1 : 2;
      }
      done.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::min<size_t>(ChunkThreads(), n); ++t) workers.emplace_back(work, t);
  bool ok = true;
  for (size_t i = 0; ok && i < n; ++i) {
    {
      std::unique_lock<std::mutex> g(m);
      done.wait(g, [&] { return state[i] != 0; });
    }
    // The sink sees the chunks strictly in order and is not called for one that failed its check;
    // its own false ends the loop too.
    ok = state[i] == 1 && sink(i, blocks[i]);
    if (!kept) blocks[i] = std::string();
  }
  // Must precede the joins: after an early end the workers would otherwise go on through all
  // remaining chunks.
  stop = true;
  for (auto& t : workers) t.join();
  if (ok && kept) *kept = std::move(blocks);
  return ok;
}

bool FileSynLZLayoutGives(std::string_view data, uint32_t magic, std::string_view plain) {
  std::vector<ChunkAt> chunks;
  size_t total = 0;
  // The equal totals also keep every later read of plain at c.plain within its bounds.
  if (!ListChunks(data, 0, data.size(), magic, SynLZReadLimit, chunks, total) || total != plain.size()) return false;
  std::vector<std::string> scratch(ChunkThreads());
  return ParallelFor(chunks.size(), ChunkThreads(), [&](unsigned worker, size_t i) {
    const ChunkAt& c = chunks[i];
    const size_t u = static_cast<size_t>(c.header.plainSize);
    std::string& buffer = scratch[worker];
    if (buffer.size() < u + SynLZDecompressSlack) buffer.resize(u + SynLZDecompressSlack);
    return DecodeChunk(data, c, buffer.data()) && std::memcmp(buffer.data(), plain.data() + c.plain, u) == 0;
  });
}

bool FileUnSynLZLayout(std::string_view data, uint32_t magic, std::string& plain, size_t maxLength) {
  // The layout of no bytes has no chunk, whereas ReadChunks refuses empty data.
  if (data.empty()) {
    plain.clear();
    return true;
  }
  return ReadChunks(data, magic, plain, maxLength, false);
}

bool FileSynLZ(const QString& source, const QString& dest, uint32_t magic) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(dest);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = true;
  std::string piece, chunk;
  while (ok && !in.atEnd()) {
    piece.resize(static_cast<size_t>(std::min<qint64>(qint64(SynLZFileChunk), in.size() - in.pos())));
    const qint64 got = in.read(piece.data(), static_cast<qint64>(piece.size()));
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    piece.resize(static_cast<size_t>(got));
    chunk.clear();
    // Compressed even when that makes the piece longer; unlike StreamSynLZ, this does not fall
    // back to stored bytes.
    AppendChunk(chunk, magic, piece, SynLZCompress1(piece));
    ok = out.write(chunk.data(), static_cast<qint64>(chunk.size())) == static_cast<qint64>(chunk.size());
  }
  // Closing writes out buffered bytes, so the error state is asked for afterwards; a partial dest
  // is removed.
  out.close();
  if (!ok || out.error() != QFileDevice::NoError) {
    QFile::remove(dest);
    return false;
  }
  QFile stamp(dest);
  // ReadWrite because WriteOnly alone would truncate the file. The time is set after the last
  // write, which would change it again, and failing to set it does not fail the call.
  if (stamp.open(QIODevice::ReadWrite))
    stamp.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
  return true;
}

bool FileUnSynLZ(const QString& source, const QString& dest, uint32_t magic) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(dest);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = true;
  std::string header(SynLZChunkHeaderSize, '\0'), chunk, plain;
  while (ok && !in.atEnd()) {
    ok = in.read(header.data(), SynLZChunkHeaderSize) == qint64(SynLZChunkHeaderSize);
    if (!ok) break;
    const ChunkHeader h = ReadHeader(header.data());
    // Checked before the buffer grows: the payload must fit in what is left of the file. A chunk
    // of more than SynLZFileChunk plain bytes is refused, so a layout with larger chunks cannot be
    // read here.
    ok = h.magic == magic && h.compressedSize >= 0 && h.plainSize >= 0 && h.compressedSize <= in.size() - in.pos() &&
         size_t(h.plainSize) <= SynLZFileChunk;
    if (!ok) break;
    // Header and payload are joined in one buffer so ReadChunk can do its full checks on it from
    // position 0.
    chunk = header;
    chunk.resize(SynLZChunkHeaderSize + size_t(h.compressedSize));
    ok = in.read(chunk.data() + SynLZChunkHeaderSize, h.compressedSize) == h.compressedSize;
    size_t pos = 0;
    plain.clear();
    ok = ok && ReadChunk(chunk, pos, magic, plain, SynLZFileChunk);
    ok = ok && out.write(plain.data(), qint64(plain.size())) == qint64(plain.size());
  }
  out.close();
  if (!ok || out.error() != QFileDevice::NoError) {
    QFile::remove(dest);
    return false;
  }
  return true;
}

bool FileIsSynLZ(const QString& path, uint32_t magic) {
  QFile f(path);
  char b[4];
  // Looks at the first four bytes alone; a shorter file answers false, and a match does not mean
  // the chunks are intact.
  return f.open(QIODevice::ReadOnly) && f.read(b, 4) == 4 && GetLE32(b) == magic;
}

}  // namespace ulvek
