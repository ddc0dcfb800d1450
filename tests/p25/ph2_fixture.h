// A radio booted into the CP task's alternate state (trunking's start-up has
// registered channel mode 2), the Phase 2 link fresh, its upcalls (context
// 2) and the PERS task's messages recorded, and the DSP's Phase 2 commands
// read back from the model's log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "p25/link/rx_path.h"
#include "p25/phase2/ph2_blocks.h"
#include "p25/phase2/ph2_link.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/p25_ph2_frames.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/p25/cp_task_access.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_event.h"

namespace ph2 {

struct Up {
  uint32_t kind;
  uint32_t datum;
  uint32_t event_id;     // kind 5
  TrkEvent ev;           // kind 5
  P25Ph2BlockNote note;  // kind 6 (bytes pointer not kept)
  std::vector<uint8_t> block;
};
inline std::vector<Up> g_up;
inline int g_decide = -1;  // the answer given to a kind-7 upcall; -1 none

inline void Recorder(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 2) return;
  Up u{kind, datum, 0, {}, {}, {}};
  if (kind == P25_PH2_UP_EVENT) {
    const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
    if (e != nullptr) {
      u.ev = *e;
      u.event_id = trk_EventId(e);
    }
  } else if (kind == P25_PH2_UP_BLOCK) {
    const auto* n = static_cast<const P25Ph2BlockNote*>(p25_LinkReportRecord(datum));
    if (n != nullptr) {
      u.note = *n;
      u.block.assign(n->bytes, n->bytes + 24);
      u.note.bytes = nullptr;
    }
  }
  g_up.push_back(u);
  if (kind == P25_PH2_UP_DECIDE && g_decide >= 0) {
    const auto* d = static_cast<const P25Ph2Decision*>(p25_LinkReportRecord(datum));
    if (d != nullptr) d->decide(static_cast<uint32_t>(g_decide));
  }
}
inline std::vector<uint32_t> Kinds() {
  std::vector<uint32_t> out;
  for (const Up& u : g_up) out.push_back(u.kind);
  return out;
}
inline std::vector<uint32_t> EventIds() {
  std::vector<uint32_t> out;
  for (const Up& u : g_up)
    if (u.kind == P25_PH2_UP_EVENT) out.push_back(u.event_id);
  return out;
}

struct Pers {
  uint16_t id;
  std::vector<uint8_t> body;
};
inline std::vector<Pers> g_pers;
inline void PersSink(uint16_t id, const uint8_t* body, uint32_t size) { g_pers.push_back({id, {body, body + size}}); }
inline std::vector<uint16_t> PersIds() {
  std::vector<uint16_t> out;
  for (const Pers& p : g_pers) out.push_back(p.id);
  return out;
}
inline const Pers* PersOf(uint16_t id) {
  for (const Pers& p : g_pers)
    if (p.id == id) return &p;
  return nullptr;
}
inline uint32_t HostU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A Phase 2 command the DSP model logged: opcode and its items.
struct Cmd {
  uint16_t opcode;
  std::vector<std::vector<uint8_t>> items;
  uint16_t Word(size_t item) const { return static_cast<uint16_t>(items.at(item).at(0) << 8 | items.at(item).at(1)); }
};

}  // namespace ph2

class Ph2Test : public tk::MachineTest, public CpTaskAccess {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, true);
    pers_MessageTap(ph2::PersSink);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    OnCp([] {
      p25_Ph2TestReset();
      (void)cp_SetLinkUpcall(ph2::Recorder);
      RadioSharedState* s = cp_SharedStateModify();
      s->OwnUnitId = 0x00A1B2C3;
      s->TxTalkgroup = 0x1234;
      s->TxCallType = 1;
      s->ChannelWord = 0x2A5;
      s->NetWord3 = 3;
    });
    Clear();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    ph2::g_decide = -1;
    tk::MachineTest::TearDown();
  }

 public:
  void Clear() {
    ph2::g_up.clear();
    ph2::g_pers.clear();
    board_DspClearLogs();
    tk::ClearLogs();
  }
  P25Ph2View View() {
    P25Ph2View v{};
    OnCp([&] { v = p25_Ph2View(); });
    return v;
  }
  // The Phase 2 commands (133-141) since the last call.
  std::vector<ph2::Cmd> Commands() {
    std::vector<ph2::Cmd> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode < 133 || c.opcode > 141) continue;
      ph2::Cmd k{c.opcode, {}};
      for (const auto& it : c.items) k.items.push_back(it.data);
      out.push_back(k);
    }
    board_DspClearLogs();
    return out;
  }
  std::vector<uint16_t> Opcodes() {
    std::vector<uint16_t> out;
    for (const ph2::Cmd& c : Commands()) out.push_back(c.opcode);
    return out;
  }
  // A DSP message's decoded record handed to the link as the intake does.
  void Dsp(uint32_t id, std::vector<uint8_t> record) {
    record.resize(40, 0);
    OnCp([&] { p25_Ph2OnDspMessage(id, record.data()); });
  }
  void Dsp2(uint32_t id, uint32_t first, uint32_t second) {
    Dsp(id, {static_cast<uint8_t>(first >> 24), static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 8),
             static_cast<uint8_t>(first), static_cast<uint8_t>(second >> 24), static_cast<uint8_t>(second >> 16),
             static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second)});
  }
  void Dsp1(uint32_t id, uint32_t value) { Dsp2(id, value, 0); }
  void Block(const tk::Ph2Block& b) {
    const auto r = tk::Ph2Record92(b);
    OnCp([&] { p25_Ph2OnDspMessage(92, r.data()); });
  }
  // Select through the operation table with a record of this channel number.
  void Select(uint16_t channel_number = 0) {
    OnCp([&] {
      ChannelConfigRecord r{};
      r.kind = 2;
      r.channel_number = channel_number;
      p25_Ph2LinkOps()->select(&r);
    });
  }
  // A transmit request of this code and record kind.
  void Request(uint8_t code, uint32_t kind = 4) {
    OnCp([&] {
      const ChannelEventRecord r{0x11223344, code, static_cast<uint8_t>(kind << 2)};
      p25_Ph2LinkOps()->event(&r);
    });
  }
  void Stop(uint8_t code, uint32_t kind = 4) {
    OnCp([&] {
      const uint8_t r[8] = {0, 0, 0, 0, code, static_cast<uint8_t>(kind << 2), 0, 0};
      p25_Ph2LinkOps()->stop(r);
    });
  }
};
