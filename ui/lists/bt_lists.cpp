#include "ui/lists/bt_lists.h"

#include <cstring>

#include "Bluetooth/connection_manager.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"

namespace {

struct BtFoundList {
  uint16_t position;
  uint16_t first;  // always 0
  uint16_t last;
  uint8_t hasExtra;
  uint8_t count;
  uint8_t slot;
};

struct BtPairedList {
  uint16_t position;
  uint16_t first;  // always 0
  uint16_t last;
};

BtFoundList* F(void* p) { return static_cast<BtFoundList*>(p); }
BtPairedList* P(void* p) { return static_cast<BtPairedList*>(p); }

// ---- The index walk (both kinds start with position, first, last) ----
template <typename L>
uint32_t GetPos(void* p) {
  return static_cast<L*>(p)->position;
}
template <typename L>
void SetPos(void* p, uint32_t position) {
  static_cast<L*>(p)->position = static_cast<uint16_t>(position);
}
template <typename L>
void First(void* p) {
  static_cast<L*>(p)->position = static_cast<L*>(p)->first;
}
template <typename L>
void Last(void* p) {
  static_cast<L*>(p)->position = static_cast<L*>(p)->last;
}
template <typename L>
uint32_t Prev(void* p) {
  L* l = static_cast<L*>(p);
  if (l->position <= l->first) return 0;
  l->position--;
  return 1;
}
template <typename L>
uint32_t Next(void* p) {
  L* l = static_cast<L*>(p);
  if (l->position >= l->last) return 0;
  l->position++;
  return 1;
}
bool NeverCurrent(void*) { return false; }

void ClearItem(char* text, uint8_t* len, uint8_t* icon, uint8_t* isFirst, uint8_t* isLast, uint32_t* value) {
  if (text != nullptr) text[0] = '\0';
  *len = 0;
  *icon = 0;
  *isFirst = 0;
  *isLast = 0;
  *value = 0;
}

// ---- Kind 41 ----
uint32_t FoundEvent(TaskMessage* event, void** provider) {
  if (event == nullptr || event->id != UI_MSG_BT_FOUND || event->size < BT_SEARCH_NEEDS) return 1;
  BtFoundList* l = F(*provider);
  const BtSearchNotice n = msg_BtSearchGet(event);
  l->count = n.found;
  l->hasExtra = n.running != 0 ? 1 : 0;
  l->last = l->count == 0 ? 0 : static_cast<uint16_t>(l->hasExtra != 0 ? l->count : l->count - 1);
  if (l->position > l->last) l->position = l->last;
  return 0;
}

bool FoundEmpty(void* p) { return F(p)->count == 0 && F(p)->hasExtra == 0; }

uint32_t FoundItem(void* p, char* text, uint8_t maxLen, uint8_t* len, uint8_t* icon, uint8_t* isFirst,
                   uint8_t* isLast, uint32_t* value) {
  BtFoundList* l = F(p);
  ClearItem(text, len, icon, isFirst, isLast, value);
  if (FoundEmpty(p)) return 0;
  if (l->hasExtra != 0 && l->position == l->last) {
    if (maxLen > 1) {
      text[0] = 's';
      text[1] = '\0';
      *len = 1;
    }
    *value = 1;
  } else {
    bt_FoundDeviceText(l->position, maxLen > 0 ? static_cast<uint8_t>(maxLen - 1) : 0, text, len);
    text[*len] = '\0';
  }
  *isFirst = l->position == l->first ? 1 : 0;
  *isLast = l->position == l->last ? 1 : 0;
  return 1;
}

void FoundDestroy(void* p) {
  bt_SearchStop();
  sys_Free(p);
}

// ---- Kind 42 ----
uint32_t PairedEvent(TaskMessage* event, void** provider) {
  if (event == nullptr || event->id != UI_MSG_BT_PAIRED || event->size < BT_PAIRED_NEEDS) return 1;
  BtPairedList* l = P(*provider);
  const BtPairedNotice n = msg_BtPairedGet(event);
  if (n.move != 0) l->position = n.position;
  if (n.count != 0) {
    l->last = static_cast<uint16_t>(n.count - 1);
  } else {
    l->last = 0;
    l->position = 0;
  }
  if (l->position > l->last) l->position = l->last;
  return 0;
}

bool PairedEmpty(void*) { return bt_PairedDeviceCount() == 0; }

uint32_t PairedItem(void* p, char* text, uint8_t maxLen, uint8_t* len, uint8_t* icon, uint8_t* isFirst,
                    uint8_t* isLast, uint32_t* value) {
  BtPairedList* l = P(p);
  ClearItem(text, len, icon, isFirst, isLast, value);
  const uint8_t count = bt_PairedDeviceCount();
  if (count == 0) return 0;
  // The manager's list may have shrunk before its 0x2C46 arrived.
  if (l->position >= count) {
    log_Error(UI_LOG_BT_STALE_INDEX, HAL_HERE(), l->position, count);
    return 0;
  }
  bt_PairedDeviceName(l->position, maxLen > 0 ? static_cast<uint8_t>(maxLen - 1) : 0, text, len);
  text[*len] = '\0';
  *isFirst = l->position == l->first ? 1 : 0;
  *isLast = l->position == l->last ? 1 : 0;
  *value = bt_PairedDeviceStatus(static_cast<uint8_t>(l->position));
  return 1;
}

void PairedDestroy(void* p) { sys_Free(p); }

}  // namespace

