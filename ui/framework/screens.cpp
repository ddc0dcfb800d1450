#include "ui/framework/screens.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "drivers/display_level.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "mmi/engine/app_services.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/lists/key_repeat.h"
#include "ui/lists/node_list.h"
#include "ui/dialogs/call_result_dialogs.h"
#include "ui/display/frame_buffer.h"
#include "ui/dialogs/output_notices.h"
#include "ui/entry/entry_screens.h"
#include "ui/entry/message_compose.h"
#include "ui/entry/text_editor.h"
#include "ui/entry/text_view.h"
#include "ui/framework/bars.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/framework/text_helpers.h"
#include "ui/home/home_content.h"
#include "ui/home/home_screen.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/menus/menu_screens.h"
#include "ui/position/clock_screen.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kValueMask = 0x01FFFFFF;
constexpr uint16_t kMsgNone = 0x8000;
constexpr uint32_t kItemAlias217 = 217;
constexpr uint32_t kItemAlias222 = 222;
constexpr uint32_t kItemChannelMenu = 428;
constexpr uint32_t kItemBase143 = 143;
constexpr uint32_t kInactivityShortMs = 5000;
constexpr uint32_t kInactivityMediumMs = 10000;
constexpr uint32_t kInactivityLongMs = 60000;

struct UiScreensState {
  QwRoot root;
  QwDisplayDriver driver;
  QwWindow* home;
  QwWindow* base;
  bool up;
  bool displayActive = true;
  bool updateRequested;
  uint32_t updateCount;
  bool homeReturnPending;
  uint32_t currentKind = 1;
  uint32_t lastKey = UI_KEY_LAST_NONE;
  uint32_t heldKeys;  // bit n: key code n is down
  uint8_t lastSource;
  bool keyGuard;
  SwTimer* guardTimer;
  SwTimer* inactivity;
  uint32_t inactivityMs;
  uint32_t variant;
  uint32_t item2Setting;
};

UiScreensState gUi;

void NoDeliver(const TaskMessage*) {}
void NoHomeReturn() {}
void NoText(const QwGc*, int32_t, int32_t, const char*) {}
constexpr UiScreenNotices kOwnNotices = {NoDeliver, NoHomeReturn, NoText};
const UiScreenNotices* g_notices = &kOwnNotices;

ScreenRecord* RecordOrFatal(const QwWindow* screen) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr) SYS_FATAL(0, 0);
  return r;
}

void PostRefreshDone(uint8_t outcome) { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_REFRESH_DONE, outcome); }

// The marker every screen window draws with: the real draw runs in the
// refresh cycle.
void MarkDirty(QwGc* gc) {
  ScreenRecord* r = gc != nullptr ? ui_ScreenRecord(gc->window) : nullptr;
  if (r != nullptr) r->dirty = 1;
}

// The display driver's update-area operation: counts, and posts 0x8013 on
// the first request of a cycle.
void UpdateAreaCount(QwRoot*, const QwRect*) {
  gUi.updateCount++;
  if (gUi.updateRequested) return;
  gUi.updateRequested = true;
  sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_DISPLAY_UPDATE, 0);
}

void FrameSendCall(void*) {
  ui_DisplayDriverSend();
  ui_DisplayTimerRestart();
}

void GuardExpired() { gUi.keyGuard = false; }
void GuardTimerFired() { sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { GuardExpired(); }); }

void InactivityFired() { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_INACTIVITY, 0); }

QwWindow* OpenOnHome(uint32_t item) { return ui_ScreenOpen(gUi.home, item, 0); }

// Opens the bars and the variant's base screen on the home window.
int OpenBase(uint32_t baseItem) {
  bool ok = OpenOnHome(UI_ITEM_TITLE_BAR) != nullptr;
  ok = OpenOnHome(UI_ITEM_STATUS_BAR) != nullptr && ok;
  ok = OpenOnHome(UI_ITEM_SOFTKEY_BAR) != nullptr && ok;
  gUi.base = OpenOnHome(baseItem);
  return ok && gUi.base != nullptr ? 1 : 0;
}

int StartRootOnly(QwRoot* root) {
  gUi.home = &root->window;
  return 1;
}
int StartHome(QwRoot* root) {
  StartRootOnly(root);
  const int ok = OpenBase(UI_ITEM_HOME);
  gUi.keyGuard = true;
  if (gUi.guardTimer == nullptr) gUi.guardTimer = sys_TimerCreateFn(GuardTimerFired);
  sys_TimerStart(gUi.guardTimer, UI_KEY_GUARD_MS);
  return ok;
}
int StartServiceA(QwRoot* root) { return StartRootOnly(root) != 0 ? OpenBase(142) : 0; }
int StartServiceB(QwRoot* root) { return StartRootOnly(root) != 0 ? OpenBase(141) : 0; }
int StartServiceC(QwRoot* root) { return StartRootOnly(root) != 0 ? OpenBase(268) : 0; }

using StartOp = int (*)(QwRoot*);
StartOp StartOpFor(uint32_t variant) {
  switch (variant) {
    case UI_START_SERVICE_A:
      return StartServiceA;
    case UI_START_SERVICE_B:
      return StartServiceB;
    case UI_START_SERVICE_C:
      return StartServiceC;
    case UI_START_ROOT_ONLY:
    case UI_START_CHOOSE_ONLY:
      return StartRootOnly;
    default:
      return StartHome;
  }
}

