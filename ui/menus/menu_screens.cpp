#include "ui/menus/menu_screens.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/framework/bars.h"
#include "ui/framework/screen_items.h"
#include "ui/lists/key_repeat.h"
#include "ui/lists/node_list.h"
#include "ui/menus/setting_choices.h"
#include "ui/window_system/qw_draw.h"

// The screen item a menu node opens, by the node's function index. Index 0
// opens nothing; 150 indexes are folders (418), 19 are free (407). Indexes
// 1..5, 8..10, 12..14, 33, 75, 107 and 161 are the radio's fixed functions.
// Every other concrete entry names one screen item of the item table (each
// row below lists its items in index order):
//   6 display flip (403), 7 display mode (404), 11 list entry (11), 15 the
//   special channel display (272), 16 and 17 the position dialogs (74, 75),
//   18 head switch (304), 19 (132); 20..43 the option and network items
//   whose collapse depth is fixed (186 .. 246, 377, 378) and the lists 385
//   and 264; 44..158 the other choice lists, list screens, entry screens,
//   clock screens and hooked items of the item table in ascending item
//   order, but 137 the brightness dialog 78 (in the place of choice list
//   223, which no menu offers) and 156 the zone list screen 382. 159..308 (but 161) and 178 are
//   folders (178: always shown), and
//   309..327 are free.
constexpr uint32_t MENU_FUNCTION_TABLE[UI_MENU_FUNCTIONS] = {
      0, 418,  65,  33,  38,  39, 403, 404,  // 0..7
     68,  69,   7,  11,   2,  40, 419, 272,  // 8..15
     74,  75, 304, 132, 186, 189, 191, 192,  // 16..23
    193, 195, 212, 213, 215, 216, 218, 219,  // 24..31
    230, 420, 235, 242, 243, 244, 245, 246,  // 32..39
    377, 378, 385, 264,   3,   4,   8,   9,  // 40..47
     12,  13,  14,  15,  16,  17,  18,  19,  // 48..55
     20,  22,  23,  25,  26,  27,  28,  30,  // 56..63
     31,  32,  34,  35,  36,  37,  41,  42,  // 64..71
     43,  44,  45, 265,  46,  47,  48,  50,  // 72..79
     51,  55,  56,  61,  62,  63,  64,  66,  // 80..87
     67,  70,  76,  77,  83,  85, 119, 129,  // 88..95
    130, 131, 133, 134, 135, 153, 156, 157,  // 96..103
    158, 159, 160, 428, 161, 162, 163, 164,  // 104..111
    165, 166, 167, 168, 169, 170, 171, 172,  // 112..119
    173, 174, 175, 177, 178, 179, 180, 181,  // 120..127
    182, 184, 185, 196, 197, 207, 209, 210,  // 128..135
    211,  78, 226, 240, 266, 278, 281, 284,  // 136..143
    285, 286, 288, 289, 291, 292, 293, 294,  // 144..151
    306, 307, 308, 309, 382, 311, 312, 418,  // 152..159
    418, 265, 418, 418, 418, 418, 418, 418,  // 160..167
    418, 418, 418, 418, 418, 418, 418, 418,  // 168..175
    418, 418, 418, 418, 418, 418, 418, 418,  // 176..183
    418, 418, 418, 418, 418, 418, 418, 418,  // 184..191
    418, 418, 418, 418, 418, 418, 418, 418,  // 192..199
    418, 418, 418, 418, 418, 418, 418, 418,  // 200..207
    418, 418, 418, 418, 418, 418, 418, 418,  // 208..215
    418, 418, 418, 418, 418, 418, 418, 418,  // 216..223
    418, 418, 418, 418, 418, 418, 418, 418,  // 224..231
    418, 418, 418, 418, 418, 418, 418, 418,  // 232..239
    418, 418, 418, 418, 418, 418, 418, 418,  // 240..247
    418, 418, 418, 418, 418, 418, 418, 418,  // 248..255
    418, 418, 418, 418, 418, 418, 418, 418,  // 256..263
    418, 418, 418, 418, 418, 418, 418, 418,  // 264..271
    418, 418, 418, 418, 418, 418, 418, 418,  // 272..279
    418, 418, 418, 418, 418, 418, 418, 418,  // 280..287
    418, 418, 418, 418, 418, 418, 418, 418,  // 288..295
    418, 418, 418, 418, 418, 418, 418, 418,  // 296..303
    418, 418, 418, 418, 418, 407, 407, 407,  // 304..311
    407, 407, 407, 407, 407, 407, 407, 407,  // 312..319
    407, 407, 407, 407, 407, 407, 407, 407,  // 320..327
};

