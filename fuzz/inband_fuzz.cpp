// Fuzz target of the in-band tone data path: DSP word records (event 74)
// into the modem's receive step, as owner 3 (frames addressed to its
// selection) or owner 6 (the burst receiver of sub-type 4 listening), and
// frame messages of any word count, addressed flag and words into the data
// service on the PERS task in service modes 0-4. No stop is allowed and
// nothing may read past the words given.
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "cp/network/network_messages.h"
#include "cp/network/radio_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/machine.h"
#include "storage/codeplug_writer.h"

namespace {

constexpr uint16_t kCapacity = 64;
constexpr uint32_t kFieldServiceMode = 0x1450A;

struct Setup {
  uint8_t flags;
  uint16_t mode;
  bool done;
};
Setup g_setup;
uint16_t g_buffer[kCapacity];

// The frame words the service is handed stay alive until the next message.
std::vector<uint16_t> g_words;
alignas(TaskMessage) uint8_t g_frame[CP_MODEM_FRAME_BYTES];

void WriteServiceMode(void*) {
  DbWriter* w = nullptr;
  if (db_BeginWrite(1, &w, 0) != 0) return;
  db_WriteField(w, kFieldServiceMode, 0, 0, 0, g_setup.mode);
  if (db_WaitWrite(w) != 0) {
    db_AbortWrite(&w);
    return;
  }
  db_EndWrite(&w, nullptr, nullptr);
}

void ModeOnPers(void*) {
  cp_InbandModeLoad();
  g_setup.done = true;
}

void AttachOnCp(void*) {
  alignas(TaskMessage) static uint8_t m[CP_MODEM_ATTACH_BYTES];
  cp_ModemAttachPut(m, 0x1817, {cp_ModemAttachHandleOpen(g_buffer, kCapacity, nullptr), kCapacity, 0});
  const uint8_t f = g_setup.flags;
  cp_RadioStateSet((f & 1) != 0 ? 4 : 0);
  cp_OnModemAttach(reinterpret_cast<TaskMessage*>(m));
  alignas(TaskMessage) uint8_t flags[CP_MODEM_FLAGS_BYTES];
  cp_ModemFlagsPut(flags, 0x1819, 0, static_cast<uint8_t>((f >> 1) & 1));
  cp_OnModemFlags(reinterpret_cast<TaskMessage*>(flags));
  TaskMessage plain = {8, 0x181a, MSG_KIND_PLAIN};
  if ((f & 4) != 0) cp_OnModemInhibitSet(&plain);
  if ((f & 8) != 0) cp_OnModemHoldOn(&plain);
  if ((f & 1) != 0) {
    // Sub-type 4 listening as owner 6.
    cp_ModemSubtype4Set(true, (f & 16) != 0, 4);
    cp_SibtModemModeSet(0);
  }
  g_setup.done = true;
}

void FrameOnPers(void*) {
  cp_InbandFrameReceived(reinterpret_cast<TaskMessage*>(g_frame));
  g_setup.done = true;
}

bool Run(void (*fn)(void*), uint32_t task) {
  g_setup.done = false;
  sys_PostCallNoArgs(task, fn);
  return tk::RunUntil([] { return g_setup.done; }, 1'000) == KERN_RUN_CONDITION;
}

}  // namespace

namespace {

// Input: a flags byte (bit 0 sub-type 4 listening as owner 6, else owner 3;
// bit 1 broadcast accept; bit 2 the inhibit byte; bit 3 transmit hold; bit 4
// keep-inhibit), a service mode byte (mod 5), then records: a kind byte k;
// k even: an event-74 record {u16 byte count from the next byte, 12 bytes};
// k odd: a frame message {u8 addressed, u8 word count, that many words}.
// After each record the machine runs (k >> 1) % 64 ms.
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("inband_words", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
      g_setup = Setup{};
      g_setup.flags = byte();
      g_setup.mode = static_cast<uint16_t>(byte() % 5);
      fz::InThread(WriteServiceMode, nullptr, 2'000);
      Run(ModeOnPers, TASK_PERS);
      cp_CpStateSet(CP_STATE_RUNNING);  // the intake takes DSP events
      Run(AttachOnCp, TASK_CP);
      while (at < size) {
        const uint8_t kind = byte();
        if ((kind & 1) == 0) {
          uint8_t record[CP_OWNER_WORDS_RECORD] = {};
          record[1] = byte();
          for (uint32_t i = 0; i < CP_OWNER_WORDS_DATA; ++i) record[2 + i] = byte();
          board_DspInjectUnsolicited(74, record, sizeof record);
        } else {
          const uint8_t addressed = byte();
          const uint8_t count = byte();
          g_words.assign(count, 0);
          for (uint16_t& w : g_words) w = static_cast<uint16_t>(byte() << 8 | byte());
          // The words as an attached buffer; bit 7 of the addressed byte
          // names a handle never opened instead.
          const uint32_t handle = (addressed & 0x80) != 0 ? 0xFFFFFF00u | addressed
                                                          : cp_ModemAttachHandleOpen(g_words.data(), count, nullptr);
          cp_ModemFramePut(g_frame, 0x0C25, {handle, static_cast<uint8_t>(addressed & 0x7F), count, 0});
          Run(FrameOnPers, TASK_PERS);
        }
        tk::RunFor(1 + (kind >> 1) % 64u);
      }
      tk::RunFor(500);  // every modem timer runs out
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("inband_words", "records", stop);
  }
}

}  // namespace

int kr_FuzzInbandWords(const uint8_t* data, size_t size) {
  fz::RunOnCopy("inband_words", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
