#include "cp/scan/scan_lines.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/time_base.h"
#include "cp/core/cp_messages.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_scan.h"
#include "drivers/serial_port_manager.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"

namespace {

constexpr uint32_t kSwitches = 8;
constexpr uint32_t kRateWindowMs = 1000;
constexpr uint32_t kListedMembers = 10;  // IC and CR lines show members 0..9 / ranks 1..10

struct Lines {
  uint8_t on[kSwitches];  // by option
  IoDevice* device;
  uint16_t period_s;
  SwTimer* period;
  uint8_t pass;
  uint32_t rate_start;
  uint8_t rate_count;
  uint8_t rate_running;
  uint32_t vote_start;
  uint8_t vote_running;
  uint32_t ct_start;
  uint8_t ct_start_set;
  uint32_t ct_stop;
  uint8_t ct_stop_set;
  uint32_t reference;  // 0: not set
};
Lines g;

uint32_t Now() { return static_cast<uint32_t>(sys_NowMs()); }
bool On(uint32_t option) { return g.on[option] != 0; }

void PostPeriod() { cp_SendWords(TASK_CP, CP_MSG_SCAN_LINE_PERIOD, nullptr, 0); }

// "XX:" then n digits of value, written as one line.
void WriteNumber(const char* tag, uint32_t value, uint32_t digits) {
  char line[16];
  std::memcpy(line, tag, 3);
  sys_FormatDecimalN(value, digits, line + 3);
  line[3 + digits] = '\0';
  cp_ScanLineWrite(line);
}

bool DspLevel(int16_t* level) {
  uint8_t b[2] = {0, 0};
  if (iotxrx_QueryDsp39(b) != 0) return false;
  *level = static_cast<int16_t>(b[0] << 8 | b[1]);
  return true;
}

char SessionSignal() {
  if (cp_VoteSignalDecodable() != 0) return cp_VoteSignalPreferred() != 0 ? 'P' : 'S';
  return cp_VoteSignalValueGet() == 1 ? 'A' : 'U';
}

void EventLine(uint16_t index, bool flag1, bool flag2, uint32_t type, int16_t level) {
  if (!On(CP_LINE_OPT_MEMBER)) return;
  cp_ScanLineMember(false, index, flag1, flag2, type, level);
}

void EventLineDsp(uint16_t index, bool flag1, bool flag2, uint32_t type) {
  if (!On(CP_LINE_OPT_MEMBER)) return;
  int16_t level = 0;
  if (!DspLevel(&level)) return;
  cp_ScanLineMember(false, index, flag1, flag2, type, level);
}

// A row of kListedMembers characters after the tag: digit(k) for each k
// that has one, blanks elsewhere.
template <typename DigitFor>
void WriteRow(const char* tag, DigitFor digit_for) {
  char line[3 + kListedMembers + 1];
  std::memcpy(line, tag, 3);
  std::memset(line + 3, ' ', kListedMembers);
  for (uint32_t k = 0; k < kListedMembers; ++k) {
    const int d = digit_for(k);
    if (d < 0) break;
    if (d < 10) line[3 + k] = static_cast<char>('0' + d);
  }
  line[3 + kListedMembers] = '\0';
  cp_ScanLineWrite(line);
}
constexpr int kBlank = 10;  // a position left blank
constexpr int kEnd = -1;    // no more positions

}  // namespace

void cp_ScanLineWrite(char* line) {
  const size_t n = std::strlen(line);
  line[n] = '\r';
  // Without a device the line has nowhere to go: io_DevWrite would stop the
  // radio on a null handle.
  if (g.device == nullptr) return;
  (void)io_DevWrite(g.device, line, static_cast<uint16_t>(n + 1));
}

