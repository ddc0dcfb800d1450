#include "ui/home/home_screen.h"

#include <initializer_list>

#include "core/fault_log.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/preview.h"
#include "mmi/texts/line_requests.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/window_system/qw_window.h"

namespace {

constexpr uint32_t kIndicationSiteFlag = 65;
constexpr uint32_t kIndicationSiteFlagFree = 66;
constexpr uint32_t kIndicationAlert = 71;
constexpr uint32_t kIndicationSite = 72;
constexpr uint32_t kTitleSiteBlocked = 26;
constexpr uint32_t kTitleSite = 210;
constexpr uint32_t kTitleGroupFlag = 982;
constexpr uint32_t kTitleGroup = 322;
constexpr uint32_t kTitlePartyAmp = 742;
constexpr uint32_t kTitlePartyQuote = 322;

struct Saved {
  QwWindow* screen = nullptr;
  uint32_t item = 0;
};
Saved g;

QwWindow* HomeOr(QwWindow* screen) { return screen != nullptr ? screen : ui_HomeScreen(); }

// Saves the screen's item id and gives it item 211 (once: a saved id stays).
void Substitute(QwWindow* screen) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr || g.screen != nullptr) return;
  g.screen = screen;
  g.item = r->item;
  r->item = HOME_ITEM_CALL_ENTRY;
  ui_EntryPrepareCall(HOME_ITEM_CALL_ENTRY);
}

bool In(uint32_t v, std::initializer_list<uint32_t> set) {
  for (uint32_t x : set)
    if (x == v) return true;
  return false;
}

}  // namespace

void ui_HomeCallEventDispatch(const TaskMessage* m, QwWindow* screen) {
  if (mmi_EngineMode() == 5) return;
  HomeFrame f{};
  if (!ui_HomeFrameRead(m, &f)) return;
  screen = HomeOr(screen);
  if (f.cls == 0) {
    if (f.kind == 8) {
      QwWindow* top = ui_TopScreen();
      if (top != nullptr && ui_GetDialogRecord(top) != nullptr) ui_DialogCloseOrMark(top);
    } else if (f.kind == 1) {
      ui_WindowInvalidate(screen);
    }
  } else if (f.cls == 1) {
    if (In(f.kind, {4, 12, 13})) ui_HomeCallAlias(screen, m);
    if (In(f.kind, {1, 10, 11})) ui_HomeCallSite(screen, m);
  }
}

void ui_HomeCallAlias(QwWindow* screen, const TaskMessage* m) {
  HomeFrame f{};
  (void)ui_HomeFrameRead(m, &f);
  screen = HomeOr(screen);
  if (!mmi_CallPhaseActive()) ui_HomeCallEndIfActive();
  if (mmi_Item428Blocked()) {
    if (!mmi_IndicationAnyActive() && (f.display & HOME_DISPLAY_ALERT) != 0) mmi_IndicationOn(kIndicationAlert);
    if ((f.display & HOME_DISPLAY_REDRAW) != 0) ui_WindowInvalidate(screen);
  }
  ui_HomeCallViewAlias((f.display & HOME_DISPLAY_ALERT) != 0, f.groupName, f.groupId, f.unitName, f.unitId);
  mmi_BacklightFollow(1);
  ui_HomeCallViewSet(2);
  ui_HomeUpdate(screen);
}

void ui_HomeCallSite(QwWindow* screen, const TaskMessage* m) {
  HomeFrame f{};
  (void)ui_HomeFrameRead(m, &f);
  screen = HomeOr(screen);
  const bool flag = (f.display & HOME_DISPLAY_SITE) != 0;
  uint32_t title = kTitleSite;
  if (mmi_Item428Blocked()) {
    if (!mmi_IndicationAnyActive()) mmi_IndicationOn(flag ? kIndicationSiteFlag : kIndicationAlert);
    title = kTitleSiteBlocked;
  } else {
    mmi_IndicationOn(flag ? kIndicationSiteFlagFree : kIndicationSite);
  }
  ui_HomeCallViewSite(title);
  ui_WindowInvalidate(screen);
  if (f.recordKind() == 2 && !flag && mmi_HeadSubstituteAllowed()) Substitute(screen);
  mmi_BacklightFollow(1);
  ui_HomeUpdate(screen);
}

