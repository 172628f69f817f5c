// A filter run over an image in memory (what the GIMP bridge drives): the real
// plug-in, with progress and cancel going to the caller's own callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ImageRun.h"
#include "app/PluginLoader.h"
#include "app/ScriptOptions.h"
#include "app/app_test_support.h"

namespace {

class ImageRunTest : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // The plug-in's settings go to the scratch folder, for this test only.
    UseSettingsDir(dir_);
    std::string error;
    ASSERT_TRUE(LoadPlugin(NUVRA_TEST_PLUGIN, &plugin_, &error)) << error;
    ASSERT_TRUE(LoadScriptingDictionary(plugin_, &dictionary_, &error)) << error;
    source_ = apptest::MakeImage(96, 64, 3, true, 16);
  }

  Descriptor Settings(const std::vector<std::string>& values) {
    Descriptor d;
    const DictionaryEvent* e = dictionary_.FindEvent(plugin_.info.terminologyClass, plugin_.info.terminologyEvent);
    std::string error;
    for (const std::string& v : values) EXPECT_TRUE(ApplySetting(v, dictionary_, *e, &d, &error)) << error;
    return d;
  }
  ImageRunRequest Request() {
    ImageRunRequest q;
    q.plugin = &plugin_;
    q.source = &source_;
    return q;
  }

  LoadedPlugin plugin_;
  ScriptingDictionary dictionary_;
  HostImage source_;
};

TEST_F(ImageRunTest, ProgressGoesToTheCallerAndTheResultComesBack) {
  ImageRunRequest q = Request();
  q.descriptor = Settings({"horizon float=40", "glue=screendim"});
  int32_t calls = 0, lastDone = -1, lastTotal = 0;
  q.setup.onProgress = [&](int32_t done, int32_t total) {
    ++calls;
    lastDone = done;
    lastTotal = total;
  };
  ImageRunResult r;
  ASSERT_TRUE(RunFilterOnImage(q, &r)) << r.message;
  EXPECT_GT(calls, 0);
  EXPECT_GT(lastTotal, 0);
  EXPECT_LE(lastDone, lastTotal);
  EXPECT_EQ(r.counters.progressCalls, calls);
  ASSERT_EQ(r.output.pixels.size(), source_.pixels.size());
  EXPECT_NE(r.output.pixels, source_.pixels);
  EXPECT_TRUE(r.recordedDescriptor);
}

TEST_F(ImageRunTest, TheCallersCancelStopsTheRender) {
  ImageRunRequest q = Request();
  int32_t asked = 0;
  q.setup.abortQuery = [&] { return ++asked >= 1; };
  ImageRunResult r;
  EXPECT_FALSE(RunFilterOnImage(q, &r));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.result, -128);
  EXPECT_GE(asked, 1);
  EXPECT_TRUE(r.output.pixels.empty());  // nothing to write back
  EXPECT_NE(r.message.find("cancelled"), std::string::npos) << r.message;
}

// Without a descriptor the plug-in plays the cached settings of its last run.
TEST_F(ImageRunTest, NoDescriptorPlaysTheLastRunsSettings) {
  ImageRunRequest q = Request();
  q.descriptor = Settings({"horizon float=30", "glue=multiply", "water style=1"});
  ImageRunResult first, again, defaults;
  ASSERT_TRUE(RunFilterOnImage(q, &first)) << first.message;
  q.passDescriptor = false;
  ASSERT_TRUE(RunFilterOnImage(q, &again)) << again.message;
  EXPECT_EQ(again.output.pixels, first.output.pixels);
  q.passDescriptor = true;
  q.descriptor = Descriptor{};
  ASSERT_TRUE(RunFilterOnImage(q, &defaults)) << defaults.message;
  EXPECT_NE(defaults.output.pixels, first.output.pixels);
}

// A dialog is asked for as `nuvra apply --dialog` does; without a window
// layer it is not accepted, and nothing comes back. (Once the plug-in has a
// dialog, this needs the window layer's way of answering it in tests.)
TEST_F(ImageRunTest, AnUnacceptedDialogIsACancel) {
  ImageRunRequest q = Request();
  q.dialog = true;
  q.dialogScript = DialogScript::cancel;
  q.passDescriptor = false;
  ImageRunResult r;
  EXPECT_FALSE(RunFilterOnImage(q, &r));
  EXPECT_TRUE(r.cancelled);
  EXPECT_NE(r.message.find("dialog was not accepted"), std::string::npos) << r.message;
}

// A refusal at Start (a host without advanceState) comes back as one, naming
// the selector; the descriptor the host passed in is not taken for one that
// Finish handed back, as Finish was never called.
TEST_F(ImageRunTest, ARefusalAtStartNamesTheSelectorAndRecordsNothing) {
  ImageRunRequest q = Request();
  q.descriptor = Settings({"horizon float=40"});
  q.setup.withholdAdvanceState = true;
  ImageRunResult r;
  EXPECT_FALSE(RunFilterOnImage(q, &r));
  EXPECT_TRUE(r.refused);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.failedSelector, filterSelectorStart);
  EXPECT_NE(r.message.find("refused to run (Start answered 1)"), std::string::npos) << r.message;
  EXPECT_FALSE(r.recordedDescriptor);
  EXPECT_TRUE(r.output.pixels.empty());
}

}  // namespace
