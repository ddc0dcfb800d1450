// Key slot store: four RAM slots of keyed data, filled at the DATABASE task's
// start from the key items of the flash information block and asked by the
// programming protocol's login. Nothing here is persistent.
//
// Each slot holds up to IO_KEY_SLOT_DATA_MAX data bytes, a kind, a length and
// a 32-bit key id. Kinds 1 and 2 are login keys; kind 1 with length 16 is the
// key the login challenges with. Key bytes are secrets: this module never
// logs them or puts them in fault words.
//
// Fatal stops (sys_Fatal info1, info2):
//   io_KeySlotStore with length above 72     (length, 0)
//   io_KeySlotGet of an id no used slot has  (id, 0)
#pragma once

#include <cstdint>

#include "storage/upcalls.h"

constexpr uint32_t IO_KEY_SLOT_COUNT = 4;
constexpr uint32_t IO_KEY_SLOT_DATA_MAX = 72;
constexpr uint8_t IO_KEY_KIND_LOGIN = 1;      // kind 1: login key, challenge key when 16 bytes
constexpr uint8_t IO_KEY_KIND_LOGIN_ALT = 2;  // kind 2: login key
constexpr uint8_t IO_KEY_CHALLENGE_LENGTH = 16;

// io_KeySlotClear (zeroes all four slots at the DATABASE task start) is
// declared where that start calls it: storage/upcalls.h.
// Copies length bytes of data (the caller keeps data) into the used slot with
// this id, else into the first free slot. False when neither exists.
bool io_KeySlotStore(uint8_t kind, uint32_t id, const uint8_t* data, uint8_t length);
// True when any used slot holds a login key (kind 1 or 2), or while the store
// is marked damaged: records that could not be read may have held login keys,
// so a damaged store never leaves the radio open.
bool io_KeySlotLoginNeeded();
// Marks the store damaged until the next io_KeySlotClear (the boot walk, when
// it stops at a record it cannot read).
void io_KeySlotMarkDamaged();
bool io_KeySlotDamaged();
// The first used slot of kind 1 and length 16 gives *id and true; else *id = 0
// and false.
bool io_KeySlotFindKey(uint32_t* id);
// Copies the slot's data into out (room for IO_KEY_SLOT_DATA_MAX bytes) and
// returns its length.
uint8_t io_KeySlotGet(uint32_t id, uint8_t* out);
