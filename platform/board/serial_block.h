// Serial block model: three UART controllers, the block's interrupt enable
// and status registers, and the two plain registers the drivers touch
// (0x80000118 and the control register 0x800001B8). Mapped by board_Init.
//
// Registers (32-bit; register n lies at 0x80000100 + 4n):
//   0x80000104 + 4c  controller c status: bit 1 receive FIFO empty, bit 3
//                    transmitter empty (transmit FIFO drained), bit 5 transmit
//                    FIFO has room (at least 128 of 256 bytes free)
//   0x8000012C + 4c  rate code (stored; sets the drain speed)
//   0x80000138 + 4c  data: read takes the next received byte (0 when none);
//                    write queues a byte (dropped and counted when 256 wait)
//   0x80000114..0x80000120: stored
//   (0x80000110, 0x80000124, 0x80000128 and 0x80000144 are the SPI
//   controller's: platform/board/spi_controller.h)
//   0x80000190       block interrupt enable (stored)
//   0x80000194       block interrupt status; a read returns and clears it
//   0x800001B8       control register (stored)
//
// A controller sets its bit c in the block status when bytes arrive, when its
// transmit FIFO runs empty and when its free space rises to 128. Bit 5 comes
// from the I/O ports' change detector. Whenever status & enable is not 0 the
// model raises vector 12.
//
// Transmit timing: on the virtual clock each byte takes ten bit times at the
// baud of the rate code (code 9: 57600, 10: 230400); with the instant drain
// (tests) a byte leaves as soon as it is written.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SERIAL_BLOCK_VECTOR = 12;
constexpr uint32_t SERIAL_BLOCK_CONTROLLERS = 3;
constexpr uint32_t SERIAL_BLOCK_TX_FIFO = 256;
constexpr uint32_t SERIAL_BLOCK_ENABLE = 0x80000190;
constexpr uint32_t SERIAL_BLOCK_STATUS = 0x80000194;
constexpr uint32_t SERIAL_BLOCK_CONTROL = 0x800001B8;
constexpr uint32_t SERIAL_BLOCK_REG6 = 0x80000118;

// Called by board_Init: maps the registers and empties every FIFO.
void board_SerialBlockPowerUp();

// Bytes arriving on controller c's line.
void board_SerialFeed(uint32_t controller, const uint8_t* data, size_t length);
// Bytes still in the receive FIFO.
size_t board_SerialRxPending(uint32_t controller);
// Takes up to max bytes that controller c has sent so far, oldest first.
size_t board_SerialTake(uint32_t controller, uint8_t* out, size_t max);
// Bytes sent and not yet taken.
size_t board_SerialSentPending(uint32_t controller);
// Bytes in the transmit FIFO, and bytes dropped because it was full.
uint32_t board_SerialTxFifoCount(uint32_t controller);
uint32_t board_SerialTxDropped(uint32_t controller);
uint32_t board_SerialRate(uint32_t controller);
// Timer counts one character (ten bits) takes on the line at the current rate.
uint64_t board_SerialCharCounts(uint32_t controller);
// true: transmitted bytes leave at once (the state after power-up is false).
void board_SerialSetInstant(bool instant);
// Other models set block status bits through this (bit 5: port change).
void board_SerialBlockRaise(uint32_t bits);
// Called each time controller c has sent a byte, which then waits for
// board_SerialTake (in device-event context; with the instant drain, in the
// writer's). Host configuration, for the simulator's serial connections;
// board_SerialBlockPowerUp clears it.
using SerialSentHook = void (*)(uint32_t controller);
void board_SerialSetSentHook(SerialSentHook hook);