uint32_t FormFor(uint32_t variant) {
  switch (variant) {
    case UI_START_NORMAL:
      return mmi_StartupNotDone() ? 2 : 1;
    case UI_START_SERVICE_A:
      return 5;
    case UI_START_SERVICE_B:
      return 3;
    case UI_START_SERVICE_C:
      return 4;
    case UI_START_ROOT_ONLY:
      return 0;
    default:
      return 2;
  }
}

QwWindow* ListScreenOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s != nullptr) ui_ListScreenOpenItem(s, item);
  return s;
}

// The constructor of each kind; null: the kind opens nothing (kinds 0, 2, 5
// and 8 log it).
constexpr UiScreenCtor kConstructors[] = {
    nullptr,           // 0
    ui_HomeScreenCreate,
    nullptr,           // 2
    ui_ChoiceListCreate,
    ListScreenOpen,
    nullptr,           // 5
    ui_CallEntryOpen,
    ui_OpenDialog,
    nullptr,           // 8
    ui_StatusBarCreate,
    ui_OverlayCreate,
    ui_TitleBarCreate,
    ui_ClockScreenCreate,
};
static_assert(sizeof kConstructors / sizeof kConstructors[0] == 13, "kinds 0..12");

QwWindow* ConstructByKind(QwWindow* parent, uint32_t item, uint32_t kind, uint32_t param, uint32_t owner) {
  if (kind >= sizeof kConstructors / sizeof kConstructors[0]) return nullptr;
  if (kConstructors[kind] == nullptr) {
    log_Error(UI_LOG_NO_CONSTRUCTOR, HAL_HERE(), item, kind);
    return nullptr;
  }
  return kConstructors[kind](parent, item, param, owner);
}

bool IsHomeBase(const QwWindow* w) { return w != nullptr && ui_ScreenItemOf(w) == UI_ITEM_HOME; }

bool KeyDeliverable(uint32_t code) {
  if (mmi_KeypadLockState() == 0) return true;
  return code >= 1 && code <= 12 && mmi_KeypadDigitsAllowed();
}

bool KeyHeldByScreen(uint32_t code) {
  QwWindow* focus = ui_FocusWindow();
  if (gUi.currentKind == 6) return ui_EntryKeyHeld(focus, code);
  return gUi.currentKind == 4 && code == 13 && ui_EntryKeyHeld(focus, code);
}

void KeyDown(uint32_t code, uint32_t action) {
  Qw_RootSendKeyDown(&gUi.root, ui_EventValueMake(code, action, UI_KEY_CLASS));
}

void KeyFeedback() { mmi_IndicateAccept(); }

void KeyPress(const KeyEvent& key) {
  ui_KeyRepeatStop();
  switch (key.code) {
    case 23:
      mmi_HomeRefresh(1);
      if (ui_InfoFlagGet() == 0) {
        KeyDown(23, 0);
        mmi_ApplySwitchSetting(0, key.extra, 1, mmi_CallActive() ? 0 : 1);
      }
      return;
    case 13:
    case 14:
    case 15:
    case 16: {
      const bool quiet = ui_ScreenKind(ui_FocusWindow()) == 1 && mmi_StartupNotDone();
      if (!quiet) KeyFeedback();
      KeyDown(key.code, 0);
      return;
    }
    case 28:
    case 29:
      if (key.code == 28) {
        ui_BrightnessStepUp();
      } else {
        ui_BrightnessStepDown();
      }
      ui_ScreenOpen(nullptr, 78, 0);
      KeyFeedback();
      ui_KeyRepeatFast(0);
      return;
    default:
      if (KeyDeliverable(key.code) && !KeyHeldByScreen(key.code)) {
        KeyFeedback();
        KeyDown(key.code, 0);
      }
      return;
  }
}

void KeyRelease(const KeyEvent& key) {
  if (key.code == 23) {
    mmi_ApplySwitchSetting(0, key.extra, 0, mmi_CallActive() ? 0 : 1);
    Qw_RootSendKeyUp(&gUi.root, ui_EventValueMake(23, 1, UI_KEY_CLASS));
  } else if (KeyDeliverable(key.code)) {
    Qw_RootSendKeyUp(&gUi.root, ui_EventValueMake(key.code, 1, UI_KEY_CLASS));
  } else {
    return;
  }
  gUi.lastKey = UI_KEY_LAST_NONE;
  ui_KeyRepeatStop();
}

}  // namespace

// ---- Open parameter ----

uint32_t ui_EventValueMake(uint32_t value, uint32_t kind, uint32_t cls) {
  return (value & kValueMask) | ((cls & 7u) << 25) | ((kind & 0xFu) << 28);
}
uint32_t ui_ScreenParamValue(uint32_t param) { return param & kValueMask; }
uint32_t ui_EventValueKind(uint32_t param) { return param >> 28; }
bool ui_ItemIsDynamic(uint32_t item) { return item >= UI_ITEM_DYNAMIC_FIRST && item <= UI_ITEM_DYNAMIC_LAST; }

// ---- Screen windows and records ----

QwWindow* ui_WindowCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, const ScreenDesc* desc,
                          uint32_t recordSize) {
  if (recordSize < sizeof(ScreenDesc)) recordSize = sizeof(ScreenDesc);
  auto* window = static_cast<QwWindow*>(sys_Malloc(sizeof(QwWindow)));
  *window = QwWindow{};
  auto* record = static_cast<ScreenRecord*>(sys_Calloc(1, recordSize));
  Qw_WindowCreate(parent, x, y, w, h, window);
  if (desc != nullptr) std::memcpy(record, desc, sizeof(ScreenDesc));
  window->userData = record;
  window->eventHandler = ui_ScreenEventDefault;
  return window;
}

