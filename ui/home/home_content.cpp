#include "ui/home/home_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/framework/bars.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/framework/text_helpers.h"
#include "ui/home/home_draw.h"
#include "ui/home/home_events.h"
#include "ui/home/home_screen.h"
#include "ui/position/position_display.h"
#include "ui/status_bar/status_bar.h"
#include "ui/home/home_content_test_hooks.h"


namespace {

constexpr uint32_t kTextIndication = 102;
constexpr uint32_t kNoticeTexts[HOME_NOTICE_SLOTS] = {100, 0, 88, 428, 170, 92, 93, 150};
constexpr uint32_t kCompass[] = {969, 974, 971, 976, 970, 975, 972, 973};
constexpr uint32_t kAliasAlertText = 45;
constexpr uint32_t kAliasIndication = 69;
constexpr uint32_t kEmergencyIndication = 142;
constexpr uint32_t kEmergencyPopupText = 88;

struct NoticeSlot {
  char text[HOME_NOTICE_CHARS + 1];
  uint32_t index;
  uint8_t pending;
};

struct Home {
  QwWindow* screen = nullptr;
  uint32_t mode = 0;
  uint32_t callView = 0;
  uint32_t line2Status = 0;
  char line2Text[HOME_LINE_CHARS + 1] = {};  // the head's temporary channel text
  uint32_t statusFlags = 0;
  uint8_t callFlag = 0;
  uint8_t callTextFlag = 0;
  uint8_t callKey = 0;
  char callText[HOME_CALL_TEXT_CHARS + 1] = {};
  char callText2[HOME_CALL_TEXT_CHARS + 1] = {};
  char partyA[HOME_CALL_TEXT_CHARS + 1] = {};
  char partyB[HOME_CALL_TEXT_CHARS + 1] = {};
  uint8_t talkgroupShown = 0;
  uint8_t talkgroupId[16] = {};
  char aliasA[HOME_ALIAS_CHARS + 1] = {};
  char aliasB[HOME_ALIAS_CHARS + 1] = {};
  char savedA[HOME_ALIAS_CHARS + 1] = {};
  char savedB[HOME_ALIAS_CHARS + 1] = {};
  char lastAlias[HOME_ALIAS_CHARS + 1] = {};
  char viewTitle[HOME_ALIAS_CHARS + 1] = {};
  char viewName[HOME_ALIAS_CHARS + 1] = {};
  char callerLine[HOME_CALLER_LINE_CHARS + 1] = {};
  uint32_t callerValue = 0;
  uint8_t aliasView = 0;
  uint8_t noticeFlag = 0;
  uint8_t lineAlert = 0;
  uint8_t emergencyOwn = 0;
  uint8_t emergencyOther = 0;
  uint8_t emergencyCancel = 0;
  uint8_t emergencyParty[HOME_PARTY_BYTES] = {};
  uint8_t partyTitleShown = 0;
  uint8_t restartLines = 0;
  HomeLineSet sets[HOME_SETS] = {};
  // Each set's rotation: its shown lines are the enabled entries.
  UiRotation rotations[HOME_SETS] = {};
  uint32_t shownCount[HOME_SETS] = {};
  NoticeSlot notices[HOME_NOTICE_SLOTS] = {};
  uint8_t master = 0;
  // Line indication.
  uint32_t indicationId = HOME_NO_INDICATION;
  uint64_t deadline = 0;
  uint8_t indicationActive = 0;
  uint8_t indicationEnabled = 0;
  uint8_t indicationSuppressed = 0;
  // Alias alert.
  uint32_t blinks = 0;
  uint8_t blinkStopAsked = 0;
  uint64_t lastActivity = 0;
  uint8_t activitySeen = 0;
  uint64_t lastEmergency = 0;
  uint8_t emergencySeen = 0;
  uint32_t nameValue = 0;
  uint8_t nameShowValue = 0;
  SwTimer* lineTimer = nullptr;
  SwStartCount lineRun = {};
  SwTimer* holdLine2 = nullptr;
  SwTimer* busyLine = nullptr;
  SwTimer* blink = nullptr;
  SwTimer* hold = nullptr;
  SwTimer* indicationTimer = nullptr;
  SwStartCount indicationRun = {};
};
Home g;

void NoticeOwn(const HomeNotice&) {}
HomeNoticeFn g_notice = NoticeOwn;

HomeScreenState* Rec(const QwWindow* screen) { return ui_HomeRecord(screen); }

uint8_t Head() { return mmi_CurrentHeadIndex(); }
uint8_t OtherHead() { return static_cast<uint8_t>(Head() == 0 ? 1 : 0); }

uint64_t Now() { return sys_NowMs(); }

// Copies at most size - 1 characters and terminates.
void Copy(char* out, uint32_t size, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n != 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

bool DbOpen() { return db_IsInstanceOpen(2); }

// ---- Line sets ----

HomeLineSet& Set1() { return g.sets[0]; }
HomeLineSet& Set2() { return g.sets[1]; }

void LineClear(HomeLine* l) {
  *l = HomeLine{};
  l->indication = HOME_NO_INDICATION;
}

// One piece of text into a line: cut at HOME_LINE_CHARS, ".." at the end
// of a cut line once the start-up is done.
void LineText(HomeLine* l, const char* text, size_t n) {
  const bool cut = n > HOME_LINE_CHARS;
  if (cut) n = HOME_LINE_CHARS;
  std::memcpy(l->text, text, n);
  l->text[n] = '\0';
  if (cut && !mmi_StartupNotDone()) {
    l->text[HOME_LINE_CHARS - 2] = '.';
    l->text[HOME_LINE_CHARS - 1] = '.';
  }
}

uint32_t FirstEmpty(const HomeLineSet& set) {
  for (uint32_t i = 0; i < HOME_LINES; i++)
    if (set.lines[i].text[0] == '\0') return i;
  return HOME_LINES;
}

void AddLine(HomeLineSet* set, const char* text, uint32_t indication = HOME_NO_INDICATION, uint16_t arg = 0) {
  if (text == nullptr || text[0] == '\0') return;
  const uint32_t at = FirstEmpty(*set);
  if (at >= HOME_LINES) return;  // a full set takes nothing more
  LineText(&set->lines[at], text, strlen(text));
  set->lines[at].indication = indication;
  set->lines[at].arg = arg;
}

void AddTextId(HomeLineSet* set, uint32_t textId) {
  char t[HOME_LINE_CHARS + 1];
  AddLine(set, ui_TextGet(textId, t, sizeof t));
}

// The back (first soft) key's item while no mode binds it: the creation
// record's (codeplug 0x25300 chooses it; 13 the menu), else the home item.
uint32_t FirstSoftKeyItem(const HomeScreenState* r) {
  const uint32_t item = r->desc.tmpl.words[1];
  return item != 0 ? item : UI_ITEM_HOME;
}

// The select key bound to the menu, with the menu key's label over it.
void MenuBinding(HomeScreenState* r) {
  MenuKeyBinding b{};
  ui_MenuKeyLabel(&b);
  r->selectItem = b.item;
  r->rightLabel = b.labelId;
}

// The idle home screen's back key, left on the codeplug's first-soft-key
// item, shows the menu key's label when that item is the menu: without it
// the soft-key bar is blank over the key that opens the menu. The modes
// keep the labels their rows give.
void BackKeyMenuLabel(HomeScreenState* r) {
  if (r->leftLabel != 0) return;
  MenuKeyBinding b{};
  ui_MenuKeyLabel(&b);
  if (b.labelId != 0 && r->backItem == b.item) r->leftLabel = b.labelId;
}

void ListFlags(HomeScreenState* r, bool on) {
  r->scroll1 = r->scroll2 = r->scrollAny = on ? 1 : 0;
}

// The head's name lines: its talkgroup, call or channel text, the first
// that gives one; the value of the name source is kept for the number.
bool NameLines(uint8_t head, HomeLineSet* set, bool keepValue, bool* fromCall = nullptr) {
  const HeadState* s = mmi_HeadStateOf(head);
  if (s == nullptr) return false;
  char text[HOME_ALIAS_CHARS + 1];
  uint32_t value = 0;
  if (mmi_HeadTalkgroup(head)) {
    Copy(text, sizeof text, s->talkgroupText);
    value = s->talkgroupValue;
  } else if (mmi_HeadCallTexts(head, text, sizeof text, &value)) {
    if (fromCall != nullptr) *fromCall = true;
  } else {
    Copy(text, sizeof text, s->channelText);
    value = s->channelValue;
  }
  if (text[0] == '\0') return false;
  ui_HomeLinesFromText(text, set, true);
  if (keepValue) {
    g.nameValue = value;
    g.nameShowValue = 1;
  }
  return true;
}

void ChannelTextOf(uint8_t head, char* out, uint32_t size) {
  const HeadState* s = mmi_HeadStateOf(head);
  Copy(out, size, s != nullptr ? s->channelText : "");
}

// ---- Timers (timer context: only post) ----

template <SwStartCount Home::*Run, void (*Fn)()>
void PostCounted() {
  void* args = sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* a) {
        uint32_t run = 0;
        std::memcpy(&run, a, sizeof run);
        if (sys_StartCountCurrent(&(g.*Run), run)) Fn();
      },
      sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&(g.*Run));
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void LineTimerRestart() {
  if (g.lineTimer == nullptr) g.lineTimer = sys_TimerCreateFn(ui_HomeLineRotateTimer);
  sys_StartCountBump(&g.lineRun);
  sys_TimerStartPeriodic(g.lineTimer, HOME_LINE_TIMER_MS);
}

void LineTimerStop() {
  sys_StartCountBump(&g.lineRun);
  sys_TimerStopIfActive(g.lineTimer);
}

SwTimer* EventTimer(SwTimer** cell, uint16_t id) {
  if (*cell == nullptr) *cell = sys_TimerCreateEvent(id, TASK_UIMMI_ENGINE);
  return *cell;
}

void IndicationTimerStart() {
  if (g.indicationTimer == nullptr)
    g.indicationTimer = sys_TimerCreateFn(PostCounted<&Home::indicationRun, ui_HomeIndicationUpdate>);
  sys_StartCountBump(&g.indicationRun);
  sys_TimerStart(g.indicationTimer, HOME_INDICATION_DELAY_MS);
}

// ---- Applying the lines ----

uint32_t ShownCount(HomeLineSet* set) {
  uint32_t n = 0;
  for (HomeLine& l : set->lines) {
    l.shown = l.text[0] != '\0' ? 1 : 0;
    n += l.shown;
  }
  return n;
}

uint8_t FirstShown(const HomeLineSet& set) {
  for (uint8_t i = 0; i < HOME_LINES; i++)
    if (set.lines[i].shown != 0) return i;
  return 0;
}

void ApplyLines(HomeScreenState* r, bool restart) {
  uint32_t counts[HOME_SETS];
  bool changed = restart;
  for (uint32_t i = 0; i < HOME_SETS; i++) {
    counts[i] = ShownCount(&g.sets[i]);
    // A set with no line has no current line to lose.
    const bool currentGone = counts[i] != 0 && g.sets[i].lines[g.sets[i].current].shown == 0;
    changed = changed || counts[i] != g.shownCount[i] || currentGone;
    g.shownCount[i] = counts[i];
  }
  if (changed) {
    for (HomeLineSet& s : g.sets) s.current = FirstShown(s);
    if (counts[0] >= 2 || counts[1] >= 2) {
      LineTimerRestart();
    } else {
      LineTimerStop();
    }
  }
  const char* t1 = Set1().lines[Set1().current].text;
  const char* t2 = Set2().lines[Set2().current].text;
  if (t2[0] != '\0') {
    Copy(r->text1, sizeof r->text1, t1);
    Copy(r->text2, sizeof r->text2, t2);
  } else {
    UiWrapLine wrapped[2] = {};
    (void)ui_TextWrap(t1, 2, 3, nullptr, nullptr, 0xFFFF, 2, wrapped);
    // The large two-line layout: at most 16 characters a line.
    Copy(r->text1, std::min<uint32_t>(sizeof r->text1, 17), wrapped[0]);
    Copy(r->text2, std::min<uint32_t>(sizeof r->text2, 17), wrapped[1]);
  }
  r->style1 = Set1().style;
  r->style2 = Set2().style;
  r->multi1 = counts[0] >= 2 ? 1 : 0;
  r->multi2 = counts[1] >= 2 ? 1 : 0;
  if (ui_HomeOptionCount() && g.nameValue != 0 && g.nameShowValue != 0) {
    std::snprintf(r->number, sizeof r->number, "%u", g.nameValue);
  } else {
    r->number[0] = '\0';
  }
}

void FollowIndication() {
  uint32_t id = Set1().lines[Set1().current].indication;
  if (id == HOME_NO_INDICATION) id = Set2().lines[Set2().current].indication;
  if (id == HOME_NO_INDICATION) {
    ui_HomeIndicationClear();
    return;
  }
  if (id != g.indicationId) {
    ui_HomeIndicationOff();
    g.indicationId = id;
    g.deadline = Now() + HOME_INDICATION_DELAY_MS;
    IndicationTimerStart();
  }
  ui_HomeIndicationUpdate();
}

// ---- The mode rows ----

void Labels(HomeScreenState* r, uint32_t left, uint32_t right) {
  r->leftLabel = left;
  r->rightLabel = right;
}

void AliasLines(bool onlyNonEmptyA) {
  if (!onlyNonEmptyA || g.aliasA[0] != '\0') AddLine(&Set1(), g.aliasA);
  AddLine(&Set2(), g.aliasB);
}

void CallViewMode(HomeScreenState* r) {
  g.mode = HOME_MODE_CALL_VIEW;
  Labels(r, 2, 0);
  AddLine(&Set1(), ui_HomeCallViewTitle());
  AddLine(&Set2(), ui_HomeCallViewName());
  ui_HomeCallerPositionAppend();
}

void AliasCallMode(HomeScreenState* r) {
  g.mode = HOME_MODE_ALIAS_CALL;
  if (mmi_CallListKeyEnabled()) {
    r->backItem = 411;
    r->leftLabel = 6;
  }
  r->rightLabel = mmi_CallPhase() == 5 ? 12 : 0;
  AliasLines(false);
  ListFlags(r, true);
}

void PartyMode(HomeScreenState* r, uint32_t right) {
  g.mode = HOME_MODE_CALL_PARTY;
  Labels(r, 4, right);
  AddLine(&Set1(), g.partyA);
  AddLine(&Set2(), g.partyB);
}

// The display name of the stored emergency party (its name, else its id).
const char* EmergencyPartyName(char* out, uint32_t size) {
  char name[HOME_FRAME_NAME_CHARS + 1];
  Copy(name, sizeof name, reinterpret_cast<const char*>(g.emergencyParty + (HOME_FRAME_UNIT_NAME - HOME_FRAME_PARTY)));
  ui_AliasText(name, sys_GetBe32(g.emergencyParty + (HOME_FRAME_UNIT_ID - HOME_FRAME_PARTY)), out, size);
  return out;
}

// The state word of the call shown (the call record holds its frame message
// from byte 12 on): 5 and 6 are emergencies, which row 14 shows instead of
// the set-up view.
bool ShownCallIsEmergency() {
  const uint8_t* record = mmi_CallRecordCurrent();
  if (record == nullptr) return false;
  const uint32_t state = sys_GetBe32(record + (HOME_FRAME_STATE - 12));
  return state == 5 || state == 6;
}

void ChooseMode(HomeScreenState* r) {
  const uint8_t head = Head();
  const uint32_t cds = mmi_CallDisplayState();
  char t[HOME_ALIAS_CHARS + 1];
  if (mmi_HeadChannelSpecialFlag(head) != 0) {
    g.mode = HOME_MODE_CHANNEL;
    AddTextId(&Set1(), 447);
    ChannelTextOf(head, t, sizeof t);
    AddLine(&Set2(), t);
    if (mmi_HeadTalkgroup(head)) {  // item 271 opens with the selected talkgroup
      r->backItem = 271;
      r->leftLabel = 35;
    }
  } else if (g.callView == 4) {
    CallViewMode(r);
  } else if (cds == 1 && mmi_CallSetupActive() && !ShownCallIsEmergency()) {
    AliasCallMode(r);
  } else if (g.callView == 2) {
    AliasCallMode(r);
    if (mmi_CurrentHeadCallActive() && mmi_HeadTalkgroup(head)) {
      r->backItem = 271;
      r->leftLabel = 35;
    }
    ui_HomeCallerPositionAppend();
  } else if (cds == 5) {
    PartyMode(r, mmi_CallEndKeyCondition() ? 13 : 0);
  } else if (cds == 3) {
    PartyMode(r, 0);
  } else if (mmi_TimedAlertActive()) {
    g.mode = HOME_MODE_TIMED_ALERT;
    AddTextId(&Set1(), 174);
    r->leftLabel = 6;
    MenuBinding(r);
    ui_HomeLineFlagsByMode(g.screen);
  } else if (mmi_CallBusyCondition()) {
    AddTextId(&Set1(), 322);
    ui_BusyText(t, sizeof t);
    AddLine(&Set2(), t);
  } else if (cds == 2 && ui_HomeHeadLinkedNot()) {
    g.mode = HOME_MODE_RECEPTION;
    AddTextId(&Set2(), 115);
    Labels(r, 2, 0);
    ListFlags(r, true);
  } else if (g.aliasView != 0) {
    g.mode = HOME_MODE_ALIAS;
    AliasLines(true);
    r->leftLabel = 4;
  } else if (g.callView == 3) {
    CallViewMode(r);
  } else if (g.callView == 1) {
    if (mmi_HeadControlHeld()) {
      NameLines(head, &Set1(), false);
      AddLine(&Set1(), g.callText);
      NameLines(OtherHead(), &Set2(), false);
    } else {
      AddLine(&Set2(), g.callText);
    }
  } else if (cds == 4) {
    g.mode = HOME_MODE_CALL4;
    MenuBinding(r);
    ui_HomeLineFlagsByMode(g.screen);
  } else if (ui_HomeEmergencyView()) {
    g.mode = HOME_MODE_EMERGENCY;
    AddTextId(&Set1(), g.emergencyOther != 0 ? 882 : 318);
    AddLine(&Set2(), EmergencyPartyName(t, sizeof t));
    Labels(r, 4, g.emergencyOwn != 0 && ui_HomeEmergencyCancelAllowed() ? 13 : 0);
    ListFlags(r, false);
  } else if (g.noticeFlag != 0) {
    g.mode = HOME_MODE_NOTICE;
    AddTextId(&Set2(), 269);
    r->leftLabel = 4;
  } else {
    uint32_t indication = HOME_NO_INDICATION;
    const uint32_t textId = mmi_PendingHomeText(&indication);
    if (!ui_HomeRecentActivity() && textId != 0) {
      g.mode = HOME_MODE_PENDING_TEXT;
      ui_HomeLineSetClear(&Set1());
      ui_HomeLineSetClear(&Set2());
      char text[HOME_LINE_CHARS + 1];
      AddLine(&Set1(), ui_TextGet(textId, text, sizeof text), indication);
      Labels(r, 4, 0);
    }
  }
}

void SetPending(uint32_t slot) {
  g.notices[slot].pending = 1;
  g.master = 1;
}

void AliasBlinkStart() {
  SwTimer* t = EventTimer(&g.blink, HOME_EVENT_ALIAS_BLINK);
  sys_TimerStart(t, HOME_BLINK_ON_MS);
}

}  // namespace

