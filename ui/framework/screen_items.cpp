#include "ui/framework/screen_items.h"

#include <cstring>
#include <initializer_list>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/texts/line_requests.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/event_records.h"
#include "ui/dialogs/call_result_dialogs.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/entry/entry_screens.h"
#include "ui/entry/message_compose.h"
#include "ui/home/measure_choices.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/lists/node_list.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/menus/menu_screens.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

struct KindRow {
  uint32_t kind;
  const uint16_t* items;
  uint32_t count;
};

constexpr uint16_t kKind1[] = {270};
constexpr uint16_t kKind2[] = {304};
constexpr uint16_t kKind3[] = {16,  17,  18,  19,  20,  22,  23,  25,  26,  27,  30,  31,  32,
                               33,  34,  35,  36,  37,  38,  39,  41,  119, 153, 184, 185, 196,
                               197, 223, 264, 265, 281, 286, 292, 293, 311, 312, 385, 403, 404};
static_assert(sizeof kKind3 / sizeof kKind3[0] == 39, "39 choice lists");
constexpr uint16_t kKind4[] = {2,  3,  7,  8,  9,  12,  13,  14,  15,  28,  61,  62,  63,  64,  65,  66,  67,
                               68, 69, 70, 76, 77, 182, 186, 191, 193, 210, 266, 278, 289, 291, 382, 383, 398};
static_assert(sizeof kKind4 / sizeof kKind4[0] == 34, "34 list screens");
constexpr uint16_t kKind6[] = {85, 129, 130, 209, 211};
constexpr uint16_t kKind7[] = {49,  71,  72,  74,  75,  78,  81,  82,  84,  125, 126, 127, 141, 142, 143, 144, 145, 146,
                               147, 151, 152, 154, 189, 192, 195, 199, 200, 203, 204, 205, 206, 208, 212, 214, 215, 216,
                               217, 219, 220, 221, 222, 224, 225, 227, 228, 267, 268, 269, 271, 272, 273, 274, 275, 276,
                               277, 279, 280, 282, 283, 287, 290, 297, 313, 314, 316, 376, 377, 378, 379, 395, 396};
static_assert(sizeof kKind7 / sizeof kKind7[0] == 71, "71 dialogs");
constexpr uint16_t kKind9[] = {UI_ITEM_STATUS_BAR};
constexpr uint16_t kKind10[] = {UI_ITEM_SOFTKEY_BAR};
constexpr uint16_t kKind11[] = {UI_ITEM_TITLE_BAR};
constexpr uint16_t kKind12[] = {284, 285, 288};

#define KR_ROW(k, list) {k, list, sizeof(list) / sizeof((list)[0])}
constexpr KindRow kKinds[] = {
    KR_ROW(1, kKind1),  KR_ROW(2, kKind2),   KR_ROW(3, kKind3),   KR_ROW(4, kKind4),   KR_ROW(6, kKind6),
    KR_ROW(7, kKind7),  KR_ROW(9, kKind9),   KR_ROW(10, kKind10), KR_ROW(11, kKind11), KR_ROW(12, kKind12),
};

constexpr uint16_t kRowFlag1[] = {74, 75, 215, 219, 220, 266, 271, 273, 276, 279};

struct MenuRow {
  uint16_t item;
  uint16_t menu;
  uint16_t count;
  uint8_t codes[5];
};
constexpr uint16_t kMenuItem38 = 38;
constexpr MenuRow kMenus[] = {
    {16, 40, 2, {1, 2}},      {17, 22, 2, {1, 2}},        {18, 33, 2, {1, 2}},  {19, 7, 2, {1, 2}},
    {20, 13, 2, {1, 2}},      {22, 8, 2, {1, 2}},         {23, 10, 2, {1, 2}},  {25, 12, 2, {1, 2}},
    {26, 44, 2, {18, 19}},    {27, 11, 2, {21, 20}},      {30, 34, 2, {1}},     {31, 35, 2, {1, 2}},
    {32, 36, 2, {1, 2}},      {33, 3, 2, {4, 6}},         {34, 16, 2, {1}},     {35, 6, 3, {1, 4, 6}},
    {36, 2, 2, {1, 2}},       {37, 1, 2, {1, 2}},         {kMenuItem38, 5, 0, {}}, {39, 4, 3, {1, 84, 85}},
    {41, 32, 2, {1, 2}},      {119, 17, 2, {1, 2}},       {153, 42, 2, {14, 15}}, {184, 26, 2, {1, 2}},
    {185, 27, 2, {1, 2}},     {196, 23, 2, {1, 2}},       {197, 30, 2, {1, 2}}, {223, 39, 2, {1, 2}},
    {264, 43, 2, {28, 27}},   {265, 46, 2, {1, 2}},       {281, 45, 2, {1, 2}}, {286, 49, 2, {25, 26}},
    {292, 14, 2, {1, 2}},     {293, 15, 2, {1, 2}},       {311, 50, 3, {32, 33, 22}}, {312, 51, 2, {34, 35}},
    {385, 54, 2, {18, 19}},   {403, 55, 2, {1, 2}},       {404, 56, 5, {81, 83, 79, 80, 82}},
};
static_assert(sizeof kMenus / sizeof kMenus[0] == 39, "one template per choice list");

