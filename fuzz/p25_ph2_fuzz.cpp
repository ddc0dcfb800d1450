// Fuzz target: the Phase 2 link's block parser on the CP task. Message-92
// payloads (any logical channel, block kind, slot and status words, 24
// bytes) go through the DSP intake's decoder into the parser while the link
// is on, in each resting machine state (DONE runs straight through to IDLE,
// so no block meets it), with the MAC state, talker, link status bits and
// talker limit from the input. Every reported record must resolve, and no
// input may stop the radio.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "p25/link/rx_path.h"
#include "p25/phase2/ph2_link.h"
#include "platform/testkit/machine.h"
#include "radio_hw/dsp_incoming.h"
#include "trunking/trk_event.h"

namespace {

constexpr size_t kPayload = 32;  // four words and 24 block bytes

struct Run {
  const uint8_t* data;
  size_t size;
  bool done;
  bool lost_record;  // a kind 5 or 6 report whose record did not resolve
  uint32_t checksum;
};
Run g_run;

void Upcall(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 2) return;
  if (kind == P25_PH2_UP_EVENT) {
    const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
    if (e == nullptr) {
      g_run.lost_record = true;
      return;
    }
    for (uint8_t b : e->bytes) g_run.checksum += b;
  } else if (kind == P25_PH2_UP_BLOCK) {
    const auto* n = static_cast<const P25Ph2BlockNote*>(p25_LinkReportRecord(datum));
    if (n == nullptr || n->bytes == nullptr) {
      g_run.lost_record = true;
      return;
    }
    for (uint32_t i = 0; i < 24; ++i) g_run.checksum += n->bytes[i];
  }
}

// Input: a setup byte (low 3 bits the machine state 0..7, bits 3-4 the MAC
// state, bit 5 the radio's own transmission on the air, bit 6 a talker, bit
// 7 the receiver-side notice), a byte for NetWord3, then 32-byte payloads.
void Parse(void*) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < g_run.size ? g_run.data[at++] : 0; };
  p25_Ph2TestReset();
  (void)cp_SetLinkUpcall(Upcall);
  const uint8_t setup = byte();
  RadioSharedState* s = cp_SharedStateModify();
  s->NetWord3 = byte();
  s->OwnUnitId = 0x00A1B2C3;
  s->ChannelWord = 0x2A5;
  s->NetworkType = 3;
  s->CurrentWacn = 0xBEE00;
  s->CurrentSystem = 0x123;
  p25_Ph2TestSetState(setup & 0x07);
  p25_Ph2TestSetChannel((setup >> 3) & 0x03, (setup & 0x40) != 0 ? 0x999 : 0, (setup & 0x20) != 0 ? 0x18 : 0);
  if ((setup & 0x80) != 0) p25_Ph2LinkOps()->notify(false, 1, true);
  while (at < g_run.size) {
    uint8_t payload[kPayload] = {};
    for (uint8_t& b : payload) b = byte();
    uint8_t record[40] = {};
    if (dsp_DecodeMsg92(record, payload, kPayload)) p25_Ph2OnDspMessage(92, record);
  }
  (void)cp_SetLinkUpcall(nullptr);
  g_run.done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  try {
    g_run = Run{data, size, false, false, 0};
    sys_PostCallNoArgs(TASK_CP, Parse);
    if (tk::RunUntil([] { return g_run.done; }, 1'000) != KERN_RUN_CONDITION) {
      fz::Finding("p25_ph2_blocks", "parse", "the parser did not finish");
    } else if (g_run.lost_record) {
      fz::Finding("p25_ph2_blocks", "parse", "a reported record did not resolve");
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("p25_ph2_blocks", "parse", stop);
  }
}

}  // namespace

int kr_FuzzP25Ph2Blocks(const uint8_t* data, size_t size) {
  fz::RunOnCopy("p25_ph2_blocks", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
