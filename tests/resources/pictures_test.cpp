// The dialog's pictures as the plug-in carries them: every one present with its type, decodable
// by the ordinary readers (libjpeg, libpng) at exactly the size the dialog lays it out at, not
// blank, and the states and resolutions that must tell apart actually differ.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "resources/Resources.h"

namespace {

// Decodes each listed picture to one common RGBA form and judges the pixels by simple
// measurements. A static list of type, id and size drives the broad tests, while narrower tests
// name their own ids. Decode looks a resource up and hands it to the JPEG or PNG decoder; both
// report failure through an error text and a width of 0 rather than by throwing, so a test checks
// the error or width before it reads pixels. The last test loads the built plug-in and compares
// its exported table byte for byte with the one linked into this program.
struct Expected {
  uint32 type;
  int32 id;
  int width, height;
};

// What the dialog names, with the sizes it lays them out at.
std::vector<Expected> ExpectedPictures() {
  // Two bitmaps here are double-size forms of others: 200 is 24 x 22 against 12 x 11 for 120, and
  // 303 is 1452 x 900 against 726 x 450 for 179. A change to one size needs the same change to its
  // partner, or the halving comparison further down fails.
  std::vector<Expected> e = {{kJpegResourceType, 312, 600, 246},   {kJpegResourceType, 343, 90, 30},
                             {kJpegResourceType, 344, 90, 30},     {kJpegResourceType, 345, 90, 30},
                             {kJpegResourceType, 346, 170, 170},   {kBitmapResourceType, 101, 135, 13},
                             {kBitmapResourceType, 102, 135, 13},  {kBitmapResourceType, 120, 12, 11},
                             {kBitmapResourceType, 200, 24, 22},   {kBitmapResourceType, 179, 726, 450},
                             {kBitmapResourceType, 303, 1452, 900}, {kBitmapResourceType, 217, 96, 96},
                             {kCursorResourceType, 107, 32, 32},   {kCursorResourceType, 109, 32, 32}};
  for (int32 id = 331; id <= 342; ++id) e.push_back({kJpegResourceType, id, 16, 16});
  for (int32 id : {5, 164, 169, 184, 185, 186, 187, 188, 225, 234, 235, 236, 192, 308})
    e.push_back({kIconResourceType, id, kIconPixels, kIconPixels});
  return e;
}

// The type code holds its first character in the top byte, so shifting by 24, 16, 8 and 0 spells
// it in reading order; the fifth element ends the string.
std::string Name(const Expected& e) {
  char type[5] = {char(e.type >> 24), char(e.type >> 16), char(e.type >> 8), char(e.type), 0};
  return std::string(type) + " " + std::to_string(e.id);
}

// A decoded picture as 8-bit RGBA.
struct Decoded {
  int width = 0, height = 0;
  // Rows run from the top with no padding, four bytes to a pixel, whichever decoder filled them.
  std::vector<uint8_t> rgba;
  std::string error;
  // There is no bounds check, so callers must have confirmed the size first. In a 16-pixel-wide
  // picture, At(2, 2) points at byte (2 * 16 + 2) * 4 = 136.
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

struct JpegError {
  // Must stay the first member: libjpeg only knows the address of this part, and the error handler
  // casts that address back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process.
// Jumping back to the decoder turns a bad picture into one failed test instead.
void OnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

Decoded DecodeJpeg(const PluginResource& r) {
  Decoded out;
  jpeg_decompress_struct c;
  JpegError error;
  // The error manager has to be in place before the decompressor is created, since creation can
  // itself report an error.
  c.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  jpeg_create_decompress(&c);
  // The direct call yields 0 and goes on to decode; a jump from the handler arrives here again
  // with 1. The width goes back to 0 because the failure may come after the size was already
  // stored.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&c);
    out.error = "libjpeg rejected the data";
    out.width = 0;
    return out;
  }
  jpeg_mem_src(&c, static_cast<const unsigned char*>(r.data), static_cast<unsigned long>(r.size));
  jpeg_read_header(&c, TRUE);
  // Decoding carries on after this, so the caller still gets the size and pixels along with the
  // complaint.
  if (c.num_components != 3) out.error = "not a 3-component JPEG";
  // Reading the header sets the default output colour space, so this choice must come after it and
  // before decompression starts.
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  out.width = int(c.output_width);
  out.height = int(c.output_height);
  std::vector<uint8_t> row(size_t(out.width) * 3);
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  while (c.output_scanline < c.output_height) {
    // The row number is taken before the read, because reading a scanline advances
    // output_scanline.
    int y = int(c.output_scanline);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&c, &p, 1);
    for (int x = 0; x < out.width; ++x) {
      uint8_t* d = &out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
      d[0] = row[size_t(x) * 3];
      d[1] = row[size_t(x) * 3 + 1];
      d[2] = row[size_t(x) * 3 + 2];
      // JPEG has no alpha, so each pixel is made opaque to match the layout of the PNG pictures.
      d[3] = 255;
    }
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return out;
}

Decoded DecodePng(const PluginResource& r) {
  Decoded out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  // The simplified libpng interface refuses a structure whose version field is not set.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, r.data, r.size)) {
    out.error = std::string("libpng rejected the data: ") + image.message;
    return out;
  }
  // The file itself must be 8-bit RGBA (not palette, grey or 16-bit).
  if (image.format != PNG_FORMAT_RGBA) out.error = "not 8-bit RGBA";
  // Asks for RGBA output even when the file holds something else, so the buffer has the four bytes
  // per pixel that At relies on.
  image.format = PNG_FORMAT_RGBA;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    out.error = std::string("libpng could not finish: ") + image.message;
    out.width = 0;
  }
  return out;
}

