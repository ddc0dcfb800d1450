// The call display end to end on a radio started into PERS mode 2 with the
// engine's start run (head kind 1 in the engine's head record): a class-1
// frame posted by the call services and an indication {1, 5, 0} posted
// through the PERS task reach the engine task and its dispatch; the state
// goes 0 -> 1 -> 0 and the call's backlight hold is taken and released.
// With radio enable state 1, a channel status 0x1C84 after the head kind
// changed from 2 to 0 shows the "Invalid chan" popup once.
//
// The notifications reach the engine task through the PERS hub's copy of
// every 0x1C00-class message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "calls/indications.h"
#include "mmi/engine/startup_modes.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "pers/services/pers_channel_info.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/mmi/call_fixture.h"
#include "tests/mmi/mode2_radio_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

class CallDisplayEndToEndTest : public Mode2RadioTest {
 protected:
  void SetUp() override {
    Mode2RadioTest::SetUp();
    RegisterLocalHead();
    SetHeadKind(0, 1);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      HeardList().push_back({TASK_PERS, id, kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
    });
  }
  static size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

TEST_F(CallDisplayEndToEndTest, FrameAndEndingIndication) {
  EXPECT_EQ(mmi_CallDisplayState(), 0u);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_BacklightStart(); });
  RunOnTask(TASK_PERS, [] {
    CallMessageFrame frame{};
    call_FramePut32(&frame, 32, 1);    // class 1
    call_FramePut32(&frame, 16, 3);    // an announced call type
    call_FramePut16(&frame, 604, 12);  // the channel: a record in use
    call_FramePut32(&frame, CALL_FRAME_SERVICE_TYPE, 1);
    call_SendCallFrame(&frame);
  });
  ASSERT_EQ(tk::RunUntil([] { return mmi_CallDisplayState() == 1; }, 500), KERN_RUN_CONDITION);
  EXPECT_TRUE(mmi_CallHoldTaken());
  EXPECT_EQ(mmi_BacklightStateGet()->holdCount, 1u);
  EXPECT_EQ(Count(ui_TestTaps()->calls, "ui_EventDeliver 0x1C13"), 1u);
  EXPECT_EQ(mmi_NoticeMachineView().state, MMI_NOTICE_SUSPENDED);

  RunOnTask(TASK_PERS, [] {
    const IndicationRecord end{1, 5, 0};
    call_PostIndication(&end, 0, 0);
  });
  ASSERT_EQ(tk::RunUntil([] { return mmi_CallDisplayState() == 0; }, 500), KERN_RUN_CONDITION);
  tk::RunFor(100);
  EXPECT_FALSE(mmi_CallHoldTaken());
  EXPECT_EQ(mmi_BacklightStateGet()->holdCount, 0u);
  EXPECT_EQ(mmi_NoticeMachineView().state, MMI_NOTICE_RESUME_WAIT);
  // Both came as the hub's copies: addressed to the local node's engine port.
  for (const uint16_t id : {CALL_MSG_CALL_FRAME, CALL_MSG_INDICATION}) {
    const std::vector<Heard> at_engine = HeardOf(TASK_UIMMI_ENGINE, id);
    ASSERT_EQ(at_engine.size(), 1u) << id;
    EXPECT_EQ(at_engine[0].body[2], sys_LocalNodeId()) << id;
    EXPECT_EQ(at_engine[0].body[3], PERS_ENGINE_PORT) << id;
  }
  // The alert rule's 0x1C14 {0} names call id 0 of this head: both records free.
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, CALL_MSG_ALERT_TAKEN).size(), 1u);
  EXPECT_EQ(mmi_CallHandle(), MMI_CALL_HANDLE_FREE);
  EXPECT_EQ(sys_GetBe16(mmi_CallRecordOf(1) + 604), MMI_CALL_HANDLE_FREE);
}

TEST_F(CallDisplayEndToEndTest, InvalidChannelOnceAfterTheHeadKindChange) {
  CurrentHeadRecord().settingMode = 1;
  mmi_HeadClassSet(2);
  // Each channel status posted to the PERS task reaches the engine as the
  // hub's copy, addressed to the local node's engine port; its radio mode
  // (word 16) 2 gives the head kind 2 (the start kind is 2), 0 kind 0.
  const auto status = [](uint32_t kind) {
    static uint32_t mode;
    mode = kind == 2 ? 2 : 0;
    RunOnTask(TASK_PERS, [] { pers_PostChannelStatus(12, mode, 0, 0, 0, 0, 1); });
    tk::RunFor(50);
    EXPECT_EQ(mmi_HeadKind(0), kind);
  };
  status(2);
  status(0);
  status(0);
  EXPECT_EQ(Count(ui_TestTaps()->calls, "ui_ShowPopupWithArgs 147 1 544 [Invalid chan||]"), 1u);
  EXPECT_TRUE(mmi_InvalidChannelShown());
  const std::vector<Heard> copies = HeardOf(TASK_UIMMI_ENGINE, PERS_MSG_CHANNEL_STATUS);
  ASSERT_GE(copies.size(), 3u);
  EXPECT_EQ(copies.back().body[2], sys_LocalNodeId());
  EXPECT_EQ(copies.back().body[3], PERS_ENGINE_PORT);
}

}  // namespace
