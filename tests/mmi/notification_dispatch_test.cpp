// The MMI notification dispatch: which ids are taken, the deliver-only ids,
// the handlers of this module by case, and short notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/request_display.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/low/event_records.h"
#include "mmi/texts/ui_texts.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/ui/ui_taps.h"

namespace {

using Calls = std::vector<std::string>;

// The taken ids, written out from the dispatch's description.
const std::vector<uint16_t> kDeliverOnly = {
    0x1C18, 0x1C1F, 0x1C22, 0x1C26, 0x1C2A, 0x1C3D, 0x1C3F, 0x1C40, 0x1C46, 0x1C4A, 0x1C4C, 0x1C51, 0x1C53,
    0x1C55, 0x1C58, 0x1C5A, 0x1C74, 0x1C75, 0x1C7A, 0x1C85, 0x1C94, 0x1CAD, 0x1CAF, 0x1CBC, 0x1CD9, 0x1CE6,
    0x1CE8, 0x1CE9, 0x1CEA, 0x1D0E, 0x1D10, 0x1D11, 0x1D38, 0x1D3B, 0x1D4B, 0x1D56, 0x1D57, 0x1D59, 0x1D5B};
const std::vector<uint16_t> kActions = {
    0x1C04, 0x1C0B, 0x1C0F, 0x1C11, 0x1C12, 0x1C13, 0x1C14, 0x1C17, 0x1C1B, 0x1C1C, 0x1C1D, 0x1C20, 0x1C21, 0x1C23,
    0x1C25, 0x1C29, 0x1C2B, 0x1C42, 0x1C47, 0x1C48, 0x1C4B, 0x1C5C, 0x1C5F, 0x1C60, 0x1C62, 0x1C63, 0x1C65, 0x1C68,
    0x1C6C, 0x1C6F, 0x1C70, 0x1C72, 0x1C79, 0x1C7B, 0x1C7F, 0x1C80, 0x1C81, 0x1C82, 0x1C83, 0x1C84, 0x1C86, 0x1C87,
    0x1C89, 0x1C8A, 0x1C9A, 0x1C9B, 0x1C9D, 0x1C9E, 0x1CA1, 0x1CA2, 0x1CA8, 0x1CAA, 0x1CAB, 0x1CAE, 0x1CB0, 0x1CBB,
    0x1CBD, 0x1CC0, 0x1CCA, 0x1CCB, 0x1CCF, 0x1CD2, 0x1CD3, 0x1CD7, 0x1CD8, 0x1CDB, 0x1CE0, 0x1CEC, 0x1CF5, 0x1CF7,
    0x1D03, 0x1D05, 0x1D07, 0x1D09, 0x1D0B, 0x1D19, 0x1D1B, 0x1D1C, 0x1D1D, 0x1D22, 0x1D26, 0x1D29, 0x1D42, 0x1D47,
    0x1D4C, 0x1D51, 0x1D53, 0x1D5C, 0x1D5D, 0x1D5F, 0x1D61, 0x1D65, 0x1D68};

bool DispatchListed(const std::vector<uint16_t>& ids, uint16_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr uint8_t kOwnHead = 0;  // the receiver node is the local node's
constexpr uint8_t kOtherNode = 0x77;

// A notification to `node` (the own head by default) of `size` bytes:
// payload words and bytes set by the caller.
struct DispatchNote {
  std::vector<uint8_t> bytes;
  explicit DispatchNote(uint16_t id, uint32_t size = 420, uint8_t node = kOwnHead) : bytes(size, 0) {
    auto* m = reinterpret_cast<TaskMessage*>(bytes.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    bytes[8] = 9;  // sender node
    bytes[10] = node == kOwnHead ? sys_LocalNodeId() : node;
  }
  DispatchNote& Word(uint32_t n, uint32_t v) {
    sys_PutBe32(bytes.data() + 12 + 4 * n, v);
    return *this;
  }
  DispatchNote& Byte(uint32_t k, uint8_t v) {
    bytes[12 + k] = v;
    return *this;
  }
  DispatchNote& Raw(uint32_t k, uint8_t v) {  // a byte of the whole message
    bytes[k] = v;
    return *this;
  }
  const TaskMessage* m() const { return reinterpret_cast<const TaskMessage*>(bytes.data()); }
};

class NotificationDispatchTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    Reset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    ui_TestTaps()->log = nullptr;
    mmi_EventRecordTap(nullptr);
    BootedTest::TearDown();
  }
  void Reset() {
    mmi_CallDisplayTestReset();
    mmi_RadioEnableTestReset();
    ui_TestTapsReset();
    mmi_NotificationTestReset();
    mmi_NoticeMachineTestReset();
    mmi_HeadClassSet(2);  // the local head's class: start-up not done
    mmi_HintsTestSet(true);
    calls_.clear();
    ui_TestTaps()->log = &calls_;
    // The indications the handlers raise, in the stand-ins' call form.
    static Calls* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        calls->push_back("mmi_IndicationEvent " + std::to_string(r.on) + " " + std::to_string(r.value) + " " +
                         std::to_string(r.arg));
    });
    HeardList().clear();
    tk::ClearLogs();
  }
  // Runs the dispatch on the engine task; the result.
  static uint8_t Dispatch(const DispatchNote& n) {
    static uint8_t taken;
    static const DispatchNote* note;
    note = &n;
    RunOnTask(TASK_UIMMI_ENGINE, [] { taken = mmi_OnPersNotification(note->m()); });
    return taken;
  }

  Calls calls_;  // every stand-in call, in order
};

}  // namespace

