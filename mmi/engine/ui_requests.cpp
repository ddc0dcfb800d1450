#include "mmi/engine/ui_requests.h"

#include <atomic>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "messages/pers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/heads/head_state.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint16_t kReply1D27 = MSG_ID_ZONE_SELECT;
constexpr uint32_t kRefreshMs = 100;
constexpr uint16_t kMaskMode = 1u << 0;
constexpr uint16_t kMaskClearCall = 1u << 9;
constexpr uint32_t kOptionModeMask = 0x100;
constexpr uint32_t k1C71Size = 28;

struct State {
  uint8_t last1C71[k1C71Size];
  uint16_t active;
  uint16_t held;
  SwTimer* refresh;
};

State g;
// Written by other tasks' call-backs and by the refresh tick (timer
// context): a lost request costs at most one refresh the next repeats.
std::atomic<uint8_t> g_refreshPending{0};

}  // namespace

uint8_t* mmi_RequestBuild(uint32_t size, uint8_t sender) {
  auto* p = static_cast<uint8_t*>(sys_Malloc(size));
  std::memset(p, 0, size);
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = static_cast<uint16_t>(size);
  m->kind = UI_REQUEST_KIND;
  p[8] = sender == 0xFF ? sys_LocalNodeId() : sender;
  p[9] = 0;
  p[10] = sys_LocalNodeId();
  p[11] = 0;
  return p;
}

void mmi_RequestSend(uint16_t id, uint8_t* p) { sys_SendMessage(TASK_PERS, id, reinterpret_cast<TaskMessage*>(p)); }

void mmi_LocalNoticeSend(uint32_t task, uint16_t id, uint32_t size) {
  alignas(8) uint8_t p[64] = {};
  if (size < 12 || size > sizeof p) SYS_FATAL(size, sizeof p);
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  p[8] = sys_LocalNodeId();
  p[9] = sys_LocalPortId();
  p[10] = sys_LocalNodeId();
  p[11] = sys_LocalPortId();
  sys_SendCopy(task, m);
}

namespace {

uint8_t* Build(uint32_t size, uint8_t sender = 0xFF) { return mmi_RequestBuild(size, sender); }
void Send(uint16_t id, uint8_t* p) { mmi_RequestSend(id, p); }

// A request whose payload is one u32 (the value request's layout).
void Word(uint16_t id, uint32_t a) {
  uint8_t* p = Build(VALUE_REQUEST_BYTES);
  msg_ValueRequestPut(p, a);
  Send(id, p);
}

// A request of 20 bytes: u32 a, then u8 b (sender node: the local node unless given).
void WordByte(uint16_t id, uint32_t a, uint8_t b, uint8_t sender = 0xFF) {
  uint8_t* p = Build(WORD_BYTE_BYTES, sender);
  msg_WordBytePut(p, a, b);
  Send(id, p);
}

// A request of 20 bytes: two u32.
void TwoWords(uint16_t id, uint32_t a, uint32_t b) {
  uint8_t* p = Build(REQUEST_WORDS_BYTES);
  msg_RequestWordsPut(p, a, b);
  Send(id, p);
}

void Request1C7E(uint8_t sender, uint16_t a, uint16_t b, uint32_t c) {
  uint8_t* p = Build(KEY_REQUEST_BYTES, sender);
  sys_PutBe32(p + KEY_REQUEST_AT_TYPE, c);
  sys_PutBe16(p + KEY_REQUEST_AT_FIRST, a);
  sys_PutBe16(p + KEY_REQUEST_AT_SECOND, b);
  Send(MSG_ID_KEY_REQUEST, p);
}

void MaskRequest(uint8_t active, uint8_t hold) {
  mmi_PostPersRequest1C71(UI_REQUEST_MASK_KIND, UI_REQUEST_MASK_VALUE, active, hold);
}

void RefreshEvent() { sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_REFRESH, 0); }

// Timer context: one event for the requests folded in since the last one.
void RefreshTick() {
  if (g_refreshPending.load(std::memory_order_relaxed) != 0) RefreshEvent();
  g_refreshPending.store(0, std::memory_order_relaxed);
}

}  // namespace

void mmi_UiRequestsInit() {
  g = State{};
  g_refreshPending.store(0, std::memory_order_relaxed);
}

void mmi_UiRequestsTestReset() { mmi_UiRequestsInit(); }

void mmi_PostCallAction(uint32_t action, uint8_t callId, uint32_t) {
  uint8_t* p = Build(CALL_ACTION_BYTES);
  msg_CallActionPut(p, action, 0, callId);
  Send(MSG_ID_CALL_ACTION, p);
}

