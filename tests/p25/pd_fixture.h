// The packet data link on a booted radio in the alternate CP state: endpoints
// registered on the CP task record what they are delivered and confirmed, the
// transmit session stand-in records the frames the link hands over (the test
// finishes each transmission), and the packet data peer builds what arrives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_keys_test.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_receive.h"
#include "p25/packet_data/pd_transmit.h"
#include "pers/status/dsp_requests.h"
#include "platform/testkit/pd_peer.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "tests/core/boot_resets.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/doubles/p25/tx_session_tap.h"

namespace pdt {

constexpr uint32_t kOwn = 0x001234;

struct Delivery {
  std::vector<uint8_t> bytes;
  uint32_t source;
  uint32_t llid;
  uint32_t key_ref;
};
struct Confirmation {
  std::vector<uint8_t> bytes;
  uint32_t status;
};
inline std::vector<Delivery> g_delivered;
inline std::vector<Confirmation> g_confirmed;

inline std::vector<uint8_t> Drain(ByteStream* s) {
  std::vector<uint8_t> out(sys_StreamAvailable(s));
  if (!out.empty()) (void)sys_StreamReadBytes(s, out.data(), static_cast<uint32_t>(out.size()));
  return out;
}
inline void OnReceive(ByteStream* d, uint32_t source, uint32_t llid, uint32_t key_ref) {
  g_delivered.push_back({Drain(d), source, llid, key_ref});
  pd_DatagramRelease(d, 0);
}
inline void OnConfirm(ByteStream* d, uint32_t status) {
  g_confirmed.push_back({Drain(d), status});
  sys_StreamFree(d);
}

inline std::vector<uint8_t> Counting(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

}  // namespace pdt

class PdLinkTest : public CpAudioTest {
 protected:
  // The session is the recording tap: the frames the link hands over are
  // read back from it.
  void SetUp() override {
    CpAudioTest::SetUp();
    p25_TxSessionTapSet(&session_tap::kRecording);
    Codeplug();
    Reset();
  }
  void TearDown() override {
    p25_TxSessionTapSet(nullptr);
    if (tk::LastFatal() == nullptr) {
      OnCp([] {
        pd_TxTestReset();
        pd_RxTestReset();
        p25_TxQueueTestReset();
        pd_ServiceReset();
        kmm_KeysTestEmptyRecords();
      });
    }
    CpAudioTest::TearDown();
  }
  void Reset() {
    seen_ = 0;
    pdt::g_delivered.clear();
    pdt::g_confirmed.clear();
    Cp([] {
      (void)cp_CpStateSet(3);
      pd_TxTestReset();
      pd_RxTestReset();
      pd_ServiceReset();
      pers_DspRequestsReset();
      kmm_KeysTestEmptyRecords();
      p25_LinkLogTapReset();
      ResetP25Link();
      session_tap::Reset();
      p25_TxQueueTestReset();
      p25_LayerReset();
      (void)p25_LinkEvent(P25_LEV_SELECT);
      RadioSharedState* s = cp_SharedStateModify();
      s->ChannelKind = P25_RX_DIGITAL;
      s->NetworkType = 0;
      s->OwnUnitId = pdt::kOwn;
      s->TxMfid = 0;
      s->TxTalkgroup = 5;
      s->DigitalCapable = 7;
      for (uint32_t sap : {0u, 6u, 4u}) (void)pd_ServiceRegister(sap, 0, TASK_CP, &pdt::OnConfirm, &pdt::OnReceive);
      (void)pd_ServiceRegister(32, 0x90, TASK_CP, &pdt::OnConfirm, &pdt::OnReceive);
      (void)pd_ServiceRegister(50, 0xD8, TASK_CP, &pdt::OnConfirm, &pdt::OnReceive);
      (void)pd_ServiceRegister(49, 0xD8, TASK_CP, &pdt::OnConfirm, &pdt::OnReceive);
    });
  }
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(20);
  }
  // Feeds a packet block by block as the receive path does; the answers.
  std::vector<PdRxAnswer> Feed(const tk::PdPeerFrame& f, std::vector<size_t> bad_blocks = {}) {
    std::vector<PdRxAnswer> answers;
    const DspP25RxFrame frame = tk::PdPeerRxFrame(f, std::move(bad_blocks));
    Cp([&] {
      for (size_t i = 0; i < frame.blocks.size(); ++i) {
        const std::array<uint16_t, 18> u = tk::PdPeerUnits(frame.blocks[i].bytes, 18);
        answers.push_back(pd_RxBlock(u.data(), i == 0 ? 1 : 0));
      }
    });
    return answers;
  }
  // The packets handed to the link since the last call, decoded.
  std::vector<tk::PdPeerFrame> Sent() {
    std::vector<tk::PdPeerFrame> out;
    OnCp([&] {
      auto& sessions = session_tap::Recorded().sessions;
      for (size_t i = seen_; i < sessions.size(); ++i) {
        if (sessions[i].type_code != 6 && sessions[i].type_code != 7) continue;
        const auto* f = static_cast<const PdLinkFrame*>(sessions[i].item);
        out.push_back(tk::PdPeerFrameOf(f->header, f->blocks, f->block_bytes, f->frame_class == 6));
      }
      seen_ = sessions.size();
    });
    return out;
  }
  // The session's end of the transmission on the link: sent (0) or failed.
  void Finish(uint32_t status) {
    Cp([=] {
      p25_TxQueueStarted();
      (void)p25_LinkEvent(P25_LEV_TX_ENDED);
      p25_TxQueueComplete(status);
      p25_TxQueueEnded();
    });
  }
  // Sends every packet the link takes until none is left; their frames.
  std::vector<tk::PdPeerFrame> SendAll(uint32_t limit = 20) {
    std::vector<tk::PdPeerFrame> all;
    for (uint32_t i = 0; i < limit; ++i) {
      std::vector<tk::PdPeerFrame> now = Sent();
      if (now.empty()) break;
      all.insert(all.end(), now.begin(), now.end());
      Finish(0);
    }
    return all;
  }
  // A datagram handed to the link as the endpoint registry's 0x1065 does.
  void Send(const std::vector<uint8_t>& bytes, uint32_t sap, uint32_t mode, uint32_t dest = 0, uint32_t key_ref = 0,
            uint16_t preamble_ms = 0, uint32_t mfid = 0) {
    Cp([&] { SendOnCp(bytes, sap, mode, dest, key_ref, preamble_ms, mfid); });
  }
  // The same on the CP task, without letting the machine run.
  static void SendOnCp(const std::vector<uint8_t>& bytes, uint32_t sap, uint32_t mode, uint32_t dest = 0,
                       uint32_t key_ref = 0, uint16_t preamble_ms = 0, uint32_t mfid = 0) {
    auto* buf = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(bytes.size()) + 1));
    if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
    ByteStream* d = sys_StreamNewReader(buf, static_cast<uint32_t>(bytes.size()), 0);
    alignas(TaskMessage) uint8_t m[PD_SEND_BYTES] = {};
    *reinterpret_cast<TaskMessage*>(m) = {PD_SEND_BYTES, PD_MSG_SEND, MSG_KIND_PLAIN};
    pd_SendPut(m, {sap, mfid, pd_DatagramHandleOpen(d), dest, key_ref, mode, preamble_ms});
    pd_TxSendRequest(reinterpret_cast<TaskMessage*>(m));
  }
  PdRxView Rx() {
    PdRxView v{};
    OnCp([&] { v = pd_RxView(); });
    return v;
  }
  PdTxView Tx() {
    PdTxView v{};
    OnCp([&] { v = pd_TxView(); });
    return v;
  }

 private:
  size_t seen_ = 0;
};
