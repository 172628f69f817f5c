// Scripting parameters through a descriptor host of the test's own: keys,
// conversions, glue keys, play mode, the PSP rule and the preset key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ScriptingDictionary.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "host/ScriptParams.h"
#include "host/ScriptParamsExtensions.h"
#include "resources/Resources.h"
#include "settings/GlueKey.h"
#include "settings/ParamBlock.h"
#include "settings/PresetFiles.h"
#include "support/scratch_folders.h"

namespace {

// One value of a descriptor.
struct Entry {
  uint32_t key;
  uint32_t type;  // 'long', 'doub', 'enum' (with enumType), 'TEXT'
  // Only the value member matching type carries meaning; the others keep these defaults.
  int32_t integer = 0;
  double real = 0;
  uint32_t enumType = 0, enumValue = 0;
  std::string text;
};
// Type tag of an enumerated entry. It differs from kGlueEnumType, which says which enumeration the
// value belongs to.
constexpr uint32_t kEnum = FourCC("enum");
// Sets the parts common to every entry; the caller then fills in the value member that goes with
// type.
Entry Make(uint32_t key, uint32_t type) {
  Entry e;
  e.key = key;
  e.type = type;
  return e;
}

// Host handles: descriptors hold entries, text handles hold bytes.
struct FakeHandle {
  // One struct serves both uses, so a single live set can track descriptors and text handles
  // alike.
  std::vector<Entry> entries;
  std::string bytes;
  bool locked = false;
};
// Handles made and not yet disposed. DisposeFake checks against it and TearDown expects it to be
// empty, which exposes both double disposal and leaks.
std::set<FakeHandle*> gLive;
int gDisposed = 0;

FakeHandle* AsFake(Handle h) { return reinterpret_cast<FakeHandle*>(h); }
Handle NewFake() {
  FakeHandle* f = new FakeHandle;
  gLive.insert(f);
  return reinterpret_cast<Handle>(f);
}
// A failed ASSERT returns from the function at once, so an unknown or already deleted handle is
// reported without being deleted again.
void DisposeFake(Handle h) {
  FakeHandle* f = AsFake(h);
  ASSERT_EQ(gLive.count(f), 1u) << "disposed twice or never made";
  gLive.erase(f);
  delete f;
  ++gDisposed;
}
int32 SizeFake(Handle h) { return int32(AsFake(h)->bytes.size()); }
// Hands out the string's own buffer. Its length comes from SizeFake, so text with zero bytes
// inside passes through whole.
Ptr LockFake(Handle h, Boolean) {
  AsFake(h)->locked = true;
  return AsFake(h)->bytes.data();
}
void UnlockFake(Handle h) { AsFake(h)->locked = false; }

struct Reader {
  // A copy of the descriptor's entries, so reading does not depend on the handle staying alive.
  std::vector<Entry> entries;
  size_t next = 0;
  // Points into entries, which is not resized after OpenRead, so the pointer stays valid until the
  // reader is closed.
  const Entry* current = nullptr;
  std::vector<DescriptorKeyID> asked;
};

// The key list ends at a zero key, and a null list counts as empty. The keys are noted so a test
// can check what was requested.
PIReadDescriptor OpenRead(PIDescriptorHandle d, DescriptorKeyIDArray keys) {
  Reader* r = new Reader;
  r->entries = reinterpret_cast<FakeHandle*>(d)->entries;
  for (const DescriptorKeyID* k = keys; k && *k; ++k) r->asked.push_back(*k);
  return reinterpret_cast<PIReadDescriptor>(r);
}
// Keeps the requested keys after the reader is gone; CloseRead fills it just before deleting the
// reader.
std::vector<DescriptorKeyID> gAskedKeys;
OSErr CloseRead(PIReadDescriptor p) {
  Reader* r = reinterpret_cast<Reader*>(p);
  gAskedKeys = r->asked;
  delete r;
  return noErr;
}
// Steps to the next entry and makes it current. The value getters dereference current, so they may
// be called only after this has returned true; false means the entries are used up.
Boolean GetKey(PIReadDescriptor p, DescriptorKeyID* key, DescType* type, int32* flags) {
  Reader* r = reinterpret_cast<Reader*>(p);
  if (r->next >= r->entries.size()) return false;
  r->current = &r->entries[r->next++];
  *key = r->current->key;
  *type = r->current->type;
  *flags = 0;
  return true;
}
const Entry* Current(PIReadDescriptor p) { return reinterpret_cast<Reader*>(p)->current; }
// This getter, like the ones below for the other types, answers -1 on a type mismatch and leaves
// the output untouched.
OSErr GetInteger(PIReadDescriptor p, int32* v) {
  if (Current(p)->type != kTermTypeInteger) return -1;
  *v = Current(p)->integer;
  return noErr;
}
OSErr GetFloat(PIReadDescriptor p, double* v) {
  if (Current(p)->type != kTermTypeDouble) return -1;
  *v = Current(p)->real;
  return noErr;
}
OSErr GetEnumerated(PIReadDescriptor p, DescEnum* v) {
  if (Current(p)->type != kEnum) return -1;
  *v = Current(p)->enumValue;
  return noErr;
}
// Makes a new handle that then belongs to the caller. If the caller does not dispose it, the live
// set check in TearDown fails.
OSErr GetText(PIReadDescriptor p, void* out) {
  if (Current(p)->type != kTermTypeText) return -1;
  Handle h = NewFake();
  AsFake(h)->bytes = Current(p)->text;
  *static_cast<Handle*>(out) = h;
  return noErr;
}
// Fills the string slot of the callback table, so the table has an entry there although a call to
// it fails.
OSErr GetUnused(PIReadDescriptor, void*) { return -1; }

struct Writer {
  std::vector<Entry> entries;
};
PIWriteDescriptor OpenWrite() { return reinterpret_cast<PIWriteDescriptor>(new Writer); }
// Turns the collected entries into a descriptor handle owned by the caller, and ends the writer's
// life.
OSErr CloseWrite(PIWriteDescriptor p, PIDescriptorHandle* out) {
  Writer* w = reinterpret_cast<Writer*>(p);
  Handle h = NewFake();
  AsFake(h)->entries = w->entries;
  delete w;
  *out = reinterpret_cast<PIDescriptorHandle>(h);
  return noErr;
}
// Integer key whose write reports an error; zero means none fails.
uint32_t gFailingKey = 0;
OSErr PutInteger(PIWriteDescriptor p, DescriptorKeyID key, int32 v) {
  Entry e = Make(key, kTermTypeInteger);
  e.integer = v;
  // The entry is stored before the error is reported, so a failing key still appears in the
  // finished descriptor.
  reinterpret_cast<Writer*>(p)->entries.push_back(e);
  return key == gFailingKey ? OSErr(-42) : OSErr(noErr);
}
OSErr PutFloat(PIWriteDescriptor p, DescriptorKeyID key, const double* v) {
  Entry e = Make(key, kTermTypeDouble);
  e.real = *v;
  reinterpret_cast<Writer*>(p)->entries.push_back(e);
  return noErr;
}
// The entry's own type is 'enum' and the enumeration goes into enumType, the same shape
// GetEnumerated expects when the entry is played back.
OSErr PutEnumerated(PIWriteDescriptor p, DescriptorKeyID key, DescType type, DescEnum v) {
  Entry e = Make(key, kEnum);
  e.enumType = type;
  e.enumValue = v;
  reinterpret_cast<Writer*>(p)->entries.push_back(e);
  return noErr;
}
OSErr PutUnused(PIWriteDescriptor, DescriptorKeyID, const void*) { return -1; }

Entry Int(const char* key, int32_t v) {
  // The pointer is cast back to an array of five characters for FourCC, so key must point at
  // exactly four characters and their terminator.
  Entry e = Make(FourCC(*reinterpret_cast<const char(*)[5]>(key)), kTermTypeInteger);
  e.integer = v;
  return e;
}
Entry Real(const char* key, double v) {
  Entry e = Make(FourCC(*reinterpret_cast<const char(*)[5]>(key)), kTermTypeDouble);
  e.real = v;
  return e;
}
// Builds the glue entry from a raw code rather than a glue number, so tests can also play codes
// that stand for no glue.
Entry Glue(uint32_t value) {
  Entry e = Make(kGlueKey, kEnum);
  e.enumType = kGlueEnumType;
  e.enumValue = value;
  return e;
}
Entry Text(uint32_t key, std::string text) {
  Entry e = Make(key, kTermTypeText);
  e.text = std::move(text);
  return e;
}

// A complete descriptor host in memory. The code under test reaches it through gFilterRecord,
// which leads to the handle callbacks and, by way of descriptor_, to the read and write callbacks.
class ScriptParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&record_, 0, sizeof record_);
    std::memset(&params_, 0, sizeof params_);
    ResetParamBlock(params_);
    globals_.reset(new PluginGlobals{});
    handles_ = {};
    handles_.newProc = [](int32) { return NewFake(); };
    handles_.disposeProc = DisposeFake;
    handles_.getSizeProc = SizeFake;
    handles_.lockProc = LockFake;
    handles_.unlockProc = UnlockFake;
    read_ = {};
    read_.readDescriptorProcsVersion = 0;
    // Version 0 with 18 callbacks is accepted; a later test lowers the count to 17 and the
    // descriptor is then ignored.
    read_.numReadDescriptorProcs = 18;
    read_.openReadDescriptorProc = OpenRead;
    read_.closeReadDescriptorProc = CloseRead;
    read_.getKeyProc = GetKey;
    read_.getIntegerProc = GetInteger;
    read_.getFloatProc = GetFloat;
    read_.getEnumeratedProc = GetEnumerated;
    read_.getTextProc = GetText;
    read_.getStringProc = GetUnused;
    write_ = {};
    write_.writeDescriptorProcsVersion = 0;
    write_.numWriteDescriptorProcs = 16;
    write_.openWriteDescriptorProc = OpenWrite;
    write_.closeWriteDescriptorProc = CloseWrite;
    write_.putIntegerProc = PutInteger;
    write_.putFloatProc = PutFloat;
    write_.putEnumeratedProc = PutEnumerated;
    write_.putTextProc = PutUnused;
    descriptor_ = {};
    descriptor_.descriptorParametersVersion = 0;
    descriptor_.playInfo = plugInDialogDisplay;
    // Starts at a value other than the one recording leaves behind, so the change to
    // plugInDialogOptional can be seen.
    descriptor_.recordInfo = plugInDialogRequired;
    descriptor_.readDescriptorProcs = &read_;
    descriptor_.writeDescriptorProcs = &write_;
    record_.descriptorParameters = &descriptor_;
    record_.handleProcs = &handles_;
    // Neither of the two Paint Shop Pro signatures, since those would make ReadScriptParams do
    // nothing.
    record_.hostSig = FourCC("NUVR");
    gFilterRecord = &record_;
    gParams = &params_;
    gGlobals = globals_.get();
    gDisposed = 0;
    gFailingKey = 0;
  }
  // The descriptor still held by the record is released first; whatever remains in gLive after
  // that was leaked by the code under test.
  void TearDown() override {
    if (descriptor_.descriptor) DisposeFake(reinterpret_cast<Handle>(descriptor_.descriptor));
    EXPECT_TRUE(gLive.empty()) << "handles left behind";
    gLive.clear();
    gFilterRecord = nullptr;
    gParams = nullptr;
    gGlobals = nullptr;
  }
  // Overwrites the descriptor pointer without releasing the old handle. An earlier descriptor must
  // therefore have been consumed by ReadScriptParams or disposed by hand first.
  void Give(std::vector<Entry> entries) {
    Handle h = NewFake();
    AsFake(h)->entries = std::move(entries);
    descriptor_.descriptor = reinterpret_cast<PIDescriptorHandle>(h);
  }
  // Needs a descriptor to be present. The reference dies with the handle, so copy the entries
  // before disposing it.
  const std::vector<Entry>& Recorded() const {
    return reinterpret_cast<FakeHandle*>(descriptor_.descriptor)->entries;
  }
  // Answers null when the key was not recorded.
  const Entry* RecordedKey(uint32_t key) const {
    for (const Entry& e : Recorded())
      if (e.key == key) return &e;
    return nullptr;
  }

  FilterRecord record_;
  ParamBlock params_;
  std::unique_ptr<PluginGlobals> globals_;
  HandleProcs handles_;
  ReadDescriptorProcs read_;
  WriteDescriptorProcs write_;
  PIDescriptorParameters descriptor_;
};