void mmi_PostPersRequest1C16(uint32_t kind, uint16_t a, uint8_t c, uint32_t d, uint8_t e, uint8_t f) {
  uint8_t* p = Build(NUMBERED_REQUEST_BYTES);
  msg_NumberedRequestPut(p, {a, f, kind, d, c, e});
  Send(MSG_ID_NUMBERED_REQUEST, p);
}

void mmi_PostPersRequest1C16Select(uint16_t a, uint8_t on, uint8_t c, uint32_t d, uint8_t e) {
  if (on != 0) {
    mmi_PostPersRequest1C16(1, a, c, d, e, 0);
  } else {
    mmi_PostPersRequest1C16(2, a, c, 4, e, 0xFF);
  }
  ui_HomeReturnSchedule();
}

void mmi_PostPersRequest1C19(uint32_t a, uint32_t b, uint16_t c) {
  uint8_t* p = Build(UNIT_SEND_BYTES);
  sys_PutBe32(p + UNIT_SEND_AT_FLAG, a);
  sys_PutBe32(p + UNIT_SEND_AT_MODE, b);
  sys_PutBe16(p + UNIT_SEND_AT_VALUE, c);
  Send(MSG_ID_UNIT_SEND, p);
}

void mmi_PostPersRequest1C24(uint16_t a, uint8_t b) {
  uint8_t* p = Build(STATUS_SET_BYTES);
  sys_PutBe16(p + STATUS_SET_AT_CHANNEL, a);
  p[STATUS_SET_AT_NUMBER] = b;
  Send(MSG_ID_STATUS_SET, p);
}

void mmi_PostPersRequest1C27(uint16_t a, uint32_t b, uint32_t c, uint16_t d, uint32_t e, uint8_t f) {
  uint8_t* p = Build(FEATURE_ANSWER_BYTES);
  sys_PutBe32(p + FEATURE_ANSWER_AT_E, e);
  sys_PutBe32(p + FEATURE_ANSWER_AT_C, c);
  sys_PutBe16(p + FEATURE_ANSWER_AT_D, d);
  sys_PutBe16(p + FEATURE_ANSWER_AT_A, a);
  sys_PutBe32(p + FEATURE_ANSWER_AT_WORD, b);
  p[FEATURE_ANSWER_AT_F] = f;
  Send(MSG_ID_FEATURE_ANSWER, p);
}

void mmi_PostPersRequest1C43(uint16_t a, uint8_t b, uint8_t c, uint32_t d, uint32_t e) {
  uint8_t* p = Build(STATUS_SEND_BYTES);
  sys_PutBe32(p + STATUS_SEND_AT_TYPE, e);
  p[STATUS_SEND_AT_END] = c;
  sys_PutBe32(p + STATUS_SEND_AT_NETWORK, d);
  p[STATUS_SEND_AT_VALUE] = b;
  sys_PutBe16(p + STATUS_SEND_AT_CHANNEL, a);
  Send(MSG_ID_STATUS_SEND, p);
}

void mmi_PostPersRequest1C44() { Send(MSG_ID_SESSION_REOPEN, Build(ENGINE_NOTICE_BYTES)); }
void mmi_PostPersRequest1C95() { Send(0x1C95, Build(12)); }
void mmi_PostServiceQuery(uint32_t category) { Word(MSG_ID_SERVICE_QUERY, category); }

void mmi_PostServiceControl(uint32_t category, uint32_t action, uint8_t argument) {
  uint8_t* p = Build(24);
  sys_PutBe32(p + 12, category);
  sys_PutBe32(p + 16, action);
  p[20] = argument;
  Send(0x1C5B, p);
}

void mmi_PostPersRequest1C64(uint32_t a, uint32_t b) {
  uint8_t* p = Build(RESTART_REQUEST_BYTES);
  sys_PutBe32(p + RESTART_REQUEST_AT_A, a);
  sys_PutBe32(p + RESTART_REQUEST_AT_B, b);
  Send(MSG_ID_RESTART_REQUEST, p);
}

void mmi_PostPersRequest1C66(uint32_t a) { Word(0x1C66, a); }
void mmi_PostPersRequest1C67(uint32_t a) { Word(0x1C67, a); }

void mmi_PostPersRequest1C71(uint32_t kind, uint32_t value, uint8_t active, uint8_t hold) {
  uint8_t* p = Build(k1C71Size);
  sys_PutBe32(p + 12, kind);
  p[16] = active;
  sys_PutBe32(p + 20, value);
  p[24] = hold;
  // The same fields as the last one sent: nothing to tell.
  if (std::memcmp(p + 12, g.last1C71 + 12, k1C71Size - 12) == 0) {
    sys_Free(p);
    return;
  }
  std::memcpy(g.last1C71, p, k1C71Size);
  Send(0x1C71, p);
}