TEST_F(NotificationDispatchTest, TakenIds) {
  ASSERT_EQ(kDeliverOnly.size(), 39u);
  ASSERT_EQ(kActions.size() + kDeliverOnly.size(), 357u - 225u);
  for (uint32_t id = 0x1C03; id <= 0x1D69; id++) {
    SCOPED_TRACE(id);
    const bool taken = DispatchListed(kDeliverOnly, id) || DispatchListed(kActions, id);
    EXPECT_EQ(mmi_NoteTaken(static_cast<uint16_t>(id)), taken);
    EXPECT_EQ(mmi_NoteDeliverOnly(static_cast<uint16_t>(id)), DispatchListed(kDeliverOnly, id));
  }
  EXPECT_FALSE(mmi_NoteTaken(0x1C00));
  EXPECT_FALSE(mmi_NoteTaken(0x1FFF));
}

// A full-size notification of every id: taken ids give non-zero (the
// result handlers with a message they take), the others 0 and no call.
TEST_F(NotificationDispatchTest, ResultOfEveryId) {
  for (uint32_t id = 0x1C03; id <= 0x1D69; id++) {
    SCOPED_TRACE(id);
    Reset();
    DispatchNote n(static_cast<uint16_t>(id), id == 0x1C13 ? 636 : 420);  // a call frame is longer
    if (id == 0x1C0B) n.Word(0, 1);             // kind 1
    if (id == 0x1C86) n.Byte(4, 1).Word(2, 1);  // trunking state 1
    if (id == 0x1CBD) n.Word(4, 3);             // code 3
    if (id == 0x1D65) n.Word(0, 1);             // cancel all
    if (id == 0x1C9E) n.Word(0, 44);            // an option kind that does nothing
    if (id == 0x1D19) n.Word(1, 1);             // a report result whose popup reads no codeplug text
    const bool taken = DispatchListed(kDeliverOnly, id) || DispatchListed(kActions, id);
    EXPECT_EQ(Dispatch(n) != 0, taken);
    if (!taken) {
      EXPECT_TRUE(calls_.empty());
    }
    if (DispatchListed(kDeliverOnly, id)) {
      char want[32];
      snprintf(want, sizeof want, "ui_EventDeliver 0x%04X", id);
      EXPECT_EQ(calls_, Calls{want});
    }
    // The two notes no module takes are logged.
    const bool untaken = id == 0x1C1C || id == 0x1D68;
    EXPECT_EQ(tk::LogCount(MMI_LOG_NOTE_UNTAKEN), untaken ? 1u : 0u);
    if (id == 0x1D5C) {
      // A new text's report opens the message view, which reads "From:"
      // (877) and the unknown sender's text (137): this fixture's codeplug
      // holds no texts, so exactly those two are logged missing.
      EXPECT_EQ(tk::LogCount(UI_LOG_TEXT_MISSING), 2u);
      EXPECT_EQ(tk::Logs().size(), 2u);
    } else if (!untaken) {
      EXPECT_TRUE(tk::Logs().empty());
    }
  }
}

