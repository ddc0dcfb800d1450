// Tone sequence, location and other service test commands; see
// service_test_commands.h.
#include "test_console/service_test_commands.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/dsp_intake.h"
#include "cp/network/radio_state.h"
#include "pers/services/short_data.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusMissing = 2;
constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kSeqId = 172;
constexpr uint32_t kLocationId = 106;
constexpr uint32_t kPatternMax = CCTM_FORM_TEXT_MAX;

struct ToneSeqState {
  uint32_t position = 0;
  uint32_t tone_ms = 0;
  uint32_t gap_ms = 0;
  SwTimer* timer = nullptr;
  char* text = nullptr;
  SwStartCount run{};
};
ToneSeqState g;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_SERVICE_ENTRY);
}

// The step timer's expiry (timer context): the event carries the low byte
// of the run it belongs to, so a step already queued when the sequence ended
// or restarted is dropped.
void StepTimerExpired() {
  sys_SendEvent(TASK_CP, CCTM_EVT_TONE_SEQ_STEP, static_cast<uint8_t>(sys_StartCountNow(&g.run)));
}

void StartTimer(uint32_t ms) {
  sys_StartCountBump(&g.run);
  sys_TimerStart(g.timer, ms);
}

void ToneEnd() {
  uint16_t zero = 0;
  cp_ChannelEventPost(&zero);
}

void End(uint32_t status) {
  ToneEnd();
  if (g.timer != nullptr && sys_TimerIsRunning(g.timer) != 0) (void)sys_TimerStop(g.timer);
  sys_StartCountBump(&g.run);
  sys_Free(g.text);
  g.text = nullptr;
  g.position = 0;
  ConsoleReplyMessage* m = cctm_ReplyCreate(kSeqId);
  m->body.status = status;
  cctm_ReplySend(m);
}

// Pattern codes of 504: 'R' 0, 'C' 1, 'S' 2, '-' 3 (letters in either case).
int32_t PatternCode(char ch) {
  switch (ch) {
    case 'R':
    case 'r': return 0;
    case 'C':
    case 'c': return 1;
    case 'S':
    case 's': return 2;
    case '-': return 3;
    default: return -1;
  }
}

}  // namespace

void cctm_Cmd502(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 502)) return;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (cp_RadioStateGet() != 1 || g.text != nullptr) {
    reply->status = kStatusRefused;
    return;
  }
  const uint32_t tone = static_cast<uint16_t>(cctm_PairGetFirst(&c->params));
  const uint32_t gap = static_cast<uint16_t>(cctm_PairGetSecond(&c->params));
  if (tone < CCTM_TONE_SEQ_MIN_MS || gap < CCTM_TONE_SEQ_MIN_MS) {
    reply->status = kStatusBad;
    return;
  }
  g.tone_ms = tone;
  g.gap_ms = gap;
  const char* text = cctm_PairGetText(&c->params);
  const size_t n = strlen(text);
  g.text = static_cast<char*>(sys_Malloc(static_cast<uint32_t>(n + 1)));
  std::memcpy(g.text, text, n + 1);
  g.position = 0;
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(StepTimerExpired);
  cctm_ToneSeqStep();
  reply->final = 0;
}

void cctm_ToneSeqStep() {
  if (g.text == nullptr) return;
  const char ch = g.text[g.position];
  if (ch == '\0') return End(0);
  if (ch == '-') {
    if (g.position == 0 || g.text[g.position - 1] != '-') ToneEnd();
    StartTimer(g.gap_ms);
    g.position++;
    return;
  }
  const uint32_t code = sig_SeqCharToSymbol(ch);
  if (code == SEQ_SYM_NONE || (ch >= 'a' && ch <= 'z')) return End(kStatusBad);
  uint16_t value = static_cast<uint16_t>(code);
  cp_RxToneCodePost(&value);
  StartTimer(g.tone_ms);
  g.position++;
}

void cctm_ToneSeqStepEvent(TaskMessage* m) {
  const uint32_t run = m->size > sizeof(TaskMessage) ? reinterpret_cast<const uint8_t*>(m + 1)[0] : 0;
  // The event carries the count's low byte; the rest is the current one's.
  const uint32_t posted = (sys_StartCountNow(&g.run) & ~0xFFu) | run;
  if (sys_StartCountCurrent(&g.run, posted)) cctm_ToneSeqStep();
}

