#pragma once
// Chunked SynLZ layouts with a magic number: the compressed cache and the
// reference packages (magic 0xABA5A5AB) and archived logs (0xABA51051).
//
// A chunk is a 20-byte header (magic, payload size C, Hash32 of the payload,
// plain size U, Hash32 of the plain data) and C payload bytes: a SynLZ block,
// or the plain bytes themselves when C == U and both hashes are equal.
// The stream layout is one chunk followed by an 8-byte trailer (total size,
// magic) that lets a reader find a block appended to other data; the file
// layout is a plain sequence of chunks of at most 128 MiB of plain data.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ulvek {

constexpr uint32_t SynLZMagicCache = 0xABA5A5AB;  // database images, cache, reference packages
constexpr uint32_t SynLZMagicLog = 0xABA51051;    // archived logs
constexpr size_t SynLZChunkHeaderSize = 20;
constexpr size_t SynLZTrailerSize = 8;
constexpr size_t SynLZFileChunk = 128u << 20;  // plain bytes per chunk of the file layout
// Default ceiling on what a reader produces (a reader never allocates more).
constexpr size_t SynLZReadLimit = size_t(1) << 31;

// The stream layout of plain data: one chunk (stored when compression would
// make it longer) and the trailer. Empty data gives the 28-byte empty form.
std::string StreamSynLZ(std::string_view plain, uint32_t magic);

// Reads the stream layout (one or more chunks, with or without the trailer,
// found through the trailer when data precedes it). False, with plain emptied,
// for a wrong magic, a damaged chunk or more than maxLength plain bytes.
bool StreamUnSynLZ(std::string_view data, uint32_t magic, std::string& plain, size_t maxLength = SynLZReadLimit);

// The file layout in memory: chunks of SynLZFileChunk plain bytes, each a
// SynLZ block; empty for empty data. Several chunks are compressed side by
// side (and so are they decoded by the readers).
std::string FileSynLZLayout(std::string_view plain, uint32_t magic, size_t chunkSize = SynLZFileChunk);
// The same into a caller's buffer, whose memory is reused; it needs at most
// FileSynLZLayoutBound(plain size) bytes.
void FileSynLZLayoutTo(std::string_view plain, uint32_t magic, std::string& out, size_t chunkSize = SynLZFileChunk);
size_t FileSynLZLayoutBound(size_t plainSize, size_t chunkSize = SynLZFileChunk);
// The chunks of the file layout, each (header and block) in a string of its
// own; their concatenation is FileSynLZLayout's result. With readsBack, each
// chunk is also read as the readers read it (every check) and compared with
// its plain bytes; *readsBack tells whether all of them gave them back.
std::vector<std::string> FileSynLZLayoutChunks(std::string_view plain, uint32_t magic,
                                               size_t chunkSize = SynLZFileChunk, bool* readsBack = nullptr);
// The file layout made chunk by chunk (side by side) and handed to sink in
// file order on the calling thread, each as soon as it is made, while the
// later ones are still being compressed: a writer overlaps its writing with
// the compression. With check, each chunk is read back as the readers read it
// before it is handed on. False when a chunk failed its check or the sink
// answered false (nothing more is handed on). The sink may change the chunk
// (scramble it); kept, when given, receives the chunks as the sink left them.
bool FileSynLZLayoutStream(std::string_view plain, uint32_t magic, size_t chunkSize,
                           const std::function<bool(size_t index, std::string& chunk)>& sink, bool check,
                           std::vector<std::string>* kept = nullptr);
// Makes single chunks of the file layout, for a caller that decides itself
// which plain bytes go into which chunk (the cache save takes them while the
// database image is still being written). One maker per thread: it keeps its
// scratch memory between chunks.
class TSynLZChunkMaker {
 public:
  TSynLZChunkMaker(uint32_t magic, bool check);
  ~TSynLZChunkMaker();
  TSynLZChunkMaker(TSynLZChunkMaker&&) noexcept;
  TSynLZChunkMaker& operator=(TSynLZChunkMaker&&) noexcept;
  // The chunk of plain (header and SynLZ block); with check, also read back
  // as the readers read it and compared. False when it does not give plain back.
  bool Make(std::string_view plain, std::string& chunk);

 private:
  struct TScratchPair;
  uint32_t magic_;
  bool check_;
  std::unique_ptr<TScratchPair> scratch_;
};
// A chunk holding plain as it is (a stored chunk): its size is known before
// the bytes are, 20 bytes more than plain.
std::string StoredSynLZChunk(std::string_view plain, uint32_t magic);

// True when data, a file layout, reads back as exactly plain (with every check
// of the readers). Several chunks are checked side by side.
bool FileSynLZLayoutGives(std::string_view data, uint32_t magic, std::string_view plain);

// Reads the file layout (chunks only, every chunk a SynLZ block or stored).
bool FileUnSynLZLayout(std::string_view data, uint32_t magic, std::string& plain, size_t maxLength = SynLZReadLimit);

// File to file. FileSynLZ gives the destination the source's modification
// time; both answer false (and remove a partial destination) on any failure.
bool FileSynLZ(const QString& source, const QString& dest, uint32_t magic);
bool FileUnSynLZ(const QString& source, const QString& dest, uint32_t magic);
// True when the file begins with the magic.
bool FileIsSynLZ(const QString& path, uint32_t magic);

}  // namespace ulvek
