// I/O port model: four 16-bit ports at 0x80000150..0x8000018C. Mapped by
// board_Init.
//
//   port  change enable  data        direction   change status
//   0     0x80000180     0x80000184  0x80000188  0x8000018C
//   1     0x80000150     0x80000154  0x80000158  0x8000015C
//   2     0x80000170     0x80000174  0x80000178  0x8000017C
//   3     0x80000160     0x80000164  0x80000168  0x8000016C
//
// Data: a write sets the output latch; a read gives the latch for pins whose
// direction bit is 1 and the board's input level for the others. A level
// change on an input pin whose change-enable bit is set sets its change
// status bit (a read returns and clears the register) and raises the serial
// block's status bit 5; changes of a pin whose detector is off are not
// recorded. Pin p is bit p mod 16 of port p / 16.
#pragma once

#include <cstdint>

constexpr uint32_t IO_PORTS_BASE = 0x80000150;
constexpr uint32_t IO_PORTS_SIZE = 0x40;
constexpr uint32_t BOARD_IO_PORT_COUNT = 4;

// Power-up: every pin an input reading 0, except IO_PORTS_READY_PIN, which
// reads 1 (the supply-ready input of a board that has powered up).
constexpr uint32_t IO_PORTS_READY_PIN = 2;
void board_IoPortsPowerUp();

// The level the board presents on a pin (input side).
void board_IoPinSetInput(uint32_t pin, bool level);
// Observer of every write of a port's output latch register (each write
// drives every output pin of the port, changed or not); null for none. Kept
// across power-ups.
using BoardLatchWriteFn = void (*)(uint32_t port, uint16_t latch, uint16_t direction);
void board_IoPortsSetLatchHook(BoardLatchWriteFn fn);
// Registers as the firmware left them.
uint16_t board_IoPortLatch(uint32_t port);
uint16_t board_IoPortDirection(uint32_t port);
uint16_t board_IoPortChangeEnable(uint32_t port);
// The driven level of a pin (its latch bit).
bool board_IoPinLatch(uint32_t pin);