void ui_HomeCallGroup(QwWindow* screen, const TaskMessage* m) {
  HomeFrame f{};
  (void)ui_HomeFrameRead(m, &f);
  mmi_IndicationOff(kIndicationSiteFlag);
  mmi_IndicationOff(kIndicationSiteFlagFree);
  ui_HomeCallViewTextSet((f.display & HOME_DISPLAY_ALERT) != 0 ? kTitleGroupFlag : kTitleGroup);
  ui_HomeCallViewCopy(f.unitName);
  ui_HomeCallViewSet(3);
  ui_HomeUpdate(HomeOr(screen));
}

void ui_HomeCallPartyNotice(uint32_t kind) {
  mmi_PostPartyNotice(32);
  if (kind == '&') {
    ui_HomeCallViewTextSet(kTitlePartyAmp);
  } else if (kind == '\'') {
    ui_HomeCallViewTextSet(kTitlePartyQuote);
  } else {
    // The kind comes from a call report of another node: logged, nothing shown.
    log_Error(UI_LOG_HOME_PARTY_KIND, HAL_HERE(), kind, 0);
    return;
  }
  ui_HomeCallViewCopy(mmi_CallPartyText());
  if (mmi_ChannelNeedsRefresh()) ui_HomeCallViewSet(3);
  ui_HomeUpdate(ui_HomeScreen());
}

void ui_HomeCallRestore() {
  mmi_IndicationOff(kIndicationSiteFlag);
  mmi_IndicationOff(kIndicationSiteFlagFree);
  if (g.screen == nullptr) return;
  ui_EntryScreenClose();
  // Only the home screen is substituted; a new home screen (a restart of the
  // screens) has its own id already.
  if (g.screen == ui_HomeScreen()) {
    if (ScreenRecord* r = ui_ScreenRecord(g.screen)) r->item = g.item;
  }
  g = Saved{};
}

void ui_HomeCallEnd1() { ui_HomeCallRestore(); }

void ui_HomeCallEndIfActive() {
  if (!mmi_CallStateIs4()) return;
  log_Error(UI_LOG_HOME_CALL_STATE4, HAL_HERE(), 0, 0);
  ui_HomeCallRestore();
}

void ui_HomeCallEnd3() {
  mmi_PostRequest1C15(1, 0, 3);
  ui_HomeCallRestore();
}

void ui_HomeCallSubstitute() {
  if (mmi_HeadStateWord6() != 2 || !mmi_HeadSubstituteAllowed()) return;
  QwWindow* home = ui_HomeScreen();
  if (home == nullptr) return;
  Substitute(home);
  mmi_BacklightFollow(1);
}

uint32_t ui_HomeCallSavedItem() { return g.screen != nullptr ? g.item : 0; }

// A channel request is the PERS unit service request 0x1C49 for the current
// channel with the request code as its service type (13 the manufacturer
// request, 14 and 18 end every unit service in progress, 18 with its flag,
// 16 the unit call); the argument goes in the request's first word.
void ui_ChannelRequest(uint32_t code, uint32_t arg) {
  mmi_PostPersRequest1C49Full(mmi_CurrentChannel(), 0, code, arg, 0, 0);
}

void ui_ChannelRequestEnd(uint32_t flag) {
  ui_ChannelRequest(flag != 0 ? 18 : 14);
  ui_HomeCallEnd3();
}

void ui_ChannelRequestFlag(uint32_t flag) { ui_ChannelRequestEnd(flag); }

void ui_HomeUpdatePass(QwWindow* screen, QwWindow* parent, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  ui_HomeUpdate(screen, parent, a, b, c, d);
}

void ui_HomeCallHandlersBootReset() { g = Saved{}; }
