// Test-mode RF calibration commands; see rf_calibration_commands.h.
#include "test_console/rf_calibration_commands.h"

#include <cstdio>
#include <initializer_list>

#include "core/fault_log.h"
#include "drivers/adc.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_synth.h"
#include "radio_hw/upcalls.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;

constexpr uint32_t kId297 = cctm_IdOfNumber(297);
constexpr uint32_t kId298 = cctm_IdOfNumber(298);
constexpr uint32_t kId299 = cctm_IdOfNumber(299);  // also the tag of the measurement report
constexpr uint32_t kId300 = cctm_IdOfNumber(300);  // also the tag of the verification result
constexpr uint32_t kId301 = cctm_IdOfNumber(301);
constexpr uint32_t kId302 = cctm_IdOfNumber(302);
constexpr uint32_t kId371 = cctm_IdOfNumber(371);
constexpr uint32_t kId407 = cctm_IdOfNumber(407);
constexpr uint32_t kId72 = cctm_IdOfNumber(72);
constexpr uint32_t kId73 = cctm_IdOfNumber(73);
constexpr uint32_t kId101 = cctm_IdOfNumber(101);
constexpr uint32_t kId305 = cctm_IdOfNumber(305);
constexpr uint32_t kId333 = cctm_IdOfNumber(333);
constexpr uint32_t kId334 = cctm_IdOfNumber(334);
constexpr uint32_t kId335 = cctm_IdOfNumber(335);
constexpr uint32_t kId372 = cctm_IdOfNumber(372);
constexpr uint32_t kId389 = cctm_IdOfNumber(389);
constexpr uint32_t kId403 = cctm_IdOfNumber(403);
constexpr uint32_t kId406 = cctm_IdOfNumber(406);
constexpr uint32_t kId507 = cctm_IdOfNumber(507);
constexpr uint32_t kId411 = cctm_IdOfNumber(411);

constexpr uint32_t kFreqMin = 50'000'000;
constexpr uint32_t kFreqMax = 1'000'000'000;

const char* const kHelp407[] = {
    "   *** SICCTM_CMD_ID_OVERRIDE_SYNTH_REF_OFFSET ***",
    "   Force an override for, or read the reference of",
    "   the offset the main synth requests when setting",
    "   a VCO frequency. Rx/Tx can have different offsets",
    "   set by the Frac N Spurs removal algorithm when   no override has been set. Setting an override",
    "   still applies to both Rx/Tx channels, disabling",
    "   Frac N Spurs removal algorithm while in effect.",
    " ",
    "   -407 ?        - Show help text",
    "   -407          - Read the current offset values",
    "                   returns Tx followed by Rx   -407 <number> - Force override and set offset",
    "                   to <number> ",
    "                 - A new frequency request is",
    "                   required to use this value",
    "                   (101 or select channel) ",
    "   -407 R        - Release the override",
    " ",
};

// The entry check every handler makes: false when there is nothing to answer.
bool RfCalEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint32_t own) {
  return cctm_HandlerEntry(c, reply, own, CCTM_LOG_RFCAL_ENTRY);
}

int32_t RfCalIntCount(const ConsoleCommand* c) { return cctm_IntParamCount(c); }

int32_t RfCalArg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

// One integer 0 or 1; otherwise the reply is refused as a bad parameter.
bool RfCalFlag(const ConsoleCommand* c, ConsoleReply* reply, bool* on) {
  if (RfCalIntCount(c) != 1 || RfCalArg(c, 0) < 0 || RfCalArg(c, 0) > 1) {
    reply->status = kStatusBad;
    return false;
  }
  *on = RfCalArg(c, 0) == 1;
  return true;
}

void RfCalAnswer(ConsoleReply* reply, std::initializer_list<int32_t> values) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  for (int32_t v : values) cctm_IntListAppend(&reply->value, v);
}

void RfCalLockPrint(const uint32_t* event, const char* side) {
  char text[48];
  const char* t = cctm_LockEventText(event != nullptr ? *event : 0xFFFFFFFFu);
  (void)snprintf(text, sizeof text, "%s%s", t, side);
  cctm_PrintText(kId73, text);
}

