// The settings file: layout, version rules and repairs, thumbnail blocks,
// and files that end early or hold garbage.
#include <fcntl.h>

#include <cmath>
#include <functional>
#include <random>

#include "settings_test_support.h"
#include "imaging/Jpeg.h"
#include "settings/SettingsFile.h"

namespace settings_test {
namespace {

// Distinct values in every field of the look, the legacy ones included.
void FillLook(ParamBlock& p) {
  // The counter is raised before it is stored, so the 21 channels run from 0x1111 to 0x2665
  // without repeating, and two swapped channels would be noticed.
  uint16_t c = 0x1000;
  for (uint16_t* colour : {p.legacyColour1, p.legacyColour2, p.legacyColour3, p.legacyColour4,
                           p.legacyColour5, p.legacyColour6, p.legacyColour7})
    for (int i = 0; i < 3; ++i) colour[i] = c += 0x111;
  p.waterRed = 0xA1B2;
  p.waterGreen = 0x0304;
  p.waterBlue = 0xFFFF;
  p.glitterRed = 0x1111;
  p.glitterGreen = 0x2222;
  p.glitterBlue = 0x3333;
  // Runs 1007, 1014 and so on, which leaves horizon at 1140 and offset at 1147. Both are stored as
  // integers in their own right, apart from horizonFloat and offsetFloat.
  int32_t v = 1000;
  for (int32_t* i : {&p.legacyInt1, &p.legacyInt2, &p.legacyInt3, &p.legacyInt4, &p.legacyInt5,
                     &p.legacyInt6, &p.legacyInt7, &p.legacyInt8, &p.legacyInt9, &p.legacyInt10,
                     &p.legacyInt11, &p.legacyInt12, &p.legacyInt13, &p.legacyInt14,
                     &p.legacyInt15, &p.legacyInt16, &p.legacyInt17, &p.legacyInt18,
                     &p.legacyInt19, &p.horizon, &p.offset})
    *i = v += 7;
  // Replaces the counted value so that one plain integer field is negative and its sign has to
  // survive the file.
  p.legacyInt19 = -5;
  p.glue = 62;
  p.randomSeed = 2047;
  // The file keeps these vectors as whole hundredths, so the values are chosen to have no more
  // than two decimals: -0.5 is stored as -50.
  p.legacyVectorA[0] = 0.25f;
  p.legacyVectorA[1] = -0.5f;
  p.legacyVectorA[2] = 0.75f;
  p.legacyVectorB[0] = -1.0f;
  p.legacyVectorB[1] = 0.0f;
  p.legacyVectorB[2] = 0.5f;
  // Centres are stored in 65536ths. Quarters fit exactly, 0.25 being 16384, so tests may compare
  // them without a tolerance.
  p.xCenter = 0.25f;
  p.yCenter = 0.75f;
  p.horizonFloat = 33.5f;
  p.offsetFloat = 2.25f;
  p.spin = -45.5f;
  p.waterStyle = 1;
  p.lightX = 0.5f;
  p.lightY = -0.25f;
  p.lightZ = 0.75f;
  p.perspectiveFloat = 12.5f;
  p.altitudeFloat = 22.75f;
  p.wavinessFloat = 33.25f;
  p.complexityFloat = 44.5f;
  p.brillianceFloat = 55.0f;
  p.blurFloat = 6.5f;
  p.sizeFloat = 77.25f;
  // Not a whole number, so the float and its integer mirror differ in the file: the mirror must be
  // 20.
  p.heightFloat = 20.9f;
  p.undulationFloat = 99.0f;
}

class SettingsFileTest : public SettingsTest {
 protected:
  // Runs the reader over bytes in memory, with no descriptor involved. The mode decides whether
  // gParams may change, and thumb may be null when the caller does not care about a thumbnail.
  int Read(const std::vector<uint8_t>& bytes, int mode, bool* thumb = nullptr) {
    SettingsIn in = SettingsIn::FromMemory(bytes.data(), bytes.size());
    return ReadSettings(gGlobals, in, mode, thumb);
  }
};

// Pins the byte layout. The file is 91 big-endian words of 4 bytes, so a field inserted or dropped
// anywhere shifts the offsets checked after it.
TEST_F(SettingsFileTest, Version45WithoutThumbnailIs364BytesWithFieldsAtTheirOffsets) {
  FillLook(*gParams);
  const std::vector<uint8_t> b = EncodeSettings(gGlobals, false);
  ASSERT_EQ(b.size(), 364u);
  EXPECT_EQ(WordAt(b, 0), 45u);
  EXPECT_EQ(WordAt(b, 4), 0xA1B2u);
  EXPECT_EQ(WordAt(b, 40), 20u);  // rippleHeight, the mirror of 20.9
  EXPECT_EQ(WordAt(b, 120), WordAt(b, 132));  // legacyColour5 twice
  EXPECT_EQ(WordAt(b, 168), 62u);             // glue
  EXPECT_EQ(WordAt(b, 172), 1u);              // marker
  EXPECT_EQ(int32_t(WordAt(b, 200)), -50);    // legacyVectorA[1] x 100
  EXPECT_EQ(WordAt(b, 228), 1u);              // marker
  EXPECT_EQ(WordAt(b, 260), 0u);              // old-style thumbnail block
  EXPECT_EQ(WordAt(b, 276), 16384u);          // xCenter x 65536
  EXPECT_EQ(WordAt(b, 284), 0u);              // no JPEG thumbnail
  float spin;
  // The float is stored as its bit pattern in a word, so the bits are copied over; a cast would
  // convert the number instead.
  const uint32_t w = WordAt(b, 296);
  std::memcpy(&spin, &w, 4);
  EXPECT_EQ(spin, -45.5f);
  EXPECT_EQ(WordAt(b, 300), 1u);  // waterStyle
  // EncodeSettings stamps the version it writes into gParams itself, so encoding is not free of
  // side effects on the live settings.
  EXPECT_EQ(gParams->settingsVersion, 45);
}

TEST_F(SettingsFileTest, WriteThenReadKeepsTheWholeLook) {
  FillLook(*gParams);
  const std::vector<uint8_t> b = EncodeSettings(gGlobals, false);
  // Taken after encoding, because EncodeSettings changes gParams and the reader must reproduce the
  // state that was written, version included.
  const ParamBlock written = *gParams;
  ResetParamBlock(*gParams);
  ASSERT_EQ(Read(b, kReadIntoParams), kSettingsReadOk);
  // Both snapshots start zeroed, so bytes that CopyLook does not write are equal on both sides and
  // cannot upset the memcmp below. The extra copy exists because CopyLook takes its first block as
  // one it may write to, and written is const.
  ParamBlock snapshotWritten{}, snapshotRead{};
  ParamBlock copy = written;
  CopyLook(copy, snapshotWritten, false);
  CopyLook(*gParams, snapshotRead, false);
  // Fixed-point fields come back through x 0.01 and / 65536.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(snapshotRead.legacyVectorA[i], written.legacyVectorA[i], 1e-6);
    EXPECT_NEAR(snapshotRead.legacyVectorB[i], written.legacyVectorB[i], 1e-6);
    // Once a fixed-point field has passed its tolerance check it is overwritten with the written
    // value, so the memcmp can demand exact equality of the rest.
    snapshotRead.legacyVectorA[i] = written.legacyVectorA[i];
    snapshotRead.legacyVectorB[i] = written.legacyVectorB[i];
  }
  EXPECT_NEAR(gParams->lightY, -0.25f, 1e-6);
  snapshotRead.lightX = written.lightX;
  snapshotRead.lightY = written.lightY;
  snapshotRead.lightZ = written.lightZ;
  std::strcpy(snapshotRead.name, snapshotWritten.name);
  EXPECT_EQ(std::memcmp(&snapshotRead, &snapshotWritten, sizeof snapshotRead), 0);
  // CopyLook does not carry the centre, so the memcmp of the snapshots says nothing about it and
  // it is checked in gParams directly.
  EXPECT_EQ(gParams->xCenter, 0.25f);
  EXPECT_EQ(gParams->yCenter, 0.75f);
  EXPECT_EQ(gParams->settingsVersion, 45);
}

TEST_F(SettingsFileTest, TheSecondCopyOfLegacyColour5Counts) {
  std::vector<uint8_t> b = EncodeSettings(gGlobals, false);
  Words first, second;
  // The first copy gets 1, 2 and 3, values that would show up in the result if the reader kept it
  // instead of the second.
  first.W(1).W(2).W(3);
  second.W(0x7777).W(0x8888).W(0x19999);  // the reader keeps the low 16 bits
  std::memcpy(b.data() + 120, first.bytes.data(), 12);
  std::memcpy(b.data() + 132, second.bytes.data(), 12);
  ASSERT_EQ(Read(b, kReadIntoParams), kSettingsReadOk);
  EXPECT_EQ(gParams->legacyColour5[0], 0x7777);
  EXPECT_EQ(gParams->legacyColour5[1], 0x8888);
  EXPECT_EQ(gParams->legacyColour5[2], 0x9999);
}

// A file of every version ends exactly after the fields that version has:
// at its full length it reads completely, one word shorter it is reported.
TEST_F(SettingsFileTest, EveryVersionReadsExactlyItsFields) {
  // WordsForVersion counts the version word too, hence the inner loop starts at 1. Zeros in the
  // remaining words also mean that no thumbnail data follows, so the length depends on the version
  // alone.
  for (int32_t v = 1; v <= 45; ++v) {
    Words w;
    w.W(uint32_t(v));
    for (int32_t i = 1; i < WordsForVersion(v); ++i) w.W(0);
    ResetParamBlock(*gParams);
    EXPECT_EQ(Read(w.bytes, kReadIntoParams), kSettingsReadOk) << "version " << v;
    EXPECT_EQ(gParams->settingsVersion, v);
    w.bytes.resize(w.bytes.size() - 4);
    EXPECT_EQ(Read(w.bytes, kReadIntoParams), kSettingsReadTruncated) << "version " << v;
  }
}

TEST_F(SettingsFileTest, Version14GetsEveryRepairAndTheFloatRebuild) {
  // The words are laid down in file order with mostly distinct values, so a wrong result can be
  // traced back to the word it came from.
  Words w;
  w.W(14).W(0x1111).W(0x2222).W(0x3333);  // water
  for (int i = 0; i < 6; ++i) w.W(0x4000 + i);  // legacyColour1, 2
  // rippleHeight, legacyInt1..3, horizon, perspective, legacyInt4..7,
  // rippleUndulation, legacyInt8, legacyInt9
  w.W(30).W(1).W(2).W(3).W(45).W(70).W(4).W(5).W(6).W(7).W(35).W(8).W(9);
  w.W(60).W(25).W(44).W(12).W(66);  // rippleSize, offset, waviness, blur, complexity
  w.W(112).W(113);                  // legacyInt12, legacyInt13
  // The first copy holds 0x5000 to 0x5002 and the second 0x5003 to 0x5005, which is why 0x5003 is
  // expected in legacyColour5[0].
  for (int i = 0; i < 6; ++i) w.W(0x5000 + i);  // legacyColour5 twice
  w.W(0x6001).W(0x6002).W(0x6003);              // legacyColour7
  w.W(33).W(111).W(110);                        // altitude, legacyInt11, legacyInt10
  w.W(7).W(1);                                  // glue, marker
  w.W(114).W(115).W(117);                       // legacyInt14, 15, 17
  w.W(77).W(118);                               // brilliance, legacyInt18
  w.W(50).W(-50).W(10);                         // legacyVectorA x 100
  w.W(0).W(100).W(0);                           // legacyVectorB x 100
  w.W(1234);                                    // randomSeed
  w.W(116);                                     // legacyInt16
  // Guards the test's own data: the list above must come to 57 words, or every later value would
  // land in the wrong field.
  ASSERT_EQ(int32_t(w.bytes.size()), WordsForVersion(14) * 4);

  ParamBlock& p = *gParams;
  // Set to something other than the default 0.5, so the check below can tell a field left alone
  // from one that was reset.
  p.xCenter = 0.125f;
  ASSERT_EQ(Read(w.bytes, kReadIntoParams), kSettingsReadOk);
  EXPECT_EQ(p.settingsVersion, 14);
  EXPECT_EQ(p.offset, 75);           // 100 - 25
  EXPECT_EQ(p.legacyInt10, 110);     // only below 11
  EXPECT_EQ(p.legacyInt17, 0);       // below 25
  EXPECT_EQ(p.legacyInt18, 118);     // only below 13
  EXPECT_EQ(p.brilliance, 77);       // from the file
  EXPECT_EQ(p.legacyInt16, 116);     // read, not repaired
  EXPECT_EQ(p.legacyColour5[0], 0x5003);
  EXPECT_EQ(p.perspective, 57);      // below 19
  EXPECT_EQ(p.waviness, 0);          // below 20
  EXPECT_EQ(p.altitude, 50);         // below 21
  EXPECT_EQ(p.legacyInt14, 0);       // below 24
  EXPECT_EQ(p.rippleHeight, 100);    // trunc(30 / 0.3)
  EXPECT_EQ(p.randomSeed, 1234);
  EXPECT_EQ(p.glue, 7);
  EXPECT_NEAR(p.legacyVectorA[1], -0.5f, 1e-6);
  EXPECT_EQ(p.xCenter, 0.125f);  // not in a version-14 file
  // The floats rebuilt from the integers, the glitter whitened.
  EXPECT_EQ(p.horizonFloat, 45.0f);
  // The rebuild has to run after the repairs: offsetFloat is 75 from the repaired offset, not the
  // 25 in the file, and perspectiveFloat is 57, not 70.
  EXPECT_EQ(p.offsetFloat, 75.0f);
  EXPECT_EQ(p.perspectiveFloat, 57.0f);
  EXPECT_EQ(p.altitudeFloat, 50.0f);
  EXPECT_EQ(p.wavinessFloat, 0.0f);
  EXPECT_EQ(p.complexityFloat, 66.0f);
  EXPECT_EQ(p.brillianceFloat, 77.0f);
  EXPECT_EQ(p.blurFloat, 12.0f);
  EXPECT_EQ(p.sizeFloat, 60.0f);
  EXPECT_EQ(p.heightFloat, 100.0f);
  EXPECT_EQ(p.undulationFloat, 35.0f);
  EXPECT_EQ(p.glitterRed, 0xFFFF);
  EXPECT_EQ(p.glitterGreen, 0xFFFF);
  EXPECT_EQ(p.glitterBlue, 0xFFFF);
}

TEST_F(SettingsFileTest, VeryOldFilesGetTheEarlyRepairs) {
  // Version 6: legacyInt10 + 1, legacyInt18 = 100 - value, and the version-7
  // repairs (legacyColour5 from the water, brilliance 100, undulation 50).
  Words w;
  w.W(6);
  // Each word holds its own index, so an expected number names its place in the file: 48 in the
  // check of legacyInt18 is word 48, at byte 192.
  for (int32_t i = 1; i < WordsForVersion(6); ++i) w.W(uint32_t(i));
  ASSERT_EQ(Read(w.bytes, kReadIntoParams), kSettingsReadOk);
  const ParamBlock& p = *gParams;
  EXPECT_EQ(p.waterRed, 1);
  EXPECT_EQ(p.legacyInt10, 41 + 1);  // word 41 of the file
  EXPECT_EQ(p.legacyInt18, 100 - 48);
  // The file does hold values for legacyColour5, and its second copy starts at word 33, so getting
  // the water colour here shows that the repair replaced them.
  EXPECT_EQ(p.legacyColour5[0], p.waterRed);
  EXPECT_EQ(p.legacyColour5[2], p.waterBlue);
  EXPECT_EQ(p.brilliance, 100);
  EXPECT_EQ(p.rippleUndulation, 50);
  EXPECT_EQ(p.offset, 100 - 24);
}

TEST_F(SettingsFileTest, BadFirstWordIsRejectedWithoutChange) {
  FillLook(*gParams);
  const ParamBlock before = *gParams;
  // 0 and 46 lie just outside the versions 1 to 45, 0xFFFFFFFF is -1 when read as signed, and
  // 0x2D000000 is 45 with its bytes in the wrong order.
  for (uint32_t first : {0u, 46u, 0xFFFFFFFFu, 0x2D000000u}) {
    Words w;
    w.W(first);
    // With 90 more words the file has the full 364 bytes, so the rejection must come from the
    // version and not from a lack of data.
    for (int i = 0; i < 90; ++i) w.W(0x01010101);
    EXPECT_EQ(Read(w.bytes, kReadIntoParams), kSettingsReadBadVersion) << first;
    EXPECT_EQ(std::memcmp(&before, gParams, sizeof before), 0) << first;
  }
  // With fewer than four bytes there is no version to read, and that counts as a bad version, not
  // as a truncated file.
  EXPECT_EQ(Read({}, kReadIntoParams), kSettingsReadBadVersion);
  EXPECT_EQ(Read({0, 0, 0}, kReadIntoParams), kSettingsReadBadVersion);
}

// Cut anywhere, a file sets the fields it holds and leaves the rest alone.
TEST_F(SettingsFileTest, TruncatedFileKeepsFieldsPastItsEnd) {
  FillLook(*gParams);
  const std::vector<uint8_t> full = EncodeSettings(gGlobals, false);
  // One cut position and which groups of fields must have been read by then. A field counts as
  // read when its whole word is present.
  struct Cut {
    size_t bytes;
    bool waterRead, glueRead, centreRead, tailRead;
  };
  // 6 ends halfway through waterRed, 16 right after the water, 172 right after glue, 278 inside
  // xCenter, 300 right after spin and 362 inside the last word, which holds undulationFloat.
  for (const Cut& cut : {Cut{6, false, false, false, false}, Cut{16, true, false, false, false},
                         Cut{172, true, true, false, false}, Cut{278, true, true, false, false},
                         Cut{300, true, true, true, false}, Cut{362, true, true, true, false}}) {
    ResetParamBlock(*gParams);
    // A value that neither the reset nor the file would give, so it shows whether the reader wrote
    // to this field.
    gParams->legacyInt19 = 4242;
    std::vector<uint8_t> b(full.begin(), full.begin() + long(cut.bytes));
    EXPECT_EQ(Read(b, kReadIntoParams), kSettingsReadTruncated) << cut.bytes;
    const ParamBlock& p = *gParams;
    EXPECT_EQ(p.settingsVersion, 45);
    EXPECT_EQ(p.waterRed, cut.waterRead ? 0xA1B2 : 0x2E2E) << cut.bytes;
    EXPECT_EQ(p.glue, cut.glueRead ? 62 : 1) << cut.bytes;
    EXPECT_EQ(p.xCenter, cut.centreRead ? 0.25f : 0.5f) << cut.bytes;
    EXPECT_EQ(p.undulationFloat, cut.tailRead ? 99.0f : 40.0f) << cut.bytes;
    // legacyInt19 takes bytes 232 to 235, so with a shorter cut it has to keep its earlier value.
    if (cut.bytes < 236) {
      EXPECT_EQ(p.legacyInt19, 4242) << cut.bytes;
    }
  }
}

TEST_F(SettingsFileTest, GarbageNeverReadsBeyondTheFile) {
  // The fixed seed makes each round repeatable, so a failing input comes back on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> b(size_t(rng() % 600));
    for (uint8_t& x : b) x = uint8_t(rng());
    // Random first words are almost never a valid version and would mostly test the rejection.
    // Forcing 1 to 45 in every second round drives the reader through the fields and thumbnail
    // blocks.
    if (b.size() >= 4 && round % 2 == 0) {
      // A plausible version, so the reader goes on into the garbage.
      b[0] = b[1] = b[2] = 0;
      b[3] = uint8_t(1 + rng() % 45);
    }
    // Copied into a buffer of exactly its size, so a read past the end
    // would show up under the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
    // An empty vector may return a null pointer from data(), which memcpy must not be given even
    // for a length of zero.
    if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
    SettingsIn in = SettingsIn::FromMemory(exact.get(), b.size());
    ResetParamBlock(*gParams);
    const int r = ReadSettings(gGlobals, in, kReadIntoParams, nullptr);
    EXPECT_TRUE(r == kSettingsReadOk || r == kSettingsReadTruncated || r == kSettingsReadBadVersion);
    // The position is the reader's cursor. It must stop at the end of the data even when a garbage
    // byte count asks for a skip far beyond it.
    EXPECT_LE(in.pos, b.size());
    // Random bits can spell NaN or infinity in the fields stored as raw floats, and those must not
    // reach the settings.
    for (float f : {gParams->horizonFloat, gParams->spin, gParams->heightFloat, gParams->lightX})
      EXPECT_TRUE(std::isfinite(f));
  }
}

