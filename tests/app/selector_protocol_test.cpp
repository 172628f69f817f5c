// The selector protocol through the real Nuvra.8bf, loaded and driven by the
// host library: whole runs, single selectors, refusals and descriptors.
#include <cmath>

#include "app/FilterRun.h"
#include "app/FilterSession.h"
#include "app/PluginLoader.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// Tests work at two levels. Those with RunFilter() start from Options(), let the host do a whole
// run and read the RunReport. Those with FilterSession use plugin_ and send single selectors, so
// they can change the record or the handles between calls. in.png is 24 x 16 with three planes,
// which the expected sizes below rely on.
class SelectorProtocol : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadPlugin(NUVRA_TEST_PLUGIN, &plugin_, &error)) << error;
    apptest::WriteImageOrFail(Path("in.png"), MakeImage(24, 16, 3, false, 8));
  }
  RunOptions Options() const {
    RunOptions o;
    o.pluginPath = NUVRA_TEST_PLUGIN;
    o.inputPath = Path("in.png");
    o.outputPath = Path("out.png");
    return o;
  }
  // Compares the whole listing, so a temporary left in the folder fails it just as an output image
  // would.
  bool OnlyTheInputIsLeft() const { return Entries() == std::vector<std::string>{"in.png"}; }
  LoadedPlugin plugin_;
};