// ---- Screen ----

QwWindow* ui_HomeScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  desc.font0 = ui_FontGet(2);
  desc.font1 = ui_FontGet(3);
  const QwRect area = parent->rect;
  // The home screen covers the area below the taller of the two top bars
  // down to the glass's bottom; the soft-key bar lies above it there. The
  // screens opened on it get that area too, so one that takes the bar down
  // (a service list) may use the rows under it.
  const auto top = static_cast<int16_t>(
      std::max<int32_t>(static_cast<int32_t>(ui_TitleBarHeight()), ui_StatusBarHeight()));
  const auto h = static_cast<int16_t>(area.h - top);
  QwWindow* w = ui_WindowCreate(parent, 0, top, area.w, h > 0 ? h : 0, &desc, sizeof(HomeScreenState));
  if (w == nullptr) return nullptr;
  g.aliasA[0] = g.aliasB[0] = '\0';
  g.callerLine[0] = '\0';
  g.callerValue = 0;
  g.mode = 0;
  ui_HomeLine2StatusSet(0);
  HomeScreenState* r = Rec(w);
  r->backItem = FirstSoftKeyItem(r);
  r->selectItem = UI_ITEM_HOME;
  r->busyView = item == HOME_ITEM_BUSY_VIEW ? 1 : 0;
  ui_DefaultSoftKeyItem(&r->numberItem);
  r->scrollItem = r->desc.tmpl.words[1];
  r->scrollKind = r->desc.tmpl.words[3];
  // The channel area lies between the top bars and the soft-key bar.
  const auto areaH = static_cast<int16_t>(w->rect.h - static_cast<int16_t>(ui_OverlayHeight()));
  (void)ui_ChannelAreaCreate(w, 0, 0, w->rect.w, areaH > 0 ? areaH : 0, &r->area);
  ui_ScreenSetDrawFn(w, r->busyView != 0 ? ui_HomeBusyDraw : ui_HomeDraw, ui_HomeScreenHandler);
  w->focusable = 1;
  g.screen = w;
  ui_HomeTextsInit();
  return w;
}