// Conventional operation idle; otherwise the reply is refused.
bool RfCalIdle(ConsoleReply* reply) {
  if (cp_ConvModeGet() == 0) return true;
  reply->status = kStatusRefused;
  return false;
}

// The current frequencies sent again so the new offsets take effect, then the
// channel re-applied; a busy conventional operation is only logged.
void RfCalRetune() {
  cp_SetTxFrequency(cp_GetTxFrequency());
  cp_SetRxFrequency(cp_GetRxFrequency());
  if (cp_ConvReconfigure() == 0) log_Error(CCTM_LOG_RFCAL_REFRESH_BUSY, HAL_HERE(), 0, 0);
}

ConsoleReplyMessage* RfCalReply(uint32_t id) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  if (m == nullptr) log_Error(CCTM_LOG_RFCAL_REPLY_ALLOC, HAL_HERE(), id, 0);
  return m;
}

const char* const kDevCalTexts[] = {
    nullptr,
    "IOTXRX_TX_VCO_DEV_CAL_RSSI_TOO_LOW_ERROR",
    "IOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR",
    "IOTXRX_TX_VCO_DEV_CAL_VERIFICATION_OF_RESULT_FAILED",
    "IOTXRX_TX_VCO_DEV_CAL_DSP_REPLY_TIMEOUT_ERROR",
};

}  // namespace

void cctm_Cmd297(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId297)) return;
  if (RfCalIntCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  iotxrx_RefCalMeasure(cctm_TcxoCalProgress, cctm_TcxoCalResult, static_cast<uint32_t>(RfCalArg(c, 0)));
  reply->final = 0;
}

void cctm_Cmd298(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId298)) return;
  if (RfCalIntCount(c) != 1 || RfCalArg(c, 0) < 0) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  // One deviation calibration at a time: a running one is left undisturbed.
  if (iotxrx_VcoDevState() != 0) {
    reply->status = kStatusRefused;
    return;
  }
  iotxrx_VcoDevCalStart(cctm_VcoDevCalResult, static_cast<uint32_t>(RfCalArg(c, 0)));
  reply->final = 0;
}

void cctm_Cmd299(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId299)) return;
  cctm_PrintText(kId299, "Unsupported command for this platform.");
  reply->status = kStatusRefused;
}

void cctm_Cmd300(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId300)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 0) {
    cctm_PrintText(kId300, "Verify TCXO cal\r300 RxOffset\r300 RxOffset TxOffset");
    reply->status = kStatusBad;
    return;
  }
  if (n != 1 && n != 2) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  iotxrx_RefCalVerify(cctm_TcxoCalProgress, cctm_TcxoCalResult, RfCalArg(c, 0), n == 2 ? RfCalArg(c, 1) : 0);
  reply->final = 0;
}

void cctm_Cmd301(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId301)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 1 && RfCalArg(c, 0) == 1) {
    uint16_t values[IOTXRX_VCXO_VALUES];
    iotxrx_VcxoTableGet(values);
    cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
    for (uint16_t v : values) cctm_IntListAppend(&reply->value, v);
    return;
  }
  if (n != 2 || RfCalArg(c, 0) != 0 || cctm_IntListInRange(&c->params, 1, 0, 255) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  cctm_PrintText(kId301, "Cal failed: not supported");
  reply->status = kStatusRefused;
}

void cctm_Cmd302(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId302)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 1 && RfCalArg(c, 0) == 1) {
    int16_t slopes[IOTXRX_VCO_SEGMENTS];
    iotxrx_GetVcoSensitivities(slopes);
    cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
    for (int16_t v : slopes) cctm_IntListAppend(&reply->value, static_cast<uint16_t>(v));
    return;
  }
  if (n != 2 || RfCalArg(c, 0) != 0 || cctm_IntListInRange(&c->params, 1, 0, 255) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  // The modulation hold keeps other writers off the VCO registers while the run goes.
  iotxrx_HoldModulation();
  iotxrx_VcoCalStartPost(cctm_VcoCalResult, static_cast<uint8_t>(RfCalArg(c, 1) & 0xFF));
  reply->final = 0;
}