TEST_F(SelectorProtocol, ARunCallsPrepareStartContinueFinishAndLeavesNothingBehind) {
  RunReport rep;
  ASSERT_EQ(RunFilter(Options(), &rep), kExitOk) << rep.message;
  EXPECT_EQ(rep.selectors, (std::vector<int16_t>{filterSelectorPrepare, filterSelectorStart,
                                                  filterSelectorContinue, filterSelectorFinish}));
  EXPECT_EQ(rep.results, (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(rep.bufferSpaceAfterPrepare, 0);
  // Three planes times 24 x 16 pixels times 2, or 2304.
  // PrepareLimitsMaxSpaceToTheCappedFilterRectangle checks the same product for a large image.
  EXPECT_EQ(rep.maxSpaceAfterPrepare, 3 * 24 * 16 * 2);
  EXPECT_GT(rep.counters.advanceCalls, 0);
  EXPECT_EQ(rep.playInfo, plugInDialogDontDisplay);
  EXPECT_TRUE(rep.descriptorPassed);
  EXPECT_TRUE(rep.passed.items.empty());  // no options: an empty descriptor
  EXPECT_TRUE(rep.recordedDescriptor);
  // These counts catch leaks and misuse that a good exit code would hide: buffers or handles still
  // alive at the end, and calls made with a handle or buffer the host does not know.
  EXPECT_EQ(rep.liveBuffersAfterFinish, 0);
  EXPECT_EQ(rep.otherHandlesAfterFinish, 0);
  EXPECT_EQ(rep.badHandleCalls, 0);
  EXPECT_EQ(rep.badBufferCalls, 0);
  EXPECT_TRUE(rep.outputWritten);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.png", "out.png"}));
}

TEST_F(SelectorProtocol, ADialogRunAsksParametersFirstAndEndsCancelledByCancel) {
  RunOptions o = Options();
  o.dialog = true;
  o.dialogScript = DialogScript::cancel;
  RunReport rep;
  EXPECT_EQ(RunFilter(o, &rep), kExitCancelled);
  // Guards the indexing below. The length is only a lower bound, as this test does not fix what
  // may follow Start.
  ASSERT_GE(rep.selectors.size(), 3u);
  EXPECT_EQ(rep.selectors[0], filterSelectorParameters);
  EXPECT_EQ(rep.selectors[1], filterSelectorPrepare);
  EXPECT_EQ(rep.selectors[2], filterSelectorStart);
  EXPECT_EQ(rep.result, userCanceledErr);
  EXPECT_EQ(rep.playInfo, plugInDialogDisplay);
  EXPECT_TRUE(OnlyTheInputIsLeft());
}

TEST_F(SelectorProtocol, PrepareWithoutParametersCreatesBothHandles) {
  HostImage img = MakeImage(8, 8, 3, false, 8);
  FilterSession s(plugin_, img, nullptr, {});
  EXPECT_EQ(s.Call(filterSelectorPrepare), 0);
  EXPECT_TRUE(s.State().handles.Valid(s.Record().parameters));
  // The data slot is an integer that carries a handle, hence the cast before the host's handle
  // table can look it up. Prepare has to fill it even though Parameters was never called.
  EXPECT_TRUE(s.State().handles.Valid(reinterpret_cast<Handle>(s.DataSlot())));
}

TEST_F(SelectorProtocol, StartWithoutTheDataHandleAnswersMissingParameters) {
  HostImage img = MakeImage(8, 8, 3, false, 8);
  FilterSession s(plugin_, img, nullptr, {});
  ASSERT_EQ(s.Call(filterSelectorPrepare), 0);
  // The handle is released before the slot is cleared, because the slot is where the test gets it
  // from. Clearing the slot then keeps Start from seeing a stale handle: it must find none at all.
  s.State().handles.Dispose(reinterpret_cast<Handle>(s.DataSlot()));
  s.DataSlot() = 0;
  EXPECT_EQ(s.Call(filterSelectorStart), filterBadParameters);
  EXPECT_EQ(s.State().counters.advanceCalls, 0);  // no render
}

TEST_F(SelectorProtocol, PrepareLimitsMaxSpaceToTheCappedFilterRectangle) {
  HostImage img = MakeImage(8, 8, 3, false, 8);
  // One byte for each of the 8 x 8 pixels.
  std::vector<uint8_t> mask(64, 255);
  for (bool withMask : {false, true}) {
    // A new session for each variant, since Prepare overwrites the maxSpace that the test sets.
    FilterSession s(plugin_, img, withMask ? &mask : nullptr, {});
    // Changes only the size the plug-in is told, while the image still has 8 x 8 pixels. No
    // selector after Prepare may be sent to this session, as a render would work from the false
    // size.
    s.FakeImageSize(5000, 3000);
    // Larger than both expected results, so the value must come down in either case.
    s.Record().maxSpace = 10000000;
    ASSERT_EQ(s.Call(filterSelectorPrepare), 0);
    // Both values come from a rectangle of 65536 pixels, far below 5000 x 3000: 3 planes x 65536 x
    // 2 is 393216, and the mask counts as a fourth plane, giving 524288.
    EXPECT_EQ(s.Record().maxSpace, withMask ? 524288 : 393216);
    EXPECT_EQ(s.Record().bufferSpace, 0);
  }
}

TEST_F(SelectorProtocol, ContinueAnswersWithEmptyRectangles) {
  HostImage img = MakeImage(8, 8, 3, false, 8);
  FilterSession s(plugin_, img, nullptr, {});
  // Without this play mode Start would go on to show the dialog that Prepare asked for.
  s.PassDescriptor({}, plugInDialogDontDisplay);
  ASSERT_EQ(s.Call(filterSelectorPrepare), 0);
  ASSERT_EQ(s.Call(filterSelectorStart), 0);
  s.Flush();
  // Leaves work in the record, as if a request were still open, so that Continue has something to
  // clear.
  s.Record().inRect = s.Record().outRect = {0, 0, 4, 4};
  ASSERT_EQ(s.Advance(), noErr);
  // Without this check the test could pass on rectangles that were empty all along.
  ASSERT_FALSE(s.RectanglesEmpty());
  EXPECT_EQ(s.Call(filterSelectorContinue), 0);
  EXPECT_TRUE(s.RectanglesEmpty());
  EXPECT_EQ(s.Call(filterSelectorFinish), 0);
}

TEST_F(SelectorProtocol, MultichannelImagesAndHostsWithoutAdvanceStateAreRefused) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "multichannel" : "no advanceState");
    RunOptions o = Options();
    if (variant == 0) o.forceMode = plugInModeMultichannel;
    else o.withholdAdvanceState = true;
    RunReport rep;
    EXPECT_EQ(RunFilter(o, &rep), kExitRefused);
    EXPECT_EQ(rep.result, 1);
    // Prepare still succeeds and Start is the one that refuses, after which neither Continue nor
    // Finish is called. Buffers must therefore be gone without Finish having had a chance to free
    // them.
    EXPECT_EQ(rep.selectors, (std::vector<int16_t>{filterSelectorPrepare, filterSelectorStart}));
    EXPECT_EQ(rep.liveBuffersAfterFinish, 0);
    EXPECT_NE(rep.message.find("refused"), std::string::npos);
    EXPECT_TRUE(OnlyTheInputIsLeft());
  }
}

