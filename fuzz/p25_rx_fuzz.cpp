// Fuzz target: the P25 receive handshake's DSP messages (23 start confirm,
// 24 block confirm, 25 receiver stopped) into a receive path started on the
// CP task, in the operating mode, hunt state and link values the input
// chooses.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/packet_data/pd_receive.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "trunking/trk_hunt_state.h"

namespace {

struct Setup {
  uint8_t mode;   // operating mode: 0, 3 or 6 (low 2 bits: 0, 1 -> 0; 2 -> 3; 3 -> 6)
  uint8_t hunt;   // 0..4
  uint8_t flags;  // bit 0 voice active, bit 1 call audio 2, bit 2 encryption hold, bit 3 a sequencer,
                  // bit 4 control-channel type 1 (the packet data link answers from the blocks it is given)
  bool done;
};
Setup g_setup;

uint8_t Sequencer(uint32_t, uint16_t what, uint16_t nac) { return static_cast<uint8_t>(what ^ nac); }

void Start(void*) {
  p25_RxTestReset();
  p25_LinkLogTapReset();
  p25_DecodersTestReset();
  pd_RxTestReset();
  const uint8_t f = g_setup.flags;
  trk_HuntTestSet(g_setup.hunt % 5, trk_GetCchType());
  trk_HuntTestSet(trk_GetHuntState(), (f & 0x10) != 0 ? 1 : 0);
  p25_TxSetSequencer((f & 0x08) != 0 ? Sequencer : nullptr);
  RadioSharedState* s = cp_SharedStateModify();
  const uint8_t m = g_setup.mode & 3;
  s->NetworkType = m < 2 ? 0 : m == 2 ? 3 : 6;
  s->LinkMode = 2;
  s->LinkFlag = f & 1;
  s->NetWord2 = (f & 2) != 0 ? 2 : 0;
  s->SiteFlag = (f >> 2) & 1;
  s->CallNac = 0xFFFF;
  p25_RxStart();
  g_setup.done = true;
}

}  // namespace

namespace {

// Input: three setup bytes (mode, hunt state, flags), then records: a kind
// byte k (k mod 4: 0 message 23 with the next 8 bytes, 1 message 24 with 20,
// 2 message 25, 3 a stop request), after which the machine runs 1 + (k >> 2)
// ms. The DSP model stays silent: only the input answers the handshake.
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("p25_rx", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
      g_setup = Setup{};
      g_setup.mode = byte();
      g_setup.hunt = byte();
      g_setup.flags = byte();
      board_DspP25RxSilent(true);
      cp_CpStateSet(3);  // the intake hands the receive messages on only here
      sys_PostCallNoArgs(TASK_CP, Start);
      tk::RunUntil([] { return g_setup.done; }, 1'000);
      while (at < size) {
        const uint8_t kind = byte();
        if (kind % 4 == 3) {
          sys_PostCallNoArgs(TASK_CP, [](void*) { p25_RxCancel(); });
        } else {
          const uint16_t id = kind % 4 == 0 ? 23 : kind % 4 == 1 ? 24 : 25;
          const uint16_t n = id == 23 ? 8 : id == 24 ? 20 : 2;
          uint8_t payload[20] = {};
          for (uint16_t i = 0; i < n; ++i) payload[i] = byte();
          board_DspInjectUnsolicited(id, payload, n);
        }
        tk::RunFor(1 + (kind >> 2));
      }
      tk::RunFor(50);
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("p25_rx", "messages", stop);
  }
}

}  // namespace

int kr_FuzzP25RxMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("p25_rx", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
