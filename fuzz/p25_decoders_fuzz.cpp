// Fuzz target: the P25 signalling decoders on the CP task: single-block
// TSBKs, link-control words (LDU1 and terminator), and multi-block trunking
// headers and blocks, in operating mode 0 or 3 with RoamHold and SiteFlag
// from the input. Every report must resolve to its record, and the collector
// must stay within its 700 bytes.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "p25/diag/link_log.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "trunking/trk_event.h"

namespace {

struct Run {
  const uint8_t* data;
  size_t size;
  bool done;
  bool lost_record;     // a kind 5 report whose record did not resolve
  bool collector_over;  // more than 700 bytes collected
  uint32_t checksum;    // touches every reported byte
};
Run g_run;

void Upcall(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 1 || kind != 5) return;
  const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
  if (e == nullptr) {
    g_run.lost_record = true;
    return;
  }
  for (uint8_t b : e->bytes) g_run.checksum += b;
}

// Input: one setup byte (bit 0 operating mode 3, bit 1 RoamHold, bit 2
// SiteFlag, bit 3 the NAC unknown), then records: a kind byte k (k mod 6:
// 0 a TSBK of 12 bytes, 1 a link-control word of 9 bytes with the terminator
// flag k bit 3, 2 an MBT header of 12 bytes, 3 an MBT block of 12 bytes,
// 4 the collected message decoded directly, 5 the held event reset).
void Decode(void*) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < g_run.size ? g_run.data[at++] : 0; };
  p25_DecodersTestReset();
  p25_LinkLogTapReset();
  (void)cp_SetLinkUpcall(Upcall);
  const uint8_t setup = byte();
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = (setup & 1) != 0 ? 3 : 0;
  s->RoamHold = (setup >> 1) & 1;
  s->SiteFlag = (setup >> 2) & 1;
  s->CallNac = (setup & 8) != 0 ? 0xFFFF : 0x293;
  s->CurrentWacn = 0xBEE00;
  s->CurrentSystem = 0x123;
  while (at < g_run.size) {
    const uint8_t k = byte();
    uint8_t b[12] = {};
    const uint32_t n = k % 6 == 1 ? 9 : k % 6 <= 3 ? 12 : 0;
    for (uint32_t i = 0; i < n; ++i) b[i] = byte();
    switch (k % 6) {
      case 0:
        p25_DecodeTsbk(cp_SharedStateGet()->CallNac, b);
        break;
      case 1:
        (void)p25_DecodeLinkControl(b, (k >> 3) & 1);
        break;
      case 2:
      case 3:
        (void)p25_MbtAddBlock(b, k % 6 == 2 ? 1 : 0);
        break;
      case 4:
        p25_DecodeMbt(cp_SharedStateGet()->CallNac);
        break;
      default:
        p25_HeldLcEventReset();
        break;
    }
    if (p25_DecodersView().mbt_count > P25_MBT_MAX_BYTES) g_run.collector_over = true;
  }
  (void)cp_SetLinkUpcall(nullptr);
  g_run.done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  try {
    g_run = Run{data, size, false, false, false, 0};
    sys_PostCallNoArgs(TASK_CP, Decode);
    if (tk::RunUntil([] { return g_run.done; }, 1'000) != KERN_RUN_CONDITION) {
      fz::Finding("p25_decoders", "decode", "the decoders did not finish");
    } else if (g_run.lost_record) {
      fz::Finding("p25_decoders", "decode", "a reported event did not resolve to its record");
    } else if (g_run.collector_over) {
      fz::Finding("p25_decoders", "decode", "the collector holds more than 700 bytes");
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("p25_decoders", "decode", stop);
  }
}

}  // namespace

int kr_FuzzP25Decoders(const uint8_t* data, size_t size) {
  fz::RunOnCopy("p25_decoders", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