TEST_F(SelectorProtocol, AnAbortDuringTheRenderCancelsAndWritesNothing) {
  RunOptions o = Options();
  o.abortAfter = 0;
  RunReport rep;
  EXPECT_EQ(RunFilter(o, &rep), kExitCancelled) << rep.message;
  EXPECT_EQ(rep.result, userCanceledErr);
  // A cancelled dialog gives the same result code, so this count is what shows that the host's
  // abort callback was consulted.
  EXPECT_GT(rep.counters.abortCalls, 0);
  EXPECT_TRUE(OnlyTheInputIsLeft());
}

TEST_F(SelectorProtocol, EveryDepthAndModeKeepsItsLayoutThroughARun) {
  for (const char* ext : {"png", "tif"})
    for (int32_t depth : {8, 16, 32})
      for (int32_t colour : {1, 3})
        for (bool alpha : {false, true}) {
          // PNG stores at most 16 bits per sample, so 32-bit images go through TIFF only. That
          // leaves 20 of the 24 combinations.
          if (depth == 32 && std::string(ext) == "png") continue;
          SCOPED_TRACE(std::string(ext) + " " + std::to_string(depth) + " bits, " +
                       std::to_string(colour) + " planes" + (alpha ? " + alpha" : ""));
          const std::string in = Path(std::string("layout.") + ext);
          apptest::WriteImageOrFail(in, MakeImage(12, 10, colour, alpha, depth));
          RunOptions o = Options();
          o.inputPath = in;
          o.outputPath = Path(std::string("layout-out.") + ext);
          RunReport rep;
          ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
          HostImage out;
          std::string error;
          // A failed ASSERT ends the whole set of combinations, and the trace above names the one
          // that failed.
          ASSERT_TRUE(ReadImageFile(o.outputPath, &out, &error)) << error;
          EXPECT_EQ(out.width, 12);
          EXPECT_EQ(out.depth, depth);
          EXPECT_EQ(out.colorPlanes, colour);
          EXPECT_EQ(out.hasAlpha, alpha);
        }
}

TEST_F(SelectorProtocol, SixteenBitImagesArePaintedLikeTheirEightBitTwin) {
  // The same picture at 8 and 16 bits (16-bit host values with 32768 as
  // white) comes out the same within a level or two.
  HostImage eight = MakeImage(32, 24, 3, false, 8);
  HostImage sixteen = MakeImage(32, 24, 3, false, 16);
  apptest::WriteImageOrFail(Path("i8.png"), eight);
  apptest::WriteImageOrFail(Path("i16.png"), sixteen);
  RunOptions o = Options();
  RunReport rep;
  o.inputPath = Path("i8.png");
  o.outputPath = Path("o8.png");
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  o.inputPath = Path("i16.png");
  o.outputPath = Path("o16.png");
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  HostImage a, b;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("o8.png"), &a, &error)) << error;
  ASSERT_TRUE(ReadImageFile(Path("o16.png"), &b, &error)) << error;
  // Two bytes per sample against one. The loop below indexes both images by sample and relies on
  // this.
  ASSERT_EQ(a.pixels.size() * 2, b.pixels.size());
  EXPECT_NE(a.pixels, eight.pixels);  // the filter did paint
  const uint16_t* wide = reinterpret_cast<const uint16_t*>(b.pixels.data());
  double worst = 0;
  // Each sample is scaled to its own white before comparing: 51 of 255 is 0.2 and 6554 of 32768 is
  // 0.20001, so they count as equal. The largest difference must stay under three 8-bit levels,
  // about 0.0118.
  for (size_t i = 0; i < a.pixels.size(); ++i)
    worst = std::max(worst, std::fabs(a.pixels[i] / 255.0 - wide[i] / 32768.0));
  EXPECT_LT(worst, 3 / 255.0);
}

TEST_F(SelectorProtocol, ThirtyTwoBitCoordinatesPaintTheSamePicture) {
  RunOptions o = Options();
  RunReport rep;
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  // A separate output keeps the first result for the comparison. Everything else stays the same,
  // so any difference in pixels comes from the coordinates.
  o.outputPath = Path("out32.png");
  o.bigCoordinates = 1;
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  HostImage a, b;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("out.png"), &a, &error)) << error;
  ASSERT_TRUE(ReadImageFile(Path("out32.png"), &b, &error)) << error;
  EXPECT_TRUE(a.pixels == b.pixels);
}

