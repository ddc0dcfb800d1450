// The screen item table: for each of the 436 screen item ids the kind of
// its screen (the constructor), its open hook, row flag and value, its
// template (the menu of a choice list), the soft-key labels and the title
// a screen of the item gets when it opens. Rebuilt at every UI start by
// ui_ScreenTableBuild from constants and codeplug instance 2:
//   0x25300 (32 bits, 5 when closed): the home base screen's row setting
//            and, by it, the item its first soft key opens;
//   0x25500 (32 bits): the default soft-key item of the menu rows (forms
//            0 and 2);
//   0x25304 (32 bits): the second soft key of the list screens.
// Forms: 0 (variant 11), 1 (variant 6 after start-up), 2 (variant 6 during
// start-up, and the default), 3 (variant 8), 4 (variant 9), 5 (variant 7).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"

constexpr uint32_t UI_FIELD_HOME_ROW = 0x25300;
constexpr uint32_t UI_FIELD_DEFAULT_SOFTKEY = 0x25500;
constexpr uint32_t UI_FIELD_SOFTKEY2 = 0x25304;
constexpr uint32_t UI_HOME_ROW_CLOSED = 5;
constexpr uint32_t UI_DEFAULT_SOFTKEY_LAST_ITEM = 416;
constexpr uint32_t UI_KIND_CHOICE_LIST = 3;
constexpr uint32_t UI_LOG_TEMPLATE_ITEM = 1460;  // a template for item 0, a dynamic item or past the table (item, null)

struct ItemHookPair {
  uint32_t item;
  UiScreenCtor hook;
};

void ui_ScreenTableBuild(uint32_t form);
bool ui_ScreenTableReady();
const ScreenItem* ui_ScreenItemRow(uint32_t item);  // fatal above 435
// Writes the row of an item as a choice list (kind 3) with a copy of the
// template; the row's hook, flag and value stay. Item 0, a dynamic item or
// an id past the table is logged and nothing is written.
void ui_ItemTemplateInstall(uint32_t item, const MenuTemplate* tmpl);
void ui_ItemHooksInstall(const ItemHookPair* pairs, uint32_t count);
// The step each build of the table runs last, which installs the open hooks
// of the modules that register their own (at start-up the entry viewer's:
// ui_ItemHooksStepOwn). A test that builds screens of its own puts a step
// here that runs the own one and then installs its hooks (null: the own
// again); the step in place before is returned.
using UiItemHooksStep = void (*)();
UiItemHooksStep ui_ItemHooksStepOwn();
UiItemHooksStep ui_ItemHooksStepTestSet(UiItemHooksStep step);
void ui_HomeRowConfig();
void ui_DefaultSoftKeyItem(uint32_t* item);
// The second soft key of a list screen: its item into the description's row value
// and its label into label 2.
void ui_SoftKey2Config(ScreenDesc* desc);
uint32_t ui_ItemRowFlagNot(uint32_t item);
// Whether a menu offers the item (b and c: the menu's arguments for items
// 18, 46, 117, 161 and 356).
bool ui_ItemAvailable(uint32_t item, uint32_t b, uint32_t c);
// The engine's availability precondition, or the start-up done and a call
// type other than 3, 5 and 6.
bool ui_ItemAvailableGuard();
// The label id a screen of the item gets as soft key 1 or 2 (which 1 or 2),
// UI_ITEM_NO_LABEL when none.
constexpr uint32_t UI_ITEM_NO_LABEL = 0xFFFFFFFF;
uint32_t ui_ItemLabelId(uint32_t which, uint32_t item);
// Where the title of a screen of the item comes from.
enum : uint32_t {
  UI_TITLE_NONE = 0,
  UI_TITLE_FROM_ID = 1,    // a title id (ui_TitleTextGet), into *titleId
  UI_TITLE_FROM_ITEM = 2,  // the item's own title (ui_ItemTitle)
};
uint32_t ui_ItemTitleSource(uint32_t item, uint32_t* titleId);
void ui_ItemLabel1(ScreenDesc* desc, uint32_t item);
void ui_ItemLabel2(ScreenDesc* desc, uint32_t item);
// The title a screen of the item opens with (a title id, the item's own
// title, or none).
void ui_ItemTitleFill(ScreenDesc* desc, uint32_t item);
// The item the home screen's first soft key opens for a 0x25300 value.
uint32_t ui_HomeSoftKeyItem(uint32_t setting);