QwWindow* ui_HomeScreen() { return g.screen; }

HomeScreenState* ui_HomeRecord(const QwWindow* screen) {
  if (screen == nullptr) return nullptr;
  ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr && r->kind == 1 ? reinterpret_cast<HomeScreenState*>(r) : nullptr;
}

bool ui_HomeLineAlert() { return g.lineAlert != 0; }

void ui_HomeScreenDestroyed(const QwWindow* screen) {
  if (screen != g.screen) return;
  g.screen = nullptr;
  LineTimerStop();
  ui_HomeIndicationClear();
}

void ui_HomeUpdate(QwWindow* screen, QwWindow*, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (screen == nullptr) screen = g.screen;
  HomeScreenState* r = Rec(screen);
  if (r == nullptr) return;
  // A restart asked for by the previous update (the caller position).
  const bool restart = g.restartLines != 0;
  g.restartLines = 0;
  // The lines are built again; each set keeps its current line, which the
  // apply step moves back to the first only when the lines changed.
  for (HomeLineSet& s : g.sets) {
    const uint8_t current = s.current;
    ui_HomeLineSetClear(&s);
    s.current = current;
  }
  g.mode = HOME_MODE_NORMAL;
  g.nameShowValue = 0;
  g.nameValue = 0;
  const uint8_t filter = mmi_HeadIconFilter();
  r->backItem = FirstSoftKeyItem(r);
  r->selectItem = UI_ITEM_HOME;
  r->refreshPending = 0;
  Labels(r, 0, 0);
  ListFlags(r, false);
  if (g.statusFlags == 2) {
    if (g.callView != 0) {
      AddLine(&Set1(), g.viewTitle);
      AddLine(&Set2(), g.viewName);
      if (ui_HomeOptionMerge()) ui_HomeLineSetsMergeDown();
    } else {
      bool fromCall = false;
      NameLines(Head(), &Set1(), true, &fromCall);
      NameLines(OtherHead(), &Set2(), false);
      r->refreshPending = fromCall ? 1 : 0;
    }
  }
  if (g.master != 0) {
    for (const NoticeSlot& n : g.notices) {
      if (n.pending == 0) continue;
      LineClear(&Set2().lines[0]);
      LineText(&Set2().lines[0], n.text, strlen(n.text));
      break;
    }
  }
  if (!mmi_PowerStateIdle() && filter == 0xFF) {
    ChooseMode(r);
  }
  // Common tail.
  if (g.mode != HOME_MODE_PENDING_TEXT && g.line2Status > 1) {
    char t[HOME_LINE_CHARS + 1];
    if (g.line2Text[0] != '\0') {
      Copy(t, sizeof t, g.line2Text);
    } else {
      ChannelTextOf(Head(), t, sizeof t);
    }
    LineClear(&Set2().lines[0]);
    LineText(&Set2().lines[0], t, strlen(t));
    if (g.line2Status == 2) {
      sys_TimerStart(EventTimer(&g.holdLine2, HOME_EVENT_LINE2_HOLD), HOME_LINE2_HOLD_MS);
      g.line2Status = 3;
    }
  }
  if (mmi_ScanLineActive()) ui_HomeLineAddText(299, 10);
  if (g.mode != HOME_MODE_CALL_PARTY && mmi_CallListKeyEnabled()) {
    r->backItem = 411;
    r->leftLabel = 6;
  }
  if (r->refreshPending != 0) {
    uint32_t indication = HOME_NO_INDICATION;
    const uint32_t textId = mmi_PendingHomeText(&indication);
    if (textId != 0) AddTextId(&Set1(), textId);
  }
  if (g.mode == HOME_MODE_NORMAL && g.callView == 0 && g.statusFlags != 1) BackKeyMenuLabel(r);
  if (ui_TopScreen() == screen) {
    ui_HomeEmergencyKeys(g.mode);
  }
  ApplyLines(r, restart);
  FollowIndication();
  ui_WindowInvalidate(screen);
}