struct LabelRow {
  uint16_t label;
  const uint16_t* items;
  uint32_t count;
};
constexpr uint16_t kL1_1[] = {49,  81,  82,  84,  85,  191, 192, 195, 208, 209, 212, 214, 215, 216,
                              219, 220, 222, 224, 225, 272, 273, 275, 279, 282, 283, 297, 303};
constexpr uint16_t kL1_2[] = {12, 13, 14, 15, 146, 189, 203, 204, 206, 211, 221, 276, 280, 290, 378, 395};
constexpr uint16_t kL1_4[] = {144, 145, 151, 205, 267};
constexpr uint16_t kL1_8[] = {71, 287, 301};
constexpr uint16_t kL1_29[] = {74, 75, 271};
constexpr uint16_t kL1_37[] = {377, 379};
constexpr LabelRow kLabels1[] = {
    {1, kL1_1, sizeof kL1_1 / 2}, {2, kL1_2, sizeof kL1_2 / 2},    {4, kL1_4, sizeof kL1_4 / 2},
    {8, kL1_8, sizeof kL1_8 / 2}, {29, kL1_29, sizeof kL1_29 / 2}, {37, kL1_37, sizeof kL1_37 / 2},
};
constexpr uint16_t kL2_0[] = {63};
constexpr uint16_t kL2_1[] = {211};
constexpr uint16_t kL2_2[] = {222};
constexpr uint16_t kL2_13[] = {182, 205};
constexpr uint16_t kL2_15[] = {66};
constexpr uint16_t kL2_20[] = {12, 13, 14, 15, 124, 278};
constexpr uint16_t kL2_22[] = {67, 68, 69, 85, 191, 224, 225};
constexpr uint16_t kL2_24[] = {146, 272, 280};
constexpr uint16_t kL2_25[] = {275, 382};
constexpr uint16_t kL2_26[] = {71, 195, 287, 301, 377, 378, 379};
constexpr uint16_t kL2_27[] = {125, 189, 192, 199, 376};
constexpr uint16_t kL2_41[] = {267};
constexpr uint16_t kL2_50[] = {215, 220};
constexpr uint16_t kL2_58[] = {395};
constexpr uint16_t kL2_63[] = {65, 383};
constexpr LabelRow kLabels2[] = {
    {0, kL2_0, 1},   {1, kL2_1, 1},   {2, kL2_2, 1},   {13, kL2_13, 2}, {15, kL2_15, 1},
    {20, kL2_20, 6}, {22, kL2_22, 7}, {24, kL2_24, 3}, {25, kL2_25, 2}, {26, kL2_26, 7},
    {27, kL2_27, 5}, {41, kL2_41, 1}, {50, kL2_50, 2}, {58, kL2_58, 1}, {63, kL2_63, 2},
};
constexpr uint16_t kItem84 = 84;
constexpr uint16_t kItem147 = 147;
constexpr uint16_t kItem289 = 289;

