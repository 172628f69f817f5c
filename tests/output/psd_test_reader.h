// A strict reader of the layered PSD documents the writer produces, for the
// tests: it walks every section by its length fields and fails on anything
// that does not add up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace psdtest {

using testsupport::ReadBytes;

// Turns the bytes of a finished document into a Document that tests can query. ParsePsd moves one
// Cursor forward through the header, colour mode data, resources, layers and merged image, and
// calls ParseLayers for the block that holds the layers. A read past the end sets the cursor's
// fail flag, which stays set, so the parser can do a run of reads and test it once afterwards.
// Errors come back as text in Document::error. ok turns true in the last step, so a test has to
// check it before it uses the other fields.
struct Resource {
  uint16_t id;
  uint32_t size;
  std::vector<uint8_t> data;  // size bytes (the pad byte not included)
};

// ParseLayers fills this in two passes: id and length from the layer record, compression and data
// after the last record has been read.
struct Channel {
  int16_t id;
  uint32_t length;
  uint16_t compression;
  std::vector<uint8_t> data;  // length - 2 bytes
};

struct Layer {
  int32_t top, left, bottom, right;
  std::vector<Channel> channels;
  std::string blendMode;
  uint8_t opacity, clipping, flags;
  uint32_t extraLength;
  std::string name;
};

struct TaggedBlock {
  std::string key;
  uint32_t length;
  std::vector<uint8_t> data;
};

struct Document {
  bool ok = false;
  std::string error;
  uint16_t channels = 0, depth = 0, mode = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> colourMode;
  std::vector<Resource> resources;
  uint32_t layerAndMaskLength = 0;
  uint32_t classicLayerInfoLength = 0;
  uint32_t layerInfoLength = 0;  // of the block that holds the layers
  std::vector<TaggedBlock> globalBlocks;  // in file order ("Lr16" holds no data here)
  std::vector<Layer> layers;
  uint16_t mergedCompression = 0;
  std::vector<uint8_t> merged;  // everything after the compression word

  // Gives the first match, or null. The pointer goes into resources, so it lives no longer than
  // the Document.
  const Resource* FindResource(uint16_t id) const {
    for (const Resource& r : resources)
      if (r.id == id) return &r;
    return nullptr;
  }
  std::vector<std::string> GlobalKeys() const {
    std::vector<std::string> keys;
    for (const TaggedBlock& b : globalBlocks) keys.push_back(b.key);
    return keys;
  }
};

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, size_t pos, size_t end) : b_(b), pos_(pos), end_(end) {}
  bool fail = false;
  size_t pos() const { return pos_; }
  size_t end() const { return end_; }
  // end_ - pos_ is unsigned and would wrap if pos_ lay beyond end_; the last test turns that case
  // down.
  bool Has(size_t n) const { return !fail && end_ - pos_ >= n && pos_ <= end_; }
  uint8_t U8() {
    // After a failure the reads give 0 and do not move, so a loop over the file has to test fail
    // to stop.
    if (!Has(1)) return fail = true, 0;
    return b_[pos_++];
  }
  uint16_t U16() { uint16_t hi = U8(); return uint16_t(hi << 8 | U8()); }
  uint32_t U32() { uint32_t hi = U16(); return hi << 16 | U16(); }
  std::string Code() {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char(U8());
    return s;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    // Checked before the vector is made, so a wrong length in the file does not lead to a huge
    // allocation.
    if (!Has(n)) { fail = true; return {}; }
    std::vector<uint8_t> v(b_.begin() + long(pos_), b_.begin() + long(pos_ + n));
    pos_ += n;
    return v;
  }
  void Skip(size_t n) {
    if (!Has(n)) fail = true; else pos_ += n;
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_, end_;
};