void cctm_Cmd504(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 504)) return;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_STRING) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const char* text = cctm_TextGet(&c->params);
  const uint32_t n = static_cast<uint32_t>(strlen(text));
  if (n == 0 || n > kPatternMax) {
    reply->status = kStatusBad;
    return;
  }
  auto* codes = static_cast<uint32_t*>(sys_Malloc(n * sizeof(uint32_t)));
  for (uint32_t i = 0; i < n; i++) {
    const int32_t code = PatternCode(text[i]);
    if (code < 0) {
      sys_Free(codes);
      reply->status = kStatusBad;
      return;
    }
    codes[i] = static_cast<uint32_t>(code);
  }
  // The decoder's pattern exists only while tone-sequence signalling is set
  // up; without it there is nothing to replace.
  if (sig_SeqPatternReady()) {
    sig_SeqTemplateParse(codes, n);
  } else {
    reply->status = kStatusRefused;
  }
  sys_Free(codes);
}

void cctm_Cmd510(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 510)) return;
  if (cctm_IntParamCount(c) != 2) {
    reply->status = kStatusBad;
    return;
  }
  g.tone_ms = static_cast<uint32_t>(cctm_IntListGet(&c->params, 0));
  g.gap_ms = static_cast<uint32_t>(cctm_IntListGet(&c->params, 1));
  if (cp_RadioStateGet() != 1) {
    reply->status = kStatusRefused;
    return;
  }
  sig_SeqSetDurations(static_cast<uint16_t>(g.tone_ms), static_cast<uint16_t>(g.gap_ms));
}

void cctm_Cmd357(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 357)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 13) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cp_DigitCollectLengthSet(static_cast<uint32_t>(cctm_IntListGet(&c->params, 0)));
}

void cctm_Cmd345(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 345)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 3) == 0) {
    reply->status = kStatusBad;
    return;
  }
  uint16_t reporting = 0;
  if (!db_IsInstanceOpen(1) ||
      db_ReadArray(nullptr, CCTM_FIELD_LOCATION_REPORTING, 0, 1, DB_ARRAY_U16, &reporting, 0) == 0 ||
      reporting == 0) {
    reply->status = kStatusRefused;
    return;
  }
  static constexpr uint32_t kKinds[4] = {0, 2, 3, 5};
  const auto v = static_cast<uint32_t>(cctm_IntListGet(&c->params, 0));
  if (v == 0) {
    pers_QueueDataJob(cctm_LocationTestDone, cctm_GpsDataPrint, 0, 0, 0, nullptr);
  } else {
    pers_QueueShortData(cctm_LocationTestDone, kKinds[v], 0, 0, nullptr);
  }
}

void cctm_GpsDataPrint(const GpsFix* fix, const DataJobProgressOps* ops, uint32_t, uint8_t, uint8_t, const char*) {
  const bool valid = fix->status == 1 || fix->status == 2;
  cctm_PrintText(kLocationId, fix->status == 1   ? "GPS data valid (new)"
                              : fix->status == 2 ? "GPS data valid (old)"
                                                 : "no GPS data available");
  if (fix->formatError != 0) {
    cctm_PrintText(kLocationId, "GPS data was corrupt");
  } else if (valid) {
    cctm_PrintText(kLocationId, "latitude: degrees, minutes, decimal");
    cctm_PrintNumber(kLocationId, fix->latDegrees);
    cctm_PrintNumber(kLocationId, fix->latMinutes);
    cctm_PrintNumber(kLocationId, fix->latMinuteFraction);
  }
  ops->sending(0);
  ops->sent(0);
}

void cctm_LocationTestDone(uint32_t result) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(kLocationId);
  if (result == 0) m->body.status = kStatusRefused;
  cctm_ReplySend(m);
}

void cctm_Cmd902(ConsoleCommand* c, ConsoleReply* reply) {
  // Unlike the other handlers' logged checks, these are internal faults: the
  // parser gives 902 only its text form.
  if (c == nullptr || reply == nullptr) SYS_FATAL(c == nullptr ? 0 : 1, 246);
  if (c->id != cctm_IdOfNumber(902)) SYS_FATAL(c->id, 246);
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_STRING) == 0) SYS_FATAL(cctm_ValueKind(&c->params), 5);
  reply->status = kStatusMissing;
}

bool cctm_ToneSeqRunning() { return g.text != nullptr; }

void cctm_ToneSeqTestReset() {
  sys_Free(g.text);
  g = ToneSeqState{};
}
