// The head state record: the dispatcher row by row, short and misaddressed
// notifications, the status events, the signal smoothing, the any-head
// getters, the head switch's re-application, and a field start end to end.
#include <gtest/gtest.h>

#include "mmi/heads/buttons.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_startup.h"
#include "pers/mode2/mode2.h"
#include "pers/pers_post.h"
#include "core/heap.h"
#include "platform/board/boot_loader.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "ui/dialogs/screen_helpers.h"
#include "tests/ui/ui_taps.h"

namespace {

using Calls = std::vector<std::string>;

// A notification to a node, with words, shorts, bytes and length-prefixed
// texts at message offsets.
struct HeadNote {
  std::vector<uint8_t> b;
  HeadNote(uint16_t id, uint32_t size, uint8_t node = 0) : b(size, 0) {
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    b[8] = node != 0 ? node : sys_LocalNodeId();
    b[9] = 8;
    b[10] = node != 0 ? node : sys_LocalNodeId();
  }
  HeadNote& W(uint32_t at, uint32_t v) {
    sys_PutBe32(b.data() + at, v);
    return *this;
  }
  HeadNote& H(uint32_t at, uint16_t v) {
    sys_PutBe16(b.data() + at, v);
    return *this;
  }
  HeadNote& B(uint32_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  // The text at `at`, its length in the byte before (a length may claim more).
  HeadNote& T(uint32_t at, const std::string& text, int claimed = -1) {
    b[at - 1] = static_cast<uint8_t>(claimed < 0 ? text.size() : static_cast<uint32_t>(claimed));
    std::memcpy(b.data() + at, text.data(), text.size());
    return *this;
  }
  const TaskMessage* m() const { return reinterpret_cast<const TaskMessage*>(b.data()); }
  // The message the PERS posting functions copy while `post` runs, byte for byte.
  static HeadNote Posted(void (*post)()) {
    static std::vector<uint8_t> got;
    static const PersPosts capture = {
        [](const TaskMessage* t) {
          const auto* p = reinterpret_cast<const uint8_t*>(t);
          got.assign(p, p + t->size);
        },
        [](TaskMessage* t) { sys_Free(t); }};
    got.clear();
    const PersPosts* before = pers_PostsTestSet(&capture);
    post();
    pers_PostsTestSet(before);
    HeadNote n(0, sizeof(TaskMessage) + 4);
    n.b = got;
    return n;
  }
};

void Apply(const HeadNote& n) {
  static const HeadNote* note;
  note = &n;
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadStateDispatch(note->m()); });
}

class HeadStateTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    mmi_HeadClassSet(2);
    ui_TestTapsReset();
    ui_TestTaps()->log = &calls_;
    static Calls* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        calls->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value) + " " + std::to_string(r.arg));
    });
    tk::ClearLogs();
  }
  void TearDown() override {
    mmi_EventRecordTap(nullptr);
    ui_TestTaps()->log = nullptr;
    BootedTest::TearDown();
  }
  HeadState& S() { return HeadRecordOf(0); }
  Calls calls_;
};

// ---- The dispatcher, one row per id ----------------------------------------------------

