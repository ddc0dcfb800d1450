#include "cp/core/dsp_intake.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/core/radio_owner.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/network/crypto_machines.h"
#include "cp/network/radio_state.h"
#include "cp/network/signalling_services.h"
#include "cp/upcalls.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/io_dsp_events.h"
#include "radio_hw/iotxrx_status.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test.h"
#include "radio_hw/upcalls.h"

namespace {

// GATE_C, the answers of the crypto machines (33-36) and of their key slot
// loads (32): every state but shutdown. They only answer commands the
// machines themselves sent, in the alternate state, the running state or the
// start-up state (keyloading mode leaves the task there while its key loads
// run the block and record machines); a machine whose answer were dropped
// would stay busy for good, and its requester with it.
enum Gate : uint8_t { GATE_NONE, GATE_N, GATE_A, GATE_C, GATE_DROP };
enum Value : uint8_t { VALUE_U16, VALUE_U8, VALUE_BLOCK };

using Receiver = void (*)(uint32_t event, const uint8_t* record);

struct Row {
  uint8_t event;
  uint8_t bytes;
  Gate gate;
  Value value;
  const char* name;
  Receiver fn;
};

void RowNoticeOwn(uint32_t, const char*, uint32_t, const uint8_t*, uint32_t) {}
CpDspRowNoticeFn g_row_notice = RowNoticeOwn;

uint16_t U16(const uint8_t* r) { return sys_GetBe16(r); }

#define CP_ROW(ev, n, gate, value, name, ...) \
  Row { ev, n, gate, value, #name, [](uint32_t, const uint8_t* r) { (void)r; __VA_ARGS__; } }

constexpr Row kRows[] = {
    CP_ROW(6, 2, GATE_N, VALUE_U16, sig_DecoderReport, sig_DecoderReport(U16(r))),
    CP_ROW(7, 2, GATE_N, VALUE_U16, sig_DecoderReport, sig_DecoderReport(U16(r))),
    CP_ROW(8, 1, GATE_N, VALUE_U8, sig_EncoderEndDone, sig_EncoderEndDone(r[0])),
    CP_ROW(9, 1, GATE_N, VALUE_U8, sig_EncoderEndDone, sig_EncoderEndDone(r[0])),
    CP_ROW(10, 2, GATE_N, VALUE_U16, sig_SeqSymbolIn, sig_SeqSymbolIn(U16(r));
           cp_DigitInput(static_cast<uint8_t>(U16(r) & 0xFF))),
    CP_ROW(11, 2, GATE_N, VALUE_U16, cp_DigitTerminator, cp_DigitTerminator()),
    CP_ROW(12, 2, GATE_N, VALUE_U16, io_HandleDspEvent12, io_HandleDspEvent12(U16(r))),
    CP_ROW(15, 2, GATE_N, VALUE_U16, cp_RadioOwnerSlot1, cp_RadioOwnerSlot1()),
    CP_ROW(16, 2, GATE_N, VALUE_U16, cp_RadioOwnerSlot2, cp_RadioOwnerSlot2()),
    CP_ROW(17, 2, GATE_DROP, VALUE_U16, drop, ),
    CP_ROW(20, 2, GATE_N, VALUE_U16, cp_ConvStepRerun, {
      const uint32_t mode = pers_GetStatusMode();
      if (mode <= 1) cp_ConvStepRerun(mode);
    }),
    CP_ROW(21, 4, GATE_N, VALUE_BLOCK, cp_SeqToneSegmentIn, cp_SeqToneSegmentIn(U16(r), U16(r + 2))),
    CP_ROW(22, 2, GATE_A, VALUE_BLOCK, p25_OnRxTransitionDone, p25_OnRxTransitionDone(r)),
    CP_ROW(23, 8, GATE_A, VALUE_BLOCK, p25_RxStartConfirm, p25_RxStartConfirm(r)),
    CP_ROW(24, 20, GATE_A, VALUE_BLOCK, p25_RxBlockConfirm, p25_RxBlockConfirm(r)),
    CP_ROW(25, 2, GATE_A, VALUE_BLOCK, p25_RxStopped, p25_RxStopped(r)),
    CP_ROW(26, 2, GATE_A, VALUE_BLOCK, p25_OnDspMsg26, p25_OnDspMsg26(r)),
    CP_ROW(27, 2, GATE_A, VALUE_BLOCK, p25_OnDspMsg27, p25_OnDspMsg27(r)),
    CP_ROW(28, 4, GATE_A, VALUE_BLOCK, p25_TxStartConfirm, p25_TxStartConfirm(r)),
    CP_ROW(29, 4, GATE_A, VALUE_BLOCK, p25_TxBlockConfirm, p25_TxBlockConfirm(r)),
    CP_ROW(30, 2, GATE_A, VALUE_BLOCK, p25_TxStopped, p25_TxStopped(r)),
    CP_ROW(32, 4, GATE_C, VALUE_BLOCK, pers_DspReplyA, pers_DspReplyA(r)),
    CP_ROW(33, 44, GATE_C, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(33, r)),
    CP_ROW(34, 44, GATE_C, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(34, r)),
    CP_ROW(35, 46, GATE_C, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(35, r)),
    CP_ROW(36, 36, GATE_C, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(36, r)),
    CP_ROW(37, 2, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(37, r)),
    CP_ROW(38, 4, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(38, r)),
    CP_ROW(39, 20, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(39, r)),
    CP_ROW(40, 2, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(40, r)),
    CP_ROW(41, 4, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(41, r)),
    CP_ROW(42, 26, GATE_A, VALUE_BLOCK, cp_CryptoDspEvent, cp_CryptoDspEvent(42, r)),
    CP_ROW(44, 2, GATE_A, VALUE_U16, trk_DspSignal, trk_DspSignal(0)),
    CP_ROW(45, 2, GATE_A, VALUE_U16, trk_DspSignal, trk_DspSignal(1)),
    CP_ROW(50, 6, GATE_A, VALUE_BLOCK, trk_SetLinkQuality, trk_SetLinkQuality(r)),
    CP_ROW(51, 2, GATE_N, VALUE_U16, cp_SeqToneSilenceIn, cp_SeqToneSilenceIn(U16(r))),
    CP_ROW(52, 2, GATE_N, VALUE_U16, sig_ToneTestToneOn, sig_ToneTestToneOn()),
    CP_ROW(53, 2, GATE_N, VALUE_U16, sig_ToneTestToneOff, sig_ToneTestToneOff()),
    CP_ROW(54, 2, GATE_DROP, VALUE_U16, drop, ),
    CP_ROW(56, 2, GATE_NONE, VALUE_U16, cctm_PrintText, {
      char text[16];
      std::snprintf(text, sizeof text, "DSP: 0x%04X", U16(r));
      cctm_PrintText(0, text);
    }),
    CP_ROW(57, 2, GATE_N, VALUE_U16, pers_SampleDspReady, pers_SampleDspReady()),
    CP_ROW(58, 2, GATE_N, VALUE_U16, pers_SampleDspRefused, pers_SampleDspRefused()),
    CP_ROW(74, 14, GATE_NONE, VALUE_BLOCK, cp_RadioOwnerRxWords, cp_RadioOwnerRxWords(r)),
    CP_ROW(75, 22, GATE_NONE, VALUE_BLOCK, cp_RadioOwnerRxFrame, cp_RadioOwnerRxFrame(r)),
    CP_ROW(100, 2, GATE_N, VALUE_U16, pers_DspStatusReport, pers_DspStatusReport(U16(r))),
    CP_ROW(101, 2, GATE_N, VALUE_U16, trk_DspEvent101, trk_DspEvent101(U16(r))),
    CP_ROW(102, 68, GATE_N, VALUE_BLOCK, pers_DspReplyB, pers_DspReplyB(r)),
    CP_ROW(103, 2, GATE_N, VALUE_U16, cp_SeqToneSendEndPost, {
      const uint16_t v = U16(r);
      cp_SeqToneSendEndPost(&v);
    }),
    CP_ROW(104, 2, GATE_N, VALUE_U16, cp_SeqToneCodePost, {
      const uint16_t v = U16(r);
      cp_SeqToneCodePost(&v);
    }),
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

constexpr bool RowsSorted() {
  for (uint32_t i = 1; i < kRowCount; ++i)
    if (kRows[i - 1].event >= kRows[i].event) return false;
  return true;
}
static_assert(RowsSorted());

const Row* RowOf(uint32_t event) {
  for (const Row& row : kRows)
    if (row.event == event) return &row;
  return nullptr;
}

void ReportRow(uint32_t event, const char* name, uint32_t value, const uint8_t* block, uint32_t size) {
  g_row_notice(event, name, value, block, size);
}

bool Open(Gate gate) {
  const uint32_t state = cp_CpStateGet();
  switch (gate) {
    case GATE_NONE: return true;
    case GATE_N: return state != CP_STATE_STARTUP && state != CP_STATE_SHUTDOWN;
    case GATE_A: return state == CP_STATE_ALTERNATE;
    case GATE_C: return state == CP_STATE_ALTERNATE || state == CP_STATE_STARTUP || state == CP_STATE_RUNNING;
    case GATE_DROP: return false;
  }
  return false;
}

void RunRow(uint32_t event, void* record) {
  const Row* row = RowOf(event);
  const auto* r = static_cast<const uint8_t*>(record);
  // The detect events always tell RF control of the activity first.
  if (event == 6 || event == 7) {
    ReportRow(event, "iotxrx_ActivityCodeSet", 3, nullptr, 0);
    iotxrx_ActivityCodeSet(3);
  }
  if (!Open(row->gate)) {
    ReportRow(event, "drop", 0, nullptr, 0);
    return;
  }
  const uint32_t value = row->value == VALUE_U16 ? U16(r) : row->value == VALUE_U8 ? r[0] : 0;
  ReportRow(event, row->name, value, row->value == VALUE_BLOCK ? r : nullptr,
            row->value == VALUE_BLOCK ? row->bytes : 0);
  row->fn(event, r);
}

template <uint32_t Event>
void Entry(void* record) {
  RunRow(Event, record);
}

template <uint32_t... Events>
struct EntryTable {
  static constexpr uint32_t kEvents[] = {Events...};
  static constexpr DeferredFn kFns[] = {Entry<Events>...};
};
using Entries = EntryTable<6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34,
                           35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 50, 51, 52, 53, 54, 56, 57, 58, 74, 75, 100, 101,
                           102, 103, 104>;
static_assert(sizeof Entries::kEvents / sizeof Entries::kEvents[0] == kRowCount);

constexpr bool EntriesMatchRows() {
  for (uint32_t i = 0; i < kRowCount; ++i)
    if (Entries::kEvents[i] != kRows[i].event) return false;
  return true;
}
static_assert(EntriesMatchRows());

}  // namespace

void cp_DspRowsInstall() {
  for (uint32_t i = 0; i < kRowCount; ++i) dsp_MessageEntrySet(Entries::kEvents[i], Entries::kFns[i]);
}

void cp_SubaudibleDetectHandler(void* record) { Entry<6>(record); }
void cp_SubaudibleEndHandler(void* record) { Entry<8>(record); }

// Row 11 for the callers that end a digit collection themselves.
void cp_ChannelEventPost(uint16_t* value) {
  void* args = sys_PostCall(TASK_CP, Entry<11>, 2);
  sys_PutBe16(static_cast<uint8_t*>(args), *value);
  sys_PostCommit(TASK_CP);
}

// Row 10 for a tone code delivered as if received (the test console's
// typed sequences): the same gate, so it is ignored in start-up and shut-down.
void cp_RxToneCodePost(const uint16_t* code) {
  void* args = sys_PostCall(TASK_CP, Entry<10>, 2);
  sys_PutBe16(static_cast<uint8_t*>(args), *code);
  sys_PostCommit(TASK_CP);
}

CpDspRowNoticeFn cp_DspRowNoticeOwn() { return RowNoticeOwn; }

CpDspRowNoticeFn cp_DspRowNoticeTestSet(CpDspRowNoticeFn notice) {
  return sys_HookSet(g_row_notice, notice, RowNoticeOwn);
}

void cp_DspIntakeTestReset() { g_row_notice = RowNoticeOwn; }

namespace {
bool g_rx_modem_log;
bool g_dsp_data_log;
}  // namespace

void cp_RxModemLogOn() { g_rx_modem_log = true; }
void cp_RxModemLogOff() { g_rx_modem_log = false; }
void cp_DspDataLogOn() { g_dsp_data_log = true; }
void cp_DspDataLogOff() { g_dsp_data_log = false; }
bool cp_RxModemLogActive() { return g_rx_modem_log; }
bool cp_DspDataLogActive() { return g_dsp_data_log; }