namespace {

constexpr uint32_t CountOf(uint32_t item) {
  uint32_t n = 0;
  for (uint32_t v : MENU_FUNCTION_TABLE) n += v == item ? 1 : 0;
  return n;
}
static_assert(MENU_FUNCTION_TABLE[0] == 0, "function index 0 opens nothing");
static_assert(CountOf(UI_ITEM_FOLDER) == 150, "150 folder entries");
static_assert(CountOf(UI_ITEM_FREE) == 19, "19 free entries");
static_assert(MENU_FUNCTION_TABLE[1] == 418 && MENU_FUNCTION_TABLE[2] == 65 && MENU_FUNCTION_TABLE[3] == 33 &&
                  MENU_FUNCTION_TABLE[4] == 38 && MENU_FUNCTION_TABLE[5] == 39 && MENU_FUNCTION_TABLE[8] == 68 &&
                  MENU_FUNCTION_TABLE[9] == 69 && MENU_FUNCTION_TABLE[10] == 7 && MENU_FUNCTION_TABLE[12] == 2 &&
                  MENU_FUNCTION_TABLE[13] == 40 && MENU_FUNCTION_TABLE[14] == 419 && MENU_FUNCTION_TABLE[33] == 420 &&
                  MENU_FUNCTION_TABLE[75] == 265 && MENU_FUNCTION_TABLE[107] == 428 &&
                  MENU_FUNCTION_TABLE[161] == 265,
              "the fixed functions");

constexpr uint32_t kFunctionAlwaysShown = 178;
constexpr uint32_t kFunctionNodeList = 211;
constexpr uint32_t kFunctionSpecialA = 147;
constexpr uint32_t kFunctionSpecialB = 148;
constexpr uint32_t kItemListEntry = 11;
constexpr uint32_t kItemListEntryOpens = 125;
constexpr uint32_t kItemSpecialChannel = 272;
constexpr uint32_t kItemPositionA = 74;
constexpr uint32_t kItemPositionB = 75;
constexpr uint32_t kItemHeadSwitch = 304;
constexpr uint32_t kItemQuiet = 132;
constexpr uint32_t kItemShortDelay = 265;
constexpr uint32_t kItemNoTitle = 266;
constexpr uint32_t kItemShortcutDigits = 135;
constexpr uint32_t kTextNoSpecialChannel = 446;
constexpr uint32_t kTextNoNotice = 520;
constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelSelect = 22;
constexpr uint32_t kContainStack = 32;
constexpr uint32_t kMenuDepthMax = 16;
constexpr uint32_t kUnprogrammed = 0xFFFF;

struct MenuIndex {
  bool built;
  uint32_t itemToIndex[UI_ITEMS];
  uint16_t indexToNode[UI_MENU_FUNCTIONS];
};

struct MenuState {
  MenuIndex index;
  uint32_t lastListKey = UI_LIST_LAST_KEY_NONE;
};
MenuState g;

// A walk over the tree: every node visited costs one step of a budget of
// the table's record count; a tree visits each node once, so running out
// means a cycle in the codeplug links.
struct Walk {
  uint32_t left;
  bool breached;
};

uint32_t NodeRecords() { return db_IsInstanceOpen(2) ? db_GetRecordCount(nullptr, UI_FIELD_MENU_FUNCTION) : 0; }

Walk NewWalk() { return Walk{NodeRecords(), false}; }

bool Step(Walk* w, uint16_t node) {
  if (w->breached) return false;
  if (w->left == 0) {
    w->breached = true;
    log_Error(UI_LOG_MENU_WALK, HAL_HERE(), node, NodeRecords());
    return false;
  }
  w->left--;
  return true;
}

// A field of a menu record; 0 for a record beyond its table (a link the
// codeplug got wrong) and while the settings instance is not open (no
// menu then).
uint16_t Field(uint32_t field, uint16_t record) {
  if (!db_IsInstanceOpen(2) || record >= db_GetRecordCount(nullptr, field)) return 0;
  return static_cast<uint16_t>(db_ReadField(nullptr, field, record, 0, 16, 0, 0));
}

bool IsFolderItem(uint32_t item) { return item >= UI_ITEM_DYNAMIC_FIRST && item <= UI_ITEM_DYNAMIC_LAST; }

int32_t Visible(uint16_t node, uint32_t parentItem, Walk* w, uint32_t depth);

// The shown children of a folder, counted within the walk; folders nested
// deeper than kMenuDepthMax count as showing nothing (the task's stack
// holds that many levels).
int32_t FolderShown(uint16_t folder, Walk* w, uint32_t depth) {
  if (depth >= kMenuDepthMax) {
    log_Error(UI_LOG_MENU_WALK, HAL_HERE(), folder, depth);
    w->breached = true;
    return 0;
  }
  const uint32_t item = ui_MenuNodeItem(folder);
  const uint16_t count = Field(UI_FIELD_MENU_CHILD_COUNT, folder);
  uint16_t child = Field(UI_FIELD_MENU_CHILD, folder);
  int32_t shown = 0;
  for (uint16_t i = 0; i < count && child != 0; i++) {
    if (!Step(w, child)) return 0;
    if (Visible(child, item, w, depth + 1) != 0) shown++;
    child = Field(UI_FIELD_MENU_NEXT, child);
  }
  return w->breached ? 0 : shown;
}

int32_t Visible(uint16_t node, uint32_t parentItem, Walk* w, uint32_t depth) {
  const uint32_t item = ui_MenuNodeItem(node);
  if (!IsFolderItem(item)) return ui_ItemAvailable(item, parentItem, 0) ? -1 : 0;
  if (ui_MenuNodeFunction(node) == kFunctionAlwaysShown) return -1;
  return FolderShown(node, w, depth);
}

// The folder's nodes counted up to the root, the folder included; 0 when
// the parent links run in a cycle.
uint32_t Depth(uint16_t folder) {
  Walk w = NewWalk();
  uint32_t depth = 0;
  for (uint16_t n = folder; n != 0; n = Field(UI_FIELD_MENU_PARENT, n)) {
    if (!Step(&w, n)) return 0;
    depth++;
  }
  return depth;
}

// The depth from which a shown leaf replaces its single-entry folders:
// 0 never.
uint32_t CollapseLimit(uint32_t item) {
  switch (item) {
    case 186:
    case 189:
    case 191:
    case 192:
    case 193:
    case 195:
    case 230:
    case 235:
    case 242:
    case 243:
    case 244:
    case 245:
    case 246:
    case 265:
    case 304:
    case 377:
    case 378:
      return 0;
    case 212:
    case 213:
    case 215:
    case 216:
    case 217:
    case 218:
    case 219:
      return 2;
    default:
      return 1;
  }
}

ListScreenState* State(const QwWindow* screen) { return ui_ListScreenStateOf(screen); }

void RowText(const ChoiceOption& o, char* out) {
  out[0] = '\0';
  if (o.textId != 0) {
    (void)ui_TextGet(o.textId, out, UI_LIST_ROW_CHARS + 1);
  } else if (o.text != nullptr) {
    std::snprintf(out, UI_LIST_ROW_CHARS + 1, "%s", o.text);
  } else {
    ui_MenuEntryText(o.value, out, UI_LIST_ROW_CHARS + 1);
  }
}

void NodeName(uint16_t node, char* out, uint32_t size) { ui_ItemTextGet(node, out, size - 1); }

// The choice fields of an item: an installed choice template, else the
// row's menu template (the item table's setting kind and option values, or
// what a builder installed).
void ChoiceFromItem(uint32_t item, ChoiceListSetup* out) {
  *out = ChoiceListSetup{};
  out->leftLabel = kLabelBack;
  out->rightLabel = kLabelSelect;
  if (item == 0 || item >= UI_ITEMS) return;
  const ScreenItem* row = ui_ScreenItemRow(item);
  if (row->choice != nullptr) {
    *out = *row->choice;
    return;
  }
  const MenuTemplate& t = row->tmpl.menu;
  out->settingKind = t.settingKind;
  out->select = t.select;
  out->exit = t.exit;
  out->show = t.show;
  out->destroy = t.destroy;
  out->drawHook = t.drawHook;
  out->raise = t.raise;
  out->titleId = t.titleId;
  if (t.leftLabel != 0) out->leftLabel = t.leftLabel;
  if (t.rightLabel != 0) out->rightLabel = t.rightLabel;
  out->initialValue = t.value;
  out->optionCount = t.count;
  for (uint32_t i = 0; i < t.count && i < UI_CHOICE_OPTIONS; i++) out->options[i] = t.entries[i];
}

// A list screen covers its parent exactly (window coordinates are the
// parent's), however deep the menus nest.
QwWindow* ListWindowCreate(QwWindow* parent, const ScreenDesc* desc) {
  const int16_t w = parent != nullptr ? parent->rect.w : 0;
  const int16_t h = parent != nullptr ? parent->rect.h : 0;
  return ui_WindowCreate(parent, 0, 0, w, h, desc, sizeof(ListScreenState));
}

void RowsDraw(QwGc* gc);

QwWindow* CreateListWindow(QwWindow* screen, ListScreenState* s) {
  int16_t top = 0;
  if (s->titleFlag != 0) top = ui_FontLineHeight(screen, UI_LIST_TITLE_FONT);
  // The rows lie below the title line and end at the soft-key bar, or at
  // the screen's bottom when the screen ends above the bar (a screen opened
  // on the home screen sits between the top bars and the soft-key bar
  // already: taking the bar's height off again would lose rows).
  const int32_t first = screen->rect.y + top;
  int32_t end = screen->rect.y + screen->rect.h;
  if (const QwWindow* bar = ui_OverlayWindow(); bar != nullptr && bar->rect.y > first && bar->rect.y < end) {
    end = bar->rect.y;
  }
  const auto h = static_cast<int16_t>(end > first ? end - first : 0);
  ScreenDesc child = s->screen;
  child.kind = 0;
  child.userData = nullptr;
  QwWindow* list = ui_WindowCreate(screen, 0, top, screen->rect.w, h, &child, sizeof(ScreenDesc));
  ui_ScreenSetDrawHandler(list, RowsDraw);
  list->eventHandler = [](QwEvent* ev) -> int {
    if (ev->type == QW_EVENT_DESTROYED) ui_ScreenWindowFree(ev->window);
    return 0;
  };
  const int16_t line = ui_FontLineHeight(list, UI_LIST_ROW_FONT);
  uint32_t rows = line > 0 ? static_cast<uint32_t>(h / line) : 1;
  if (rows == 0) rows = 1;
  if (rows > UI_LIST_ROWS) rows = UI_LIST_ROWS;
  s->visibleRows = rows;
  return list;
}

void Invalidate(QwWindow* screen) {
  ui_WindowInvalidate(screen);
  if (ListScreenState* s = State(screen); s != nullptr && s->list != nullptr) ui_WindowInvalidate(s->list);
}

void MenuRowsFill(ListScreenState* s) {
  const uint32_t n = s->childCount < UI_LIST_ROWS ? s->childCount : UI_LIST_ROWS;
  for (uint32_t i = 0; i < UI_LIST_ROWS; i++) s->rows[i] = ListScreenRow{};
  for (uint32_t i = 0; i < n; i++) {
    const uint16_t child = s->children[i];
    s->rows[i].item = ui_MenuNodeItem(child);
    s->rows[i].value = child;
    NodeName(child, s->rows[i].text, sizeof s->rows[i].text);
  }
  s->cursor.count = static_cast<uint8_t>(n);
}

void BarsOnFocus(const ListScreenState* s) {
  if (s->titleFlag != 0) {
    // The list draws its own title line: the time bar above it shows no
    // title, not the one a closed list screen left in it.
    ui_TitleBarSet(UI_TITLE_CENTRE, 0, 0, "", UI_TITLE_STYLE_TEXT);
    ui_TopBarTime(0, 0);
  } else {
    ui_StatusAndOverlayHide();
  }
  ui_OverlayRefresh(0);
}

void Close(QwWindow* screen) { (void)ui_ScreenClose(screen); }

bool StepMenu(QwWindow* screen, ListScreenState* s, bool down) {
  const bool moved = down ? ui_ListCursorDown(s, s->cursor.wrap != 0) : ui_ListCursorUp(s, s->cursor.wrap != 0);
  if (moved) {
    Invalidate(screen);
    mmi_IndicateAccept();
  } else {
    mmi_IndicationEvent(1, UI_INDICATION_LIST_END, 0);
    ui_KeyRepeatStop();
  }
  return moved;
}

int MenuKey(QwWindow* screen, ListScreenState* s, uint32_t value) {
  const uint32_t key = value & 0x1FFFFFF;
  ui_InactivityTimerStop();
  if (key >= 1 && key <= 12) {
    ui_ListShortcutKey(screen, value);
    return 1;
  }
  switch (key) {
    case 13:
      Close(screen);
      mmi_IndicateAccept();
      return 1;
    case 14:
      if (s->cursor.count != 0) {
        ui_MenuOpenSelected(screen);
      } else {
        mmi_IndicateReject();
      }
      return 1;
    case 15:
    case 16:
      (void)StepMenu(screen, s, key == 16);
      return 1;
    case 23:
      if (mmi_StartupNotDone() || mmi_CallDisplayState() != 0) ui_HomeReturnSchedule();
      return 1;
    default:
      return 1;
  }
}

int ChoiceKey(QwWindow* screen, ListScreenState* s, uint32_t value) {
  const uint32_t key = value & 0x1FFFFFF;
  ui_InactivityTimerStop();
  g.lastListKey = key;
  if (key >= 1 && key <= 12) {
    ui_ListShortcutKey(screen, value);
    return 1;
  }
  switch (key) {
    case 13:
      if (s->choice.exit == nullptr || s->choice.exit(screen) != 0) Close(screen);
      mmi_IndicateAccept();
      return 1;
    case 14:
      ui_ChoiceApply(screen);
      return 1;
    case 15:
      ui_ListStepUp(screen);
      return 1;
    case 16:
      ui_ListStepDown(screen);
      return 1;
    case 23:
      if (ui_TopScreen() == screen && !mmi_StartupNotDone() && mmi_CallDisplayState() == 0) {
        ui_ChoiceApply(screen);
        return 1;
      }
      return 0;
    default:
      return 1;
  }
}

int MenuMessage(QwWindow* screen, ListScreenState* s, const TaskMessage* m) {
  if (const PopupMessage* popup = ui_PopupOf(m)) {
    ui_PopupReceive(popup, screen);
    return 1;
  }
  switch (m->id) {
    case UI_EVENT_KEY_REPEAT: {
      ui_KeyRepeatSchedule();
      const uint32_t key = mmi_LastKeyCode();
      if (key == 15 || key == 16) (void)StepMenu(screen, s, key == 16);
      if (key == 13) Close(screen);
      return 1;
    }
    case UI_MSG_LIST_REJECT_CLOSE:
      mmi_IndicateReject();
      Close(screen);
      return 1;
    case UI_MSG_MENU_CLOSE:
      Close(screen);
      return 1;
    case UI_MSG_MENU_OPEN_SELECTED:
      ui_MenuOpenSelected(screen);
      return 1;
    default:
      return 0;
  }
}

// The answer to a setting query: +12 the answer kind, +16 the flag byte.
constexpr uint32_t kAnswerKindOffset = 12;
constexpr uint32_t kAnswerFlagOffset = 16;
constexpr uint32_t kAnswerFeatureState = 3;

int ChoiceMessage(QwWindow* screen, ListScreenState* s, const TaskMessage* m) {
  if (const PopupMessage* popup = ui_PopupOf(m)) {
    ui_PopupReceive(popup, screen);
    return 1;
  }
  switch (m->id) {
    case UI_EVENT_KEY_REPEAT:
      ui_KeyRepeatSchedule();
      if (g.lastListKey == 15) ui_ListStepUp(screen);
      if (g.lastListKey == 16) ui_ListStepDown(screen);
      return 1;
    case UI_MSG_LIST_REJECT_CLOSE:
      mmi_IndicateReject();
      Close(screen);
      return 1;
    case UI_MSG_STATUS_1C5A:
    case UI_MSG_STATUS_1CD2:
      if (m->id == UI_MSG_STATUS_1C5A) {
        ui_ChoiceNotifyApply(m);
      } else {
        ui_ChoiceNotifyApply2(m);
      }
      return 1;
    case UI_MSG_SETTING_ANSWER: {
      if (m->size < kAnswerFlagOffset + 1) return 0;
      const auto* bytes = reinterpret_cast<const uint8_t*>(m);
      const uint32_t kind = sys_GetBe32(bytes + kAnswerKindOffset);
      if (kind == kAnswerFeatureState) {
        ui_ChoiceSelectValue(s, bytes[kAnswerFlagOffset] != 0 ? 2 : 1);
      } else if (kind >= 6 && kind <= 9) {
        mmi_LocationReplyPopup(m);  // the location requests' replies
      }
      Invalidate(screen);
      return 1;
    }
    default:
      return 0;
  }
}

// Kinds whose setting is read again when the list comes back to the top.
bool RereadOnRaise(uint32_t kind) {
  return kind == 7 || kind == 12 || kind == 13 || kind == 22 || kind == 32 || kind == 40;
}

void ChoiceFocusIn(QwWindow* screen, ListScreenState* s) {
  if (s->choice.raise != nullptr) s->choice.raise(screen);
  if (s->cursor.hold != 0) {
    mmi_PostEvent8059();
    return;
  }
  ui_InactivityTimerStart(0);
  ui_ChoicePreview(s);
  if (s->cursor.moved == 0 && RereadOnRaise(s->choice.settingKind)) {
    const uint32_t held = s->cursor.count != 0 ? s->rows[s->cursor.selected].value : 0;
    const uint32_t before = s->choice.initialValue;
    s->choice.initialValue = 0;
    ListScreenState probe = *s;
    probe.children = nullptr;
    ui_ListWindowReset(&probe, probe.cursor.count, probe.visibleRows);
    ui_ChoiceSelectCurrent(&probe);
    if (probe.cursor.count != 0 && probe.rows[probe.cursor.selected].value != held) {
      s->cursor = probe.cursor;
      s->choice.initialValue = probe.choice.initialValue;
    } else {
      s->choice.initialValue = before;
    }
  }
  BarsOnFocus(s);
}

// Cuts text to the whole characters that fit in width pixels of the gc's
// font: a row never ends in half a glyph clipped by the window's edge.
void FitWhole(const QwGc* gc, char* text, int32_t width) {
  size_t n = std::strlen(text);
  while (n > 0 && Qw_FontTextWidth(gc->window, gc->font, text) > width) text[--n] = '\0';
}

// Rows of a list window: the list's rows from the top index on, the
// selected one inverted.
void RowsDraw(QwGc* gc) {
  QwWindow* list = gc != nullptr ? gc->window : nullptr;
  if (list == nullptr) return;
  const ListScreenState* s = State(list->parent);
  const ScreenRecord* r = ui_ScreenRecord(list);
  if (s == nullptr || r == nullptr) return;
  struct Entry {
    char text[UI_LIST_DRAW_CHARS + 1];
    bool selected;
  } entries[UI_LIST_ROWS];
  const uint32_t count = s->cursor.count;
  for (uint32_t i = 0; i < count; i++) {
    std::snprintf(entries[i].text, sizeof entries[i].text, "%s", s->rows[i].text);
    entries[i].selected = i == s->cursor.selected;
  }
  ui_GcSetTextColour(gc, 1, r->font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetFont(gc, UI_LIST_ROW_FONT);
  if (gc->font == nullptr || count == 0) return;
  const int32_t margin = ui_LayoutMarginX(list);
  const int16_t line = ui_FontLineHeight(list, UI_LIST_ROW_FONT);
  const auto ascent = static_cast<int32_t>(ui_FontHeight(list, UI_LIST_ROW_FONT));
  const uint32_t shown = count < s->visibleRows ? count : s->visibleRows;
  for (uint32_t k = 0; k < shown; k++) {
    const uint32_t row = (s->cursor.top + k) % count;
    const int32_t y = static_cast<int32_t>(k) * line;
    if (entries[row].selected) {
      ui_GcSetTextColour(gc, 0, r->font1.colour);
      Qw_GcFillRect(gc, 0, y, list->rect.w, line);
      ui_GcSetTextColour(gc, 1, r->font1.colour);
    } else {
      ui_GcSetTextColour(gc, 0, r->font1.colour);
    }
    FitWhole(gc, entries[row].text, list->rect.w - margin);
    ui_GcDrawTextCaptured(gc, margin, y + ascent, entries[row].text);
  }
}

}  // namespace

// ---- Boot ----

void ui_MenuScreensBootReset() { g = MenuState{}; }

// ---- Menu tree ----

void ui_MenuIndexBuild() {
  if (g.index.built) return;
  // Built for good once the settings instance is open.
  g.index.built = db_IsInstanceOpen(2);
  std::memset(g.index.itemToIndex, 0, sizeof g.index.itemToIndex);
  std::memset(g.index.indexToNode, 0, sizeof g.index.indexToNode);
  for (uint32_t i = 0; i < UI_MENU_FUNCTIONS; i++) {
    const uint32_t item = MENU_FUNCTION_TABLE[i];
    if (item < UI_ITEMS) g.index.itemToIndex[item] = i;
  }
  const auto records = static_cast<uint16_t>(NodeRecords());
  for (uint16_t r = 0; r < records; r++) {
    const uint32_t index = ui_MenuNodeFunction(r);
    if (index == kUnprogrammed) continue;  // an erased record holds no node
    if (index >= UI_MENU_FUNCTIONS) {
      log_Error(UI_LOG_MENU_INDEX_MAP, HAL_HERE(), r, index);
      continue;
    }
    g.index.indexToNode[index] = r;
  }
}

uint32_t ui_MenuFunctionItem(uint32_t functionIndex) {
  return functionIndex < UI_MENU_FUNCTIONS ? MENU_FUNCTION_TABLE[functionIndex] : 0;
}

uint32_t ui_MenuNodeFunction(uint16_t node) { return Field(UI_FIELD_MENU_FUNCTION, node); }

uint32_t ui_MenuNodeItem(uint16_t node) {
  const uint32_t index = ui_MenuNodeFunction(node);
  if (index >= UI_MENU_FUNCTIONS) {
    log_Error(UI_LOG_MENU_INDEX, HAL_HERE(), node, index);
    return 0;
  }
  const uint32_t item = MENU_FUNCTION_TABLE[index];
  if (item == 0 || item == UI_ITEM_FREE) log_Error(UI_LOG_MENU_ITEM, HAL_HERE(), node, item);
  return item;
}

int32_t ui_MenuNodeVisible(uint16_t node, uint32_t parentItem) {
  Walk w = NewWalk();
  return Visible(node, parentItem, &w, 0);
}

uint16_t ui_MenuRecordForItem(uint32_t itemId) {
  ui_MenuIndexBuild();
  if (itemId >= UI_ITEMS) return 0;
  const uint32_t index = g.index.itemToIndex[itemId];
  return index != 0 ? g.index.indexToNode[index] : 0;
}

uint16_t ui_MenuRecordForIndex(uint32_t functionIndex) {
  ui_MenuIndexBuild();
  return functionIndex < UI_MENU_FUNCTIONS ? g.index.indexToNode[functionIndex] : 0;
}

uint16_t ui_MenuEntryForItem(uint32_t itemId) {
  ui_MenuIndexBuild();
  if (itemId >= UI_ITEMS) return 0;
  const uint32_t index = g.index.itemToIndex[itemId];
  if (index == 0) return 0;
  const uint32_t set = mmi_StartupNotDone() ? 1 : 2;
  const uint16_t records = db_IsInstanceOpen(2) ? db_GetRecordCount(nullptr, UI_FIELD_MENU_ENTRY_SET) : 0;
  for (uint16_t r = 0; r < records; r++) {
    if (Field(UI_FIELD_MENU_ENTRY_SET, r) == set && Field(UI_FIELD_MENU_ENTRY_FUNCTION, r) == index)
      return Field(UI_FIELD_MENU_ENTRY_NODE, r);
  }
  return 0;
}

void ui_MenuChildListBuild(ListScreenState* state, uint16_t node) {
  if (state == nullptr) return;
  sys_Free(state->children);
  state->children = nullptr;
  state->childCount = 0;
  const uint16_t count = Field(UI_FIELD_MENU_CHILD_COUNT, node);
  if (count == 0) return;
  const uint32_t folderItem = ui_MenuNodeItem(node);
  const bool collapse = mmi_StartupNotDone();
  const uint32_t depth = collapse ? Depth(node) : 0;
  auto* list = static_cast<uint16_t*>(sys_Calloc(UI_LIST_ROWS, sizeof(uint16_t)));
  uint16_t added = 0;
  uint32_t dropped = 0;
  Walk siblings = NewWalk();
  uint16_t child = Field(UI_FIELD_MENU_CHILD, node);
  for (uint16_t i = 0; i < count; i++) {
    if (child == 0) {
      log_Error(UI_LOG_MENU_SIBLING, HAL_HERE(), node, i);
      break;
    }
    if (!Step(&siblings, child)) break;
    // Descend through folders that show exactly one entry.
    uint16_t b = child;
    Walk down = NewWalk();
    while (Step(&down, b) && ui_MenuNodeVisible(b, folderItem) == 1 && IsFolderItem(ui_MenuNodeItem(b))) {
      const uint32_t bItem = ui_MenuNodeItem(b);
      const uint16_t n = Field(UI_FIELD_MENU_CHILD_COUNT, b);
      uint16_t c = Field(UI_FIELD_MENU_CHILD, b);
      uint16_t found = 0;
      Walk inner = NewWalk();
      for (uint16_t k = 0; k < n && c != 0 && Step(&inner, c); k++) {
        if (ui_MenuNodeVisible(c, bItem) != 0) {
          found = c;
          break;
        }
        c = Field(UI_FIELD_MENU_NEXT, c);
      }
      if (found == 0) break;
      b = found;
    }
    uint16_t kept = child;
    if (!down.breached && collapse && ui_MenuNodeVisible(b, folderItem) == -1) {
      const uint32_t limit = CollapseLimit(ui_MenuNodeItem(b));
      if (limit != 0 && depth >= limit) kept = b;
    }
    if (kept == 0) {
      log_Error(UI_LOG_MENU_ZERO_CHILD, HAL_HERE(), node, i);
      break;
    }
    if (ui_MenuNodeVisible(kept, folderItem) != 0) {
      if (added < UI_LIST_ROWS) {
        list[added++] = kept;
      } else {
        dropped++;
      }
    }
    child = Field(UI_FIELD_MENU_NEXT, child);
  }
  if (dropped != 0) log_Error(UI_LOG_MENU_ROWS, HAL_HERE(), node, dropped);
  if (added == 0) {
    sys_Free(list);
    return;
  }
  state->children = list;
  state->childCount = added;
}

bool ui_MenuNodeContainsItem(uint32_t itemId, uint16_t node) {
  if (itemId == UI_ITEM_FREE || itemId == 0 || node == 0) return false;
  // Depth first without recursion: each entry is a node still to visit and
  // the number of siblings its walk may still take (the parent's child
  // count), so the stack holds at most two entries a level.
  struct Pending {
    uint16_t node;
    uint16_t left;
  } stack[kContainStack];
  uint32_t depth = 0;
  stack[depth++] = {node, 1};
  Walk w = NewWalk();
  while (depth != 0) {
    const Pending p = stack[--depth];
    if (!Step(&w, p.node)) return false;
    const uint32_t index = ui_MenuNodeFunction(p.node);
    if (index < UI_MENU_FUNCTIONS && MENU_FUNCTION_TABLE[index] == itemId) return true;
    const uint16_t next = p.node != node ? Field(UI_FIELD_MENU_NEXT, p.node) : 0;
    const uint16_t count = Field(UI_FIELD_MENU_CHILD_COUNT, p.node);
    const uint16_t child = Field(UI_FIELD_MENU_CHILD, p.node);
    if (depth + 2 > kContainStack) {
      log_Error(UI_LOG_MENU_WALK, HAL_HERE(), p.node, kContainStack);
      return false;
    }
    if (p.left > 1 && next != 0) stack[depth++] = {next, static_cast<uint16_t>(p.left - 1)};
    if (count != 0 && child != 0) stack[depth++] = {child, count};
  }
  return false;
}

uint32_t ui_MenuCurrentNodeValue() {
  const ListScreenState* s = State(ui_TopScreen());
  if (s == nullptr || s->screen.kind != UI_MENU_SCREEN_KIND) return 0;
  return Field(UI_FIELD_MENU_VALUE, s->menuNode);
}

// ---- Creation ----

ListScreenState* ui_ListScreenStateOf(const QwWindow* screen) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr) return nullptr;
  if (r->draw != ui_ListScreenDraw && r->draw != ui_ChoiceListDraw) return nullptr;
  return reinterpret_cast<ListScreenState*>(r);
}