TEST_F(HeadStateTest, DispatcherRows) {
  struct Row {
    const char* name;
    HeadNote note;
    std::function<void(HeadState&)> before;
    std::function<void(const HeadState&)> check;
    Calls calls;
  };
  const auto none = [](HeadState&) {};
  const std::vector<Row> rows = {
      {"1C0B 2", HeadNote(0x1C0B, 24).W(12, 2).W(20, 1), none, [](const HeadState& s) { EXPECT_EQ(s.mode1C6A, 2u); }, {}},
      {"1C0B 3", HeadNote(0x1C0B, 24).W(12, 3).W(20, 1), none, [](const HeadState& s) { EXPECT_EQ(s.mode1C6A, 1u); }, {}},
      {"1C0B 4", HeadNote(0x1C0B, 24).W(12, 4).W(20, 1), none, [](const HeadState& s) { EXPECT_EQ(s.option4, 1); }, {}},
      {"1C0B 7 off", HeadNote(0x1C0B, 24).W(12, 7).W(20, 2), [](HeadState& s) { s.option7 = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.option7, 0); }, {}},
      {"1C14", HeadNote(0x1C14, 12), [](HeadState& s) { s.rememberedValue = 5, s.rememberedFlag = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.rememberedValue + s.rememberedFlag, 0u); }, {}},
      {"1C14 special channel", HeadNote(0x1C14, 12),
       [](HeadState& s) { s.rememberedValue = 5, s.rememberedFlag = 1, s.channelFlag2 = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.rememberedValue + s.rememberedFlag, 6u); }, {}},
      {"1C18", HeadNote(0x1C18, 184).W(12, 1).W(16, 2).W(20, 3).W(76, 4).H(24, 200).B(117, 9).B(120, 0x05).T(29, "Pers")
                   .T(138, "Head A").B(170, 7).H(174, 0x1234).W(180, 6),
       none,
       [](const HeadState& s) {
         EXPECT_EQ(s.personality[3], 4u);
         EXPECT_EQ(s.persLimit, 160) << "limited";
         EXPECT_EQ(s.persFlag2 * 2 + s.persFlag0, 3);
         EXPECT_STREQ(s.persText, "Pers");
         EXPECT_STREQ(s.headName, "Head A");
         EXPECT_EQ(s.persShort, 0x1234);
         EXPECT_EQ(s.scratchFirst, 0u) << "a kind-0 head";
         EXPECT_TRUE(mmi_SettingKind30Get()) << "byte 117 is setting kind 30";
       },
       {}},
      {"1C46", HeadNote(0x1C46, 144).T(23, "one").T(35, "zero").T(68, "two").H(142, 77), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.unitText0, "zero");
         EXPECT_STREQ(s.unitText1, "one");
         EXPECT_STREQ(s.unitText2, "two");
         EXPECT_EQ(s.unitShort, 77);
       },
       {}},
      {"1C65 14", HeadNote(0x1C65, 16).W(12, 14), none,
       [](const HeadState& s) { EXPECT_EQ(s.callType12 * 10 + s.callType14, 11); }, {"ui_StatusIconUpdate 17"}},
      {"1C65 15", HeadNote(0x1C65, 16).W(12, 15), [](HeadState& s) { s.callType12 = s.callType14 = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.callType12 * 10 + s.callType14, 0); }, {"ui_StatusIconUpdate 17"}},
      {"1C6A", HeadNote(0x1C6A, 36).W(20, 2), none, [](const HeadState& s) { EXPECT_EQ(s.mode1C6A, 2u); }, {}},
      {"1C70", HeadNote(0x1C70, 28).W(24, 2), none, [](const HeadState& s) { EXPECT_EQ(s.mode1C70, 2u); }, {}},
      {"1C72 on", HeadNote(0x1C72, 24).B(12, 5).W(16, 1).B(20, 3), none,
       [](const HeadState& s) { EXPECT_EQ(s.eventActive * 100 + s.eventCode * 10 + s.eventFlags, 153); }, {}},
      {"1C72 off", HeadNote(0x1C72, 24).B(12, 5).W(16, 0).B(20, 3), [](HeadState& s) { s.eventActive = s.eventCode = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.eventActive + s.eventCode + s.eventFlags, 0); }, {}},
      {"1C7A", HeadNote(0x1C7A, 100).T(14, "Scan").B(96, 15), none,
       [](const HeadState&) { EXPECT_STREQ(mmi_HeadRecord(0)->buttons[15].name, "Scan"); }, {}},
      {"1C7F channel", HeadNote(0x1C7F, 112).H(12, 2).T(17, "Main").W(64, 77).B(104, 2).B(105, 1).B(108, 6), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.channelText, "Main");
         EXPECT_EQ(s.channelValue, 77u);
         EXPECT_EQ(s.channelEntry, 2);
         EXPECT_EQ(s.channelFlag * 10 + s.channelFlag2, 21);
         EXPECT_EQ(mmi_FlagByte(), 6);
         EXPECT_EQ(mmi_HeadChannelNumber(0), 77);
       },
       {}},
      {"1C7F talkgroup", HeadNote(0x1C7F, 112).H(12, 2).B(14, 4).T(17, "Group").W(64, 9).B(106, 1), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.talkgroupText, "Group");
         EXPECT_EQ(s.talkgroupKey * 10 + s.talkgroupShown, 41);
         EXPECT_STREQ(s.channelText, "") << "the channel stays";
         EXPECT_EQ(s.channelEntry, 0xFFFF) << "no channel reported yet";
       },
       {}},
      {"1C80", HeadNote(0x1C80, 28).B(16, 4).W(20, 2).W(24, 1), [](HeadState& s) { s.talkgroupKey = 4, s.talkgroupShown = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.talkgroupShown, 0); }, {}},
      // As the call services send it: code 0, kind 2, value (the key) 4, flag 1.
      {"1C80 as sent", HeadNote::Posted([] { pers_SendCallResult(sys_LocalNodeId(), 8, 0, 2, 4, 1); }),
       [](HeadState& s) { s.talkgroupKey = 4, s.talkgroupShown = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.talkgroupShown, 0); }, {}},
      {"1C80 another key", HeadNote::Posted([] { pers_SendCallResult(sys_LocalNodeId(), 8, 0, 2, 5, 1); }),
       [](HeadState& s) { s.talkgroupKey = 4, s.talkgroupShown = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.talkgroupShown, 1); }, {}},
      {"1C81 talkgroup", HeadNote(0x1C81, 104).W(12, 1).T(17, "Two").H(64, 33), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.talkgroupText2, "Two");
         EXPECT_EQ(s.talkgroupShort, 33);
       },
       {}},
      {"1C81 alias", HeadNote(0x1C81, 104).T(17, "Alias").H(66, 12), none,
       [](const HeadState& s) {
         EXPECT_EQ(s.aliasTextId, 12);
         EXPECT_STREQ(s.aliasText, "Alias");
       },
       {}},
      {"1C82", HeadNote(0x1C82, 184).W(12, 2).H(20, 5).B(22, 6).W(24, 3).T(29, "Slot").H(76, 8).W(120, 1).B(126, 1), none,
       [](const HeadState& s) {
         EXPECT_EQ(s.slotState[2], 3u);
         EXPECT_EQ(s.operatingState * 10 + s.operatingBusy, 31u);
         EXPECT_STREQ(s.slotText, "Slot");
         EXPECT_EQ(s.slotShort, 8);
         EXPECT_TRUE(mmi_HeadSlot11Hidden(0));
       },
       {}},
      {"1C82 without +126", HeadNote(0x1C82, 184).W(24, 3), none,
       [](const HeadState& s) { EXPECT_EQ(s.operatingState, 1u); }, {}},
      {"1C83", HeadNote(0x1C83, 48).W(12, 2).W(16, 5).B(20, 1).H(22, static_cast<uint16_t>(-80)).T(25, "Site").H(36, 3)
                   .B(39, 3).B(44, 1),
       none,
       [](const HeadState& s) {
         EXPECT_EQ(s.currentSlot, 2u);
         EXPECT_EQ(s.levelSlots[2].level, -80);
         EXPECT_STREQ(s.levelSlots[2].name, "Site");
         EXPECT_EQ(s.slotFlag * 10 + s.slotFlagB, 10);
         EXPECT_EQ(mmi_HeadCurrentSlotKind(0), 5u);
       },
       {}},
      {"1C84", HeadNote(0x1C84, 32).W(16, 1).W(20, 0x102), none,
       [](const HeadState& s) {
         EXPECT_EQ(s.radioMode, 1u);
         EXPECT_TRUE(mmi_HeadFeature(0, 0x100));
         EXPECT_FALSE(mmi_HeadFeature(0, 0x2)) << "bits 1..4 need flagBit1";
       },
       {}},
      {"1C86 idle", HeadNote(0x1C86, 24).W(12, 1).W(20, 2), none, [](const HeadState& s) { EXPECT_EQ(s.lineIdle[1], 1); }, {}},
      {"1C86 state", HeadNote(0x1C86, 24).W(12, 1).W(20, 9), none, [](const HeadState& s) { EXPECT_EQ(s.slotState[1], 9u); }, {}},
      {"1C86 flag", HeadNote(0x1C86, 24).W(12, 3).W(20, 7), none, [](const HeadState& s) { EXPECT_EQ(s.lineFlag[3], 1); }, {}},
      {"1C94", HeadNote(0x1C94, 20).W(16, 2), none, [](const HeadState& s) { EXPECT_EQ(s.status94, 1); }, {}},
      {"1C9D", HeadNote(0x1C9D, 20).W(12, 20).B(16, 1), none,
       [](const HeadState& s) { EXPECT_EQ(s.dioPin * 10 + s.dioLevel, 201u); }, {}},
      {"1C9E", HeadNote(0x1C9E, 20).W(12, 16).B(16, 1), none, [](const HeadState& s) { EXPECT_EQ(s.option16, 1); }, {}},
      {"1CA8", HeadNote(0x1CA8, 16).B(12, 1), none, [](const HeadState& s) { EXPECT_EQ(s.call.callFlagA, 1); }, {}},
      {"1CAB", HeadNote(0x1CAB, 396).H(12, 7).W(16, 2).B(28, 9).T(173, "A long caller alias").W(168, 55).T(301, "Name")
                   .H(350, 4).B(389, 1),
       none,
       [](const HeadState& s) {
         EXPECT_EQ(s.call.callActive, 1);
         EXPECT_STREQ(s.call.callerAlias, "A long caller ") << "cut to 14";
         EXPECT_EQ(s.call.callerValue, 55u);
         EXPECT_STREQ(s.call.callerName, "Name");
         EXPECT_TRUE(mmi_HeadCallShown(0));
         EXPECT_EQ(tk::LogCount(MMI_LOG_TEXT_LONG), 1u);
       },
       {}},
      {"1CAA ends", HeadNote(0x1CAA, 28).W(16, 1).W(20, 1).W(24, 11), [](HeadState& s) { s.call.callActive = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.call.callActive * 10 + s.call.callDisplayState, 3u); }, {}},
      {"1CAA with 12 stays", HeadNote(0x1CAA, 28).W(16, 1).W(20, 1).W(24, 12), [](HeadState& s) { s.call.callActive = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.call.callActive, 1); }, {}},
      {"1CAE 1 long alias", HeadNote(0x1CAE, 204).W(12, 1).T(69, "Twenty-five characters ok").W(64, 8).W(192, 2), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.call.calleeAlias, "Twenty-five characte");
         EXPECT_EQ(s.call.callDisplayState, 2u);
         EXPECT_EQ(tk::LogCount(MMI_LOG_TEXT_LONG), 1u);
       },
       {}},
      {"1CBA", HeadNote(0x1CBA, 36).B(12, 1).W(16, 2).B(32, 3).B(33, 4), none,
       [](const HeadState& s) { EXPECT_EQ(s.infoByte0 + s.infoWord3 + s.infoByte1 + s.infoByte4, 10u); }, {}},
      {"1CBB", HeadNote(0x1CBB, 48).W(40, 9).H(44, 7), none,
       [](const HeadState& s) { EXPECT_EQ(mmi_HeadSlot8Level(0) * 10 + s.infoShort, 97u); }, {}},
      // The service mask as the PERS task builds it: a u32 at +12 (0x38 with
      // the unit services' 0x02); its bits sit in byte 15.
      {"1CCE", HeadNote(0x1CCE, 16).W(12, PERS_SERVICE_MASK_BASE | PERS_SERVICE_MASK_UNIT), none,
       [](const HeadState& s) { EXPECT_EQ(s.flagBit1 * 100 + s.infoByte2 * 10 + s.flagBit5, 111); }, {}},
      {"1CCE without the unit services", HeadNote(0x1CCE, 16).W(12, PERS_SERVICE_MASK_BASE), none,
       [](const HeadState& s) { EXPECT_EQ(s.flagBit1 * 100 + s.infoByte2 * 10 + s.flagBit5, 11); }, {}},
      {"1CCE keeps flagBit1", HeadNote(0x1CCE, 16).W(12, 0), [](HeadState& s) { s.flagBit1 = 1; },
       [](const HeadState& s) { EXPECT_EQ(s.flagBit1, 1); }, {}},
      {"1CD2", HeadNote(0x1CD2, 32).W(12, 3).B(16, 2), none, [](const HeadState& s) { EXPECT_EQ(s.lockState, 2); }, {}},
      {"1CFA", HeadNote(0x1CFA, 16).W(12, 0), none, [](const HeadState& s) { EXPECT_EQ(s.presence, 1); }, {}},
      {"1D07", HeadNote(0x1D07, 16).B(12, 1).B(13, 2), none,
       [](const HeadState& s) { EXPECT_EQ(s.headByte0 * 10 + s.headByte1, 12); }, {}},
      {"1D47", HeadNote(0x1D47, 32).B(12, 2).B(13, 1).T(15, "UTC+1").H(30, 60), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.timeZoneName, "UTC+1");
         EXPECT_EQ(mmi_HeadTimeOffset(0), 60);
         EXPECT_TRUE(mmi_CurrentTimeOffsetKindAbove1());
       },
       {}},
      {"1D4B", HeadNote(0x1D4B, 48).B(13, 1).B(14, 2).T(16, "Named"), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.headName, "Named");
         EXPECT_TRUE(mmi_HeadNamePresent(0));
       },
       {}},
      {"1D5F", HeadNote(0x1D5F, 84).W(12, 1).W(20, 2).T(28, "Line").W(80, 5), none,
       [](const HeadState& s) {
         EXPECT_STREQ(s.lineSlots[2].copy, "Line");
         EXPECT_EQ(s.lineSlots[2].value * 10 + s.lineSlots[2].flag, 51u);
       },
       {}},
      {"1D5F type 6", HeadNote(0x1D5F, 84).W(12, 6).W(24, 3), none,
       [](const HeadState& s) { EXPECT_EQ(s.lineType6 * 10 + s.lineValue, 13u); }, {}},
  };
  const HeadState base = S();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HeadState& s = S();
    s = base;
    r.before(s);
    calls_.clear();
    tk::ClearLogs();
    Apply(r.note);
    r.check(s);
    EXPECT_EQ(calls_, r.calls);
  }
}

