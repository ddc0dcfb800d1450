// The channel preview snapshot: the request and its refusal, arming and the
// result (this unit's only), the capture of the five notifications, the
// getter table over the snapshot and the live record, and the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/preview.h"
#include "mmi/heads/head_state.h"
#include "tests/mmi/indication_fixture.h"

namespace {

constexpr uint8_t kPvOtherNode = 0x66;

// A notification to this unit's head from `sender`, payload bytes set by the caller.
struct PvNote {
  std::vector<uint8_t> bytes;
  PvNote(uint16_t id, uint32_t size, uint8_t sender = 0) : bytes(size, 0) {
    auto* m = reinterpret_cast<TaskMessage*>(bytes.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    bytes[8] = sender == 0 ? sys_LocalNodeId() : sender;
    bytes[10] = sys_LocalNodeId();
  }
  PvNote& Word(uint32_t at, uint32_t v) {
    sys_PutBe32(bytes.data() + 12 + at, v);
    return *this;
  }
  PvNote& U16(uint32_t at, uint16_t v) {
    sys_PutBe16(bytes.data() + 12 + at, v);
    return *this;
  }
  PvNote& Byte(uint32_t at, uint8_t v) {
    bytes[12 + at] = v;
    return *this;
  }
  const TaskMessage* m() const { return reinterpret_cast<const TaskMessage*>(bytes.data()); }
};

// 0x1C12 as the call services' preview request builds it (msg_PreviewArmPut):
// the channel a u16 at +16, words 4 and 3 after it.
PvNote PvArm(uint16_t channel, uint8_t sender = 0) {
  PvNote n(MSG_ID_PREVIEW_ARM, PREVIEW_ARM_BYTES, sender);
  msg_PreviewArmPut(n.bytes.data(), channel);
  return n;
}
PvNote PvResult(uint16_t value, uint8_t sender = 0) { return PvNote(MSG_ID_PREVIEW_RESULT, 24, sender).U16(8, value); }

class PreviewTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    mmi_PreviewTestReset();
  }
  void TearDown() override {
    mmi_PreviewTestReset();
    IndicationTest::TearDown();
  }
  static void Arrive(const PvNote& n) {
    static const PvNote* note;
    note = &n;
    Do([] {
      if (note->m()->id == MSG_ID_PREVIEW_ARM) mmi_OnPreviewArm(note->m());
      if (note->m()->id == MSG_ID_PREVIEW_RESULT) mmi_OnPreviewResult(note->m());
    });
  }
  static bool Capture(const PvNote& n) {
    static const PvNote* note;
    static bool taken;
    note = &n;
    Engine([] { taken = mmi_PreviewCapture(note->m()); });
    return taken;
  }
};

TEST_F(PreviewTest, RequestBytesAndRefusal) {
  static std::vector<uint32_t> results;
  results.clear();
  Engine([] {
    EXPECT_TRUE(mmi_PreviewRequest(3, 0x0102, 5, 6, [](const TaskMessage*, uint32_t arg) { results.push_back(arg); },
                                   77));
    EXPECT_FALSE(mmi_PreviewRequest(3, 9, 9, 9, nullptr, 0));  // one outstanding
    EXPECT_TRUE(mmi_PreviewBusy());
  });
  tk::RunFor(20);
  const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_PREVIEW_REQUEST);
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5,
                                                0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 6}));
  // Another node's result is ignored; this unit's clears the request,
  // reaches the screens and the call-back.
  Arrive(PvResult(1, kPvOtherNode));
  EXPECT_TRUE(results.empty());
  Clear();
  Arrive(PvResult(1));
  EXPECT_EQ(results, std::vector<uint32_t>{77});
  EXPECT_EQ(calls_, std::vector<std::string>{"ui_EventDeliver 0x1C11"});
  EXPECT_FALSE(mmi_PreviewBusy());
  Engine([] { EXPECT_TRUE(mmi_PreviewRequest(3, 9, 9, 9, nullptr, 0)); });
}