struct TitleRow {
  uint16_t item;
  uint16_t title;
};
constexpr TitleRow kTitleIds[] = {
    {12, 53},   {13, 59},   {14, 19},   {15, 76},   {16, 102},  {17, 25},   {23, 52},   {28, 159},  {31, 88},
    {32, 89},   {41, 80},   {49, 104},  {61, 100},  {76, 100},  {77, 100},  {64, 158},  {70, 60},   {74, 96},
    {75, 96},   {85, 1},    {119, 7},   {129, 44},  {130, 45},  {159, 151}, {164, 106}, {166, 107}, {168, 108},
    {170, 109}, {172, 110}, {174, 117}, {178, 118}, {181, 113}, {185, 204}, {209, 197}, {223, 101}, {265, 164},
    {286, 162}, {383, 202},
};
constexpr uint16_t kOwnTitles[] = {
    18,  19,  20,  25,  26,  27,  33,  34,  35,  36,  37,  38,  39,  40,  62,  63,  65,  66,  67,  68,  69,  153,
    182, 184, 186, 191, 192, 193, 208, 211, 220, 221, 222, 224, 225, 226, 264, 281, 289, 297, 303, 382, 385,
    // one item of each group
    22,  30,  82,  189, 195, 196, 197, 215, 242, 278, 290, 291, 292, 293, 403, 404,
    // through their menu record
    311, 312};

// The open hooks by item group (items of a group share one hook); the
// button dialogs (43..48) register theirs while the table is built.
struct HookGroup {
  UiScreenCtor hook;
  std::initializer_list<uint16_t> items;
};
constexpr HookGroup kHookGroups[] = {
    {ui_OpenList2, {2}},
    {ui_OpenList3, {3}},
    {ui_OpenList4, {4}},
    {ui_OpenList7, {7}},
    {ui_OpenUnitPicker9, {9}},
    {ui_OpenItem40, {40}},
    {ui_OpenItem42, {42}},
    {ui_StatusQueryOpen, {50, 51, 55, 56}},
    {ui_OpenItem83, {83}},
    {ui_NumberEntryOpen, {131, 159, 164, 166, 168, 170, 172, 174, 178, 181}},
    {ui_OpenItem132, {132}},
    {ui_OpenItem133, {133}},
    {ui_TemplateEntryOpen, {134}},
    {ui_OpenItem135, {135}},
    {ui_OpenListWithTitle156, {156, 157}},
    {ui_OpenList158, {158}},
    {ui_MessageComposeOpen, {160, 161, 356, 357}},
    {ui_OpenList162, {162}},
    {ui_OpenListByKind, {163, 165, 167, 169, 171, 177}},
    {ui_OpenList173, {173}},
    {ui_OpenList175, {175}},
    {ui_OpenList179, {179}},
    {ui_OpenList180, {180}},
    {ui_OpenStatus207, {207}},
    {ui_OpenList210, {210}},
    {ui_NetworkInfoOpen, {213}},
    {ui_NetworkListOpen, {218}},
    {ui_OpenItem226, {226}},
    {ui_MeasureChoiceA, {230}},
    {ui_MeasureChoiceB, {235}},
    {ui_SignalRateOpen, {240}},
    {ui_MeasureChoiceC, {243}},
    {ui_OpenItem244, {244}},
    {ui_HeadSignalOpen, {245}},
    {ui_SignalQualityOpen, {246}},
    {ui_OpenList294, {294}},
    {ui_OpenRequestDialog, {306, 307, 308}},
    {ui_OpenPending309, {309}},
    {ui_OpenItem310, {310}},
    {ui_OpenList162Alt, {355}},
    {ui_OpenList359, {359}},
    {ui_OpenList398, {398}},
    {ui_OpenItem405, {405}},
    {ui_IconTestOpen, {406}},
    {ui_LineListOpen, {408}},
    {ui_OpenList410, {410}},
    {ui_OpenList415, {415}},
};
static_assert(sizeof kHookGroups / sizeof kHookGroups[0] == 47, "47 hook groups");

struct Table {
  ScreenItem rows[UI_ITEMS];
  bool ready;
};
Table gItems;
// The step that installs the screens' own open hooks once the table is
// built (the entry viewer's), set at start-up; a test may put its own here.
UiItemHooksStep gHooksStep = ui_EntryViewerRegister;

bool Listed(const uint16_t* items, uint32_t count, uint32_t item) {
  for (uint32_t i = 0; i < count; i++) {
    if (items[i] == item) return true;
  }
  return false;
}

template <size_t N>
bool Listed(const uint16_t (&items)[N], uint32_t item) {
  return Listed(items, N, item);
}

uint32_t ReadField32(uint32_t field, uint32_t closed) {
  return db_IsInstanceOpen(2) ? db_ReadField(nullptr, field, 0, 0, 32, 0, 0) : closed;
}

