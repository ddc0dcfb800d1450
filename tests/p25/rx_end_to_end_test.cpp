// A radio in the alternate CP state on the factory codeplug selects the P25
// channel (zone-channel entry 1, network type 0): the link takes the channel
// and starts reception, and a voice call played by the DSP model's script
// passes through the receive path to the shared state, the link upcall and
// the audio path.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/p25_frames.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/p25/rx_fixture.h"
#include "tests/storage/codeplug_build.h"

using namespace tk;

namespace {

class RxEndToEnd : public AlternateStateTest {};

TEST_F(RxEndToEnd, VoiceCallOnTheFactoryP25Channel) {
  ASSERT_EQ(cp_CpStateGet(), 3u);
  board_DspClearLogs();
  SelectP25Channel();
  // Mode 0 (conventional) then mode 1 (the link) on top of it.
  EXPECT_EQ(cp_GetActiveChannelMode(), 1u);
  // Reception starts before the modem configuration; the digital variant
  // goes out twice (modem configuration, receive mode 2).
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> link_cmds;
  for (const DspLoggedCommand& c : board_DspCommands())
    if ((c.opcode == 99 || c.opcode == 123) && c.items.size() == 1) link_cmds.push_back({c.opcode, c.items[0].data});
  ASSERT_EQ(link_cmds.size(), 3u);
  EXPECT_EQ(link_cmds[0].first, 99);
  EXPECT_EQ(link_cmds[0].second, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(link_cmds[i].first, 123);
    EXPECT_EQ(link_cmds[i].second, (std::vector<uint8_t>{0, 0}));  // the factory digital variant 0
  }

  // The call: header, four LDU1/LDU2 pairs, terminator with link control.
  rx::g_upcalls.clear();
  RunOnTask(TASK_CP, [] {
    (void)cp_SetLinkUpcall(rx::Recorder);
    p25_RxViewClearPaths();
  });
  board_DspClearLogs();
  const P25Mi mi = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  const P25Lc lc = {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0xA0, 0xB0};
  std::vector<DspP25RxFrame> call = {P25Frame(P25_DUID_HDU, 0x293, {P25HduBlock(mi, 0, 0x80, 0x4321, 0x1234)})};
  for (int i = 0; i < 4; ++i) {
    call.push_back(P25Frame(P25_DUID_LDU1, 0x293, {P25Ldu1Block(lc, 0)}));
    call.push_back(P25Frame(P25_DUID_LDU2, 0x293, {P25Ldu2Block(mi, 0x80, 0x4321, 0)}));
  }
  call.push_back(P25Frame(P25_DUID_TDULC, 0x293, {P25TdulcBlock(lc, 0)}));
  board_DspP25RxScript(call);
  tk::RunFor(100);

  // Each frame: its start confirm, one block request of its type, the next
  // start; the last start finds a quiet channel.
  std::vector<int> handshake;
  for (const DspLoggedCommand& c : board_DspCommands()) {
    if (c.items.size() != 1) continue;
    if (c.opcode == 99) handshake.push_back(-1);
    if (c.opcode == 100) handshake.push_back(c.items[0].data[2] << 8 | c.items[0].data[3]);
  }
  EXPECT_EQ(handshake, (std::vector<int>{0, -1, 1, -1, 2, -1, 1, -1, 2, -1, 1, -1, 2, -1, 1, -1, 2, -1, 3, -1}));
  EXPECT_EQ(board_DspP25RxFramesLeft(), 0u);

  RadioSharedState s{};
  std::vector<uint32_t> paths;
  RunOnTask(TASK_CP, [&] {
    s = *cp_SharedStateGet();
    const P25RxView v = p25_RxView();
    paths.assign(v.path_requests, v.path_requests + std::min(v.path_request_count, P25_RX_VIEW_PATHS));
  });
  EXPECT_EQ(s.RxTalkgroup, 0x1234);
  EXPECT_EQ(s.RxAlgorithmId, 0x80);
  EXPECT_EQ(s.RxKeyId, 0x4321);
  EXPECT_EQ(s.RxMessageIndicator[0], 0x1122);
  EXPECT_EQ(s.RxMessageIndicator[3], 0x7788);
  EXPECT_EQ(s.RxSourceUnit, 0x00A0B0u);
  EXPECT_EQ(s.CallNac, 0x293);
  EXPECT_EQ(s.LinkMode, 2u);

  // Upcalls in order, frame notes (kind 6) aside: the P25 signal, the
  // header's 9 and event 73, per pair the link control (4, 0) and the
  // encryption sync's 9 and event 74, the terminator's 10.
  std::vector<uint32_t> kinds;
  std::vector<uint32_t> events;
  size_t notes = 0;
  for (const rx::Upcall& u : rx::g_upcalls) {
    if (u.kind == 6) {
      ++notes;
      EXPECT_EQ(u.note.nac, 0x293);
      EXPECT_EQ(u.bytes.size(), 18u);
      continue;
    }
    if (u.kind == 2) continue;  // the receive mode report of the signal event
    kinds.push_back(u.kind);
    if (u.kind == 1 || u.kind == 4 || u.kind == 9 || u.kind == 10) {
      EXPECT_EQ(u.datum, u.kind == 1 ? 2u : 0u);
    }
    if (u.kind == 5) events.push_back(u.event_id);
  }
  // Each link-control word is a group voice user (event 0x43, reported
  // before the frame's kind 4); the terminator's word changes the call.
  std::vector<uint32_t> want = {1, 9, 5};
  for (int i = 0; i < 4; ++i) want.insert(want.end(), {5, 4, 9, 5});
  want.insert(want.end(), {10, 4, 5});
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(events, (std::vector<uint32_t>{73, 0x43, 74, 0x43, 74, 0x43, 74, 0x43, 74, 0x43}));
  EXPECT_EQ(notes, 10u);

  // The audio path: the call is on the channel's own NAC, so every frame
  // delivers its output; each voice block holds the path on (14) from the
  // header block on, the terminator's block lets it go (15).
  std::vector<uint32_t> want_paths(9, PATH_LINK_HOLD_ON);
  want_paths.push_back(PATH_LINK_HOLD_OFF);
  EXPECT_EQ(paths, want_paths);
}

}  // namespace
