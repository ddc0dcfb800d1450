#include "ui/status_bar/status_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/info_screens.h"
#include "ui/fonts/fonts.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screens.h"
#include "ui/status_bar/status_bar_test_hooks.h"

namespace {

constexpr char kBlank = ' ';
constexpr uint8_t kBatteryOutline = 0x90;
constexpr uint8_t kBatteryCharging = 0x96;
constexpr uint8_t kBatteryBad = 0x98;
constexpr uint32_t kDisplayColour = 2;
// The first ten slots of the layout order get the spare space; slot 1
// (the last) is set at the right edge.
constexpr uint32_t kOrder[] = {13, 5, 3, 4, 14, 7, 8, 2, 9, 11, 1};
constexpr uint32_t kOrderSpread = 10;
constexpr uint32_t kOffRowSlots[] = {0, 6, 10, 12, 15};

struct StatusBarRecord {
  ScreenDesc desc;
  uint32_t background;
  uint32_t iconColour;
  StatusIconEntry icons[STATUS_ICON_MAX];
};

struct SignalState {
  char glyph;
  char text[5];
};
struct AnimState {
  uint8_t frame;
};
struct GlyphState {
  char glyph;
};

struct State {
  QwWindow* bar = nullptr;
  uint8_t disabled = 0;  // the enable flag, inverted: a new state is enabled
  uint8_t blinkPhase = 1;
  // Whether the bar's last picture read the blink phase (1 until the first
  // picture): a flip redraws the bar only then, so an idle bar with nothing
  // blinking does not send a frame to the display every second.
  uint8_t phaseDrawn = 1;
  uint8_t batteryToggle = 1;
  uint8_t numericSignal = 0;
  uint8_t signalBlank = 0;
  uint8_t slot5On = 0;
  uint8_t slot8Value = 0;
  uint8_t slot9Configured = 0;
  uint8_t slot16Open = 0;
  uint8_t slot16Close = 0;
  uint8_t slot17Green = 0;
  uint8_t slot17Red = 0;
  uint8_t lockOn = 0;  // the keypad lock's icon is asked for (kept across a new bar)
  uint32_t shared = 0;
  uint32_t widths[STATUS_SLOT_COUNT] = {};
  StatusSlotPos pos[STATUS_SLOT_COUNT] = {};
  SwTimer* blink = nullptr;
  SwTimer* throttle = nullptr;
  SwTimer* anim = nullptr;
  SwStartCount animRun = {};
};
State g;

void NoticeOwn(const char*, int32_t) {}
StatusNoticeFn g_notice = NoticeOwn;

void Notice(const char* name, int32_t arg = -1) { g_notice(name, arg); }

StatusBarRecord* Record() { return g.bar != nullptr ? static_cast<StatusBarRecord*>(g.bar->userData) : nullptr; }

uint8_t Head() { return mmi_CurrentHeadIndex(); }

bool DbOpen() { return db_IsInstanceOpen(2); }
uint32_t Bit(uint32_t field) { return DbOpen() ? db_ReadField(nullptr, field, 0, 0, 1, 0, 0) : 0; }

uint32_t FlagMark(uint32_t flag) { return flag != 0 ? STATUS_MARK_TEST : STATUS_MARK_REAL; }

// ---- Drawing helpers ----

void Colour(QwGc* gc, uint32_t colour) { ui_GcSetTextColour(gc, 0, colour); }
void IconColour(QwGc* gc) {
  const StatusBarRecord* r = Record();
  Colour(gc, r != nullptr ? r->iconColour : 0);
}

void DrawAt(QwGc* gc, uint32_t font, int32_t x, int32_t y, const char* text) {
  ui_GcSetFont(gc, font);
  ui_GcDrawTextCaptured(gc, x, y, text);
}

void DrawGlyph(QwGc* gc, uint32_t slot, char glyph) {
  if (glyph == kBlank || glyph == '\0') return;
  const char text[2] = {glyph, '\0'};
  const StatusSlotPos p = ui_StatusSlotPosition(slot);
  DrawAt(gc, ICON_FONT, p.x, p.y, text);
}

void DrawGlyphColour(QwGc* gc, uint32_t slot, char glyph, uint32_t colour) {
  Colour(gc, colour);
  DrawGlyph(gc, slot, glyph);
}

void DrawTextRight(QwGc* gc, uint32_t slot, const char* text) {
  const StatusSlotPos p = ui_StatusSlotPosition(slot);
  const auto w = static_cast<int32_t>(ui_TextWidth(gc->window, STATUS_TEXT_FONT, text));
  DrawAt(gc, STATUS_TEXT_FONT, p.x + static_cast<int32_t>(g.widths[slot]) - w, p.y, text);
}

constexpr char G(uint8_t code) { return static_cast<char>(code); }

bool Phase1() {
  g.phaseDrawn = 1;
  return ui_StatusBlinkPhase() != 0;
}

// ---- Slot 1: signal ----

void SignalRefreshState(SignalState* s) {
  const uint8_t head = Head();
  if (mmi_HeadEventFlags(head) == 0 || g.signalBlank != 0 || mmi_HeadCurrentSlotIs5()) {
    s->glyph = kBlank;
    s->text[0] = '\0';
    return;
  }
  int16_t level = MMI_SIGNAL_FLOOR;
  uint16_t quality = 0;
  uint8_t mode = 0;
  char name[2];
  mmi_HeadSignalReport(head, &level, name, 0, &quality, &mode);
  const StatusSignalPicture p = ui_StatusSignalPicture(level, quality, mode);
  s->glyph = p.glyph;
  std::memcpy(s->text, p.text, sizeof s->text);
}

void* SignalDraw(void* state, QwGc* gc, uint32_t step) {
  const auto* s = static_cast<const SignalState*>(state);
  if (step != 0) {
    const uint32_t k = step % 10;
    if (k <= 7) DrawGlyph(gc, 1, static_cast<char>('1' + k));
    if (k == 8) DrawTextRight(gc, 1, "-120");
    return state;
  }
  if (g.numericSignal != 0) {
    DrawTextRight(gc, 1, s->text);
  } else {
    DrawGlyph(gc, 1, s->glyph);
  }
  return state;
}

void* SignalRefresh(void* state) {
  SignalRefreshState(static_cast<SignalState*>(state));
  return state;
}

// ---- Slot 2 ----

char Slot2Glyph() {
  const uint8_t head = Head();
  if (mmi_AnyHeadEventActive()) {
    if ((mmi_PowerStateIdle() && mmi_IdleIconFlag() != 0) || mmi_AnyHeadEventCode() == 0) return 'b';
    return mmi_HeadSlot2Alert(head) ? G(0x9A) : 'c';
  }
  return mmi_HeadSlot2Alert(head) ? G(0x99) : kBlank;
}

void* Slot2Draw(void* state, QwGc* gc, uint32_t step) {
  static constexpr char kTest[] = {G(0x99), G(0x9A), 'c', 'b'};
  DrawGlyphColour(gc, 2, step != 0 ? kTest[step % 4] : Slot2Glyph(), STATUS_RED);
  return state;
}

// ---- Plain glyphs: slots 3, 4 ("v"), 6, 8 ----

template <uint32_t Slot, char Glyph>
void* PlainDraw(void* state, QwGc* gc, uint32_t) {
  DrawGlyph(gc, Slot, Glyph);
  return state;
}

void* NoRefresh(void* state) { return state; }

// The keypad lock's padlock takes slot 7, whose only other kind is the icon
// test's: a place in the row that nothing else uses in operation.
void* LockDraw(void* state, QwGc* gc, uint32_t) {
  DrawGlyph(gc, STATUS_SLOT_LOCK, static_cast<char>(UI_FONT_PADLOCK));
  return state;
}

// ---- Slot 4: animated icon ----

void AnimTimerStop() {
  sys_StartCountBump(&g.animRun);
  sys_TimerStopIfActive(g.anim);
}

// UIMMI_ENGINE task: one frame step of the icon in the table (frames above
// 3 stay). A stale expiry (the timer stopped or restarted since) is dropped.
void AnimStep(void* args) {
  uint32_t run = 0;
  std::memcpy(&run, args, sizeof run);
  if (!sys_StartCountCurrent(&g.animRun, run)) return;
  auto* s = static_cast<AnimState*>(ui_StatusIconState(4));
  if (s == nullptr || ui_StatusIconIsTestOnly(4)) return;
  if (s->frame <= 3) s->frame = static_cast<uint8_t>((s->frame + 1) % 4);
  ui_StatusBarInvalidate();
}

void AnimFired() {
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, AnimStep, sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&g.animRun);
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void* AnimRefresh(void* state) {
  auto* s = static_cast<AnimState*>(state);
  const uint8_t head = Head();
  if (mmi_HeadStateCurrent() == nullptr) return state;  // the head reports no call state
  const uint32_t callState = mmi_HeadCallDisplayState(head);
  if (mmi_HeadKind1CallActive(head)) {
    s->frame = 6;
  } else if (mmi_HeadAnimHeld(head)) {
    s->frame = 5;
  } else if (callState != 3) {
    s->frame = 4;
  } else if (s->frame > 3) {
    s->frame = 0;
    SwTimer* t = sys_TimerEnsureFn(&g.anim, AnimFired);
    sys_StartCountBump(&g.animRun);
    sys_TimerStartPeriodic(t, STATUS_ANIM_MS);
  }
  if (callState == 3) g.signalBlank = mmi_HeadKind(head) == 0 ? 1 : 0;
  if (s->frame > 3) {
    g.signalBlank = 0;
    AnimTimerStop();
  }
  return state;
}

void* AnimDraw(void* state, QwGc* gc, uint32_t step) {
  const auto* s = static_cast<const AnimState*>(state);
  if (step != 0) {
    const uint32_t k = step % (mmi_StartKind() == 1 ? 5 : 10);
    DrawGlyph(gc, 4, k == 0 ? 'I' : k == 9 ? 'v' : static_cast<char>('A' + k - 1));
    return state;
  }
  if (mmi_HeadStateCurrent() == nullptr) return state;
  const char base = mmi_HeadCallFlagA(Head()) != 0 ? 'E' : 'A';
  switch (s->frame) {
    case 0:
    case 1:
    case 2:
    case 3:
      DrawGlyph(gc, 4, static_cast<char>(base + s->frame));
      break;
    case 4:
      if (Phase1()) DrawGlyphColour(gc, 4, base, STATUS_GREEN);
      break;
    case 5:
      DrawGlyph(gc, 4, 'I');
      break;
    case 6:
      break;
    default:
      log_Error(UI_LOG_STATUS_ANIM_FRAME, HAL_HERE(), s->frame, 0);
      break;
  }
  return state;
}

// UIMMI_ENGINE task: the animated icon's state released after any expiry
// already queued (the posts run in order).
void AnimRelease(void* args) {
  void* state = nullptr;
  std::memcpy(&state, args, sizeof state);
  sys_Free(state);
}

void AnimFree(void* state) {
  g.signalBlank = 0;
  AnimTimerStop();
  if (g.anim != nullptr) sys_TimerDelete(&g.anim);
  if (state == nullptr) return;
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, AnimRelease, sizeof state);
  std::memcpy(args, &state, sizeof state);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// ---- Slots 5, 17 (shared place), 7, 9, 11, 14, 16, 18 ----

bool Slot17On() {
  const uint8_t head = Head();
  if (!mmi_HeadSlot17Active(head)) return false;
  return mmi_HeadSlot17Select(head) ? g.slot17Green != 0 : g.slot17Red != 0;
}

void* Slot5Draw(void* state, QwGc* gc, uint32_t step) {
  if (step != 0) {
    if (step % 3 == 2) DrawGlyph(gc, 5, 'm');
  } else if (ui_StatusSlot5Visible()) {
    DrawGlyph(gc, 5, 'm');
  }
  return state;
}

void* Slot7Draw(void* state, QwGc* gc, uint32_t step) {
  const auto* s = static_cast<const GlyphState*>(state);
  if (step != 0) {
    if (step % 3 != 2) DrawGlyph(gc, 7, step % 3 == 0 ? 'n' : 'q');
  } else {
    DrawGlyph(gc, 7, s->glyph);
  }
  return state;
}

void* Slot7Refresh(void* state) {
  static_cast<GlyphState*>(state)->glyph = kBlank;
  return state;
}

uint8_t Slot9Code() {
  const uint8_t head = Head();
  if (mmi_CurrentHeadCallActive())
    return static_cast<uint8_t>(mmi_Slot9SourceSelect() ? mmi_HeadSlot9CodeA(head) : mmi_HeadSlot9CodeB(head));
  if (mmi_HeadTalkgroup(head)) return static_cast<uint8_t>(mmi_HeadSlot9Code(head));
  uint16_t fallback = 0;
  if (mmi_HeadSlot9CodeFallback(head, &fallback)) return static_cast<uint8_t>(fallback);
  return 0;
}

void* Slot9Draw(void* state, QwGc* gc, uint32_t step) {
  char letters[3];
  if (step != 0) {
    if (step % 3 != 2) return state;
    ui_StatusSlot9Letters(38, letters);
  } else {
    if (!ui_StatusSlot9Visible()) return state;
    ui_StatusSlot9Letters(Slot9Code(), letters);
  }
  IconColour(gc);
  DrawTextRight(gc, 9, letters);
  return state;
}

char Slot11Glyph() {
  const uint8_t head = Head();
  switch (mmi_HeadCurrentSlotKind(head)) {
    case 2:
      return 'K';
    case 3:
      return 'M';
    case 4:
      return 'L';
    case 5:
      return 'N';
    case 0:
    case 1:
    case 6:
      return mmi_HeadSlot11Flag(head) != 0 ? G(0xA1) : 'J';
    default:
      return 'J';
  }
}

void Slot11At(QwGc* gc, char glyph, bool moved) {
  StatusSlotPos p = ui_StatusSlotPosition(11);
  if (moved) p.x = static_cast<int16_t>(p.x + ui_LayoutSignalShift(gc->window) - 2);
  const char text[2] = {glyph, '\0'};
  DrawAt(gc, ICON_FONT, p.x, p.y, text);
}

void* Slot11Draw(void* state, QwGc* gc, uint32_t step) {
  if (step != 0) {
    static constexpr char kTest[] = {'J', G(0xA1), 'K', 'M', 'L', 'J', 'J', 'J', 'J', 'N'};
    Slot11At(gc, kTest[step % 10], step % 10 == 8);
    return state;
  }
  const uint8_t head = Head();
  if (mmi_HeadSlot11Mode(head) != 3 || !mmi_HeadSlot11Shown(head) || mmi_HeadSlot11Hidden(head)) return state;
  Slot11At(gc, Slot11Glyph(), g.numericSignal != 0);
  return state;
}

char Slot14Glyph() {
  const uint8_t head = Head();
  const uint32_t s = mmi_HeadLinkQuality(head);
  if (s == 2 || s == 3) return 'W';
  if (s == 4 || mmi_Slot14Pending()) return 'Q';
  const bool b = mmi_HeadSlot14LinkUp(head) || mmi_SettingKind40Get(head) != 0;
  const bool m = mmi_Slot14Mode();
  if (b) return m ? 'T' : 'P';
  return m ? 'R' : kBlank;
}

void* Slot14Draw(void* state, QwGc* gc, uint32_t step) {
  const auto* s = static_cast<const GlyphState*>(state);
  if (step != 0) {
    static constexpr char kTest[] = {'Q', 'U', 'R', 'P', 'T', 'S', 'V', 'X', 'W'};
    DrawGlyph(gc, 14, kTest[step % 9]);
    return state;
  }
  const uint8_t head = Head();
  const uint32_t q = mmi_HeadLinkQuality(head);
  bool shown = true;
  if (q == 2) {
    shown = Phase1();
  } else if (q != 3 && q != 4 && mmi_SettingKind43Get(head) == 1 && mmi_HeadKind(head) == 2) {
    shown = Phase1();
  }
  if (shown) DrawGlyph(gc, 14, s->glyph);
  return state;
}

void* Slot14Refresh(void* state) {
  static_cast<GlyphState*>(state)->glyph = Slot14Glyph();
  return state;
}

char Slot16Glyph() {
  const uint8_t head = Head();
  if (!mmi_HeadSlot16FlagA(head)) return kBlank;
  if (mmi_HeadSlot16FlagB(head)) return g.slot16Close != 0 ? ')' : kBlank;
  return g.slot16Open != 0 ? '(' : kBlank;
}

void* Slot16Draw(void* state, QwGc* gc, uint32_t step) {
  if (step != 0) {
    if (step % 3 != 2) DrawGlyph(gc, 16, step % 3 == 0 ? ')' : '(');
  } else if (ui_StatusSlot16Visible()) {
    DrawGlyph(gc, 16, Slot16Glyph());
  }
  return state;
}

void* Slot17Draw(void* state, QwGc* gc, uint32_t step) {
  if (step != 0) {
    if (step % 3 == 0) DrawGlyphColour(gc, 17, G(0x9B), STATUS_GREEN);
    if (step % 3 == 1) DrawGlyphColour(gc, 17, G(0x9C), STATUS_RED);
    return state;
  }
  if (!Slot17On() || !ui_StatusSlot17Visible()) return state;
  if (mmi_HeadSlot17Select(Head())) {
    DrawGlyphColour(gc, 17, G(0x9B), STATUS_GREEN);
  } else {
    DrawGlyphColour(gc, 17, G(0x9C), STATUS_RED);
  }
  return state;
}

void* Slot18Draw(void* state, QwGc* gc, uint32_t step) {
  if (step != 0) {
    if (step % 3 == 2) DrawGlyph(gc, 18, 'Y');
    return state;
  }
  const uint32_t v = mmi_Slot18State();
  if (v == 2 || (v == 1 && Phase1())) DrawGlyph(gc, 18, 'Y');
  return state;
}

// ---- Slot 13: battery ----

bool ColourDisplay() {
  uint32_t type = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  uint32_t pages = 0;
  ui_DisplayGeometryGet(&type, &w, &h, &pages);
  return type == kDisplayColour;
}

void* BatteryRefresh(void* state) {
  auto* s = static_cast<GlyphState*>(state);
  s->glyph = G(ui_StatusBatteryGlyph(mmi_BatteryLevelKnown(), mmi_BatteryLevel(), mmi_BatteryCharging(),
                                     mmi_BatteryGood(), &g.batteryToggle));
  return state;
}

void* BatteryDraw(void* state, QwGc* gc, uint32_t step) {
  const auto* s = static_cast<const GlyphState*>(state);
  const bool colour = ColourDisplay();
  char glyph = s->glyph;
  if (step != 0) {
    static constexpr uint8_t kTest[] = {0x95, 0x94, 0x93, 0x92, 0x91, 0x90, 0x96, 0x98};
    glyph = G(kTest[step % (colour ? 6 : 8)]);
  }
  if (glyph == kBlank) return state;
  const auto code = static_cast<uint8_t>(glyph);
  if (colour) {
    DrawGlyphColour(gc, 13, G(kBatteryOutline), code == kBatteryOutline ? STATUS_RED : Record()->iconColour);
    if (code == 0x91) {
      DrawGlyphColour(gc, 13, glyph, STATUS_RED);
    } else if (code >= 0x92 && code <= 0x95) {
      DrawGlyphColour(gc, 13, glyph, STATUS_GREEN);
    } else {
      IconColour(gc);
      DrawGlyph(gc, 13, glyph);
    }
    return state;
  }
  DrawGlyph(gc, 13, glyph);
  return state;
}

// ---- Operation tables ----

constexpr StatusIconOps kSignalOps = {SignalDraw, SignalRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot2Ops = {Slot2Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot3Ops = {PlainDraw<3, 'e'>, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kAnimOps = {AnimDraw, AnimRefresh, AnimFree};
constexpr StatusIconOps kSlot4VOps = {PlainDraw<4, 'v'>, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot5Ops = {Slot5Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot6Ops = {PlainDraw<6, 'l'>, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot7Ops = {Slot7Draw, Slot7Refresh, ui_StatusIconFree};
constexpr StatusIconOps kLockOps = {LockDraw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot8Ops = {PlainDraw<8, 'k'>, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot9Ops = {Slot9Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot11Ops = {Slot11Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kBatteryOps = {BatteryDraw, BatteryRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot14Ops = {Slot14Draw, Slot14Refresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot16Ops = {Slot16Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot17Ops = {Slot17Draw, NoRefresh, ui_StatusIconFree};
constexpr StatusIconOps kSlot18Ops = {Slot18Draw, NoRefresh, ui_StatusIconFree};

// A state object for a show: only made when the slot is free, so a repeated
// show allocates nothing (the table would keep the first one).
template <typename T>
T* NewState(uint32_t slot) {
  if (Record() == nullptr || g.disabled != 0) return nullptr;
  if (ui_StatusIconState(slot) != nullptr) return nullptr;
  auto* s = static_cast<T*>(sys_Calloc(1, sizeof(T)));
  return s;
}

// ---- Measuring and layout ----

uint32_t Width(const QwWindow* w, uint32_t font, const char* text) { return ui_TextWidth(w, font, text); }

void Measure(const QwWindow* w) {
  const char c96[2] = {G(0x96), '\0'};
  const char c9b[2] = {G(0x9B), '\0'};
  const char c9c[2] = {G(0x9C), '\0'};
  uint32_t* x = g.widths;
  x[0] = 0;
  x[1] = Width(w, STATUS_TEXT_FONT, "-144");
  x[2] = Width(w, ICON_FONT, "b");
  x[3] = Width(w, ICON_FONT, "e");
  x[4] = Width(w, ICON_FONT, "h");
  x[5] = Width(w, ICON_FONT, "m");
  x[6] = Width(w, ICON_FONT, "l");
  x[7] = Width(w, ICON_FONT, "n");
  x[8] = Width(w, ICON_FONT, "k");
  x[9] = Width(w, STATUS_TEXT_FONT, "AW");
  x[10] = 5 * Width(w, STATUS_TEXT_FONT, "4");
  x[11] = 0;
  x[12] = Width(w, 6, "WW");
  x[13] = Width(w, ICON_FONT, c96);
  x[14] = Width(w, ICON_FONT, "V");
  x[15] = Width(w, ICON_FONT, "!");
  x[16] = Width(w, ICON_FONT, "(");
  x[17] = std::max(Width(w, ICON_FONT, c9b), Width(w, ICON_FONT, c9c));
  x[18] = ui_TextInkWidth(w, ICON_FONT, "Y");
}

void CreateIcons() {
  const uint32_t kind = mmi_StartKind();
  const bool signal = !(DbOpen() && Bit(STATUS_FIELD_SIGNAL) == 0);
  if (kind == 2) {
    if (signal) ui_StatusSignalShow(0);
    ui_StatusSlot9Show(0);
    ui_StatusSlot2Show();
    ui_StatusSlot11Show(0);
    ui_StatusSlot14Show();
    ui_StatusSlot8Show(0);
    ui_StatusSlot16Show(0);
  } else if (kind != 1) {
    if (signal) ui_StatusSignalShow(0);
    ui_StatusSlot9Show(0);
    ui_StatusSlot2Show();
    ui_StatusSlot16Show(0);
    ui_StatusSlot14Show();
  }
  ui_StatusBatteryShow();
  ui_StatusSlot18Show();
  ui_StatusSlot17Init();
  if (g.lockOn != 0) ui_StatusIconAdd(STATUS_SLOT_LOCK, nullptr, &kLockOps, STATUS_MARK_REAL);
}

void LoadColours(StatusBarRecord* r) {
  r->background = ui_FontGet(STATUS_COLOUR_BG).colour;
  r->iconColour = ui_FontGet(STATUS_COLOUR_ICON).colour;
}

bool SlotFiltered(uint32_t slot, uint8_t filter) {
  if (filter == 0xFF) return false;
  return slot >= 20 || ((STATUS_FILTER_MASK >> slot) & 1u) == 0;
}

void Draw(QwGc* gc) {
  StatusBarRecord* r = Record();
  if (r == nullptr || gc->window != g.bar) return;
  ui_GcSetTextColour(gc, 1, r->background);
  ui_GcClearWindow(gc);
  const uint8_t filter = mmi_HeadIconFilter();
  const uint32_t step = ui_IconTestStep();
  g.phaseDrawn = 0;
  for (StatusIconEntry& e : r->icons) {
    if (e.slot == 0 || SlotFiltered(e.slot, filter)) continue;
    Colour(gc, r->iconColour);
    e.state = e.ops->draw(e.state, gc, step);
  }
}

void FreeEntry(StatusIconEntry* e) {
  const StatusIconOps* ops = e->ops;
  void* state = e->state;
  *e = StatusIconEntry{};
  if (ops != nullptr && ops->free != nullptr) ops->free(state);
}

int Event(QwEvent* e) {
  if (e->type == QW_EVENT_DESTROYED) {
    if (e->window == g.bar) {
      StatusBarRecord* r = Record();
      if (r == nullptr) {
        log_Error(UI_LOG_STATUS_DESTROY, HAL_HERE(), 0, 0);
      } else {
        for (StatusIconEntry& entry : r->icons) {
          if (entry.slot != 0) FreeEntry(&entry);
        }
      }
      g.bar = nullptr;
      ui_StatusBlinkStop();  // the blink serves this bar only
    }
    ui_ScreenWindowFree(e->window);
    return 1;
  }
  if (e->type == QW_EVENT_REFRESH && Record() != nullptr) LoadColours(Record());
  return 1;
}

void SendUpdate(uint32_t slot) { sys_SendWord(TASK_UIMMI_ENGINE, MSG_STATUS_ICON_UPDATE, slot); }

// Timer context: the folded slot-14 requests.
void ThrottleFired() { SendUpdate(14); }

void BlinkFired() { ui_StatusBlinkTick(); }

}  // namespace

// ---- Status bar ----

QwWindow* ui_StatusBarCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (g.bar != nullptr) return g.bar;
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  const int16_t height = static_cast<int16_t>(ui_FontLineHeight(parent, ICON_FONT) + ui_LayoutStatusTop(parent) +
                                              ui_LayoutStatusBottom(parent));
  QwWindow* w = ui_WindowCreate(parent, 0, 0, parent->rect.w, height, &desc, sizeof(StatusBarRecord));
  if (w == nullptr) return nullptr;
  if (w->root == nullptr) log_Error(UI_LOG_STATUS_UNATTACHED, HAL_HERE(), 0, 0);
  g.bar = w;
  StatusBarRecord* r = Record();
  LoadColours(r);
  ui_StatusSignalNumericLoad();
  ui_StatusBlinkStart();
  Measure(w);
  ui_StatusBarLayout();
  std::memset(r->icons, 0, sizeof r->icons);
  CreateIcons();
  ui_ScreenSetDrawFn(w, Draw, Event);
  return w;
}

QwWindow* ui_StatusBarWindow() { return g.bar; }

void ui_StatusBarShow() {
  if (g.bar != nullptr) Qw_WindowMap(g.bar);
}
void ui_StatusBarHide() {
  if (g.bar != nullptr) Qw_WindowUnmap(g.bar);
}
void ui_StatusBarRaise() {
  if (g.bar != nullptr) Qw_WindowRaise(g.bar);
}
void ui_StatusBarDestroy() {
  if (g.bar != nullptr) Qw_WindowDestroy(g.bar);
}
void ui_StatusBarInvalidate() {
  if (g.bar != nullptr) ui_WindowInvalidate(g.bar);
}

void ui_StatusBarRequestRedraw() {
  Notice("ui_StatusBarRequestRedraw");
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_STATUS_BAR_REDRAW, 0);
}

int16_t ui_StatusBarHeight() { return g.bar != nullptr ? g.bar->rect.h : 0; }
int16_t ui_StatusBarWidth() { return g.bar != nullptr ? g.bar->rect.w : 0; }
int16_t ui_StatusBarIconFontHeight() {
  return g.bar != nullptr ? static_cast<int16_t>(ui_FontHeight(g.bar, ICON_FONT)) : 0;
}
int16_t ui_StatusBarTopMargin() { return g.bar != nullptr ? ui_LayoutStatusTop(g.bar) : 0; }
int16_t ui_StatusBarSideMargin() { return g.bar != nullptr ? ui_LayoutStatusSide(g.bar) : 0; }

void ui_StatusBarEnable() { g.disabled = 0; }
void ui_StatusBarDisable() { g.disabled = 1; }
bool ui_StatusBarEnabled() { return g.disabled == 0; }

void ui_StatusBarRedrawHook() {
  ScreenRecord* r = g.bar != nullptr ? ui_ScreenRecord(g.bar) : nullptr;
  if (r == nullptr || r->dirty == 0) return;
  r->dirty = 0;
  ui_ScreenSetDrawFn(g.bar, Draw, Event);
  ui_WindowInvalidate(g.bar);
}

void ui_StatusBarPrepare() {}

void ui_StatusBarLayout() {
  if (g.bar == nullptr) return;
  const QwWindow* w = g.bar;
  g.shared = mmi_StartKind() == 1 ? 0 : 9;
  for (StatusSlotPos& p : g.pos) p = {0, STATUS_SLOT_OFF_ROW_Y};
  const int16_t side = ui_LayoutStatusSide(w);
  const auto rowY = static_cast<int16_t>(ui_FontHeight(w, ICON_FONT) + ui_LayoutStatusTop(w));
  int32_t x = side;
  uint32_t n = 0;
  uint32_t placedBefore[std::size(kOrder)] = {};
  for (uint32_t i = 0; i < std::size(kOrder); i++) {
    const uint32_t s = kOrder[i];
    placedBefore[i] = n;
    g.pos[s] = {static_cast<int16_t>(x), rowY};
    uint32_t step = g.widths[s];
    if (s == 7) step = std::max(step, g.widths[18]);
    if (s == g.shared) step = std::max(step, g.widths[16]);
    if (s == 5) step = std::max(step, g.widths[17]);
    x += static_cast<int32_t>(step);
    if (g.widths[s] != 0) n++;
  }
  const int32_t right = w->rect.w - 2 * side;
  const auto w1 = static_cast<int32_t>(g.widths[1]);
  // With one measured slot (or none) there is nothing to spread between.
  if (x <= right - w1 && n > 1) {
    const int32_t spare = right - x;
    for (uint32_t i = 0; i < kOrderSpread; i++) {
      const auto offset = static_cast<int8_t>(static_cast<int32_t>(placedBefore[i]) * spare / static_cast<int32_t>(n - 1));
      g.pos[kOrder[i]].x = static_cast<int16_t>(g.pos[kOrder[i]].x + offset);
    }
  }
  g.pos[1] = {static_cast<int16_t>(right - w1), rowY};
  g.pos[11] = g.pos[1];
  g.pos[18] = g.pos[7];
  if (g.shared != 0) {
    g.pos[16] = g.pos[9];
  } else {
    g.pos[16] = {0, STATUS_SLOT_OFF_ROW_Y};
  }
  g.pos[17] = g.pos[5];
  for (const uint32_t s : kOffRowSlots) g.pos[s] = {0, STATUS_SLOT_OFF_ROW_Y};
}

void ui_StatusBarRelayout() {
  Notice("ui_StatusBarRelayout");
  ui_StatusBarLayout();
  ui_StatusBarInvalidate();
}

StatusSlotPos ui_StatusSlotPosition(uint32_t slot) {
  return slot < STATUS_SLOT_COUNT ? g.pos[slot] : StatusSlotPos{0, STATUS_SLOT_OFF_ROW_Y};
}
uint32_t ui_StatusSlotWidth(uint32_t slot) { return slot < STATUS_SLOT_COUNT ? g.widths[slot] : 0; }
uint32_t ui_StatusSharedSlot() { return g.shared; }

// ---- Icons ----

void ui_StatusIconAdd(uint32_t slot, void* state, const StatusIconOps* ops, uint32_t mark) {
  StatusBarRecord* r = Record();
  if (r == nullptr || g.disabled != 0) {
    if (ops != nullptr && ops->free != nullptr) ops->free(state);
    return;
  }
  for (StatusIconEntry& e : r->icons) {
    if (e.slot != slot) continue;
    if ((e.mark == STATUS_MARK_TEST && mark == STATUS_MARK_REAL) ||
        (e.mark == STATUS_MARK_REAL && mark == STATUS_MARK_TEST)) {
      e.mark = STATUS_MARK_BOTH;
    }
    // The table keeps the first state: a second one would leak.
    if (state != nullptr && state != e.state && ops != nullptr && ops->free != nullptr) ops->free(state);
    return;
  }
  for (StatusIconEntry& e : r->icons) {
    if (e.slot != 0) continue;
    e = {slot, state, ops, mark};
    ui_StatusBarInvalidate();
    return;
  }
  SYS_FATAL(slot, STATUS_ICON_MAX);
}

void ui_StatusIconRemove(uint32_t slot) {
  StatusBarRecord* r = Record();
  if (r == nullptr) {
    log_Error(UI_LOG_STATUS_REMOVE, HAL_HERE(), slot, 0);
    return;
  }
  for (StatusIconEntry& e : r->icons) {
    if (e.slot == slot) FreeEntry(&e);
  }
  ui_StatusBarInvalidate();
}

void* ui_StatusIconState(uint32_t slot) {
  const StatusBarRecord* r = Record();
  if (r == nullptr) {
    log_Error(UI_LOG_STATUS_STATE, HAL_HERE(), slot, 0);
    return nullptr;
  }
  for (const StatusIconEntry& e : r->icons) {
    if (e.slot == slot) return e.state;
  }
  return nullptr;
}

bool ui_StatusIconIsTestOnly(uint32_t slot) {
  const StatusBarRecord* r = Record();
  if (r == nullptr) return false;
  for (const StatusIconEntry& e : r->icons) {
    if (e.slot == slot) return e.mark == STATUS_MARK_TEST;
  }
  return false;
}

void ui_StatusIconFree(void* state) {
  if (state != nullptr) sys_Free(state);
}

void ui_StatusIconUpdate(uint32_t slot) {
  Notice("ui_StatusIconUpdate", static_cast<int32_t>(slot));
  SendUpdate(slot);
}

void ui_StatusIconRefresh(const TaskMessage* m) {
  StatusBarRecord* r = Record();
  if (r == nullptr || m == nullptr || m->size < STATUS_ICON_UPDATE_SIZE) return;
  const uint32_t slot = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8);
  bool any = false;
  for (StatusIconEntry& e : r->icons) {
    if (e.slot == 0 || e.slot != slot) continue;
    e.state = e.ops->refresh(e.state);
    any = true;
  }
  if (any) ui_StatusBarInvalidate();
}

void ui_StatusIconUpdateThrottled(uint32_t slot) {
  Notice("ui_StatusIconUpdateThrottled", static_cast<int32_t>(slot));
  if (sys_TimerActive(g.throttle)) return;  // folded into the expiry
  SendUpdate(14);
  if (g.throttle == nullptr) g.throttle = sys_TimerCreateFn(ThrottleFired);
  sys_TimerStart(g.throttle, STATUS_THROTTLE_MS);
}

void ui_StatusIconTest(uint32_t on) {
  StatusBarRecord* r = Record();
  if (r == nullptr || g.disabled != 0) return;
  if (on == 0) {
    for (StatusIconEntry& e : r->icons) {
      if (e.slot == 0) continue;
      if (e.mark == STATUS_MARK_TEST) {
        FreeEntry(&e);
      } else if (e.mark == STATUS_MARK_BOTH) {
        e.mark = STATUS_MARK_REAL;
      }
    }
    ui_StatusBarInvalidate();
    return;
  }
  for (StatusIconEntry& e : r->icons) {
    if (e.mark == STATUS_MARK_REAL) e.mark = STATUS_MARK_BOTH;
  }
  const uint32_t kind = mmi_StartKind();
  for (uint32_t slot = 0; slot < STATUS_SLOT_COUNT; slot++) {
    bool taken = false;
    for (const StatusIconEntry& e : r->icons) taken = taken || (e.slot == slot && slot != 0);
    if (taken) continue;
    switch (slot) {
      case 1:
        ui_StatusSignalShow(1);
        break;
      case 3:
        if (kind != 1) ui_StatusSlot3Show(1);
        break;
      case 4:
        ui_StatusAnimShow(1);
        break;
      case 5:
        ui_StatusSlot5Show(1);
        break;
      case 7:
        ui_StatusSlot7Show(1);
        break;
      case 8:
        ui_StatusSlot8Show(1);
        break;
      case 9:
        if (kind != 1) ui_StatusSlot9Show(1);
        break;
      case 11:
        if (kind == 1 || kind == 2) ui_StatusSlot11Show(1);
        break;
      case 16:
        ui_StatusSlot16Show(1);
        break;
      case 17:
        ui_StatusSlot17Show(1);
        break;
      default:
        break;
    }
  }
}

void ui_StatusSignalShow(uint32_t flag) {
  auto* s = NewState<SignalState>(1);
  if (s != nullptr) {
    s->glyph = kBlank;
    s->text[0] = '\0';
  }
  ui_StatusIconAdd(1, s, &kSignalOps, FlagMark(flag));
}

void ui_StatusSlot2Show() { ui_StatusIconAdd(2, nullptr, &kSlot2Ops, STATUS_MARK_REAL); }

void ui_StatusSlot3Show(uint32_t flag) {
  Notice("ui_StatusSlot3Show", static_cast<int32_t>(flag));
  ui_StatusIconAdd(3, nullptr, &kSlot3Ops, FlagMark(flag));
}
void ui_StatusSlot3Hide() {
  Notice("ui_StatusSlot3Hide");
  if (g.bar != nullptr) ui_StatusIconRemove(3);
}

void ui_StatusAnimShow(uint32_t flag) {
  Notice("ui_StatusAnimShow", static_cast<int32_t>(flag));
  auto* s = NewState<AnimState>(4);
  if (s != nullptr) {
    s->frame = 5;
    (void)AnimRefresh(s);
  }
  ui_StatusIconAdd(4, s, &kAnimOps, FlagMark(flag));
}
void ui_StatusAnimHide() {
  Notice("ui_StatusAnimHide");
  if (g.bar != nullptr) ui_StatusIconRemove(4);
}

void ui_StatusSlot4VShow() { ui_StatusIconAdd(4, nullptr, &kSlot4VOps, STATUS_MARK_REAL); }
void ui_StatusSlot4VHide() {
  if (g.bar != nullptr) ui_StatusIconRemove(4);
}

void ui_StatusSlot5Show(uint32_t flag) {
  Notice("ui_StatusSlot5Show", static_cast<int32_t>(flag));
  if (flag != 0) {
    ui_StatusIconAdd(5, nullptr, &kSlot5Ops, STATUS_MARK_TEST);
    return;
  }
  if (!mmi_SettingKind1Get()) {
    g.slot5On = 0;
    if (g.bar != nullptr) ui_StatusIconRemove(5);
    return;
  }
  g.slot5On = 1;
  ui_StatusIconAdd(5, nullptr, &kSlot5Ops, STATUS_MARK_REAL);
}

void ui_StatusSlot6Show(uint32_t flag) {
  Notice("ui_StatusSlot6Show", static_cast<int32_t>(flag));
  ui_StatusIconAdd(6, nullptr, &kSlot6Ops, FlagMark(flag));
}
void ui_StatusSlot6Hide() {
  Notice("ui_StatusSlot6Hide");
  if (g.bar != nullptr) ui_StatusIconRemove(6);
}

void ui_StatusSlot7Show(uint32_t flag) {
  auto* s = NewState<GlyphState>(7);
  if (s != nullptr) s->glyph = kBlank;
  ui_StatusIconAdd(7, s, &kSlot7Ops, FlagMark(flag));
}

void ui_StatusSlot8Show(uint32_t flag) {
  if (flag != 0) {
    ui_StatusIconAdd(8, nullptr, &kSlot8Ops, STATUS_MARK_TEST);
    return;
  }
  const uint8_t head = Head();
  const uint16_t id = mmi_HeadSlot8Id(head);
  if (id != 0xFFFF && mmi_HeadCallActive(head) && mmi_HeadSlot8Mode(head) == 3 && mmi_HeadSlot8AltId(head) != id) {
    return;
  }
  const uint32_t level = mmi_HeadSlot8Level(head);
  if (level >= 1 && level <= 3) {
    g.slot8Value = static_cast<uint8_t>(level + 2);
    ui_StatusIconAdd(8, nullptr, &kSlot8Ops, STATUS_MARK_REAL);
    return;
  }
  const uint32_t mode = mmi_HeadRadioMode(head);
  const uint32_t sub = mmi_HeadSlot8SubMode(head);
  const bool modeFits = mode == 0 || mode == 3 || mode == 4 || mode == 6 || (mode == 2 && (sub == 1 || sub == 3));
  if (mmi_HeadSlot8Capable(head) && modeFits) {
    g.slot8Value = 2;
    ui_StatusIconAdd(8, nullptr, &kSlot8Ops, STATUS_MARK_REAL);
    return;
  }
  g.slot8Value = 0;
  if (g.bar != nullptr && !ui_StatusIconIsTestOnly(8)) ui_StatusIconRemove(8);
}

void ui_StatusLockShow(uint32_t on) {
  g.lockOn = on != 0 ? 1 : 0;
  if (on != 0) {
    ui_StatusIconAdd(STATUS_SLOT_LOCK, nullptr, &kLockOps, STATUS_MARK_REAL);
  } else if (g.bar != nullptr && ui_StatusIconState(STATUS_SLOT_LOCK) == nullptr) {
    // Only the padlock (a kind without a state) goes; the icon test's own
    // slot-7 picture, which carries a state, stays until the test ends.
    ui_StatusIconRemove(STATUS_SLOT_LOCK);
  }
  ui_StatusBarInvalidate();
}

bool ui_StatusLockShown() { return g.lockOn != 0; }

void ui_StatusSlot9Show(uint32_t flag) {
  g.slot9Configured = static_cast<uint8_t>(Bit(STATUS_FIELD_SLOT9));
  if (g.slot9Configured != 0 || flag != 0) ui_StatusIconAdd(9, nullptr, &kSlot9Ops, FlagMark(flag));
}

void ui_StatusSlot11Show(uint32_t flag) { ui_StatusIconAdd(11, nullptr, &kSlot11Ops, FlagMark(flag)); }

void ui_StatusBatteryShow() {
  auto* s = NewState<GlyphState>(13);
  if (s != nullptr) s->glyph = kBlank;
  ui_StatusIconAdd(13, s, &kBatteryOps, STATUS_MARK_REAL);
}

void ui_StatusSlot14Show() {
  auto* s = NewState<GlyphState>(14);
  if (s != nullptr) s->glyph = kBlank;
  ui_StatusIconAdd(14, s, &kSlot14Ops, STATUS_MARK_REAL);
}

void ui_StatusSlot16Show(uint32_t flag) {
  if (flag != 0) {
    ui_StatusIconAdd(16, nullptr, &kSlot16Ops, STATUS_MARK_TEST);
    return;
  }
  g.slot16Open = static_cast<uint8_t>(Bit(STATUS_FIELD_SLOT16_OPEN));
  g.slot16Close = static_cast<uint8_t>(Bit(STATUS_FIELD_SLOT16_CLOSE));
  if (g.slot16Open != 0 || g.slot16Close != 0) ui_StatusIconAdd(16, nullptr, &kSlot16Ops, STATUS_MARK_REAL);
}

void ui_StatusSlot17Show(uint32_t flag) { ui_StatusIconAdd(17, nullptr, &kSlot17Ops, FlagMark(flag)); }

void ui_StatusSlot17Init() {
  g.slot17Green = static_cast<uint8_t>(Bit(STATUS_FIELD_SLOT17_GREEN));
  g.slot17Red = static_cast<uint8_t>(Bit(STATUS_FIELD_SLOT17_RED));
  if (g.slot17Green != 0 || g.slot17Red != 0) ui_StatusSlot17Show(0);
}

void ui_StatusSlot18Show() { ui_StatusIconAdd(18, nullptr, &kSlot18Ops, STATUS_MARK_REAL); }

bool ui_StatusSlot5Visible() {
  if (g.slot5On != 0 && Slot17On()) return !Phase1();
  return true;
}

bool ui_StatusSlot17Visible() {
  if (g.slot5On != 0 && Slot17On()) return Phase1();
  return true;
}

bool ui_StatusSlot9Visible() {
  if (g.shared == 9 && Slot16Glyph() != kBlank) return Phase1();
  return true;
}

bool ui_StatusSlot16Visible() {
  if (g.shared == 9 && g.slot9Configured == 0) return true;
  return !Phase1();
}

// ---- Blink phase and the numeric signal option ----

void ui_StatusBlinkStart() {
  if (g.blink == nullptr) g.blink = sys_TimerCreateFn(BlinkFired);
  sys_TimerStartPeriodic(g.blink, STATUS_BLINK_MS);
}

void ui_StatusBlinkStop() {
  if (g.blink != nullptr) sys_TimerDelete(&g.blink);
}

// Timer context: the phase is a byte only this writes; the redraw is posted
// when the picture on show depends on the phase.
void ui_StatusBlinkTick() {
  g.blinkPhase = static_cast<uint8_t>(g.blinkPhase ^ 1u);
  if (g.phaseDrawn != 0) ui_StatusBarRequestRedraw();
}

uint8_t ui_StatusBlinkPhase() { return g.blinkPhase; }

uint8_t ui_StatusSignalNumericGet() { return g.numericSignal; }

void ui_StatusSignalNumericSet(uint8_t value) {
  g.numericSignal = value;
  if (!nv_BeginUpdate()) return;  // no session: only the memory copy changes
  nv_Write(STATUS_NV_SIGNAL_NUMERIC, &value, 1);
  nv_EndUpdate(nullptr);
}

void ui_StatusSignalNumericLoad() {
  uint8_t v = 0;
  if (nv_Read(STATUS_NV_SIGNAL_NUMERIC, &v, 1)) g.numericSignal = v;
}

// ---- Glyph rules ----

StatusSignalPicture ui_StatusSignalPicture(int16_t level, uint16_t quality, uint8_t qualityMode) {
  StatusSignalPicture p{kBlank, {}};
  if (sys_DecimalWidth(level) <= 4 && level >= -140 && std::snprintf(p.text, sizeof p.text, "%d", level) < 0)
    p.text[0] = '\0';
  uint32_t bars = 0;
  if (qualityMode != 0) {
    if (quality != 0) bars = std::min<uint32_t>(static_cast<uint8_t>(2u * quality / 25u) + 1u, 8);
  } else if (level >= -84) {
    bars = 8;
  } else if (level >= -120) {
    bars = static_cast<uint32_t>((level + 120) / 5 + 1);
  }
  if (bars != 0) p.glyph = static_cast<char>('0' + bars);
  return p;
}

uint8_t ui_StatusBatteryGlyph(bool known, uint8_t level, bool charging, bool good, uint8_t* toggle) {
  uint8_t glyph = static_cast<uint8_t>(kBlank);
  if (known) glyph = static_cast<uint8_t>(kBatteryOutline + std::min<uint8_t>(level, 5));
  if (charging) glyph = kBatteryCharging;
  if (!good) {
    *toggle ^= 1u;
    if (*toggle != 0) glyph = kBatteryBad;
  }
  return glyph;
}

void ui_StatusSlot9Letters(uint8_t code, char out[3]) {
  if (code < 26) {
    sys_FormatLetters(code, 1, out, 2);
  } else if (code < 52) {
    sys_FormatLetters(code - 26u, 2, out, 2);
  } else {
    out[0] = '\0';
  }
}

// ---- Test hooks ----

void ui_StatusBarTestReset() {
  if (g.blink != nullptr) sys_TimerDelete(&g.blink);
  if (g.throttle != nullptr) sys_TimerDelete(&g.throttle);
  if (g.anim != nullptr) sys_TimerDelete(&g.anim);
  ui_StatusBarBootReset();
}

void ui_StatusBarBootReset() {
  // A new boot's bar: the timers of the earlier heap went with it; the
  // notice hook stays.
  g = State{};
}

StatusNoticeFn ui_StatusNoticeOwn() { return NoticeOwn; }
StatusNoticeFn ui_StatusNoticeTestSet(StatusNoticeFn fn) { return sys_HookSet(g_notice, fn, NoticeOwn); }

const StatusIconEntry* ui_StatusIconEntries() {
  const StatusBarRecord* r = Record();
  return r != nullptr ? r->icons : nullptr;
}

uint8_t ui_StatusSlot8Value() { return g.slot8Value; }
uint8_t ui_StatusSignalBlank() { return g.signalBlank; }

void ui_StatusBarLayoutWith(const uint32_t* widths) {
  std::memcpy(g.widths, widths, sizeof g.widths);
  ui_StatusBarLayout();
}