void cctm_Cmd371(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId371)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 0) {
    cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
    cctm_IntListAppend(&reply->value, iotxrx_GetRxRefOffset());
    cctm_IntListAppend(&reply->value, iotxrx_GetTxRefOffset());
    return;
  }
  if (n != 2) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  iotxrx_SetRxRefOffset(RfCalArg(c, 0));
  iotxrx_SetTxRefOffset(RfCalArg(c, 1));
  RfCalRetune();
}

void cctm_Cmd407(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId407)) return;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_STRING) != 0) {
    const char* t = cctm_TextGet(&c->params);
    if ((t[0] == 'R' || t[0] == 'r') && t[1] == '\0') {
      iotxrx_ClearSpurOverride();
      cctm_TextSet(&reply->value, "Override Released");
      return;
    }
    if (t[0] == '?' && t[1] == '\0') {
      reply->final = 0;
      return cctm_PrintLines(kId407, kHelp407, sizeof kHelp407 / sizeof kHelp407[0]);
    }
    reply->status = kStatusBad;
    return;
  }
  const int32_t n = RfCalIntCount(c);
  if (n == 0) {
    cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
    cctm_IntListAppend(&reply->value, iotxrx_ClientRefOffsetGet(cp_GetTxClientHandle()));
    cctm_IntListAppend(&reply->value, iotxrx_ClientRefOffsetGet(cp_GetRxClientHandle()));
    return;
  }
  if (n != 1) {
    reply->status = kStatusBad;
    return;
  }
  // Every value is accepted; it is used from the next frequency request on.
  iotxrx_SetSpurOverride(static_cast<uint32_t>(RfCalArg(c, 0)));
}

void cctm_TcxoCalProgress(const uint32_t (&record)[8]) {
  ConsoleReplyMessage* m = RfCalReply(kId299);
  if (m == nullptr) return;
  m->body.status = CCTM_STATUS_ANSWER;
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_32S);
  for (uint32_t v : record) cctm_IntListAppend(&m->body.value, static_cast<int32_t>(v));
  cctm_ReplySend(m);
}

void cctm_TcxoCalResult(uint32_t ok, int32_t tx_offset, int32_t rx_offset, int32_t error) {
  ConsoleReplyMessage* m = RfCalReply(kId300);
  if (ok == 0) {
    if (m == nullptr) return;
    m->body.status = kStatusRefused;
  } else {
    iotxrx_SetRxRefOffset(rx_offset);
    iotxrx_SetTxRefOffset(tx_offset);
    RfCalRetune();
    if (m == nullptr) return;
    m->body.status = CCTM_STATUS_ANSWER;
    cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_32S);
    cctm_IntListAppend(&m->body.value, tx_offset);
    cctm_IntListAppend(&m->body.value, rx_offset);
    cctm_IntListAppend(&m->body.value, error);
  }
  cctm_ReplySend(m);
}

void cctm_VcoCalResult(uint32_t code, uint8_t passed, const VcoCalRecord* record) {
  ConsoleReplyMessage* r1 = RfCalReply(kId302);
  if (code == 0 && record != nullptr) {
    ConsoleReplyMessage* r2 = RfCalReply(kId302);
    if (r2 != nullptr) {
      r2->body.status = CCTM_STATUS_ANSWER;
      r2->body.final = 0;
      cctm_ValueInit(&r2->body.value, sidata_FLAVOUR_INT_32S);
      for (uint16_t v : record->slope) cctm_IntListAppend(&r2->body.value, v);
      cctm_ReplySend(r2);
    }
    if (passed != 0) iotxrx_VcoTableSet(record->x, record->slope);
  }
  iotxrx_ReleaseModulation();
  if (r1 == nullptr) return;
  if (code == 0 && record != nullptr) {
    r1->body.status = CCTM_STATUS_ANSWER;
    cctm_TextSet(&r1->body.value, passed != 0 ? "passed sanity check. Cal'd values put into effect"
                                              : "failed sanity check. Cal'd values not in effect");
  } else {
    // With status 4 the console shows "{C03}"; the text reaches a reply hook.
    r1->body.status = kStatusRefused;
    if (code == 1) cctm_TextSet(&r1->body.value, "Cal failed: database error");
    if (code == 2) cctm_TextSet(&r1->body.value, "Cal failed: lock error");
  }
  cctm_ReplySend(r1);
}