void ui_ListWindowReset(ListScreenState* state, uint32_t count, uint32_t visibleRows) {
  if (state == nullptr) return;
  if (count > UI_LIST_ROWS) count = UI_LIST_ROWS;
  ListScreenCursor& c = state->cursor;
  c.top = 0;
  c.selected = 0;
  c.count = static_cast<uint8_t>(count);
  const uint32_t shown = count < visibleRows ? count : visibleRows;
  c.bottom = static_cast<uint8_t>(shown != 0 ? shown - 1 : 0);
}

QwWindow* ui_ChoiceListCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  ListScreenState s{};
  ui_ScreenDescInit(&s.screen, ui_ScreenParamValue(param), owner);
  s.screen.font0 = ui_FontGet(UI_LIST_TITLE_FONT);
  s.screen.font1 = ui_FontGet(UI_LIST_ROW_FONT);
  ui_LabelTextGet(kLabelBack, &s.screen.label1);
  ui_LabelTextGet(kLabelSelect, &s.screen.label2);
  ui_ScreenDescFromItem(&s.screen, item);
  s.titleFlag = ui_ItemIsNot266(item) ? 1 : 0;
  ChoiceFromItem(item, &s.choice);
  s.shortcutItem = s.screen.rowValue;
  QwWindow* w = ListWindowCreate(parent, &s.screen);
  ListScreenState* st = reinterpret_cast<ListScreenState*>(ui_ScreenRecord(w));
  std::memcpy(reinterpret_cast<uint8_t*>(st) + sizeof(ScreenDesc), reinterpret_cast<const uint8_t*>(&s) + sizeof(ScreenDesc),
              sizeof(ListScreenState) - sizeof(ScreenDesc));
  st->list = CreateListWindow(w, st);
  uint32_t options = st->choice.optionCount;
  if (options > UI_CHOICE_OPTIONS) {
    log_Error(UI_LOG_CHOICE_OPTIONS, HAL_HERE(), item, options);
    options = UI_CHOICE_OPTIONS;
  }
  // Rows of a setting value this radio cannot take are left out, the others
  // keep their order.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < options; i++) {
    if (ui_ChoiceRowOffered(st->choice.settingKind, st->choice.options[i].value)) {
      st->choice.options[kept++] = st->choice.options[i];
    }
  }
  options = kept;
  st->choice.optionCount = kept;
  ui_ListWindowReset(st, options, st->visibleRows);
  // Kinds 43 and 54 never wrap, whatever the codeplug says.
  st->cursor.wrap = ui_ScreenFeatureFlag() && ui_SettingKindWraps(st->choice.settingKind) ? 1 : 0;
  st->cursor.moved = 0;
  st->cursor.hold = 0;
  if (st->choice.titleId != 0) ui_TitleTextGet(st->choice.titleId, st->screen.title, UI_TITLE_SIZE);
  if (st->choice.leftLabel != 0) ui_LabelTextGet(st->choice.leftLabel, &st->screen.label1);
  if (st->choice.rightLabel != 0) ui_LabelTextGet(st->choice.rightLabel, &st->screen.label2);
  for (uint32_t i = 0; i < options; i++) {
    st->rows[i].value = st->choice.options[i].value;
    RowText(st->choice.options[i], st->rows[i].text);
  }
  // The draw function marks the record as a list state before the
  // callbacks below can ask for it.
  ui_ScreenSetDrawFn(w, ui_ChoiceListDraw, ui_ChoiceListHandler);
  if (st->choice.show != nullptr) st->choice.show(w);
  ui_ChoiceSelectCurrent(st);
  ui_ScreenMap(w, st->list);
  return w;
}

