#include "location/loc_store_standins.h"

#include <cstring>

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

LocStoreFake g;

void Fill(const std::vector<LocStoreEntry>& entries, uint16_t index, uint8_t max_len, char* text, uint8_t* len,
          uint8_t* icon, uint32_t* value) {
  *len = 0;
  *icon = 0;
  *value = 0;
  if (max_len != 0) text[0] = 0;
  if (index >= entries.size()) return;
  const LocStoreEntry& e = entries[index];
  if (max_len != 0) {
    const size_t n = e.text.size() < max_len - 1u ? e.text.size() : max_len - 1u;
    std::memcpy(text, e.text.data(), n);
    text[n] = 0;
    *len = static_cast<uint8_t>(n);
  }
  *icon = e.icon;
  *value = e.value;
}

}  // namespace

LocStoreFake* loc_StoreFake() { return &g; }
void loc_StoreStandinsTestReset() { g = {}; }

uint16_t loc_StoreCount() {
  PLACEHOLDER("loc_StoreCount");
  return g.whole.empty() ? 1 : static_cast<uint16_t>(g.whole.size());
}

uint16_t loc_StoreSection1Count() {
  PLACEHOLDER("loc_StoreSection1Count");
  return static_cast<uint16_t>(g.section1.size());
}

uint16_t loc_StoreSection2Count() {
  PLACEHOLDER("loc_StoreSection2Count");
  return static_cast<uint16_t>(g.section2.size());
}

void loc_StoreItem(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  PLACEHOLDER("loc_StoreItem");
  Fill(g.whole, index, max_len, text, len, icon, value);
}

void loc_StoreSection1Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  PLACEHOLDER("loc_StoreSection1Item");
  if (index >= g.section1.size()) SYS_FATAL(1, index);
  Fill(g.section1, index, max_len, text, len, icon, value);
}

void loc_StoreSection2Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  PLACEHOLDER("loc_StoreSection2Item");
  if (index >= g.section2.size()) SYS_FATAL(2, index);
  Fill(g.section2, index, max_len, text, len, icon, value);
}
