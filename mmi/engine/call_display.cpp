#include "mmi/engine/call_display.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/key_input.h"
#include "mmi/engine/output_route.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "ui/home/home_content.h"

namespace {

// Frame offsets.
constexpr uint32_t kFlags = 12;
constexpr uint32_t kType = 16;
constexpr uint32_t kSubState = 20;
constexpr uint32_t kViewKind = 24;
constexpr uint32_t kDisplay = 28;
constexpr uint32_t kClass = 32;
constexpr uint32_t kCallId = 36;
constexpr uint32_t kTextA = 61;
constexpr uint32_t kFieldB = 108;
constexpr uint32_t kNamePresent = 244;
constexpr uint32_t kName = 245;
constexpr uint32_t kPartyId = 292;
constexpr uint32_t kAliasLength = 296;
constexpr uint32_t kAlias = 297;
constexpr uint32_t kHandle = 604;
constexpr uint32_t kActivity = 616;
constexpr uint32_t kHeadIndex = MMI_CALL_FRAME_BYTES;
// The last byte of each text room (text A and the name 45 characters after
// their length byte, the alias 15).
constexpr uint32_t kTextEnds[] = {60 + 45, 244 + 45, 296 + 15};
constexpr uint32_t kAliasRoom = 15;  // "%d" of at most 14 characters and its end

constexpr uint32_t kFlagExclusive = 1u << 0;
constexpr uint32_t kFlagNoHold = 1u << 1;
constexpr uint32_t kFlagView = 1u << 7;
constexpr uint32_t kFlagOpen4 = 1u << 8;
constexpr uint16_t kDisplayBit0 = 1u << 0;
constexpr uint16_t kDisplayBit5 = 1u << 5;
constexpr uint16_t kDisplayBit6 = 1u << 6;

constexpr uint32_t kActivityStage3 = 3;
constexpr uint32_t kActivityWaiting = 4;

// Call types the notice hold counts as announced: 1, 3, 4, 5, 6, 10, 11, 12,
// 13 and 18.
constexpr uint32_t kAnnouncedTypes = 0x43C7A;
static_assert(kAnnouncedTypes == ((1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 10) |
                                  (1u << 11) | (1u << 12) | (1u << 13) | (1u << 18)));
// Class-0 kind-1 codes that end the display: 1, 4, 7..12, 23, 25, 26, 27, 29.
constexpr uint32_t kClass0EndCodes = 0x2E801F92;
static_assert(kClass0EndCodes == ((1u << 1) | (1u << 4) | (0x3Fu << 7) | (1u << 23) | (1u << 25) | (1u << 26) |
                                  (1u << 27) | (1u << 29)));
// Kind-1 codes that are faults: 9, 13, 17..22, 24, 28, 30..33 (and any code
// outside 1..35).
constexpr uint64_t kFaultCodes =
    (1ull << 9) | (1ull << 13) | (0x3Full << 17) | (1ull << 24) | (1ull << 28) | (0xFull << 30);

constexpr uint32_t kMessageIndication = 12 + 16;  // four words
constexpr uint32_t kMessageEnded = 12 + 4;        // word 0

enum Slot : uint8_t { kSlot0, kSlot1 };

struct State {
  uint8_t records[2][MMI_CALL_RECORD_BYTES];
  uint8_t current;
  uint8_t other;
  uint32_t state;
  MmiCallIndication last;
  uint32_t savedType;
  uint8_t pending;
  uint8_t holdTaken;  // the call's backlight hold was added and is not yet released
  uint8_t lastUpdate[MMI_LAST_CALL_UPDATE];
  uint8_t lastUpdateKept;
};

State g;

uint32_t Be32(const uint8_t* r, uint32_t at) { return sys_GetBe32(r + at); }
uint8_t* Current() { return g.records[g.current]; }
uint8_t* Other() { return g.records[g.other]; }
uint32_t Flags(const uint8_t* r) { return Be32(r, kFlags); }
uint16_t Display(const uint8_t* r) { return sys_GetBe16(r + kDisplay); }
uint32_t Activity(const uint8_t* r) { return Be32(r, kActivity); }
bool Free(const uint8_t* r) { return sys_GetBe16(r + kHandle) == MMI_CALL_HANDLE_FREE; }
bool HeadKind1() { return mmi_HeadKind(mmi_CurrentHeadIndex()) == 1; }
void Deliver(const TaskMessage* m) { ui_EventDeliver(m); }

void MakeCurrent(uint8_t slot) {
  g.current = slot;
  g.other = static_cast<uint8_t>(1 - slot);
}

void Store(uint8_t slot, const uint8_t* image) {
  std::memcpy(g.records[slot], image, MMI_CALL_RECORD_BYTES);
  for (const uint32_t end : kTextEnds) g.records[slot][end] = 0;
}

void Post(uint32_t action, uint8_t callId) { mmi_PostCallAction(action, callId, 0); }

void StateFromPromote() { mmi_CallDisplayStateSet(mmi_CallRecordPromote() == 1 ? 4 : 0); }

// Steps 4 to 9 of a frame whose record image is built; `again` is set once
// the engine followed the frame to its head.
void FrameSteps(const TaskMessage* m, const uint8_t* image, bool forCurrent, bool again);

void FrameFromStart(const TaskMessage* m, bool again) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint8_t head = 2;
  if (!mmi_HeadIndexForNode(p[10], &head)) return;
  uint8_t image[MMI_CALL_RECORD_BYTES] = {};
  std::memcpy(image, p + 12, MMI_CALL_FRAME_BYTES);
  image[kHeadIndex] = head;
  const bool forCurrent = head == mmi_CurrentHeadIndex();
  if (!forCurrent) {
    if (g.state != 0) {
      mmi_CallAction0Any();
      return;
    }
    if (Be32(image, kClass) == 0) return;
  }
  FrameSteps(m, image, forCurrent, again);
}

