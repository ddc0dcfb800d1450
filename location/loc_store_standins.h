// The entry store that the store lists (kinds 40, 53 and 54) page through:
// its whole count, the counts of its sections 1 and 2 and the display item
// of an entry. The store belongs to the GPS assistance and relay side of
// the location subsystem, not built yet: stand-ins with their final names
// (marked PLACEHOLDER) answering from loc_StoreFake, one empty item by
// default.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entries of the whole store (at least 1) and of its sections 1 and 2.
uint16_t loc_StoreCount();
uint16_t loc_StoreSection1Count();
uint16_t loc_StoreSection2Count();
// The display item of an entry: text (at most max_len - 1 characters and a
// zero), its length, icon and value (the entry's first word). An index the
// section variants do not know stops the radio.
void loc_StoreItem(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);
void loc_StoreSection1Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);
void loc_StoreSection2Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);

struct LocStoreEntry {
  std::string text;
  uint8_t icon;
  uint32_t value;
};
struct LocStoreFake {
  std::vector<LocStoreEntry> whole, section1, section2;
};
LocStoreFake* loc_StoreFake();
void loc_StoreStandinsTestReset();
