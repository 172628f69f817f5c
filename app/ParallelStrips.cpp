#include "app/ParallelStrips.h"

#include <sched.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// ---------------------------------------------------------------------------
// Threads

int StripThreads(size_t strips) {
  int processors = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
  if (processors <= 0) processors = int(std::thread::hardware_concurrency());
  if (processors <= 0) processors = 1;
  return int(std::min<size_t>(size_t(processors), std::max<size_t>(strips, 1)));
}

namespace {

// Strips made ahead of the writer, per worker: enough that no worker waits
// on a slow strip before it, few enough that memory stays small.
constexpr size_t kStripsAheadPerThread = 2;

struct StripRun {
  size_t count = 0;
  size_t window = 0;
  const MakeStrip* make = nullptr;

  std::mutex mutex;
  std::condition_variable made;   // a strip is ready, or the run stopped
  std::condition_variable taken;  // the writer moved on, or the run stopped
  size_t next = 0;                // the next strip a worker claims
  size_t written = 0;             // strips the writer has taken
  bool stop = false;
  std::string error;
  std::vector<std::vector<uint8_t>> strips;
  std::vector<char> ready;

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!stop) {
      stop = true;
      error = why;
    }
    made.notify_all();
    taken.notify_all();
  }

  void Work() {
    for (;;) {
      size_t k = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        taken.wait(lock, [&] { return stop || next >= count || next < written + window; });
        if (stop || next >= count) return;
        k = next++;
      }
      std::vector<uint8_t> bytes;
      std::string why;
      bool ok = false;
      try {
        ok = (*make)(k, &bytes, &why);
      } catch (const std::bad_alloc&) {
        why = "out of memory";
      }
      if (!ok) {
        Fail(why.empty() ? "cannot compress the image" : why);
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      strips[k] = std::move(bytes);
      ready[k] = 1;
      made.notify_all();
    }
  }
};

