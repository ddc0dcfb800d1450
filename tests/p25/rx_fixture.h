// A radio booted with the CP task in its alternate state and the DSP model
// answering the receive handshake from its script; the P25 receive path and
// its stand-ins fresh, the link upcall recorded (records resolved while the
// upcall runs), and the DSP's receive commands read back from the model's log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_receive.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/p25_frames.h"
#include "serial_cmd/scp_alt_session.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "tests/p25/cp_task_access.h"
#include "tests/trunking/hunt_tap.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_event.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_quality.h"

namespace rx {

struct Upcall {
  uint32_t kind;
  uint32_t datum;
  uint32_t event_id;           // kind 5
  std::vector<uint8_t> bytes;  // kind 5: the event from its raw block on; kind 6: the note's block
  P25FrameNote note;           // kind 6 (data pointer not kept)
};
inline std::vector<Upcall> g_upcalls;
inline void Recorder(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 1) return;
  Upcall u{kind, datum, 0, {}, {}};
  if (kind == 5) {
    const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
    if (e != nullptr) {
      u.event_id = trk_EventId(e);
      u.bytes.assign(e->bytes + TRK_EV_RAW, e->bytes + sizeof e->bytes);
    }
  } else if (kind == 6) {
    const auto* n = static_cast<const P25FrameNote*>(p25_LinkReportRecord(datum));
    if (n != nullptr) {
      u.note = *n;
      if (n->data != nullptr) u.bytes.assign(n->data, n->data + n->length);
      u.note.data = nullptr;
    }
  }
  g_upcalls.push_back(std::move(u));
}
// Control channel message slots the receive path gave the quality window
// (good 1 received, 0 lost), read from the window (fewer than its size).
inline uint32_t TrkMessageResults(uint32_t good) {
  const TrkQualityView v = trk_QualityView();
  return good != 0 ? static_cast<uint32_t>(v.index - v.lost) : v.lost;
}

inline size_t UpcallCount(uint32_t kind) {
  size_t n = 0;
  for (const Upcall& u : g_upcalls) n += u.kind == kind ? 1 : 0;
  return n;
}

// A receive command the DSP model logged: opcode and its one block.
struct Cmd {
  uint16_t opcode;
  std::vector<uint8_t> bytes;
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(bytes.at(at) << 8 | bytes.at(at + 1)); }
};

}  // namespace rx

class RxPathTest : public tk::MachineTest, public CpTaskAccess {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    OnCp([] {
      (void)cp_CpStateSet(3);
      p25_RxTestReset();
      p25_LinkLogTapReset();
      p25_DecodersTestReset();
      trk_EnableControlWindow(1);
      trk_HuntTestSet(trk_GetHuntState(), 0);
      HuntTapInto(HuntTapCalls());
      HuntTapCalls().calls.clear();
      trk_CountersEnable();
      session_tap::Reset();
      scp_AltSessionTestSet(false);
      p25_TxSetSequencer(nullptr);
      (void)cp_SetLinkUpcall(rx::Recorder);
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 0;
      s->LinkMode = 2;  // a P25 signal: frame starts send no signal event
      s->CallNac = 0xFFFF;
      s->RxAlgorithmId = 0xFFFF;
      s->NetWord2 = 2;  // call audio: output delivered
    });
    rx::g_upcalls.clear();
    board_DspP25RxSilent(true);
    board_DspClearLogs();
    tk::ClearLogs();
  }
  void TearDown() override {
    scp_AltSessionTestSet(false);
    tk::MachineTest::TearDown();
  }

 public:
  // The receive commands (99, 100, 101) since the last call.
  std::vector<rx::Cmd> Commands() {
    std::vector<rx::Cmd> out;
    for (const DspLoggedCommand& c : board_DspCommands())
      if ((c.opcode == 99 || c.opcode == 100 || c.opcode == 101) && c.items.size() == 1)
        out.push_back({c.opcode, c.items[0].data});
    board_DspClearLogs();
    return out;
  }
  std::vector<uint16_t> Opcodes() {
    std::vector<uint16_t> out;
    for (const rx::Cmd& c : Commands()) out.push_back(c.opcode);
    return out;
  }
  // The block types of the block requests since the last call (a 99 as -1).
  std::vector<int> Requests() {
    std::vector<int> out;
    for (const rx::Cmd& c : Commands()) {
      if (c.opcode == 100) out.push_back(c.Word(2));
      if (c.opcode == 99) out.push_back(-1);
    }
    return out;
  }
  std::vector<uint32_t> Paths() {
    std::vector<uint32_t> out;
    OnCp([&] {
      const P25RxView v = p25_RxView();
      for (uint32_t i = 0; i < v.path_request_count && i < P25_RX_VIEW_PATHS; ++i) out.push_back(v.path_requests[i]);
      p25_RxViewClearPaths();
    });
    return out;
  }
  // The hunt controller's lost inputs since the last clear.
  uint32_t Losses() {
    uint32_t n = 0;
    OnCp([&n] {
      for (const std::string& c : HuntTapCalls().calls) n += c == "trk_HuntControlChannelLost" ? 1 : 0;
    });
    return n;
  }
  P25RxState State() {
    P25RxState s = P25_RX_IDLE;
    OnCp([&] { s = p25_RxStateGet(); });
    return s;
  }
  void Start() {
    OnCp([] { p25_RxStart(); });
  }
  // Start confirm of a frame, handed to the receive path as the DSP intake does.
  void Confirm(uint16_t duid, uint16_t word, uint16_t result = 0, uint16_t handle = 1) {
    const uint8_t r[8] = {static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle),
                          static_cast<uint8_t>(result >> 8), static_cast<uint8_t>(result),
                          static_cast<uint8_t>(word >> 8),   static_cast<uint8_t>(word),
                          static_cast<uint8_t>(duid >> 8),   static_cast<uint8_t>(duid)};
    OnCp([&] { p25_RxStartConfirm(r); });
  }
  void Block(const DspP25RxBlock& b) {
    uint8_t r[20] = {static_cast<uint8_t>(b.result >> 8), static_cast<uint8_t>(b.result)};
    std::memcpy(r + 2, b.bytes, 18);
    OnCp([&] { p25_RxBlockConfirm(r); });
  }
  void Stopped() {
    const uint8_t r[2] = {0, 0};
    OnCp([&] { p25_RxStopped(r); });
  }
  // The handshake waiting for a start confirm, nothing logged yet.
  void Starting() {
    OnCp([] { p25_RxTestSetState(P25_RX_STARTING, 0); });
  }
  void Script(const std::vector<DspP25RxFrame>& frames) { board_DspP25RxScript(frames); }
};
