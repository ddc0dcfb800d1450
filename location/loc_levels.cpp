#include "location/loc_levels.h"

#include <cstdio>

// A level list offers a level when the network code filter lists its code
// under the list's option bytes.
bool loc_LevelAccept(const NetworkCodeEntry& info, const uint8_t options[NETCODE_FILTER_BYTES]) {
  return ui_NetworkCodeIsListed(&info, options);
}

uint8_t loc_LevelText(const NetworkCodeEntry& info, char* text, uint8_t size) {
  if (size == 0) return 0;
  const int n = snprintf(text, size, "%u", static_cast<unsigned>(info.code));
  return static_cast<uint8_t>(n < 0 ? 0 : n >= size ? size - 1 : n);
}

void loc_EntryLevel3(uint16_t, uint8_t* level) { *level = 0; }
void loc_EntryLevel4(uint16_t, uint8_t* level) { *level = 0; }
