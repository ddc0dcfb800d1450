// Serial flash driver: reads, page programs and 64 KiB block erases of the
// serial NOR flash over the processor's SPI controller, serialised by one
// mutex, with the device size found from its discoverable-parameters table at
// start (0x200000 until identified).
//
// Every access must end within the device: an access whose end
// (address + length, computed without wrapping) lies beyond it, or an erase
// address at or beyond it, is fatal (0, 0), as is a failed mutex lock. A
// parameter table with an unexpected revision, protocol, first parameter
// header or size is fatal (the value found, the value expected).
//
// Buffers passed in stay the caller's; nothing is kept after a call.
#pragma once

#include <cstdint>

void sys_SpiFlashInit();
void sys_SpiFlashIdentify();
uint32_t sys_SpiFlashSize();
void sys_SpiFlashRead(uint32_t address, void* destination, uint32_t length);
void sys_SpiFlashProgram(uint32_t address, const void* source, uint32_t length);
void sys_SpiFlashErase(uint32_t address);
// One transfer: the command-and-address word (command in the top byte, 24-bit
// address below) when not 0, then the transmit bytes, then the receive bytes.
void sys_SpiTransfer(uint32_t command_address, const uint8_t* transmit, uint32_t transmit_length, uint8_t* receive,
                     uint32_t receive_length);
void sys_SpiFlashWaitReady();

constexpr uint32_t SYS_SPI_FLASH_DEFAULT_SIZE = 0x200000;