void ui_HomeUpdateUnlessIdle() {
  if (!mmi_PowerStateIdle()) ui_HomeUpdate(g.screen);
}

HomeView ui_HomeViewOf(const QwWindow* screen) {
  const HomeScreenState* r = Rec(screen);
  if (r == nullptr) return HomeView{"", "", "", 0, 0, 0, 0, 0, 0};
  return HomeView{r->text1,     r->text2,      r->number,  r->leftLabel, r->rightLabel,
                  r->backItem,  r->selectItem, r->multi1,  r->multi2};
}

// ---- Line sets ----

void ui_HomeLineSetClear(HomeLineSet* set) {
  set->head = 0;
  set->scroll = 0;
  set->current = 0;
  for (HomeLine& l : set->lines) LineClear(&l);
  set->lines[0].shown = 1;
}

uint32_t ui_HomeLinesFromText(const char* text, HomeLineSet* set, bool append) {
  uint32_t at = append ? FirstEmpty(*set) : 0;
  const uint32_t first = at;
  if (at >= HOME_LINES) return first;
  const char* p = text != nullptr ? text : "";
  while (at < HOME_LINES) {
    const char* end = std::strchr(p, '\n');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    LineClear(&set->lines[at]);
    LineText(&set->lines[at], p, n);
    at++;
    if (end == nullptr) break;
    p = end + 1;
  }
  for (uint32_t i = at; i < HOME_LINES; i++) LineClear(&set->lines[i]);
  return first;
}

void ui_HomeLineAddText(uint32_t textId, uint16_t arg) {
  char t[HOME_LINE_CHARS + 1];
  ui_TextGet(textId, t, sizeof t);
  for (const HomeLine& l : Set1().lines)
    if (std::strcmp(l.text, t) == 0) return;
  AddLine(&Set1(), t, kTextIndication, arg);
}

void ui_HomeLineScanAdd(uint32_t bits) {
  if ((bits & 1u) != 0) ui_HomeLineAddText(299, 10);
}

void ui_HomeLineAddNotice(uint32_t kind) {
  if (kind == 1) ui_HomeLineAddText(869, 0);
}

void ui_HomeLineSet1Clear() { ui_HomeLineSetClear(&Set1()); }
void ui_HomeLineSet2Clear() { ui_HomeLineSetClear(&Set2()); }

namespace {
void Merge(HomeLineSet* from, HomeLineSet* to) {
  uint32_t at = FirstEmpty(*to);
  uint32_t dropped = 0;
  for (const HomeLine& l : from->lines) {
    if (l.text[0] == '\0') continue;
    if (at >= HOME_LINES) {
      dropped++;
      continue;
    }
    to->lines[at++] = l;
  }
  if (dropped != 0) log_Error(UI_LOG_HOME_MERGE, HAL_HERE(), dropped, 0);
  ui_HomeLineSetClear(from);
}
}  // namespace

void ui_HomeLineSetsMergeDown() { Merge(&Set1(), &Set2()); }
void ui_HomeLineSetsMergeUp() { Merge(&Set2(), &Set1()); }

const HomeLineSet* ui_HomeLineSetOf(uint32_t index) { return index < HOME_SETS ? &g.sets[index] : nullptr; }

void ui_HomeLineTimerRestart() {
  if (g.shownCount[0] >= 2 || g.shownCount[1] >= 2) LineTimerRestart();
}

void ui_HomeLineRotateTimer() { PostCounted<&Home::lineRun, ui_HomeLineRotateJob>(); }

void ui_HomeLineRotateJob() {
  HomeScreenState* r = Rec(g.screen);
  if (r == nullptr) return;
  for (uint32_t i = 0; i < HOME_SETS; i++) {
    HomeLineSet& s = g.sets[i];
    UiRotation& rot = g.rotations[i];
    // The rotation follows the set as it is now: its shown lines, and the
    // line the set went back to when its lines changed.
    for (uint32_t k = 0; k < HOME_LINES; k++) {
      UiRotationEntry& e = rot.entries[k];
      e.enabled = s.lines[k].shown;
      Copy(e.text, sizeof e.text, s.lines[k].text);
    }
    rot.current = s.current;
    const int32_t next = ui_HomeLineRotate(&rot, false, nullptr);
    if (next >= 0) s.current = static_cast<uint8_t>(next);
  }
  const char* t1 = Set1().lines[Set1().current].text;
  const char* t2 = Set2().lines[Set2().current].text;
  Copy(r->text1, sizeof r->text1, t1);
  Copy(r->text2, sizeof r->text2, t2);
  FollowIndication();
  ui_WindowInvalidate(g.screen);
  mmi_RefreshTimerStart();
}

