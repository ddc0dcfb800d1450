// Choice list and dialog builders.
//
// Code that needs an option list at run time fills a ChoiceListTemplate (the
// item id and the choice-list template of that item), appends up to eight
// options, sets the call-backs, installs the template in the item's row
// (kind 3) and opens it; the list then behaves as every choice list.
//
// The entry dialogs are the dialogs of a control head's lines (items 399,
// 400 and 401): label 4, an icon by the line's kind and a text formatted
// with the line's name. The call-backs of the line screens 399..402 live
// here too.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"

constexpr uint32_t UI_CHOICE_OPTIONS_MAX = UI_MENU_TEMPLATE_ENTRIES;
constexpr uint32_t UI_CHOICE_LEFT_LABEL = 1;
constexpr uint32_t UI_CHOICE_RIGHT_LABEL = 22;

constexpr uint32_t UI_ITEM_ENTRY_DIALOG_A = 399;
constexpr uint32_t UI_ITEM_ENTRY_DIALOG_B = 400;
constexpr uint32_t UI_ITEM_ENTRY_DIALOG_LINE = 401;
constexpr uint32_t UI_ITEM_LINE_LIST = 402;
constexpr uint32_t UI_ENTRY_DIALOG_LABEL = 4;
constexpr uint32_t UI_ENTRY_DIALOG_MS = 2100;
constexpr uint32_t UI_ENTRY_DIALOG_TEXT = 36;  // characters of the formatted text
constexpr uint32_t UI_ICON_NONE = 12;
constexpr uint32_t UI_LINE_SIX = 6;  // the head's sixth line (no slot)
constexpr uint32_t UI_LINE_LIST_POPUP = 905;
constexpr uint32_t UI_LINE_FEATURE = 25;  // the 0x1C5B feature code of a line selection

enum : uint32_t {
  UI_LOG_CHOICE_FULL = 1461,  // a ninth option, dropped (item, value)
  UI_LOG_CHOICE_NULL = 1462,  // a builder call without template (0, 0)
};

struct ChoiceListTemplate {
  uint32_t item;
  MenuTemplate tmpl;
};

// Clears the template; item, title id and select call-back; labels 1 and 22.
void ui_ChoiceTemplateInit(ChoiceListTemplate* tmpl, uint32_t itemId, uint32_t titleId, UiListSelectFn select);
void ui_ChoiceTemplateSetLeftLabel(ChoiceListTemplate* tmpl, uint32_t labelId);
void ui_ChoiceTemplateSetShowCb(ChoiceListTemplate* tmpl, UiListScreenFn fn);
void ui_ChoiceTemplateSetDestroyCb(ChoiceListTemplate* tmpl, UiListScreenFn fn);
void ui_ChoiceTemplateSetExitCb(ChoiceListTemplate* tmpl, UiListExitFn fn);
void ui_ChoiceTemplateSetDrawHook(ChoiceListTemplate* tmpl, UiListScreenFn fn);
void ui_ChoiceTemplateSetRaiseCb(ChoiceListTemplate* tmpl, UiListScreenFn fn);
void ui_ChoiceTemplateSetValue(ChoiceListTemplate* tmpl, uint32_t value);
// The first option added becomes the initial value; a ninth is logged and
// dropped. The text of AddOptionText must outlive the list.
void ui_ChoiceTemplateAddOptionId(ChoiceListTemplate* tmpl, uint32_t value, uint32_t textId);
void ui_ChoiceTemplateAddOption(ChoiceListTemplate* tmpl, uint32_t value);
void ui_ChoiceTemplateAddOptionText(ChoiceListTemplate* tmpl, uint32_t value, const char* text);
// Installs the template in its item's row; Open also opens the item on the
// top screen with the parameter; OpenWithData hands the new screen the heap
// block userData (freed when nothing opens).
void ui_ChoiceTemplateRegister(const ChoiceListTemplate* tmpl, uint32_t param);
QwWindow* ui_ChoiceTemplateOpen(const ChoiceListTemplate* tmpl, uint32_t param);
QwWindow* ui_ChoiceTemplateOpenWithData(const ChoiceListTemplate* tmpl, uint32_t param, void* userData);

// Opens the dialog of item itemId for a line (entryIndex: slots 0..3, or
// line 6) on the top screen with the value; mode 1: timed 2100 ms with icon
// kind kindOrTime; else close mode `mode` and icon kind kindOrTime. The
// text textId is formatted with the line's name.
QwWindow* ui_EntryDialogOpen(uint32_t itemId, uint32_t mode, uint32_t kindOrTime, uint32_t textId, uint32_t value,
                             uint32_t entryIndex, UiDialogHandler handler);

// ---- Line screen call-backs ----
uint32_t ui_DialogHandlerNone(QwWindow* dialog, uint32_t event, uint8_t* out);
// Stack walkers (ui_ScreenStackForEach): 0 goes on, 1 stops.
int ui_EntryDialogCount(void* counter, QwWindow* screen, bool isTop);
int ui_EntryDialogCloseByValue(void* value, QwWindow* screen, bool isTop);
int ui_EntryDialogCloseByOwner(void* owner, QwWindow* screen, bool isTop);
void ui_EntryDialogsClose();
void ui_EntryListDrawHook(QwWindow* screen);
uint32_t ui_EntryListSelect(QwWindow* screen, uint32_t value);
uint32_t ui_EntryDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
// The hook ui_EntryDialogHandler calls with 400 for dialog 400 (none by default).
using UiEntryHook = void (*)(uint32_t item);
void ui_EntryHookSet(UiEntryHook hook);
