#include "calls/message_commands.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/data_requests.h"
#include "calls/short_data.h"
#include "calls/session_objects.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "core/msg.h"
#include "pers/status/small_services.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_status_reports.h"

namespace {

constexpr uint32_t kTextAt = 18;
constexpr uint32_t kMessageBytes = 200;
constexpr uint32_t kReplyType = 2;
constexpr uint32_t kNoSession = 5;

enum CommandKind : uint32_t { kSendData = 0, kObjectText = 1, kHubText = 6, kPathText = 8 };

struct ShortDataReply {
  uint32_t state;
  SwTimer* replyTimer;
  SwTimer* holdTimer;
  uint32_t session = kNoSession;
  uint16_t channel;
  uint16_t value;
  uint8_t pendingReported;
  uint8_t sessionMode;
};
ShortDataReply g;

// ---- Message commands ------------------------------------------------------------------

// The client of the data path's own texts.
constexpr uint8_t kPathTextNode = 4;
constexpr uint8_t kPathTextPort = 2;

void SendDataDone(void*, const DataEndRecord* r) { scp_MessageCommandDone(r->result); }

// No one waits for the data path's own text; one that did not go is logged.
void PathTextDone(void*, const DataEndRecord* r) {
  if (r->result != 0) log_Error(CALL_LOG_PATH_TEXT_FAILED, HAL_HERE(), r->result, r->detail);
}

// ---- Short data reply --------------------------------------------------------------------

void ReplyExpired() {
  const TaskMessage head = {8, CALL_MSG_REPLY_EXPIRED, 0};
  sys_SendCopy(TASK_PERS, &head);
}

void HoldPosted(void*) {
  if (g.holdTimer != nullptr) sys_TimerStopIfActive(g.holdTimer);
  msg_DataPathHoldClear();
}
void HoldExpired() { sys_PostCallNoArgs(TASK_PERS, HoldPosted); }

void Send() {
  g.state = REPLY_SENT;
  scp_ShortDataReplyReport(2, 1);
  msg_ShortDataReplySend(g.value, kReplyType);
  g.value = 0;
}

void Granted(uint32_t, uint32_t, uint32_t) {
  if (g.state == REPLY_SESSION) Send();
}
// A session refused or ended while the reply was not waiting for it has
// nothing to act on: logged.
void Ended(uint32_t, uint32_t reason, uint32_t, uint32_t) {
  if (g.state == REPLY_SESSION) {
    call_ShortDataReplyReady();
    return;
  }
  log_Error(CALL_LOG_REPLY_SESSION_ENDED, HAL_HERE(), g.state, reason);
}
void Suspended(uint32_t, uint32_t, uint32_t) {}
void Resumed(uint32_t, uint32_t, uint32_t) {}
constexpr SessionOps kReplyOps = {Granted, Ended, Suspended, Resumed, nullptr};

uint32_t Hex(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return 0xFF;
}

}  // namespace

void call_MessageCommand(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t size = m->size < kMessageBytes ? m->size : kMessageBytes;
  if (size < kTextAt) return;
  // The text up to its terminator, never past the message.
  char text[kMessageBytes - kTextAt + 1] = {};
  std::memcpy(text, b + kTextAt, size - kTextAt);
  const uint8_t node = b[10];
  const uint8_t port = b[11];
  const uint16_t channel = cp_SelectedChannelGet();
  switch (sys_GetBe32(b + 12)) {
    case kSendData: {
      const DataRequestCaller caller = {node, port, 0, 0, 0, SendDataDone, nullptr};
      (void)call_SendMessageData(&caller, channel, text, sizeof text);
      return;
    }
    case kObjectText:
      (void)call_SessionTextSend(scp_MessageCommandDone2, node, port, channel, 0, 1, text);
      return;
    case kHubText:
      return pers_HexDataCommand(nullptr, node, port, text);
    case kPathText: {
      // The data path's own text: sent as text data from the radio's own
      // client (node 4, port 2).
      const DataRequestCaller caller = {kPathTextNode, kPathTextPort, 0, 0, 0, PathTextDone, nullptr};
      (void)call_SendTextData(&caller, channel, text, sizeof text);
      return;
    }
    default:
      return;
  }
}

void call_ShortDataReplySetup() {
  const bool reporting = pers_IsLocationReportingOn();
  if ((msg_DataPathFlagA() != 0 || reporting) && g.replyTimer == nullptr) g.replyTimer = sys_TimerCreateFn(ReplyExpired);
  if (gps_IsReceiverInUse() && reporting && g.holdTimer == nullptr) g.holdTimer = sys_TimerCreateFn(HoldExpired);
  if (g.state != REPLY_SESSION) g.state = REPLY_READY;
}

void call_ShortDataReplyIdle() { g.state = REPLY_IDLE; }

void call_ShortDataReplyFrameReceived(uint16_t channel) {
  if (g.state != REPLY_READY) return;
  g.state = REPLY_FRAME;
  g.channel = channel;
}

void call_ShortDataReplyRequested(uint32_t ms) {
  if (g.state != REPLY_FRAME) return;
  if (g.replyTimer == nullptr) return call_ShortDataReplyReady();
  g.state = REPLY_WAITING;
  sys_TimerStart(g.replyTimer, ms);
  if (g.sessionMode == 0 && g.pendingReported == 0) {
    sys_SendEvent(TASK_PERS, CALL_EVT_REPLY_PENDING, 0);
    g.pendingReported = 1;
  }
}

void call_ShortDataReplyExpired() {
  if (g.state != REPLY_WAITING) return;
  if (g.sessionMode == 0) return Send();
  g.state = REPLY_SESSION;
  (void)call_OpenSession(CALL_REPLY_SESSION_PRIORITY, CALL_REPLY_NODE, CALL_REPLY_PORT, 1, &g.session, &kReplyOps,
                         g.channel, 0, 0);
}

void call_ShortDataReplySessionMode(uint8_t on) {
  g.sessionMode = on;
  call_ShortDataReplyReady();
}

void call_ShortDataReplyReady() {
  g.state = REPLY_READY;
  if (g.sessionMode == 0 && g.pendingReported != 0) {
    sys_SendEvent(TASK_PERS, CALL_EVT_REPLY_DONE, 0);
    g.pendingReported = 0;
  }
}

void call_ShortDataReplySetValue(uint16_t value) { g.value = value; }

void call_ShortDataReplyCloseSession() {
  (void)call_CloseSession(g.session, CALL_REPLY_NODE, CALL_REPLY_PORT, nullptr);
}

uint32_t call_ShortDataReplyParseHeader(const char* text) {
  if (text == nullptr || text[0] != 's') return 0;
  const uint32_t hi = Hex(text[1]);
  if (hi > 0xF) return 0;
  const uint32_t lo = Hex(text[2]);
  if (lo > 0xF) return 0;
  return hi << 4 | lo;
}

ShortDataReplyView call_ShortDataReplyView() {
  return {g.state,         g.sessionMode, g.pendingReported, g.channel, g.value, g.replyTimer != nullptr,
          g.holdTimer != nullptr, g.session};
}

void call_ShortDataReplyTestReset() {
  if (g.replyTimer != nullptr) sys_TimerDelete(&g.replyTimer);
  if (g.holdTimer != nullptr) sys_TimerDelete(&g.holdTimer);
  g = {};
}