void mmi_PostPersRequest1C73(uint32_t a, uint8_t b) { WordByte(MSG_ID_POSITION_FEED, a, b); }
void mmi_PostPersRequest1CF4(uint8_t enabled) { WordByte(MSG_ID_RADIO_ENABLE, 0, enabled); }

void mmi_PostPersRequest1C78(uint16_t a, uint8_t b, uint32_t c) {
  uint8_t* p = Build(ACTION_RUN_BYTES);
  sys_PutBe16(p + ACTION_RUN_AT_ID, a);
  sys_PutBe32(p + ACTION_RUN_AT_MODE, c);
  p[ACTION_RUN_AT_FLAG] = b;
  Send(MSG_ID_ACTION_RUN, p);
}

void mmi_PostPersRequest1C7E(uint16_t a, uint16_t b, uint32_t c) { Request1C7E(sys_LocalNodeId(), a, b, c); }
void mmi_PostPersRequest1C7EFromHead(uint8_t head, uint16_t a, uint16_t b, uint32_t c) { Request1C7E(head, a, b, c); }
void mmi_PostPersRequest1C88(uint32_t a) { Word(0x1C88, a); }
void mmi_PostPersRequest1C8F(uint32_t a, uint8_t b) { WordByte(0x1C8F, a, b); }

void mmi_PostPersRequest1CA6(uint8_t a, uint8_t b) {
  uint8_t* p = Build(16);
  p[12] = a;
  p[13] = b;
  Send(0x1CA6, p);
}

void mmi_PostPersRequest1CA9(uint8_t node, uint16_t value, uint32_t kind) {
  uint8_t* p = Build(ZONE_LIST_REQUEST_BYTES, node);
  msg_ZoneListRequestPut(p, {value, kind});
  Send(MSG_ID_ZONE_LIST_REQUEST, p);
}

void mmi_PostPersRequest1CB1(uint8_t a) {
  uint8_t* p = Build(16);
  p[12] = a;
  Send(0x1CB1, p);
}

void mmi_PostPersRequest1CB4(uint32_t a, uint8_t b) { WordByte(0x1CB4, a, b); }

void mmi_PostPersRequest1CB4From(uint8_t node, uint32_t a, uint8_t b) { WordByte(0x1CB4, a, b, node); }

void mmi_PostPersRequest1CB5(uint32_t a, uint8_t b) { WordByte(0x1CB5, a, b); }
void mmi_PostPersRequest1CBE(uint32_t a) { Word(MSG_ID_UNIT_SERVICES, a); }
void mmi_PostPersRequest1CBF() { Word(MSG_ID_GROUP_SELECT, 0); }

void mmi_PostPersRequest1C5B(uint32_t feature, uint32_t mode, uint8_t arg) {
  uint8_t* p = Build(24);
  sys_PutBe32(p + 12, feature);
  sys_PutBe32(p + 16, mode);
  p[20] = arg;
  Send(0x1C5B, p);
}

void mmi_PostPersRequest1CC1(uint32_t a, uint32_t b) {
  TwoWords(MSG_ID_ROUTE_VALUE, a, b);
}

void mmi_PostPersRequest1C4D(uint16_t a, uint32_t b, uint32_t c) {
  uint8_t* p = Build(SESSION_REQUEST_BYTES);
  sys_PutBe16(p + SESSION_REQUEST_AT_CHANNEL, a);
  sys_PutBe32(p + SESSION_REQUEST_AT_COMMAND, c);
  sys_PutBe32(p + SESSION_REQUEST_AT_VALUE, b);
  Send(MSG_ID_SESSION_REQUEST, p);
}

void mmi_PostPersRequest1CD1(uint32_t a, uint16_t b) {
  uint8_t* p = Build(20);
  sys_PutBe32(p + 12, a);
  sys_PutBe16(p + 16, b);
  Send(0x1CD1, p);
}

void mmi_PostPersRequest1CE5(uint32_t a) { TwoWords(MSG_ID_STATUS_QUERY, a, 0); }
void mmi_PostPersRequest1CE7(uint32_t a, uint32_t b) { TwoWords(MSG_ID_STATUS_ITEMS, a, b); }
void mmi_PostPersRequest1D18(uint32_t a) { Word(MSG_ID_RECORDING_COMMAND, a); }
void mmi_PostPersRequest1D21(uint32_t a) { TwoWords(MSG_ID_ACTION_KEY, a, 0); }
void mmi_PostPersRequest1D41(uint32_t a) { TwoWords(MSG_ID_STATUS_CHECK, a, 0); }

void mmi_PostPersRequest1D4E(uint16_t a, uint8_t b) {
  uint8_t* p = Build(LIST_CAPABILITY_BYTES);
  sys_PutBe16(p + LIST_CAPABILITY_AT_LIST, a);
  p[LIST_CAPABILITY_AT_BYTE] = b;
  Send(MSG_ID_LIST_CAPABILITY, p);
}