// Texts claiming more than the field or the message are cut to both.
// The channel index is the zone (key - 1) of the entry the head's channel
// report named, while the channel state is 0 or 2; an entry or zone key the
// codeplug does not hold answers "no channel".
TEST_F(HeadStateTest, ChannelIndexFromTheReportedEntry) {
  BuildEntryZones({1, 4, 0});  // entry 2 has no zone
  struct Case {
    const char* name;
    uint16_t entry;
    uint8_t state;
    bool answered;
    uint8_t index;
  };
  const Case cases[] = {
      {"entry 0, zone 1", 0, 0, true, 0},   {"entry 1, zone 4", 1, 2, true, 3},
      {"channel state 1", 1, 1, false, 0},  {"nothing reported", 0xFFFF, 0, false, 0},
      {"zone key 0", 2, 0, false, 0},       {"beyond the table", 0x7FFF, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S().channelEntry = c.entry;
    S().channelFlag = c.state;
    uint8_t index = 0xEE;
    EXPECT_EQ(mmi_HeadChannelIndex(0, &index), c.answered);
    if (c.answered) {
      EXPECT_EQ(index, c.index);
    }
  }
  EXPECT_FALSE(mmi_HeadChannelIndex(1, nullptr)) << "a free slot";
  EXPECT_FALSE(mmi_HeadChannelIndex(300, nullptr));
}

// The alternative selection of the current head (no notification sets it:
// a new record answers 0 everywhere) and its selection mode; the head's
// permission byte.
TEST_F(HeadStateTest, AlternativeSelectionAndPermission) {
  EXPECT_EQ(mmi_HeadAltSelected() + mmi_HeadAltSelectionMode() + mmi_HeadAltChannelNumber(0), 0);
  EXPECT_EQ(mmi_HeadFeatureAllowed(0), 0);
  struct Case {
    uint32_t kind;
    uint8_t selected, hold, mode;
    uint8_t wantSelected, wantMode;
  };
  const Case cases[] = {
      {0, 5, 0, 1, 5, 5}, {2, 5, 0, 3, 5, 5}, {0, 5, 1, 2, 5, 0}, {0, 5, 0, 0, 5, 0},
      {1, 5, 0, 2, 0, 0}, {0, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << int{c.selected} << int{c.hold} << int{c.mode});
    SetHeadKind(0, c.kind);
    S().altSelected = c.selected;
    S().altHold = c.hold;
    S().altMode = c.mode;
    EXPECT_EQ(mmi_HeadAltSelected(), c.wantSelected);
    EXPECT_EQ(mmi_HeadAltSelectionMode(), c.wantMode);
  }
  SetHeadKind(0, 0);
  S().altChannel = 0x0203;
  S().featureAllowed = 1;
  EXPECT_EQ(mmi_HeadAltChannelNumber(0), 0x0203);
  EXPECT_EQ(mmi_HeadFeatureAllowed(0), 1);
  EXPECT_EQ(mmi_HeadAltChannelNumber(1) + mmi_HeadFeatureAllowed(5), 0) << "no record";
  S().altSelected = 5;
  S().altHold = 0;
  S().altMode = 4;
  EXPECT_FATAL(mmi_HeadAltSelectionMode(), 4u, 3u);
}

TEST_F(HeadStateTest, TextsAreCutToTheirFieldAndTheMessage) {
  Apply(HeadNote(0x1C7F, 109).T(17, std::string(60, 'x'), 200));
  EXPECT_EQ(std::strlen(S().channelText), 45u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_TEXT_LONG), 1u);
  HeadNote tail(0x1D5F, 84);
  tail.W(20, 1).T(28, std::string(56, 'y'), 255);
  Apply(tail);
  EXPECT_EQ(std::strlen(S().lineSlots[1].text), 51u);
  HeadNote end(0x1D4B, 20);
  end.T(16, "abcd", 200);
  Apply(end);
  EXPECT_STREQ(S().headName, "abcd") << "the message ends at byte 20";
}