void cp_ScanLineMember(bool periodic, uint16_t index, bool flag1, bool flag2, uint32_t, int16_t level) {
  if (!On(periodic ? CP_LINE_OPT_PERIODIC : CP_LINE_OPT_MEMBER)) return;
  const bool member = index < cp_VoteListCountGet();
  char line[] = "SC:xx:y:zzz:s:i:aa";
  if (!periodic) line[0] = 'V';
  sys_FormatDecimalN(index, 2, line + 3);
  line[6] = !flag1 ? '?' : flag2 ? 'V' : 'I';
  const uint32_t db = level < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(level) + 5) / 10 : 0;
  sys_FormatDecimalN(db, 3, line + 8);
  line[12] = flag1 && flag2 ? SessionSignal() : 'U';
  line[14] = member && cp_VoteMemberIgnoredGet(index) != 0 ? 'I' : 'N';
  sys_FormatDecimalN(member ? cp_VoteMemberPenaltyGet(index) : 0, 2, line + 16);
  cp_ScanLineWrite(line);
}

void cp_ScanLinePeriodic(uint16_t index, bool flag1, bool flag2) {
  if (!On(CP_LINE_OPT_PERIODIC)) return;
  if (g.period_s != 0) {
    if (index == 0) {
      if (g.pass != 0) {
        // The pass is complete: quiet until the period timer switches on again.
        g.pass = 0;
        g.on[CP_LINE_OPT_PERIODIC] = 0;
        return;
      }
      g.pass = 1;
    }
    if (g.pass == 0) return;
  }
  int16_t level = 0;
  if (!DspLevel(&level)) return;
  cp_ScanLineMember(true, index, flag1, flag2, 0, level);
}

void cp_ScanLineVoted(uint16_t index, uint32_t type, int16_t level) { EventLine(index, true, true, type, level); }
void cp_ScanLineSignal(uint16_t index, int16_t level) { EventLine(index, true, false, 0, level); }
void cp_ScanLineNoSignal(uint16_t index, int16_t level) { EventLine(index, false, false, 0, level); }
void cp_ScanLineVotedDsp(uint16_t index, uint32_t type) { EventLineDsp(index, true, true, type); }
void cp_ScanLineSignalDsp(uint16_t index) { EventLineDsp(index, true, false, 0); }
void cp_ScanLineNoSignalDsp(uint16_t index) { EventLineDsp(index, false, false, 0); }

void cp_ScanLineRate() {
  if (!On(CP_LINE_OPT_RATE)) return;
  const uint32_t now = Now();
  if (g.rate_running == 0) {
    // The call that opens a window is not counted.
    g.rate_running = 1;
    g.rate_count = 0;
    g.rate_start = now;
    return;
  }
  ++g.rate_count;
  const uint32_t elapsed = now - g.rate_start;
  if (elapsed < kRateWindowMs) return;
  WriteNumber("SR:", uint32_t{g.rate_count} * 1000 / elapsed, 2);
  g.rate_count = 0;
  g.rate_start = now;
}

void cp_ScanLineVoteTime(bool start) {
  if (!On(CP_LINE_OPT_TIMING)) return;
  if (start) {
    if (g.vote_running != 0) return;
    g.vote_running = 1;
    g.vote_start = Now();
    return;
  }
  if (g.vote_running == 0) return;
  g.vote_running = 0;
  WriteNumber("VT:", Now() - g.vote_start, 4);
}

void cp_ScanLineChannelTime(uint32_t mark) {
  if (!On(CP_LINE_OPT_TIMING) && !On(CP_LINE_OPT_COMMON)) return;
  const uint32_t now = Now();
  switch (mark) {
    case 0:
      g.ct_start = now;
      g.ct_start_set = 1;
      g.ct_stop_set = 0;
      return;
    case 1:
      g.ct_stop = now;
      g.ct_stop_set = 1;
      return;
    case 2: {
      uint32_t reference = now;
      if (g.ct_start_set != 0) {
        g.ct_start_set = 0;
        if (g.ct_stop_set == 0) {
          g.ct_stop = now;
          g.ct_stop_set = 1;
        }
        if (On(CP_LINE_OPT_TIMING)) WriteNumber("CT:", g.ct_stop - g.ct_start, 4);
        reference = g.ct_stop;
      }
      if (On(CP_LINE_OPT_COMMON) && g.reference == 0) g.reference = reference;
      return;
    }
    default:
      g.ct_start_set = 0;
      g.ct_stop_set = 0;
      return;
  }
}

