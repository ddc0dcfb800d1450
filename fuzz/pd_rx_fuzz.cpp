// Fuzz target: packet data headers and blocks from the air into the packet
// data link (pd_RxBlock on the CP task) with the posted completions running
// in between: confirmed and unconfirmed packets, responses, auxiliary
// headers, fragments, retries, in the logging and switch settings the input
// chooses.
#include <cstring>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_keys_test.h"
#include "p25/diag/link_log.h"
#include "p25/packet_data/pd_format.h"
#include "p25/packet_data/pd_receive.h"
#include "p25/packet_data/pd_transmit.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/p25/link_log_tap.h"

namespace {

constexpr uint32_t kOwn = 0x001234;

struct Setup {
  uint8_t flags;  // bit 0 logging, bit 1 LLC mode, bit 2 CRC dump, bit 3 refuse, bit 4 a key for 0x84/0x42
  bool done;
};
Setup g_setup;

struct Record {
  uint8_t kind;
  uint8_t bytes[18];
};
Record g_record;

void OnReceive(ByteStream* d, uint32_t, uint32_t, uint32_t) { pd_DatagramRelease(d, 0); }
void OnConfirm(ByteStream* d, uint32_t) { sys_StreamFree(d); }

void Start(void*) {
  (void)cp_CpStateSet(3);
  pd_RxTestReset();
  pd_TxTestReset();
  pd_ServiceReset();
  p25_LinkLogTapReset();
  kmm_KeysTestEmptyRecords();
  const uint8_t f = g_setup.flags;
  // Bit 1: the packet data link trace, bit 0: any other logging mode.
  p25_LinkLogTestSetMode((f & 2) != 0 ? 9 : (f & 1) != 0 ? 1 : 0);
  pd_CrcDumpSet((f & 4) != 0 ? 1 : 0);
  if ((f & 8) != 0) pd_RxRefuseSet(1);
  if ((f & 16) != 0) (void)kmm_KeysTestStore(1, 0x84, 1, 0x42, std::vector<uint8_t>(16, 0x5A));
  RadioSharedState* s = cp_SharedStateModify();
  s->OwnUnitId = kOwn;
  s->TxMfid = 0;
  s->TxTalkgroup = 5;
  for (uint32_t sap : {0u, 4u, 6u}) (void)pd_ServiceRegister(sap, 0, TASK_CP, &OnConfirm, &OnReceive);
  (void)pd_ServiceRegister(32, 0x90, TASK_CP, &OnConfirm, &OnReceive);
  (void)pd_ServiceRegister(50, 0xD8, TASK_CP, &OnConfirm, &OnReceive);
  g_setup.done = true;
}

// One record on the CP task: a header (its CRC made good unless asked not
// to, the LLID made the radio's own when asked) or a data block (its CRC-9
// made good for the serial the input gives, when asked).
void Deliver(void*) {
  const uint8_t k = g_record.kind;
  uint8_t* b = g_record.bytes;
  const bool header = k % 4 == 0;
  if (header) {
    if ((k & 0x04) != 0) {
      b[3] = 0x00;
      b[4] = 0x12;
      b[5] = 0x34;
    }
    if ((k & 0x08) == 0) pd_HeaderCrcSet(b);
  } else if ((k & 0x04) != 0) {
    pd_BlockCrc9Set(b, b[0] >> 1);
  }
  uint16_t units[18];
  for (uint32_t i = 0; i < 18; ++i) units[i] = b[i];
  (void)pd_RxBlock(units, header ? 1 : 0);
}

}  // namespace

namespace {

// Input: a setup byte (flags above), then records: a kind byte k. k mod 4:
// 0 a header (the next 12 bytes; bit 2 own LLID, bit 3 keeps a bad CRC),
// 1 a data block (the next 18 bytes; bit 2 makes its CRC-9 good), 2 and 3
// nothing more; then the machine runs 1 + (k >> 4) ms so completions and
// answers interleave (the transmit session ends the link's transmissions).
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("pd_rx", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
      g_setup = Setup{};
      g_setup.flags = byte();
      sys_PostCallNoArgs(TASK_CP, Start);
      tk::RunUntil([] { return g_setup.done; }, 1'000);
      while (at < size) {
        const uint8_t k = byte();
        if (k % 4 == 0 || k % 4 == 1) {
          g_record = Record{};
          g_record.kind = k;
          const size_t n = k % 4 == 0 ? 12 : 18;
          for (size_t i = 0; i < n; ++i) g_record.bytes[i] = byte();
          sys_PostCallNoArgs(TASK_CP, Deliver);
        }
        tk::RunFor(1 + (k >> 4));
      }
      tk::RunFor(400);
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("pd_rx", "blocks", stop);
  }
}

}  // namespace

int kr_FuzzPdRxBlocks(const uint8_t* data, size_t size) {
  fz::RunOnCopy("pd_rx", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