TEST(GlueKeys, BothDirections) {
  EXPECT_EQ(GlueFromKey(FourCC("GL01")), 1);
  EXPECT_EQ(GlueFromKey(FourCC("GL62")), 62);
  EXPECT_EQ(GlueFromKey(FourCC("GL69")), 69);
  EXPECT_EQ(GlueFromKey(FourCC("GL60")), 60);
  // Covers both ends of the range, a letter in place of a digit, lower case, a foreign prefix, the
  // "no glue" code and zero.
  for (uint32_t bad : {FourCC("GL00"), FourCC("GL70"), FourCC("GL7A"), FourCC("gl05"),
                       FourCC("XL05"), FourCC("<NO>"), 0u})
    EXPECT_EQ(GlueFromKey(bad), 0) << bad;
  EXPECT_EQ(KeyFromGlue(5), FourCC("GL05"));
  EXPECT_EQ(KeyFromGlue(61), FourCC("GL61"));
  EXPECT_EQ(KeyFromGlue(0), FourCC("<NO>"));
  EXPECT_EQ(KeyFromGlue(70), FourCC("<NO>"));
  // The conversion covers 1 to 69 without gaps, including 60 and 61, which the dictionary does not
  // list.
  for (int32_t g = 1; g <= 69; ++g) EXPECT_EQ(GlueFromKey(KeyFromGlue(g)), g);
}

