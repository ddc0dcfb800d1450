#include "ui/menus/choice_builders.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screen_items.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint32_t kItemEventList = 17;
constexpr uint32_t kMenuNodeValueHome = 422;
constexpr uint32_t kOptionLine6 = 7;
constexpr uint32_t kLineIconFirst = 7;  // line kinds 1..5 give icons 7..11
constexpr uint32_t kLineKinds = 5;

UiEntryHook gEntryHook;

bool Valid(const ChoiceListTemplate* tmpl) {
  if (tmpl != nullptr) return true;
  log_Error(UI_LOG_CHOICE_NULL, HAL_HERE(), 0, 0);
  return false;
}

void Add(ChoiceListTemplate* tmpl, uint32_t value, uint32_t textId, const char* text) {
  if (!Valid(tmpl)) return;
  MenuTemplate& t = tmpl->tmpl;
  if (t.count == 0) t.value = value;
  if (t.count >= UI_CHOICE_OPTIONS_MAX) {
    log_Error(UI_LOG_CHOICE_FULL, HAL_HERE(), tmpl->item, value);
    return;
  }
  t.entries[t.count] = ChoiceOption{value, textId, text};
  t.count++;
}

// The icon of a line's dialog: line 6 has its own per screen, the slots
// their line kind's.
uint32_t LineIcon(uint32_t itemId, uint32_t entryIndex) {
  if (entryIndex == UI_LINE_SIX) {
    if (itemId == UI_ITEM_ENTRY_DIALOG_A) return 1;
    if (itemId == UI_ITEM_ENTRY_DIALOG_B) return 3;
    return UI_ICON_NONE;
  }
  const uint32_t kind = mmi_LineKind(entryIndex);
  return kind >= 1 && kind <= kLineKinds ? kLineIconFirst + kind - 1 : UI_ICON_NONE;
}

}  // namespace

void ui_ChoiceTemplateInit(ChoiceListTemplate* tmpl, uint32_t itemId, uint32_t titleId, UiListSelectFn select) {
  if (!Valid(tmpl)) return;
  std::memset(tmpl, 0, sizeof *tmpl);
  tmpl->item = itemId;
  tmpl->tmpl.select = select;
  tmpl->tmpl.titleId = titleId;
  tmpl->tmpl.leftLabel = UI_CHOICE_LEFT_LABEL;
  tmpl->tmpl.rightLabel = UI_CHOICE_RIGHT_LABEL;
}

void ui_ChoiceTemplateSetLeftLabel(ChoiceListTemplate* tmpl, uint32_t labelId) {
  if (Valid(tmpl)) tmpl->tmpl.leftLabel = labelId;
}

void ui_ChoiceTemplateSetShowCb(ChoiceListTemplate* tmpl, UiListScreenFn fn) {
  if (Valid(tmpl)) tmpl->tmpl.show = fn;
}

void ui_ChoiceTemplateSetDestroyCb(ChoiceListTemplate* tmpl, UiListScreenFn fn) {
  if (Valid(tmpl)) tmpl->tmpl.destroy = fn;
}

void ui_ChoiceTemplateSetExitCb(ChoiceListTemplate* tmpl, UiListExitFn fn) {
  if (Valid(tmpl)) tmpl->tmpl.exit = fn;
}

void ui_ChoiceTemplateSetDrawHook(ChoiceListTemplate* tmpl, UiListScreenFn fn) {
  if (Valid(tmpl)) tmpl->tmpl.drawHook = fn;
}

void ui_ChoiceTemplateSetRaiseCb(ChoiceListTemplate* tmpl, UiListScreenFn fn) {
  if (Valid(tmpl)) tmpl->tmpl.raise = fn;
}

void ui_ChoiceTemplateSetValue(ChoiceListTemplate* tmpl, uint32_t value) {
  if (Valid(tmpl)) tmpl->tmpl.value = value;
}

void ui_ChoiceTemplateAddOptionId(ChoiceListTemplate* tmpl, uint32_t value, uint32_t textId) {
  Add(tmpl, value, textId, nullptr);
}

void ui_ChoiceTemplateAddOption(ChoiceListTemplate* tmpl, uint32_t value) { Add(tmpl, value, 0, nullptr); }

void ui_ChoiceTemplateAddOptionText(ChoiceListTemplate* tmpl, uint32_t value, const char* text) {
  Add(tmpl, value, 0, text);
}

void ui_ChoiceTemplateRegister(const ChoiceListTemplate* tmpl, uint32_t) {
  if (Valid(tmpl)) ui_ItemTemplateInstall(tmpl->item, &tmpl->tmpl);
}

QwWindow* ui_ChoiceTemplateOpen(const ChoiceListTemplate* tmpl, uint32_t param) {
  if (!Valid(tmpl)) return nullptr;
  ui_ItemTemplateInstall(tmpl->item, &tmpl->tmpl);
  return ui_ScreenOpen(ui_TopScreen(), tmpl->item, param);
}

QwWindow* ui_ChoiceTemplateOpenWithData(const ChoiceListTemplate* tmpl, uint32_t param, void* userData) {
  QwWindow* screen = ui_ChoiceTemplateOpen(tmpl, param);
  if (screen != nullptr && ui_ScreenRecord(screen) != nullptr) {
    ui_ScreenSetUserData(screen, userData);
  } else if (userData != nullptr) {
    sys_Free(userData);  // nobody took the block
  }
  return screen;
}