TEST_F(SettingsFileTest, ModeOneLeavesTheSettingsAlone) {
  FillLook(*gParams);
  PaintThumbnail(0.5f);
  const std::vector<uint8_t> withThumb = EncodeSettings(gGlobals, true);
  ResetParamBlock(*gParams);
  gParams->panX = 17;
  const ParamBlock before = *gParams;
  // The painted thumbnail is wiped after encoding, so the picture compared below can only come
  // from the file.
  ClearThumbnail();
  bool thumb = false;
  ASSERT_EQ(Read(withThumb, kReadThumbnailOnly, &thumb), kSettingsReadOk);
  EXPECT_TRUE(thumb);
  // Covers the whole block, including settingsVersion and panX, so this mode may not even record
  // the version it found.
  EXPECT_EQ(std::memcmp(&before, gParams, sizeof before), 0);
  // JPEG is lossy and the picture does not come back exactly, hence an error limit instead of
  // equality.
  EXPECT_LT(ThumbnailError(0.5f), 12.0f);

  // Older versions too: a version-20 file.
  Words w;
  w.W(20);
  // Version 20 is old enough for repairs and the float rebuild, and the words are not zero, so any
  // of that work reaching gParams would show in the memcmp.
  for (int32_t i = 1; i < WordsForVersion(20); ++i) w.W(uint32_t(i * 3));
  EXPECT_EQ(Read(w.bytes, kReadThumbnailOnly), kSettingsReadOk);
  EXPECT_EQ(std::memcmp(&before, gParams, sizeof before), 0);
}

