// DSP diagnostic commands; see dsp_diag_commands.h.
#include "test_console/dsp_diag_commands.h"

#include <cstdarg>
#include <cstdio>

#include "cp/core/dsp_intake.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_monitor.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kLineMax = 80;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_DSPDIAG_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

__attribute__((format(printf, 2, 3))) void Line(uint32_t id, const char* format, ...) {
  char text[kLineMax];
  va_list ap;
  va_start(ap, format);
  (void)vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  cctm_PrintText(id, text);
}

void StackLines(uint32_t id, const uint16_t stack[2]) {
  Line(id, "Unused Stack size    = %4u out of %4u", static_cast<unsigned>(stack[0]), unsigned{DSP_STACK_SIZE});
  Line(id, "Unused SysStack size = %4u out of %4u", static_cast<unsigned>(stack[1]), unsigned{DSP_SYS_STACK_SIZE});
}

}  // namespace

void cctm_Cmd49(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 49)) return;
  const uint32_t id = cctm_IdOfNumber(49);
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    uint16_t peaks[4];
    uint16_t stack[2];
    dsp_PeakMetersGet(peaks);
    dsp_StackMinimaGet(stack);
    Line(id, "Peak : Baseband = %3u out of 500", static_cast<unsigned>(peaks[0]));
    Line(id, "Peak : Rx Vocoder = %4u out of 20000", static_cast<unsigned>(peaks[1]));
    Line(id, "Peak : Tx Vocoder = %4u out of 20000", static_cast<unsigned>(peaks[3]));
    StackLines(id, stack);
    return;
  }
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (Arg(c, 0) == 1) {
    dsp_PeakMetersReset();
    dsp_StackMinimaReset();
    return;
  }
  uint16_t peaks[4];
  dsp_GetPeakMeters(&peaks[0], &peaks[1], &peaks[2], &peaks[3]);
  Line(id, "Current : Baseband peak %3u out of 500", static_cast<unsigned>(peaks[0]));
  Line(id, "Current : Rx Vocoder peak %4u out of 20000", static_cast<unsigned>(peaks[1]));
  Line(id, "Current : Tx Vocoder peak %4u out of 20000", static_cast<unsigned>(peaks[3]));
  uint16_t stack[2];
  dsp_GetStackUnused(&stack[0], &stack[1]);
  StackLines(id, stack);
}

void cctm_Cmd150(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 150)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    DspLinkTestStats stats{};
    (void)dsp_LinkTestGetStats(&stats);
    for (uint32_t i = 0; i < 6; i++) {
      char text[kLineMax];
      (void)dsp_LinkTestStatsLine(stats, i, text, sizeof text);
      cctm_PrintText(cctm_IdOfNumber(150), text);
    }
    return;
  }
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (Arg(c, 0) == 0) {
    (void)dsp_LinkTestStop();
  } else {
    (void)dsp_LinkTestStart();
  }
}

void cctm_Cmd704(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 704)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 4) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const auto v = static_cast<uint16_t>(Arg(c, 0));
  if (v == 0) {
    dsp_Cmd81(0);
    cp_RxModemLogOff();
    return;
  }
  cp_RxModemLogOn();
  dsp_Cmd81(v > 2 ? static_cast<uint16_t>(v - 2) : v);
}

void cctm_Cmd706(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 706)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  cp_DspDataLogOn();
  dsp_Cmd82(static_cast<uint16_t>(Arg(c, 0)));
}