TEST_F(NotificationDispatchTest, HandlerCases) {
  BuildChangedInstance(2, [](FcValue&) {});  // start of operation reads the clock setting
  struct Case {
    const char* name;
    DispatchNote note;
    void (*setup)();
    uint8_t taken;
    Calls calls;
    uint32_t mode = MMI_MODE_START_OPERATION;  // the engine mode after it
    bool holdReleased = false;                  // the engine's hold set became empty
  };
  const std::vector<Case> cases = {
      {"1C04 word 0 = 2", DispatchNote(0x1C04).Word(0, 2), nullptr, 1, {"ui_EventDeliver 0x1C04"}},
      {"1C04 word 0 = 0: activity lights the timed backlight",
       DispatchNote(0x1C04),
       [] {
         RunOnTask(TASK_UIMMI_ENGINE, [] {
           mmi_BacklightModeSet(MMI_BACKLIGHT_TIMED);  // stored: read back as the start mode
           mmi_BacklightInit();
           mmi_BacklightStart();
           mmi_BacklightApply(0);
         });
         ui_TestTaps()->log->clear();
       },
       1,
       {"ui_EventDeliver 0x1C04"}},
      {"1C0B kind 0", DispatchNote(0x1C0B), nullptr, 0, {}},
      {"1C0B kind 9", DispatchNote(0x1C0B).Word(0, 9), nullptr, 0, {}},
      {"1C0B kind 3: the head state keeps the activity", DispatchNote(0x1C0B).Word(0, 3).Word(2, 1), nullptr, 1, {}},
      {"1C1D service done", DispatchNote(0x1C1D).Byte(0, 1), nullptr, 1,
       {"mmi_IndicationEvent 1 76 0", "ui_EventDeliver 0x1C1D"}},
      {"1C1D service refused", DispatchNote(0x1C1D), nullptr, 1,
       {"mmi_IndicationEvent 1 77 0", "ui_EventDeliver 0x1C1D"}},
      {"1C80 refused", DispatchNote(0x1C80).Word(2, 1), nullptr, 1,
       {"mmi_IndicationEvent 1 6 0", "ui_ShowPopupText 78", "ui_EventDeliver 0x1C80"}},
      {"1C80 refused from port 1", DispatchNote(0x1C80).Word(2, 1).Raw(9, 1), nullptr, 1, {"ui_EventDeliver 0x1C80"}},
      {"1C80 refused, word 0 = 2", DispatchNote(0x1C80).Word(2, 1).Word(0, 2), nullptr, 1,
       {"ui_EventDeliver 0x1C80"}},
      {"1C0B kind 1 value 1",
       DispatchNote(0x1C0B).Word(0, 1).Word(2, 1),
       nullptr,
       1,
       // Mode 5 without a code goes on to normal operation (whose clock
       // sync is answered with 0x1D47).
       {"ui_StatusSlot5Show 0", "ui_EventDeliver 0x1C0B", "ui_EventDeliver 0x8032",
        "ui_EventDeliver 0x1D47"},
       MMI_MODE_OPERATION},
      {"1C0B kind 8 value 2",
       DispatchNote(0x1C0B).Word(0, 8).Word(2, 2),
       nullptr,
       1,
       {"ui_EventDeliver 0x1C0B"},
       MMI_MODE_START_OPERATION,
       true},
      {"1C29 byte 8 = 0", DispatchNote(0x1C29), nullptr, 1, {}},
      {"1C29 byte 8 = 1", DispatchNote(0x1C29).Byte(8, 1), nullptr, 1, {"ui_EventDeliver 0x1C29"}},
      {"1CBD code 1 with a head", DispatchNote(0x1CBD).Word(4, 1), nullptr, 1, {"ui_ShowPopupText 799"}},
      {"1CBD code 1 without a head", DispatchNote(0x1CBD, 420, kOtherNode).Word(4, 1), nullptr, 1, {}},
      {"1CBD code 7", DispatchNote(0x1CBD).Word(4, 7), nullptr, 0, {}},
      {"1CD7 outside class 1", DispatchNote(0x1CD7), nullptr, 1, {}},
      {"1CD7 in class 1",
       DispatchNote(0x1CD7),
       [] { mmi_HeadClassSet(1); },
       1,
       {"ui_EventDeliver 0x1CD7"}},
      {"1C86 byte 4 = 0", DispatchNote(0x1C86).Word(2, 1), nullptr, 0, {}},
      {"1C86 kind 1",
       DispatchNote(0x1C86).Byte(4, 1).Word(2, 1),
       nullptr,
       1,
       {"ui_EventDeliver 0x1C86", "mmi_IndicationEvent 0 4 0"}},
      {"1C86 kind 2",
       DispatchNote(0x1C86).Byte(4, 1).Word(2, 2),
       nullptr,
       1,
       {"ui_EventDeliver 0x1C86", "mmi_IndicationEvent 1 4 0"}},
      {"1C86 kind 2 shown before",
       DispatchNote(0x1C86).Byte(4, 3).Word(2, 2),
       [] { mmi_OnceFlag0Mark(); },
       3,
       {}},
      {"1C86 kind 3", DispatchNote(0x1C86).Byte(4, 1).Word(2, 3), nullptr, 1, {"mmi_IndicationEvent 0 140 0", "mmi_IndicationEvent 0 141 0", "ui_StatusIconUpdateThrottled 14"}},
      {"1C86 kind 4 without a head",
       DispatchNote(0x1C86, 420, kOtherNode).Byte(4, 1).Word(2, 4),
       nullptr,
       1,
       {"ui_StatusIconUpdateThrottled 14"}},
      {"1C86 kind 5", DispatchNote(0x1C86).Byte(4, 2).Word(2, 5), nullptr, 2, {"mmi_IndicationEvent 0 140 0", "mmi_IndicationEvent 0 141 0", "ui_StatusIconUpdateThrottled 14"}},
      {"1C86 kind 6", DispatchNote(0x1C86).Byte(4, 1).Word(2, 6), nullptr, 0, {}},
      {"1D65 0: ignored", DispatchNote(0x1D65), nullptr, 1, {}},
      {"1D65 14", DispatchNote(0x1D65).Word(0, 14), nullptr, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    mmi_EngineModeStore(MMI_MODE_START_OPERATION);
    hal_PlaceholdersClear();
    if (c.setup != nullptr) c.setup();
    EXPECT_EQ(Dispatch(c.note), c.taken);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(mmi_EngineMode(), c.mode);
  }
  // In head mode 6 a service result shows popup 76 and is not delivered.
  Reset();
  const uint32_t radioMode = mmi_HeadStateCurrent()->radioMode;
  mmi_HeadStateCurrent()->radioMode = 6;
  EXPECT_EQ(Dispatch(DispatchNote(0x1C1D).Byte(0, 1)), 1);
  EXPECT_EQ(calls_, (Calls{"mmi_IndicationEvent 1 76 0", "ui_ShowPopupText 76"}));
  mmi_HeadStateCurrent()->radioMode = radioMode;
  // The activity's backlight reaches this unit's display: level 2, limited
  // to the display's highest level 1.
  Reset();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_DisplayLightSet(0); });
  cases[1].setup();
  EXPECT_EQ(Dispatch(cases[1].note), 1);
  EXPECT_EQ(mmi_DisplayCurrentLevel(), 1);
}