TEST_F(SettingsFileTest, ThumbnailBlockHoldsA128JpegOfQuality80) {
  PaintThumbnail(0.25f);
  const std::vector<uint8_t> b = EncodeSettings(gGlobals, true);
  // The plain 364 bytes already include the word at 284 that says whether a thumbnail follows.
  // With a thumbnail three more words come after it (width, height and byte count), then the JPEG
  // data.
  ASSERT_GT(b.size(), 364u + 12);
  EXPECT_EQ(WordAt(b, 284), 1u);
  EXPECT_EQ(WordAt(b, 288), 128u);
  EXPECT_EQ(WordAt(b, 292), 128u);
  const uint32_t n = WordAt(b, 296);
  EXPECT_EQ(b.size(), 364u + 12 + n);
  // 0xFF 0xD8 is the marker that starts a JPEG stream, so the data begins directly after the byte
  // count.
  EXPECT_EQ(b[300], 0xFF);
  EXPECT_EQ(b[301], 0xD8);
  // Only the comment follows the library's header: no Exif, no IPTC.
  const std::vector<uint8_t> jpeg(b.begin() + 300, b.begin() + 300 + n);
  bool comment = false, app1 = false, app13 = false;
  // Walks the header segments, starting after the two-byte start marker. Each has 0xFF, a type and
  // a two-byte length that counts itself but not the marker, so a length of 16 moves on by 18. The
  // walk stops at 0xDA, where the compressed image begins and segments can no longer be followed
  // this way.
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
    comment |= jpeg[i + 1] == 0xFE;
    app1 |= jpeg[i + 1] == 0xE1;
    app13 |= jpeg[i + 1] == 0xED;
    i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  EXPECT_TRUE(comment);
  EXPECT_FALSE(app1);
  EXPECT_FALSE(app13);
  ClearThumbnail();
  bool thumb = false;
  ASSERT_EQ(Read(b, kReadIntoParams, &thumb), kSettingsReadOk);
  EXPECT_TRUE(thumb);
  EXPECT_LT(ThumbnailError(0.25f), 12.0f);
}