// Short messages are logged and change nothing; slot numbers above 3, button
// indexes above 15 and nodes without a head change nothing either.
TEST_F(HeadStateTest, ShortMisaddressedAndOutOfRange) {
  const std::vector<std::pair<uint16_t, uint32_t>> shorts = {
      {0x1C0B, 23}, {0x1C18, 176}, {0x1C46, 143}, {0x1C5C, 23}, {0x1C72, 20}, {0x1C7A, 99}, {0x1C7F, 108},
      {0x1C81, 67}, {0x1C82, 126}, {0x1C83, 44},  {0x1C84, 29}, {0x1C86, 23}, {0x1CAB, 393}, {0x1CAE, 201},
      {0x1CBB, 45}, {0x1D47, 31}, {0x1D5F, 83},
  };
  std::vector<uint8_t> before(sizeof(HeadState));
  std::memcpy(before.data(), &S(), sizeof(HeadState));
  for (const auto& [id, size] : shorts) {
    SCOPED_TRACE(id);
    tk::ClearLogs();
    HeadNote n(id, size);
    std::memset(n.b.data() + 12, 0x33, size - 12);
    Apply(n);
    EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_STATE_SHORT), 1u);
    EXPECT_EQ(std::memcmp(before.data(), &S(), sizeof(HeadState)), 0);
  }
  tk::ClearLogs();
  Apply(HeadNote(0x1C83, 48).W(12, 4).B(20, 1).H(22, 5));
  Apply(HeadNote(0x1C86, 24).W(12, 4).W(20, 2));
  Apply(HeadNote(0x1D5F, 84).W(12, 1).W(20, 4).T(28, "x"));
  Apply(HeadNote(0x1C82, 184).W(12, 4).B(126, 1).W(24, 1));
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_STATE_SLOT), 4u);
  Apply(HeadNote(0x1C7A, 100).T(14, "Far").B(96, 16));
  EXPECT_EQ(tk::LogCount(MMI_LOG_BUTTON_INDEX), 1u);
  EXPECT_EQ(std::memcmp(before.data(), &S(), sizeof(HeadState)), 0);
  EXPECT_TRUE(calls_.empty());
  // A node without a head.
  tk::ClearLogs();
  const uint8_t stranger = sys_LocalNodeId() == 9 ? 10 : 9;
  Apply(HeadNote(0x1C72, 24, stranger).B(12, 5).W(16, 1));
  Apply(HeadNote(0x1C7A, 100, stranger).B(96, 99));
  EXPECT_EQ(std::memcmp(before.data(), &S(), sizeof(HeadState)), 0);
  EXPECT_TRUE(tk::Logs().empty());
}