// ---- State accessors ----

uint32_t ui_HomeMode() { return g.mode; }
void ui_HomeModeSet(uint32_t mode) { g.mode = mode; }
void ui_HomeCallViewSet(uint32_t state) { g.callView = state; }
uint32_t ui_HomeCallView() { return g.callView; }
bool ui_HomeCallViewIs1() { return g.callView == 1; }
bool ui_HomeCallViewNone() { return g.callView == 0; }
void ui_HomeCallViewClear() {
  g_notice({"ui_HomeCallViewClear", 0, {}, nullptr, nullptr});
  g.callView = 0;
}
void ui_HomeCallViewShow() {
  g_notice({"ui_HomeCallViewShow", 0, {}, nullptr, nullptr});
  ui_HomeUpdateUnlessIdle();
}
void ui_HomeLine2StatusSet(uint32_t value) {
  g.line2Status = value;
  if (value <= 1) g.line2Text[0] = '\0';
}

void ui_HomeLine2TextSet(const char* text) { Copy(g.line2Text, sizeof g.line2Text, text != nullptr ? text : ""); }
uint32_t ui_HomeLine2Status() { return g.line2Status; }
void ui_HomeStatusFlagsSet(uint32_t value) { g.statusFlags = value; }
uint32_t ui_HomeStatusFlags() { return g.statusFlags; }
bool ui_HomeCallFlag() { return g.callFlag != 0; }
bool ui_HomeAliasViewActive() { return g.aliasView != 0; }
void ui_HomeAliasViewSet(bool on) { g.aliasView = on ? 1 : 0; }
bool ui_HomeNoticeFlag() { return g.noticeFlag != 0; }
void ui_HomeNoticeFlagSet(uint32_t on) {
  g_notice({"ui_HomeNoticeFlagSet", 1, {on}, nullptr, nullptr});
  g.noticeFlag = on != 0 ? 1 : 0;
}
void ui_HomeStatusFromCallFlag() { g.statusFlags = g.callFlag != 0 ? 2 : 0; }
bool ui_HomeHeadLinkedB() {
  const uint32_t m = mmi_HeadRadioMode(Head());
  return m >= 1 && m <= 3;
}
bool ui_HomeHeadLinkedNot() { return !ui_HomeHeadLinkedB(); }
bool ui_HomeOptionMerge() { return DbOpen() && db_ReadField(nullptr, HOME_FIELD_MERGE, 0, 0, 1, 0, 0) != 0; }
bool ui_HomeOptionCount() { return DbOpen() && db_ReadField(nullptr, HOME_FIELD_NUMBER, 0, 0, 1, 0, 0) != 0; }
void ui_HomeTextsClear() { g.callTextFlag = 0; }
void ui_HomeLineAlertSet(bool on) { g.lineAlert = on ? 1 : 0; }

// ---- Notification entry points ----

void ui_HomeSetCallText(uint8_t key, const char* text) {
  g_notice({"ui_HomeSetCallText", 1, {key}, text, nullptr});
  g.callTextFlag = 1;
  g.callKey = key;
  Copy(g.callText, sizeof g.callText, text);
  ui_HomeUpdate(g.screen);
}

void ui_HomeSetCallText2(const char* text) {
  Copy(g.callText2, sizeof g.callText2, text);
  ui_HomeUpdate(g.screen);
}

void ui_HomeClearCallText(uint8_t key) {
  if (key == g.callKey) g.callTextFlag = 0;
  ui_HomeUpdate(g.screen);
}

void ui_HomeStatusSet1() {
  g.statusFlags = 1;
  ui_HomeUpdate(g.screen);
}

void ui_HomeCallFlagSet(uint32_t on) {
  g.callFlag = on != 0 ? 1 : 0;
  g.statusFlags = on != 0 ? 2 : 0;
  ui_HomeUpdate(g.screen);
}

void ui_HomeNoticeText(uint32_t type) {
  uint32_t text = 625;
  if (type == 1) text = 442;
  if (type == 2) text = 739;
  if (type != 3) (void)ui_ShowPopupText(text);
  ui_HomeStatusFromCallFlag();
  ui_HomeUpdate(g.screen);
}

void ui_HomeIndicationPending(uint32_t kind, bool emergency) {
  if (kind == 1) SetPending(5);
  if (kind == 2) SetPending(6);
  if (emergency) {
    const uint64_t now = Now();
    if (g.emergencySeen == 0 || now - g.lastEmergency >= HOME_EMERGENCY_INDICATION_MS) {
      g.emergencySeen = 1;
      g.lastEmergency = now;
      mmi_IndicationEvent(1, kEmergencyIndication, 0);
    }
  }
  ui_HomeUpdate(g.screen);
}

void ui_HomeTextMessage(uint32_t category, uint32_t code) {
  uint32_t slot = HOME_NOTICE_SLOTS;
  bool unknownLogged = true;
  switch (category) {
    case 1:
      if (!mmi_StartupNotDone()) return;
      slot = 0;
      break;
    case 4:
      if (!mmi_StartupNotDone()) return;
      slot = 7;
      break;
    case 8:
      slot = 1;
      unknownLogged = false;
      if (code == 3) code = 0;
      break;
    case 17:
      slot = 3;
      break;
    default:
      return;
  }
  if (code == 0) {
    SetPending(slot);
  } else if (code == 1) {
    ui_NoticeSlotClear(slot);
  } else if (unknownLogged) {
    log_Error(UI_LOG_HOME_STATUS_EVENT, HAL_HERE(), category, code);
  }
}

void ui_HomeCallTextDirect(uint8_t shown, uint8_t key, const char* text, const char* text2) {
  g_notice({"ui_HomeCallTextDirect", 2, {shown, key}, text, text2});
  g.callFlag = shown;
  g.callKey = key;
  Copy(g.callText, sizeof g.callText, text);
  Copy(g.callText2, sizeof g.callText2, text2);
}

void ui_HomeTextsSet(uint8_t a, uint8_t b, uint8_t c, uint32_t d, uint8_t e, uint8_t f, uint8_t g2, uint8_t h) {
  g_notice({"ui_HomeTextsSet", 8, {a, b, c, d, e, f, g2, h}, nullptr, nullptr});
  // The pending flags of entries 0, 7, 4, 2, 5 and 6, in this order.
  const uint32_t flags[] = {a, b, c, d, e, f, g2, h};
  constexpr uint32_t kSlots[] = {0, 7, 4, 2, 5, 6};
  for (uint32_t i = 0; i < std::size(kSlots); i++) g.notices[kSlots[i]].pending = flags[i] != 0 ? 1 : 0;
  g.master = 0;
  for (const NoticeSlot& n : g.notices) g.master = static_cast<uint8_t>(g.master | n.pending);
}

void ui_HomeNoticeMessage(uint32_t kind, uint32_t type) {
  switch (kind) {
    case 2:
      ui_HomeNoticeText(type);
      break;
    case 0:
      ui_HomeStatusSet1();
      break;
    case 4:
      ui_HomeUpdate(g.screen);
      break;
    default:
      break;
  }
}