void cctm_VcoDevCalResult(uint32_t code, uint32_t value) {
  cctm_PrintNumber(kId298, static_cast<int32_t>(value));
  ConsoleReplyMessage* m = RfCalReply(kId298);
  if (m == nullptr) return;
  if (code == IOTXRX_TX_VCO_DEV_CAL_SUCCESS) {
    m->body.status = CCTM_STATUS_ANSWER;
  } else {
    if (code < sizeof kDevCalTexts / sizeof kDevCalTexts[0]) cctm_PrintText(kId298, kDevCalTexts[code]);
    m->body.status = kStatusRefused;
  }
  cctm_ReplySend(m);
}

void cctm_Cmd72(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId72)) return;
  char text[4] = {'0', '0', '0', '\0'};
  // The receive side first; the transmit flags are OR-ed into the first two.
  if (iotxrx_FpgaStatus5Is2()) {
    const uint32_t bits = iotxrx_RxStatusBits4To7();  // bit 0 is status bit 4
    for (uint32_t i = 0; i < 3; i++) {
      if ((bits >> (i + 1) & 1) != 0) text[i] = '1';
    }
  }
  if (iotxrx_FpgaStatus2Is2()) {
    if (iotxrx_TxStatusBit5() != 0) text[0] = '1';
    if (iotxrx_TxStatusBit6() != 0) text[1] = '1';
  }
  cctm_TextSet(&reply->value, text);
}

void cctm_Cmd73(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId73)) return;
  bool on = false;
  if (!RfCalFlag(c, reply, &on)) return;
  if (on) {
    iotxrx_RegisterRxLockDetect(cctm_RxLockListener);
    iotxrx_RegisterTxLockDetect(cctm_TxLockListener);
  } else {
    iotxrx_DeregisterRxLockDetect(cctm_RxLockListener);
    iotxrx_DeregisterTxLockDetect(cctm_TxLockListener);
  }
}

void cctm_Cmd101(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId101)) return;
  if (RfCalIntCount(c) != 3 || cctm_IntListInRange(&c->params, 0, kFreqMin, kFreqMax) == 0 ||
      cctm_IntListInRange(&c->params, 1, kFreqMin, kFreqMax) == 0 || cctm_IntListInRange(&c->params, 2, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (!RfCalIdle(reply)) return;
  if (RfCalArg(c, 2) == 1 && !db_IsInstanceOpen(0)) {
    reply->status = kStatusBad;
    return;
  }
  cp_SetTxFrequency(static_cast<uint32_t>(RfCalArg(c, 0)));
  cp_SetRxFrequency(static_cast<uint32_t>(RfCalArg(c, 1)));
  if (cp_ConvReconfigure() == 0) log_Error(CCTM_LOG_RFCAL_REFRESH_BUSY, HAL_HERE(), 0, 0);
}

void cctm_Cmd305(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId305)) return;
  RfCalAnswer(reply, {io_AdcRead(3, 1, 1)});
}

void cctm_Cmd333(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId333)) return;
  reply->status = kStatusBad;
  const int32_t n = RfCalIntCount(c);
  if (n != 2 && n != 3) return;
  const int32_t side = RfCalArg(c, 0);
  const int32_t key = RfCalArg(c, 1);
  if (side < 0 || side > 1 || key < 0) return;
  const SynthParamRow* row = iotxrx_SynthParamFind(static_cast<uint32_t>(key));
  if (row == nullptr) return;
  if (n == 2) {
    reply->status = CCTM_STATUS_ANSWER;
    RfCalAnswer(reply, {static_cast<int32_t>(side == 0 ? row->get_rx() : row->get_tx())});
    return;
  }
  const uint32_t value = static_cast<uint32_t>(RfCalArg(c, 2));
  if ((side == 0 ? row->set_rx(value) : row->set_tx(value))) reply->status = CCTM_STATUS_ANSWER;
}

