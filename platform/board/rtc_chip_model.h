// Clock chip model: a battery-backed real-time clock on the SPI controller
// (mode 0x46, chip select active high).
//
// Sixteen 8-bit registers. The first byte of a transaction is the command:
// 0x90 | r reads from register r, 0x10 | r writes from register r; the
// register advances after each byte (modulo 16). Time registers are BCD:
//   2 seconds (bit 7: oscillator stopped), 3 minutes, 4 hours (24-hour),
//   5 day of month, 6 day of week (bits 2..0), 7 month, 8 year 00..99 (2000+)
// The time counts on the radio's clock in whole seconds while register 0 bit
// 5 is clear (a write holds it with bit 5 set). Register 2 bit 7 is set at
// first power and cleared by writing register 2 with bit 7 clear, unless the
// "oscillator failed" knob holds it. A knob sets register 0 bit 2.
//
// Contents live in memory (wiped at board_Init unless the flash contents are
// kept, platform/board/nor_flash.h) or in a file (the simulator), which keeps
// them across restarts. The time does not advance while the radio is off.
#pragma once

#include <cstdint>

class SpiPeripheral;

constexpr uint32_t RTC_CHIP_REGS = 16;
// Bytes of the contents file: the registers, the rest zero. A file of another
// size is made a chip at first power.
constexpr uint32_t RTC_CHIP_FILE_SIZE = 64;

SpiPeripheral* board_RtcChipPeripheral();
void board_RtcChipPowerUp();
bool board_RtcChipAttachFile(const char* path);
void board_RtcChipDetachFile();

uint8_t board_RtcChipRegister(uint32_t r);  // after bringing the time up to date
void board_RtcChipSetRegister(uint32_t r, uint8_t value);
void board_RtcChipSetOscillatorFailed(bool failed);
void board_RtcChipSetFaultBit(bool on);  // register 0 bit 2
// The wire bytes of every transaction since power-up (command first).
uint32_t board_RtcChipTransactions();
const uint8_t* board_RtcChipLastTransaction(uint32_t* length);