void mmi_PostPersRequest1D60(uint8_t a) {
  uint8_t* p = Build(INTERVAL_STEP_BYTES);
  p[INTERVAL_STEP_AT_VALUE] = a;
  Send(MSG_ID_INTERVAL_STEP, p);
}

namespace {

// A request sent as a copy: the head with the local node both ways and up
// to two words from byte 12.
void CopyWords(uint16_t id, uint32_t count, uint32_t word0, uint32_t word1) {
  alignas(8) uint8_t p[20] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = static_cast<uint16_t>(12 + 4 * count);
  m->id = id;
  m->kind = UI_REQUEST_KIND;
  p[8] = sys_LocalNodeId();
  p[10] = sys_LocalNodeId();
  sys_PutBe32(p + 12, word0);
  if (count > 1) sys_PutBe32(p + 16, word1);
  sys_SendCopy(TASK_PERS, m);
}

}  // namespace

void mmi_PostReply1D27(uint32_t word0, uint32_t word1) { CopyWords(kReply1D27, 2, word0, word1); }

void mmi_PostPersRequest1D14(uint32_t value) { CopyWords(MSG_ID_NOTICE_ANSWER, 1, value, 0); }

void mmi_PostHeadValueChange(uint8_t force, uint8_t announce, uint16_t value) {
  const uint8_t a = mmi_HeadAltSelected();
  const uint8_t m = mmi_HeadAltSelectionMode();
  // The current head's stored zone-list record (its 0x1C82 word at +116).
  const HeadState* head = mmi_HeadStateCurrent();
  const uint16_t stored = head != nullptr ? head->zoneShort : 0;
  const uint8_t own = sys_LocalNodeId();
  if (a != 0 && m == 0) {
    if (announce != 0 && force == 0) {
      if (stored == value) mmi_PostPersRequest1CA9(own, value, 0);
    } else if (force != 0 && stored != value) {
      mmi_PostPersRequest1CA9(own, value, 2);
    }
  } else if (a != 0) {
    if (force == 0) {
      mmi_PostPersRequest1CA9(own, stored, 0);
    } else if (stored != value) {
      mmi_PostPersRequest1CA9(own, value, 2);
    }
  } else if (force != 0) {
    mmi_PostPersRequest1CA9(own, value, 1);
  }
}

void mmi_RequestMaskSet(uint16_t bits) {
  if ((g.active & bits) != 0) return;
  const bool was_empty = g.active == 0;
  g.held &= static_cast<uint16_t>(~bits);
  g.active |= bits;
  if (was_empty && g.held == 0) MaskRequest(1, 0);
}

void mmi_RequestMaskClear(uint16_t bits, bool alsoHeld) {
  if ((g.active & bits) == 0) {
    if (alsoHeld) g.held &= static_cast<uint16_t>(~bits);
    return;
  }
  g.active &= static_cast<uint16_t>(~bits);
  if (alsoHeld) g.held &= static_cast<uint16_t>(~bits);
  if (g.active == 0) MaskRequest(0, alsoHeld ? 0 : (g.held == 0 ? 1 : 0));
}

void mmi_RequestHoldSet(uint16_t bits) { g.held |= bits; }

void mmi_RequestHoldClear(uint16_t bits) {
  if ((g.held & bits) == 0) return;
  g.held &= static_cast<uint16_t>(~bits);
  if (g.held != 0) return;
  MaskRequest(0, 1);
  if (g.active != 0) MaskRequest(1, 1);
}

void mmi_RequestMaskFromMode(uint32_t mode) {
  if (!mmi_ModeRequestFlag()) return;  // the engine's mode request flag
  if (mmi_HeadFeature(kOptionModeMask) && (mode == 0 || mode == 14)) {  // the current head's feature
    mmi_RequestMaskSet(kMaskMode);
  } else {
    mmi_RequestMaskClear(kMaskMode, false);
  }
}

void mmi_RequestMaskClearCall() {
  mmi_RequestMaskClear(kMaskMode | kMaskClearCall, false);
  if (sys_TimerIsValid(g.refresh) != 0) sys_TimerDelete(&g.refresh);
  g.refresh = nullptr;
  g_refreshPending.store(0, std::memory_order_relaxed);
  RefreshEvent();
}

void mmi_RefreshTimerStart() {
  if (sys_TimerIsValid(g.refresh) == 0) {
    g.refresh = sys_TimerCreateFn(RefreshTick);
    g_refreshPending.store(0, std::memory_order_relaxed);
  }
  if (sys_TimerActive(g.refresh)) {
    g_refreshPending.store(1, std::memory_order_relaxed);
    return;
  }
  RefreshEvent();
  sys_TimerStart(g.refresh, kRefreshMs);
}