// ---- Status events ------------------------------------------------------------------------

TEST_F(HeadStateTest, StatusEvents) {
  struct Row {
    uint32_t category;
    uint32_t code;
    uint8_t byte20;
    uint8_t HeadState::*field;
    uint8_t before;
    uint8_t after;
    uint32_t logs;
  };
  const std::vector<Row> rows = {
      {0, 0, 0, &HeadState::status0, 0, 1, 0},     {0, 1, 0, &HeadState::status0, 1, 0, 0},
      {4, 0, 0, &HeadState::status4, 0, 1, 0},     {4, 4, 0, &HeadState::status4, 1, 1, 0},
      {4, 5, 0, &HeadState::status4, 1, 1, 1},     {11, 0, 0, &HeadState::status11, 0, 1, 0},
      {12, 1, 0, &HeadState::status12, 1, 0, 0},   {16, 0, 0, &HeadState::status16, 0, 1, 0},
      {23, 0, 0, &HeadState::status23, 0, 1, 0},  {23, 5, 0, &HeadState::status23, 1, 1, 1},
      {1, 0, 0, &HeadState::status1, 0, 1, 0},     {2, 0, 0, &HeadState::status2, 0, 1, 0},
      {2, 6, 0, &HeadState::status2, 1, 1, 0},     {2, 7, 0, &HeadState::status2, 0, 0, 0},
      {9, 0, 0, &HeadState::status9, 0, 1, 0},     {10, 1, 0, &HeadState::status9, 1, 0, 0},
      {10, 1, 3, &HeadState::status9, 1, 1, 0},    {13, 7, 0, &HeadState::infoByte1, 0, 7, 0},
      {21, 1, 0, &HeadState::status21, 1, 0, 0},  {3, 0, 0, &HeadState::status0, 0, 0, 0},
      {24, 0, 0, &HeadState::status0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.category * 100 + r.code);
    S().*r.field = r.before;
    tk::ClearLogs();
    Apply(HeadNote(0x1C5C, 24).W(12, r.category).W(16, r.code).B(20, r.byte20));
    EXPECT_EQ(S().*r.field, r.after);
    EXPECT_EQ(tk::LogCount(MMI_LOG_STATUS_CODE), r.logs);
  }
  // Category 1 is refused for a head of a kind above 2.
  SetHeadKind(0, 3);
  S().status1 = 0;
  Apply(HeadNote(0x1C5C, 24).W(12, 1).W(16, 0));
  EXPECT_EQ(S().status1, 0);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_KIND_FIELD), 1u);
  // Category 21: the first event lays the status bar out again, once.
  SetHeadKind(0, 0);
  S().status21Seen = 0;
  calls_.clear();
  Apply(HeadNote(0x1C5C, 24).W(12, 21).W(16, 0));
  Apply(HeadNote(0x1C5C, 24).W(12, 21).W(16, 0));
  EXPECT_EQ(calls_, Calls{"ui_StatusBarRelayout"});
  EXPECT_TRUE(mmi_HeadSlot16FlagA(0) && mmi_HeadSlot16FlagB(0));
}