void cp_ScanLineCount(uint16_t n) {
  if (On(CP_LINE_OPT_COMMON)) WriteNumber("CC:", n, 2);
}

void cp_ScanLineReferenceTime() {
  if (!On(CP_LINE_OPT_COMMON)) return;
  WriteNumber("RT:", Now() - g.reference, 6);
  g.reference = 0;
}

void cp_ScanLineReferenceClear() { g.reference = 0; }

void cp_ScanLineIgnored() {
  if (!On(CP_LINE_OPT_IGNORE)) return;
  const uint16_t n = cp_VoteListCountGet();
  WriteRow("IC:", [n](uint32_t i) {
    const auto m = static_cast<uint16_t>(i);
    return m < n && cp_VoteMemberIgnoredGet(m) != 0 ? static_cast<int>(i % 10) : kBlank;
  });
}

void cp_ScanLineRanking() {
  if (!On(CP_LINE_OPT_RANKING)) return;
  const uint16_t n = cp_VoteListCountGet();
  WriteRow("CR:", [n](uint32_t k) {
    for (uint16_t i = 0; i < n; ++i)
      if (cp_VoteMemberRankGet(i) == k + 1) return static_cast<int>(i % 10);
    return kEnd;
  });
}

void cp_VoteSystemLineWrite() {
  if (!On(CP_LINE_OPT_PREAMBLE)) return;
  static const char* const kText[] = {"VS:Voting System Unknown", "VS:Non Digital Preamble",
                                      "VS:Partial Digital Preamble", "VS:Full Digital Preamble"};
  const uint32_t type = cp_VotePreambleTypeGet();
  char line[32];
  std::strcpy(line, kText[type <= 3 ? type : 0]);
  cp_ScanLineWrite(line);
}

void cp_ScanLinesConfigure(TaskMessage* m) {
  if (m->size < CP_SCAN_LINES_BYTES) {
    log_Error(CP_LOG_LINES_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const ScanLinesConfig c = cp_ScanLinesGet(reinterpret_cast<const uint8_t*>(m));
  // The port number comes from a serial command: bounded before the port
  // manager (which stops the radio on an index out of range) is asked.
  g.device = c.port < IO_PORT_COUNT ? io_PortGetDevice(static_cast<uint8_t>(c.port)) : nullptr;
  if (c.option > CP_LINE_OPT_PREAMBLE) return;
  const uint8_t on = c.enable != 0 ? 1 : 0;
  if (c.option != CP_LINE_OPT_PERIODIC) {
    g.on[c.option] = on;
    if (c.option == CP_LINE_OPT_PREAMBLE && on != 0) cp_VoteSystemLineWrite();
    return;
  }
  if (on == 0) {
    g.on[CP_LINE_OPT_PERIODIC] = 0;
    if (g.period != nullptr) sys_TimerDelete(&g.period);
    return;
  }
  g.on[CP_LINE_OPT_PERIODIC] = 1;
  g.period_s = static_cast<uint16_t>(c.value);
  if (g.period_s == 0) return;
  if (g.period != nullptr && sys_TimerIsValid(g.period) == 0) {
    log_Error(CP_LOG_LINES_STALE_TIMER, HAL_HERE(), c.option, g.period_s);
    g.period = nullptr;
  }
  (void)sys_TimerEnsureFn(&g.period, PostPeriod);
  sys_TimerStart(g.period, uint32_t{g.period_s} * 1000);
}

void cp_ScanLinePeriodRestart(TaskMessage*) {
  // An expiry already queued when the lines were switched off (timer
  // deleted) switches nothing back on.
  if (sys_TimerIsValid(g.period) == 0 || g.period_s == 0) return;
  g.on[CP_LINE_OPT_PERIODIC] = 1;
  sys_TimerStart(g.period, uint32_t{g.period_s} * 1000);
}

bool cp_ScanLineMemberOn() { return On(CP_LINE_OPT_MEMBER); }
bool cp_ScanLinePeriodicOn() { return On(CP_LINE_OPT_PERIODIC); }
bool cp_ScanLineRateOn() { return On(CP_LINE_OPT_RATE); }

void cp_ScanLinesTestReset() { g = {}; }