const ListProviderOps kBtFoundOps = {FoundEvent,        FoundEmpty,         GetPos<BtFoundList>, SetPos<BtFoundList>,
                                     First<BtFoundList>, Last<BtFoundList>, Prev<BtFoundList>,   Next<BtFoundList>,
                                     FoundItem,          NeverCurrent,      nullptr,             FoundDestroy};
const ListProviderOps kBtPairedOps = {
    PairedEvent,       PairedEmpty,        GetPos<BtPairedList>, SetPos<BtPairedList>, First<BtPairedList>,
    Last<BtPairedList>, Prev<BtPairedList>, Next<BtPairedList>,   PairedItem,           NeverCurrent,
    nullptr,           PairedDestroy};

bool ui_BtFoundListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap) {
  if (bt_SearchStart() == 0) return false;
  ui_ListSlotBind(slot, node, port, wrap, ui_BtFoundListNew(slot), &kBtFoundOps);
  return true;
}

void* ui_BtFoundListNew(uint8_t slot) {
  auto* l = static_cast<BtFoundList*>(sys_Malloc(sizeof(BtFoundList)));
  *l = BtFoundList{0, 0, 0, 1, 0, slot};
  return l;
}

bool ui_BtPairedListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap) {
  auto* l = static_cast<BtPairedList*>(sys_Malloc(sizeof(BtPairedList)));
  const uint8_t count = bt_PairedDeviceCount();
  *l = BtPairedList{0, 0, static_cast<uint16_t>(count != 0 ? count - 1 : 0)};
  ui_ListSlotBind(slot, node, port, wrap, l, &kBtPairedOps);
  return true;
}

uint32_t ui_BtFoundActivate(uint8_t slot, uint8_t node, uint8_t port, int16_t offset) {
  const uint32_t saved = ui_ListSlotPosition(slot, node, port);
  const int16_t moved = ui_ListSlotMove(slot, node, port, 0, offset, 0);
  if (moved != offset) log_Error(UI_LOG_BT_SHORT_MOVE, HAL_HERE(), static_cast<uint16_t>(offset), static_cast<uint16_t>(moved));
  bt_FoundDeviceSelect(static_cast<uint8_t>(ui_ListSlotPosition(slot, node, port)));
  ui_ListSlotSetPosition(slot, node, port, saved);
  return 0;
}

uint32_t ui_BtFoundActivateCurrent(void* provider, uint8_t node, uint8_t port) {
  return ui_BtFoundActivate(F(provider)->slot, node, port, 0);
}

uint32_t ui_BtDeviceInfoSend(void* provider, uint8_t node, uint8_t port) {
  // Both kinds keep the position first.
  const auto index = static_cast<uint8_t>(P(provider)->position);
  uint8_t* b = pers_ReplyAlloc(UI_MSG_BT_DEVICE_INFO, UI_BT_INFO_SIZE, node, port);
  b[12] = index;
  sys_PutBe32(b + 16, bt_PairedDeviceFlags(index));
  uint8_t len = 0;
  if (index < bt_PairedDeviceCount()) {
    bt_PairedDeviceName(index, UI_BT_NAME_BYTES, reinterpret_cast<char*>(b + 20), &len);
  } else {
    log_Error(UI_LOG_BT_STALE_INDEX, HAL_HERE(), index, bt_PairedDeviceCount());
  }
  b[35] = len;
  pers_ReplySend(b);
  return 0;
}