TEST_F(PreviewTest, ArmingAndActivation) {
  const struct {
    const char* name;
    std::vector<PvNote> notes;
    bool armed, active;
  } rows[] = {
      {"armed by this unit", {PvArm(12)}, true, false},
      {"another node's arm", {PvArm(12, kPvOtherNode)}, false, false},
      {"word 0 not 2", {PvNote(MSG_ID_PREVIEW_ARM, 20).Word(0, 1).U16(4, 12)}, false, false},
      {"armed, then the result", {PvArm(12), PvResult(0)}, false, true},
      {"channel 0xFFFF never activates", {PvArm(0xFFFF), PvResult(0)}, true, false},
      {"a result without arming", {PvResult(0)}, false, false},
      {"another node's result", {PvArm(12), PvResult(0, kPvOtherNode)}, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mmi_PreviewTestReset();
    for (const PvNote& n : r.notes) Arrive(n);
    EXPECT_EQ(mmi_PreviewArmed(), r.armed);
    EXPECT_EQ(mmi_PreviewActive(), r.active);
  }
  // The previewed channel is the u16 the sender writes at +16 (the word's
  // low half there is zero).
  mmi_PreviewTestReset();
  Arrive(PvArm(0x0102));
  Arrive(PvResult(0));
  EXPECT_EQ(mmi_PreviewChannel(), 0x0102);
}

TEST_F(PreviewTest, CaptureWhileArmed) {
  PvNote status(0x1C84, 32);
  status.Word(8, 0x100);
  EXPECT_FALSE(Capture(status));  // not armed: dispatched as usual
  Arrive(PvArm(12));
  EXPECT_TRUE(Capture(status));
  for (const uint16_t id : {0x1C18, 0x1C3F, 0x1C40, 0x1C46}) EXPECT_TRUE(Capture(PvNote(id, 40))) << id;
  EXPECT_FALSE(Capture(PvNote(0x1C13, 40)));
  PvNote elsewhere(0x1C84, 32);
  elsewhere.bytes[10] = kPvOtherNode;  // no configured head
  EXPECT_FALSE(Capture(elsewhere));
  // A 40-byte 0x1C84 (another node's copy) fills the 32-byte buffer only;
  // a shorter message leaves the rest of its buffer zero.
  PvNote longer(0x1C84, 40);
  std::memset(longer.bytes.data() + 12, 0xAB, 28);
  EXPECT_TRUE(Capture(longer));
  uint32_t size = 0;
  const uint8_t* copy = mmi_PreviewSnapshot(0x1C84, &size);
  ASSERT_EQ(size, 32u);
  EXPECT_EQ(copy[31], 0xAB);
  EXPECT_EQ(copy[32], 0u);  // the neighbouring buffer space stays untouched
  EXPECT_TRUE(Capture(status));
  EXPECT_EQ(copy[24], 0u);
  EXPECT_EQ(sys_GetBe32(copy + 20), 0x100u);
}

TEST_F(PreviewTest, GettersOverSnapshotAndLiveValues) {
  // The live record: the same notifications outside a preview, which pass on
  // to the dispatch.
  PvNote liveStatus(0x1C84, 32);
  liveStatus.Word(8, 1u << 5 | 1u << 2);
  PvNote liveHead(0x1C18, 184);
  liveHead.Byte(162, 0x11).U16(0, 0x2233).Byte(104, 1);
  PvNote liveGroup(0x1C3F, 100);
  liveGroup.Byte(1, 4);
  PvNote liveValues(0x1C40, 104);
  liveValues.Byte(0, 1).Word(4, 4).Word(8, 40);
  PvNote liveNet(0x1C46, 144);
  liveNet.Byte(129, 0x55);
  std::memcpy(liveNet.bytes.data() + 12 + 105, "LIVE", 5);
  for (const PvNote* n : {&liveStatus, &liveHead, &liveGroup, &liveValues, &liveNet}) EXPECT_FALSE(Capture(*n));
  // The snapshot: status bits 8, 6 and 3; 0x1C18, 0x1C3F, 0x1C40, 0x1C46.
  PvNote status(0x1C84, 32);
  status.Word(8, 1u << 8 | 1u << 6 | 1u << 3);
  PvNote head(0x1C18, 184);
  head.Byte(162, 0x99).U16(0, 0xABCD).U16(12, 0x0100).Byte(13, 0).Byte(104, 2).Word(108, 1);
  PvNote group(0x1C3F, 100);
  group.Byte(1, 7).Byte(4, 0xEE);
  PvNote values(0x1C40, 104);
  values.Byte(0, 2).Word(4, 3).Word(8, 30).Word(12, 7).Word(16, 70);
  PvNote net(0x1C46, 144);
  net.Byte(3, 1).Byte(4, 2).Byte(129, 0x66);
  std::memcpy(net.bytes.data() + 12 + 105, "SNAP", 5);

  struct Row {
    const char* name;
    uint32_t (*get)();
    uint32_t live, snapshot;
  };
  const std::vector<Row> rows = {
      {"status bit 8", [] { return uint32_t{mmi_PvStatusBit8()}; }, 0, 1},
      {"status bit 6", [] { return uint32_t{mmi_PvStatusBit6()}; }, 0, 1},
      {"status bit 5", [] { return uint32_t{mmi_PvStatusBit5()}; }, 1, 0},
      // Bits 1..4 need the head's secondary option, which no record carries.
      {"status bit 2", [] { return uint32_t{mmi_PvStatusBit2()}; }, 0, 0},
      {"status bit 3", [] { return uint32_t{mmi_PvStatusBit3()}; }, 0, 0},
      {"status bits 8|5", [] { return uint32_t{mmi_PvStatusBits(1u << 8 | 1u << 5)}; }, 1, 1},
      {"status bits 8|3", [] { return uint32_t{mmi_PvStatusBits(1u << 8 | 1u << 3)}; }, 0, 0},
      {"head byte A", [] { return uint32_t{mmi_PvHeadByteA()}; }, 0x11, 0x99},
      {"head word C", [] { return uint32_t{mmi_PvHeadWordC()}; }, 0x2233, 0xABCD},
      {"head byte E set", [] { return uint32_t{mmi_PvHeadByteESet()}; }, 0, 1},
      {"head byte E", [] { return uint32_t{mmi_PvHeadByteE()}; }, 0, 0},
      {"call option", [] { return uint32_t{mmi_PreviewCallOption()}; }, 0, 1},
      {"bit 8 and F clear", [] { return uint32_t{mmi_PvStatusBit8ClearF()}; }, 0, 1},
      {"group key", [] { return uint32_t{mmi_PvGroupKey()}; }, 4, 7},
      {"group record", [] { return uint32_t{mmi_PvGroupRecord()[0]}; }, 0, 0xEE},
      {"group value", [] { return mmi_PvGroupValue(); }, 40, 70},
      {"net D", [] { return uint32_t{mmi_PvNetValueD()}; }, 0, 1},
      {"net flag E", [] { return uint32_t{mmi_PvNetFlagE()}; }, 0, 1},
      {"net L", [] { return uint32_t{mmi_PvNetValueL()}; }, 0x55, 0x66},
      {"net name differs from SNAP", [] { return uint32_t{mmi_PvNetNameDiffers("SNAP")}; }, 1, 0},
      {"empty name never differs", [] { return uint32_t{mmi_PvNetNameDiffers("")}; }, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.get(), r.live) << "live " << r.name;
  Arrive(PvArm(12));
  for (const PvNote* n : {&status, &head, &group, &values, &net}) EXPECT_TRUE(Capture(*n));
  for (const Row& r : rows) EXPECT_EQ(r.get(), r.live) << "armed, still live " << r.name;
  Arrive(PvResult(0));
  for (const Row& r : rows) EXPECT_EQ(r.get(), r.snapshot) << "snapshot " << r.name;
  // A count above 11 is searched over the 11 entries the copy holds.
  PvNote many(0x1C40, 104);
  many.Byte(0, 200).Word(4 + 8 * 10, 7).Word(8 + 8 * 10, 71);
  Do([] { mmi_PreviewReset(); });
  Arrive(PvArm(12));
  EXPECT_TRUE(Capture(many));
  EXPECT_TRUE(Capture(group));
  Arrive(PvResult(0));
  EXPECT_EQ(mmi_PvGroupValue(), 71u);
}

TEST_F(PreviewTest, EndReturnsToTheLiveChannel) {
  CurrentHeadRecord().channelValue = 5;
  const uint16_t live = mmi_PreviewChannel();
  EXPECT_EQ(live, 5u);
  Arrive(PvArm(12));
  Arrive(PvResult(0));
  EXPECT_EQ(mmi_PreviewChannel(), 12u);
  Do([] { mmi_PreviewEnd(4); });
  EXPECT_FALSE(mmi_PreviewActive());
  EXPECT_EQ(mmi_PreviewChannel(), live);
  // An end while armed also disarms: live notifications flow again.
  Arrive(PvArm(13));
  Do([] { mmi_PreviewEndNow(); });
  EXPECT_FALSE(Capture(PvNote(0x1C84, 32)));
}

}  // namespace