TEST_F(SettingsFileTest, BlockOfAnotherKindIsSkippedByItsByteCount) {
  FillLook(*gParams);
  const std::vector<uint8_t> plain = EncodeSettings(gGlobals, false);
  Words block;
  // Kind 2 with a size of 64 x 64 but a byte count of 10: the skip has to follow the count, not
  // the dimensions.
  block.W(2).W(64).W(64).W(10);
  // Starts like a JPEG on purpose, so a reader that looked at the data instead of the kind would
  // try to decode it.
  const uint8_t junk[10] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8};
  block.Raw(junk, sizeof junk);
  // The block replaces the single word at 284 of the plain file, so the copy resumes at 288 and
  // the remaining fields follow it unchanged.
  std::vector<uint8_t> b(plain.begin(), plain.begin() + 284);
  b.insert(b.end(), block.bytes.begin(), block.bytes.end());
  b.insert(b.end(), plain.begin() + 288, plain.end());
  ResetParamBlock(*gParams);
  // Starts as true, so the later check also proves that the reader clears the flag when it finds
  // no usable thumbnail.
  bool thumb = true;
  ASSERT_EQ(Read(b, kReadIntoParams, &thumb), kSettingsReadOk);
  EXPECT_FALSE(thumb);
  EXPECT_EQ(gParams->spin, -45.5f);
  EXPECT_EQ(gParams->undulationFloat, 99.0f);
  EXPECT_EQ(gParams->glitterBlue, 0x3333);
}