TEST_F(SelectorProtocol, SettingsArePlayedAndRecordedBack) {
  RunOptions o = Options();
  o.settings = {"water red=46", "glue=screendim", "horizon float=37.5"};
  RunReport rep;
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  ASSERT_TRUE(rep.recordedDescriptor);
  const DescriptorItem* red = rep.recorded.Find(FourCC("0001"));
  const DescriptorItem* glue = rep.recorded.Find(FourCC("GLUE"));
  const DescriptorItem* horizon = rep.recorded.Find(FourCC("0019"));
  // Stops the test before a missing item is dereferenced. The pointers lead into rep.recorded,
  // which the next run fills again, so they must not be used after it.
  ASSERT_TRUE(red && glue && horizon);
  EXPECT_EQ(red->integer, 46);
  EXPECT_EQ(glue->enumValue, FourCC("GL62"));
  // 37.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(horizon->number, 37.5);

  o.settings = {"glue=GL60"};  // no name in the dictionary, still played
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  ASSERT_NE(rep.recorded.Find(FourCC("GLUE")), nullptr);
  EXPECT_EQ(rep.recorded.Find(FourCC("GLUE"))->enumValue, FourCC("GL60"));
}

TEST_F(SelectorProtocol, PsdOutputTravelsAsTheExtensionKeys) {
  RunOptions o = Options();
  o.psdPath = Path("look.psd");
  // The two numbers travel as a single text item, "30x20", under NvPz.
  o.psdWidth = 30;
  o.psdHeight = 20;
  RunReport rep;
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  const DescriptorItem* path = rep.passed.Find(FourCC("NvPs"));
  const DescriptorItem* size = rep.passed.Find(FourCC("NvPz"));
  ASSERT_TRUE(path && size);
  EXPECT_EQ(path->type, kDescText);
  // The plug-in writes into a temporary beside the file, which the host puts
  // in place with the other results once the run has succeeded.
  EXPECT_EQ(path->text.rfind(Path(".look.psd.nuvra-"), 0), 0u) << path->text;
  EXPECT_EQ(size->text, "30x20");
  EXPECT_EQ(apptest::ReadText(Path("look.psd")).substr(0, 4), "8BPS");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.png", "look.psd", "out.png"}));
}

TEST_F(SelectorProtocol, ARecordedActionReplaysToTheSameSettings) {
  RunOptions o = Options();
  o.settings = {"glue=glow", "spin=12.5", "water style=1"};
  o.recordPath = Path("first.json");
  RunReport first;
  ASSERT_EQ(RunFilter(o, &first), kExitOk) << first.message;
  // With the settings gone, the second run can get its values only from the replayed action.
  o.settings.clear();
  o.replayPath = Path("first.json");
  o.recordPath = Path("second.json");
  RunReport second;
  ASSERT_EQ(RunFilter(o, &second), kExitOk) << second.message;
  EXPECT_EQ(SerializeDescriptor(second.passed), SerializeDescriptor(first.recorded));
  EXPECT_EQ(SerializeDescriptor(second.recorded), SerializeDescriptor(first.recorded));
  // Equal bytes also mean that the recorded file holds nothing that varies from run to run, such
  // as a time or its own name.
  EXPECT_EQ(apptest::ReadText(Path("first.json")), apptest::ReadText(Path("second.json")));
  // Makes sure the files are not equal merely by being empty of settings: "glue=glow" has to be
  // stored, and as its code rather than its name.
  EXPECT_NE(apptest::ReadText(Path("first.json")).find("\"value\": \"GL64\""), std::string::npos);
}

TEST_F(SelectorProtocol, APaintShopProHostsPlayModeIsNotRead) {
  // Prepare created the handles and asked for the dialog; only the play mode
  // of the descriptor takes that back, and under PSP9 it is not read.
  RunOptions o = Options();
  o.settings = {"water red=201"};
  RunReport rep;
  // The control run: with the default host signature the same settings finish without a dialog, so
  // the cancel below depends on the changed signature.
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  o.hostSig = FourCC("PSP9");
  o.dialogScript = DialogScript::cancel;  // the dialog shows, and is cancelled
  EXPECT_EQ(RunFilter(o, &rep), kExitCancelled) << rep.message;
  EXPECT_EQ(rep.result, userCanceledErr);
}

}  // namespace