void FillMenus() {
  for (const MenuRow& m : kMenus) {
    MenuTemplate& t = gItems.rows[m.item].tmpl.menu;
    t.settingKind = m.menu;
    if (m.item == kMenuItem38) {
      // Entries 3 .. 6: no engine setting narrows the menu (item 38 is
      // never offered, so its entries are only what a caller opening it
      // directly sees).
      t.count = 4;
      for (uint32_t i = 0; i < t.count; i++) t.entries[i].value = 3 + i;
      continue;
    }
    t.count = m.count;
    for (uint32_t i = 0; i < m.count && i < sizeof m.codes; i++) t.entries[i].value = m.codes[i];
  }
  gItems.rows[269].tmpl.words[2] = 1;
}

}  // namespace

uint32_t ui_HomeSoftKeyItem(uint32_t setting) {
  switch (setting) {
    case 0:
      return 2;
    case 1:
      return 3;
    case 2:
      return 4;
    case 4:
      return 12;
    case 9:
      return 179;
    case 10:
      return 175;
    case 11:
      return 156;
    case 12:
      return 180;
    case 13:
      return 428;
    case 14:
      return 182;
    case 15:
      return 210;
    default:  // 5, 8 and any other value
      return 1;
  }
}

void ui_HomeRowConfig() {
  ScreenItem& row = gItems.rows[UI_ITEM_HOME];
  row.kind = 1;
  const uint32_t setting = ReadField32(UI_FIELD_HOME_ROW, UI_HOME_ROW_CLOSED);
  row.tmpl.words[3] = setting;
  row.tmpl.words[1] = ui_HomeSoftKeyItem(setting);
}

void ui_DefaultSoftKeyItem(uint32_t* item) {
  if (item == nullptr) return;
  switch (ReadField32(UI_FIELD_DEFAULT_SOFTKEY, 0)) {
    case 1:
      *item = 133;
      return;
    case 3:
      *item = ui_ItemAvailable(2, 0, 0) ? 135 : 0;  // the channel list's row
      return;
    case 4:
      *item = 181;
      return;
    case 5:
      *item = 209;
      return;
    default:
      *item = 0;
      return;
  }
}

void ui_SoftKey2Config(ScreenDesc* desc) {
  if (desc == nullptr) return;
  struct Choice {
    uint32_t item;
    uint32_t label;
  };
  Choice c = {UI_ITEM_HOME, 0};
  const bool open = db_IsInstanceOpen(2);
  switch (open ? db_ReadField(nullptr, UI_FIELD_SOFTKEY2, 0, 0, 32, 0, 0) : UINT32_MAX) {
    case 0:
      if (ui_ItemAvailable(3, 0, 0)) c = {3, 10};
      break;
    case 3:
      if (ui_ItemAvailable(2, 0, 0)) c = {2, 3};
      break;
    case 4: c = {4, 32}; break;
    case 5: c = {1, 0}; break;
    case 7: c = {179, 44}; break;
    case 8: c = {175, 33}; break;
    case 9: c = {156, 46}; break;
    case 10: c = {180, 48}; break;
    case 11: c = {182, 9}; break;
    case 12: c = {221, 54}; break;
    case 13: c = {226, 51}; break;
    case 14: c = {220, 53}; break;
    case 15: c = {62, 16}; break;
    case 16: c = {210, 48}; break;
    case 17: c = {216, 38}; break;
    case 18: c = {1, 52}; break;
    case 19: c = {265, 42}; break;
    default: break;
  }
  desc->rowValue = c.item;
  ui_LabelTextGet(c.label, &desc->label2);
}

void ui_ScreenTableBuild(uint32_t form) {
  gItems = Table{};
  ui_HomeRowConfig();
  for (const KindRow& k : kKinds) {
    for (uint32_t i = 0; i < k.count; i++) gItems.rows[k.items[i]].kind = k.kind;
  }
  for (const uint16_t item : kRowFlag1) gItems.rows[item].rowFlag = 1;
  FillMenus();
  if (form == 0 || form == 2) {
    uint32_t item = 0;
    ui_DefaultSoftKeyItem(&item);
    for (uint32_t i = 0; i <= UI_DEFAULT_SOFTKEY_LAST_ITEM; i++) {
      ScreenItem& row = gItems.rows[i];
      if ((row.kind == 2 || row.kind == 3 || row.kind == 4) && row.rowValue == 0) row.rowValue = item;
    }
  }
  for (const HookGroup& g : kHookGroups) {
    for (const uint16_t item : g.items) gItems.rows[item].hook = g.hook;
  }
  gHooksStep();
  gItems.ready = true;
}