TEST_F(SettingsFileTest, CorruptThumbnailIsIgnoredAndTheFieldsAfterItRead) {
  FillLook(*gParams);
  PaintThumbnail(0.75f);
  const std::vector<uint8_t> good = EncodeSettings(gGlobals, true);
  const uint32_t n = WordAt(good, 296);
  // A named way to spoil a good file. It changes bytes in place and keeps the length, so the
  // fields behind the thumbnail stay where they were.
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  // None of these touches the byte count at 296, which is what lets the reader find the next field
  // after a failed decode. The entropy case spares the last two bytes of the JPEG, and the size
  // case turns the width from 128 into 0x7F000080.
  const Damage damages[] = {
      {"garbage", [](std::vector<uint8_t>& b) {
         for (size_t i = 300; i < 300 + 200; ++i) b[i] = uint8_t(i * 37);
       }},
      {"entropy data", [n](std::vector<uint8_t>& b) {
         for (size_t i = 300 + n / 2; i < 300 + n - 2; ++i) b[i] = 0xFF;
       }},
      {"huge size", [](std::vector<uint8_t>& b) {
         // A width no thumbnail has: limited to 128 when read.
         b[288] = 0x7F;
       }},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> b = good;
    d.apply(b);
    ResetParamBlock(*gParams);
    ClearThumbnail();
    // The read must print nothing about the damage: any message on stderr during it fails the
    // test.
    testing::internal::CaptureStderr();
    bool thumb = false;
    // A broken picture does not make the file a bad one. The result stays kSettingsReadOk, and the
    // fields behind the block are still expected from the file.
    EXPECT_EQ(Read(b, kReadIntoParams, &thumb), kSettingsReadOk) << d.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << d.what;
    EXPECT_EQ(gParams->undulationFloat, 99.0f) << d.what;
    EXPECT_EQ(gParams->glitterGreen, 0x2222) << d.what;
  }
  // The JPEG data cut short, and the file ending inside the block.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 300 + n / 2);
  ResetParamBlock(*gParams);
  bool thumb = true;
  EXPECT_EQ(Read(cut, kReadIntoParams, &thumb), kSettingsReadTruncated);
  EXPECT_FALSE(thumb);
  // xCenter lies before the block and is read, while undulationFloat lies behind the cut and keeps
  // its default of 40.
  EXPECT_EQ(gParams->xCenter, 0.25f);
  EXPECT_EQ(gParams->undulationFloat, 40.0f);
}

