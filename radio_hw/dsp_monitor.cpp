#include "radio_hw/dsp_monitor.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/us_callback.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_monitor_test_hooks.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kLineStack = 79;
constexpr uint32_t kLineSysStack = 93;
constexpr uint16_t kStackWarn = 191;
constexpr uint16_t kStackFatal = 127;

enum : uint32_t { kReceived = 0, kErrors = 1, kLost = 2, kAverage = 3, kMax = 4, kMin = 5 };

struct Echo {
  volatile uint8_t running;
  uint32_t pause_us;
  SwTimer* timer;
  uint16_t base;
  uint32_t sent_at;
  DspLinkTestStats stats;
};
Echo g_echo;

struct Monitors {
  uint8_t peaks_enabled;
  uint16_t peaks[4];
  uint8_t stack_enabled;
  uint16_t minima[2];
};
Monitors g_mon;

uint32_t NowUs32() { return static_cast<uint32_t>(sys_NowUs()); }

void TimerExpired() { sys_PostCallNoArgs(TASK_CP, dsp_LinkTestLost); }
void AfterPause() { sys_PostCallNoArgs(TASK_CP, dsp_LinkTestResume); }

void SendNext() {
  g_echo.base = static_cast<uint16_t>(sys_NowUs());
  g_echo.sent_at = NowUs32();
  uint8_t block[2 * DSP_ECHO_WORDS];
  for (uint32_t i = 0; i < DSP_ECHO_WORDS; ++i) {
    const auto w = static_cast<uint16_t>(g_echo.base + i);
    block[2 * i] = static_cast<uint8_t>(w >> 8);
    block[2 * i + 1] = static_cast<uint8_t>(w);
  }
  dsp_LinkTestSend(block);
  sys_TimerStart(g_echo.timer, DSP_ECHO_TIMEOUT_MS);
}

void WriteVariable(uint16_t index, const void* value, uint16_t size) {
  if (!nv_BeginUpdate()) return;
  nv_Write(index, value, size);
  nv_EndUpdate(nullptr);
}

}  // namespace

/// Echo test ///

uint32_t dsp_LinkTestStart() {
  if (g_echo.running != 0) return 1;
  g_echo.running = 1;
  for (uint32_t i = 0; i < kMin; ++i) g_echo.stats.words[i] = 0;
  g_echo.stats.words[kMin] = 0xFFFFFFFF;
  g_echo.pause_us = DSP_ECHO_PAUSE_US;
  if (g_echo.timer == nullptr) g_echo.timer = sys_TimerCreate(TimerExpired);
  SendNext();
  return 1;
}

uint32_t dsp_LinkTestStop() {
  g_echo.running = 0;
  return 1;
}

uint32_t dsp_LinkTestGetStats(DspLinkTestStats* out) {
  *out = g_echo.stats;
  return 1;
}

void dsp_LinkTestLost(void*) {
  g_echo.stats.words[kLost]++;
  if (g_echo.running != 0) SendNext();
}

void dsp_LinkTestResume(void*) {
  if (g_echo.running != 0) SendNext();
}

void dsp_OnLinkTestEcho(const uint8_t* record) {
  void* args = sys_PostCall(TASK_CP, dsp_LinkTestEchoApply, DSP_ECHO_BYTES);
  std::memcpy(args, record, DSP_ECHO_BYTES);
  sys_PostCommit(TASK_CP);
}

void dsp_LinkTestEchoApply(void* echo) {
  const auto* e = static_cast<const uint8_t*>(echo);
  if (g_echo.timer != nullptr) sys_TimerStop(g_echo.timer);
  uint32_t* s = g_echo.stats.words;
  uint32_t rtt = NowUs32() - g_echo.sent_at;
  if (rtt > DSP_ECHO_RTT_MAX_US) rtt = s[kAverage];
  bool good = true;
  for (uint32_t i = 0; i < DSP_ECHO_WORDS; ++i) {
    const auto want = static_cast<uint16_t>(g_echo.base + DSP_ECHO_OFFSET + i);
    if (static_cast<uint16_t>(e[2 * i] << 8 | e[2 * i + 1]) != want) good = false;
  }
  if (s[kReceived] == 0) s[kAverage] = rtt;
  s[kReceived]++;
  if (!good) s[kErrors]++;
  if (rtt > s[kMax]) s[kMax] = rtt;
  if (rtt < s[kMin]) s[kMin] = rtt;
  s[kAverage] = (17 * s[kAverage] + 3 * rtt) / 20;
  if (g_echo.running != 0) {
    sys_CallAfterUs(g_echo.pause_us, AfterPause);
  } else if (g_echo.timer != nullptr) {
    sys_TimerDelete(&g_echo.timer);
  }
}

