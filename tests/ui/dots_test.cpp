// The memory dots through the real plug-in, host and window layer: what each
// dot shows (read off the dialog's picture), the slot files and the dot map
// in the scratch settings folder, and the settings a recall brings back.
#include "tests/ui/dialog_test_support.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/ResultCodes.h"
#include "platform/qt/QtWindows.h"
#include "resources/Resources.h"
#include "ui/Pictures.h"

namespace uitest {
namespace {

constexpr int32_t kHorizonEdit = 86;
constexpr int32_t kCentre = 119;
constexpr int32_t kFirstDot = 121;

// The pictures a dot can show.
enum Shown : int32_t {
  kEmpty = 342,
  kEmptyPressed = 341,
  kRound = 338,          // filled, persistent
  kSquare = 332,         // filled, temporary
  kRoundCurrent = 340,   // the current dot, persistent
  kSquareCurrent = 334,  // the current dot, temporary (orange)
};

int32_t Dot(int32_t n) { return kFirstDot + n; }

// Which of the dot pictures dot n shows: the nearest, pixel by pixel.
int32_t ShownPicture(int32_t n) {
  const QImage shot = Main()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect r = RectOf(Dot(n));
  int32_t best = -1;
  int64_t bestDistance = INT64_MAX;
  for (int32_t id : {331, 332, 333, 334, 337, 338, 339, 340, 341, 342}) {
    Bitmap picture = LoadPicture(id, kJpegResourceType, nullptr, r.width(), r.height());
    if (!picture) continue;
    const QImage expected = picture->image.convertToFormat(QImage::Format_RGB32);
    DestroyPicture(picture);
    int64_t distance = 0;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) {
        const QRgb a = shot.pixel(r.left() + x, r.top() + y), b = expected.pixel(x, y);
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        distance += dr * dr + dg * dg + db * db;
      }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = id;
    }
  }
  return best;
}

// The pictures of dots 0..count-1.
std::vector<int32_t> Ring(int32_t count) {
  std::vector<int32_t> shown;
  for (int32_t n = 0; n < count; ++n) shown.push_back(ShownPicture(n));
  return shown;
}

void Point(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton); }
void ClickWith(int32_t id, Qt::MouseButton button, Qt::KeyboardModifiers m = Qt::NoModifier) {
  Press(CentreOf(id), m, button);
  Release(CentreOf(id), button);
}

// Types a horizon and waits until the typing timer has put it into the settings.
void SetHorizon(const char* value) {
  Type(kHorizonEdit, value);
  const float wanted = QString(value).toFloat();
  ASSERT_TRUE(WaitFor([&] { return Params().horizonFloat == wanted; }, 3000));
}