TEST_F(NotificationDispatchTest, RepeatRequestMap) {
  // Notices 0..5 continuous: a request shows as the running notice.
  BuildChangedInstance(1, [](FcValue& v) {
    if (v.id == MMI_FIELD_NOTICE_CONTINUOUS) v.number = 1;
  });
  for (uint32_t w = 1; w <= 13; w++) {
    SCOPED_TRACE(w);
    Reset();
    const uint32_t index = w <= 7 ? w - 2 : w - 8;
    // Cancels (8..13, and 1 for all) find the notice running.
    if (w == 1 || w >= 8) RunOnTask(TASK_UIMMI_ENGINE, [=] { mmi_NoticeRequest(w == 1 ? 3 : index); });
    EXPECT_EQ(Dispatch(DispatchNote(0x1D65).Word(0, w)), 1);
    const NoticeRequest current = mmi_NoticeMachineView().current;
    if (w >= 2 && w <= 7) {
      EXPECT_EQ(current.kind, MMI_NOTICE_CONTINUOUS);
      EXPECT_EQ(current.id, index);
    } else {
      EXPECT_EQ(current.kind, MMI_NOTICE_NONE);
    }
  }
  EXPECT_TRUE(tk::Logs().empty());
  Reset();
  Dispatch(DispatchNote(0x1D65));
  EXPECT_EQ(tk::LogCount(MMI_LOG_REPEAT_ZERO), 1u);
}

