// DSP tap, tone injection and debug commands; see dsp_tap_commands.h.
#include "test_console/dsp_tap_commands.h"

#include <cstring>
#include <initializer_list>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_profiles.h"
#include "cp/core/dsp_intake.h"
#include "cp/core/shared_state.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_sound_gen.h"
#include "radio_hw/upcalls.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kLetterA = 0;
constexpr uint32_t kLetterD = 3;
constexpr uint32_t kLetterE = 4;
constexpr uint32_t kLetterF = 5;
constexpr uint32_t kInjectType = 5;
constexpr uint32_t kModeBitTapA = 1;
constexpr uint32_t kModeBitTapB = 3;
constexpr uint32_t kEchoId = 55;
constexpr uint32_t kEchoMessage = 86;

constexpr uint32_t kModeOfLetter[8] = {0, 1, 3, 2, 4, 5, 6, 7};
constexpr CctmTapRecord kClearA{CCTM_TAP_NO_POINT, kLetterA, 0};
constexpr CctmTapRecord kClearB{CCTM_TAP_NO_POINT, kLetterD, 2};

struct Module {
  CctmTapRecord a = kClearA;
  CctmTapRecord b = kClearB;
  SwTimer* echo_timer = nullptr;
  SwStartCount echo_run{};
};
Module g;

void RelayNoticeOwn(const uint8_t*, uint32_t) {}
CctmRelayNoticeFn g_relay_notice = RelayNoticeOwn;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_DSPTAP_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }
void AnswerInt(ConsoleReply* reply, int32_t v) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&reply->value, v);
}
void ModeBit(uint32_t bit, uint32_t op) { cp_ModeFlagRequestPost(CpModeFlagRequest{bit, op}); }

// The tap commands: none clears the record; a point with an optional letter
// (default letter dflt) sets it when the letter is one of allowed.
void TapCommand(const ConsoleCommand* c, ConsoleReply* reply, uint32_t dflt, std::initializer_list<uint32_t> allowed,
                void (*clear)(), void (*set)(uint32_t, uint32_t), void (*other)(uint32_t, uint32_t)) {
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    clear();
    cctm_TapsApply();
    return;
  }
  if (n != 1 && n != 2) {
    reply->status = kStatusBad;
    return;
  }
  const auto point = static_cast<uint32_t>(Arg(c, 0));
  const uint32_t letter = n == 2 ? static_cast<uint32_t>(Arg(c, 1)) : dflt;
  bool ok = false;
  for (uint32_t l : allowed) ok = ok || l == letter;
  if (!ok) {
    reply->status = kStatusBad;
    return;
  }
  set(point, letter);
  if (letter == kLetterE) other(point, kLetterE);
  cctm_TapsApply();
}

// The echo timer's expiry (timer context): only posts, with the run it belongs to.
void EchoTimeout() {
  sys_PostValue(TASK_CP, [](void* args) { cctm_DspEchoTimeoutReply(sys_ValueOf<uint32_t>(args)); },
                sys_StartCountNow(&g.echo_run));
}

void DeleteEchoTimer() {
  if (g.echo_timer != nullptr) sys_TimerDelete(&g.echo_timer);
}

void SendText(uint32_t id, const char* text) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  cctm_TextSet(&m->body.value, text);
  cctm_ReplySend(m);
}

}  // namespace

// ---- Tap records ------------------------------------------------------------------

uint32_t cctm_TapModeOfLetter(uint32_t letter) { return letter < 8 ? kModeOfLetter[letter] : 0; }

void cctm_TapASet(uint32_t point, uint32_t letter) { g.a = {point, letter, cctm_TapModeOfLetter(letter)}; }
void cctm_TapBSet(uint32_t point, uint32_t letter) { g.b = {point, letter, cctm_TapModeOfLetter(letter)}; }

void cctm_TapAClear() {
  if (g.a.letter == kLetterE) g.b = kClearB;
  g.a = kClearA;
}
void cctm_TapBClear() {
  if (g.b.letter == kLetterE) g.a = kClearA;
  g.b = kClearB;
}
void cctm_TapsClearBoth() {
  cctm_TapBClear();
  cctm_TapAClear();
}