QwWindow* ui_MenuScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, uint16_t node) {
  ListScreenState s{};
  ui_ScreenDescInit(&s.screen, ui_ScreenParamValue(param), owner);
  s.screen.font0 = ui_FontGet(UI_LIST_TITLE_FONT);
  s.screen.font1 = ui_FontGet(UI_LIST_ROW_FONT);
  if (!IsFolderItem(ui_MenuNodeItem(node))) return nullptr;
  (void)item;
  s.screen.kind = UI_MENU_SCREEN_KIND;
  s.screen.item = UI_ITEM_MENU;
  s.screen.tmpl.words[0] = node;
  s.titleFlag = 1;
  s.menuNode = node;
  s.functionIndex = ui_MenuNodeFunction(node);
  NodeName(node, s.screen.title, UI_TITLE_SIZE);
  if (mmi_StartupNotDone()) ui_DefaultSoftKeyItem(&s.shortcutItem);
  QwWindow* w = ListWindowCreate(parent, &s.screen);
  ListScreenState* st = reinterpret_cast<ListScreenState*>(ui_ScreenRecord(w));
  std::memcpy(reinterpret_cast<uint8_t*>(st) + sizeof(ScreenDesc), reinterpret_cast<const uint8_t*>(&s) + sizeof(ScreenDesc),
              sizeof(ListScreenState) - sizeof(ScreenDesc));
  ui_MenuChildListBuild(st, node);
  ui_LabelTextGet(kLabelBack, &st->screen.label1);
  if (st->childCount != 0) ui_LabelTextGet(kLabelSelect, &st->screen.label2);
  st->list = CreateListWindow(w, st);
  MenuRowsFill(st);
  ui_ListWindowReset(st, st->cursor.count, st->visibleRows);
  st->cursor.wrap = ui_ScreenFeatureFlag() ? 1 : 0;
  if (mmi_HeadChannelSpecialFlag(mmi_CurrentHeadIndex()) != 0) {
    int32_t last = -1;
    for (uint32_t i = 0; i < st->cursor.count; i++) {
      const uint32_t f = ui_MenuNodeFunction(static_cast<uint16_t>(st->rows[i].value));
      if (f == kFunctionSpecialA || f == kFunctionSpecialB) last = static_cast<int32_t>(i);
    }
    while (last > 0 && st->cursor.selected != last && ui_ListCursorDown(st, false)) {
    }
  }
  ui_ScreenSetDrawFn(w, ui_ListScreenDraw, ui_MenuScreenHandler);
  ui_ScreenMap(w, st->list);
  return w;
}