TEST_F(NotificationDispatchTest, Notify1C29AnswersWith1C27) {
  DispatchNote n(0x1C29);
  n.Byte(0, 0x01).Byte(1, 0x02).Word(1, 0x0A0B0C0D).Byte(10, 0x03).Byte(11, 0x04).Word(4, 0x11223344).Byte(12, 0x55);
  EXPECT_EQ(Dispatch(n), 1);
  tk::RunFor(20);
  const std::vector<Heard> sent = HeardOf(TASK_PERS, 0x1C27);
  ASSERT_EQ(sent.size(), 1u);
  // e, c, d, a, b = 2, f
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{N,    0,    N,    0,    0x11, 0x22, 0x33, 0x44, 0x0A, 0x0B, 0x0C, 0x0D,
                                                0x03, 0x04, 0x01, 0x02, 0,    0,    0,    2,    0x55, 0,    0,    0}));
}

// 0x1D4C as the extension groups' G 6 S 2 sends it (the bytes
// ScpExtensionTest checks: kind 4, key 66 as a word at +16): the key id
// reaches the PERS request 0x1D21. Read as a half-word at +16 it was 0.
TEST_F(NotificationDispatchTest, DisplayTypeTakesTheSendersKeyWord) {
  DispatchNote n(0x1D4C, 20);
  n.Word(0, 4).Word(1, 66);
  EXPECT_EQ(Dispatch(n), 1);
  tk::RunFor(20);
  const std::vector<Heard> sent = HeardOf(TASK_PERS, 0x1D21);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_GE(sent[0].body.size(), 8u);
  EXPECT_EQ(sys_GetBe32(sent[0].body.data() + 4), 66u);
  DispatchNote shorter(0x1D4C, 18);
  shorter.Word(0, 4);
  EXPECT_EQ(Dispatch(shorter), 0) << "shorter than the value: not taken";
}

// A notification shorter than its action reads (say from another unit) is
// logged and not taken.
TEST_F(NotificationDispatchTest, ShortNotificationsAreRefused) {
  struct Case {
    uint16_t id;
    uint32_t size;
    uint8_t taken;
  };
  const Case cases[] = {
      {0x1C20, 100, 0}, {0x1C20, 395, 0}, {0x1C20, 396, 1}, {0x1C7F, 107, 0}, {0x1C7F, 108, 1},
      {0x1CAE, 201, 0}, {0x1C82, 181, 0}, {0x1C04, 15, 0},  {0x1C18, 11, 0},  {0x1C18, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << std::dec << c.size);
    Reset();
    EXPECT_EQ(Dispatch(DispatchNote(c.id, c.size)), c.taken);
    EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), c.taken == 0 ? 1u : 0u);
    if (c.taken == 0) {
      EXPECT_TRUE(calls_.empty());
    }
  }
}

// Through the engine's handler: only notifications for this unit's head
// reach the dispatch.
TEST_F(NotificationDispatchTest, EngineHandsOnNotificationsForItsHead) {
  sys_SendCopy(TASK_UIMMI_ENGINE, DispatchNote(0x1C18, 16, kOtherNode).m());
  tk::RunFor(20);
  EXPECT_TRUE(calls_.empty());
  sys_SendCopy(TASK_UIMMI_ENGINE, DispatchNote(0x1C18, 16).m());
  tk::RunFor(20);
  EXPECT_EQ(calls_, Calls{"ui_EventDeliver 0x1C18"});
}

// The request display: a request report (0x1CAA kind 0, word 2 = 0) shows
// it; a step of kind 2 or 13 keeps it, another puts it away; the end (kind 1,
// word 2 = 1) puts it away after the call end check (reason 3 quiet, 12 the
// reject and popup 539); 0x1CAE 0 shows, 3 cancels.
TEST_F(NotificationDispatchTest, RequestDisplaySteps) {
  const auto report = [](uint32_t kind, uint32_t word2, uint32_t word3) {
    return DispatchNote(0x1CAA).Word(1, kind).Word(2, word2).Word(3, word3);
  };
  struct Step {
    const char* name;
    DispatchNote note;
    bool shown;
    bool popup539;  // with the reject
  };
  const std::vector<Step> steps = {
      {"a step while none shows", report(0, 1, 2), false, false},
      {"shown", report(0, 0, 0), true, false},
      {"step of kind 2", report(0, 1, 2), true, false},
      {"step of kind 13", report(0, 1, 13), true, false},
      {"step of kind 5 puts it away", report(0, 1, 5), false, false},
      {"shown again", report(0, 0, 0), true, false},
      {"end of kind 3", report(1, 1, 3), false, false},
      {"all shown", DispatchNote(0x1CAE), true, false},
      {"end of kind 12", report(1, 1, 12), false, true},
      {"all shown again", DispatchNote(0x1CAE), true, false},
      {"cancelled", DispatchNote(0x1CAE).Word(0, 3), false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    calls_.clear();
    EXPECT_EQ(Dispatch(step.note), 1);
    EXPECT_EQ(mmi_RequestShown(), step.shown);
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ui_ShowPopupText 539"), step.popup539 ? 1 : 0);
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "mmi_IndicationEvent 1 6 0"), step.popup539 ? 1 : 0);  // the reject
  }
  EXPECT_TRUE(tk::Logs().empty());
}

