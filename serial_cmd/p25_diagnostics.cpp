#include "serial_cmd/p25_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "p25/link/link_callbacks.h"
#include "p25/diag/link_log.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kEventHead = 13;
constexpr uint32_t kEventValues = 18;

struct Family {
  uint32_t number;
  const uint32_t* events;
  uint32_t event_count;
  uint32_t values;  // reported values
  uint32_t (*set_link)(P25LinkRecordFn);
  void (*clear_link)();
  TrkEventFn event_fn;
  P25LinkRecordFn link_fn;
};

constexpr uint32_t kEvents0[] = {73};
constexpr uint32_t kEvents1[] = {67, 68, 69};
constexpr uint32_t kEvents2[] = {74};
constexpr uint32_t kEvents7[] = {44, 40, 0, 43, 39, 33, 32, 45, 4, 2, 6, 0xD80B, 0xD80C, 0xD80D};

uint16_t g_handles[4];

// On PERS: the posted copies.
template <uint32_t FamilyNumber>
void EventStep(void* args) {
  const auto* e = static_cast<const uint8_t*>(args);
  uint16_t values[SCP_DIAG_VALUES_MAX] = {};
  for (uint32_t i = 0; i < kEventValues; ++i) values[i] = e[kEventHead + i];
  scp_DiagReport(FamilyNumber, SCP_DIAG_SOURCE_EVENTS, values);
}
template <uint32_t FamilyNumber>
void LinkStep(void* args) {
  const auto* r = static_cast<const uint8_t*>(args);
  uint16_t values[SCP_DIAG_VALUES_MAX];
  for (uint32_t i = 0; i < SCP_DIAG_VALUES_MAX; ++i) values[i] = sys_GetBe16(r + 2 * i);
  scp_DiagReport(FamilyNumber, SCP_DIAG_SOURCE_LINK, values);
}
// On CP: copy and post.
template <uint32_t FamilyNumber>
void OnEvent(const TrkEvent* event) {
  void* args = sys_PostCall(TASK_PERS, EventStep<FamilyNumber>, TRK_EVENT_BYTES);
  std::memcpy(args, event->bytes, TRK_EVENT_BYTES);
  sys_PostCommit(TASK_PERS);
}
template <uint32_t FamilyNumber>
void OnLink(const uint8_t* record) {
  void* args = sys_PostCall(TASK_PERS, LinkStep<FamilyNumber>, P25_LINK_RECORD_BYTES);
  std::memcpy(args, record, P25_LINK_RECORD_BYTES);
  sys_PostCommit(TASK_PERS);
}

constexpr Family kFamilies[] = {
    {0, kEvents0, 1, 15, p25_LinkCallbackSetA, p25_LinkCallbackClearA, OnEvent<0>, OnLink<0>},
    {1, kEvents1, 3, 11, p25_LinkCallbackSetB, p25_LinkCallbackClearB, OnEvent<1>, OnLink<1>},
    {2, kEvents2, 1, 14, p25_LinkCallbackSetC, p25_LinkCallbackClearC, OnEvent<2>, OnLink<2>},
    {7, kEvents7, 14, 12, p25_LinkCallbackSetD, p25_LinkCallbackClearD, OnEvent<7>, OnLink<7>},
};

int FamilyIndex(uint32_t family) {
  for (uint32_t i = 0; i < 4; ++i)
    if (kFamilies[i].number == family) return static_cast<int>(i);
  return -1;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void scp_MrxSwitchSet(uint8_t on) { scp_ReportSwitches()->mrx = on; }

uint32_t scp_ExtP25Diagnostics(ScpSession*, uint32_t sub, uint16_t length, const char* data) {
  switch (sub) {
    case 0:
      if (length != 1 || (data[0] != '0' && data[0] != '1')) return SCP_RESULT_FORMAT;
      scp_MrxSwitchSet(static_cast<uint8_t>(data[0] - '0'));
      return SCP_RESULT_OK;
    case 1:
      if (length != 1) return SCP_RESULT_FORMAT;
      if (data[0] == '1') {
        p25_PdTraceOnPost();
      } else if (data[0] == '0') {
        p25_PdTraceOffPost();
      } else {
        return SCP_RESULT_FORMAT;
      }
      return SCP_RESULT_OK;
    case 2: {
      if (length != 3) return SCP_RESULT_FORMAT;
      const int on = Hex(data[0]);
      const int family = Hex(data[1]);
      const int which = Hex(data[2]);
      if (on < 0 || on > 1 || family < 0 || (family > 11 && family != 15) || which < 0 || which > 2) {
        return SCP_RESULT_FORMAT;
      }
      return scp_DiagSubscribe(static_cast<uint32_t>(on), static_cast<uint32_t>(family),
                               static_cast<uint32_t>(which));
    }
    default:
      return SCP_RESULT_FORMAT;
  }
}

uint32_t scp_DiagSubscribe(uint32_t on, uint32_t family, uint32_t which) {
  const int i = FamilyIndex(family);
  if (i < 0) return SCP_RESULT_UNKNOWN;
  const Family& f = kFamilies[i];
  const bool events = which == SCP_DIAG_WHICH_BOTH || which == SCP_DIAG_WHICH_EVENTS;
  const bool link = which == SCP_DIAG_WHICH_BOTH || which == SCP_DIAG_WHICH_LINK;
  if (on != 0) {
    if (events && g_handles[i] == 0) {
      g_handles[i] = trk_EventHandleAlloc();
      for (uint32_t k = 0; k < f.event_count; ++k) {
        if (!trk_EventSubscribe(f.event_fn, f.events[k], g_handles[i])) {
          log_Error(SCP_LOG_DIAG_SUBSCRIBE, HAL_HERE(), f.events[k], g_handles[i]);
        }
      }
    }
    if (link && f.set_link(f.link_fn) == 0) log_Error(SCP_LOG_DIAG_LINK_SLOT, HAL_HERE(), family, 0);
    return SCP_RESULT_OK;
  }
  if (events && g_handles[i] != 0) {
    for (uint32_t k = 0; k < f.event_count; ++k) trk_EventUnsubscribe(f.events[k], g_handles[i]);
    trk_EventHandleFree(g_handles[i]);
    g_handles[i] = 0;
  }
  if (link) f.clear_link();
  return SCP_RESULT_OK;
}

void scp_DiagReport(uint32_t family, uint32_t source, const uint16_t values[SCP_DIAG_VALUES_MAX]) {
  ScpSession* s = scp_GetSession();
  const int i = FamilyIndex(family);
  if (s == nullptr || i < 0) return;
  // "0006", two digits, then at most 15 values of up to four hex digits.
  char text[6 + 4 * 15 + 1];
  int n = snprintf(text, sizeof text, "0006%1u%1u", static_cast<unsigned>(family % 10),
                   static_cast<unsigned>(source % 10));
  for (uint32_t k = 0; k < kFamilies[i].values; ++k) {
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02x", static_cast<unsigned>(values[k]));
  }
  scp_SendMessage(s, 'w', static_cast<uint16_t>(n), text);
}

uint16_t scp_DiagHandle(uint32_t family) {
  const int i = FamilyIndex(family);
  return i < 0 ? 0 : g_handles[i];
}
void scp_DiagTestReset() {
  for (auto& h : g_handles) h = 0;
  p25_LinkCallbackClearA();
  p25_LinkCallbackClearB();
  p25_LinkCallbackClearC();
  p25_LinkCallbackClearD();
}
