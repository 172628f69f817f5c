/*
 * Exercises the helpers that sit between the plug-in and its host: rectangle requests, buffer
 * callbacks, host recognition and dialog creation. The fixture owns the host and settings records
 * and points the process-wide pointers at them, so the helpers take their input from these records
 * rather than from arguments alone. A test sets a few fields, calls a helper, then checks the same
 * records or reads them back through the rectangle getters. The buffer test also plugs in small
 * callbacks built on calloc and free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "settings/ParamBlock.h"

namespace {

// Points the process-wide values at records of the test's own.
class HostServicesTest : public testing::Test {
 protected:
  // Zeroed memory leaves bigDocumentData and bufferProcs null, so a test starts with 16-bit
  // coordinates and no buffer callbacks until it attaches its own.
  void SetUp() override {
    std::memset(&record_, 0, sizeof record_);
    std::memset(&params_, 0, sizeof params_);
    std::memset(&big_, 0, sizeof big_);
    ResetParamBlock(params_);
    // Three planes make the requested plane range 0 to 2.
    record_.planes = 3;
    gFilterRecord = &record_;
    gParams = &params_;
    gResult = &result_;
    result_ = 0;
  }
  // The records die with the fixture, so the process-wide pointers must not outlive them.
  void TearDown() override {
    gFilterRecord = nullptr;
    gParams = nullptr;
    gResult = nullptr;
  }
  FilterRecord record_;
  ParamBlock params_;
  BigDocumentStruct big_;
  int16_t result_ = 0;
};

TEST_F(HostServicesTest, RequestAddsPanAndFloatCoordinatePerScale) {
  // floatCoord is still zero here, so only the pan counts: top is 0 + 7 / 3 = 2 and left is 0 + 10
  // / 3 = 3.
  params_.previewScale = 3;
  params_.panX = 10;
  params_.panY = 7;
  record_.maskRect = {1, 2, 3, 4};
  RequestHostRect({0, 0, 100, 100});
  IRect in = GetInRect(), out = GetOutRect();
  EXPECT_EQ(in.top, 2);
  EXPECT_EQ(in.left, 3);
  EXPECT_EQ(in.bottom, 102);
  EXPECT_EQ(in.right, 103);
  EXPECT_EQ(out.top, 2);
  EXPECT_EQ(out.right, 103);
  // Rates are 16.16 fixed point: 3 * 65536 = 196608.
  EXPECT_EQ(record_.inputRate, 196608);
  EXPECT_EQ(record_.maskRate, 196608);
  EXPECT_EQ(record_.inLoPlane, 0);
  EXPECT_EQ(record_.inHiPlane, 2);
  EXPECT_EQ(record_.outHiPlane, 2);
  EXPECT_EQ(record_.inputPadding, -1);
  EXPECT_EQ(record_.outputPadding, -1);
  EXPECT_EQ(record_.maskPadding, -1);
  // Without a selection mask the mask rectangle is left as it was.
  EXPECT_EQ(record_.maskRect.top, 1);
  EXPECT_EQ(record_.maskRect.right, 4);
}

TEST_F(HostServicesTest, EachTermIsDividedSeparately) {
  params_.previewScale = 2;
  params_.panX = 3;  // 3 / 2 = 1
  params_.panY = 1;  // 1 / 2 = 0
  record_.floatCoord = {5, 7};  // 5 / 2 = 2, 7 / 2 = 3
  record_.haveMask = 1;
  // Top is 10 + 0 + 2 = 12 and left is 20 + 1 + 3 = 24. Dividing the sums instead would give 13
  // and 25.
  RequestHostRect({10, 20, 30, 40});
  IRect in = GetInRect(), mask = GetMaskRect();
  EXPECT_EQ(in.top, 12);
  EXPECT_EQ(in.left, 24);
  EXPECT_EQ(in.bottom, 32);
  EXPECT_EQ(in.right, 44);
  EXPECT_EQ(mask.top, 12);
  EXPECT_EQ(mask.right, 44);
}

TEST_F(HostServicesTest, ScaleBelowOneCountsAsOne) {
  // A scale of zero must not reach the divisions; the rate comes out as 1.0, which is 65536.
  params_.previewScale = 0;
  RequestHostRect({0, 0, 10, 10});
  EXPECT_EQ(record_.inputRate, 65536);
}

TEST_F(HostServicesTest, ThirtyTwoBitCoordinatesUseTheBigDocumentRecord) {
  record_.bigDocumentData = &big_;
  big_.PluginUsing32BitCoordinates = 1;
  big_.filterRect32 = {0, 0, 40000, 50000};
  // Offsets and sums here exceed 32767, so they fit only the 32-bit fields: 35000 + 100000 =
  // 135000.
  big_.floatCoord32 = {100000, 200000};
  record_.filterRect = {0, 0, 1, 1};
  IRect f = GetFilterRect();
  EXPECT_EQ(f.bottom, 40000);
  EXPECT_EQ(f.right, 50000);
  RequestHostRect({35000, 45000, 35064, 45064});
  EXPECT_EQ(big_.inRect32.top, 135000);
  EXPECT_EQ(big_.inRect32.left, 245000);
  EXPECT_EQ(big_.outRect32.bottom, 135064);
  EXPECT_EQ(record_.inRect.top, 0) << "16-bit fields untouched";

  // The flag decides, not the pointer: big_ is still attached, yet the 16-bit rectangle is read
  // again.
  big_.PluginUsing32BitCoordinates = 0;
  EXPECT_EQ(GetFilterRect().bottom, 1);
}

BufferID gLastId = nullptr;
int gFrees = 0;
OSErr TestAllocate(int32 size, BufferID* id) {
  *id = reinterpret_cast<BufferID>(std::calloc(1, size_t(size)));
  gLastId = *id;
  return *id ? noErr : memFullErr;
}
// The id doubles as the address, so the locked pointer is the calloc block itself.
Ptr TestLock(BufferID id, Boolean) { return reinterpret_cast<Ptr>(id); }
void TestUnlock(BufferID) {}
void TestFree(BufferID id) {
  ++gFrees;
  std::free(id);
}
int32 TestSpace() { return 1 << 30; }

// Starts from a usable set, then breaks one condition at a time and restores it before the next,
// so each refusal has a single cause.
TEST_F(HostServicesTest, BufferCallbacksNeedVersionTwoAndEveryEntry) {
  BufferProcs procs{};
  procs.bufferProcsVersion = 2;
  procs.numBufferProcs = 6;
  procs.allocateProc = TestAllocate;
  procs.lockProc = TestLock;
  procs.unlockProc = TestUnlock;
  procs.freeProc = TestFree;
  procs.spaceProc = TestSpace;
  record_.bufferProcs = &procs;
  ASSERT_TRUE(HostBuffersUsable());
  BufferID id = nullptr;
  ASSERT_EQ(AllocateHostBuffer(64, &id), noErr);
  void* p = LockHostBuffer(id, true);
  ASSERT_NE(p, nullptr);
  gFrees = 0;
  ReleaseBuffer(p, id);
  EXPECT_EQ(gFrees, 1);

  procs.bufferProcsVersion = 1;
  EXPECT_FALSE(HostBuffersUsable());
  // id still holds the released buffer's value, so the null afterwards shows that a failed
  // allocation clears it.
  EXPECT_EQ(AllocateHostBuffer(64, &id), memFullErr);
  EXPECT_EQ(id, nullptr);
  procs.bufferProcsVersion = 2;
  procs.numBufferProcs = 5;
  EXPECT_FALSE(HostBuffersUsable());
  procs.numBufferProcs = 6;
  procs.spaceProc = nullptr;
  EXPECT_FALSE(HostBuffersUsable());
  record_.bufferProcs = nullptr;
  EXPECT_FALSE(HostBuffersUsable());
  // Without an id the pointer is process memory.
  ReleaseBuffer(std::calloc(1, 16), nullptr);
}

TEST_F(HostServicesTest, PaintShopProIsRecognisedBySignature) {
  record_.hostSig = FourCC("PSP9");
  EXPECT_TRUE(IsPaintShopPro());
  record_.hostSig = FourCC("PSP8");
  EXPECT_TRUE(IsPaintShopPro());
  record_.hostSig = FourCC("8BIM");
  EXPECT_FALSE(IsPaintShopPro());
}

TEST_F(HostServicesTest, ADialogWithoutATemplateCannotBeCreated) {
  // The refusal named by Start has no template among the resources.
  EXPECT_EQ(ShowModalDialog(nullptr, "REFUSAL2", nullptr, nullptr, 0), -1);
  EXPECT_EQ(ShowModalDialog(nullptr, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace
