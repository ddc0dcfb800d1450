// Transmitter and RF hardware test commands; see tx_test_commands.h.
#include "test_console/tx_test_commands.h"

#include <cstdio>
#include <initializer_list>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "drivers/adc.h"
#include "drivers/board_identity.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/upcalls.h"
#include "test_console/command_tables.h"
#include "test_console/test_channel_commands.h"

namespace {

constexpr uint32_t kStatusMissing = 2;
constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kTxFreqMin = 50'000'000;
constexpr uint32_t kTxFreqMax = 1'000'000'000;
constexpr uint16_t kSessionMessageSize = 16;

// The power fields behind the transmitter's register settings.
constexpr uint32_t kFieldDrive = 1;
constexpr uint32_t kFieldReg12Low = 2;
constexpr uint32_t kFieldReg12High = 3;
constexpr uint32_t kFieldLevel = 4;

bool TxEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_TXTEST_ENTRY);
}

int32_t IntCount(const ConsoleCommand* c) { return cctm_IntParamCount(c); }

int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

void AnswerInts(ConsoleReply* reply, std::initializer_list<int32_t> values) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  for (int32_t v : values) cctm_IntListAppend(&reply->value, v);
}

bool TransmitMode() { return cp_ConvModeGet() != 0; }
RfClient* TxClient() { return cp_GetTxClientHandle(); }

// A read (no parameters) answers the getter; a write takes one integer in
// 0..max. Any other form answers status 3.
template <typename Set>
void ReadOrWrite(const ConsoleCommand* c, ConsoleReply* reply, int32_t max, uint32_t now, Set set) {
  const int32_t n = IntCount(c);
  if (n == 0) return AnswerInts(reply, {static_cast<int32_t>(now)});
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, max) == 0) {
    reply->status = kStatusBad;
    return;
  }
  set(static_cast<uint32_t>(Arg(c, 0)));
}

void ClearTxSettings(RfClient* tx) {
  iotxrx_SetRowByteA(tx, 0);
  iotxrx_SetRowByteB(tx, 0);
  iotxrx_SetDriveValue(tx, 0);
  iotxrx_SetRowLevel(tx, 0);
  iotxrx_SetTxFlagBit(tx, 0);
}

}  // namespace

void cctm_Cmd30(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 30)) iotxrx_SetTxControlBits30(1);
}
void cctm_Cmd31(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 31)) iotxrx_SetTxControlBits30(2);
}
void cctm_Cmd383(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 383)) iotxrx_SetTxControlBits28(1);
}
void cctm_Cmd384(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 384)) iotxrx_SetTxControlBits28(2);
}

void cctm_Cmd33(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 33)) return;
  const int32_t n = IntCount(c);
  const bool ok = n == 0 || (n == 1 && Arg(c, 0) == 1) ||
                  (n == 2 && cctm_IntListInRange(&c->params, 1, kTxFreqMin, kTxFreqMax) != 0);
  if (!ok) {
    reply->status = kStatusBad;
    return;
  }
  const char* refusal = nullptr;
  if (TransmitMode()) {
    refusal = "Already in Tx Mode";
  } else if (cctm_GroupTestActive()) {
    refusal = "Cannot Tx while Group Active";
  } else if (cp_SharedStateGet()->NetworkType == 3) {
    refusal = "Cannot Tx on a Trunked Channel";
  }
  if (refusal != nullptr) {
    cctm_TextSet(&reply->value, refusal);
    return;
  }
  RadioSharedState* s = cp_SharedStateModify();
  s->LinkWord = 1;
  s->LinkParameter = 1;
  RfClient* tx = TxClient();
  if (n == 0) iotxrx_SetTxFlagBit(tx, 1);
  if (n == 2) cp_SetTxFrequency(static_cast<uint32_t>(Arg(c, 1)));
  if (n >= 1 && Arg(c, 0) == 1) ClearTxSettings(tx);
  pers_SetPendingConsoleCmd(cctm_IdOfNumber(33));
  cctm_SessionCommandSend(CCTM_TX_SESSION_START);
  reply->final = 0;
}

void cctm_Cmd331(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 331)) return;
  RfClient* tx = TxClient();
  ReadOrWrite(c, reply, 255, iotxrx_GetPowerField(tx, kFieldReg12Low),
              [tx](uint32_t v) { iotxrx_SetRowByteA(tx, static_cast<uint8_t>(v)); });
}

void cctm_Cmd332(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 332)) return;
  RfClient* tx = TxClient();
  ReadOrWrite(c, reply, 255, iotxrx_GetPowerField(tx, kFieldReg12High),
              [tx](uint32_t v) { iotxrx_SetRowByteB(tx, static_cast<uint8_t>(v)); });
}

void cctm_Cmd304(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 304)) return;
  RfClient* tx = TxClient();
  ReadOrWrite(c, reply, 255, iotxrx_GetPowerField(tx, kFieldDrive),
              [tx](uint32_t v) { iotxrx_SetDriveValue(tx, static_cast<uint8_t>(v)); });
}

void cctm_Cmd114(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 114)) return;
  RfClient* tx = TxClient();
  ReadOrWrite(c, reply, 1023, iotxrx_GetPowerField(tx, kFieldLevel) & 0xFFFF,
              [tx](uint32_t v) { iotxrx_SetRowLevel(tx, v); });
}

void cctm_Cmd326(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 326)) return;
  const int32_t n = IntCount(c);
  if (n == 0) return AnswerInts(reply, {static_cast<int32_t>(cp_GetTxLevel())});
  if (n != 1 || Arg(c, 0) < 0 || cp_SetTxLevel(static_cast<uint32_t>(Arg(c, 0))) != 0) reply->status = kStatusBad;
}

void cctm_Cmd296(ConsoleCommand* c, ConsoleReply* reply) {
  // The only handler without entry checks; the board comes before the parameters.
  if (io_BoardCheck() != 2) {
    reply->status = kStatusMissing;
    return;
  }
  if (IntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1023) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  // Only a misuse of the RF layer fails the start: the value is in range and
  // the board has the channels.
  if (!iotxrx_TestWideOutputs(static_cast<uint32_t>(Arg(c, 0)), cctm_Cmd296Done)) SYS_FATAL(Arg(c, 0), 296);
  reply->final = 0;
}

void cctm_Cmd296Done(bool ok) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(cctm_IdOfNumber(296));
  if (m == nullptr) return;
  m->body.status = CCTM_STATUS_ANSWER;
  AnswerInts(&m->body, {ok ? 1 : 0});
  cctm_ReplySend(m);
}

void cctm_Cmd373(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 373)) return;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_8U) == 0 ||
      cctm_ByteListCount(&c->params) != IOTXRX_RAMP_SAMPLES) {
    reply->status = kStatusBad;
    return;
  }
  if (TransmitMode()) {
    reply->status = kStatusRefused;
    return;
  }
  uint8_t ramp[IOTXRX_RAMP_SAMPLES];
  for (uint32_t i = 0; i < IOTXRX_RAMP_SAMPLES; i++) ramp[i] = cctm_ByteListGet(&c->params, i);
  cctm_TextSet(&reply->value, "Writing TX ramp coefficients to FPGA\r");
  iotxrx_WriteRampCoefficients(ramp, 0, TxClient());
}

void cctm_Cmd330(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 330)) return;
  reply->status = kStatusBad;
  const int32_t n = IntCount(c);
  if (n == 0) {
    static char lines[1 + IOTXRX_HWT_ROWS][40];
    static const char* texts[1 + IOTXRX_HWT_ROWS];
    (void)snprintf(lines[0], sizeof lines[0], "%s", IOTXRX_HWT_GROUP);
    for (uint32_t i = 0; i < IOTXRX_HWT_ROWS; i++) {
      (void)snprintf(lines[i + 1], sizeof lines[i + 1], "  %u %s", static_cast<unsigned>(g_IotxrxHwTimers[i].id),
                     g_IotxrxHwTimers[i].name);
    }
    for (uint32_t i = 0; i <= IOTXRX_HWT_ROWS; i++) texts[i] = lines[i];
    reply->status = CCTM_STATUS_ANSWER;
    reply->final = 0;
    cctm_PrintLines(cctm_IdOfNumber(330), texts, 1 + IOTXRX_HWT_ROWS);
    return;
  }
  if (n != 1 && n != 2) return;
  const uint32_t item = static_cast<uint32_t>(Arg(c, 0)) & 0xFF;
  if (n == 1) {
    uint32_t us = 0;
    if (iotxrx_GetHwTimer(item, &us) != IOTXRX_HWT_OK) return;
    reply->status = CCTM_STATUS_ANSWER;
    AnswerInts(reply, {static_cast<int32_t>(us & 0xFFFF)});
    return;
  }
  const uint32_t us = static_cast<uint32_t>(Arg(c, 1)) & 0xFFFF;
  if (iotxrx_SetHwTimer(item, us) == IOTXRX_HWT_OK) reply->status = CCTM_STATUS_ANSWER;
}

void cctm_Cmd714(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 714)) return;
  const int32_t n = IntCount(c);
  if (n > 1 || n < 0 || (n == 1 && cctm_IntListInRange(&c->params, 0, 0, 11) == 0)) {
    reply->status = kStatusBad;
    return;
  }
  if (TransmitMode()) {
    reply->status = kStatusRefused;
    return;
  }
  dsp_Cmd105(static_cast<uint16_t>(n == 0 ? -1 : Arg(c, 0)));
}

void cctm_Cmd318(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 318)) reply->status = kStatusMissing;
}
void cctm_Cmd319(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 319)) reply->status = kStatusMissing;
}

void cctm_Cmd47(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 47)) return;
  if (IntCount(c) != 0) {
    reply->status = kStatusBad;
    return;
  }
  int16_t degrees = 0;
  uint16_t raw = 0;
  if (!io_GetTemperature(&degrees) || !io_GetTemperatureSample(&raw)) {
    cctm_PrintText(cctm_IdOfNumber(47), "Invalid ADC average reading.");
    return;
  }
  AnswerInts(reply, {degrees, io_AdcPinMvFromRaw(raw)});
}

void cctm_Cmd329(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TxEntry(c, reply, 329)) return;
  const uint16_t sample = io_AdcRead(1, IO_ADC_FORM_SAMPLE, 0);
  AnswerInts(reply, {io_AdcInputMillivolts(1, sample), io_AdcPinMvFromRaw(sample)});
}

void cctm_Cmd328(ConsoleCommand* c, ConsoleReply* reply) {
  if (TxEntry(c, reply, 328)) cctm_TextSet(&reply->value, "No current sense installed.");
}

void cctm_SessionCommandSend(uint16_t id) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kSessionMessageSize));
  auto* b = reinterpret_cast<uint8_t*>(m);
  for (uint32_t i = 0; i < kSessionMessageSize; i++) b[i] = 0;
  *m = {kSessionMessageSize, id, MSG_KIND_HEAP_BUILT};
  sys_PutBe32(b + 8, CCTM_TX_SESSION_WORD);
  b[12] = 0;
  b[13] = CCTM_TX_SESSION_FLAGS;
  sys_SendMessage(TASK_CP, id, m);
}