// ---- Handlers and drawing ----

namespace {

// What the two list families do with the events they handle differently.
struct ListFamily {
  int (*key)(QwWindow* screen, ListScreenState* s, uint32_t value);
  int (*message)(QwWindow* screen, ListScreenState* s, const TaskMessage* m);
  void (*keyUp)(const ListScreenState* s);
  void (*focusIn)(QwWindow* screen, ListScreenState* s);
  void (*focusOut)(ListScreenState* s);
  void (*destroyed)(QwWindow* screen, ListScreenState* s);
};

int ListEvent(QwEvent* event, const ListFamily& f) {
  if (event == nullptr) return 0;
  QwWindow* screen = event->window;
  ListScreenState* s = State(screen);
  if (s == nullptr) return ui_ScreenEventDefault(event);
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return f.key(screen, s, static_cast<uint32_t>(event->arg1));
    case QW_EVENT_KEY_UP:
      f.keyUp(s);
      return 1;
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1) Qw_WindowDestroy(screen);
      return 1;
    case QW_EVENT_FOCUS_IN:
      f.focusIn(screen, s);
      return 0;
    case QW_EVENT_FOCUS_OUT:
      if (f.focusOut != nullptr) f.focusOut(s);
      return 0;
    case QW_EVENT_DESTROYED:
      f.destroyed(screen, s);
      ui_ScreenWindowFree(screen);
      return 0;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
      return m != nullptr ? f.message(screen, s, m) : 0;
    }
    case QW_EVENT_REFRESH:
      s->screen.font0 = ui_FontGet(UI_LIST_TITLE_FONT);
      s->screen.font1 = ui_FontGet(UI_LIST_ROW_FONT);
      return 0;
    default:
      return 0;
  }
}

