// Compressing an image in strips on every core. Worker threads make and
// deflate strips; the calling thread takes them back in order and writes
// them, so only a few strips are in memory at once whatever the image's size.
//
// Two ways of joining strips are served: independent zlib streams (a TIFF
// strip each), and pieces of one raw deflate stream that together form a
// single zlib stream (PNG's image data), as parallel gzip tools do: every
// piece but the last ends on a byte boundary with an empty stored block (a
// sync flush) and is deflated with the 32 KiB that precede it as its
// dictionary, so matches across strips are kept; the checksums of the
// pieces are joined with adler32_combine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The window of deflate: the most a piece's dictionary can use.
constexpr size_t kDeflateWindowBytes = 32768;

// The worker threads for `strips` strips: the processors this process may
// run on, never more than the strips.
int StripThreads(size_t strips);

// Makes strip k with make(k, &bytes, &error) on the worker threads (any
// order, several at once; make must only read shared data) and hands each to
// take(k, bytes, &error) on the calling thread in the order 0, 1, 2, ...
// Either answers false with a reason to stop the whole run, which then
// answers false with that reason. One strip, or one processor, runs
// without threads.
using MakeStrip = std::function<bool(size_t, std::vector<uint8_t>*, std::string*)>;
using TakeStrip = std::function<bool(size_t, std::vector<uint8_t>&, std::string*)>;
bool RunStripsInOrder(size_t count, const MakeStrip& make, const TakeStrip& take,
                      std::string* error);

// The two bytes that open a zlib stream deflated at `level` (window 32 KiB,
// no preset dictionary).
void ZlibStreamHeader(int level, uint8_t out[2]);

// Appends to *out `raw` deflated as one piece of a raw deflate stream:
// `dictionary` holds the stream's bytes just before the piece (at most the
// last kDeflateWindowBytes are used; none for the first piece). The last
// piece ends the stream; any other ends on a byte boundary and leaves it
// open. False with a reason when zlib fails.
bool DeflatePiece(const uint8_t* raw, size_t rawBytes, const uint8_t* dictionary,
                  size_t dictionaryBytes, bool last, int level, std::vector<uint8_t>* out,
                  std::string* error);

// Appends to *out `raw` as a whole zlib stream at `level` (1 to 12), made
// by libdeflate: whole-buffer, about twice as fast as zlib for files a
// little smaller, but it cannot end a piece of a longer stream, hence zlib
// for DeflatePiece.
bool DeflateWhole(const uint8_t* raw, size_t rawBytes, int level, std::vector<uint8_t>* out,
                  std::string* error);