void ui_HomeCallPartyTexts(const char* first, const char* second) {
  Copy(g.partyA, sizeof g.partyA, first);
  Copy(g.partyB, sizeof g.partyB, second);
  ui_HomeUpdate(g.screen);
}

void ui_HomeTalkgroupInfo(const uint8_t* talkgroupId) {
  g.talkgroupShown = talkgroupId != nullptr ? 1 : 0;
  if (talkgroupId != nullptr) std::memcpy(g.talkgroupId, talkgroupId, sizeof g.talkgroupId);
  ui_HomeUpdate(g.screen);
}

bool ui_HomeTalkgroupShown() { return g.talkgroupShown != 0; }

// ---- Labels, flags and the pending text ----

void ui_HomeLeftLabelSet(uint32_t labelId) {
  if (HomeScreenState* r = Rec(g.screen)) {
    r->leftLabel = labelId;
    r->backItem = UI_ITEM_HOME;
  }
}

void ui_HomeRightLabelSet(uint32_t labelId) {
  if (HomeScreenState* r = Rec(g.screen)) {
    r->rightLabel = labelId;
    r->selectItem = UI_ITEM_HOME;
  }
}

void ui_HomeLineFlagsSet(bool first, bool second) {
  if (HomeScreenState* r = Rec(g.screen)) {
    r->scroll1 = first ? 1 : 0;
    r->scroll2 = second ? 1 : 0;
    r->scrollAny = static_cast<uint8_t>(r->scroll1 | r->scroll2);
  }
}

void ui_HomeLinePendingText(uint32_t textId) {
  ui_HomeLineSetClear(&Set1());
  AddTextId(&Set1(), textId);
}

void ui_HomeLineFromPending() {
  uint32_t indication = HOME_NO_INDICATION;
  const uint32_t textId = mmi_PendingHomeText(&indication);
  if (textId != 0) ui_HomeLinePendingText(textId);
}

void ui_HomeCallerPositionAppend() {
  if (g.callerLine[0] == '\0') return;
  AddLine(&Set2(), g.callerLine);
  if ((g.callView == 2 || g.callView == 4) && g.callerValue == 2) g.restartLines = 1;
}

void ui_HomeCallerPositionCopy(char* out, uint32_t size) {
  if (size != 0) Copy(out, size, g.callerLine);
}

void ui_HomeOpenItem72() { (void)ui_ScreenOpen(g.screen, 72, 0); }
void ui_HomeOpenItem376() { (void)ui_ScreenOpen(g.screen, 376, 0); }
void ui_HomePopup35() { (void)ui_ShowPopupText(35); }
void ui_HomeAliasTimerFired() { sys_SendEvent(TASK_UIMMI_ENGINE, HOME_EVENT_ALIAS_BLINK, 0); }
void ui_HomeHoldTimerFired() { sys_SendEvent(TASK_UIMMI_ENGINE, HOME_EVENT_HOLD, 0); }

// ---- Notice slots ----

void ui_HomeTextsInit() {
  for (uint32_t i = 0; i < HOME_NOTICE_SLOTS; i++) {
    NoticeSlot& n = g.notices[i];
    n.index = i;
    n.text[0] = '\0';
    if (kNoticeTexts[i] != 0) ui_TextGet(kNoticeTexts[i], n.text, sizeof n.text);
  }
}

void ui_HomeTextsPendingSet() { SetPending(0); }

void ui_HomeTextsEmergency() {
  (void)ui_ShowPopupText(kEmergencyPopupText);
  SetPending(2);
}

void ui_NoticeSlotClear(uint32_t slot) {
  if (slot >= HOME_NOTICE_SLOTS) return;
  g.notices[slot].pending = 0;
  g.master = 0;
  for (const NoticeSlot& n : g.notices) g.master = static_cast<uint8_t>(g.master | n.pending);
}

void ui_NoticeSlotSet(uint32_t slot) {
  if (slot < HOME_NOTICE_SLOTS) SetPending(slot);
}

void ui_HomeTextListOp(uint32_t slot) { ui_NoticeSlotClear(slot); }
bool ui_NoticeSlotPending(uint32_t slot) { return slot < HOME_NOTICE_SLOTS && g.notices[slot].pending != 0; }
bool ui_NoticeMasterFlag() { return g.master != 0; }
const char* ui_NoticeSlotText(uint32_t slot) { return slot < HOME_NOTICE_SLOTS ? g.notices[slot].text : ""; }

// ---- Call view and alias ----

void ui_HomeCallViewTextSet(uint32_t textId) { ui_TextGet(textId, g.viewTitle, sizeof g.viewTitle); }
const char* ui_HomeCallViewTitle() { return g.viewTitle; }
const char* ui_HomeCallViewName() { return g.viewName; }

void ui_HomeCallViewSite(uint32_t titleTextId) {
  ui_HomeCallViewTextSet(titleTextId);
  const HeadState* s = mmi_HeadStateOf(Head());
  Copy(g.viewName, sizeof g.viewName, s != nullptr ? s->siteText : "");
  g.callView = 4;
}

void ui_HomeCallViewAlias(bool alert, const char* groupText, uint32_t groupId, const char* unitText, uint32_t) {
  g.lineAlert = 1;
  if (alert) {
    ui_TextGet(26, g.aliasA, sizeof g.aliasA);
    Copy(g.aliasB, sizeof g.aliasB, unitText);
    return;
  }
  Copy(g.aliasA, sizeof g.aliasA, unitText);
  if (groupText != nullptr && groupText[0] != '\0') {
    Copy(g.aliasB, sizeof g.aliasB, groupText);
  } else if (groupId != 0) {
    ui_NameOrNumber(nullptr, groupId, 323, g.aliasB, sizeof g.aliasB);
  } else {
    g.aliasB[0] = '\0';
  }
}

void ui_HomeAliasShow(uint32_t state, bool alert, const char* name, const char* alias) {
  if (state == 2) return;
  g.aliasView = 1;
  if (name != nullptr && name[0] != '\0') {
    Copy(g.aliasA, sizeof g.aliasA, name);
  } else {
    ui_TextGet(137, g.aliasA, sizeof g.aliasA);
  }
  Copy(g.aliasB, sizeof g.aliasB, alias);
  if (state == 3) {
    ui_HomeUpdate(g.screen);
    return;
  }
  // The busy-line timer only runs out: the blink's end reads whether it has.
  if (g.busyLine == nullptr) g.busyLine = sys_TimerCreateFn([] {});
  sys_TimerStart(g.busyLine, HOME_BUSY_LINE_MS);
  if (alert && std::strcmp(g.aliasB, g.lastAlias) != 0) {
    Copy(g.lastAlias, sizeof g.lastAlias, g.aliasB);
    Copy(g.savedA, sizeof g.savedA, g.aliasA);
    Copy(g.savedB, sizeof g.savedB, g.aliasB);
    ui_TextGet(kAliasAlertText, g.aliasA, sizeof g.aliasA);
    g.blinks = HOME_BLINKS;
    g.blinkStopAsked = 0;
    mmi_IndicationEvent(1, kAliasIndication, 0);
    AliasBlinkStart();
  }
  ui_HomeUpdate(g.screen);
}

