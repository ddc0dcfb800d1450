#include "trunking/activity_links.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/alarm_cycle.h"
#include "pers/trunked/interconnect_call.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/isp_builders.h"
#include "trunking/selected_group.h"
#include "trunking/unit_services_send.h"

namespace {

constexpr uint32_t kUnitCallService = 16;

struct Links {
  uint32_t pendingMode;
  uint32_t unitCallLink;
  uint32_t dialLink;
  uint8_t linksOpen;
  TrkLinkHookFn pendingLinkHook;
  uint32_t rowCreations;
};

constexpr Links kPowerUp = {TRK_LINK_NONE, TRK_LINK_NONE, TRK_LINK_NONE, 0, nullptr, 0};
Links g = kPowerUp;
void NoticeOwn(const char*, const uint32_t*, const char*) {}
TrkLinksNoticeFn g_notice = NoticeOwn;

// The entry notice told of an entry with its number and text.
void Entry(const char* name, uint32_t value, const char* text) { g_notice(name, &value, text); }

// The activity service's hook: the kind of the activity now pending.
void SetPendingMode(uint32_t kind) {
  Entry("trk_PendingMode", kind, nullptr);
  g.pendingMode = kind;
}

bool IsOpen(uint32_t link) { return link != TRK_LINK_NONE; }

uint8_t DialCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  switch (c) {
    case '*':
      return 10;
    case '#':
      return 11;
    case 'P':
    case 'p':
      return 14;
    default:
      return TRK_DIAL_EMPTY;
  }
}

}  // namespace

void trk_OpenActivityLinks() {
  // The location service's part of a digital channel's load (its transport,
  // reporting and voice position) is the channel context's own location
  // step: nothing of it is repeated here.
  if (g.linksOpen == 0) {
    (void)pers_ActivityRowCreate(ACTIVITY_KIND_SCAN);
    g.unitCallLink = pers_ActivityRowCreate(ACTIVITY_KIND_UNIT_CALL);
    g.dialLink = pers_ActivityRowCreate(ACTIVITY_KIND_INTERCONNECT);
    g.linksOpen = 1;
    g.rowCreations++;
    // The emergency alarm cycle starts with the rows it runs beside.
    sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_AlarmCycleInit(); });
  }
  pers_ActivitySetHook(SetPendingMode);
  g.pendingLinkHook = trk_ResetPendingMode;
}

void trk_ResetPendingMode() {
  if (g.pendingMode != TRK_LINK_NONE) {
    pers_ActivityRelease(g.pendingMode);
    g.pendingMode = TRK_LINK_NONE;
  }
  g.pendingLinkHook = nullptr;
}

void trk_ResetActivityLinks() {
  g_notice("trk_ResetActivityLinks", nullptr, nullptr);
  trk_ResetPendingMode();
  pers_ActivityClearHook();
  g.linksOpen = 0;
}

void trk_CancelPendingMode() {
  if (g.pendingMode != TRK_LINK_NONE) pers_ActivityStop(g.pendingMode, 1);
}

void trk_SendUnitCall(uint32_t unit, uint16_t systemId, uint32_t wacn, uint32_t flag) {
  Entry("trk_SendUnitCall", unit, nullptr);
  if (!IsOpen(g.unitCallLink)) return;
  const Suid party = {unit, systemId, wacn};
  ActivityRequest record{};
  std::memcpy(&record, &party, sizeof party);
  pers_ActivityStartOutgoing(g.unitCallLink, &record, static_cast<uint8_t>(flag));
}

void trk_SendDialRecord(uint8_t count, const uint8_t* codes) {
  DialRecord record{};
  record.count = count;
  std::memcpy(record.digits, codes, TRK_DIAL_CODES);
  if (trk_GetCallTargetMode() == TRK_TARGET_PHONE) return pers_PhoneOverdial(&record);
  if (!IsOpen(g.dialLink)) return;
  ActivityRequest request{};
  std::memcpy(&request, &record, sizeof record);
  pers_ActivityStartOutgoing(g.dialLink, &request, 0);
}

void trk_ConvertDialText(uint32_t, const char* text, uint32_t count) {
  uint8_t codes[TRK_DIAL_CODES];
  std::memset(codes, TRK_DIAL_EMPTY, sizeof codes);
  if (count > TRK_DIAL_CODES) count = TRK_DIAL_CODES;
  for (uint32_t i = 0; i < count; ++i) codes[i] = DialCode(text[i]);
  trk_SendDialRecord(static_cast<uint8_t>(count), codes);
}

uint32_t trk_DialDigitString(uint32_t context, const char* text) {
  Entry("trk_DialDigitString", context, text != nullptr ? text : "");
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // The record holds 34 codes: a longer number would be cut short and dial
  // a different party, so it is refused whole.
  if (length > TRK_DIAL_CODES) return TRK_DIAL_REJECTED;
  trk_ConvertDialText(context, text != nullptr ? text : "", static_cast<uint32_t>(length));
  return TRK_DIAL_ACCEPTED;
}

uint32_t trk_DialUnitId(uint16_t channel, const char* text) {
  Entry("trk_DialUnitId", channel, text != nullptr ? text : "");
  uint32_t unit = 0;
  const uint32_t parsed = cfg_ParseUnitIdText(channel, text != nullptr ? text : "", &unit, 0);
  switch (parsed) {
    case 0:
      break;
    case 1:
      return TRK_DIAL_REJECTED;
    case 2:
      return TRK_DIAL_OWN_UNIT;
    default:
      log_Error(TRK_LOG_DIAL_UNIT_PARSE, HAL_HERE(), parsed, channel);
      return TRK_DIAL_REJECTED;
  }
  if (!trk_IsUnitServiceAllowed(kUnitCallService)) return TRK_DIAL_REJECTED;
  const Suid target = {unit, 0, 0};
  trk_CallTargetUnit(&target, unit);
  trk_SendUnitCall(unit, 0, 0, 0);
  return TRK_DIAL_ACCEPTED;
}

ActivityLinksView trk_ActivityLinksTestView() {
  return {g.pendingMode, g.unitCallLink, g.dialLink, g.linksOpen, g.pendingLinkHook, g.rowCreations};
}

void trk_ActivityLinksTestArmHook() { g.pendingLinkHook = trk_ResetPendingMode; }

TrkLinksNoticeFn trk_ActivityLinksNoticeOwn() { return NoticeOwn; }
TrkLinksNoticeFn trk_ActivityLinksNoticeTestSet(TrkLinksNoticeFn fn) { return sys_HookSet(g_notice, fn, NoticeOwn); }

void trk_ActivityLinksPowerUp() { g = kPowerUp; }
void trk_ActivityLinksTestPowerUp() { trk_ActivityLinksPowerUp(); }