bool RunInline(size_t count, const MakeStrip& make, const TakeStrip& take, std::string* error) {
  for (size_t k = 0; k < count; ++k) {
    std::vector<uint8_t> bytes;
    try {
      if (!make(k, &bytes, error) || !take(k, bytes, error)) return false;
    } catch (const std::bad_alloc&) {
      *error = "out of memory";
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunStripsInOrder(size_t count, const MakeStrip& make, const TakeStrip& take,
                      std::string* error) {
  error->clear();
  const int threads = StripThreads(count);
  if (count <= 1 || threads <= 1) return RunInline(count, make, take, error);

  StripRun run;
  run.count = count;
  run.window = size_t(threads) * kStripsAheadPerThread;
  run.make = &make;
  try {
    run.strips.resize(count);
    run.ready.assign(count, 0);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
  std::vector<std::thread> workers;
  workers.reserve(size_t(threads));
  for (int i = 0; i < threads; ++i) {
    try {
      workers.emplace_back([&run] { run.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads; the ones running finish the work
    }
  }
  if (workers.empty()) return RunInline(count, make, take, error);

  for (size_t k = 0; k < count; ++k) {
    std::vector<uint8_t> bytes;
    {
      std::unique_lock<std::mutex> lock(run.mutex);
      run.made.wait(lock, [&] { return run.stop || run.ready[k]; });
      if (run.stop) break;
      bytes = std::move(run.strips[k]);
      run.written = k + 1;
      run.taken.notify_all();
    }
    std::string why;
    bool ok = false;
    try {
      ok = take(k, bytes, &why);
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    }
    if (!ok) {
      run.Fail(why.empty() ? "cannot write the image" : why);
      break;
    }
  }
  for (std::thread& t : workers) t.join();
  if (run.stop) {
    *error = run.error;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Deflate

void ZlibStreamHeader(int level, uint8_t out[2]) {
  // CMF: deflate with a 32 KiB window. FLG: the level class zlib itself
  // writes, and the check bits that make CMF * 256 + FLG a multiple of 31.
  const unsigned cmf = 0x78;
  const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flg = levelClass << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  out[0] = uint8_t(cmf);
  out[1] = uint8_t(flg);
}

namespace {

// Runs deflate over the whole input with `flush`, growing *out as needed.
bool RunDeflate(z_stream* z, const uint8_t* raw, size_t rawBytes, int flush,
                std::vector<uint8_t>* out, std::string* error) {
  const size_t start = out->size();
  // The bound covers a finished stream; a sync flush adds an empty stored
  // block of five bytes, and a little more is room for safety.
  size_t room = size_t(deflateBound(z, uLong(rawBytes))) + 64;
  out->resize(start + room);
  z->next_in = const_cast<Bytef*>(raw);
  z->avail_in = uInt(rawBytes);
  z->next_out = out->data() + start;
  z->avail_out = uInt(room);
  for (;;) {
    const int r = deflate(z, flush);
    if (flush == Z_FINISH && r == Z_STREAM_END) break;
    if (flush != Z_FINISH && r == Z_OK && z->avail_in == 0 && z->avail_out > 0) break;
    if (r != Z_OK && r != Z_BUF_ERROR) {
      *error = std::string("deflate failed (") + (z->msg ? z->msg : "zlib error") + ")";
      return false;
    }
    // Out of room (never expected with the bound): grow and go on.
    const size_t used = size_t(z->next_out - out->data());
    out->resize(out->size() + room);
    z->next_out = out->data() + used;
    z->avail_out = uInt(out->size() - used);
  }
  out->resize(size_t(z->next_out - out->data()));
  return true;
}

// The sizes here stay far below 4 GiB: strips are a few hundred KiB.
bool CheckPieceSize(size_t rawBytes, std::string* error) {
  if (rawBytes > (size_t(1) << 30)) {
    *error = "strip too large to compress";
    return false;
  }
  return true;
}

}  // namespace

bool DeflatePiece(const uint8_t* raw, size_t rawBytes, const uint8_t* dictionary,
                  size_t dictionaryBytes, bool last, int level, std::vector<uint8_t>* out,
                  std::string* error) {
  if (!CheckPieceSize(rawBytes, error)) return false;
  z_stream z{};
  // Raw deflate (negative window bits): the zlib header and checksum are
  // the caller's, written once for the whole stream. The strategy is the
  // one libpng uses for filtered rows.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
    *error = "out of memory";
    return false;
  }
  bool ok = true;
  if (dictionaryBytes > 0) {
    const size_t use = std::min(dictionaryBytes, kDeflateWindowBytes);
    ok = deflateSetDictionary(&z, dictionary + (dictionaryBytes - use), uInt(use)) == Z_OK;
    if (!ok) *error = "deflate refused its dictionary";
  }
  if (ok) ok = RunDeflate(&z, raw, rawBytes, last ? Z_FINISH : Z_SYNC_FLUSH, out, error);
  deflateEnd(&z);
  return ok;
}

namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A compressor per thread and level, kept for the thread's later strips
// (setting one up costs more than compressing a small strip).
libdeflate_compressor* ThreadCompressor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
  thread_local int compressorLevel = -1;
  if (!compressor || compressorLevel != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    compressorLevel = compressor ? level : -1;
  }
  return compressor.get();
}

}  // namespace

bool DeflateWhole(const uint8_t* raw, size_t rawBytes, int level, std::vector<uint8_t>* out,
                  std::string* error) {
  if (!CheckPieceSize(rawBytes, error)) return false;
  libdeflate_compressor* c = ThreadCompressor(level);
  if (!c) {
    *error = "out of memory";
    return false;
  }
  const size_t start = out->size();
  out->resize(start + libdeflate_zlib_compress_bound(c, rawBytes));
  const size_t n = libdeflate_zlib_compress(c, raw, rawBytes, out->data() + start, out->size() - start);
  if (n == 0) {
    *error = "deflate failed";
    return false;
  }
  out->resize(start + n);
  return true;
}
