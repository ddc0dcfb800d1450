// Platform entries and the data-port channel slots.
//
// Platform entries: 5 records {variant (0xFF while free), platform name,
// instance name}, filled by call processing (record 0 is this unit's).
//
// Bearer registry: 2 slots {in use, bearer kind (0 IP over SNDCP, 1 IP over
// conventional P25 packet data), the kind's operations}. Open takes a free
// slot and calls the kind's create (slot, the caller's call-back record, the
// codeplug record); a create that fails frees the slot again and open
// answers SYS_PORT_CHANNEL_NONE. Close calls destroy and frees the slot;
// Op1 / Op2 / Op3 are connect / disconnect / set default. Opening with both
// slots in use or an unknown kind, and any slot operation on a slot above 1
// or not in use stop the system (0, 0); sys_PortChannelOp3(255) does nothing.
// Every call runs on the caller's task (the bearer manager's, PERS).
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint32_t SYS_PLATFORM_ENTRIES = 5;
constexpr uint32_t SYS_PLATFORM_NAME_BYTES = 32;
constexpr uint8_t SYS_PLATFORM_ENTRY_FREE = 0xFF;
constexpr uint32_t SYS_PORT_CHANNELS = 2;
constexpr uint32_t SYS_PORT_CHANNEL_NONE = 255;
constexpr uint32_t SYS_PORT_KIND_PACKET_DATA = 0;
constexpr uint32_t SYS_PORT_KIND_LOCATION = 1;

struct PlatformEntry {
  uint8_t variant;
  char platform_name[SYS_PLATFORM_NAME_BYTES];  // zero-terminated
  char instance_name[SYS_PLATFORM_NAME_BYTES];  // zero-terminated
};
// The table call processing fills.
PlatformEntry* sys_PlatformEntries();
const char* sys_PlatformEntryName(uint32_t variant);      // null when none
const char* sys_PlatformEntryInstance(uint32_t variant);  // null when none
// Sets entry index (below SYS_PLATFORM_ENTRIES, else nothing) to variant with
// both names; null names are empty. Names keep at most 31 characters.
void sys_PlatformEntrySet(uint32_t index, uint8_t variant, const char* platform, const char* instance);
// Sets one name of entry index: the platform name when instance is 0, else
// the instance name; at most 31 characters, and at most n of text.
void sys_PlatformEntryNameSet(uint32_t index, uint32_t instance, const char* text, uint32_t n);

void sys_ClearByte(uint8_t* out);
using SysCallback = void (*)();
// Keeps the first two registrations; nothing calls them back.
void sys_CallbackPairRegister(SysCallback fn);

void sys_PortChannelsReset();
// The slot, or SYS_PORT_CHANNEL_NONE when the kind's create failed.
uint32_t sys_PortChannelOpen(uint32_t kind, const BearerCallbacks* callbacks, uint16_t record);
void sys_PortChannelClose(uint32_t slot);
void sys_PortChannelOp1(uint32_t slot);
void sys_PortChannelOp2(uint32_t slot);
void sys_PortChannelOp3(uint32_t slot);