TEST_F(SettingsFileTest, OldStyleThumbnailIsDecodedOrSkippedBySize) {
  FillLook(*gParams);
  const std::vector<uint8_t> plain = EncodeSettings(gGlobals, false);
  // 64 and 8 are within the 128 limit and get decoded. 200 is over it, so its 200 * 200 * 3 =
  // 120000 bytes must be skipped instead.
  for (int32_t side : {64, 8, 200}) {
    Words block;
    block.W(1).W(uint32_t(side)).W(uint32_t(side));
    for (int32_t i = 0; i < side * side; ++i) {
      const uint8_t rgb[3] = {200, 100, 50};
      block.Raw(rgb, 3);
    }
    // The old-style block takes the place of the single zero word at 260, and the plain file goes
    // on from 264.
    std::vector<uint8_t> b(plain.begin(), plain.begin() + 260);
    b.insert(b.end(), block.bytes.begin(), block.bytes.end());
    b.insert(b.end(), plain.begin() + 264, plain.end());
    ResetParamBlock(*gParams);
    ClearThumbnail();
    bool thumb = false;
    ASSERT_EQ(Read(b, kReadIntoParams, &thumb), kSettingsReadOk) << side;
    EXPECT_EQ(thumb, side <= 128) << side;
    // This is the first field behind the block, so a skip that is off by even one byte shows here.
    // The expected value is the low half of its big-endian word.
    EXPECT_EQ(gParams->legacyColour6[0], plain[264 + 2] << 8 | plain[264 + 3]) << side;
    EXPECT_EQ(gParams->undulationFloat, 99.0f) << side;
    if (thumb) {
      float px[4];
      // The middle of a 128 x 128 picture. A source of side 8 has no pixel there, so the decoder
      // must have scaled it up.
      ReadPixel(64, 64, &globals_->thumbnailImage, 0, px);
      EXPECT_NEAR(px[0] * 255, 200, 2) << side;
      EXPECT_NEAR(px[2] * 255, 50, 2) << side;
    }
  }
}