TEST(Terminology, DictionaryAndResource) {
  // Positions matter here: recording and the resource are both compared with this list index by
  // index.
  const auto keys = TerminologyKeys();
  ASSERT_EQ(keys.size(), 37u);
  EXPECT_STREQ(keys[0].name, "water red");
  EXPECT_EQ(keys[13].key, kGlueKey);
  EXPECT_EQ(keys[13].type, kGlueEnumType);
  EXPECT_EQ(keys[36].key, FourCC("0037"));
  // An entry carries the byte offset of its field in ParamBlock, which ties a scripting name to
  // the setting.
  EXPECT_EQ(FindTerminologyName("X center")->offset, offsetof(ParamBlock, xCenter));
  EXPECT_EQ(FindTerminologyKey(FourCC("0022"))->type, kTermTypeInteger);
  const auto glue = GlueTerminology();
  // 69 glue numbers less 60 and 61 gives 67. Up to index 58 the glue is index + 1; from index 59
  // it is index + 3, so 59 holds GL62 and 66 holds GL69.
  ASSERT_EQ(glue.size(), 67u);
  EXPECT_STREQ(glue[25].name, "harsh diff");
  EXPECT_EQ(glue[58].glue, 59);
  EXPECT_EQ(glue[59].key, FourCC("GL62"));
  EXPECT_STREQ(glue[66].name, "contrast negate");
  const PluginResource* aete = FindResource(FourCC("aete"), 16000);
  ASSERT_NE(aete, nullptr);
  // The size is passed explicitly because the resource is binary and a zero byte would otherwise
  // end the string.
  const std::string bytes(static_cast<const char*>(aete->data), aete->size);
  EXPECT_NE(bytes.find("Draws lying water"), std::string::npos);
  EXPECT_NE(bytes.find("undulation float"), std::string::npos);
  EXPECT_NE(bytes.find("screendim"), std::string::npos);
  EXPECT_EQ(bytes.find("anterior"), std::string::npos);

  // The host program's reader of terminology resources takes it whole.
  ScriptingDictionary d;
  std::string why;
  ASSERT_TRUE(DecodeScriptingDictionary(aete->data, aete->size, &d, &why)) << why;
  EXPECT_EQ(d.vendor, "Corvane Labs");
  EXPECT_EQ(d.suiteId, FourCC("NVL2"));
  const DictionaryEvent* event = d.FindEvent(FourCC("NVL2"), FourCC("NVL2"));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->description, "Draws lying water");
  EXPECT_EQ(event->directType, FourCC("#ImR"));
  ASSERT_EQ(event->parameters.size(), 37u);
  // Compares the decoded resource with the table in code, entry by entry, so a change to one
  // without the other fails here.
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(event->parameters[i].name, keys[i].name);
    EXPECT_EQ(event->parameters[i].key, keys[i].key);
    EXPECT_EQ(event->parameters[i].type, keys[i].type);
  }
  const DictionaryEnumeration* glues = d.FindEnumeration(kGlueEnumType);
  ASSERT_NE(glues, nullptr);
  ASSERT_EQ(glues->items.size(), 67u);
  EXPECT_EQ(glues->items[25].name, "harsh diff");
  EXPECT_EQ(glues->items[66].key, FourCC("GL69"));
}

