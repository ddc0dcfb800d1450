// The key hardware of an accessory or second keypad and the accessory's
// light and switch lines, on the accessory key controller (six registers at
// 0x80000E00: keys present, key event, interrupt enable, light lines, switch
// output, switch state). The factory board has none: no key is listed and the
// call-back never runs.
//
// Key ids are 0..29 as the controller presents them; the call-back's state is
// 0 pressed, 1 released. While a call-back is registered the controller's
// interrupt (vector 15) is enabled; its deferred routine posts the drain of
// the waiting events to the IO_HI task, which calls the call-back once per
// event in the order they came.
//
// Light: level 0..3 on the two level lines (a level above 3 drives both) and
// the on line. Switch: the output byte and the state byte the accessory
// presents. Any task (the light's level and on lines share one register,
// written by the MMI engine task alone).
#pragma once

#include <cstdint>

using KeyFn = void (*)(uint32_t key, uint32_t state);

constexpr uint32_t IO_ACCKEY_BASE = 0x80000E00;
constexpr uint32_t IO_ACCKEY_VECTOR = 15;

// Fills list with up to max key ids and returns how many it wrote.
uint32_t io_KeyList(uint32_t max, uint8_t* list);
// Registers the key call-back (null: none); returns the previous one.
KeyFn io_KeyCallbackSet(KeyFn fn);
// The light's two level lines (level 0..3) and its on line.
void io_AccessoryLightLevel(uint32_t level);
void io_AccessoryLightOn(uint32_t on);
// The accessory switch output and its state byte.
void io_AccessorySwitchSet(uint32_t value);
uint8_t io_AccessoryStateRead();

// The accessory link's call-back (null: none), kept for the link; returns
// the previous one.
using AccessoryFn = void (*)();
AccessoryFn io_AccessoryCallbackSet(AccessoryFn fn);
AccessoryFn io_AccessoryCallback();

void io_AccessoryKeysTestReset();