class DotsTest : public DialogRun {
 protected:
  std::string Store(const std::string& name) { return Path("store/" + name); }
  std::string Slot(int32_t n) { return Store("Nuvra A memory dot " + std::to_string(n) + ".q8r"); }
  // The dot map the run left: 25 words after the 45.
  std::vector<uint32_t> Map() {
    std::ifstream in(Store("Nuvra memdot map 2"), std::ios::binary);
    std::vector<uint32_t> words;
    unsigned char b[4];
    while (in.read(reinterpret_cast<char*>(b), 4))
      words.push_back(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    return words;
  }
  void WriteMap(uint32_t value) {
    std::ofstream out(Store("Nuvra memdot map 2"), std::ios::binary);
    for (int i = 0; i < 26; ++i) {
      const uint32_t w = i == 0 ? 45 : value;
      const char b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
      out.write(b, 4);
    }
  }
};

TEST_F(DotsTest, TheOpeningStoreGoesIntoTheFirstDotAndASecondStoreTurnsItPlain) {
  const int code = Run(Options(Image(64, 48)), [&] {
    // The opening settings went into dot 121 as the orange, square dot.
    EXPECT_TRUE(std::filesystem::exists(Slot(0)));
    EXPECT_FALSE(std::filesystem::exists(Slot(1)));
    EXPECT_EQ(Ring(3), (std::vector<int32_t>{kSquareCurrent, kEmpty, kEmpty}));

    // A plain click on an empty dot stores a persistent dot; the previous
    // current dot turns blue.
    SetHorizon("77");
    Click(CentreOf(Dot(1)));
    EXPECT_TRUE(std::filesystem::exists(Slot(1)));
    EXPECT_EQ(Ring(3), (std::vector<int32_t>{kSquare, kRoundCurrent, kEmpty}));

    // A right click on an empty dot stores too.
    ClickWith(Dot(2), Qt::RightButton);
    EXPECT_TRUE(std::filesystem::exists(Slot(2)));
    EXPECT_EQ(Ring(3), (std::vector<int32_t>{kSquare, kRound, kRoundCurrent}));

    // Ctrl-click on a persistent dot makes it temporary (square) and keeps it.
    ClickWith(Dot(1), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(ShownPicture(1), kSquare);
    // A right click on a filled dot empties it.
    ClickWith(Dot(2), Qt::RightButton);
    EXPECT_EQ(ShownPicture(2), kEmpty);

    // A press shows the pressed picture while the pointer stays on the dot.
    Press(CentreOf(Dot(5)));
    EXPECT_EQ(ShownPicture(5), kEmptyPressed);
    DragTo(CentreOf(Dot(5)) + QPoint(0, -40));
    EXPECT_EQ(ShownPicture(5), kEmpty);
    DragTo(CentreOf(Dot(5)));
    EXPECT_EQ(ShownPicture(5), kEmptyPressed);
    Release(CentreOf(Dot(5)));
    EXPECT_TRUE(std::filesystem::exists(Slot(5)));
    EXPECT_EQ(ShownPicture(5), kRoundCurrent);
  });
  EXPECT_EQ(code, kExitCancelled);
  // The map the run leaves: dot 1 temporary now, dot 2 emptied, dot 5 kept.
  const std::vector<uint32_t> map = Map();
  ASSERT_EQ(map.size(), 26u);
  EXPECT_EQ(map[0], 45u);
  EXPECT_EQ(map[1 + 0], 0u);
  EXPECT_EQ(map[1 + 1], 0u);
  EXPECT_EQ(map[1 + 2], 0u);
  EXPECT_EQ(map[1 + 5], 1u);
}

TEST_F(DotsTest, TheCentreRecallsTheDotPointedAtAndNothingAfterAnEmptyDot) {
  QImage emptyCentre, shownCentre;
  const int code = Run(Options(Image(64, 48)), [&] {
    // Dot 0 holds the opening look (horizon 50), dot 1 horizon 77.
    SetHorizon("77");
    Click(CentreOf(Dot(1)));
    EXPECT_EQ(Ring(2), (std::vector<int32_t>{kSquare, kRoundCurrent}));

    Point(CentreOf(Dot(0)));
    Click(CentreOf(kCentre));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    EXPECT_EQ(Text(kHorizonEdit), "50");
    EXPECT_STREQ(Params().name, "dot 1");
    // After a recall through the centre no dot is the current one.
    EXPECT_EQ(Ring(2), (std::vector<int32_t>{kSquare, kRound}));
    shownCentre = Main()->grab().toImage().copy(RectOf(kCentre));

    // Pointing at an empty dot clears the centre; a click on it then does nothing.
    Point(CentreOf(Dot(9)));
    emptyCentre = Main()->grab().toImage().copy(RectOf(kCentre));
    SetHorizon("33");
    Click(CentreOf(kCentre));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 33.0f);

    // Pointing at dot 1 and clicking the centre brings horizon 77 back.
    Point(CentreOf(Dot(1)));
    Click(CentreOf(kCentre));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 77.0f);
    EXPECT_STREQ(Params().name, "dot 2");
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  EXPECT_DOUBLE_EQ(Recorded("0019"), 77.0);
  // The centre showed a thumbnail inside its frame, and nothing once cleared.
  ASSERT_FALSE(shownCentre.isNull());
  EXPECT_NE(shownCentre, emptyCentre);
}

TEST_F(DotsTest, WithAllDotsPersistentTheOpeningStoresNothing) {
  WriteMap(1);
  const int code = Run(Options(Image(32, 24)), [&] {
    for (int32_t n = 0; n < 25; ++n) EXPECT_FALSE(std::filesystem::exists(Slot(n))) << n;
    const std::vector<int32_t> ring = Ring(25);
    EXPECT_EQ(ring, std::vector<int32_t>(25, kRound));
  });
  EXPECT_EQ(code, kExitCancelled);
}

TEST_F(DotsTest, PersistentDotsComeBackInTheNextRunAndTemporaryOnesDoNot) {
  const std::string input = Image(64, 48);
  int code = Run(Options(input), [&] {
    SetHorizon("77");
    Click(CentreOf(Dot(3)));  // persistent
    SetHorizon("22");
    ClickWith(Dot(4), Qt::LeftButton, Qt::ControlModifier);  // temporary
    EXPECT_EQ(ShownPicture(4), kSquareCurrent);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;

  code = Run(Options(input), [&] {
    // The opening store took dot 0 again; dot 3 came back, dot 4 did not.
    const std::vector<int32_t> ring = Ring(5);
    EXPECT_EQ(ring, (std::vector<int32_t>{kSquareCurrent, kEmpty, kEmpty, kRound, kEmpty}));
    Click(CentreOf(Dot(3)));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 77.0f);
    EXPECT_EQ(Text(kHorizonEdit), "77");
    EXPECT_EQ(ShownPicture(3), kRoundCurrent);
    EXPECT_EQ(ShownPicture(0), kSquare);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  EXPECT_DOUBLE_EQ(Recorded("0019"), 77.0);
}

}  // namespace
}  // namespace uitest