// A screen covers its parent exactly: the window's position is relative to
// the parent, so it is (0, 0). Passing the parent's root position instead
// would shift every screen opened on a screen below the top bars down by the
// bars' height and leave the parent's top rows showing above it.
QwWindow* ui_ScreenWindowCreate(QwWindow* parent, const ScreenDesc* desc, uint32_t recordSize) {
  const QwRect r = parent != nullptr ? parent->rect : QwRect{};
  return ui_WindowCreate(parent, 0, 0, r.w, r.h, desc, recordSize);
}

void ui_ScreenWindowFree(QwWindow* window) {
  if (window == nullptr) return;
  auto* record = static_cast<ScreenRecord*>(window->userData);
  if (record != nullptr) sys_Free(record->userData);
  sys_Free(record);
  window->userData = nullptr;
  sys_Free(window);
}

int ui_ScreenEventDefault(QwEvent* event) {
  if (event->type == QW_EVENT_DESTROYED) ui_ScreenWindowFree(event->window);
  // An ordinary screen opens an arriving popup on top of itself.
  if (event->type == QW_EVENT_ENGINE) {
    if (const PopupMessage* popup = ui_PopupOf(reinterpret_cast<const TaskMessage*>(event->arg1))) {
      ui_PopupReceive(popup, event->window);
      return 1;
    }
  }
  return 0;
}

QwWindow* ui_ScreenPlainCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof desc);
  ui_ScreenSetDrawHandler(w, [](QwGc* gc) { ui_GcClearWindow(gc); });
  w->focusable = 1;
  return w;
}

void ui_ScreenDescInit(ScreenDesc* desc, uint32_t value, uint32_t owner) {
  if (!ui_ScreenTableReady()) SYS_FATAL(value, owner);
  *desc = ScreenDesc{};
  desc->owner = owner;
  desc->value = value;
  desc->font0 = ui_FontGet(0);
  desc->font1 = ui_FontGet(1);
  desc->selection = -1;
}

void ui_ScreenDescFromItem(ScreenDesc* desc, uint32_t item) {
  if (item == 0 || ui_ItemIsDynamic(item) || item >= UI_ITEMS) {
    log_Error(UI_LOG_DESC_ITEM, HAL_HERE(), item, 0);
    return;
  }
  const ScreenItem* row = ui_ScreenItemRow(item);
  desc->item = item;
  desc->kind = row->kind;
  desc->rowFlag = row->rowFlag;
  desc->rowValue = row->rowValue;
  desc->tmpl = row->tmpl;
  ui_ItemLabel1(desc, item);
  ui_ItemLabel2(desc, item);
  ui_ItemTitleFill(desc, item);
}

ScreenRecord* ui_ScreenRecord(const QwWindow* screen) {
  return screen != nullptr ? static_cast<ScreenRecord*>(screen->userData) : nullptr;
}
uint32_t ui_ScreenKind(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr ? r->kind : 0;
}
uint32_t ui_ScreenItemOf(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr ? r->item : 0;
}
uint32_t ui_ScreenValue(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr ? r->value : 0;
}
void* ui_ScreenUserData(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr ? r->userData : nullptr;
}
void* ui_ScreenTakeUserData(QwWindow* screen) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr) return nullptr;
  void* data = r->userData;
  r->userData = nullptr;
  return data;
}
void ui_ScreenSetUserData(QwWindow* screen, void* data) {
  ScreenRecord* r = RecordOrFatal(screen);
  if (r->userData != data) sys_Free(r->userData);
  r->userData = data;
}

void ui_ScreenSetHandler(QwWindow* screen, UiScreenHandler fn) { RecordOrFatal(screen)->handler = fn; }
void ui_ScreenSetLabel1(QwWindow* screen, uint32_t labelId) { ui_LabelTextGet(labelId, &RecordOrFatal(screen)->label1); }
void ui_ScreenSetLabel2(QwWindow* screen, uint32_t labelId) { ui_LabelTextGet(labelId, &RecordOrFatal(screen)->label2); }
void ui_ScreenSetTitleId(QwWindow* screen, uint32_t titleId) {
  ui_TitleTextGet(titleId, RecordOrFatal(screen)->title, UI_TITLE_SIZE);
}
void ui_ScreenSetTitleText(QwWindow* screen, uint32_t textId) {
  ui_TextGet(textId, RecordOrFatal(screen)->title, UI_TITLE_SIZE);
}
void ui_ScreenSetTitleItem(QwWindow* screen, uint32_t item) {
  ui_ItemTitle(item, RecordOrFatal(screen)->title, UI_TITLE_SIZE);
}
void ui_ScreenSetRowValue(QwWindow* screen, uint32_t value) { RecordOrFatal(screen)->rowValue = value; }
void ui_ScreenMarkStarted(QwWindow* screen) { RecordOrFatal(screen)->started = 1; }

namespace {
bool LabelShown(const UiLabel& label) {
  if (label.text[0] == '\0') return false;
  char none[UI_LABEL_CHARS + 1];
  ui_LabelTextNone(none, sizeof none);
  return std::strncmp(label.text, none, UI_LABEL_CHARS) != 0;
}
}  // namespace

bool ui_ScreenLabel1Set(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr && LabelShown(r->label1);
}
bool ui_ScreenLabel2Set(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr && LabelShown(r->label2);
}

