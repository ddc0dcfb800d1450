// Client data regions: named RAM regions that survive a warm restart (a
// restart without power loss) but not a power-up, framed by guard words, kept
// when the layout is intact and laid out anew otherwise.
//
// The area is the surviving block's client data area (HAL_CLIENT_DATA_AREA,
// HAL_CLIENT_DATA_SIZE bytes), counted in 8-byte units. Everything stored in
// it refers to places inside by target-style address (area start + byte
// offset), never by host pointer, because a restart may map it elsewhere.
// Every address and size read back from it is checked to lie inside the area
// before use; anything else makes the layout invalid (reason 190).
//
// Layout (all words big-endian; the header is the area's last 40 bytes):
//   header   offset size field
//            0      4    magic 0xEC57A71C
//            4      4    area start (target address)
//            8      4    allocation pointer (lowest region start)
//            12     4    area size in units
//            16     4    layout version 4
//            20     1    wipe request; 21..23 zero
//            24     4    region table address
//            28     4    number of regions
//            32     4    reason of the last new layout (0 when kept)
//            36     4    zero
//   record   0      4    data address
//   (44 B)   4      30   name, zero-padded, last byte 0
//            34     2    zero
//            36     4    data size in units
//            40     2    client version
//            42     1    zeroed at this start
//            43     1    invalidate request
//   region   8-byte front guard (0x00000000, 0xC0FFEEEE), data, 8-byte back
//            guard (0x00000000, 0xDECAFBAD)
// The record table lies right below the header; regions are taken from
// below the table downwards, client by client. Version rule: a header of
// another magic or version is not kept (reason 190).
//
// Region data pointers handed out stay valid for the whole run; their owner
// is the client of that name.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_CLIENT_MAGIC = 0xEC57A71C;
constexpr uint32_t SYS_CLIENT_LAYOUT_VERSION = 4;
constexpr uint32_t SYS_CLIENT_NAME_SIZE = 30;

// Reasons of a new layout.
enum : uint32_t {
  CLIENT_REASON_KEPT = 0,
  CLIENT_REASON_POWER_UP = 186,
  CLIENT_REASON_INVALID = 190,
  CLIENT_REASON_WIPE = 194,
  CLIENT_REASON_TOO_FEW = 198,
  CLIENT_REASON_MISSING = 167,
  CLIENT_REASON_TOO_SMALL = 171,
};

struct ClientDataClient {
  const char* name;
  uint16_t version;
  uint32_t size;    // bytes
  uint32_t weight;  // share of the spare space
};

// At start: sets up the surviving block's area with the system's clients;
// not_power_up keeps an intact layout.
void sys_ClientDataRegister(uint32_t not_power_up);
// Fatal (0, 0) when the area is set up again once the system runs, or with 5
// units or fewer. area is host memory of units x 8 bytes; area_target the
// target address that stands for its first byte.
void sys_ClientDataInit(uint8_t* area, uint32_t area_target, uint32_t units, const ClientDataClient* clients,
                        uint32_t count, uint32_t not_power_up);
// The data of the named region, its size in bytes and whether it was zeroed
// at this start; fatal (0, 0) when the area is not set up or no region has
// that name.
void* sys_ClientDataFind(const char* name, uint32_t* size, uint32_t* zeroed);
int sys_ClientDataExists(const char* name);
void sys_ClientDataWipeAll();
int sys_ClientDataInvalidate(const char* name);  // 0 when no region has that name
uint32_t sys_ClientDataReason();

struct ClientDataCursor {
  uint32_t index;
  uint32_t remaining;  // regions after this one
  const char* name;    // null when there is no region
};
ClientDataCursor sys_ClientDataFirst();
int sys_ClientDataNext(ClientDataCursor* cursor);  // 0 past the last region

// The system's one client.
constexpr char SYS_EVENT_JOURNAL[] = "eventJournal";
constexpr uint32_t SYS_EVENT_JOURNAL_SIZE = 512;