TEST_F(ScriptParamsTest, PlayedColour46BecomesHighByteAndRecordsAs46) {
  // A value unlike the default, so the check below shows that a key absent from the descriptor
  // resets its setting instead of keeping it.
  params_.waterGreen = 0x1234;
  Give({Int("0001", 46), Int("0026", 255)});
  ReadScriptParams();
  // 46 is 0x2E and becomes the high byte, with the low byte zero: 0x2E00. Likewise 255 gives
  // 0xFF00.
  EXPECT_EQ(params_.waterRed, 0x2E00);
  EXPECT_EQ(params_.glitterRed, 0xFF00);
  EXPECT_EQ(params_.waterGreen, 0x3E3E);  // missing key: the default
  // Reading consumes the descriptor: the handle is disposed once and the record's pointer cleared.
  EXPECT_EQ(descriptor_.descriptor, nullptr);
  EXPECT_EQ(gDisposed, 1);
  // The dictionary's keys, then ours.
  ASSERT_EQ(gAskedKeys.size(), size_t(37 + kExtensionKeyCount));
  EXPECT_EQ(gAskedKeys[13], kGlueKey);
  EXPECT_EQ(gAskedKeys[36], FourCC("0037"));
  EXPECT_EQ(gAskedKeys[37], kPresetPathKey);

  ASSERT_EQ(WriteScriptParams(), noErr);
  ASSERT_NE(descriptor_.descriptor, nullptr);
  // Recording takes the high byte back: 0x2E00 gives 46, and the default 0x3E3E gives 0x3E, so its
  // low byte is lost.
  EXPECT_EQ(RecordedKey(FourCC("0001"))->integer, 46);
  EXPECT_EQ(RecordedKey(FourCC("0026"))->integer, 255);
  EXPECT_EQ(RecordedKey(FourCC("0002"))->integer, 0x3E);
  EXPECT_EQ(descriptor_.recordInfo, plugInDialogOptional);
}