void FrameSteps(const TaskMessage* m, const uint8_t* image, bool forCurrent, bool again) {
  const uint8_t slot = static_cast<uint8_t>(mmi_CallRecordSlot());
  if (g.state != 0) {
    if (Activity(Current()) == kActivityWaiting && Activity(image) == kActivityStage3) {
      // The stage-3 activity goes in front of the waiting one.
      g.savedType = Be32(Current(), kType);
    } else if (!Free(Other()) || mmi_CallIsStage3()) {
      if (Activity(image) == kActivityWaiting) {
        // Waits behind the call shown; nothing shown changes.
        Store(slot, image);
        return;
      }
    } else {
      g.savedType = Be32(Current(), kType);
    }
  }
  Store(slot, image);
  MakeCurrent(slot);

  const uint32_t flags = Flags(image);
  if (Be32(image, kClass) == 0) {
    mmi_CallDisplayStateSet(2);
    Deliver(m);
    mmi_RefreshTimerStart();
    return;
  }
  mmi_MessageCallerCapture(m);
  if (forCurrent) {
    mmi_CallDisplayStateSet(1);
    Deliver(m);
    if ((flags & kFlagOpen4) != 0) mmi_CallDisplayStateSet(4);
    return;
  }
  // A frame for the other head while idle.
  const uint8_t first = mmi_HeadFirstStateByte();
  // The display follows a call to the other head when there is a second head.
  const bool follow = mmi_HeadCount() > 1;
  if (ui_CurrentScreenKind() == 1 && first == 0 && follow) {
    if (mmi_HeadKind(mmi_CurrentHeadIndex()) == 0) mmi_CallAction3Any();
    const uint16_t display = Display(image);
    const bool mode4 = ((display >> 1) & 7) == 4;
    if (!mode4 && (display & kDisplayBit5) != 0) return;
    mmi_BacklightOnActivity();
    mmi_HeadSwitch();
    uint8_t head = 2;
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    if (!again && mmi_HeadIndexForNode(p[10], &head) && head == mmi_CurrentHeadIndex()) {
      FrameFromStart(m, true);
    } else {
      Deliver(m);
    }
  } else if (!follow) {
    mmi_CallDisplayStateSet(0);
    mmi_CallDisplayStateSet(1);
    Deliver(m);
    if ((flags & kFlagOpen4) != 0) mmi_CallDisplayStateSet(4);
  } else {
    mmi_BacklightOnActivity();
    mmi_CallAction0Any();
  }
}

}  // namespace