QwWindow* ui_EntryDialogOpen(uint32_t itemId, uint32_t mode, uint32_t kindOrTime, uint32_t textId, uint32_t value,
                             uint32_t entryIndex, UiDialogHandler handler) {
  QwWindow* dialog = ui_CreateDialogContext(ui_TopScreen(), itemId, value, entryIndex);
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return dialog;
  ui_ScreenSetLabel1(dialog, UI_ENTRY_DIALOG_LABEL);
  if (mode == 1) {
    ui_SetDialogTimed(dialog, kindOrTime, UI_ENTRY_DIALOG_MS);
  } else {
    ui_SetDialogCloseMode(dialog, mode);
    ui_SetDialogIconKind(dialog, kindOrTime);
  }
  if (d->iconKind == UI_ICON_NONE) ui_SetDialogIconKind(dialog, LineIcon(itemId, entryIndex));
  char format[UI_ENTRY_DIALOG_TEXT + 1];
  char name[UI_ENTRY_DIALOG_TEXT + 1];
  char line[UI_ENTRY_DIALOG_TEXT + 1];
  ui_TextGet(textId, format, sizeof format);
  mmi_LineName(entryIndex, name, sizeof name);
  ui_FormatText(line, sizeof line, format, {name});
  ui_SetDialogText(dialog, line);
  d->answered = 0;
  ui_SetDialogHandler(dialog, handler);
  return dialog;
}

uint32_t ui_DialogHandlerNone(QwWindow*, uint32_t, uint8_t*) { return 0; }

int ui_EntryDialogCount(void* counter, QwWindow* screen, bool) {
  const uint32_t item = ui_ScreenItemOf(screen);
  if (item != UI_ITEM_ENTRY_DIALOG_A && item != UI_ITEM_ENTRY_DIALOG_B) return 1;
  ++*static_cast<uint32_t*>(counter);
  return 0;
}

void ui_EntryDialogsClose() {
  if (QwWindow* s = ui_ScreenFindDepth(UI_ITEM_ENTRY_DIALOG_A, nullptr)) {
    ui_ScreenClose(s);
  } else if (QwWindow* b = ui_ScreenFindDepth(UI_ITEM_ENTRY_DIALOG_B, nullptr)) {
    ui_ScreenClose(b);
  }
}

int ui_EntryDialogCloseByValue(void* value, QwWindow* screen, bool) {
  if (ui_ScreenItemOf(screen) == UI_ITEM_ENTRY_DIALOG_LINE && ui_ScreenValue(screen) == *static_cast<uint32_t*>(value)) {
    ui_DialogCloseOrMark(screen);
  }
  return 0;
}

int ui_EntryDialogCloseByOwner(void* owner, QwWindow* screen, bool) {
  if (ui_ScreenItemOf(screen) == UI_ITEM_ENTRY_DIALOG_LINE &&
      ui_ScreenRecord(screen)->owner == *static_cast<uint32_t*>(owner)) {
    ui_DialogCloseOrMark(screen);
  }
  return 0;
}

void ui_EntryListDrawHook(QwWindow* screen) {
  ListScreenState* s = ui_ListScreenStateOf(screen);
  if (s == nullptr) return;
  uint32_t n = s->cursor.count > 0 && s->rows[0].value == kOptionLine6 ? 1 : 0;
  for (uint32_t line = 0; line < MMI_LEVEL_SLOTS && n < UI_LIST_ROWS; line++) {
    char name[UI_LIST_ROW_CHARS + 1];
    if (!mmi_LineName(line, name, sizeof name) || name[0] == '\0') continue;
    ListScreenRow& r = s->rows[n++];
    r.item = 0;
    r.value = line + 1;
    std::memcpy(r.text, name, sizeof r.text);
  }
  if (n == 0) ui_ShowPopupTextFlagged(UI_LINE_LIST_POPUP);
  if (n == s->cursor.count) return;
  ui_ListWindowReset(s, n, s->visibleRows);
}

uint32_t ui_EntryListSelect(QwWindow*, uint32_t value) {
  mmi_PostPersRequest1C5B(UI_LINE_FEATURE, 0, static_cast<uint8_t>(value - 1));
  return 2;
}

uint32_t ui_EntryDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  if (event != UI_DLG_EVENT_LEFT && event != UI_DLG_EVENT_TIMER) return 0;
  uint32_t levels = 0;
  if (ui_ScreenFindById(UI_ITEM_LINE_LIST) || ui_ScreenFindById(kItemEventList) ||
      ui_MenuCurrentNodeValue() == kMenuNodeValueHome) {
    ui_HomeReturnSchedule();
  } else {
    ui_ScreenStackForEach(&levels, ui_EntryDialogCount);
  }
  if (out != nullptr) *out = static_cast<uint8_t>(levels);
  if (ui_ScreenItemOf(dialog) == UI_ITEM_ENTRY_DIALOG_B && gEntryHook != nullptr) gEntryHook(UI_ITEM_ENTRY_DIALOG_B);
  return event == UI_DLG_EVENT_TIMER ? 3 : 1;
}

void ui_EntryHookSet(UiEntryHook hook) { gEntryHook = hook; }