TEST_F(ScriptParamsTest, RecordsEveryKeyInOrderAndReadsThemBack) {
  params_.glue = 62;
  params_.heightFloat = 20.9f;
  params_.spin = -12.5f;
  params_.randomSeed = 77;
  params_.waterStyle = 1;
  params_.horizon = 33;
  // An empty descriptor to be replaced; WriteScriptParams has to dispose it before storing the new
  // one.
  Give({});
  ASSERT_EQ(WriteScriptParams(), noErr);
  EXPECT_EQ(gDisposed, 1);  // the old descriptor
  const std::vector<Entry>& r = Recorded();
  // The version key comes first, followed by the 37 dictionary keys, hence the i + 1 below.
  ASSERT_EQ(r.size(), 38u);
  EXPECT_EQ(r[0].key, kVersionKey);
  EXPECT_EQ(r[0].integer, 45);
  const auto keys = TerminologyKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(r[i + 1].key, keys[i].key) << i;
    // For glue the dictionary gives the enumeration as the type, while the recorded entry has the
    // general type 'enum'.
    EXPECT_EQ(r[i + 1].type, keys[i].type == kGlueEnumType ? kEnum : keys[i].type) << i;
  }
  const Entry* glue = RecordedKey(kGlueKey);
  EXPECT_EQ(glue->enumType, kGlueEnumType);
  EXPECT_EQ(glue->enumValue, FourCC("GL62"));
  EXPECT_EQ(RecordedKey(FourCC("0004"))->integer, 20);  // the integer mirror
  // The setting is a float, so the recorded double is 20.9f widened, which is not equal to the
  // double 20.9.
  EXPECT_EQ(RecordedKey(FourCC("0036"))->real, double(20.9f));

  // Played back into a fresh record, everything returns.
  const std::vector<Entry> recorded = r;
  // Give would drop this handle without releasing it, and r refers to entries inside it, so
  // playback uses the copy made above.
  DisposeFake(reinterpret_cast<Handle>(descriptor_.descriptor));
  // Clears the settings so that the values checked below can come only from the descriptor.
  ResetParamBlock(params_);
  Give(recorded);
  ReadScriptParams();
  EXPECT_EQ(params_.glue, 62);
  EXPECT_EQ(params_.heightFloat, 20.9f);
  EXPECT_EQ(params_.spin, -12.5f);
  EXPECT_EQ(params_.randomSeed, 77);
  EXPECT_EQ(params_.waterStyle, 1);
  EXPECT_EQ(params_.horizon, 33);
  EXPECT_EQ(params_.waterRed, 0x2E00);  // 0x2E2E recorded as 46
}