// ---- State and records ------------------------------------------------------

void mmi_CallDisplayStateSet(uint32_t state) {
  if (state == g.state) return;
  if (state < 5) mmi_RequestMaskClear(MMI_CALL_REQUEST_BIT, false);
  switch (state) {
    case 0:
      mmi_AlertEnd();
      mmi_ProgKeysEnable(true);
      ui_HomeCallViewClear();
      if (HeadKind1()) {
        g.pending = 0;
        mmi_CallBacklightHold(false);
        mmi_RouteModeApplyStored();
        // The head's own state comes back on its display.
        mmi_HeadSwitchReapply(mmi_CurrentHeadIndex());
      }
      break;
    case 1:
    case 2:
      if (HeadKind1()) mmi_CallBacklightHold(true);
      break;
    case 3:
      ui_HomeCallViewClear();
      break;
    case 4:
      mmi_ProgKeysEnable(true);
      if (HeadKind1()) {
        mmi_CallBacklightHold(true);
        if (mmi_PowerStateIdle()) mmi_RouteModeFromSettings();
      } else {
        ui_HomeCallViewShow();
      }
      break;
    case 5:
      if (mmi_PreviewCallOption()) mmi_RequestMaskSet(MMI_CALL_REQUEST_BIT);
      ui_HomeCallViewClear();
      break;
    default:
      break;
  }
  g.state = state;
  mmi_NoticeHoldRefresh();
}

uint32_t mmi_CallDisplayState() { return g.state; }

void mmi_CallDisplayRefresh() { mmi_RefreshTimerStart(); }

void mmi_CallRecordsInit() {
  g = State{};
  mmi_CallRecordClear(kSlot0);
  mmi_CallRecordClear(kSlot1);
  MakeCurrent(kSlot0);
}

void mmi_CallRecordClear(uint32_t slot) {
  if (slot > 1) return;
  std::memset(g.records[slot], 0, MMI_CALL_RECORD_BYTES);
  sys_PutBe16(g.records[slot] + kHandle, MMI_CALL_HANDLE_FREE);
}

uint32_t mmi_CallRecordSlot() { return Free(Current()) ? g.current : g.other; }

bool mmi_CallRecordSlotFree() { return Free(g.records[mmi_CallRecordSlot()]); }

uint32_t mmi_CallRecordPromote() {
  mmi_CallRecordClear(g.current);
  if (Free(Other())) return 0;
  MakeCurrent(g.other);
  return 1;
}

void mmi_CallRecordUpdate(const TaskMessage* m) {
  if (!pers_MessageHas(m, MMI_CALL_UPDATE_MESSAGE_MIN)) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(m) + 12;
  constexpr uint32_t kRecordB = 96;
  constexpr uint32_t kRecordBBytes = 184;
  constexpr uint32_t kType = 380;
  const bool any = sys_GetBe32(p + 144) != 0 || p[96] != 0 || p[142] != 0 || p[148] != 0 || p[164] != 0;
  if (!any) return;
  const uint32_t type = sys_GetBe32(p + kType);
  for (const uint8_t slot : {g.current, g.other}) {
    uint8_t* r = g.records[slot];
    if (Activity(r) != type) continue;
    std::memcpy(r + kNamePresent, p + kRecordB, kRecordBBytes);
    for (const uint32_t end : kTextEnds) r[end] = 0;
  }
}

void mmi_CallBacklightHold(bool on) {
  // The flag records whether the hold was added: a call that asked for no
  // hold (flags bit 1) must not release another part's hold.
  if (on) {
    if (g.holdTaken != 0 || (Flags(Current()) & kFlagNoHold) != 0) return;
    g.holdTaken = mmi_BacklightHoldAdd() ? 1 : 0;
  } else if (g.holdTaken != 0) {
    mmi_BacklightHoldRelease();
    g.holdTaken = 0;
  }
}

// ---- Notification handlers ----------------------------------------------------

void mmi_OnCallFrame(const TaskMessage* m) {
  if (!pers_MessageHas(m, MMI_CALL_FRAME_MESSAGE_MIN)) return;
  FrameFromStart(m, false);
}