// A call's end (0x1CAA kind 1, word 2 = 1) gives the feedback of its reason:
// the reject for 0, 1, 4, 5 and any reason but the quiet ones (2, 3, 8, 13).
TEST_F(NotificationDispatchTest, CallEndFeedbackByReason) {
  struct Case {
    uint32_t reason;
    bool reject;
  };
  const std::vector<Case> cases = {{0, true},  {1, true},   {4, true},  {5, true},   {2, false},
                                   {3, false}, {8, false},  {13, false}, {7, true},  {0xFFFFFFFF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    calls_.clear();
    EXPECT_EQ(Dispatch(DispatchNote(0x1CAA).Word(1, 1).Word(2, 1).Word(3, c.reason)), 1);
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "mmi_IndicationEvent 1 6 0"), c.reject ? 1 : 0);
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ui_ShowPopupText 539"), 0);
  }
}

// A request start (0x1CAB) goes to the screens as the head's call record,
// the alias notice 0x1C81: the same address, the text of +300 cut to 45
// characters, the party short and the alias id. One too short to hold them
// is logged, not sent.
TEST_F(NotificationDispatchTest, RequestStartIsForwardedAsAliasNotice) {
  DispatchNote start(0x1CAB, 394);
  const std::string text(50, 'x');
  start.bytes[300] = 50;
  std::copy(text.begin(), text.end(), start.bytes.begin() + 301);
  sys_PutBe16(start.bytes.data() + 348, 0x1234);
  sys_PutBe16(start.bytes.data() + 350, 0x0042);
  EXPECT_EQ(Dispatch(start), 1);
  tk::RunFor(20);
  const std::vector<Heard> sent = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CALL_SHOW);
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& b = sent[0].body;  // from byte 8
  ASSERT_EQ(b.size(), MMI_CALL_SHOW_SIZE - 8u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), std::vector<uint8_t>(start.bytes.begin() + 8, start.bytes.begin() + 12));
  EXPECT_EQ(sys_GetBe32(b.data() + 4), 0u);
  EXPECT_EQ(b[16 - 8], 45);
  EXPECT_EQ(std::string(b.begin() + 17 - 8, b.begin() + 17 - 8 + 45), std::string(45, 'x'));
  EXPECT_EQ(b[17 - 8 + 45], 0);
  EXPECT_EQ(sys_GetBe16(b.data() + 64 - 8), 0x1234);
  EXPECT_EQ(sys_GetBe16(b.data() + 66 - 8), 0x0042);
  EXPECT_TRUE(tk::Logs().empty());

  HeardList().clear();
  EXPECT_EQ(Dispatch(DispatchNote(0x1CAB, 351)), 1);
  tk::RunFor(20);
  EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CALL_SHOW).empty());
  EXPECT_EQ(tk::LogCount(MMI_LOG_REQUEST_SHORT), 1u);
}

// Head settings 5 and 6 (0x1C0B) set the engine's mode mask with value 1 and
// clear it with value 2; setting 5 sets the mode flag, 6 with value 1 clears it.
TEST_F(NotificationDispatchTest, HeadSettingsSetTheModeMask) {
  struct Row {
    uint32_t kind, value;
    uint32_t mask;
    bool flag;
  };
  for (const Row& r : std::vector<Row>{{5, 1, MMI_MODE_MASK_HEAD_SETTING, true},
                                       {6, 2, 0, true},
                                       {6, 1, MMI_MODE_MASK_HEAD_SETTING, false},
                                       {5, 2, 0, true}}) {
    SCOPED_TRACE(testing::Message() << r.kind << " " << r.value);
    EXPECT_EQ(Dispatch(DispatchNote(0x1C0B).Word(0, r.kind).Word(2, r.value)), 1);
    EXPECT_EQ(mmi_EngineModeMask(), r.mask);
    EXPECT_EQ(mmi_ModeFlag(), r.flag);
  }
}