// Category 8 gives the link quality and refreshes status icon slot 14; with
// no head's record the link quality is 5.
TEST_F(HeadStateTest, LinkQuality) {
  const uint32_t expected[] = {4, 1, 3, 2};
  for (uint32_t code = 0; code < 4; code++) {
    calls_.clear();
    Apply(HeadNote(0x1C5C, 24).W(12, 8).W(16, code));
    EXPECT_EQ(mmi_HeadLinkQuality(0), expected[code]);
    EXPECT_EQ(mmi_HeadLinkUsable(0), expected[code] >= 2);
    EXPECT_EQ(calls_, Calls{"ui_StatusIconUpdate 14"});
  }
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MmiRecordInit(); });
  EXPECT_EQ(mmi_HeadLinkQuality(0), MMI_LINK_QUALITY_NONE);
  EXPECT_FALSE(mmi_HeadLinkUsable(0));
}

// The shown level: every level outside a call; during a call a level more
// than 10 below a stored one waits until the ring holds only lower levels.
TEST_F(HeadStateTest, SignalSmoothing) {
  const std::vector<int16_t> levels = {-80, -95, -130, -130, -130, -130};
  const HeadState base = S();
  for (const bool inCall : {false, true}) {
    SCOPED_TRACE(inCall);
    S() = base;
    S().call.callActive = inCall ? 1 : 0;
    std::vector<int16_t> shown;
    for (const int16_t level : levels) {
      Apply(HeadNote(0x1C83, 48).W(12, 0).B(20, 1).H(22, static_cast<uint16_t>(level)));
      int16_t out = 0;
      char name[16];
      mmi_HeadSignalReport(0, &out, name, sizeof name, nullptr, nullptr);
      shown.push_back(out);
    }
    const std::vector<int16_t> want = inCall ? std::vector<int16_t>{-80, -80, -80, -80, -80, -130} : levels;
    EXPECT_EQ(shown, want);
  }
}