// An absent resource gives width 0 and the error "missing". Bitmaps, icons and cursors are all
// stored as PNG, so only the JPEG type needs its own branch.
Decoded Decode(uint32 type, int32 id) {
  const PluginResource* r = FindPictureResource(type, id);
  if (!r) return {0, 0, {}, "missing"};
  return type == kJpegResourceType ? DecodeJpeg(*r) : DecodePng(*r);
}

// Alpha is part of the key, so pixels that differ only in transparency count as two colours.
size_t DistinctColours(const Decoded& d) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < d.rgba.size(); i += 4)
    colours.insert(uint32_t(d.rgba[i]) << 24 | uint32_t(d.rgba[i + 1]) << 16 | uint32_t(d.rgba[i + 2]) << 8 |
                   d.rgba[i + 3]);
  return colours.size();
}

// Mean absolute difference per channel between two pictures of one size.
double MeanDifference(const Decoded& a, const Decoded& b) {
  double sum = 0;
  // Both pictures must have the same size, as the index runs over the first alone. Alpha is
  // averaged in too: two opaque pictures that differ by 8 in each of red, green and blue score 24
  // / 4 = 6.
  for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / double(a.rgba.size());
}

// `big` reduced by two in each direction (box filter), for comparing a double-resolution picture
// with its normal form.
Decoded Halve(const Decoded& big) {
  Decoded out;
  out.width = big.width / 2;
  out.height = big.height / 2;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int s = big.At(2 * x, 2 * y)[c] + big.At(2 * x + 1, 2 * y)[c] + big.At(2 * x, 2 * y + 1)[c] +
                big.At(2 * x + 1, 2 * y + 1)[c];
        // Adding 2 before dividing rounds to nearest: samples 1, 2, 2 and 2 sum to 7 and give 2,
        // where plain division would give 1.
        out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((s + 2) / 4);
      }
  return out;
}

// The largest single-channel gap, ignoring alpha: (226, 200, 230) lies 26 from a grey of 226.
int Distance(const uint8_t* a, int r, int g, int b) {
  return std::max({std::abs(a[0] - r), std::abs(a[1] - g), std::abs(a[2] - b)});
}

// ---- Presence, type, size, content ----

TEST(Pictures, EveryNamedPictureDecodesAtItsSizeAndIsNotBlank) {
  for (const Expected& e : ExpectedPictures()) {
    SCOPED_TRACE(Name(e));
    const PluginResource* r = FindPictureResource(e.type, e.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, e.type);
    EXPECT_EQ(r->id, e.id);
    // Stops the test unless the eight signature bytes compared below can be read.
    ASSERT_GT(r->size, 8u);
    const uint8_t* bytes = static_cast<const uint8_t*>(r->data);
    if (e.type == kJpegResourceType) {
      EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8) << "not JPEG data";
    } else {
      EXPECT_EQ(std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0) << "not PNG data";
    }
    Decoded d = Decode(e.type, e.id);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.width, e.width);
    EXPECT_EQ(d.height, e.height);
    if (d.width > 0) {
      EXPECT_GT(DistinctColours(d), 8u) << "too few colours: blank or flat";
    }
  }
}

