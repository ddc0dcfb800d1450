// Identity texts, boot information fields and image slots.
//
// The system names itself with a few texts (each at most 32 characters,
// defaults in brackets): platform name ("ZADA4"), deliverable name ("Q"),
// instance name ("QUnknown": deliverable + "instance_" + version) and
// firmware version ("Unknown": the instance name's tail after "instance_").
// The firmware image information block in the serial flash sets the last
// three at start. The unit fields (number, serial-number text, 6-byte value)
// are set from the boot information block.
//
// The serial flash holds three image slots of 0x80000 bytes at 0, 0x80000
// and 0x100000. At start the active bank comes from the configuration
// controller (or the bank strap), and the slot 0 marker and image texts are
// read; an absent text reads "Missing".
//
// Firmware image information block (44 bytes in the serial flash at 0x580000,
// or 0xAC0000 when bit 15 of the board register 0x80000198 is set):
//   offset size field
//   0      4    u32 0x2A2F6942 (big-endian)
//   4      4    u32 0x6262456C
//   8      2    upper half of the version word: 0x2F2A
//   10     34   deliverable text, terminated within these bytes (bytes 10-11
//               are also the version word's lower half)
//   20     24   version text, terminated or ending with the block
// Example: 2A 2F 69 42 62 62 45 6C 2F 2A 'Q' 00 ... '1' '.' '2' 00 at byte 20
// gives deliverable "Q", version "1.2", instance "Qinstance_1.2".
// Texts returned are the module's own buffers, valid until the next set call.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_IDENTITY_TEXT_MAX = 32;
constexpr uint32_t SYS_SERIAL_NUMBER_MAX = 9;
constexpr uint32_t SYS_BUILD_DATE_MAX = 9;
constexpr uint32_t SYS_IMAGE_TEXT_SIZE = 64;
constexpr uint32_t SYS_IMAGE_INFO_SIZE = 44;
constexpr uint32_t SYS_IMAGE_INFO_ADDR = 0x580000;
constexpr uint32_t SYS_IMAGE_INFO_ADDR_BANK2 = 0xAC0000;
constexpr uint32_t SYS_BOARD_CONFIG = 0x80000198;
constexpr uint32_t SYS_BOARD_BANK_STRAP = 0x8000;

const char* sys_PlatformName();
void sys_PlatformNameSet(const char* text);
const char* sys_DeliverableName();
const char* sys_FirmwareVersion();
const char* sys_InstanceName();
void sys_IdentitySet(const char* deliverable, const char* version);

uint32_t sys_BootInfoNumber();
void sys_BootInfoNumberSet(uint32_t number);
int sys_SerialNumberGet(char* buffer);  // buffer of SYS_SERIAL_NUMBER_MAX + 1 bytes
void sys_SerialNumberSet(const char* text);
// The build date text of the boot information block (up to 9 characters):
// false, buffer untouched, when there is none. buffer of SYS_BUILD_DATE_MAX + 1 bytes.
bool sys_BuildDateGet(char* buffer);
void sys_BuildDateSet(const char* text);
bool sys_BtAddressGet(uint8_t out[6]);  // false when all six bytes are zero
void sys_BtAddressSet(const uint8_t value[6]);
uint32_t sys_LocalUnitIndex();

void sys_ImageSlotInit();
void sys_BootFlagsRead();
// Reads the firmware image information block from the serial flash, which
// sets the identity texts.
void sys_ImageInfoRead();
uint32_t sys_ImageSlotSize();
uint32_t sys_ImageSlotOffset(uint32_t slot);
uint32_t sys_ImageBank();
void sys_ImageSlotSelect(uint32_t slot);
int sys_ImageSlot0Marked();
const char* sys_ImageSlot0Text();
const char* sys_ImageAltText();

// Resets every text and field to its default (start of a boot).
void sys_IdentityDefaults();