// A negative side has no size: the block ends after its three words (a skip
// of w x w x 3 bytes with w read unsigned would reach past every field after
// it), with or without a display thumbnail to decode into.
TEST_F(SettingsFileTest, OldStyleThumbnailWithANegativeSideKeepsTheFieldsAfterIt) {
  FillLook(*gParams);
  const std::vector<uint8_t> plain = EncodeSettings(gGlobals, false);
  // The sides have to be tested one by one, not through their product: -1 x -1 gives a
  // harmless-looking 1, and -2 x INT32_MIN is 2^32, which does not fit 32 bits. 0 x -5 has an area
  // of zero but still a negative side.
  struct Case {
    int32_t width, height;
    bool displayThumbnail;
  } cases[] = {{-1, 16, true},        {-1, -1, false},       {INT32_MIN, 64, true},
               {-129, 128, false},    {-2, INT32_MIN, true}, {0, -5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Words block;
    block.W(1).W(uint32_t(c.width)).W(uint32_t(c.height));
    std::vector<uint8_t> b(plain.begin(), plain.begin() + 260);
    b.insert(b.end(), block.bytes.begin(), block.bytes.end());
    b.insert(b.end(), plain.begin() + 264, plain.end());
    ResetParamBlock(*gParams);
    // A thumbnail that is already on display must not be reported as one found in the file, so the
    // flag is expected to be false in both situations.
    if (c.displayThumbnail) PaintThumbnail(0.5f);
    else ClearThumbnail();
    bool thumb = true;
    ASSERT_EQ(Read(b, kReadIntoParams, &thumb), kSettingsReadOk);
    EXPECT_FALSE(thumb);
    EXPECT_EQ(gParams->legacyColour6[0], plain[264 + 2] << 8 | plain[264 + 3]);
    EXPECT_EQ(gParams->xCenter, 0.25f);
    EXPECT_EQ(gParams->spin, -45.5f);
    EXPECT_EQ(gParams->undulationFloat, 99.0f);
    // Mode 1 reads past the block the same way.
    EXPECT_EQ(Read(b, kReadThumbnailOnly, &thumb), kSettingsReadOk);
  }
}

TEST_F(SettingsFileTest, FileFormsWriteCutAndRead) {
  FillLook(*gParams);
  const std::string path = temp_ + "/preset.q8r";
  // The descriptor is opened without O_TRUNC, so the old 5000 bytes are still there and
  // WriteSettings itself has to cut the file to 364.
  WriteBytes(path, std::vector<uint8_t>(5000, 0xAB));  // an older, longer file
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteSettings(gGlobals, fd, false), 0);
  // Ownership differs between the two calls: WriteSettings leaves the descriptor open for its
  // caller to close, while ReadSettings closes the one it is given.
  close(fd);
  EXPECT_EQ(ReadBytes(path).size(), 364u);
  ResetParamBlock(*gParams);
  fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadSettings(gGlobals, fd, kReadIntoParams, nullptr), kSettingsReadOk);
  // fcntl fails on a closed descriptor. The check must come before anything else is opened,
  // because the system may hand out the same number again.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed by the reader
  EXPECT_EQ(gParams->undulationFloat, 99.0f);
  // A failed open can be passed straight on: -1 gives a result of its own, distinct from an empty
  // file, which is a bad version.
  EXPECT_EQ(ReadSettings(gGlobals, -1, kReadIntoParams, nullptr), kSettingsReadNoFile);
}

}  // namespace
}  // namespace settings_test