void ui_ScreenSetDrawHandler(QwWindow* screen, QwDrawHandler fn) {
  if (screen == nullptr) return;
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (fn == nullptr || r == nullptr) {
    log_Error(UI_LOG_DRAW_NULL, HAL_HERE(), r != nullptr ? r->item : 0, 0);
    if (r == nullptr) screen->drawHandler = fn;
    return;
  }
  r->draw = fn;
  screen->drawHandler = MarkDirty;
}

void ui_ScreenSetDrawFn(QwWindow* screen, QwDrawHandler fn, QwEventHandler events) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  ui_ScreenSetDrawHandler(screen, r != nullptr && r->draw != nullptr ? r->draw : fn);
  if (screen != nullptr) screen->eventHandler = events;
}

void ui_GcClearWindow(const QwGc* gc) {
  if (gc == nullptr || gc->window == nullptr) return;
  Qw_GcFillRect(gc, 0, 0, gc->window->rect.w, gc->window->rect.h);
}

// ---- Opening and closing ----

QwWindow* ui_ScreenOpenItem(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, uint16_t node) {
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) return nullptr;
  if (item == kItemAlias217) item = kItemAlias222;
  if (item == kItemChannelMenu && !mmi_CallActive() && !mmi_Item428Blocked()) ui_ChannelRequestEnd(0);
  QwWindow* screen = nullptr;
  if (ui_ItemIsDynamic(item)) {
    if (node == 0) node = ui_MenuEntryForItem(item);
    if (node == 0) return nullptr;
    screen = ui_MenuScreenCreate(parent, item, param, owner, node);
  } else if (item >= UI_ITEMS) {
    return nullptr;
  } else if (!ui_ItemHook(parent, item, param, owner, &screen)) {
    screen = ConstructByKind(parent, item, ui_ScreenItemRow(item)->kind, param, owner);
  }
  if (screen != nullptr) ui_ScreenMapRaise(screen);
  return screen;
}

QwWindow* ui_ScreenOpen(QwWindow* parent, uint32_t item, uint32_t param) {
  return ui_ScreenOpenItem(parent, item, param, sys_LocalNodeId(), 0);
}

QwWindow* ui_ScreenOpenFor(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ScreenOpenItem(parent, item, param, owner, 0);
}

QwWindow* ui_ScreenOpenFromRequest(const ScreenOpenRequest* request) {
  if (request == nullptr) return nullptr;
  QwWindow* s = ui_ScreenOpen(ui_TopScreen(), request->item, request->param);
  if (s != nullptr && ui_ScreenRecord(s) != nullptr) {
    ui_ScreenSetUserData(s, request->userData);
  } else {
    sys_Free(request->userData);
  }
  return s;
}

uint32_t ui_ScreenClose(QwWindow* screen) {
  if (screen == nullptr || screen->parent == nullptr) {
    log_Error(UI_LOG_SCREEN_CLOSE, HAL_HERE(), 0, 0);
    return 0;
  }
  QwWindow* parent = screen->parent;
  if (ui_ItemIsDynamic(ui_ScreenItemOf(parent))) {
    if (ListScreenState* menu = ui_ListScreenStateOf(parent)) {
      ui_MenuChildListBuild(menu, menu->menuNode);
      ui_MenuRowsRefresh(menu, menu->visibleRows);
    }
  }
  ui_ScreenRaise(parent);
  Qw_WindowDestroy(screen);
  return 0;
}

bool ui_ScreenCloseLevels(QwWindow* screen, uint32_t levels) {
  if (levels == 0 || screen == nullptr || screen->parent == nullptr || IsHomeBase(screen)) return false;
  QwWindow* s = screen;
  for (uint32_t climbed = 0;; climbed++) {
    if (climbed + 1 >= levels || s->parent == nullptr || IsHomeBase(s->parent) || s->parent == gUi.home) {
      ui_ScreenClose(s);
      return true;
    }
    s = s->parent;
  }
}

bool ui_ItemHook(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, QwWindow** result) {
  if (item >= UI_ITEMS) return false;
  const UiScreenCtor hook = ui_ScreenItemRow(item)->hook;
  if (hook == nullptr) return false;
  QwWindow* s = hook(parent, item, param, owner);
  if (result != nullptr) *result = s;
  return true;
}

// ---- Stack and focus ----

QwWindow* ui_FocusWindow() { return gUi.root.focus; }

QwWindow* ui_TopScreen() {
  QwWindow* f = ui_FocusWindow();
  return f != nullptr ? f : gUi.home;
}

uint32_t ui_TopScreenItem() { return ui_ScreenItemOf(ui_TopScreen()); }
bool ui_ScreenHasFocus(const QwWindow* screen) { return screen != nullptr && ui_FocusWindow() == screen; }

QwWindow* ui_ScreenFindDepth(uint32_t item, uint32_t* depth) {
  uint32_t n = 0;
  for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent, n++) {
    if (ui_ScreenRecord(w) != nullptr && ui_ScreenItemOf(w) == item) {
      if (depth != nullptr) *depth = n;
      return w;
    }
  }
  if (depth != nullptr) *depth = n;
  return nullptr;
}

bool ui_ScreenFindById(uint32_t item) { return ui_ScreenFindDepth(item, nullptr) != nullptr; }

void ui_ScreenStackForEach(void* data, UiStackFn fn) {
  QwWindow* top = ui_TopScreen();
  for (QwWindow* w = top; w != nullptr; w = w->parent) {
    if (fn(data, w, w == top) != 0) return;
  }
}

