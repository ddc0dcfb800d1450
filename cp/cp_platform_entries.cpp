#include "cp/cp_platform_entries.h"

#include <cstring>

#include "core/port_channel.h"
#include "core/upcalls.h"
#include "platform/hal/hal.h"

void cp_PlatformEntriesInit() {
  PlatformEntry* e = sys_PlatformEntries();
  for (uint32_t i = 0; i < SYS_PLATFORM_ENTRIES; i++) e[i] = PlatformEntry{SYS_PLATFORM_ENTRY_FREE, {}, {}};
  e[0].variant = static_cast<uint8_t>(io_GetPlatformVariant());
  // The platform and instance names come with the unit's identity texts.
  PLACEHOLDER("cp_PlatformEntriesInit");
}
