// Settings files against bytes kept in tests/settings/fixtures/, written by
// an earlier build of the writer and reader: the writer must keep producing
// the same bytes, and a file of any older version must keep reading into the
// same settings, repairs and early ends included.
//
//   look45.q8r        FillFixtureLook written without thumbnail
//   look45-thumb.q8r  the same with the ramp thumbnail
//   old-versions.bin  for each version 1..45, OldVersionFile(v) read into a
//                     record filled by FillFixtureLook and written again
//                     (364 bytes each)
//   old-versions-cut.txt  for each version, a hash over the same re-written
//                     bytes of OldVersionFile(v) cut after every whole word
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "settings_test_support.h"
#include "settings/SettingsFile.h"

namespace settings_test {
namespace {

std::string Fixture(const char* name) {
  return std::string(NUVRA_SOURCE_DIR) + "/tests/settings/fixtures/" + name;
}

// Distinct, uneven values in every field of the look.
void FillFixtureLook(ParamBlock& p) {
  uint16_t c = 0x0F00;
  for (uint16_t* colour : {p.legacyColour1, p.legacyColour2, p.legacyColour3, p.legacyColour4,
                           p.legacyColour5, p.legacyColour6, p.legacyColour7})
    for (int i = 0; i < 3; ++i) colour[i] = c += 0x1357;
  p.waterRed = 0x8123;
  p.waterGreen = 0x0456;
  p.waterBlue = 0xFEDC;
  p.glitterRed = 0x1234;
  p.glitterGreen = 0x5678;
  p.glitterBlue = 0x9ABC;
  int32_t v = -300;
  for (int32_t* i : {&p.legacyInt1, &p.legacyInt2, &p.legacyInt3, &p.legacyInt4, &p.legacyInt5,
                     &p.legacyInt6, &p.legacyInt7, &p.legacyInt8, &p.legacyInt9, &p.legacyInt10,
                     &p.legacyInt11, &p.legacyInt12, &p.legacyInt13, &p.legacyInt14,
                     &p.legacyInt15, &p.legacyInt16, &p.legacyInt17, &p.legacyInt18,
                     &p.legacyInt19, &p.horizon, &p.offset})
    *i = v += 31;
  p.glue = 41;
  p.randomSeed = -77;
  const float vectors[6] = {0.33f, -0.71f, 0.618f, -0.05f, 0.99f, -1.25f};
  for (int i = 0; i < 3; ++i) {
    p.legacyVectorA[i] = vectors[i];
    p.legacyVectorB[i] = vectors[3 + i];
  }
  p.xCenter = 0.3125f;
  p.yCenter = -0.6f;
  p.horizonFloat = 61.75f;
  p.offsetFloat = -3.5f;
  p.spin = 123.456f;
  p.waterStyle = 2;
  p.lightX = -0.577f;
  p.lightY = 0.301f;
  p.lightZ = 0.759f;
  p.perspectiveFloat = 48.9f;
  p.altitudeFloat = -12.25f;
  p.wavinessFloat = 65.5f;
  p.complexityFloat = 1.0e9f;
  p.brillianceFloat = 40.01f;
  p.blurFloat = 7.75f;
  p.sizeFloat = 88.125f;
  p.heightFloat = 19.99f;
  p.undulationFloat = -40.5f;
}

// A file of version v in which every word is a different 32-bit pattern
// (colours with bits above 16, floats that are NaN or infinite now and then)
// except the thumbnail blocks, which are empty.
std::vector<uint8_t> OldVersionFile(int32_t v) {
  Words w;
  w.W(uint32_t(v));
  uint32_t state = 0x9E3779B9u ^ uint32_t(v) * 0x85EBCA6Bu;
  for (int32_t i = 1; i < WordsForVersion(v); ++i) {
    state = state * 1664525u + 1013904223u;
    const bool thumbnailBlock = (i == 260 / 4 && v >= 22) || (i == 284 / 4 && v >= 40);
    w.W(thumbnailBlock ? 0 : state ^ (state >> 13));
  }
  return w.bytes;
}

uint64_t Fnv1a(uint64_t h, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

class SettingsFixtureTest : public SettingsTest {
 protected:
  // The same record before every read: every field set, the integer mirrors
  // too (an older file's floats are rebuilt from them).
  void StartRecord() {
    std::memset(gParams, 0, sizeof *gParams);
    ResetParamBlock(*gParams);
    FillFixtureLook(*gParams);
    SyncIntegerMirrors(*gParams);
  }
  // Reads bytes into a record filled by FillFixtureLook and writes it again.
  std::vector<uint8_t> ReadAndRewrite(const std::vector<uint8_t>& bytes) {
    StartRecord();
    SettingsIn in = SettingsIn::FromMemory(bytes.data(), bytes.size());
    ReadSettings(gGlobals, in, kReadIntoParams, nullptr);
    return EncodeSettings(gGlobals, false);
  }
  uint64_t CutHash(int32_t v) {
    const std::vector<uint8_t> file = OldVersionFile(v);
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t n = 4; n < file.size(); n += 4)
      h = Fnv1a(h, ReadAndRewrite(std::vector<uint8_t>(file.begin(), file.begin() + long(n))));
    return h;
  }
};

TEST_F(SettingsFixtureTest, WriterKeepsItsBytes) {
  StartRecord();
  EXPECT_EQ(EncodeSettings(gGlobals, false), ReadBytes(Fixture("look45.q8r")));
  PaintThumbnail(0.4f);
  const std::vector<uint8_t> kept = ReadBytes(Fixture("look45-thumb.q8r"));
  ASSERT_GT(kept.size(), 364u);
  EXPECT_EQ(EncodeSettings(gGlobals, true), kept);
}

TEST_F(SettingsFixtureTest, EveryOlderVersionReadsAsBefore) {
  const std::vector<uint8_t> kept = ReadBytes(Fixture("old-versions.bin"));
  ASSERT_EQ(kept.size(), 45u * 364);
  for (int32_t v = 1; v <= 45; ++v) {
    const std::vector<uint8_t> want(kept.begin() + (v - 1) * 364, kept.begin() + v * 364);
    const std::vector<uint8_t> got = ReadAndRewrite(OldVersionFile(v));
    ASSERT_EQ(got.size(), want.size()) << "version " << v;
    for (size_t i = 0; i < got.size(); i += 4)
      EXPECT_EQ(WordAt(got, i), WordAt(want, i)) << "version " << v << ", byte " << i;
  }
}

// Cut after any word, a file of any version keeps the fields and repairs up to
// its end as before.
TEST_F(SettingsFixtureTest, EveryCutOfEveryVersionReadsAsBefore) {
  std::ifstream kept(Fixture("old-versions-cut.txt"));
  ASSERT_TRUE(kept) << Fixture("old-versions-cut.txt");
  int32_t v;
  std::string hash;
  int32_t lines = 0;
  while (kept >> v >> hash) {
    char got[17];
    std::snprintf(got, sizeof got, "%016" PRIx64, CutHash(v));
    EXPECT_EQ(got, hash) << "version " << v;
    ++lines;
  }
  EXPECT_EQ(lines, 45);
}

}  // namespace
}  // namespace settings_test
