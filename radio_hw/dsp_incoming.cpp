#include "radio_hw/dsp_incoming.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "drivers/framed_link.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_monitor.h"
#include "radio_hw/dsp_msg_table.h"
#include "radio_hw/dsp_incoming_test_hooks.h"

namespace {

constexpr uint32_t kLineBadId = 592;
constexpr uint32_t kLinePayloadLong = 593;
constexpr uint32_t kLinePayloadOverRecord = 594;
constexpr uint32_t kLineDspReport = 880;
constexpr uint16_t kTypeCommand = 0;
constexpr uint16_t kTypeReply = 1;
constexpr uint16_t kTypeMessage = 3;
constexpr uint32_t kHeader = 8;

using Validator = bool (*)(uint8_t*, const uint8_t*, uint32_t);
constexpr Validator kValidators[] = {
    dsp_ValidateRaw,  dsp_ValidateWordArray, dsp_ValidateCountedWords, dsp_ValidateCountedBytes,
    dsp_DecodeMsg87,  dsp_DecodeMsg88,       dsp_DecodeMsg89,          dsp_DecodeMsg90,
    dsp_DecodeMsg91,  dsp_DecodeMsg92,       dsp_DecodeMsg93,          dsp_DecodeMsg94,
};
static_assert(sizeof kValidators / sizeof kValidators[0] == DSP_VALID_MSG94 + 1);

uint32_t g_rx_errors;
void MessageNoticeOwn(const uint8_t*, uint32_t) {}
DspMessageNoticeFn g_notice = MessageNoticeOwn;
uint32_t g_unowned;

// The DSP layer's own rows have their entries here; every other owner installs
// its rows when it starts (the RF calibration, the link control, the
// measurement log, the Phase 2 link, the link tunnel, call processing). A row
// without an entry is dropped and counted.
DeferredFn DefaultEntry(DspMsgOwner owner) {
  switch (owner) {
    case DSP_OWNER_FATAL_REPORT: return dsp_FatalReportApply;
    case DSP_OWNER_ECHO_TEST: return dsp_LinkTestEchoApply;
    case DSP_OWNER_RF:
    case DSP_OWNER_AUDIO:
    case DSP_OWNER_P25:
    case DSP_OWNER_SERIAL_LINK:
    case DSP_OWNER_CONSOLE:
    case DSP_OWNER_CP:
    case DSP_OWNER_CP_TRANSFER:
    case DSP_OWNER_NONE: break;
  }
  return nullptr;
}

DeferredFn g_entries[DSP_MSG_IDS];

DeferredFn EntryOf(uint32_t id) {
  return g_entries[id] != nullptr ? g_entries[id] : DefaultEntry(kDspMessages[id].owner);
}

// The two handlers post their own sizes: the rows must agree.
static_assert(kDspMessages[55].owner == DSP_OWNER_FATAL_REPORT && kDspMessages[55].record == DSP_FATAL_REPORT_BYTES &&
              kDspMessages[55].task == TASK_IO_HI);
static_assert(kDspMessages[76].owner == DSP_OWNER_ECHO_TEST && kDspMessages[76].record == DSP_ECHO_BYTES &&
              kDspMessages[76].task == TASK_CP);

// Posts a copy of the record (size bytes) to task, where entry runs.
void PostRecord(uint32_t task, DeferredFn entry, const uint8_t* record, uint32_t size) {
  void* args = sys_PostCall(task, entry, size);
  std::memcpy(args, record, size);
  sys_PostCommit(task);
}

void Dispatch(uint32_t id, const uint8_t* record) {
  const DspMsgRow& m = kDspMessages[id];
  if (m.task == DSP_NO_TASK) return;  // accepted and ignored
  if (g_entries[id] == nullptr) {
    // The two rows of the DSP layer's own handlers.
    if (m.owner == DSP_OWNER_FATAL_REPORT) return dsp_OnFatalReport(record);
    if (m.owner == DSP_OWNER_ECHO_TEST) return dsp_OnLinkTestEcho(record);
  }
  const DeferredFn entry = EntryOf(id);
  if (entry == nullptr) {  // no receiver installed yet
    g_unowned++;
    return;
  }
  PostRecord(m.task, entry, record, m.record);
}

}  // namespace

/// Validators ///

bool dsp_ValidateRaw(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if ((len & 1) != 0 || len > DSP_RECORD_MAX) return false;
  std::memcpy(record, payload, len);
  return true;
}

bool dsp_ValidateWordArray(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 2) return false;
  const uint32_t n = sys_GetBe16(payload);
  if ((n & 1) != 0 || 2 + n > len || 2 + n > DSP_RECORD_MAX) return false;
  std::memcpy(record, payload, 2 + n);
  return true;
}

bool dsp_ValidateCountedWords(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 4) return false;
  const uint32_t count = sys_GetBe16(payload + 2);
  if (count > DSP_COUNTED_WORDS_MAX || 4 + 2 * count > len) return false;
  std::memcpy(record, payload, 4 + 2 * count);
  return true;
}

bool dsp_ValidateCountedBytes(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 2) return false;
  const uint32_t n = sys_GetBe16(payload);
  if (2 + n > len || 2 + n > DSP_RECORD_MAX) return false;
  std::memcpy(record, payload, 2 + n);
  return true;
}