QwWindow* ui_ScreenBelowItem(QwWindow* screen, uint32_t itemA, uint32_t itemB) {
  for (QwWindow* w = screen; w != nullptr && w->parent != nullptr; w = w->parent) {
    if (IsHomeBase(w)) return nullptr;
    const uint32_t item = ui_ScreenItemOf(w->parent);
    if (ui_ScreenRecord(w->parent) != nullptr && (item == itemA || item == itemB)) return w;
  }
  return screen;
}

bool ui_ScreenStackHasItem(uint32_t itemA, uint32_t itemB) {
  for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent) {
    const ScreenRecord* r = ui_ScreenRecord(w);
    if (r == nullptr) continue;
    if (r->item == UI_ITEM_HOME) return false;
    if (ui_ItemIsDynamic(r->item)) {
      const auto node = static_cast<uint16_t>(r->tmpl.words[0] & 0xFFFF);
      if (node == ui_MenuRecordForItem(itemA) || node == ui_MenuRecordForItem(itemB)) return true;
    } else if (r->item == itemA || r->item == itemB) {
      return true;
    }
  }
  return false;
}

void ui_ScreenMap(QwWindow* screen, QwWindow* child) {
  if (screen == nullptr) return;
  Qw_WindowMap(screen);
  if (child != nullptr) Qw_WindowMap(child);
  screen->focusable = 1;
}

void ui_ScreenRaise(QwWindow* screen) {
  if (screen == nullptr || ui_ScreenHasFocus(screen)) return;
  Qw_WindowSetFocus(screen);
  gUi.currentKind = ui_ScreenKind(screen);
}

void ui_ScreenMapRaise(QwWindow* screen) {
  if (screen == nullptr) return;
  Qw_WindowMap(screen);
  if (screen->focusable != 0) ui_ScreenRaise(screen);
}

uint32_t ui_CurrentScreenKind() { return gUi.currentKind; }

void ui_StatusAndOverlayHide() {
  if (QwWindow* s = ui_StatusBarWindow()) Qw_WindowUnmap(s);
  ui_TitleBarUnmap();
}

QwWindow* ui_HomeWindow() { return gUi.home; }
QwWindow* ui_BaseScreen() { return gUi.base; }

// ---- Redraw ----

void ui_WindowInvalidate(QwWindow* window) {
  if (window != nullptr) Qw_WindowRedraw(window);
}

void ui_ScreenRedrawPass(QwWindow* window, bool all) {
  if (window == nullptr) return;
  ScreenRecord* r = ui_ScreenRecord(window);
  if (r != nullptr && (all || r->dirty != 0)) {
    if (r->draw == nullptr) {
      log_Error(UI_LOG_NO_DRAW, HAL_HERE(), r->item, 0);
      return;
    }
    window->drawHandler = r->draw;
    if (!all) r->dirty = 0;
    ui_WindowInvalidate(window);
    window->drawHandler = MarkDirty;
  }
  for (QwWindow* c = window->firstChild; c != nullptr;) {
    QwWindow* next = c->nextSibling;
    ui_ScreenRedrawPass(c, all);
    c = next;
  }
}

// ---- Home return and delivery ----

void ui_HomeReturnSchedule() {
  g_notices->homeReturn();
  if (gUi.homeReturnPending) return;
  gUi.homeReturnPending = true;
  sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { ui_HomeReturnFlush(); });
}

void ui_HomeReturnFlush() {
  if (!gUi.homeReturnPending) return;
  gUi.homeReturnPending = false;
  if (gUi.base != nullptr) Qw_WindowSendMessage(gUi.base, 1, 1);
  gUi.currentKind = 1;
}

void ui_EventDeliver(const TaskMessage* m) {
  if (m == nullptr) return;
  g_notices->deliver(m);
  if (!gUi.up) {
    if (mmi_EngineMode() != MMI_MODE_HALT && m->id != kMsgNone) log_Error(UI_LOG_UI_DOWN, HAL_HERE(), m->id, 0);
    return;
  }
  ui_HomeReturnFlush();
  Qw_RootSendEngineMessage(&gUi.root, m);
}