TEST_F(ScriptParamsTest, GlueKeysOnPlayback) {
  struct Case {
    uint32_t value;
    int32_t glue;
  };
  for (const Case& c : {Case{FourCC("GL60"), 60}, Case{FourCC("GL62"), 62},
                        Case{FourCC("GL99"), 0}, Case{FourCC("ZZZZ"), 0}}) {
    // A nonzero start shows that an unknown code such as GL99 yields 0 and does not leave the old
    // glue standing. GL60 is taken although the dictionary has no entry for it.
    params_.glue = 5;
    Give({Glue(c.value)});
    ReadScriptParams();
    EXPECT_EQ(params_.glue, c.glue) << c.value;
  }
}

TEST_F(ScriptParamsTest, UnknownKeysAreIgnoredAndOldActionsKeepFloatDefaults) {
  // Neither the default 65 nor the played 70, so the checks can tell the three possible sources
  // apart.
  params_.wavinessFloat = 3;
  Give({Int("ZZZZ", 9), Int("0010", 70), Text(FourCC("NvXX"), "x"), Real("0019", 12.5),
        Real("0020", std::nan(""))});
  ReadScriptParams();
  EXPECT_EQ(params_.waviness, 70);
  EXPECT_EQ(params_.wavinessFloat, 65.0f);  // the default, not the integer
  EXPECT_EQ(params_.horizonFloat, 12.5f);
  EXPECT_EQ(params_.offsetFloat, 0.0f);  // not a number: the default stays
}

// A double is checked once narrowed to the f32 field: beyond the float range
// it would be stored as an infinity (which the next settings read refuses),
// so it leaves the setting as it was, as a NaN does.
TEST_F(ScriptParamsTest, DoublesBeyondTheFloatRangeLeaveTheSettingAsItWas) {
  struct Case {
    double value;
    float stored;
  } cases[] = {
      {1e39, 20.0f},          {-1e39, 20.0f},      {1.0e308, 20.0f},
      {HUGE_VAL, 20.0f},      {3.4e38, 3.4e38f},   {-3.4e38, -3.4e38f},
      {1e-50, 0.0f},          {62.5, 62.5f},
  };
  // The largest float is about 3.4028e38, so 3.4e38 fits and 1e39 does not. 1e-50 underflows to
  // zero, which is finite and therefore stored. A refused value shows 20, the default, because
  // each read begins from the defaults and not from the previous round's result.
  for (const Case& c : cases) {
    Give({Real("0036", c.value)});
    ReadScriptParams();
    EXPECT_EQ(params_.heightFloat, c.stored) << c.value;
    EXPECT_TRUE(std::isfinite(params_.heightFloat)) << c.value;
  }
}

TEST_F(ScriptParamsTest, PlayModeDecidesTheDialog) {
  for (int32_t play : {plugInDialogDontDisplay, plugInDialogDisplay, plugInDialogSilent}) {
    // Set anew each round, since a silent or undisplayed play clears it.
    globals_->showDialog = 1;
    descriptor_.playInfo = play;
    Give({Int("0005", 40)});
    ReadScriptParams();
    EXPECT_EQ(globals_->showDialog, play == plugInDialogDisplay ? 1 : 0) << play;
  }
  // No descriptor at all: the play mode still decides.
  globals_->showDialog = 1;
  // The last read in the loop consumed its descriptor, so the pointer is null by now.
  descriptor_.playInfo = plugInDialogDontDisplay;
  ReadScriptParams();
  EXPECT_EQ(globals_->showDialog, 0);
}