bool mmi_FrameShown(const TaskMessage* m) {
  if (!pers_MessageHas(m, MMI_CALL_FRAME_MESSAGE_MIN) || g.state == 0) return false;
  return std::memcmp(Current(), reinterpret_cast<const uint8_t*>(m) + 12, MMI_CALL_FRAME_BYTES) == 0;
}

void mmi_OnCallIndication(const TaskMessage* m) {
  if (!pers_MessageHas(m, kMessageIndication)) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(m) + 12;
  const uint32_t kind = sys_GetBe32(p);
  const uint32_t code = sys_GetBe32(p + 4);
  const uint32_t value = sys_GetBe32(p + 8);
  const uint32_t w = sys_GetBe32(p + 12);
  if (mmi_CallIsStage3()) {
    if (kind == 2 || kind == 3) return;
    if (kind == 1 && code == 5) {
      StateFromPromote();
      return;
    }
  } else if (kind == 7 && value == 2 && code == 37) {
    Deliver(m);
    return;
  }
  if (kind != 1 || code != 34) {
    g.last = {kind, code, value};
    mmi_CallDisplayFlagSet(w);
  }
  bool classRule = false;
  if (kind == 1) {
    if (code == 5) {
      mmi_CallIndicationEnd();
    } else if (code == 15 || code == 16) {
      // Progress only: saved, nothing more.
    } else if (code == 34) {
      mmi_CallRecordClear(g.other);
    } else if (code == 35) {
      mmi_AlertEnd();
      mmi_ProgKeysEnable(true);
      StateFromPromote();
    } else if (code < 1 || code > 35 || ((kFaultCodes >> code) & 1) != 0) {
      log_Error(MMI_LOG_CALL_INDICATION, HAL_CALLER(), kind, code);
    } else {
      classRule = true;
    }
  } else if (kind == 2) {
    mmi_CallIndicationEnd();
  } else {
    classRule = true;
  }
  if (classRule) {
    if (Be32(Current(), kClass) == 1) {
      mmi_CallIndicationClass1();
    } else {
      mmi_CallIndicationStep();
    }
  }
  Deliver(m);
}

void mmi_CallIndicationStep() {
  const uint32_t code = g.last.code;
  switch (g.last.kind) {
    case 0:
      mmi_CallDisplayStateSet(0);
      break;
    case 1:
      if (code < 32 && ((kClass0EndCodes >> code) & 1) != 0) mmi_CallDisplayStateSet(0);
      break;
    case 3:
      mmi_CallDisplayStateSet(2);
      break;
    case 4:
      mmi_ProgKeysEnable(true);
      mmi_CallDisplayStateSet(4);
      break;
    case 7:
      if (code == 30) mmi_CallDisplayStateSet(0);
      break;
    default:
      break;
  }
}

void mmi_CallIndicationClass1() {
  const uint32_t code = g.last.code;
  switch (g.last.kind) {
    case 1:
      if (code == 4 || code == 25) {
        mmi_AlertEnd();
        mmi_CallDisplayStateSet(0);
      } else if (code == 6) {
        mmi_AlertEnd();
        mmi_ProgKeysEnable(true);
        mmi_CallDisplayStateSet(4);
      }
      break;
    case 3:
    case 5:
      if (HeadKind1()) {
        g.pending = 0;
        mmi_CallDisplayStateSet(1);
      }
      break;
    case 4:
      if (!mmi_CallIsStage3()) {
        mmi_ProgKeysEnable(true);
        mmi_CallDisplayStateSet(4);
      }
      break;
    case 6:
      if (code == 32) {
        mmi_CallDisplayStateSet(5);
      } else if (code == 33) {
        mmi_CallDisplayStateSet(0);
      } else {
        mmi_ProgKeysEnable(true);
        mmi_CallDisplayStateSet(3);
      }
      break;
    case 7:
      if (code == 19 || code == 20) mmi_CallDisplayStateSet(0);
      break;
    default:
      break;
  }
}