void ui_EventDeliverId(uint32_t value) {
  alignas(TaskMessage) uint8_t bytes[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(bytes);
  m->size = sizeof bytes;
  m->id = static_cast<uint16_t>(value);
  sys_PutBe32(bytes + 8, value);
  ui_EventDeliver(m);
}

void ui_KeyEventHandle(const KeyEvent& key) {
  // Which keys are down, whatever has the focus.
  if (key.code < 32 && key.action <= 1) {
    const uint32_t bit = 1u << key.code;
    gUi.heldKeys = key.action == 0 ? gUi.heldKeys | bit : gUi.heldKeys & ~bit;
  }
  ui_HomeReturnFlush();
  if (ui_FocusWindow() == nullptr) {
    log_Error(UI_LOG_NO_FOCUS, HAL_HERE(), key.code, key.action);
    return;
  }
  gUi.lastKey = key.code;
  gUi.lastSource = key.position;
  switch (key.action) {
    case 0:
      KeyPress(key);
      ui_KeyRepeatKey(ui_FocusWindow(), key.code);
      return;
    case 1:
      KeyRelease(key);
      return;
    case 2:
    case 3:
      if (mmi_KeypadLockState() != 0) return;
      if (key.action == 3 && mmi_KeyIsLockKey(key.code) && mmi_EngineMode() != MMI_MODE_ACCESS_CODE) {
        (void)mmi_KeyAllowed(key.code, key.action, key.extra);
      }
      if (!KeyHeldByScreen(key.code)) return;
      if (key.action == 3) KeyFeedback();
      KeyDown(key.code, key.action);
      return;
    default:
      return;
  }
}

uint32_t mmi_LastKeyCode() { return gUi.lastKey; }
bool mmi_KeyHeld(uint32_t key) {
  constexpr uint32_t kGroup = ((1u << 28) - 1) & ~((1u << 17) - 1);  // keys 17..27
  if (key >= 17 && key <= 27) return (gUi.heldKeys & kGroup) != 0;
  return key < 32 && (gUi.heldKeys & 1u << key) != 0;
}
uint8_t mmi_LastKeySource() { return gUi.lastSource; }
bool ui_KeyGuardActive() { return gUi.keyGuard; }

QwWindow* ui_HomeBroadcastRefresh() {
  if (gUi.home == nullptr) {
    log_Error(UI_LOG_NO_HOME, HAL_HERE(), 0, 0);
    return nullptr;
  }
  Qw_WindowBroadcastRefresh(gUi.home);
  return gUi.home;
}

// ---- Refresh cycle ----

void ui_DisplayRefresh(bool full) {
  if (!gUi.displayActive) {
    if (full) PostRefreshDone(UI_REFRESH_INACTIVE);
    return;
  }
  if (full) {
    ui_TextCaptureStart();
    if (gUi.base == nullptr) {
      PostRefreshDone(UI_REFRESH_NO_BASE);
      return;
    }
    QwWindow* top = ui_TopScreen();
    if (ui_ScreenRecord(top) == nullptr) {
      PostRefreshDone(UI_REFRESH_NO_RECORD);
      return;
    }
    ui_ScreenRedrawPass(top, true);
    ui_StatusBarRedrawHook();
    ui_TitleBarRestoreDraw();
    ui_OverlayRestoreDraw();
    sys_RunWhenIdle(FrameSendCall, nullptr);
    PostRefreshDone(UI_REFRESH_DONE);
    return;
  }
  ui_TextCaptureStop();
  if (gUi.updateCount == 0) {
    gUi.updateRequested = false;
    return;
  }
  ui_ScreenRedrawPass(gUi.home, false);
  QwWindow* focus = ui_FocusWindow();
  const bool taken = mmi_RemoteUpdateStart(focus);
  ui_StatusBarRedrawHook();
  ui_TitleBarRestoreDraw();
  ui_OverlayRestoreDraw();
  sys_RunWhenIdle(FrameSendCall, nullptr);
  gUi.updateCount = 0;
  if (taken) mmi_RemoteUpdateEnd(focus);
}

void ui_DisplayActivateFull(bool full) {
  gUi.displayActive = true;
  ui_DisplayRefresh(full);
}
void ui_DisplayActivate() { ui_DisplayActivateFull(true); }

void ui_DisplayDeactivate() {
  ui_DisplayRefresh(false);
  gUi.displayActive = false;
}

bool ui_DisplayActive() { return gUi.displayActive; }
bool ui_DisplayUpdateRequested() { return gUi.updateRequested; }

// ---- Start and stop ----

namespace {

// Frees the screens and their timers when the UI is up; the display stays
// as it is.
void TearDown() {
  if (gUi.up) {
    ui_StatusBlinkStop();
    if (gUi.base != nullptr) Qw_WindowDestroy(gUi.base);
    gUi.base = nullptr;
    // A root the window system no longer holds (started afresh under it)
    // has nothing left to destroy.
    if (gUi.root.window.root == &gUi.root) Qw_RootDestroy(&gUi.root);
    gUi.home = nullptr;
    ui_KeyRepeatDelete();
    ui_InactivityTimerDelete();
    if (gUi.guardTimer != nullptr) sys_TimerDelete(&gUi.guardTimer);
    gUi.keyGuard = false;
  }
  gUi.up = false;
}

}  // namespace

bool ui_Start(uint32_t variant) {
  // A start while the screens are up (an engine mode entered again) builds
  // them afresh: the window system's start on a live tree never returns.
  if (variant != UI_START_CHOOSE_ONLY) TearDown();
  gUi.variant = variant;
  gUi.driver.updateArea = UpdateAreaCount;
  gUi.driver.start = StartOpFor(variant);
  if (variant == UI_START_CHOOSE_ONLY) return true;
  ui_ScreenTableBuild(FormFor(variant));
  const uint32_t width = ui_DisplayWidth();
  const uint32_t height = ui_DisplayHeight();
  if (width == 0 || height == 0) log_Error(UI_LOG_SCREEN_GEOMETRY, HAL_HERE(), width, height);
  for (uint32_t attempt = 1;; attempt++) {
    ui_KeyRepeatStart();
    ui_InactivityTimerInit();
    gUi.item2Setting = db_IsInstanceOpen(2) ? db_ReadField(nullptr, UI_FIELD_ITEM2_SETTING, 0, 0, 32, 0, 0) : 0;
    ui_DisplaySettingsLoad();
    Qw_Init();
    gUi.root = QwRoot{};
    gUi.root.body = ui_DisplaySetup(width, height, ui_DisplayPixelAspect());
    ui_DrawOpsFill(&gUi.driver.ops);
    Qw_RootInit(static_cast<int16_t>(width), static_cast<int16_t>(height), &gUi.driver, &gUi.root);
    if (Qw_RootStart(&gUi.root) != 0) break;
    // A screen could not be built: drop what was opened and try again, at
    // most UI_START_ATTEMPTS times, and only on a whole region pool.
    Qw_RootDestroy(&gUi.root);
    gUi.home = gUi.base = nullptr;
    log_Error(UI_LOG_START_FAILED, HAL_HERE(), attempt, variant);
    log_Error(UI_LOG_START_FAILED, HAL_HERE(), attempt, variant);
    const int32_t free = Qw_RegionFreeCount();
    if (free != QW_REGION_NODES) log_Error(UI_LOG_START_POOL, HAL_HERE(), static_cast<uint32_t>(free), 0);
    if (attempt >= UI_START_ATTEMPTS || free != QW_REGION_NODES) {
      log_Error(UI_LOG_START_GIVEN_UP, HAL_HERE(), variant, 0);
      ui_KeyRepeatDelete();
      ui_InactivityTimerDelete();
      if (gUi.guardTimer != nullptr) sys_TimerDelete(&gUi.guardTimer);
      gUi.keyGuard = false;
      gUi.up = false;
      gUi.updateCount = 0;  // nothing of the attempts is left to send
      return false;
    }
  }
  Qw_RootRedraw(&gUi.root);
  gUi.up = true;
  return true;
}

void ui_Stop(uint32_t) {
  TearDown();
  mmi_DisplayOffNow();
}

bool ui_IsUp() { return gUi.up; }

void ui_BaseScreenOpen143(uint32_t param) {
  if (!gUi.up) ui_Start(UI_START_ROOT_ONLY);
  if (gUi.home == nullptr) return;
  if (gUi.base != nullptr) Qw_WindowDestroy(gUi.base);
  gUi.base = ui_ScreenOpen(gUi.home, kItemBase143, param);
}

void ui_StatusBarReopen() {
  ui_StatusBarPrepare();
  if (gUi.home != nullptr) OpenOnHome(UI_ITEM_STATUS_BAR);
}

// ---- Engine events ----

void mmi_PostEvent8059() { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_SCREEN_REFRESH, 0); }

