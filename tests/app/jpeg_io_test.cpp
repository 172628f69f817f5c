// JPEG files in the host program: the Exif orientation is applied on reading
// (checked against ImageMagick's -auto-orient for all eight), and a JPEG with
// a colour profile and Exif written by exiftool goes through nuvra and comes
// out with both, as exiftool reads them back; PNG and TIFF keep their
// profiles too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "app/JpegIo.h"
#include "app/ResultCodes.h"
#include "app/app_test_support.h"

namespace {

namespace fs = std::filesystem;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void Append(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A small but well-formed ICC v2 display profile with a description, padded
// by a private tag to `size` bytes, so that it needs several JPEG chunks.
std::vector<uint8_t> MakeIccProfile(const std::string& description, size_t size) {
  std::vector<uint8_t> p(128, 0);
  Put32(p, 8, 0x02100000);
  std::copy_n("mntrRGB XYZ ", 12, p.begin() + 12);
  std::copy_n("acsp", 4, p.begin() + 36);
  Put32(p, 68, 0x0000f6d6);  // D50
  Put32(p, 72, 0x00010000);
  Put32(p, 76, 0x0000d32d);
  const uint32_t tags = 2, tableEnd = 128 + 4 + 12 * tags;
  std::vector<uint8_t> desc;
  Append(desc, "desc");
  desc.resize(8, 0);
  desc.resize(12, 0);
  Put32(desc, 8, uint32_t(description.size() + 1));
  Append(desc, description);
  desc.push_back(0);
  desc.resize(desc.size() + 4 + 4 + 2 + 1 + 67, 0);  // no Unicode, no ScriptCode
  while (desc.size() % 4) desc.push_back(0);
  const uint32_t descAt = tableEnd, padAt = descAt + uint32_t(desc.size());
  const uint32_t padSize = uint32_t(size > padAt + 16 ? size - padAt : 16);
  p.resize(tableEnd, 0);
  Put32(p, 128, tags);
  std::copy_n("desc", 4, p.begin() + 132);
  Put32(p, 136, descAt);
  Put32(p, 140, uint32_t(desc.size()));
  std::copy_n("nvpd", 4, p.begin() + 144);
  Put32(p, 148, padAt);
  Put32(p, 152, padSize);
  p.insert(p.end(), desc.begin(), desc.end());
  std::vector<uint8_t> pad(padSize, 0);
  std::copy_n("data", 4, pad.begin());
  for (size_t i = 12; i < pad.size(); ++i) pad[i] = uint8_t(i * 31 + 7);
  p.insert(p.end(), pad.begin(), pad.end());
  Put32(p, 0, uint32_t(p.size()));
  return p;
}

// A big-endian Exif block with IFD0 holding only the orientation.
std::vector<uint8_t> MakeExif(int orientation) {
  std::vector<uint8_t> e = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,  // header, IFD0 at 8, one entry
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0,
                            0, 0, 0, 0};  // no next IFD
  return e;
}

// A picture in which every turn and mirror shows: a ramp across, another down.
HostImage MakeRamp(int32_t w, int32_t h) {
  HostImage img = testsupport::BlankHostImage(w, h, 3, false, 8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
      p[0] = uint8_t(x * 255 / (w - 1));
      p[1] = uint8_t(y * 255 / (h - 1));
      p[2] = uint8_t(x < w / 4 && y < h / 3 ? 255 : 40);  // a block at the top left
    }
  return img;
}

class JpegFiles : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // The plug-in's settings go to the scratch folder, for this test only.
    UseSettingsDir(dir_);
  }

  // exiftool's plain values of tags, in the order asked ("-" for a tag the
  // file does not have).
  std::vector<std::string> Tags(const std::string& file, const std::vector<std::string>& tags) {
    const std::string out = Path(".tag");
    std::string command = "exiftool -s -s -s -n -f";
    for (const std::string& t : tags) command += " -" + t;
    command += " " + apptest::Quote(file) + " > " + apptest::Quote(out) + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> values;
    std::istringstream lines(apptest::ReadText(out));
    for (std::string line; std::getline(lines, line);) values.push_back(line);
    values.resize(tags.size());
    return values;
  }
  std::string Tag(const std::string& file, const std::string& tag) { return Tags(file, {tag})[0]; }
  void Exiftool(const std::string& args) {
    const std::string command = "exiftool -q -overwrite_original " + args + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

// All eight orientations come out upright, as ImageMagick turns them, and
// the tag then says 1.
TEST_F(JpegFiles, OrientationIsAppliedAsImageMagickDoes) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    HostImage img = MakeRamp(40, 24);
    img.exif = MakeExif(orientation);
    const std::string jpg = Path("o" + std::to_string(orientation) + ".jpg");
    std::string error;
    ASSERT_TRUE(WriteJpegFile(jpg, img, 100, &error)) << error;
    ASSERT_EQ(Tag(jpg, "Orientation"), std::to_string(orientation));
    HostImage ours;
    ASSERT_TRUE(ReadImageFile(jpg, &ours, &error)) << error;
    EXPECT_EQ(ExifOrientation(ours.exif), 1);
    const std::string png = Path("o.png");
    const std::string command = "convert " + apptest::Quote(jpg) + " -auto-orient -depth 8 " + apptest::Quote(png);
    ASSERT_EQ(std::system(command.c_str()), 0);
    HostImage theirs;
    ASSERT_TRUE(ReadImageFile(png, &theirs, &error)) << error;
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    ASSERT_EQ(ours.width, orientation >= 5 ? 24 : 40);
    int worst = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
      worst = std::max(worst, std::abs(int(ours.pixels[i]) - int(theirs.pixels[i])));
    EXPECT_LE(worst, 1);  // the same libjpeg decodes both
  }
}

