#include "ui/lists/list_screens.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/screen_app_standins.h"
#include "mmi/engine/ui_requests.h"
#include "platform/hal/hal.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/screens.h"

namespace {

uint8_t* Build(uint32_t size) { return mmi_RequestBuild(size); }

}  // namespace

// ---- Message layouts ----

void ui_ListBindEncode(uint8_t* out, uint32_t listId, uint8_t channel, uint32_t value, uint16_t argument) {
  sys_PutBe32(out + 12, listId);
  out[16] = channel;
  sys_PutBe32(out + 20, value);
  sys_PutBe16(out + 24, argument);
}

void ui_ListRowsEncode(uint8_t* out, const ListSlotRequest& slot, int16_t move, uint32_t argument, uint16_t visible,
                       uint8_t reset) {
  out[12] = slot.slot;
  sys_PutBe32(out + 16, reset != 0 ? 1 : 0);  // a reset starts from the first item
  sys_PutBe16(out + 20, static_cast<uint16_t>(move));
  sys_PutBe32(out + 24, argument);
  sys_PutBe16(out + 28, visible);
  out[30] = 1;
  out[31] = reset;
  const uint8_t n = slot.searchLength <= UI_LIST_SEARCH_CHARS ? slot.searchLength : UI_LIST_SEARCH_CHARS;
  out[32] = n;
  std::memcpy(out + 33, slot.search, n);
  out[48] = slot.flags;
}

void ui_ListReleaseEncode(uint8_t* out, const ListSlotRequest& slot) {
  out[12] = slot.slot;
  out[13] = slot.service[0];
  out[14] = slot.service[1];
}

bool ui_ListBindDecode(const TaskMessage* m, ListBindAnswer* out) {
  if (m->size < 28) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  out->ok = p[12] != 0;
  out->slot = p[13];
  out->service[0] = p[14];
  out->service[1] = p[15];
  out->listId = sys_GetBe32(p + 16);
  out->position = sys_GetBe32(p + 20);
  out->count = sys_GetBe32(p + 24);
  return true;
}

void ui_ListRowDecode(const uint8_t* item, ListRow* row) {
  *row = ListRow{};
  row->flags = item[0];
  row->pageFlags = item[1];
  row->length = item[2] <= UI_LIST_ROW_TEXT ? item[2] : UI_LIST_ROW_TEXT;
  std::memcpy(row->text, item + 3, UI_LIST_ROW_TEXT);
  row->text[UI_LIST_ROW_TEXT] = '\0';
  row->kind = sys_GetBe32(item + 40);
  row->id = sys_GetBe32(item + 44);
}

bool ui_ListRowsDecode(const TaskMessage* m, ListRowsAnswer* out) {
  if (m->size < UI_LIST_ROWS_AT) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  *out = ListRowsAnswer{};
  out->slot = p[12];
  out->reset = p[13];
  out->moved = static_cast<int16_t>(sys_GetBe16(p + 22));
  const uint32_t said = sys_GetBe16(p + 30);
  const uint32_t held = (m->size - UI_LIST_ROWS_AT) / UI_LIST_ROW_BYTES;
  uint32_t count = said < UI_LIST_ROWS_MAX ? said : UI_LIST_ROWS_MAX;
  if (count > held) count = held;
  if (count != said) log_Error(UI_LOG_LIST_ROWS_EXCESS, HAL_HERE(), said, count);
  out->count = static_cast<uint16_t>(count);
  for (uint32_t i = 0; i < count; i++) ui_ListRowDecode(p + UI_LIST_ROWS_AT + i * UI_LIST_ROW_BYTES, &out->rows[i]);
  return true;
}

// ---- Slot requests ----

void ui_ListSlotReset(ListSlotRequest* slot) {
  *slot = ListSlotRequest{};
  slot->slot = UI_LIST_SLOT_NONE;
  slot->listId = UI_LIST_NONE;
}

void ui_ListBind(ListSlotRequest* slot, uint32_t listId, uint32_t value, uint16_t argument) {
  ui_ListSlotReset(slot);
  slot->listId = listId;
  slot->value = value;
  slot->searchable = 1;
  if (argument == UI_LIST_ARG_CHANNEL) argument = mmi_CurrentChannel();
  uint8_t* p = Build(UI_LIST_BIND_SIZE);
  ui_ListBindEncode(p, listId, slot->channel, value, argument);
  mmi_RequestSend(UI_MSG_LIST_BIND, p);
  slot->state = UI_LIST_BIND_SENT;
}