// Two heads: the any-head getters take the first head that answers, the
// display phase walks every head.
TEST_F(HeadStateTest, TwoHeads) {
  RegisterHead(sys_LocalNodeId() == 7 ? 8 : 7, 2);
  ASSERT_EQ(mmi_HeadCount(), 2u);
  HeadState& first = HeadRecordOf(0);
  HeadState& second = HeadRecordOf(1);
  EXPECT_FALSE(mmi_AnyHeadEventActive());
  second.eventActive = 1;
  second.eventCode = 6;
  EXPECT_TRUE(mmi_AnyHeadEventActive());
  EXPECT_EQ(mmi_AnyHeadEventCode(), 6);
  first.eventActive = 1;
  first.eventCode = 0;
  EXPECT_EQ(mmi_AnyHeadEventCode(), 6) << "the first with a code";
  second.option4 = 1;
  EXPECT_EQ(mmi_AnyHeadEventCode(), 0);
  first.displayPhase = 4;
  EXPECT_FALSE(mmi_AllHeadsPhase4());
  second.displayPhase = 4;
  EXPECT_TRUE(mmi_AllHeadsPhase4());
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_AllHeadsPhase2(); });
  EXPECT_EQ(first.displayPhase + second.displayPhase, 4u);
  // Head option 11: status11 of the first head with it set and option4 clear.
  second.status11 = 1;
  EXPECT_EQ(mmi_HeadOption11(), 0) << "masked by option 4";
  second.option4 = 0;
  EXPECT_EQ(mmi_HeadOption11(), 1);
  // The head flag is set per head; option 12 reads the current head's.
  const uint8_t current = mmi_CurrentHeadIndex();
  mmi_HeadFlagSet(current ^ 1u, 1);
  EXPECT_EQ(mmi_HeadOption12(), 0);
  mmi_HeadFlagSet(current, 1);
  EXPECT_EQ(mmi_HeadOption12(), 1);
}

// The engine's names for the current head's radio mode, time offset and
// display phase follow the notifications.
TEST_F(HeadStateTest, LinkClockAndDisplayModeOfTheCurrentHead) {
  for (const auto& [mode, linked] : {std::pair{0u, false}, {1u, true}, {3u, true}, {4u, false}}) {
    Apply(HeadNote(0x1C84, 30).W(16, mode));
    EXPECT_EQ(mmi_HeadLinked(), linked) << "radio mode " << mode;
  }
  struct Clock {
    uint8_t kind, present;
    bool option, flag;
  };
  for (const Clock& c : {Clock{0, 1, false, false}, Clock{1, 0, true, false}, Clock{1, 1, true, true},
                         Clock{2, 3, true, true}, Clock{0, 0, false, false}}) {
    Apply(HeadNote(0x1D47, 32).B(12, c.kind).B(13, c.present));
    EXPECT_EQ(mmi_HeadClockOption(), c.option) << int{c.kind} << " " << int{c.present};
    EXPECT_EQ(mmi_HeadClockFlag(), c.flag) << int{c.kind} << " " << int{c.present};
  }
  EXPECT_EQ(mmi_HeadDisplayModeWord(), 2u) << "the display phase at creation";
  S().displayPhase = 1;
  EXPECT_EQ(mmi_HeadDisplayModeWord(), 1u);
}

// ---- Head switch --------------------------------------------------------------------------