uint32_t dsp_LinkTestStatsLine(const DspLinkTestStats& s, uint32_t index, char* out, uint32_t size) {
  static const char* const kFormats[6] = {
      "Number of Messages Received = %lu", "Number of Rx Message Errors = %lu",
      "Number of Messages Lost = %lu",     "Average return journey time = %lu uS",
      "Maximum return journey time = %lu uS", "Minimum return journey time = %lu uS",
  };
  if (index >= 6 || size == 0) return 0;
  const int n = std::snprintf(out, size, kFormats[index], static_cast<unsigned long>(s.words[index]));
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

/// Peak meters ///

void dsp_PeakMetersEnable() {
  dsp_PeakMetersGet(g_mon.peaks);
  g_mon.peaks_enabled = 1;
}

void dsp_PeakMetersCheckPost() { sys_PostCallNoArgs(TASK_CP, dsp_PeakMetersCheck); }

void dsp_PeakMetersCheck(void*) {
  if (g_mon.peaks_enabled == 0) return;
  uint16_t now[4] = {0, 0, 0, 0};
  dsp_GetPeakMeters(&now[0], &now[1], &now[2], &now[3]);
  bool grew = false;
  for (uint32_t i = 0; i < 4; ++i) {
    if (now[i] > g_mon.peaks[i]) {
      g_mon.peaks[i] = now[i];
      grew = true;
    }
  }
  if (!grew) return;
  uint8_t v[8];
  for (uint32_t i = 0; i < 4; ++i) {
    v[2 * i] = static_cast<uint8_t>(g_mon.peaks[i] >> 8);
    v[2 * i + 1] = static_cast<uint8_t>(g_mon.peaks[i]);
  }
  WriteVariable(DSP_NV_PEAKS, v, sizeof v);
}

void dsp_PeakMetersGet(uint16_t out[4]) {
  uint8_t v[8];
  (void)nv_Read(DSP_NV_PEAKS, v, sizeof v);  // defaults (zeros) when not stored
  for (uint32_t i = 0; i < 4; ++i) out[i] = static_cast<uint16_t>(v[2 * i] << 8 | v[2 * i + 1]);
}

void dsp_PeakMetersReset() {
  if (!nv_BeginUpdate()) return;
  nv_Invalidate(DSP_NV_PEAKS);
  nv_EndUpdate(nullptr);
  for (auto& p : g_mon.peaks) p = 0;
}

/// Stack monitor ///

void dsp_StackCheckEnable() {
  dsp_StackMinimaGet(g_mon.minima);
  g_mon.stack_enabled = 1;
}

void dsp_StackCheckPost() { sys_PostCallNoArgs(TASK_CP, dsp_StackCheck); }

void dsp_StackCheck(void*) {
  if (g_mon.stack_enabled == 0) return;
  uint16_t now[2] = {0, 0};
  dsp_GetStackUnused(&now[0], &now[1]);
  static constexpr uint32_t kLines[2] = {kLineStack, kLineSysStack};
  static constexpr uint16_t kSizes[2] = {DSP_STACK_SIZE, DSP_SYS_STACK_SIZE};
  bool changed = false;
  for (uint32_t i = 0; i < 2; ++i) {
    if (now[i] >= g_mon.minima[i]) continue;
    g_mon.minima[i] = now[i];
    changed = true;
    if (now[i] <= kStackWarn) log_Error(kLines[i], HAL_HERE(), now[i], kSizes[i]);
    if (now[i] <= kStackFatal) SYS_FATAL(now[i], kSizes[i]);
  }
  if (!changed) return;
  uint8_t v[4] = {static_cast<uint8_t>(g_mon.minima[0] >> 8), static_cast<uint8_t>(g_mon.minima[0]),
                  static_cast<uint8_t>(g_mon.minima[1] >> 8), static_cast<uint8_t>(g_mon.minima[1])};
  WriteVariable(DSP_NV_STACK, v, sizeof v);
}

void dsp_StackMinimaGet(uint16_t out[2]) {
  uint8_t v[4];
  (void)nv_Read(DSP_NV_STACK, v, sizeof v);  // defaults 2560 and 1536 when not stored
  out[0] = static_cast<uint16_t>(v[0] << 8 | v[1]);
  out[1] = static_cast<uint16_t>(v[2] << 8 | v[3]);
}

void dsp_StackMinimaReset() {
  if (!nv_BeginUpdate()) return;
  nv_Invalidate(DSP_NV_STACK);
  nv_EndUpdate(nullptr);
  g_mon.minima[0] = DSP_STACK_SIZE;
  g_mon.minima[1] = DSP_SYS_STACK_SIZE;
}

void dsp_MonitorTestReset() {
  g_echo = Echo{};
  g_mon = Monitors{};
}
