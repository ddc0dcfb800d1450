// Bluetooth device lists: list kind 41 (the devices a device search found,
// with an extra item "s" after them while the manager offers one) and kind
// 42 (the paired devices). Both are index walks over the Bluetooth device
// manager's lists, which change under an open list: 0x2C45 and 0x2C46 say
// so, and a paired-device index the manager no longer knows gives an empty
// item (a failed GetItem, logged), never a read of a device that is gone.
//
// 0x2C45 (found devices): u8 8 device count, u8 9 has the extra item.
// 0x2C46 (paired devices): u8 8 the manager's current device, u8 9 that
// index is valid, u8 10 the paired count.
// 0x1D10 (36 bytes, to the PERS task's client): u8 8/9 client node and
// port, 10/11 local node and port, u8 12 device index, u32 16 the device's
// flags, 20..34 its name (at most 15 bytes), u8 35 the name's length.
//
// PERS task only. The providers belong to their slots (Destroy frees them).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "ui/lists/list_slots.h"

constexpr uint16_t UI_MSG_BT_FOUND = MSG_ID_BT_SEARCH;  // layout: messages/pers.h
constexpr uint16_t UI_MSG_BT_PAIRED = MSG_ID_BT_PAIRED;
constexpr uint16_t UI_MSG_BT_DEVICE_INFO = 0x1D10;
constexpr uint32_t UI_BT_INFO_SIZE = 36;
constexpr uint32_t UI_BT_NAME_BYTES = 15;

enum : uint32_t {
  UI_LOG_BT_STALE_INDEX = 14201,  // a paired device index the manager does not hold (index, count)
  UI_LOG_BT_SHORT_MOVE = 14202,   // an activation whose move fell short (offset, steps)
};

extern const ListProviderOps kBtFoundOps;
extern const ListProviderOps kBtPairedOps;

bool ui_BtFoundListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap);
bool ui_BtPairedListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap);
uint32_t ui_BtFoundActivate(uint8_t slot, uint8_t node, uint8_t port, int16_t offset);
// The list kinds' activation and information entries (provider form).
uint32_t ui_BtFoundActivateCurrent(void* provider, uint8_t node, uint8_t port);
uint32_t ui_BtDeviceInfoSend(void* provider, uint8_t node, uint8_t port);
// A found-device provider as a bind makes it (the bind starts the search
// first; tests make one without).
void* ui_BtFoundListNew(uint8_t slot);
