#include "ui/dialogs/screen_helpers.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "core/node_id.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/lists/list_screens.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;

struct Helpers {
  uint8_t listFlags[UI_LIST_FLAGS];
  uint8_t unitsRead;
  uint8_t units;
  uint8_t settingKind30;
};
Helpers g;

struct ResultRow {
  uint32_t result;
  uint32_t text;
};
constexpr ResultRow kResultTexts[] = {{0, 145}, {1, 147},  {2, 146},  {3, 154},  {4, 155},
                                      {5, 166}, {6, 144},  {7, 146},  {10, 429}, {11, 429},
                                      {12, 429}, {13, 427}};
constexpr uint32_t kResultOther = 179;
constexpr uint32_t kListFlagSuccess = 3;
constexpr uint32_t kItemListSelectAgain = 62;  // a grandparent whose list is selected again
constexpr uint32_t kItemMenuFolder = 418;      // a parent that gets the kind-11 setting

}  // namespace

// ---- Layout ----

uint16_t ui_CentreOffset(uint16_t a, uint16_t b) { return a >= b ? static_cast<uint16_t>((a - b) / 2) : 0; }

int32_t ui_RightAlignX(const QwWindow* window, int32_t w) { return window->rect.w - w - 4; }

int32_t ui_RightEdgeX(const QwWindow* window, int32_t w) { return window->rect.w - w; }

bool ui_ScreenRecordKindIs(const QwWindow* screen, uint32_t kind) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr && r->kind == kind;
}

void ui_PrefixHeadName(uint8_t head, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return;
  char label[UI_HEAD_PREFIX_CHARS + 1] = {};
  mmi_HeadLabelCopy(label, head, sizeof label);
  if (label[0] == '\0') return;
  char out[UI_HEAD_PREFIX_CHARS + 1];
  const size_t n = strnlen(label, UI_HEAD_PREFIX_CHARS);
  std::memcpy(out, label, n);
  size_t used = n;
  if (used < UI_HEAD_PREFIX_CHARS) out[used++] = ':';
  const size_t rest = strnlen(text, size - 1);
  const size_t take = rest < UI_HEAD_PREFIX_CHARS - used ? rest : UI_HEAD_PREFIX_CHARS - used;
  std::memcpy(out + used, text, take);
  used += take;
  out[used] = '\0';
  const size_t copy = used < size - 1 ? used : size - 1;
  std::memcpy(text, out, copy);
  text[copy] = '\0';
}

void ui_FormatFlagGlyphs(uint32_t flags, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  char buf[8];
  uint32_t n = 0;
  if ((flags & 1) != 0) buf[++n] = 0x2F;
  if ((flags & 2) != 0) buf[++n] = 0x30;
  if ((flags & 4) != 0) buf[++n] = 0x74;
  if (n != 0) {
    buf[0] = 0x13;
    n++;
  }
  if ((flags & 8) != 0) {
    buf[n++] = 0x12;
    buf[n++] = 0x2B;
  }
  const uint32_t copy = n < size - 1 ? n : size - 1;
  std::memcpy(out, buf, copy);
  out[copy] = '\0';
}

// ---- Settings and flags ----

uint32_t ui_UnitsSetting() {
  if (g.unitsRead == 0) {
    // Start-up opens the settings instance before any screen shows a unit.
    if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(UI_FIELD_UNITS, kSettingsInstance);
    g.units = db_ReadField(nullptr, UI_FIELD_UNITS, 0, 0, 8, 0, 0) != 0 ? 1 : 0;
    g.unitsRead = 1;
  }
  return g.units;
}

void ui_UnitsSettingForget() { g.unitsRead = 0; }

bool mmi_SettingKind30Get() { return g.settingKind30 != 0; }

void mmi_SettingKind30Store(uint8_t value) { g.settingKind30 = value; }

bool ui_ListFlag(uint32_t n) { return n >= 1 && n < UI_LIST_FLAGS && g.listFlags[n] != 0; }

void ui_ListFlagsClearAll() { std::memset(g.listFlags, 0, sizeof g.listFlags); }

