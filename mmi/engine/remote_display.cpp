#include "mmi/engine/remote_display.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/ui_requests.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"
#include "ui/framework/text_helpers.h"
#include "ui/position/position_display.h"

namespace {

constexpr uint32_t kAcceptSize = REMOTE_ACCEPT_BYTES;
constexpr uint32_t kStatusSize = REMOTE_STATUS_BYTES;
constexpr uint32_t kPositionSize = REMOTE_POSITION_BYTES;
constexpr uint32_t kTextSize = REMOTE_TEXT_BYTES;
constexpr uint32_t kSummarySize = HEAD_STATUS_BYTES;
constexpr uint32_t kRequestSize = 16;
constexpr uint32_t kDialogKind = 7;
constexpr uint32_t kParentTitleKind = 12;

// The number the peer knows each screen item by; items the peer has no
// number for are 0.
constexpr auto kScreenNumbers = [] {
  struct Table {
    uint32_t v[MMI_REMOTE_SCREEN_ITEMS];
  } t{};
  t.v[2] = 1;
  t.v[3] = 2;
  t.v[4] = 4;
  t.v[5] = 5;
  t.v[21] = 338;
  t.v[86] = 293;
  return t;
}();
static_assert(sizeof kScreenNumbers.v / sizeof kScreenNumbers.v[0] == UI_ITEMS, "one number per screen item");

// Screen kind 5 is kind 13 for the peer.
constexpr uint32_t kScreenKinds[] = {0, 0, 1, 2, 3, 13, 6, 7, 8, 9, 10, 11, 12};
static_assert(sizeof kScreenKinds / sizeof kScreenKinds[0] == MMI_REMOTE_KINDS, "one kind per screen kind 0..12");

RemoteDisplay g;

uint8_t* Build(uint32_t size, uint8_t node, uint8_t port) {
  uint8_t* p = mmi_RequestBuild(size, node);
  p[9] = port;
  return p;
}

void SendAccept(uint8_t node, uint8_t port) {
  uint8_t* p = Build(kAcceptSize, node, port);
  mmi_RequestSend(MSG_ID_REMOTE_ACCEPT, p);
}

void SendStatus(uint8_t node, uint8_t port, uint32_t status) {
  uint8_t* p = Build(kStatusSize, node, port);
  sys_PutBe16(p + REMOTE_STATUS_AT_STATUS, static_cast<uint16_t>(status));
  mmi_RequestSend(MSG_ID_REMOTE_STATUS, p);
}

uint16_t WindowTag(const QwWindow* window) { return static_cast<uint16_t>(hal_DataAddr32(window) & 0xFFFF); }

void SendText(uint16_t what, uint16_t a, uint16_t b, uint16_t window, const char* text) {
  uint8_t* p = Build(kTextSize, g.peerNode, g.peerPort);
  sys_PutBe16(p + REMOTE_TEXT_AT_WHAT, what);
  sys_PutBe16(p + REMOTE_TEXT_AT_A, a);
  sys_PutBe16(p + REMOTE_TEXT_AT_B, b);
  sys_PutBe16(p + REMOTE_TEXT_AT_WINDOW, window);
  const auto n = static_cast<uint8_t>(strnlen(text, REMOTE_TEXT_ROOM));
  p[REMOTE_TEXT_AT_LENGTH] = n;
  std::memcpy(p + REMOTE_TEXT_AT_TEXT, text, n);  // the byte after the text stays 0
  mmi_RequestSend(MSG_ID_REMOTE_TEXT, p);
}

bool FromPeer(const uint8_t* p) {
  if (p[8] == g.peerNode && p[9] == g.peerPort) return true;
  log_Error(MMI_LOG_REMOTE_NOT_PEER, HAL_HERE(), p[8], p[9]);
  return false;
}

uint8_t Saturated(uint32_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// The summary of a screen by its kind; dialogs send their three lines.
void Summary(QwWindow* screen, const ScreenRecord* r) {
  switch (r->kind) {
    case kDialogKind: {
      // The position screens send the texts of the page they drew.
      if (r->item == 75 || r->item == 271 || r->item == 273 || r->item == 276 || r->item == 279) {
        ui_PosCollectedSend(r->item);
        return;
      }
      const DialogRecord* d = ui_GetDialogRecord(screen);
      if (d == nullptr) return;
      mmi_PostHeadStatus(r->item, d->lines[0], d->lines[1], d->lines[2], r->kind);
      return;
    }
    case kParentTitleKind: {
      const ScreenRecord* parent = screen->parent != nullptr ? ui_ScreenRecord(screen->parent) : nullptr;
      mmi_PostHeadStatus(r->item, parent != nullptr ? parent->title : "", nullptr, nullptr, r->kind);
      return;
    }
    default:
      mmi_PostHeadStatus(r->item, r->title, "", nullptr, r->kind);
      return;
  }
}

}  // namespace

uint32_t mmi_RemoteScreenNumber(uint32_t item) {
  if (item >= MMI_REMOTE_SCREEN_ITEMS) SYS_FATAL(item, MMI_REMOTE_SCREEN_ITEMS);
  return kScreenNumbers.v[item];
}

uint32_t mmi_RemoteScreenKind(uint32_t kind) {
  if (kind >= MMI_REMOTE_KINDS) SYS_FATAL(kind, MMI_REMOTE_KINDS);
  return kScreenKinds[kind];
}

void mmi_RemoteRequest(const TaskMessage* m) {
  if (m == nullptr) return;
  if (m->size < kRequestSize) {
    log_Error(MMI_LOG_REMOTE_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  switch (sys_GetBe16(p + 14)) {
    case MMI_REMOTE_OPEN:
      if (g.requestPending != 0) {
        SendStatus(p[8], p[9], MMI_REMOTE_STATUS_BUSY);
        return;
      }
      SendAccept(p[8], p[9]);
      g.peerNode = p[8];
      g.peerPort = p[9];
      ui_TextCaptureStart();
      g.requestPending = 1;
      sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_DISPLAY_UPDATE, 1);
      return;
    case MMI_REMOTE_CANCEL:
      if (!FromPeer(p)) return;
      ui_TextCaptureStop();
      mmi_RemoteStatus(MMI_REMOTE_STATUS_DONE);
      return;
    case MMI_REMOTE_SUBSCRIBE:
      g.peerNode = p[8];
      g.peerPort = p[9];
      g.subscribed = 1;
      return;
    case MMI_REMOTE_UNSUBSCRIBE:
      if (!FromPeer(p)) return;
      ui_TextCaptureStop();
      g.subscribed = 0;
      mmi_RemoteStatus(MMI_REMOTE_STATUS_DONE);
      g.peerNode = 0;
      g.peerPort = 0;
      return;
    default:
      return;
  }
}

void mmi_RemoteStatus(uint32_t status) {
  if (status == MMI_REMOTE_STATUS_DONE && ui_TextCaptureFull()) status = MMI_REMOTE_STATUS_LOST;
  SendStatus(g.peerNode, g.peerPort, status);
}

void mmi_RemoteDisplayKick(uint8_t outcome) {
  if (g.requestPending != 1) return;
  g.requestPending = 0;
  mmi_RemoteStatus(outcome);
}

void mmi_RemotePeerReset() {
  g.peerNode = sys_LocalNodeId();
  g.peerPort = 0;
}

bool mmi_RemoteUpdateStart(QwWindow* screen) {
  if (ui_ScreenRecord(screen) != nullptr && g.subscribed != 0 && g.updateOpen == 0) {
    SendAccept(g.peerNode, g.peerPort);
    g.updateOpen = 1;
  }
  return g.updateOpen != 0;
}

void mmi_RemoteUpdateEnd(QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr || g.subscribed == 0 || g.updateOpen == 0) {
    g.updateOpen = 0;
    return;
  }
  Summary(screen, r);
  // The title line: the title, a comma, and nothing after it (screens here
  // carry no subtitle).
  char title[UI_TITLE_BYTES + 2];
  const size_t n = strnlen(r->title, UI_TITLE_BYTES - 1);
  std::memcpy(title, r->title, n);
  title[n] = ',';
  title[n + 1] = '\0';
  SendText(1, static_cast<uint16_t>(r->item), static_cast<uint16_t>(r->kind), 0, title);
  mmi_RemoteStatus(MMI_REMOTE_STATUS_DONE);
  g.updateOpen = 0;
}

void mmi_RemoteTextPosition(QwWindow* window, uint32_t font, int32_t x, int32_t y) {
  if (!ui_TextCaptureActive() && g.updateOpen == 0) return;
  uint8_t* p = Build(kPositionSize, g.peerNode, g.peerPort);
  sys_PutBe16(p + REMOTE_POSITION_AT_X, static_cast<uint16_t>(x));
  sys_PutBe16(p + REMOTE_POSITION_AT_Y, static_cast<uint16_t>(y));
  sys_PutBe16(p + REMOTE_POSITION_AT_WINDOW, WindowTag(window));
  p[REMOTE_POSITION_AT_FONT] = static_cast<uint8_t>(font);
  mmi_RequestSend(MSG_ID_REMOTE_POSITION, p);
}

void mmi_RemoteText(QwWindow* window, const char* text, int32_t x, int32_t y) {
  if (text == nullptr || (!ui_TextCaptureActive() && g.updateOpen == 0)) return;
  SendText(0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), WindowTag(window), text);
}

