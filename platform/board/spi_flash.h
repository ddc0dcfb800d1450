// Serial NOR flash behind the processor's SPI controller, and the board's
// configuration controller that selects the firmware image.
//
// SPI data register 0x80000200 (32-bit):
//   write 0x100 | b   shifts byte b out; the byte clocked in at the same time
//                     is latched once the command phase has ended
//   write 0x200       ends the command phase (bytes shifted later are received)
//   write 0           the next shifted byte is the last: the transfer (chip
//                     select) ends after it
//   read              bit 0x100 set: a received byte is in bits 0..7 (the bit
//                     clears on read)
// Other values written stop loudly.
//
// The device: 16 MiB, erased 0xFF, programming ANDs. Commands: 0x5A read the
// parameter table (3 address bytes, 1 dummy byte), 0x05 read status (every
// further byte is the status), 0x06 write enable, 0x01 write status (next byte),
// 0x03 read (3 address bytes, wraps at the device end), 0x02 page program
// (3 address bytes; data wraps at the 256-byte page end; taken at the end of
// the transfer), 0xD8 64 KiB block erase. Status bit 0 busy (for a few status
// polls after a program, erase or status write), bit 1 write enabled, bits
// 0x9C protection: while any is set, programs and erases change nothing.
// While busy only 0x05 is taken. The parameter table (present by default)
// declares 128 Mbit; tests can replace or remove it.
//
// Configuration controller: 0x80000220 command, 0x80000224 result (bit 31
// busy for a few reads after each command, bits 0..28 value), 0x80000228
// control. Present: command 0 answers 1, 0x24000000 answers bank << 19;
// 0x84000000 | (offset >> 2) chooses an image address, 0x81000001, 0x83000000
// and 0x86000001 complete the choice, and a write of 0 to the control
// register asks for reconfiguration (recorded). Absent: every result reads 0.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SPI_DATA = 0x80000200;
constexpr uint32_t SPI_SHIFT = 0x100;
constexpr uint32_t SPI_END_COMMAND = 0x200;
constexpr uint32_t SPI_FLASH_SIZE = 0x1000000;

constexpr uint32_t CFG_CTRL_COMMAND = 0x80000220;
constexpr uint32_t CFG_CTRL_RESULT = 0x80000224;
constexpr uint32_t CFG_CTRL_CONTROL = 0x80000228;

// Maps the SPI controller and the configuration controller (board_Init) and
// resets their volatile state; memory contents are wiped unless kept
// (board_FlashKeepContents).
void board_SpiFlashPowerUp();
bool board_SpiFlashAttachFile(const char* path);
void board_SpiFlashDetachFile();

void board_SpiFlashPeek(uint32_t addr, void* dst, uint32_t n);
void board_SpiFlashPoke(uint32_t addr, const void* src, uint32_t n);

// The parameter table the device answers (null/0: none; reads give 0xFF).
// The bytes are copied. board_SpiFlashDefaultSfdp restores the 128 Mbit table.
void board_SpiFlashSetSfdp(const uint8_t* table, size_t n);
void board_SpiFlashDefaultSfdp();
void board_SpiFlashSetProtection(uint8_t bits);  // status bits 0x9C
uint8_t board_SpiFlashStatus();
void board_SpiFlashSetBusyPolls(uint32_t polls);
uint32_t board_SpiFlashProgramCount();  // page programs taken since power-up

struct ConfigCtrlState {
  bool present;
  uint32_t bank;           // answered to 0x24000000
  uint32_t select_word;    // last 0x84000000 command
  uint32_t completions;    // 0x81000001, 0x83000000, 0x86000001 seen, in order
  uint32_t reconfigures;   // writes of 0 to the control register
};
void board_ConfigCtrlSet(bool present, uint32_t bank);
// The boot loader has configured the board from image slot 1 or 2: a
// present controller answers that slot as the bank from now on (until the
// next power-up or board reset, which makes it 1 again).
void board_ConfigCtrlLoadedFrom(uint32_t slot);
ConfigCtrlState board_ConfigCtrlState();