bool ui_ListBindAnswerApply(ListSlotRequest* slot, const ListBindAnswer& answer) {
  if (slot->state != UI_LIST_BIND_SENT || answer.listId != slot->listId) return false;
  if (!answer.ok || answer.slot == UI_LIST_SLOT_NONE) {
    slot->state = UI_LIST_IDLE;
    return true;
  }
  slot->slot = answer.slot;
  slot->service[0] = answer.service[0];
  slot->service[1] = answer.service[1];
  slot->state = UI_LIST_BOUND;
  return true;
}

bool ui_ListMove(uint16_t visible, uint32_t direction, uint32_t count, uint32_t argument, uint8_t reset,
                 ListSlotRequest* slot) {
  if (slot->state == UI_LIST_ROWS_ASKED || slot->state == UI_LIST_BIND_SENT) {
    slot->refreshPending = 1;
    return false;
  }
  if (slot->state != UI_LIST_BOUND) return false;
  const int32_t steps = count > 0x7FFF ? 0x7FFF : static_cast<int32_t>(count);
  const int16_t move = static_cast<int16_t>(direction == 1 ? -steps : direction == 2 ? steps : 0);
  slot->state = UI_LIST_ROWS_ASKED;
  uint8_t* p = Build(UI_LIST_ROWS_SIZE);
  ui_ListRowsEncode(p, *slot, move, argument, visible, reset);
  mmi_RequestSend(UI_MSG_LIST_ROWS, p);
  return true;
}

bool ui_ListRowsArrived(ListSlotRequest* slot) {
  if (slot->state == UI_LIST_ROWS_ASKED) slot->state = UI_LIST_BOUND;
  const bool pending = slot->refreshPending != 0;
  slot->refreshPending = 0;
  return pending;
}

void ui_ListRelease(ListSlotRequest* slot) {
  if (slot->slot != UI_LIST_SLOT_NONE) {
    uint8_t* p = Build(UI_LIST_RELEASE_SIZE);
    ui_ListReleaseEncode(p, *slot);
    mmi_RequestSend(UI_MSG_LIST_RELEASE, p);
  }
  ui_ListSlotReset(slot);
}

bool ui_ListSearchKey(ListSlotRequest* slot, uint32_t key) {
  if (key == 13) {
    if (slot->searchLength == 0) return false;
    slot->search[--slot->searchLength] = '\0';
    return true;
  }
  if (key < 1 || key > 12 || slot->searchLength >= UI_LIST_SEARCH_CHARS) return false;
  slot->search[slot->searchLength++] = ui_EntryKeyChar(key);
  slot->search[slot->searchLength] = '\0';
  return true;
}

// ---- Screens ----

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ListScreenCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

void ui_ListScreenOpenItem(QwWindow*, uint32_t) { PLACEHOLDER("ui_ListScreenOpenItem"); }

QwWindow* ui_OpenList2(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList2");
  return nullptr;
}

QwWindow* ui_OpenList3(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList3");
  return nullptr;
}

QwWindow* ui_OpenList4(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList4");
  return nullptr;
}

QwWindow* ui_OpenList7(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList7");
  return nullptr;
}

QwWindow* ui_OpenListWithTitle156(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenListWithTitle156");
  return nullptr;
}

QwWindow* ui_OpenList158(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList158");
  return nullptr;
}

QwWindow* ui_OpenList162(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList162");
  return nullptr;
}

QwWindow* ui_OpenList162Alt(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList162Alt");
  return nullptr;
}

QwWindow* ui_OpenListByKind(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenListByKind");
  return nullptr;
}

QwWindow* ui_OpenList173(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList173");
  return nullptr;
}

QwWindow* ui_OpenList175(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList175");
  return nullptr;
}

QwWindow* ui_OpenList179(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList179");
  return nullptr;
}

QwWindow* ui_OpenList180(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList180");
  return nullptr;
}

QwWindow* ui_OpenList210(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList210");
  return nullptr;
}

QwWindow* ui_OpenList294(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList294");
  return nullptr;
}

QwWindow* ui_OpenItem310(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem310");
  return nullptr;
}

QwWindow* ui_OpenList359(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList359");
  return nullptr;
}

QwWindow* ui_OpenList410(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList410");
  return nullptr;
}