bool dsp_DecodeMsg87(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 2) return false;
  sys_PutBe32(record, sys_GetBe16(payload));
  return true;
}
bool dsp_DecodeMsg88(uint8_t* record, const uint8_t* payload, uint32_t len) {
  return dsp_DecodeMsg87(record, payload, len);
}
bool dsp_DecodeMsg89(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 4) return false;
  sys_PutBe32(record, sys_GetBe16(payload));
  sys_PutBe32(record + 4, sys_GetBe16(payload + 2));
  return true;
}
bool dsp_DecodeMsg90(uint8_t* record, const uint8_t* payload, uint32_t len) {
  return dsp_DecodeMsg89(record, payload, len);
}
bool dsp_DecodeMsg91(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 4) return false;
  sys_PutBe32(record, static_cast<uint32_t>(sys_GetBe16(payload)) << 16 | sys_GetBe16(payload + 2));
  return true;
}
bool dsp_DecodeMsg92(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 32) return false;
  for (uint32_t i = 0; i < 4; ++i) sys_PutBe32(record + 4 * i, sys_GetBe16(payload + 2 * i));
  std::memcpy(record + 16, payload + 8, 24);
  return true;
}
bool dsp_DecodeMsg93(uint8_t* record, const uint8_t* payload, uint32_t len) {
  if (len < 10) return false;
  sys_PutBe32(record, static_cast<uint32_t>(sys_GetBe16(payload + 6)) << 16 | sys_GetBe16(payload + 8));
  sys_PutBe32(record + 4, static_cast<uint32_t>(sys_GetBe16(payload + 2)) << 16 | sys_GetBe16(payload + 4));
  record[8] = payload[0];
  record[9] = payload[1];
  return true;
}
bool dsp_DecodeMsg94(uint8_t* record, const uint8_t* payload, uint32_t len) {
  return dsp_DecodeMsg87(record, payload, len);
}

/// Dispatch ///

void dsp_OnMessage(const uint8_t* msg, uint32_t len) {
  g_notice(msg, len);
  if (len < 2) {
    g_rx_errors++;
    return;
  }
  const uint16_t type = sys_GetBe16(msg);
  if (type == kTypeCommand) return;
  if (type == kTypeReply) {
    dsp_ReplyArrived(msg, len);
    return;
  }
  if (type != kTypeMessage || len < kHeader) {
    g_rx_errors++;
    return;
  }
  const uint32_t id = sys_GetBe16(msg + 4);
  const uint32_t plen = sys_GetBe16(msg + 6);
  bool bad = false;
  if (id >= DSP_MSG_IDS) {
    log_Error(kLineBadId, HAL_HERE(), id, plen);
    bad = true;
  }
  if (plen > DSP_PAYLOAD_MAX) {
    log_Error(kLinePayloadLong, HAL_HERE(), id, plen);
    if (plen > DSP_RECORD_MAX) log_Error(kLinePayloadOverRecord, HAL_HERE(), id, plen);
    bad = true;
  }
  // The header's length must be backed by bytes received; otherwise the
  // decoders would read stale bytes of an earlier message.
  if (bad || kHeader + plen > len) {
    g_rx_errors++;
    return;
  }
  // Zeroed so that a record shorter than its posted size carries no stack bytes.
  uint8_t record[DSP_RECORD_MAX];
  std::memset(record, 0, sizeof record);
  if (!kValidators[kDspMessages[id].validator](record, msg + kHeader, plen)) {
    g_rx_errors++;
    return;
  }
  sys_ContextCellSet(SYS_CONTEXT_DSP_RX);
  sys_SequenceAdvance();
  Dispatch(id, record);
  sys_ContextCellSet(SYS_CONTEXT_NONE);
}

void dsp_MessageEntrySet(uint32_t id, DeferredFn entry) {
  if (id >= DSP_MSG_IDS || kDspMessages[id].task == DSP_NO_TASK) SYS_FATAL(id, 0);
  g_entries[id] = entry;
}

// The framed link's DSP tunnel: the block (message 78) and the status word
// (message 79), both already on the CP task.
void dsp_LinkTunnelEntriesSet() {
  dsp_MessageEntrySet(78, [](void* record) { io_LinkTunnelFromDsp(static_cast<const uint8_t*>(record)); });
  dsp_MessageEntrySet(79, [](void* record) {
    const uint16_t status = sys_GetBe16(static_cast<const uint8_t*>(record));
    io_LinkTunnelStatusFromDsp(&status);
  });
}

DeferredFn dsp_MessageEntry(uint32_t id) { return id < DSP_MSG_IDS ? EntryOf(id) : nullptr; }

/// The DSP's own fatal report ///

void dsp_OnFatalReport(const uint8_t* record) {
  PostRecord(TASK_IO_HI, dsp_FatalReportApply, record, DSP_FATAL_REPORT_BYTES);
}

void dsp_FatalReportApply(void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  const uint16_t code = sys_GetBe16(r);
  const uint32_t a = static_cast<uint32_t>(r[4]) << 24 | static_cast<uint32_t>(r[5]) << 16 |
                     static_cast<uint32_t>(r[6]) << 8 | r[7];
  const uint32_t b = static_cast<uint32_t>(r[8]) << 24 | static_cast<uint32_t>(r[9]) << 16 |
                     static_cast<uint32_t>(r[10]) << 8 | r[11];
  if (code >= 2) SYS_FATAL(b, a);
  log_Error(kLineDspReport, HAL_HERE(), b, a);
}

uint32_t dsp_RxErrorCount() { return g_rx_errors; }
uint32_t dsp_UnownedDropCount() { return g_unowned; }

DspMessageNoticeFn dsp_MessageNoticeOwn() { return MessageNoticeOwn; }

DspMessageNoticeFn dsp_MessageNoticeTestSet(DspMessageNoticeFn notice) {
  return sys_HookSet(g_notice, notice, MessageNoticeOwn);
}

void dsp_IncomingTestReset() {
  g_rx_errors = 0;
  g_unowned = 0;
  g_notice = MessageNoticeOwn;
  for (auto& e : g_entries) e = nullptr;
}
