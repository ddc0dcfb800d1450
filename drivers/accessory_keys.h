// The key hardware of an accessory or second keypad and the accessory's
// light and switch lines. This build has no driver for them: every
// operation is a stand-in (marked PLACEHOLDER) that records its call in
// io_AccessoryKeysFake ("name args") and answers from it, so tests can list
// keys, read a switch state and fire the key call-back.
//
// Key ids are 0..29; the call-back's state is 0 pressed, 1 released.
//
// Any task (the stand-ins keep no lock; tests drive them from one task).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using KeyFn = void (*)(uint32_t key, uint32_t state);

struct AccessoryKeysFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log = nullptr;  // when set, the calls also go here
  std::vector<uint8_t> keys;                // what io_KeyList lists (none by default)
  uint8_t switch_state = 0;                 // what io_AccessoryStateRead answers
  KeyFn callback = nullptr;                 // the registered key call-back
};
AccessoryKeysFake* io_AccessoryKeysFake();

// Fills list with up to max key ids and returns how many it wrote.
uint32_t io_KeyList(uint32_t max, uint8_t* list);
// Registers the key call-back; returns the previous one.
KeyFn io_KeyCallbackSet(KeyFn fn);
// The light's two level lines (level 0..3) and its on line.
void io_AccessoryLightLevel(uint32_t level);
void io_AccessoryLightOn(uint32_t on);
// The accessory switch output and its state byte.
void io_AccessorySwitchSet(uint32_t value);
uint8_t io_AccessoryStateRead();

void io_AccessoryKeysTestReset();