void ui_HomeAliasBlink() {
  if (g.blinks == 0 || g.blinkStopAsked != 0) {
    g.blinks = 0;
    Copy(g.aliasA, sizeof g.aliasA, g.savedA);
    Copy(g.aliasB, sizeof g.aliasB, g.savedB);
    if (!sys_TimerActive(g.busyLine)) g.aliasView = 0;
    mmi_IndicationEvent(0, kAliasIndication, 0);
    sys_TimerStart(EventTimer(&g.hold, HOME_EVENT_HOLD), HOME_HOLD_MS);
    ui_HomeUpdate(g.screen);
    return;
  }
  g.blinks--;
  // Alternate: a single space for 800 ms, text 45 for 1200 ms.
  if (g.aliasA[0] == ' ' && g.aliasA[1] == '\0') {
    ui_TextGet(kAliasAlertText, g.aliasA, sizeof g.aliasA);
    sys_TimerStart(EventTimer(&g.blink, HOME_EVENT_ALIAS_BLINK), HOME_BLINK_ON_MS);
  } else {
    Copy(g.aliasA, sizeof g.aliasA, " ");
    sys_TimerStart(EventTimer(&g.blink, HOME_EVENT_ALIAS_BLINK), HOME_BLINK_OFF_MS);
  }
  ui_HomeUpdate(g.screen);
}

void ui_HomeAliasStop() {
  if (!sys_TimerActive(g.blink)) return;
  if (g.blinks != 0) {
    g.blinkStopAsked = 1;
    return;
  }
  sys_TimerDelete(&g.blink);
}

bool ui_HomeAliasBlinking() { return g.blinks != 0; }
const char* ui_HomeAliasA() { return g.aliasA; }
const char* ui_HomeAliasB() { return g.aliasB; }
bool ui_HomeHoldRunning() { return sys_TimerActive(g.hold); }
void ui_HomeHoldStop() { sys_TimerStopIfActive(g.hold); }
void ui_HomeHoldDelete() {
  if (g.hold != nullptr) sys_TimerDelete(&g.hold);
}

void ui_HomeCallViewTextFrom(const char* text, uint32_t value) {
  ui_NameOrNumber(text, value, 323, g.viewName, sizeof g.viewName);
}

void ui_HomeCallViewCopy(const char* text) { Copy(g.viewName, sizeof g.viewName, text); }

namespace {
// The party view from the bytes of a call update whose message starts at
// `start` (the kept update starts 8 bytes in): title 26 with the flag, else
// 210, and the party's display name.
void PartyView(const uint8_t* p, uint32_t start) {
  if (mmi_HeadSpecialCallState()) {
    // Text 948 once, until the state ends (ui_HomePartyTitleAllow).
    if (g.partyTitleShown != 0) return;
    g.partyTitleShown = 1;
    ui_HomeCallViewTextSet(948);
    g.viewName[0] = '\0';
    g.callView = 4;
    return;
  }
  ui_HomeCallViewTextSet(p != nullptr && p[HOME_UPDATE_FLAG - start] != 0 ? 26 : 210);
  char name[HOME_FRAME_NAME_CHARS + 1] = {};
  uint32_t id = 0;
  if (p != nullptr) {
    Copy(name, sizeof name, reinterpret_cast<const char*>(p + HOME_UPDATE_PARTY_NAME - start));
    id = sys_GetBe32(p + HOME_UPDATE_PARTY_ID - start);
  }
  ui_AliasText(name, id, g.viewName, sizeof g.viewName);
  g.callView = 4;
}
}  // namespace

void ui_HomeCallViewParty(const TaskMessage* m) {
  const bool whole = m != nullptr && m->size >= HOME_UPDATE_MIN;
  PartyView(whole ? reinterpret_cast<const uint8_t*>(m) : nullptr, 0);
}

void ui_HomePartyTitleAllow() { g.partyTitleShown = 0; }

void ui_HomeCallViewTalkgroup() {
  const uint8_t head = Head();
  const HeadState* s = mmi_HeadStateOf(head);
  char group[sizeof s->talkgroupText] = {};
  uint32_t groupId = 0;
  if (s != nullptr) {
    Copy(group, sizeof group, s->talkgroupText);
    groupId = s->talkgroupValue;
  }
  char unit[HOME_ALIAS_CHARS + 1] = {};
  uint32_t unitId = 0;
  if (mmi_HeadSpecialCallState()) {
    ui_TextGet(367, unit, sizeof unit);
  } else {
    (void)mmi_HeadCallTexts(head, unit, sizeof unit, &unitId);
  }
  ui_HomeCallViewAlias(false, group, groupId, unit, unitId);
  g.callView = 2;
}

void ui_HomeCallStateCheck() {
  const uint8_t head = Head();
  const uint8_t* update = mmi_LastCallUpdate();
  if (mmi_HeadRadioMode(head) != 1 || update == nullptr) return;
  switch (mmi_HeadCallState()) {
    case 4:
    case 12:
    case 18:
      PartyView(update, 8);  // kept from the sender address on
      break;
    case 1:
    case 10:
    case 11:
      ui_HomeCallViewSite(210);
      break;
    case 3:
      PartyView(update, 8);
      g.callView = 4;
      break;
    default:
      break;
  }
}

void ui_HomeCallAliasSet(const TaskMessage* m) {
  HomeFrame f{};
  if (!ui_HomeFrameRead(m, &f)) return;
  ui_HomeCallViewAlias((f.display & HOME_DISPLAY_ALERT) != 0, f.groupName, f.groupId, f.unitName, f.unitId);
  ui_HomeUpdate(g.screen);
}

void ui_HomeCallAliasPopup() {
  if (g.aliasB[0] == '\0') return;
  char text[2 * HOME_POPUP_ALIAS_CHARS + 2];
  std::snprintf(text, sizeof text, "%.*s\n%.*s", static_cast<int>(HOME_POPUP_ALIAS_CHARS), g.aliasA,
                static_cast<int>(HOME_POPUP_ALIAS_CHARS), g.aliasB);
  QwWindow* dialog = ui_OpenDialogTop(ui_TopScreen(), HOME_ITEM_ALIAS_POPUP, 0, 0);
  if (dialog != nullptr) ui_SetDialogText(dialog, text);
}

void ui_HomeScanState(const TaskMessage* m) {
  if (m == nullptr || m->size < HOME_SCAN_MIN) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(p + HOME_SCAN_KIND);
  if (kind <= 2) mmi_ScanDisplay(kind, sys_GetBe32(p + HOME_SCAN_ARG));
  ui_HomeUpdate(g.screen);
}

uint32_t ui_HomeStub(uint32_t value) { return value; }
uint32_t ui_HomeStubZero(uint32_t) { return 0; }

bool ui_HomeFrameRead(const TaskMessage* m, HomeFrame* out) {
  *out = HomeFrame{};
  if (m == nullptr || m->size < HOME_FRAME_MIN) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  out->state = sys_GetBe32(p + HOME_FRAME_STATE);
  out->link = sys_GetBe32(p + HOME_FRAME_LINK);
  out->options = sys_GetBe32(p + HOME_FRAME_OPTIONS);
  out->kind = sys_GetBe32(p + HOME_FRAME_KIND);
  out->display = sys_GetBe16(p + HOME_FRAME_DISPLAY);
  out->cls = sys_GetBe32(p + HOME_FRAME_CLASS);
  out->groupId = sys_GetBe32(p + HOME_FRAME_GROUP_ID);
  out->unitId = sys_GetBe32(p + HOME_FRAME_UNIT_ID);
  Copy(out->groupName, sizeof out->groupName, reinterpret_cast<const char*>(p + HOME_FRAME_GROUP_NAME));
  Copy(out->unitName, sizeof out->unitName, reinterpret_cast<const char*>(p + HOME_FRAME_UNIT_NAME));
  out->party = p + HOME_FRAME_PARTY;
  return true;
}