// A lookup needs type and id to match together, so an id that exists under another type is still
// not found.
TEST(Pictures, WrongTypesAndUnknownIdsFindNothing) {
  EXPECT_EQ(FindPictureResource(kBitmapResourceType, 312), nullptr);  // 312 is a JPEG
  EXPECT_EQ(FindPictureResource(kJpegResourceType, 101), nullptr);    // 101 is a bitmap
  EXPECT_EQ(FindPictureResource(kIconResourceType, 107), nullptr);    // 107 is a cursor
  EXPECT_EQ(FindPictureResource(kIconResourceType, 999), nullptr);
  EXPECT_EQ(FindPictureResource(FourCC("PiPL"), 16000), nullptr);     // not a picture type
  // An unknown cursor yields (0, 0), which cannot be told from a real hot spot in the top left
  // corner.
  CursorHotSpot none = CursorHotSpotOf(999);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
}

TEST(Pictures, IconsAndCursorsHaveTransparentSurroundings) {
  for (const Expected& e : ExpectedPictures()) {
    if (e.type != kIconResourceType && e.type != kCursorResourceType) continue;
    SCOPED_TRACE(Name(e));
    Decoded d = Decode(e.type, e.id);
    ASSERT_EQ(d.error, "");
    size_t clear = 0, solid = 0;
    // Starts at byte 3 and steps by 4, so only alpha values are visited. For a 32 x 32 cursor the
    // limits below come to 102 clear and 51 solid pixels, both to be exceeded.
    for (size_t i = 3; i < d.rgba.size(); i += 4) {
      clear += d.rgba[i] == 0;
      solid += d.rgba[i] == 255;
    }
    EXPECT_GT(clear, d.rgba.size() / 4 / 10) << "no transparent background";
    EXPECT_GT(solid, d.rgba.size() / 4 / 20) << "hardly anything drawn";
  }
}

TEST(Pictures, CursorHotSpotsLieOnTheDrawnShape) {
  for (int32 id : {107, 109}) {
    SCOPED_TRACE(id);
    Decoded d = Decode(kCursorResourceType, id);
    ASSERT_EQ(d.error, "");
    CursorHotSpot h = CursorHotSpotOf(id);
    // The range is asserted before the pixel is read, as At would otherwise index outside the
    // buffer.
    ASSERT_GE(h.x, 0);
    ASSERT_LT(h.x, d.width);
    ASSERT_GE(h.y, 0);
    ASSERT_LT(h.y, d.height);
    EXPECT_GT(d.At(h.x, h.y)[3], 128) << "the hot spot is on a transparent pixel";
  }
}

// ---- Pictures that must look different ----

TEST(Pictures, MemoryDotsTellTheirStatesApart) {
  const uint8_t grey = 226;  // the dialog's background, around every dot
  struct Dot {
    int32 id;
    bool square;
    enum { Empty, Blue, Orange } colour;
  };
  // Ids 335 and 336 are not in this table; in this test they only take part in the pairwise
  // comparison at the end.
  const Dot dots[] = {{331, true, Dot::Blue},    {332, true, Dot::Blue},    {333, true, Dot::Orange},
                      {334, true, Dot::Orange},  {337, false, Dot::Blue},   {338, false, Dot::Blue},
                      {339, false, Dot::Orange}, {340, false, Dot::Orange}, {341, false, Dot::Empty},
                      {342, false, Dot::Empty}};
  for (const Dot& dot : dots) {
    SCOPED_TRACE(dot.id);
    Decoded d = Decode(kJpegResourceType, dot.id);
    ASSERT_EQ(d.width, 16);
    // Round dots leave their corners to the background; square ones fill them.
    int corner = Distance(d.At(2, 2), grey, grey, grey);
    // The gap between the two limits leaves room for JPEG loss: a background corner may drift by
    // up to 15, while a filled one must be more than 40 away.
    if (dot.square)
      EXPECT_GT(corner, 40);
    else
      EXPECT_LT(corner, 16);
    const uint8_t* mid = d.At(8, 9);
    // Hue is judged by red against blue rather than by exact values, so shading may vary. An empty
    // dot must be nearly neutral, with its three channels within 20 of each other.
    switch (dot.colour) {
      case Dot::Blue: EXPECT_GT(mid[2], mid[0] + 60); break;
      case Dot::Orange: EXPECT_GT(mid[0], mid[2] + 60); break;
      case Dot::Empty: EXPECT_LT(std::max({mid[0], mid[1], mid[2]}) - std::min({mid[0], mid[1], mid[2]}), 20); break;
    }
  }
  // Every dot picture differs from every other, and a pressed dot clearly from its normal form.
  std::vector<Decoded> all;
  // Index 0 holds id 331, which is why the failure message adds 331 to each index.
  for (int32 id = 331; id <= 342; ++id) all.push_back(Decode(kJpegResourceType, id));
  for (size_t a = 0; a < all.size(); ++a)
    for (size_t b = a + 1; b < all.size(); ++b) EXPECT_GT(MeanDifference(all[a], all[b]), 2.0) << 331 + a << " vs " << 331 + b;
}