// A camera-like JPEG (profile in two chunks, Exif with an orientation and an
// artist, both written by exiftool) through nuvra to JPEG, PNG and TIFF.
TEST_F(JpegFiles, ProfileAndExifSurviveTheRun) {
  const std::vector<uint8_t> icc = MakeIccProfile("Nuvra test RGB", 90000);
  std::ofstream(Path("test.icc"), std::ios::binary).write(reinterpret_cast<const char*>(icc.data()),
                                                          std::streamsize(icc.size()));
  std::string error;
  ASSERT_TRUE(WriteJpegFile(Path("in.jpg"), MakeRamp(64, 40), 95, &error)) << error;
  Exiftool("-n -Orientation=6 -Artist=Nuvra '-ICC_Profile<=" + Path("test.icc") + "' " + Path("in.jpg"));
  ASSERT_EQ(Tag(Path("in.jpg"), "ProfileDescription"), "Nuvra test RGB");

  struct Out { const char* name; std::vector<std::string> extra; const char* sampling; };
  const Out outs[] = {{"out.jpg", {}, "1 1"},
                      {"out85.jpg", {"--quality", "85"}, "2 2"},
                      {"out.png", {}, nullptr},
                      {"out.tif", {}, nullptr}};
  for (const Out& o : outs) {
    SCOPED_TRACE(o.name);
    std::vector<std::string> args = {"apply", "--quiet", Path("in.jpg"), "-o", Path(o.name)};
    args.insert(args.end(), o.extra.begin(), o.extra.end());
    apptest::HostResult r = apptest::RunHost(args, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> t = Tags(Path(o.name), {"ProfileDescription", "ImageWidth", "ImageHeight",
                                                           "Orientation", "Artist", "YCbCrSubSampling"});
    EXPECT_EQ(t[0], "Nuvra test RGB");
    EXPECT_EQ(t[1], "40");  // turned upright
    EXPECT_EQ(t[2], "64");
    HostImage back;
    ASSERT_TRUE(ReadImageFile(Path(o.name), &back, &error)) << error;
    EXPECT_EQ(back.iccProfile, icc);
    if (o.sampling) {
      EXPECT_EQ(t[3], "1");
      EXPECT_EQ(t[4], "Nuvra");
      EXPECT_EQ(t[5], o.sampling);
    }
  }
}

// PNG and TIFF inputs keep their profiles, as exiftool sees them.
TEST_F(JpegFiles, PngAndTiffKeepTheirProfiles) {
  for (const char* name : {"p.png", "p.tif"}) {
    SCOPED_TRACE(name);
    HostImage img = apptest::MakeImage(32, 24, 3, true, 16);
    img.iccProfile = MakeIccProfile("Nuvra wide", 3000);
    apptest::WriteImageOrFail(Path(name), img);
    const std::string out = Path(std::string("out-") + name);
    apptest::HostResult r = apptest::RunHost({"apply", "--quiet", Path(name), "-o", out}, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tag(out, "ProfileDescription"), "Nuvra wide");
  }
}

// What a JPEG cannot hold is refused before the run; a broken one is an
// unreadable input.
TEST_F(JpegFiles, RefusalsAndBrokenFiles) {
  apptest::WriteImageOrFail(Path("deep.png"), apptest::MakeImage(16, 16, 3, false, 16));
  apptest::WriteImageOrFail(Path("alpha.png"), apptest::MakeImage(16, 16, 3, true, 8));
  std::string error;
  ASSERT_TRUE(WriteJpegFile(Path("good.jpg"), MakeRamp(64, 40), 90, &error)) << error;
  const std::string bytes = apptest::ReadText(Path("good.jpg"));
  apptest::WriteText(Path("cut.jpg"), bytes.substr(0, bytes.size() / 3));
  struct Case { const char* input; std::vector<std::string> extra; int code; const char* message; };
  const Case cases[] = {
      {"deep.png", {}, kExitUsage, "JPEG holds 8-bit images"},
      {"alpha.png", {}, kExitUsage, "without transparency"},
      {"good.jpg", {"--quality", "0"}, kExitUsage, "--quality wants a number 1 to 100"},
      {"good.jpg", {"--quality", "high"}, kExitUsage, "--quality wants a number 1 to 100"},
      {"cut.jpg", {}, kExitInput, "corrupt or truncated JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = {"apply", "--quiet", Path(c.input), "-o", Path("x.jpg")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    apptest::HostResult r = apptest::RunHost(args, dir_);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.jpg")));
  }
}

// The Exif reader stays inside a block that lies about its offsets.
TEST_F(JpegFiles, MalformedExifHasNoOrientation) {
  std::vector<uint8_t> e = MakeExif(6);
  EXPECT_EQ(ExifOrientation(e), 6);
  std::vector<uint8_t> far = e;
  far[7] = 200;  // IFD0 beyond the end
  EXPECT_EQ(ExifOrientation(far), 0);
  std::vector<uint8_t> many = e;
  many[9] = 250;  // more entries than bytes
  many[10] = 0;   // and not the orientation first
  EXPECT_EQ(ExifOrientation(many), 0);
  std::vector<uint8_t> cut(e.begin(), e.begin() + 12);
  EXPECT_EQ(ExifOrientation(cut), 0);
  EXPECT_FALSE(SetExifOrientation(&cut, 1));
  EXPECT_EQ(ExifOrientation({}), 0);
}

}  // namespace
