#include "mmi/texts/ui_texts.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/text.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint8_t kInstance = 2;
constexpr char kTextMarker[] = "Err3";
constexpr char kLabelMarker[] = "Err4";
constexpr char kTitleMarker[] = "Err2 ";

struct BuiltInText {
  uint16_t id;
  const char* text;
};
// Shown while the codeplug may be missing or empty.
constexpr BuiltInText kBuiltIn[] = {
    {94, "Prog Mode"},
    {424, "Prog Mode"},
    {125, "System Error"},
    {138, "Upgrade mode"},
    {181, "Test mode"},
    {253, "FW mismatch. Pwr off/reload."},
    {277, "Duplicate MAC addresses"},
    {291, "Keyloading mode"},
    {516, "Indicator Error"},
    {674, "Please wait..."},
};

// Menu entry code -> text id (0: none). Codes 73 and 74 are item titles.
constexpr uint16_t kMenuEntryTexts[] = {
    0,   187, 188, 732, 189, 190, 191, 733, 207, 477,  // 0..9
    192, 208, 193, 194, 279, 278, 0,   422, 416, 417,  // 10..19
    451, 452, 493, 494, 495, 508, 509, 543, 542, 0,    // 20..29
    0,   0,   590, 591, 592, 593, 709, 710, 711, 711,  // 30..39
    712, 713, 713, 713, 0,   0,   0,   0,   0,   0,    // 40..49
    0,   0,   0,   0,   0,   0,   207, 757, 193, 759,  // 50..59
    760, 761, 788, 789, 817, 710, 713, 0,   0,   0,    // 60..69
    0,   841, 842, 0,   0,   0,   0,   0,   0,   923,  // 70..79
    924, 928, 925, 927, 937, 938,                      // 80..85
};
static_assert(sizeof kMenuEntryTexts / sizeof kMenuEntryTexts[0] == 86, "menu entry codes 0..85");
struct ItemTitleEntry {
  uint32_t code;
  uint32_t item;
};
constexpr ItemTitleEntry kMenuEntryItems[] = {{73, 278}, {74, 382}};

struct IconPair {
  char active;
  char inactive;
};
// Icon types 1..5.
constexpr IconPair kIcons[] = {{'\xA2', '\xA3'}, {'\xA4', '\xA5'}, {'\xA8', '\xA9'}, {'\xA6', '\xA7'},
                               {'\xAA', '\xAB'}};

// Reads up to max_chars characters of a text field of instance 2 (no
// terminator); 0 when the instance is closed or the table, field or record
// does not exist. One reference covers the check and the read, so a commit
// in between cannot change the instance under it.
uint32_t ReadText(uint32_t field, uint32_t record, uint32_t max_chars, char* out) {
  if (record > 0xFFFF || max_chars == 0 || !db_IsInstanceOpen(kInstance)) return 0;
  DbInstance* h = db_AcquireInstance(kInstance, nullptr);
  if (h == nullptr) return 0;
  uint32_t n = 0;
  const uint16_t r = static_cast<uint16_t>(record);
  if (db_FieldExists(h, field, r)) {
    const uint16_t max = static_cast<uint16_t>(max_chars > 0xFFFF ? 0xFFFF : max_chars);
    n = db_ReadString(h, field, r, max, 0, out, 0);
  }
  db_ReleaseInstance(&h);
  return n;
}

// Reads into buffer (size bytes, size > 0) and terminates; true when the
// text is not empty.
bool ReadTerminated(uint32_t field, uint32_t record, uint32_t max_chars, char* buffer, uint32_t size) {
  const uint32_t room = size - 1 < max_chars ? size - 1 : max_chars;
  const uint32_t n = ReadText(field, record, room, buffer);
  buffer[n] = '\0';
  return buffer[0] != '\0';
}

uint32_t LabelStyle(uint32_t labelId) {
  switch (labelId) {
    case 5:
    case 6:
    case 8:
    case 37:
      return 13;
    case 12:
    case 26:
    case 27:
    case 64:
      return 12;
    default:
      return 11;
  }
}

}  // namespace