void cctm_TapsApply() {
  ModeBit(kModeBitTapA, 0);
  dsp_SoundGen2Stop();  // tap A: opcode 30
  ModeBit(kModeBitTapB, 0);
  dsp_SoundGen1Stop();  // tap B: opcode 29
  if (g.b.letter == kLetterE) {
    dsp_SoundGen1Start(g.b.point, 0);
    dsp_SoundGen2Start(g.b.point, 3);
    ModeBit(kModeBitTapB, 1);
    ModeBit(kModeBitTapA, 1);
    return;
  }
  const bool b_applied = g.b.point != CCTM_TAP_NO_POINT;
  if (b_applied) dsp_SoundGen2Start(g.b.point, g.b.mode);
  if (g.a.point != CCTM_TAP_NO_POINT) {
    dsp_SoundGen1Start(g.a.point, g.a.mode);
    ModeBit(kModeBitTapB, 1);
  }
  if (b_applied) ModeBit(kModeBitTapA, 1);
}

CctmTapRecord cctm_TapRecordA() { return g.a; }
CctmTapRecord cctm_TapRecordB() { return g.b; }

// ---- Commands -----------------------------------------------------------------------

void cctm_Cmd322(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 322)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    dsp_SoundGen3Stop();
    return;
  }
  if (n != 3 && n != 4) {
    reply->status = kStatusBad;
    return;
  }
  if (n == 4 && cctm_TapModeOfLetter(static_cast<uint32_t>(Arg(c, 1))) != kLetterF) {
    reply->status = kStatusBad;
    return;
  }
  const uint32_t first = n == 4 ? 2 : 1;
  const auto frequency = static_cast<uint16_t>(static_cast<uint32_t>(Arg(c, first)) / 10);
  const auto level = static_cast<int16_t>(Arg(c, first + 1));
  if (dsp_SoundGen3Start(static_cast<uint32_t>(Arg(c, 0)), kInjectType, frequency, level) == 0) {
    reply->status = kStatusRefused;
  }
}

void cctm_Cmd323(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 323)) return;
  TapCommand(c, reply, kLetterA, {0, 1, 4, 7}, cctm_TapAClear, cctm_TapASet, cctm_TapBSet);
}

void cctm_Cmd324(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 324)) return;
  TapCommand(c, reply, kLetterD, {2, 3, 4}, cctm_TapBClear, cctm_TapBSet, cctm_TapASet);
}

void cctm_Cmd137(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 137)) return;
  if (cp_ConvModeGet() != 0) {
    reply->status = kStatusRefused;
    return;
  }
  dsp_Cmd150();
  if (g.echo_timer == nullptr) g.echo_timer = sys_TimerCreateFn(EchoTimeout);
  sys_StartCountBump(&g.echo_run);
  sys_TimerStart(g.echo_timer, CCTM_DSP_ECHO_TIMEOUT_MS);
  reply->final = 0;
}

void cctm_Cmd380(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 380)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) return AnswerInt(reply, dsp_Cmd3());
  if (n != 1) {
    reply->status = kStatusBad;
    return;
  }
  dsp_Cmd8(static_cast<uint16_t>(Arg(c, 0)));
}

void cctm_Cmd392(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 392)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) return AnswerInt(reply, dsp_Cmd2());
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 0xFFFF) == 0) {
    reply->status = kStatusBad;
    return;
  }
  dsp_Cmd7(static_cast<uint16_t>(Arg(c, 0)));
}

void cctm_Cmd701(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 701)) return;
  static const char* const kHelp[] = {
      "DSP_DEBUG_COMMAND",
      " 701 n1      -  OUTPUT_AUDIO_BOOST. n1 = Q2.13 scalar ",
      " 701 n1 n2   -  spkn_DspDebugCommand( n1, n2 ) ",
  };
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    cctm_PrintLines(cctm_IdOfNumber(701), kHelp, 3);
    // The listing ends with its own prompt.
    reply->final = 0;
    return;
  }
  if (n == 1) {
    ioapas_OutputBoostSet(static_cast<int16_t>(Arg(c, 0)));
    return;
  }
  if (n != 2) {
    reply->status = kStatusBad;
    return;
  }
  dsp_Cmd95(static_cast<uint16_t>(static_cast<int16_t>(Arg(c, 0))), static_cast<uint16_t>(static_cast<int16_t>(Arg(c, 1))));
}