// The layer info block that follows its length field: count, records, channels.
inline bool ParseLayers(Cursor& c, size_t end, Document& d) {
  const int16_t count = int16_t(c.U16());
  // A negative count stands for as many layers as its absolute value: 0xFFFF reads as -1 and gives
  // one layer.
  const int32_t layers = count < 0 ? -count : count;
  for (int32_t i = 0; i < layers && !c.fail; ++i) {
    Layer l{};
    l.top = int32_t(c.U32());
    l.left = int32_t(c.U32());
    l.bottom = int32_t(c.U32());
    l.right = int32_t(c.U32());
    const uint16_t channels = c.U16();
    for (uint16_t k = 0; k < channels; ++k) {
      Channel ch{};
      ch.id = int16_t(c.U16());
      ch.length = c.U32();
      l.channels.push_back(ch);
    }
    if (c.Code() != "8BIM") return d.error = "layer signature", false;
    l.blendMode = c.Code();
    l.opacity = c.U8();
    l.clipping = c.U8();
    l.flags = c.U8();
    c.U8();
    l.extraLength = c.U32();
    const size_t extraEnd = c.pos() + l.extraLength;
    c.Skip(c.U32());  // layer mask
    c.Skip(c.U32());  // blending ranges
    const uint8_t nameLength = c.U8();
    std::vector<uint8_t> name = c.Bytes(nameLength);
    l.name.assign(name.begin(), name.end());
    // Must come before the skip: with pos() beyond extraEnd the subtraction would wrap. The skip
    // then passes over the name's padding and whatever else the record holds.
    if (c.pos() > extraEnd) return d.error = "layer extra data", false;
    c.Skip(extraEnd - c.pos());
    d.layers.push_back(l);
  }
  for (Layer& l : d.layers)
    for (Channel& ch : l.channels) {
      ch.compression = c.U16();
      // A length below 2 has no room for the compression word and reads no data, where length - 2
      // would wrap.
      ch.data = c.Bytes(ch.length >= 2 ? ch.length - 2 : 0);
    }
  if (c.fail || c.pos() > end) return d.error = "layer data overruns its length", false;
  return true;
}

inline Document ParsePsd(const std::vector<uint8_t>& b) {
  Document d;
  Cursor c(b, 0, b.size());
  if (c.Code() != "8BPS" || c.U16() != 1) return d.error = "signature", d;
  c.Skip(6);
  d.channels = c.U16();
  d.height = c.U32();
  d.width = c.U32();
  d.depth = c.U16();
  d.mode = c.U16();
  d.colourMode = c.Bytes(c.U32());

  const uint32_t resourcesLength = c.U32();
  const size_t resourcesEnd = c.pos() + resourcesLength;
  while (!c.fail && c.pos() < resourcesEnd) {
    if (c.Code() != "8BIM") return d.error = "resource signature", d;
    Resource r{};
    r.id = c.U16();
    const uint8_t nameLength = c.U8();
    // The length byte and the name together take an even number of bytes: a length of 0 skips 1, 3
    // skips 3 and 4 skips 5.
    c.Skip(nameLength + ((nameLength + 1) & 1));
    r.size = c.U32();
    r.data = c.Bytes(r.size);
    c.Skip(r.size & 1);
    d.resources.push_back(r);
  }
  if (c.fail || c.pos() != resourcesEnd) return d.error = "resources do not add up", d;

  d.layerAndMaskLength = c.U32();
  const size_t lmEnd = c.pos() + d.layerAndMaskLength;
  if (lmEnd > b.size()) return d.error = "layer and mask overruns the file", d;
  d.classicLayerInfoLength = c.U32();
  if (d.classicLayerInfoLength > 0) {
    d.layerInfoLength = d.classicLayerInfoLength;
    const size_t end = c.pos() + d.classicLayerInfoLength;
    if (!ParseLayers(c, end, d)) return d;
    c.Skip(end - c.pos());
  }
  c.Skip(c.U32());  // global layer mask
  // Tagged blocks at this level are aligned to 4 bytes.
  while (!c.fail && c.pos() < lmEnd) {
    if (c.Code() != "8BIM") return d.error = "tagged block signature", d;
    TaggedBlock t{};
    t.key = c.Code();
    t.length = c.U32();
    const size_t dataEnd = c.pos() + t.length;
    if (t.key == "Lr16" || t.key == "Lr32" || t.key == "Layr") {
      d.layerInfoLength = t.length;
      if (!ParseLayers(c, dataEnd, d)) return d;
      c.Skip(dataEnd - c.pos());
    } else {
      t.data = c.Bytes(t.length);
    }
    // Skips the padding up to the next multiple of 4: a length of 5 skips 3 bytes, a length of 8
    // none.
    c.Skip(((t.length + 3) & ~3u) - t.length);
    d.globalBlocks.push_back(t);
  }
  if (c.fail || c.pos() != lmEnd) return d.error = "layer and mask blocks do not add up", d;

  d.mergedCompression = c.U16();
  // Takes the whole rest of the file, so stray bytes after the image show up in merged.size().
  d.merged = c.Bytes(c.end() - c.pos());
  if (c.fail) return d.error = "merged image", d;
  d.ok = true;
  return d;
}

// There is no bounds check: i + 1 must be a valid index, and i + 3 in BigU32.
inline uint16_t BigU16(const std::vector<uint8_t>& v, size_t i) {
  return uint16_t(v[i] << 8 | v[i + 1]);
}
inline uint32_t BigU32(const std::vector<uint8_t>& v, size_t i) {
  return uint32_t(v[i]) << 24 | uint32_t(v[i + 1]) << 16 | uint32_t(v[i + 2]) << 8 | v[i + 3];
}

}  // namespace psdtest