TEST_F(HeadStateTest, ReapplyByKind) {
  const uint8_t n = sys_LocalNodeId();
  const std::string node = std::to_string(n);
  HeadState& s = S();
  s.slotFlag = s.eventActive = s.status11 = s.status12 = s.presence = s.status2 = s.option7 = 1;
  s.status1 = s.status4 = s.lockState = s.status0 = s.status9 = s.option13 = 1;
  s.eventCode = 5;
  s.mode1C6A = 0;
  s.lineIdle[0] = 1;
  s.dioPin = 20;
  s.dioLevel = 1;
  s.call.callDisplayState = 2;
  mmi_HintsTestSet(true);
  // Control held: the slot-14 mode of a head without link quality 3 or 4.
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadControlTake(); });
  const Calls steps = {
      "ind 1 91 0",  // the secure indication
      "ind 1 43 0",  // status 11's indication
      "ind 1 37 0",  // status 12's
      "ui_StatusIconUpdate 1",
      "ind 1 51 0",   // status 2's
      "ind 1 49 0",   // status 1's
      "ind 1 119 0",  // status 4's
      "ind 1 7 0",    // the lock's; the hint step raises nothing
      "ind 1 124 0",  // status 0's
      "ind 1 86 0",   // status 9's
      "ui_StatusSlot5Show 0",
      "ind 1 113 1",
      "ind 0 116 1",
      "ui_HomeNoticeFlagSet 0",
  };
  struct Row {
    uint32_t kind;
    Calls after;
  };
  const std::vector<Row> rows = {
      {0,
       {"ind 0 82 0", "ind 0 62 0", "ui_HomeTextsSet 1 1 1 1 0 1 0 0",
        "ui_HomeCallTextDirect 0 0  ", "ui_StatusIconUpdate 7"}},
      {1, {"ind 0 82 0", "ind 0 62 0", "ui_HomeTextsSet 1 1 1 1 0 0 0 0", "ui_StatusIconUpdate 1"}},
      {2, {"ui_HomeTextsSet 1 1 1 1 0 0 0 0"}},
      {3, {}},
      {9, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    SetHeadKind(0, r.kind);
    calls_.clear();
    s.onceFlags[0] = 0;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadSwitchReapply(0); });
    Calls want;
    if (r.kind <= 2) want = steps;
    want.insert(want.end(), r.after.begin(), r.after.end());
    EXPECT_EQ(calls_, want);
    EXPECT_EQ(s.onceFlags[0], r.kind <= 2 ? 1 : 0) << "the first hint shown";
  }
}

// ---- Getters of a slot without a record -------------------------------------------------

TEST_F(HeadStateTest, NeutralAnswersWithoutARecord) {
  EXPECT_EQ(mmi_HeadStateOf(1), nullptr);
  EXPECT_EQ(mmi_HeadRadioMode(1), 0u);
  EXPECT_FALSE(mmi_HeadFeature(1, 0x100));
  EXPECT_FALSE(mmi_HeadCallActive(1));
  EXPECT_EQ(mmi_HeadCallDisplayState(1), 0u);
  EXPECT_EQ(mmi_HeadLinkQuality(5), 0u);
  mmi_HeadFlagSet(1, 1);
  EXPECT_EQ(mmi_HeadOption11(), 0);
  int16_t level = 0;
  char name[8] = "x";
  mmi_HeadSignalReport(1, &level, name, sizeof name, nullptr, nullptr);
  EXPECT_EQ(level, MMI_SIGNAL_FLOOR);
  EXPECT_STREQ(name, "");
  // A kind-1 head's call getters answer 0, its call display state 3.
  SetHeadKind(0, 1);
  S().call.callActive = 1;
  EXPECT_FALSE(mmi_HeadCallActive(0));
  EXPECT_EQ(mmi_HeadCallDisplayState(0), 3u);
  char out[8] = "keep";
  EXPECT_FALSE(mmi_HeadCallName(0, out, sizeof out));
  EXPECT_STREQ(out, "keep");
}

// ---- A field start end to end ---------------------------------------------------------------

class FieldStartTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    mmi_EngineModeTap(nullptr);
    tk::MachineTest::TearDown();
  }
};

std::vector<uint32_t>& SeenModes() {
  static std::vector<uint32_t> modes;
  return modes;
}

// The factory codeplug's start reaches mode 2 on the start-up report and
// mode 4 on the PERS-mode report; a status event (category 8, code 0)
// injected at the PERS task reaches the current head's record; a peer's
// category 23 code 5 is logged, the radio runs on.
TEST_F(FieldStartTest, ModesAndAStatusEventThroughThePersTask) {
  FirstStartWithFactoryCodeplug();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  SeenModes().clear();
  mmi_EngineModeTap([](uint32_t mode) { SeenModes().push_back(mode); });
  bootldr_PowerUpLetterSet('-');
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(2'000);
  ASSERT_GE(SeenModes().size(), 2u);
  EXPECT_EQ(SeenModes()[0], static_cast<uint32_t>(MMI_MODE_STARTUP_SCREEN));
  EXPECT_EQ(SeenModes()[1], static_cast<uint32_t>(MMI_MODE_START_OPERATION));
  ASSERT_NE(mmi_HeadStateCurrent(), nullptr);
  HeadNote status(0x1C5C, 24);
  status.W(12, 8).W(16, 0);
  sys_SendCopy(TASK_PERS, status.m());
  tk::RunFor(50);
  EXPECT_EQ(mmi_HeadLinkQuality(mmi_CurrentHeadIndex()), 4u);
  tk::ClearLogs();
  HeadNote peer(0x1C5C, 24);
  peer.W(12, 23).W(16, 5);
  peer.b[8] = 3;  // a peer's node, rewritten by the hub
  sys_SendCopy(TASK_PERS, peer.m());
  tk::RunFor(50);
  EXPECT_EQ(tk::LogCount(MMI_LOG_STATUS_CODE), 1u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