void mmi_PostEngineEvent(uint32_t a, uint8_t b) {
  auto* m = static_cast<TaskMessage*>(sys_Calloc(1, UI_EVENT_ENGINE2_SIZE));
  m->size = UI_EVENT_ENGINE2_SIZE;
  auto* p = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(p + UI_EVENT_ENGINE2_AT_ITEM, a);
  p[UI_EVENT_ENGINE2_AT_RESULT] = b;
  sys_SendMessage(TASK_UIMMI_ENGINE, UI_EVENT_ENGINE2, m);
}

void mmi_PostEngineEvent3(uint32_t a, uint32_t b, uint32_t c) {
  auto* m = static_cast<TaskMessage*>(sys_Calloc(1, UI_EVENT_ENGINE3_SIZE));
  m->size = UI_EVENT_ENGINE3_SIZE;
  auto* p = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(p + 8, a);
  sys_PutBe32(p + 12, b);
  sys_PutBe32(p + 16, c);
  sys_SendMessage(TASK_UIMMI_ENGINE, UI_EVENT_ENGINE3, m);
}

void mmi_PostEngineEvent2(uint32_t a, uint32_t b) { mmi_PostEngineEvent3(a, b, 0); }

// ---- Inactivity timer ----

void ui_InactivityTimerInit() {
  const uint32_t seconds =
      db_IsInstanceOpen(2) ? db_ReadField(nullptr, UI_FIELD_INACTIVITY, 0, 0, 32, 0, 0) : UI_INACTIVITY_CLOSED_S;
  gUi.inactivityMs = seconds * 1000;
  if (gUi.inactivity == nullptr) gUi.inactivity = sys_TimerCreateFn(InactivityFired);
}

void ui_InactivityTimerStart(uint32_t mode) {
  if (gUi.inactivity == nullptr) return;
  uint32_t ms = kInactivityLongMs;
  if (mode == 0) {
    ms = gUi.inactivityMs;
    if (ms == 0) return;
  } else if (mode == 1) {
    ms = kInactivityShortMs;
  } else if (mode == 2) {
    ms = kInactivityMediumMs;
  }
  sys_TimerStart(gUi.inactivity, ms);
}

void ui_InactivityTimerStop() {
  if (gUi.inactivity != nullptr) sys_TimerStop(gUi.inactivity);
}

void ui_InactivityTimerDelete() {
  if (gUi.inactivity != nullptr) sys_TimerDelete(&gUi.inactivity);
}

uint32_t ui_InactivityTimerPeriod() { return gUi.inactivityMs; }

bool ui_ScreenFeatureFlag() {
  if (!db_IsInstanceOpen(2)) SYS_FATAL(UI_FIELD_SCREEN_FEATURE, 0);
  return db_ReadField(nullptr, UI_FIELD_SCREEN_FEATURE, 0, 0, 1, 0, 0) != 0;
}

uint32_t ui_Item2Setting() { return gUi.item2Setting; }

// ---- Other ----

bool ui_TextHasNoLetters(const char* text) {
  if (text == nullptr) return true;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) {
    if (*p < 0x20 || *p > 0xBE) return false;
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) return false;
  }
  return true;
}

bool ui_ItemIsNot266(uint32_t item) { return item != 266; }