void mmi_CallIndicationEnd() {
  g.pending = 0;
  if (g.last.kind == 1 && g.last.code == 5) {
    if (g.state != 3) mmi_CallDisplayStateSet(0);
  } else if (g.last.kind == 2) {
    mmi_CallDisplayStateSet(4);
  }
}

void mmi_CallDisplayFlagSet(uint32_t w) {
  uint16_t display = Display(Current());
  if (w == 1) display = static_cast<uint16_t>(display & ~kDisplayBit6);
  if (w == 2) display = static_cast<uint16_t>(display | kDisplayBit6);
  sys_PutBe16(Current() + kDisplay, display);
}

void mmi_OnCallEnded(const TaskMessage* m) {
  if (!pers_MessageHas(m, kMessageEnded)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint8_t head = 2;
  const bool found = mmi_HeadIndexForNode(p[10], &head);
  if (found && head == mmi_CurrentHeadIndex() && g.state != 3) {
    if (g.state == 0) {
      ui_HomeCallViewClear();
      mmi_RequestMaskClear(MMI_CALL_REQUEST_BIT, false);
    }
    mmi_CallDisplayStateSet(0);
    if (sys_GetBe32(p + 12) == Current()[kCallId] && head == Current()[kHeadIndex]) {
      mmi_CallRecordClear(kSlot0);
      mmi_CallRecordClear(kSlot1);
      g.last = {};
      std::memset(g.lastUpdate, 0, sizeof g.lastUpdate);
      g.lastUpdateKept = 0;
    }
    g.savedType = 0;
  }
  mmi_PreviewEnd(0);
}

// ---- Call actions ---------------------------------------------------------------

void mmi_CallAction0() { Post(0, Current()[kCallId]); }

void mmi_CallCloseAndNext() {
  Post(1, Current()[kCallId]);
  (void)mmi_CallRecordPromote();
}

bool mmi_CallCloseIfActive() {
  if (g.state == 0) return false;
  mmi_CallCloseAndNext();
  return true;
}

void mmi_CallAction45(uint32_t second) { Post(second != 0 ? 5 : 4, Current()[kCallId]); }
void mmi_CallAction3Any() { Post(3, 0); }
void mmi_CallAction0Any() { Post(0, 0); }

void mmi_CallCloseFromState4() {
  if (g.state != 4) return;
  mmi_CallDisplayStateSet(0);
  mmi_CallCloseAndNext();
}

void mmi_CallCloseFromState3() {
  if (g.state != 3) return;
  mmi_CallDisplayStateSet(0);
  mmi_CallCloseAndNext();
}

void mmi_CallCloseAndControl() {
  if (mmi_CallIsStage3()) mmi_CallCloseAndNext();
  mmi_PostServiceControl(27, 1, 0);
}

// ---- Accessors ----------------------------------------------------------------------

bool mmi_CallActive() { return g.state != 0; }
bool mmi_CallIdle() { return g.state == 0; }
bool mmi_CallStateIs1() { return g.state == 1; }
bool mmi_CallStateIs2() { return g.state == 2; }
bool mmi_CallStateIs3() { return g.state == 3; }
bool mmi_CallStateIs4() { return g.state == 4; }
bool mmi_CallStateIs5() { return g.state == 5; }
bool mmi_CallStateNot4() { return g.state != 4; }
bool mmi_CallStateIs1or2() { return g.state == 1 || g.state == 2; }
bool mmi_CallClassIs0() { return Be32(Current(), kClass) == 0; }
bool mmi_CallClassIs1() { return Be32(Current(), kClass) == 1; }

bool mmi_CallSubState56() {
  const uint32_t s = Be32(Current(), kSubState);
  return s == 5 || s == 6;
}

bool mmi_CallState1Not5() { return g.state == 1 && Be32(Current(), kSubState) != 5; }

bool mmi_CallAnnounced() {
  const uint32_t type = mmi_CallType();
  return g.state != 0 && type < 32 && ((kAnnouncedTypes >> type) & 1) != 0;
}

uint32_t mmi_CallType() { return Be32(Current(), kType); }
uint32_t mmi_CallViewKind() { return Be32(Current(), kViewKind); }
uint32_t mmi_CallFieldB() { return Be32(Current(), kFieldB); }
uint16_t mmi_CallHandle() { return sys_GetBe16(Current() + kHandle); }
bool mmi_CallExclusive() { return (Flags(Current()) & kFlagExclusive) != 0; }
bool mmi_CallViewFlag() { return (Flags(Current()) & kFlagView) != 0; }
bool mmi_CallDisplayBit5() { return (Display(Current()) & kDisplayBit5) != 0; }
bool mmi_CallDisplayBit5Active() { return g.state != 0 && mmi_CallDisplayBit5(); }
bool mmi_CallDisplayBit0Clear() { return (Display(Current()) & kDisplayBit0) == 0; }
bool mmi_CallDisplayMode4() { return ((Display(Current()) >> 1) & 7) == 4; }
bool mmi_CallDisplayMode7() { return ((Display(Current()) >> 1) & 7) == 7; }

bool mmi_CallIsStage3() {
  const uint32_t mode = mmi_HeadModeWord();
  return (mode == 1 || mode == 2) && Activity(Current()) == kActivityStage3;
}

const char* mmi_CallTextA() { return reinterpret_cast<const char*>(Current() + kTextA); }
const char* mmi_CallPartyName() { return reinterpret_cast<const char*>(Current() + kName); }

const char* mmi_CallPartyText() {
  uint8_t* r = Current();
  if (r[kNamePresent] != 0) return mmi_CallPartyName();
  if (r[kAliasLength] != 0) return reinterpret_cast<const char*>(r + kAlias);
  const uint32_t id = Be32(r, kPartyId);
  if (id == 0) return mmi_CallPartyName();
  char text[kAliasRoom];
  const int n = snprintf(text, sizeof text, "%d", static_cast<int32_t>(id));
  std::memcpy(r + kAlias, text, sizeof text);
  r[kAliasLength] = static_cast<uint8_t>(n);
  return reinterpret_cast<const char*>(r + kAlias);
}

const uint8_t* mmi_CallRecordCurrent() { return Current(); }
bool mmi_LastIndicationKind5() { return g.last.kind == 5; }
bool mmi_LastIndicationIs3_36() { return g.last.kind == 3 && g.last.code == 36; }

bool mmi_SavedTypeSpecial() {
  const uint32_t t = g.savedType;
  return t == 4 || t == 6 || t == 12 || t == 13;
}

const uint8_t* mmi_LastCallUpdate() { return g.lastUpdateKept != 0 ? g.lastUpdate : nullptr; }

void mmi_LastCallUpdateKeep(const TaskMessage* m) {
  // From the sender address on; a shorter message leaves the rest zero.
  std::memset(g.lastUpdate, 0, sizeof g.lastUpdate);
  const uint32_t have = m->size > 8 ? m->size - 8u : 0u;
  std::memcpy(g.lastUpdate, reinterpret_cast<const uint8_t*>(m) + 8, have < sizeof g.lastUpdate ? have : sizeof g.lastUpdate);
  g.lastUpdateKept = 1;
}

void mmi_CallIndicateExclusive() {
  // The head's option: its 0x1C0B setting 4.
  const uint32_t x = mmi_CallExclusive() ? 1 : (mmi_HeadOption4(mmi_CurrentHeadIndex()) != 0 ? 0 : 1);
  (void)mmi_IndicationSetExclusive(1, 165, x);
}

bool mmi_TopScreenIs1() { return ui_CurrentScreenKind() == 1; }

uint8_t mmi_CallCurrentSlot() { return g.current; }
uint8_t mmi_CallOtherSlot() { return g.other; }
const uint8_t* mmi_CallRecordOf(uint32_t slot) { return g.records[slot & 1]; }
MmiCallIndication mmi_CallLastIndication() { return g.last; }
uint32_t mmi_CallSavedType() { return g.savedType; }
bool mmi_CallPending() { return g.pending != 0; }
bool mmi_CallHoldTaken() { return g.holdTaken != 0; }
void mmi_CallDisplayTestReset() { mmi_CallRecordsInit(); }

void mmi_CallDisplayStateForTest(uint32_t state) { g.state = state; }
void mmi_CallLastIndicationForTest(const MmiCallIndication& last) { g.last = last; }