constexpr ListFamily kMenuFamily = {
    MenuKey,
    MenuMessage,
    [](const ListScreenState*) { ui_InactivityTimerStart(0); },
    [](QwWindow* screen, ListScreenState* s) {
      ui_InactivityTimerStart(0);
      BarsOnFocus(s);
      if (s->functionIndex == kFunctionNodeList) mmi_NodeListStart(screen);
    },
    nullptr,
    [](QwWindow*, ListScreenState* s) {
      sys_Free(s->children);
      s->children = nullptr;
    },
};

constexpr ListFamily kChoiceFamily = {
    ChoiceKey,
    ChoiceMessage,
    [](const ListScreenState* s) { ui_InactivityTimerStart(s->screen.item == kItemShortDelay ? 2 : 0); },
    ChoiceFocusIn,
    ui_ChoicePreviewUndo,
    [](QwWindow* screen, ListScreenState* s) {
      if (s->choice.destroy != nullptr) s->choice.destroy(screen);
    },
};

}  // namespace

int ui_MenuScreenHandler(QwEvent* event) { return ListEvent(event, kMenuFamily); }

int ui_ChoiceListHandler(QwEvent* event) { return ListEvent(event, kChoiceFamily); }

void ui_ListScreenDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  const ListScreenState* s = State(screen);
  if (s == nullptr) return;
  ui_GcSetTextColour(gc, 1, s->screen.font0.colour);
  ui_GcClearWindow(gc);
  if (s->titleFlag != 0) {
    ui_GcSetTextColour(gc, 0, s->screen.font0.colour);
    ui_GcSetFont(gc, UI_LIST_TITLE_FONT);
    if (gc->font != nullptr) {
      const auto ascent = static_cast<int32_t>(ui_FontHeight(screen, UI_LIST_TITLE_FONT));
      char title[sizeof s->screen.title];
      std::snprintf(title, sizeof title, "%s", s->screen.title);
      FitWhole(gc, title, screen->rect.w - ui_LayoutMarginX(screen));
      ui_GcDrawTextCaptured(gc, ui_LayoutMarginX(screen), ascent, title);
    }
  }
  const ListScreenCursor& c = s->cursor;
  uint32_t up = 0;
  uint32_t down = 0;
  if (c.count > 1) {
    up = c.wrap != 0 || c.selected != 0 ? 1 : 0;
    down = c.wrap != 0 || c.selected + 1 != c.count ? 1 : 0;
  }
  ui_SoftKeyBarDraw(s->screen.label1.text, s->screen.label2.text, up, down, s->screen.font0.id);
  if (s->list != nullptr) ui_WindowInvalidate(s->list);
}