void ui_ListNotifyStore(const TaskMessage* m) {
  if (m == nullptr || m->id != UI_MSG_LIST_CAPABILITY) return;
  if (m->size < UI_LIST_CAPABILITY_SIZE) {
    log_Error(UI_LOG_LIST_NOTICE_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  std::memcpy(g.listFlags, p + 14, sizeof g.listFlags);
  if (p[21] != 0) return;  // the requester keeps its screen
  (void)ui_ScreenOpen(nullptr, UI_ITEM_LIST_ACTIONS, sys_GetBe16(p + 12));
}

uint32_t ui_HomeLineFlagsValue(uint32_t mode) {
  switch (mode) {
    case 0:
    case 6:
    case 7:
      return mmi_FlagsBFree(0xFF) ? 1 : 0;
    case 1:
    case 8:
      return mmi_FlagsAFree(0xFF) ? 1 : 0;
    case 5:
      return 0;
    default:
      return mode <= 16 ? 1 : 0;
  }
}

void ui_HomeLineFlagsByMode(QwWindow* screen) {
  const HomeScreenState* r = ui_HomeRecord(screen);
  if (r == nullptr) return;
  const bool on = ui_HomeLineFlagsValue(r->scrollKind) != 0;
  ui_HomeLineFlagsSet(on, on);
}

uint32_t ui_Item65Value(const QwWindow* screen) {
  const QwWindow* parent = screen != nullptr ? screen->parent : nullptr;
  const ScreenRecord* r = parent != nullptr ? ui_ScreenRecord(parent) : nullptr;
  if (r == nullptr || r->item != 65) {
    log_Error(UI_LOG_ITEM65_PARENT, HAL_HERE(), r != nullptr ? r->item : 0, 0);
    return 0;
  }
  return r->value & 0xFFFF;
}

QwWindow* ui_ScreenBelow375(QwWindow* screen) { return ui_ScreenBelowItem(screen, 375, 375); }

QwWindow* ui_ScreenBelow84(QwWindow* screen) { return ui_ScreenBelowItem(screen, 84, 84); }

// ---- Result popups and entry answers ----

uint32_t ui_ListResultText(uint32_t result) {
  for (const ResultRow& r : kResultTexts) {
    if (r.result == result) return r.text;
  }
  return kResultOther;
}

bool ui_ListResultExpected(uint32_t expected, uint32_t result) {
  switch (expected) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
      return result == expected;
    case 2:
      return result == 0 || result == 1;
    default:
      log_Error(UI_LOG_RESULT_EXPECTED, HAL_HERE(), expected, result);
      return false;
  }
}

void ui_ListResultPopup(QwWindow* screen, uint32_t, uint32_t expected, uint32_t result) {
  if (result == 0) g.listFlags[kListFlagSuccess] = 1;
  if (result == 7) g.listFlags[kListFlagSuccess] = 0;
  ui_ShowPopupText(ui_ListResultText(result));
  if (!ui_ListResultExpected(expected, result)) {
    mmi_IndicateReject();
    return;
  }
  mmi_IndicateAccept();
  if (screen == nullptr || ui_ScreenItemOf(screen) == UI_ITEM_HOME) return;
  QwWindow* parent = screen->parent;
  QwWindow* grand = parent != nullptr ? parent->parent : nullptr;
  if (grand != nullptr && ui_ScreenItemOf(grand) == kItemListSelectAgain) {
    ui_ListFlagsClear(grand, 1);
  } else if (parent != nullptr && ui_ScreenItemOf(parent) == kItemMenuFolder) {
    mmi_SettingKind11Set(sys_LocalNodeId(), mmi_SettingKind11Arg(mmi_CurrentHeadIndex()), 1);
  }
  (void)ui_ScreenClose(screen);
}

bool ui_EntryAnswerCode(uint32_t state, uint32_t* code) {
  constexpr uint32_t kCodes[] = {0, 1, 3, 4, 5};  // states 20..24
  if (state < 20 || state > 24) return false;
  *code = kCodes[state - 20];
  return true;
}

void ui_EntryAnswer(uint32_t recordId, uint32_t recordState, uint16_t id, uint16_t value) {
  if (recordId != id) {
    log_Error(UI_LOG_ENTRY_ANSWER_ID, HAL_HERE(), recordId, id);
    return;
  }
  uint32_t code = 0;
  // No code is defined for other states: nothing is sent rather than a
  // code the peer would take for an answer.
  if (!ui_EntryAnswerCode(recordState, &code)) {
    log_Error(UI_LOG_ENTRY_ANSWER_STATE, HAL_HERE(), recordState, id);
    return;
  }
  uint8_t* p = mmi_RequestBuild(ENTRY_ANSWER_BYTES);
  msg_EntryAnswerPut(p, {id, value, code, 0});
  mmi_RequestSend(UI_MSG_ENTRY_ANSWER, p);
}

// ---- Home line rotation ----

int32_t ui_HomeLineRotate(UiRotation* set, bool resync, const char* shown) {
  if (set == nullptr) return -1;
  const auto now = static_cast<uint32_t>(sys_NowMs() / 1000);
  if (resync) {
    set->current = UI_ROTATION_ENTRIES - 1;
    for (uint32_t i = 0; i < UI_ROTATION_ENTRIES; i++) {
      UiRotationEntry& e = set->entries[i];
      e.nextS = 0;
      if (shown != nullptr && std::strncmp(e.text, shown, sizeof e.text) == 0) {
        set->current = static_cast<uint8_t>(i == 0 ? UI_ROTATION_ENTRIES - 1 : i - 1);
        shown = nullptr;  // the first match
      }
    }
  }
  for (uint32_t step = 0; step < UI_ROTATION_ENTRIES; step++) {
    set->current = static_cast<uint8_t>((set->current + 1) % UI_ROTATION_ENTRIES);
    if (set->current == 0) set->cycles = 0;
    UiRotationEntry& e = set->entries[set->current];
    if (e.enabled == 0) continue;
    if (e.intervalS != 0 && now < e.nextS) continue;
    e.nextS = now + e.intervalS;
    set->cycles++;
    return set->current;
  }
  set->current = 0;
  return -1;
}

// ---- The list screens' retry and end ----

void ui_ListFlagsClear(QwWindow* screen, uint32_t argument) {
  ui_ListFlagsClearAll();
  ui_ListSelect(ui_ListRecord(screen), 0, argument);
}

void ui_ListSelectRetry(QwWindow* screen) { ui_ListFlagsClear(screen, 0); }

void ui_ListEnd(QwWindow* screen) {
  ui_ListActionEnd(ui_ListRecord(screen));
  (void)ui_ScreenClose(screen);
}

// ---- Notifications applied to choice lists ----

namespace {

// The choice list on top when it is one (kind 3), else null.
ListScreenState* TopChoiceList() {
  QwWindow* top = ui_TopScreen();
  if (!ui_ScreenRecordKindIs(top, UI_CHOICE_LIST_KIND)) return nullptr;
  return ui_ListScreenStateOf(top);
}

// A choice list shows a new value: the row holding it is selected.
void ChoiceValueSet(uint32_t value) {
  ListScreenState* s = TopChoiceList();
  if (s == nullptr) return;
  s->choice.initialValue = value;
  for (uint32_t i = 0; i < s->cursor.count && i < UI_LIST_ROWS; i++) {
    if (s->rows[i].value != value) continue;
    // The window keeps its height and moves only to show the row.
    ListScreenCursor& c = s->cursor;
    const uint32_t height = c.bottom >= c.top ? c.bottom - c.top : 0;
    if (i < c.top) {
      c.top = static_cast<uint8_t>(i);
      c.bottom = static_cast<uint8_t>(i + height);
    } else if (i > c.bottom) {
      c.bottom = static_cast<uint8_t>(i);
      c.top = static_cast<uint8_t>(i - height);
    }
    c.selected = static_cast<uint8_t>(i);
    break;
  }
  ui_WindowInvalidate(ui_TopScreen());
}

bool NoticeRead(const TaskMessage* m, uint32_t* kind, uint32_t* value) {
  if (m == nullptr || m->size < UI_CHOICE_NOTICE_SIZE) {
    log_Error(UI_LOG_CHOICE_NOTICE_SHORT, HAL_HERE(), m != nullptr ? m->id : 0, m != nullptr ? m->size : 0);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  *kind = sys_GetBe32(p + 12);
  *value = sys_GetBe32(p + 16);
  return true;
}

// Link quality by the notice value (an index above 4 gives 0).
constexpr uint32_t kLinkQualityByValue[5] = {4, 1, 3, 2, 0};

}  // namespace

void ui_ChoiceNotifyApply(const TaskMessage* m) {
  uint32_t kind = 0;
  uint32_t value = 0;
  if (!NoticeRead(m, &kind, &value)) return;
  switch (kind) {
    case 0: case 1: case 4: case 5: case 9: case 10: case 11: case 12: case 13: case 14: case 16: case 19:
      if (TopChoiceList() == nullptr) return;
      if (value > 1) {
        log_Error(UI_LOG_CHOICE_NOTICE_VALUE, HAL_HERE(), kind, value);
        return;
      }
      ChoiceValueSet(value == 0 ? 2 : 1);
      return;
    case 2: case 6: case 7: case 17: case 23:
      return;
    case 8: {
      uint8_t slot = 0;
      const auto* p = reinterpret_cast<const uint8_t*>(m);
      if (!mmi_HeadIndexForNode(p[10], &slot)) return;
      mmi_HeadSetLinkQuality(slot, value <= 4 ? kLinkQualityByValue[value] : 0);
      return;
    }
    default:
      log_Error(UI_LOG_CHOICE_NOTICE_KIND, HAL_HERE(), kind, value);
      return;
  }
}

void ui_ChoiceNotifyApply2(const TaskMessage* m) {
  uint32_t kind = 0;
  uint32_t value = 0;
  if (!NoticeRead(m, &kind, &value)) return;
  if (kind == 2) {
    if (TopChoiceList() != nullptr) ChoiceValueSet(value != 0 ? 2 : 1);
  } else if (kind == 3) {
    if (value == 0) {
      ui_NoticeSlotClear(4);
    } else {
      ui_NoticeMasterSet();
    }
  }
}

void ui_ScreenHelpersBootReset() { g = Helpers{}; }
