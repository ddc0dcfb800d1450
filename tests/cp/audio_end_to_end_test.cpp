// A started radio plays a tone through the arbiter: the playback's request
// switches unit 0 on, its report marks the status slot's unit bit pending,
// the status side acknowledges it, unit 0 counts as on, the arbiter grants
// and the tone plays; on release unit 0 reports off.
#include "core/bitfield.h"
#include "cp/core/cp_task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/status_slots.h"
#include "radio_hw/audio_services.h"
#include "tests/cp/audio_fixture.h"
#include "tests/doubles/cp/audio_unit_report_tap.h"

namespace {

std::vector<uint32_t> g_done;
void Done(const uint32_t* status) { g_done.push_back(*status); }

class AudioEndToEnd : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_done.clear();
    g_audio_reports.clear();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    cp_AudioUnitReportTap(RecordReport);
  }
  void TearDown() override {
    cp_AudioUnitReportTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    tk::MachineTest::TearDown();
  }
};

TEST_F(AudioEndToEnd, ToneRequestRunsThroughUnitZeroAndItsAcknowledgement) {
  ASSERT_EQ(cp_CpStateGet(), 2u);
  ASSERT_EQ(cp_AudioNodeCount(), 1u) << "the local node registered at start-up";
  static const ToneStep tone[] = {{0xFFFF, 16, 1000, 1000, 10, 0}};
  static AudioRequest r{};
  r.kind = AUD_KIND_TONES;
  r.callback = Done;
  r.param.tones = tone;
  r.flags = 1;
  static uint32_t queued = 99;
  sys_PostCallNoArgs(TASK_CP, [](void*) { queued = ioapas_QueueAudioRequests(1, &r); });
  tk::RunFor(2);
  ASSERT_EQ(queued, uint32_t{AUD_QUEUE_OK});
  EXPECT_EQ(cp_AudioArbiterView().request, 1u << CP_AUDIO_USER_PLAYBACK);
  ASSERT_EQ(tk::RunUntil([] { return cp_AudioUnitIsOn(0); }, 100), KERN_RUN_CONDITION)
      << "acknowledged well before the 600 ms time-out";
  ASSERT_EQ(tk::RunUntil([] { return !g_done.empty(); }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_done, (std::vector<uint32_t>{0}));
  ASSERT_EQ(tk::RunUntil([] { return cp_AudioArbiterView().request == 0; }, 1'000), KERN_RUN_CONDITION);
  tk::RunFor(20);
  ASSERT_EQ(g_audio_reports.size(), 2u);
  EXPECT_EQ(sys_GetBe32(&g_audio_reports[0][12]), 0u);
  EXPECT_EQ(g_audio_reports[0][16], 1u);
  EXPECT_EQ(g_audio_reports[0][17], 1u);
  EXPECT_EQ(g_audio_reports[1][16], 0u);
  EXPECT_EQ(cp_AudioUnitView(0).state, uint32_t{CP_UNIT_OFF});
  EXPECT_EQ(pers_StatusSlotView(0).bits, 0u);
}

}  // namespace