void ui_ChoiceListDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  const ListScreenState* s = State(screen);
  if (s == nullptr) return;
  if (s->choice.drawHook != nullptr) s->choice.drawHook(screen);
  ui_ListScreenDraw(gc);
}

uint32_t ui_ListLastKey() { return g.lastListKey; }

// ---- Cursor and rows ----

bool ui_ListCursorDown(ListScreenState* state, bool wrap) {
  if (state == nullptr) return false;
  ListScreenCursor& c = state->cursor;
  if (c.count == 0) return false;
  if (c.selected + 1 == c.count) {
    if (!wrap) return false;
  } else if (c.selected != c.bottom) {
    c.selected++;
    return true;
  }
  c.top = static_cast<uint8_t>((c.top + 1) % c.count);
  c.bottom = static_cast<uint8_t>((c.bottom + 1) % c.count);
  c.selected = static_cast<uint8_t>((c.selected + 1) % c.count);
  return true;
}

bool ui_ListCursorUp(ListScreenState* state, bool wrap) {
  if (state == nullptr) return false;
  ListScreenCursor& c = state->cursor;
  if (c.count == 0) return false;
  if (c.selected == 0) {
    if (!wrap) return false;
    c.top = static_cast<uint8_t>(c.top == 0 ? c.count - 1 : c.top - 1);
  } else if (c.selected != c.top) {
    c.selected--;
    return true;
  } else {
    c.top = static_cast<uint8_t>(c.selected - 1);
  }
  c.bottom = static_cast<uint8_t>(c.bottom == 0 ? c.count - 1 : c.bottom - 1);
  c.selected = static_cast<uint8_t>(c.selected == 0 ? c.count - 1 : c.selected - 1);
  return true;
}