char* ui_TextGet(uint32_t textId, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  if (ReadTerminated(UI_FIELD_TEXTS, textId, UI_TEXT_CHARS, buffer, size)) return buffer;
  for (const BuiltInText& b : kBuiltIn) {
    if (b.id == textId) {
      sys_StrlCpy(buffer, b.text, size);
      return buffer;
    }
  }
  log_Error(UI_LOG_TEXT_MISSING, HAL_HERE(), textId, 0);
  sys_StrlCpy(buffer, kTextMarker, size);
  return buffer;
}

UiLabel* ui_LabelTextGet(uint32_t labelId, UiLabel* label) {
  if (label == nullptr) return label;
  label->font = ui_FontGet(LabelStyle(labelId));
  if (ReadTerminated(UI_FIELD_LABELS, labelId, UI_LABEL_CHARS, label->text, sizeof label->text)) return label;
  if (labelId != 0) {
    log_Error(UI_LOG_LABEL_MISSING, HAL_HERE(), labelId, 0);
    sys_StrlCpy(label->text, kLabelMarker, sizeof label->text);
  }
  return label;
}

bool ui_LabelTextEquals(uint32_t labelId, const UiLabel* other) {
  if (other == nullptr) return false;
  UiLabel mine;
  ui_LabelTextGet(labelId, &mine);
  return strncmp(mine.text, other->text, sizeof mine.text) == 0;
}

char* ui_TitleTextGet(uint32_t titleId, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  if (titleId == 0) return buffer;
  if (ReadTerminated(UI_FIELD_TITLES, titleId, UI_TITLE_CHARS, buffer, size)) return buffer;
  log_Error(UI_LOG_TITLE_MISSING, HAL_HERE(), titleId, 0);
  sys_StrlCpy(buffer, kTitleMarker, size);
  return buffer;
}

void ui_LabelTextNone(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  ui_TextGet(UI_TEXT_LABEL_NONE, buffer, size);
}

void ui_ItemTextGet(uint32_t menuRecord, char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  if (size > UI_ITEM_TEXT_CHARS) size = UI_ITEM_TEXT_CHARS;  // the field holds no more
  (void)ReadTerminated(UI_FIELD_ITEM_TEXTS, menuRecord, UI_ITEM_TEXT_CHARS, buffer, size + 1);
}

uint32_t ui_ItemTitle(uint32_t itemId, char* buffer, uint32_t size) {
  const uint32_t record = ui_MenuRecordForItem(itemId);
  if (record != 0) ui_ItemTextGet(record, buffer, size);
  return record;
}

void ui_MenuEntryText(uint32_t code, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  if (code < sizeof kMenuEntryTexts / sizeof kMenuEntryTexts[0] && kMenuEntryTexts[code] != 0) {
    ui_TextGet(kMenuEntryTexts[code], buffer, size);
    return;
  }
  for (const ItemTitleEntry& e : kMenuEntryItems) {
    if (e.code == code) {
      // The item text takes size characters and a terminator: one less
      // keeps it within this buffer.
      (void)ui_ItemTitle(e.item, buffer, size - 1);
      return;
    }
  }
  log_Error(UI_LOG_MENU_ENTRY, HAL_HERE(), code, 0);
}

char* ui_TextAppendIcon(uint32_t shown, const char* source, uint32_t iconType, uint32_t active, char* out,
                        uint32_t size) {
  if (out == nullptr || size == 0) return out;
  out[0] = '\0';
  if (shown == 0) return out;
  const size_t len = sys_StrlCpy(out, source != nullptr ? source : "", size);
  if (iconType < 1 || iconType > sizeof kIcons / sizeof kIcons[0]) return out;
  const size_t at = strlen(out);
  if (len != at || at + 2 >= size) return out;  // the text was cut or no room for both
  const IconPair& icon = kIcons[iconType - 1];
  out[at] = UI_ICON_SEPARATOR;
  out[at + 1] = active != 0 ? icon.active : icon.inactive;
  out[at + 2] = '\0';
  return out;
}