void ui_GcDrawTextCaptured(const QwGc* gc, int32_t x, int32_t y, const char* text) {
  Qw_GcDrawText(gc, x, y, text);
  if (gc == nullptr || text == nullptr) return;
  const int32_t dx = gc->originX + x;
  const int32_t dy = gc->originY + y;
  g_notices->text(gc, dx, dy, text);
  const bool capturing = ui_TextCaptureActive() && !ui_TextCaptureFull();
  if (!capturing && !mmi_RemoteUpdateOpen()) return;
  if (text[0] == '\0' || (text[0] == ' ' && text[1] == '\0')) return;
  const uint32_t fontId = ui_LayoutFontId(gc->font, Qw_WindowBody(gc->window));
  const bool iconFont = fontId >= 10 && fontId <= 12;
  if (iconFont && text[1] == '\0' && text[0] != '/') {
    mmi_RemoteTextPosition(gc->window, fontId, dx, dy);
  } else {
    mmi_RemoteText(gc->window, text, dx, dy);
  }
  if (capturing) ui_TextCaptureCount();
}

bool ui_ScreenLayoutRows(const QwGc* gc, bool withDescent, int16_t top, int16_t gap, uint32_t count, int16_t* ys) {
  if (!io_DisplayReady() || gc == nullptr || gc->window == nullptr || ys == nullptr) return false;
  if (count == 0) {
    log_Error(UI_LOG_ROW_COUNT, HAL_HERE(), 0, 0);
    return false;
  }
  const QwWindow* w = gc->window;
  const uint32_t fontId = ui_LayoutFontId(gc->font, Qw_WindowBody(w));
  // ui_FontHeight is the font's first metric, the rows above the baseline.
  const auto ascent = static_cast<int32_t>(ui_FontHeight(w, fontId));
  const int32_t h = ascent + (withDescent ? static_cast<int32_t>(ui_FontDescent(w, fontId)) : 0);
  const int32_t s = ui_LayoutRowValue1(w);
  const int32_t e = ui_LayoutRowValue2(w);
  const uint32_t a = ui_LayoutTableValue2(w);
  const auto n = static_cast<int32_t>(count);
  const int32_t block = e + s * (n - 1) + (gap + h) * n;
  int32_t y = top + ((w->rect.h - top) - block) / 2 + ascent;
  if (a == 2) y += e;
  if (a == 1) y += e / 2;
  std::memset(ys, 0, count * sizeof(int16_t));
  for (int32_t i = 0; i < n; i++) ys[i] = static_cast<int16_t>(y + i * (gap + s + h));
  return true;
}

uint32_t ui_LayoutRowCount(const QwWindow* window, uint32_t fontId, int16_t top, int16_t gap, uint32_t* align) {
  if (window == nullptr || Qw_WindowBody(window) == nullptr) return 1;
  const uint32_t a = ui_LayoutTableValue2(window);
  if (align != nullptr) *align = a;
  if (!io_DisplayReady()) return 1;
  const int32_t s = ui_LayoutRowValue1(window);
  const int32_t e = ui_LayoutRowValue2(window);
  const int32_t line = ui_FontLineHeight(window, fontId);
  int32_t room = window->rect.h - top;
  if (a == 3) room -= e;
  if (a == 0 || a == 1) room -= e / 2;
  int32_t need = gap + line;
  if (a == 2) need += e;
  if (a == 0 || a == 1) need += e / 2;
  uint32_t rows = 0;
  while (rows < UI_LAYOUT_MAX_ROWS && need <= room) {
    rows++;
    need += gap + line + s;
  }
  return rows;
}

// ---- Tests and the board's text listing ----

const UiScreenNotices* ui_ScreenNoticesOwn() { return &kOwnNotices; }

const UiScreenNotices* ui_ScreenNoticesTestSet(const UiScreenNotices* notices) {
  return sys_HookSet(g_notices, notices, &kOwnNotices);
}

void ui_ScreensBootReset() {
  gUi = UiScreensState{};
  ui_BarsBootReset();
  ui_StatusBarBootReset();
  ui_HomeBootReset();
  ui_NoticesBootReset();
  ui_EntryBootReset();
  ui_TextEditBootReset();
  ui_TextViewBootReset();
  ui_MessageComposeBootReset();
  ui_KeyRepeatBootReset();
  ui_HomeListReset();
  ui_CallResultsBootReset();
  ui_MenuScreensBootReset();
  ui_ScreenHelpersBootReset();
  ui_PopupsBootReset();
  ui_NodeListBootReset();
}

namespace {
void RedrawAll(QwWindow* w) {
  if (w == nullptr || w->mapped == 0) return;
  ScreenRecord* r = ui_ScreenRecord(w);
  if (r != nullptr && r->draw != nullptr) {
    const QwDrawHandler marker = w->drawHandler;
    w->drawHandler = r->draw;
    _WindowCreateGC(w, nullptr, false);
    w->drawHandler = marker;
  }
  for (QwWindow* c = w->firstChild; c != nullptr; c = c->nextSibling) RedrawAll(c);
}
}  // namespace

bool ui_ScreensRedrawTexts(void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text)) {
  if (!gUi.up || gUi.home == nullptr) return false;
  static UiScreenNotices pass;
  const UiScreenNotices* saved = g_notices;
  pass = {saved->deliver, saved->homeReturn, text != nullptr ? text : NoText};
  g_notices = &pass;
  RedrawAll(gUi.home);
  g_notices = saved;
  return true;
}

void ui_ScreensTestSetHome(QwWindow* home) { gUi.home = home; }
void ui_ScreensTestSetUp(bool up) { gUi.up = up; }

QwRoot* ui_ScreensRoot() { return &gUi.root; }
uint32_t ui_ScreensUpdateCount() { return gUi.updateCount; }