UiItemHooksStep ui_ItemHooksStepOwn() { return ui_EntryViewerRegister; }

UiItemHooksStep ui_ItemHooksStepTestSet(UiItemHooksStep step) {
  const UiItemHooksStep before = gHooksStep;
  gHooksStep = step != nullptr ? step : ui_EntryViewerRegister;
  return before;
}

bool ui_ScreenTableReady() { return gItems.ready; }

const ScreenItem* ui_ScreenItemRow(uint32_t item) {
  if (item >= UI_ITEMS) SYS_FATAL(item, UI_ITEMS);
  return &gItems.rows[item];
}

void ui_ItemTemplateInstall(uint32_t item, const MenuTemplate* tmpl) {
  if (item == 0 || item >= UI_ITEMS || ui_ItemIsDynamic(item) || tmpl == nullptr) {
    log_Error(UI_LOG_TEMPLATE_ITEM, HAL_HERE(), item, tmpl == nullptr ? 1 : 0);
    return;
  }
  ScreenItem& row = gItems.rows[item];
  row.kind = UI_KIND_CHOICE_LIST;
  row.tmpl.menu = *tmpl;
}

void ui_ItemHooksInstall(const ItemHookPair* pairs, uint32_t count) {
  for (uint32_t i = 0; pairs != nullptr && i < count; i++) {
    if (pairs[i].item >= UI_ITEMS) SYS_FATAL(pairs[i].item, UI_ITEMS);
    gItems.rows[pairs[i].item].hook = pairs[i].hook;
  }
}

uint32_t ui_ItemRowFlagNot(uint32_t item) {
  if (item >= UI_ITEMS) return 1;
  return gItems.rows[item].rowFlag != 0 ? 0 : 1;
}

uint32_t ui_ItemLabelId(uint32_t which, uint32_t item) {
  if (which == 1) {
    for (const LabelRow& l : kLabels1) {
      if (Listed(l.items, l.count, item)) return l.label;
    }
    if (item == kItem147 && !mmi_KeyIsLockKey(13)) return 4;
    if (item == kItem289) return mmi_ClockSetFlag() ? 2 : 1;
    return UI_ITEM_NO_LABEL;
  }
  for (const LabelRow& l : kLabels2) {
    if (Listed(l.items, l.count, item)) return l.label;
  }
  if (item == kItem84 && mmi_HeadNamePresent(mmi_CurrentHeadIndex())) return 16;
  return UI_ITEM_NO_LABEL;
}

void ui_ItemLabel1(ScreenDesc* desc, uint32_t item) {
  const uint32_t id = ui_ItemLabelId(1, item);
  if (desc != nullptr && id != UI_ITEM_NO_LABEL) ui_LabelTextGet(id, &desc->label1);
}

void ui_ItemLabel2(ScreenDesc* desc, uint32_t item) {
  const uint32_t id = ui_ItemLabelId(2, item);
  if (desc != nullptr && id != UI_ITEM_NO_LABEL) ui_LabelTextGet(id, &desc->label2);
}

uint32_t ui_ItemTitleSource(uint32_t item, uint32_t* titleId) {
  for (const TitleRow& t : kTitleIds) {
    if (t.item == item) {
      if (titleId != nullptr) *titleId = t.title;
      return UI_TITLE_FROM_ID;
    }
  }
  return Listed(kOwnTitles, item) ? UI_TITLE_FROM_ITEM : UI_TITLE_NONE;
}

void ui_ItemTitleFill(ScreenDesc* desc, uint32_t item) {
  if (desc == nullptr) return;
  uint32_t id = 0;
  switch (ui_ItemTitleSource(item, &id)) {
    case UI_TITLE_FROM_ID:
      ui_TitleTextGet(id, desc->title, UI_TITLE_SIZE);
      return;
    case UI_TITLE_FROM_ITEM:
      ui_ItemTitle(item, desc->title, UI_TITLE_SIZE);
      return;
    default:
      return;
  }
}

