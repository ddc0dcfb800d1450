// A started radio on the factory codeplug stays up on what the air and the
// PERS task's requests bring it: a tone symbol without a signalling session,
// and a session command (CP message 0x1804) on a network type whose channel
// mode has no handler for it, which gets the least answer, a refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/task.h"
#include "cp/core/shared_state.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/seq_tone_decoder.h"
#include "tests/cp/channel_fixture.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

class StartedRadioStops : public StartedRadioTest {
 protected:
  void SetUp() override {
    StartedRadioTest::SetUp();
    chan::g_pers.clear();
    pers_MessageTap(chan::PersSink);
  }
  static std::vector<std::vector<uint8_t>> Bodies(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const chan::PersSeen& p : chan::g_pers)
      if (p.id == id) out.push_back(p.body);
    return out;
  }
};

// Regression: a tone symbol (DSP message 10) with no analog signalling
// session open met the decoder's missing buffers and stopped the radio. A
// tone on the channel is enough; each symbol is logged and dropped.
TEST_F(StartedRadioStops, ToneSymbolWithoutSignallingSessionIsDropped) {
  SelectChannelZero();
  tk::ClearLogs();
  for (uint8_t symbol : {0, 1, 0xFF}) {
    const uint8_t value[2] = {0, symbol};
    board_DspInjectUnsolicited(10, value, 2);
    tk::RunFor(20);
  }
  const uint8_t none[2] = {0, 0};
  board_DspInjectUnsolicited(11, none, 2);  // the tone's end
  tk::RunFor(100);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(tk::LogCount(SEQ_LOG_NO_BUFFERS), 3u);
}

// Regression: a session command on a network type whose channel mode has no
// handler for it was never answered (the PERS request gate then stops the
// radio at 3500 ms), or stopped the radio at once when no mode took channel
// events. Types 0 and 3 (no mode takes it on analog channel 0) answer once
// with the refusal 0x0C0A {slot, 0, u32 0x100}; the others take the
// conventional route, which keys the channel, answers 0x0C0B {slot} once on
// the air and, after the command's stop record 0x1806, 0x0C09 {slot}.
// Nothing else follows.
TEST_F(StartedRadioStops, SessionCommandWithoutHandlerIsAnsweredOnce) {
  SelectChannelZero();
  uint32_t refusal = 0x100;
  uint8_t flags[4];
  std::memcpy(flags, &refusal, 4);  // host order, as the PERS task reads it
  const std::vector<uint8_t> refused = {3, 0, 0, 0, flags[0], flags[1], flags[2], flags[3]};
  const std::vector<uint8_t> slot = {3, 0, 0, 0};
  using Bodies_ = std::vector<std::vector<uint8_t>>;
  for (uint32_t type = 0; type <= 6; ++type) {
    SCOPED_TRACE(type);
    RunOnTask(TASK_CP, [type] {
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = type;
      s->DigitalActive = 0;
    });
    chan::g_pers.clear();
    // {u32 command value 7, slot 3, flags bit 4}, as the PERS task builds it.
    struct {
      TaskMessage head;
      uint8_t body[8];
    } m = {{16, 0x1804, MSG_KIND_PLAIN}, {0, 0, 0, 7, 3, 0x10, 0, 0}};
    sys_SendCopy(TASK_CP, &m.head);
    tk::RunFor(500);
    const bool keyed = type != 0 && type != 3;
    if (keyed) {
      m.head.id = 0x1806;  // a refused command's slot is free: no stop follows it
      sys_SendCopy(TASK_CP, &m.head);
    }
    tk::RunFor(3100);
    EXPECT_EQ(tk::LastFatal(), nullptr);
    EXPECT_EQ(Bodies(0x0C0A), keyed ? Bodies_{} : Bodies_{refused});
    // On the air at most once (a keying still on its way when the stop
    // comes ends without it), then ended once.
    const Bodies_ on_air = Bodies(0x0C0B);
    EXPECT_TRUE(on_air.empty() || (keyed && on_air == Bodies_{slot}));
    EXPECT_EQ(Bodies(0x0C09), keyed ? Bodies_{slot} : Bodies_{});
  }
}

}  // namespace