bool mmi_RemoteUpdateOpen() { return g.updateOpen != 0; }

void mmi_PostHeadStatus(uint32_t item, const char* text1, const char* text2, const char* text3, uint32_t kind) {
  const uint32_t number = mmi_RemoteScreenNumber(item);
  const uint32_t remoteKind = mmi_RemoteScreenKind(kind);
  uint8_t* p = Build(kSummarySize, g.peerNode, g.peerPort);
  sys_PutBe32(p + HEAD_STATUS_AT_NUMBER, number);
  sys_PutBe32(p + HEAD_STATUS_AT_KIND, remoteKind);
  const char* texts[3] = {text1, text2, text3};
  uint32_t used = 0;  // characters in the area (at most 130)
  uint32_t total = 0;
  for (uint32_t i = 0; i < 3; i++) {
    const char* t = texts[i];
    const size_t len = t != nullptr ? std::strlen(t) : 0;
    const uint32_t room = MMI_REMOTE_AREA_BYTES - 1 - used;
    const uint32_t take = len < room ? static_cast<uint32_t>(len) : room;
    if (take != 0) std::memcpy(p + HEAD_STATUS_AT_TEXTS + used, t, take);
    used += take;
    p[HEAD_STATUS_AT_LENGTHS + i] = Saturated(len);
    total += len < 255 ? static_cast<uint32_t>(len) : 255;
  }
  p[HEAD_STATUS_AT_TOTAL] = Saturated(total);
  mmi_RequestSend(MSG_ID_HEAD_STATUS, p);
}

RemoteDisplay mmi_RemoteDisplayState() { return g; }
void mmi_RemoteDisplayReset() { g = RemoteDisplay{}; }
