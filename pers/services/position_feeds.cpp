#include "pers/services/position_feeds.h"

#include <cstddef>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/network/selected_channel.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "messages/pers.h"
#include "pers/services/bcd_position.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFeedPeriodMs = 1000;
constexpr uint16_t kFeedBytes = 92;
constexpr uint16_t kFeedOffBytes = PERS_FEED_OFF_BYTES;
constexpr uint32_t kFixAt = 16;  // where the fix's status field lands in 0x1C75
constexpr uint32_t kReportMax = 21;

struct State {
  uint8_t feedOn = 0;
  uint8_t firstReport = 0;
  uint8_t requestPending = 0;
  SwTimer* feedTimer = nullptr;
  uint8_t report[kReportMax] = {};
};
State g;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

void PostFixRequest(uint8_t byte, uint32_t kind) {
  alignas(8) uint8_t m[PERS_FIX_REQUEST_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {PERS_FIX_REQUEST_BYTES, PERS_MSG_FIX_REQUEST, MSG_KIND_PLAIN};
  m[PERS_FIX_REQUEST_AT_BYTE] = byte;
  sys_PutBe32(m + PERS_FIX_REQUEST_AT_KIND, kind);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// Timer context: only posts.
void FeedTick() { PostFixRequest(1, FIX_KIND_FEED); }

TaskMessage* HeapMessage(uint16_t size, uint16_t id) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *m = {size, id, MSG_KIND_HEAP_BUILT};
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = 2;
  b[10] = sys_LocalNodeId();
  b[11] = 2;
  return m;
}

// The fix fields from status on, each at its offset from status.
void PutFix(uint8_t* out, const GpsFix& f) {
  constexpr size_t base = offsetof(GpsFix, status);
#define KR_PUT_FIX(field, width)                                                           \
  sys_PutBe##width(out + offsetof(GpsFix, field) - base, static_cast<uint##width##_t>(f.field))
#define KR_PUT_FIX8(field) out[offsetof(GpsFix, field) - base] = f.field
  KR_PUT_FIX(status, 32);
  KR_PUT_FIX8(hour);
  KR_PUT_FIX8(minute);
  KR_PUT_FIX8(second);
  KR_PUT_FIX8(year);
  KR_PUT_FIX8(month);
  KR_PUT_FIX8(day);
  KR_PUT_FIX(latDegrees, 16);
  KR_PUT_FIX(latMinutes, 16);
  KR_PUT_FIX(latMinuteFraction, 16);
  KR_PUT_FIX(latHemisphere, 32);
  KR_PUT_FIX(lonDegrees, 16);
  KR_PUT_FIX(lonMinutes, 16);
  KR_PUT_FIX(lonMinuteFraction, 16);
  KR_PUT_FIX(lonHemisphere, 32);
  KR_PUT_FIX(speedKnots, 16);
  KR_PUT_FIX(speedTenths, 16);
  KR_PUT_FIX(courseDegrees, 16);
  KR_PUT_FIX(courseTenths, 16);
  KR_PUT_FIX(variationDegrees, 16);
  KR_PUT_FIX(variationTenths, 16);
  KR_PUT_FIX(variationDirection, 32);
  KR_PUT_FIX(altitudeMetres, 16);
  KR_PUT_FIX(altitudeTenths, 16);
  KR_PUT_FIX(hdop, 16);
  KR_PUT_FIX(hdopTenths, 16);
  KR_PUT_FIX(satellitesInFix, 16);
  KR_PUT_FIX(satellitesLatest, 16);
#undef KR_PUT_FIX
#undef KR_PUT_FIX8
}
static_assert(offsetof(GpsFix, satellitesLatest) + 2 - offsetof(GpsFix, status) <= 64);

void SendFeed(const GpsFix& fix) {
  TaskMessage* m = HeapMessage(kFeedBytes, PERS_MSG_POSITION_FEED);
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  b[12] = g.firstReport == 0 ? 1 : 0;
  b[13] = fix.periodMark;
  PutFix(b + kFixAt, fix);
  sys_PutBe32(b + 80, fix.kind == 5 ? 1 : 0);
  b[84] = fix.hasRmc;
  b[85] = fix.hasGga;
  const uint64_t now = sys_NowMs();
  const uint64_t age = now > fix.receivedMs ? (now - fix.receivedMs) / 1000 : 0;
  sys_PutBe32(b + 88, age > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(age));
  sys_SendMessage(TASK_PERS, PERS_MSG_POSITION_FEED, m);
}

void SendReport(const GpsFix& fix, bool extended) {
  // The builder takes the form's full size and leaves it when the position
  // is written.
  uint16_t size = extended ? 21 : 17;
  if (extended) {
    pers_BuildBcdPositionReportExt(&fix, g.report, &size, cp_SelectedChannelGet());
  } else {
    pers_BuildBcdPositionReport(&fix, g.report, &size, cp_SelectedChannelGet());
  }
  if (size > kReportMax) size = kReportMax;
  alignas(8) uint8_t m[PERS_POSITION_REPORT_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {PERS_POSITION_REPORT_BYTES, PERS_MSG_POSITION_REPORT, MSG_KIND_PLAIN};
  sys_PutBe16(m + PERS_POSITION_AT_LENGTH, size);
  std::memcpy(m + PERS_POSITION_AT_BYTES, g.report, size);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// The NMEA output text as a text delivery of sentences (kind 2), the whole
// text: the serial command port sends one frame per '$' sentence.
// Two sentences without their NULs and the newline between them.
static_assert(2 * (GPS_SENTENCE_TEXT - 1) + 1 <= POSITION_TEXT_MAX);
void SendText() {
  const char* text = gps_NmeaOutputText();
  const uint32_t length = text != nullptr ? static_cast<uint32_t>(strnlen(text, POSITION_TEXT_MAX)) : 0;
  auto* m = static_cast<uint8_t*>(sys_Malloc(POSITION_TEXT_BYTES + length));
  msg_PositionTextPut(m, MSG_KIND_HEAP_BUILT, text, length);
  sys_SendMessage(TASK_PERS, MSG_ID_POSITION_TEXT, reinterpret_cast<TaskMessage*>(m));
}

}  // namespace

void pers_PositionFeedSendOff(uint32_t code, uint8_t value) {
  TaskMessage* m = HeapMessage(kFeedOffBytes, PERS_MSG_POSITION_FEED_OFF);
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(b + PERS_FEED_OFF_AT_CODE, code);
  b[PERS_FEED_OFF_AT_VALUE] = value;
  sys_SendMessage(TASK_PERS, PERS_MSG_POSITION_FEED_OFF, m);
}

void pers_PositionFeedSet(uint8_t on) {
  if (!gps_IsReceiverInUse()) return pers_PositionFeedSendOff(0, 0);
  gps_SetFixListener(pers_FixListener);
  PostFixRequest(on, FIX_KIND_FEED);
  if (on != 0) {
    sys_TimerStartPeriodic(sys_TimerEnsureFn(&g.feedTimer, FeedTick), kFeedPeriodMs);
    if (g.feedOn != 0) return;
    g.firstReport = 0;
    g.feedOn = 1;
  } else {
    if (g.feedTimer != nullptr) sys_TimerDelete(&g.feedTimer);
    g.firstReport = 0;
    g.feedOn = 0;
  }
}

void pers_PositionFeedRequest(TaskMessage* m) {
  if (m->size < WORD_BYTE_AT_BYTE + 1) return log_Error(PERS_LOG_POSITION_SHORT, HAL_HERE(), m->id, m->size);
  const uint32_t code = sys_GetBe32(Bytes(m) + WORD_BYTE_AT_WORD);
  if (code != 0) return log_Error(PERS_LOG_POSITION_FEED_CODE, HAL_HERE(), code, 0);
  pers_PositionFeedSet(Bytes(m)[WORD_BYTE_AT_BYTE]);
}

void pers_PositionFeedToggle() {
  if (!gps_IsReceiverInUse()) return pers_PositionFeedSendOff(0, 0);
  if (g.feedOn != 0) {
    pers_PositionFeedSendOff(0, 0);
    pers_PositionFeedSet(0);
  } else {
    pers_PositionFeedSet(1);
  }
}

void pers_PositionFeedControl(TaskMessage* m) {
  if (m->size < PERS_FIX_REQUEST_BYTES) return log_Error(PERS_LOG_POSITION_SHORT, HAL_HERE(), m->id, m->size);
  const uint32_t kind = sys_GetBe32(Bytes(m) + PERS_FIX_REQUEST_AT_KIND);
  if (kind != FIX_KIND_SHORT_REPORT && kind != FIX_KIND_EXTENDED_REPORT) return gps_HandlePositionRequest(m);
  if (g.requestPending != 0) return sys_SendEvent(TASK_PERS, PERS_EVT_POSITION_BUSY, 0);
  g.requestPending = 1;
  gps_SetFixListener(pers_FixListener);
  PostFixRequest(Bytes(m)[PERS_FIX_REQUEST_AT_BYTE], kind);
}

void pers_FixListener(const GpsFixListenerRecord* record) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        // The argument block is not aligned for the fix's 64-bit fields.
        GpsFixListenerRecord copy;
        std::memcpy(&copy, a, sizeof copy);
        pers_FixListenerRun(&copy);
      },
      sizeof *record);
  std::memcpy(args, record, sizeof *record);
  sys_PostCommit(TASK_PERS);
}

void pers_FixListenerRun(const GpsFixListenerRecord* record) {
  switch (record->kind) {
    case FIX_KIND_FEED:
      if (gps_IsReceiverInUse()) {
        if (g.feedOn != 0) {
          SendFeed(record->fix);
          g.firstReport = 1;
        } else {
          g.firstReport = 0;
        }
      }
      break;
    case FIX_KIND_SHORT_REPORT:
      SendReport(record->fix, false);
      break;
    case FIX_KIND_EXTENDED_REPORT:
      SendReport(record->fix, true);
      break;
    case FIX_KIND_NMEA:
      SendText();
      break;
    default:
      break;
  }
  g.requestPending = 0;
}

bool pers_PositionFeedOn() { return g.feedOn != 0; }
void pers_PositionFeedsTestReset() { g = State{}; }