namespace {
void ListStep(QwWindow* screen, bool down) {
  ListScreenState* s = State(screen);
  if (s == nullptr) return;
  s->cursor.moved = 1;
  const bool wrap = s->cursor.wrap != 0;
  if (down ? ui_ListCursorDown(s, wrap) : ui_ListCursorUp(s, wrap)) {
    Invalidate(screen);
    mmi_IndicateAccept();
    ui_ChoicePreview(s);
  } else {
    mmi_IndicationEvent(1, UI_INDICATION_LIST_END, 0);
    ui_KeyRepeatStop();
  }
}
}  // namespace

void ui_ListStepDown(QwWindow* screen) { ListStep(screen, true); }
void ui_ListStepUp(QwWindow* screen) { ListStep(screen, false); }

void ui_MenuRowsRefresh(ListScreenState* state, uint32_t visibleRows) {
  if (state == nullptr) return;
  ListScreenCursor& c = state->cursor;
  const uint32_t oldTop = c.top;
  const uint32_t oldSelected = c.selected;
  const uint32_t oldCount = c.count;
  const bool had = oldCount != 0;
  // The selection's distance from the top of the (ring) window.
  const uint32_t d = had ? (oldSelected + oldCount - oldTop) % oldCount : 0;
  const uint32_t item = had ? state->rows[oldSelected].item : 0;
  const uint32_t node = had ? state->rows[oldSelected].value : 0;
  MenuRowsFill(state);
  const uint32_t count = c.count;
  uint32_t selected = 0;
  for (uint32_t i = 0; had && i < count; i++) {
    if (state->rows[i].item == item && (item != UI_ITEM_FOLDER || state->rows[i].value == node)) {
      selected = i;
      break;
    }
  }
  c.selected = static_cast<uint8_t>(selected);
  if (visibleRows == 0) visibleRows = 1;
  if (count > visibleRows) {
    uint32_t top = 0;
    if (selected < d) {
      top = 0;
    } else if (selected - d + visibleRows <= count) {
      top = selected - d;
    } else {
      top = count - visibleRows;
    }
    c.top = static_cast<uint8_t>(top);
    c.bottom = static_cast<uint8_t>(top + visibleRows - 1);
  } else {
    c.top = 0;
    c.bottom = static_cast<uint8_t>(count != 0 ? count - 1 : 0);
  }
}

// ---- Selection ----

void ui_MenuOpenSelected(QwWindow* screen) {
  if (!mmi_StartupNotDone()) return;
  ListScreenState* s = State(screen);
  if (s == nullptr) return;
  if (s->cursor.count == 0) {
    mmi_IndicateReject();
    return;
  }
  const ListScreenRow& row = s->rows[s->cursor.selected];
  const uint32_t item = row.item;
  const auto node = static_cast<uint16_t>(row.value);
  const bool available = ui_ItemAvailable(item, s->screen.item, 0);
  if (!available) {
    mmi_IndicateReject();
    return;
  }
  if (ui_MenuNodeFunction(node) == kFunctionAlwaysShown && mmi_Record1D13()[12] == 0 &&
      mmi_Record1D13()[14] == 0) {
    (void)ui_ShowPopupText(kTextNoNotice);
    mmi_IndicateReject();
    return;
  }
  if (item == kItemSpecialChannel && mmi_HeadChannelSpecialFlag(mmi_CurrentHeadIndex()) == 0) {
    (void)ui_ShowPopupText(kTextNoSpecialChannel);
  } else if (item == kItemListEntry) {
    (void)ui_ScreenOpenFor(screen, kItemListEntryOpens, s->screen.value, s->screen.owner);
  } else if (item == kItemHeadSwitch) {
    ui_HomeReturnSchedule();
    mmi_HeadSwitchRequest();  // refused with a head event or a single head
  } else {
    (void)ui_ScreenOpenItem(screen, item, s->screen.value, s->screen.owner, node);
    if (item == kItemPositionA || item == kItemPositionB) return;
  }
  if (item == kItemQuiet) return;
  if (ui_ItemRowFlagNot(item) != 0) mmi_IndicateAccept();
}

void ui_ListShortcutKey(QwWindow* screen, uint32_t keyEvent) {
  ListScreenState* s = State(screen);
  if (s == nullptr || s->shortcutItem == 0) return;
  const uint32_t key = keyEvent & 0x1FFFFFF;
  if (s->shortcutItem == kItemShortcutDigits && (key == 11 || key == 12)) return;
  QwWindow* parent = screen->parent;
  const uint32_t item = s->shortcutItem;
  Close(screen);
  (void)ui_ScreenOpenFor(parent, item, keyEvent, mmi_LastKeySource());
}