void cctm_Cmd334(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId334)) return;
  bool on = false;
  if (RfCalFlag(c, reply, &on)) iotxrx_SetRfLine(on);
}

void cctm_Cmd335(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId335)) return;
  bool on = false;
  if (!RfCalFlag(c, reply, &on)) return;
  if (on) {
    iotxrx_SetControlBit30(true);
  } else {
    iotxrx_SetControlBit31(true);
  }
}

void cctm_Cmd372(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId372)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 0) {
    RfCalAnswer(reply, {iotxrx_GetFreqOffsetHz(), 0, static_cast<int16_t>(iotxrx_GetOffsetWord2())});
    return;
  }
  if (n != 2 || cctm_IntListInRange(&c->params, 0, 1, 3) == 0 || cctm_IntListInRange(&c->params, 1, 0, 32767) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const int16_t value = static_cast<int16_t>(RfCalArg(c, 1));
  bool ok = false;
  switch (RfCalArg(c, 0)) {
    case 1:
      ok = iotxrx_SetFreqOffsetHz(value);
      break;
    case 2:
      ok = iotxrx_IsModulationFree();  // writes nothing
      break;
    default:
      ok = iotxrx_SetOffsetWord2(static_cast<uint16_t>(value));
      break;
  }
  reply->status = ok ? CCTM_STATUS_ANSWER : kStatusRefused;
}

void cctm_Cmd389(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId389)) return;
  bool on = false;
  if (!RfCalFlag(c, reply, &on)) return;
  // This board has nothing behind either operation: both answer failure.
  reply->status = kStatusRefused;
}

void cctm_Cmd403(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId403)) return;
  if (RfCalIntCount(c) != 2) reply->status = kStatusBad;
}

void cctm_Cmd406(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId406)) return;
  const int32_t n = RfCalIntCount(c);
  const auto reg12 = [] { return static_cast<int32_t>(iotxrx_GetTestWord()); };
  const auto reg13 = [] { return static_cast<int32_t>(iotxrx_GetOffsetWord1Raw()); };
  if (n == 0) return RfCalAnswer(reply, {reg12(), reg13()});
  const int32_t kind = n >= 1 ? RfCalArg(c, 0) & 0xFF : 0;
  if (n == 1 && kind == 1) return RfCalAnswer(reply, {reg12()});
  if (n == 1 && kind == 2) return RfCalAnswer(reply, {reg13()});
  if (n != 2 || (kind != 1 && kind != 2)) {
    reply->status = kStatusBad;
    return;
  }
  // Both writes are skipped while a VCO calibration holds the registers;
  // the command still reports success.
  if (kind == 1) {
    iotxrx_SetTestWord(static_cast<uint32_t>(RfCalArg(c, 1)));
  } else {
    iotxrx_SetOffsetWord1Raw(static_cast<uint16_t>(RfCalArg(c, 1)));
  }
}

void cctm_Cmd507(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId507)) return;
  const int32_t n = RfCalIntCount(c);
  if (n == 0) return RfCalAnswer(reply, {static_cast<int32_t>(iotxrx_GetLockDetect())});
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 255) == 0) {
    reply->status = kStatusBad;
    return;
  }
  iotxrx_SetLockDetect(static_cast<uint32_t>(RfCalArg(c, 0)));
}

void cctm_Cmd411(ConsoleCommand* c, ConsoleReply* reply) {
  if (!RfCalEntry(c, reply, kId411)) return;
  RfCalAnswer(reply, {dsp_Cmd149()});
}

const char* cctm_LockEventText(uint32_t code) {
  if (code <= IOTXRX_LD_ALREADY) return iotxrx_LockCodeText(code);
  if (code == 4) return "LD NOT YET REGISTERED";
  return "UNEXPECTED LOCK EVENT TYPE";
}

void cctm_RxLockListener(const uint32_t* event) { RfCalLockPrint(event, " (RX)"); }
void cctm_TxLockListener(const uint32_t* event) { RfCalLockPrint(event, " (TX)"); }