// ---- Caller position ----

uint32_t ui_HomeCompassText(uint32_t bearing) {
  if (bearing > 360) {
    log_Error(UI_LOG_HOME_BEARING, HAL_HERE(), bearing, 0);
    return kCompass[0];
  }
  if (bearing >= 337 || bearing <= 22) return kCompass[0];
  return kCompass[(bearing - 23) / 45 + 1];
}

void ui_HomeCallerPosition(const char* distance, const char* unit, uint32_t bearing, uint32_t value) {
  const uint8_t head = Head();
  char direction[HOME_ALIAS_CHARS + 1];
  if (mmi_HeadFeature(head, 0x200000)) {
    ui_TextGet(ui_HomeCompassText(bearing), direction, sizeof direction);
  } else if (mmi_HeadFeature(head, 0x100000)) {
    std::snprintf(direction, sizeof direction, "%u", bearing);
  } else {
    return;
  }
  char d[31];
  char u[31];
  Copy(d, sizeof d, distance);
  Copy(u, sizeof u, unit);
  // Cut to the line when the parts do not fit.
  if (std::snprintf(g.callerLine, sizeof g.callerLine, " %s%s %s", d, u, direction) < 0) g.callerLine[0] = '\0';
  g.callerValue = value;
}

void ui_HomeCallerPositionSet(const TaskMessage* m, uint32_t value) {
  if (m == nullptr || m->size < HOME_POSITION_MIN) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (p[HOME_POSITION_PRESENT] == 0) return;
  char distance[31];
  char unit[31];
  if (!ui_FormatDistance(1, sys_GetBe32(p + HOME_POSITION_DISTANCE), ui_UnitsSetting(), distance, sizeof distance,
                         unit, sizeof unit))
    return;
  ui_HomeCallerPosition(distance, unit, sys_GetBe16(p + HOME_POSITION_BEARING), value);
}

void ui_HomeCallerLineClear() {
  g.callerLine[0] = '\0';
  g.callerValue = 0;
}

const char* ui_HomeCallerLine() { return g.callerLine; }
bool ui_HomeCallerPositionIs2() { return g.callerValue == 2; }

// ---- Emergency view ----

bool ui_HomeEmergencyView() { return g.emergencyOwn != 0 || g.emergencyOther != 0; }

void ui_HomeEmergencyData(const TaskMessage* m) {
  HomeFrame f{};
  if (!ui_HomeFrameRead(m, &f)) return;
  std::memcpy(g.emergencyParty, f.party, HOME_PARTY_BYTES);
  // The party's name ends inside its room whatever the peer sent.
  g.emergencyParty[HOME_FRAME_UNIT_NAME - HOME_FRAME_PARTY + HOME_FRAME_NAME_CHARS] = 0;
  if (f.state == 6) {
    g.emergencyOther = 1;
    g.emergencyCancel = (f.options & 1u) != 0 ? 1 : 0;
  } else {
    g.emergencyOwn = 1;
  }
  ui_HomeUpdate(g.screen);
}

void ui_HomeEmergencyCheckEnd() {
  // Another unit's emergency is shown while its call lasts.
  if (g.emergencyOther == 0) return;
  g.emergencyOther = 0;
  g.emergencyCancel = 0;
  ui_HomeUpdate(g.screen);
}

bool ui_HomeEmergencyCancelAllowed() { return g.emergencyOwn != 0 && mmi_CallEndKeyCondition(); }

uint32_t ui_HomeEmergencyPartyId() {
  return sys_GetBe32(g.emergencyParty + (HOME_FRAME_UNIT_ID - HOME_FRAME_PARTY));
}

void ui_HomeEmergencyEnd(uint32_t) {
  g.emergencyOwn = g.emergencyOther = 0;
  ui_HomeUpdate(g.screen);
}

// ---- Line indication ----

void ui_HomeIndicationUpdate() {
  if (g.indicationId == HOME_NO_INDICATION || g.indicationActive != 0 || g.indicationEnabled == 0 ||
      g.indicationSuppressed != 0)
    return;
  if (Now() >= g.deadline) {
    mmi_IndicationEvent(1, g.indicationId, 0);
    g.indicationActive = 1;
  }
}

void ui_HomeIndicationOff() {
  if (g.indicationActive != 0 && g.indicationId != HOME_NO_INDICATION) mmi_IndicationEvent(0, g.indicationId, 0);
  g.indicationActive = 0;
}

void ui_HomeIndicationDefer() {
  ui_HomeIndicationOff();
  g.deadline = Now() + HOME_INDICATION_DELAY_MS;
  IndicationTimerStart();
}

void ui_HomeIndicationClear() {
  ui_HomeIndicationOff();
  g.indicationId = HOME_NO_INDICATION;
  g.deadline = 0;
}

void ui_HomeIndicationEnable(uint32_t on) {
  g.indicationEnabled = on != 0 ? 1 : 0;
  if (g.indicationId == HOME_NO_INDICATION) return;
  if (on != 0) {
    ui_HomeIndicationDefer();
    ui_HomeIndicationUpdate();
  } else {
    ui_HomeIndicationOff();
  }
}

void ui_HomeIndicationSuppress(uint32_t on) {
  g.indicationSuppressed = on != 0 ? 1 : 0;
  if (g.indicationId == HOME_NO_INDICATION) return;
  if (on != 0) {
    ui_HomeIndicationOff();
  } else {
    ui_HomeIndicationUpdate();
  }
}

uint32_t ui_HomeIndicationId() { return g.indicationId; }
bool ui_HomeIndicationActive() { return g.indicationActive != 0; }

// ---- Key activity ----

void ui_HomeRecentActivityMark() {
  g.lastActivity = Now();
  g.activitySeen = 1;
}

bool ui_HomeRecentActivity() { return g.activitySeen != 0 && Now() - g.lastActivity < HOME_ACTIVITY_MS; }

// ---- Engine messages ----

bool ui_HomeEngineMessage(const TaskMessage* m) {
  switch (m->id) {
    case HOME_EVENT_LINE2_HOLD:
      if (g.line2Status == 3) ui_HomeLine2StatusSet(0);
      ui_HomeUpdate(g.screen);
      return true;
    case HOME_EVENT_CALL_FLAG: {
      const uint32_t kind = mmi_StartKind();
      ui_HomeCallFlagSet(kind == 0 || kind == 2 ? 1 : 0);
      return true;
    }
    case HOME_EVENT_CALL_FLAG_OFF:
      ui_HomeCallFlagSet(0);
      return true;
    case HOME_EVENT_ALIAS_BLINK:
      ui_HomeAliasBlink();
      return true;
    case HOME_EVENT_HOLD:
      ui_HomeHoldDelete();
      return true;
    default:
      return false;
  }
}

// ---- Boot and tests ----

void ui_HomeBootReset() {
  g = Home{};
  ui_HomeEventsBootReset();
  ui_HomeCallHandlersBootReset();
  ui_HomeLabelsForget();
}

HomeNoticeFn ui_HomeNoticeOwn() { return NoticeOwn; }
HomeNoticeFn ui_HomeNoticeTestSet(HomeNoticeFn fn) { return sys_HookSet(g_notice, fn, NoticeOwn); }

void ui_NoticeMasterSet() { g.master = 1; }