TEST(Pictures, DoubleResolutionFormsShowTheSamePicture) {
  // The 12 x 11 thumb is redrawn with finer lines at double size, so it may differ more.
  struct Pair {
    int32 normal, twice;
    double tolerance;
  };
  for (Pair pair : {Pair{120, 200, 14.0}, Pair{179, 303, 6.0}}) {
    SCOPED_TRACE(pair.twice);
    Decoded small = Decode(kBitmapResourceType, pair.normal);
    Decoded big = Decode(kBitmapResourceType, pair.twice);
    ASSERT_EQ(big.width, 2 * small.width);
    ASSERT_EQ(big.height, 2 * small.height);
    EXPECT_LT(MeanDifference(Halve(big), small), pair.tolerance);
    // A picture of its own size filled with the background is far from either.
    Decoded flat = small;
    // Guards the tolerance itself: if a plain grey picture also passed within it, the comparison
    // above would prove nothing.
    for (size_t i = 0; i < flat.rgba.size(); ++i) flat.rgba[i] = i % 4 == 3 ? 255 : 226;
    EXPECT_GT(MeanDifference(flat, small), pair.tolerance);
  }
  // ... while the two slider tracks are different pictures.
  EXPECT_GT(MeanDifference(Decode(kBitmapResourceType, 101), Decode(kBitmapResourceType, 102)), 2.0);
}

TEST(Pictures, LightPadIsLitInTheMiddleAndDarkBeyondTheLightsCircle) {
  Decoded pad = Decode(kJpegResourceType, 346);
  ASSERT_EQ(pad.width, 170);
  auto brightness = [&](int x, int y) {
    const uint8_t* p = pad.At(x, y);
    return (p[0] + p[1] + p[2]) / 3;
  };
  // The light's circle: centre (84, 84), radius 66 in this picture.
  EXPECT_GT(brightness(78, 78), 200);
  // (142, 84) is 58 from the centre, still inside the circle but near its rim, so this checks that
  // the light falls off outwards.
  EXPECT_GT(brightness(78, 78), brightness(84 + 58, 84) + 40);
  // This point is about 105 from the centre, well outside the radius of 66.
  EXPECT_LT(brightness(12, 160), 90);
}

// ---- The table the real plug-in exports ----

TEST(Pictures, ThePluginExportsEveryPicture) {
  // RTLD_NOW resolves the plug-in's functions at load, so a missing one fails here with a message.
  // RTLD_LOCAL keeps its symbols from serving later loaded libraries.
  void* module = dlopen(NUVRA_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto resources = reinterpret_cast<PluginResourcesProc>(dlsym(module, "PluginResources"));
  ASSERT_NE(resources, nullptr);
  int32 count = 0;
  const PluginResource* table = resources(&count);
  ASSERT_NE(table, nullptr);
  std::set<std::pair<uint32, int32>> seen;
  for (int32 i = 0; i < count; ++i)
    EXPECT_TRUE(seen.insert({table[i].type, table[i].id}).second) << "duplicate entry " << table[i].id;
  for (const Expected& e : ExpectedPictures()) {
    SCOPED_TRACE(Name(e));
    const PluginResource* found = nullptr;
    for (int32 i = 0; i < count; ++i)
      if (table[i].type == e.type && table[i].id == e.id) found = &table[i];
    ASSERT_NE(found, nullptr);
    const PluginResource* ours = FindPictureResource(e.type, e.id);
    ASSERT_NE(ours, nullptr);
    // Sizes must agree before the bytes are compared, or memcmp could read past the shorter block.
    ASSERT_EQ(found->size, ours->size);
    EXPECT_EQ(std::memcmp(found->data, ours->data, ours->size), 0);
  }
  // The table and the data it points to belong to the module, so it is closed only after the last
  // comparison.
  dlclose(module);
}

}  // namespace
