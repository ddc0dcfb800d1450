// Fuzz target: the link debug log's printers on the CP task with blocks and
// packet data as heard on the air, in every logging mode, with the switches,
// the override's uplink digit and the repeat rule from the input. Every line
// must stay within its buffer and nothing may stop the radio.
#include <cstring>

#include "core/task.h"
#include "cp/core/shared_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "p25/diag/link_log.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "trunking/trk_event.h"
#include "trunking/trk_quality.h"

namespace {

struct Run {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool done;
};
Run g_run;

constexpr uint32_t kModes[8] = {0, 1, 2, 3, 4, 5, 8, 9};

uint8_t Byte() { return g_run.at < g_run.size ? g_run.data[g_run.at++] : 0; }

// Input: a setup byte (low 3 bits the mode of kModes, bit 3 switches from the
// input, bit 4 the tap), two switch bytes (filters 1..8, 9..13), then records
// of a kind byte k (k mod 5: 0 a block of type k >> 3 with 18 bytes; 1 a
// packet dump of n = the next byte bytes, as many as are left; 2 a TSBK
// broadcast event of 92 bytes for the slot k >> 3; 3 a DUID, a terminator
// and a decode failure; 4 the status, channel and handshake lines with the
// next byte). Each record is one CP call, as each block from the air is.
void Setup(void*) {
  p25_LinkLogReset();
  const uint8_t setup = Byte();
  if ((setup & 16) != 0) p25_LinkLogTapReset();
  p25_LinkLogSetMode(kModes[setup & 7]);
  const auto switches = static_cast<uint16_t>(Byte() | Byte() << 8);
  if ((setup & 8) != 0)
    for (uint32_t sw = 1; sw <= P25_LOG_FILTERS; ++sw) (void)p25_LinkLogFilterSet(sw, (switches >> (sw - 1)) & 1);
  cp_SharedStateModify()->CallNac = switches;
  cp_SharedStateModify()->LinkMode = switches >> 4 & 3;  // the sync state trunking reports
  const uint8_t quality[TRK_LINK_QUALITY_SIZE] = {static_cast<uint8_t>(~switches >> 8), static_cast<uint8_t>(~switches),
                                                 static_cast<uint8_t>(switches >> 8), static_cast<uint8_t>(switches), 0, 0};
  trk_SetLinkQuality(quality);
  g_run.done = true;
}

void Record(void*) {
  const uint8_t k = Byte();
  switch (k % 5) {
    case 0: {
      uint8_t b[18];
      for (uint8_t& x : b) x = Byte();
      p25_LinkLogBlock(static_cast<uint16_t>(k >> 3), b);
      break;
    }
    case 1: {
      const size_t want = Byte();
      const size_t n = want < g_run.size - g_run.at ? want : g_run.size - g_run.at;
      p25_LogPacketQueue(k >> 3, g_run.data + g_run.at, static_cast<uint32_t>(n));
      g_run.at += n;
      break;
    }
    case 2: {
      TrkEvent e{};
      for (uint8_t& x : e.bytes) x = Byte();
      p25_LogIdenUp(k >> 3, e.bytes[48], &e);
      p25_LogNetStatus(&e);
      p25_LogRfssStatus(&e);
      break;
    }
    case 3: {
      const uint8_t duid = Byte();
      p25_LogUnknownDuid(duid);
      p25_LogSimTerm();
      p25_LogDecodeFail(duid);
      p25_LogCrcFail((duid & 1) != 0 ? P25_LOG_CRC_TSBK : P25_LOG_CRC_DHDR);
      break;
    }
    default: {
      const uint8_t v = Byte();
      p25_LogRxStatus(static_cast<P25LogRxStatus>(v % 3), v);
      p25_LogChannelType(v);
      p25_LogTch(v);
      p25_LogMbt(static_cast<P25LogMbt>(v & 1), v);
      p25_LogRxHandshake(static_cast<P25LogHandshake>(v % 7), v, k);
      p25_LogPacketTake(v, 0xFFFFFFFF, k, v);
      break;
    }
  }
  g_run.done = true;
}

void Finish(void*) {
  p25_LinkLogReset();
  g_run.done = true;
}

// One step on the CP task, then the console's time to write.
bool Step(void (*fn)(void*)) {
  g_run.done = false;
  sys_PostCallNoArgs(TASK_CP, fn);
  if (tk::RunUntil([] { return g_run.done; }, 5'000) != KERN_RUN_CONDITION) return false;
  tk::RunFor(10);
  return true;
}

void RunInput(const uint8_t* data, size_t size) {
  try {
    g_run = Run{data, size, 0, false};
    bool ok = Step(Setup);
    while (ok && g_run.at < g_run.size) ok = Step(Record);
    if (!ok || !Step(Finish)) fz::Finding("p25_link_log", "print", "the printers did not finish");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("p25_link_log", "print", stop);
  }
}

}  // namespace

int kr_FuzzP25LinkLog(const uint8_t* data, size_t size) {
  fz::RunOnCopy("p25_link_log", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