namespace {

constexpr uint16_t kNever[] = {1, 38, 49, 55, 56, 223, 224, 225, 265};
constexpr uint16_t kRadioMode2[] = {212, 213, 215, 216, 217, 218, 219, 220, 222, 264, 266};
constexpr uint32_t kFeature40 = 0x40;
constexpr uint32_t kFeature100 = 0x100;
constexpr uint32_t kFeature200 = 0x200;
constexpr uint32_t kFeature400 = 0x400;
constexpr uint32_t kFeatureC00080 = 0xC00080;
constexpr uint32_t kFeature80000 = 0x80000;

bool RadioModeIn(std::initializer_list<uint32_t> modes) {
  const uint32_t m = mmi_HeadRadioMode();
  for (const uint32_t x : modes) {
    if (m == x) return true;
  }
  return false;
}

bool MessagesOffered() {
  return ui_ItemAvailableGuard() && mmi_MessageAllowed() && mmi_CallIdle();
}

}  // namespace

bool ui_ItemAvailableGuard() {
  const uint32_t type = mmi_CallType();
  return !mmi_StartupNotDone() && type != 3 && type != 5 && type != 6;
}

bool ui_ItemAvailable(uint32_t item, uint32_t, uint32_t c) {
  if (Listed(kNever, item)) return false;
  if (Listed(kRadioMode2, item)) return RadioModeIn({2});
  if (item >= 64 && item <= 69) {
    constexpr uint8_t kListFlag[] = {1, 2, 3, 6, 4, 5};
    return ui_ListFlag(kListFlag[item - 64]);
  }
  // Items 2 and 3 are always offered: the engine keeps no restricted state.
  switch (item) {
    case 4:
      return !mmi_HeadEventActive();
    case 17:
      return !mmi_CurrentHeadCallActive() && !RadioModeIn({1, 2, 4});
    case 30:
      return !RadioModeIn({1, 2});
    case 70:
      return mmi_Function16Present();
    case 84:
      return mmi_HeadNamePresent(mmi_CurrentHeadIndex());
    case 88:
    case 160:
    case 357:
      return MessagesOffered();
    case 87:
    case 162:
    case 355:
      return ui_ItemAvailableGuard() && mmi_MessageAllowed() && mmi_CallIdle();
    case 117:
    case 161:
    case 356:
      return (c == 0 || ui_UserTextPresent()) && MessagesOffered();
    case 123:
    case 175:
      return mmi_HeadFeature(kFeature40);
    case 132:
      return !mmi_HeadFeature(kFeature100);
    case 153:
      // Until the start-up is done the item waits for the indication
      // module's notices to be switched on.
      return !mmi_HeadCurrentSlotIs5() && (!mmi_StartupNotDone() || mmi_IndicationModuleFlag());
    case 155:
    case 235:
      return mmi_HeadFeature(kFeature100);
    case 156:
    case 157:
      return mmi_HeadFeature(kFeatureC00080);
    case 180:
      return mmi_CallIsUnit();
    case 182:
      return mmi_HeadFeature(kFeature100);
    case 183:
    case 208:
      return !RadioModeIn({0, 6});
    case 209:
    case 210:
    case 211:
      return mmi_HeadFeature(kFeature100) && mmi_HeadSubstituteAllowed();
    case 221:
      return RadioModeIn({2}) && mmi_HeadFeature(kFeature400);
    case 226:
      return mmi_SupervisionReady();
    case 230:
      return mmi_HeadFeature(kFeature100) && RadioModeIn({1});
    case 243:
      return mmi_HeadFeature(kFeature200);
    case 245:
      return !mmi_HeadCurrentSlotIs5();
    case 246:
      return !mmi_HeadCurrentSlotIs5() && mmi_HeadFeature(kFeature200);
    case 284:
    case 285:
    case 286:
    case 288:
      return mmi_HeadStatus1D07();
    case 289:
      return mmi_HeadStatus1D07() && mmi_HeadTimeOffsetKind() != 0;
    case 304:
      return mmi_MultiHead();
    case 294:
    case 306:
    case 307:
    case 308:
    case 309:
    case 310:
    case 311:
    case 312:
      // The operation dialog's permission bits (notification 0x1D22).
      return mmi_ModeItemEnabled(item);
    case 377:
      return mmi_Record1D13()[12] != 0;  // the notice flags' bytes 12 and 14
    case 378:
      return mmi_Record1D13()[14] != 0;
    case 410:
      return mmi_HeadFeature(kFeature80000);
    case 419:
    case 428:
      return ui_MenuEntryForItem(item) != 0;
    default:
      return true;
  }
}
