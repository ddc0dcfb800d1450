// Taps on the alert service: every CP and PERS message it sends (with its
// task), and a trail of every state a slot enters (slot << 4 | state). They
// go in through the service's notice hooks; null takes them off (so does
// the service's test power-up).
#pragma once

#include <cstdint>

#include "calls/slots/alert_service.h"

using AlertSendTap = AlertSendNoticeFn;
inline void alert_SetSendTap(AlertSendTap tap) { (void)alert_SendNoticeTestSet(tap); }

constexpr uint32_t ALERT_TRAIL_ENTRIES = 64;
struct AlertTrail {
  uint32_t count;
  uint8_t entries[ALERT_TRAIL_ENTRIES];
};
inline AlertTrail* g_alert_trail = nullptr;
inline void alert_TrailEnter(uint32_t slot, uint32_t state) {
  AlertTrail* const t = g_alert_trail;
  if (t == nullptr || t->count >= ALERT_TRAIL_ENTRIES) return;
  t->entries[t->count++] = static_cast<uint8_t>(slot << 4 | state);
}
inline void alert_SetTrail(AlertTrail* trail) {
  g_alert_trail = trail;
  (void)alert_EnterNoticeTestSet(trail != nullptr ? alert_TrailEnter : nullptr);
}