void cctm_Cmd410(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 410)) return;
  if (cctm_IntParamCount(c) != 1 || Arg(c, 0) != 0) {
    reply->status = kStatusBad;
    return;
  }
  char text[PERS_DSP_ID_TEXT_BYTES];
  pers_ReadDspIdText(text);
  for (char& ch : text) {
    if (ch == ',') ch = '\r';
  }
  cctm_PrintText(cctm_IdOfNumber(410), text);
}

void cctm_Cmd711(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 711)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  switch (Arg(c, 0)) {
    case 0:
      cp_SelectMpu();
      return cctm_TextSet(&reply->value, "Selected MPU");
    case 1: return cctm_TextSet(&reply->value, "No DMR support in this build");
    default:
      cctm_TextSet(&reply->value, "Unsupported Input");
      reply->status = kStatusBad;
      return;
  }
}

void cctm_Cmd712(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 712)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  switch (Arg(c, 0)) {
    case 0:
      cp_RxModemLogOff();
      return cctm_TextSet(&reply->value, "Disabled Rx Modem Data Logging");
    case 1:
      cp_RxModemLogOn();
      return cctm_TextSet(&reply->value, "Enabled Rx Modem Data Logging");
    case 2:
      cp_DspDataLogOff();
      return cctm_TextSet(&reply->value, "Disabled DSP Data Logging");
    case 3:
      cp_DspDataLogOn();
      return cctm_TextSet(&reply->value, "Enabled DSP Data Logging");
    default:
      cctm_TextSet(&reply->value, "Unsupported Input");
      reply->status = kStatusBad;
      return;
  }
}

// ---- DSP round trip ----------------------------------------------------------------

void cctm_DspMsg86Handler(void* record) { cctm_DspEchoReply(sys_GetBe16(static_cast<const uint8_t*>(record))); }

void cctm_DspEntriesInstall() { dsp_MessageEntrySet(kEchoMessage, cctm_DspMsg86Handler); }

void cctm_DspEchoReply(uint16_t value) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(kEchoId);
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&m->body.value, value);
  sys_StartCountBump(&g.echo_run);
  DeleteEchoTimer();
  cctm_ReplySend(m);
}

void cctm_DspEchoTimeoutReply(uint32_t start) {
  if (!sys_StartCountCurrent(&g.echo_run, start)) return;
  DeleteEchoTimer();
  SendText(kEchoId, "DSP response timeout.");
}

// ---- Relay -----------------------------------------------------------------------------

void cctm_ForwardDataBlock(uint8_t* block, uint32_t length) {
  if (block == nullptr) return;
  if (length > CCTM_RELAY_MAX) {
    log_Error(CCTM_LOG_DSPTAP_RELAY_LENGTH, HAL_HERE(), length, 0);
    sys_Free(block);
    return;
  }
  const auto size = static_cast<uint16_t>(CCTM_RELAY_AT + length);
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  auto* b = reinterpret_cast<uint8_t*>(m);
  *m = {size, CCTM_MSG_RELAY, MSG_KIND_HEAP_BUILT};
  sys_PutBe32(b + 8, length);
  if (length != 0) std::memcpy(b + CCTM_RELAY_AT, block, length);
  sys_Free(block);
  g_relay_notice(b + CCTM_RELAY_AT, length);
  sys_SendMessage(TASK_PERS, CCTM_MSG_RELAY, m);
}

// ---- Test support ------------------------------------------------------------------

CctmRelayNoticeFn cctm_RelayNoticeOwn() { return RelayNoticeOwn; }
CctmRelayNoticeFn cctm_RelayNoticeTestSet(CctmRelayNoticeFn fn) {
  return sys_HookSet(g_relay_notice, fn, RelayNoticeOwn);
}

void cctm_DspTapTestReset() {
  g.a = kClearA;
  g.b = kClearB;
  g.echo_timer = nullptr;
  sys_StartCountBump(&g.echo_run);
}