TEST_F(ScriptParamsTest, PaintShopProAndUnusableProcsAreIgnored) {
  params_.glue = 5;
  globals_->showDialog = 1;
  descriptor_.playInfo = plugInDialogDontDisplay;
  Give({Glue(FourCC("GL07"))});
  record_.hostSig = FourCC("PSP9");
  ReadScriptParams();
  // The whole call is skipped under this host: the glue stays, and the play mode does not clear
  // showDialog either.
  EXPECT_EQ(params_.glue, 5);
  EXPECT_EQ(globals_->showDialog, 1);
  EXPECT_NE(descriptor_.descriptor, nullptr);  // neither read nor released
  record_.hostSig = FourCC("PSP8");
  ReadScriptParams();
  EXPECT_EQ(params_.glue, 5);

  record_.hostSig = FourCC("8BIM");
  // One callback short of the required 18, with the host signature now acceptable, so the count
  // alone causes the refusal.
  read_.numReadDescriptorProcs = 17;
  ReadScriptParams();
  EXPECT_EQ(params_.glue, 5);
  read_.numReadDescriptorProcs = 18;
  descriptor_.descriptorParametersVersion = 1;
  ReadScriptParams();
  EXPECT_EQ(params_.glue, 5);
  // With an unsupported version, recording is a successful no-op: it returns noErr and leaves the
  // existing descriptor undisposed.
  EXPECT_EQ(WriteScriptParams(), noErr);
  EXPECT_EQ(gDisposed, 0);
  descriptor_.descriptorParametersVersion = 0;
  // The descriptor given at the start is still intact after the skipped calls, and with everything
  // valid again it is read at last.
  ReadScriptParams();
  EXPECT_EQ(params_.glue, 7);
}

TEST_F(ScriptParamsTest, WriteErrorsAreReturned) {
  gFailingKey = FourCC("0012");
  // The error does not stop the recording: the remaining keys are written, the descriptor is
  // stored, and the code is returned at the end.
  EXPECT_EQ(WriteScriptParams(), -42);
  ASSERT_NE(descriptor_.descriptor, nullptr);
  EXPECT_EQ(Recorded().size(), 38u);  // the other keys still went in
}

TEST_F(ScriptParamsTest, PresetKeyLoadsThePresetBeneathTheOtherKeys) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/nuvra-script-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string preset = std::string(pattern) + "/deep water.q8r";
  params_.waterRed = 0x1100;
  params_.waterGreen = 0x2200;
  params_.sizeFloat = 61;
  // Saves the settings gParams points at, so the three values above must be set first and can then
  // be reset.
  ASSERT_EQ(SavePreset(gGlobals, preset.c_str()), 0);
  ResetParamBlock(params_);

  // The preset path comes after the integer key on purpose: the preset must still go beneath it,
  // whatever the order in the descriptor.
  Give({Int("0002", 200), Text(kPresetPathKey, preset)});
  ReadScriptParams();
  EXPECT_EQ(params_.waterRed, 0x1100);   // from the preset
  EXPECT_EQ(params_.sizeFloat, 61.0f);   // from the preset
  // 200 is 0xC8, placed in the high byte; the preset's 0x2200 is covered.
  EXPECT_EQ(params_.waterGreen, 0xC800);  // the descriptor's key goes over it
  // The name is the file's name without its folder.
  EXPECT_STREQ(params_.name, "deep water.q8r");

  // A path with a zero byte, or too long, is not taken at all.
  ResetParamBlock(params_);
  std::string withNul = preset;
  // The zero byte lands right after "/tmp/", so code treating the text as a C string would see
  // only that much of the path.
  withNul.insert(5, 1, '\0');
  Give({Text(kPresetPathKey, withNul)});
  ReadScriptParams();
  // 88 is the default size; the preset's 61 would show that the file had been loaded.
  EXPECT_EQ(params_.sizeFloat, 88.0f);
  Give({Text(kPresetPathKey, std::string(300, 'a'))});
  ReadScriptParams();
  EXPECT_EQ(params_.sizeFloat, 88.0f);
  std::filesystem::remove_all(pattern);
}

}  // namespace
