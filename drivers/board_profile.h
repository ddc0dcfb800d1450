// Board profile hooks: the board-specific questions other modules ask instead
// of testing the board variant themselves. In this radio each hook gives a
// fixed answer or forwards to one driver routine.
#pragma once

#include <cstdint>

uint32_t io_BoardQueryFalseA();         // 0
uint32_t io_BoardQueryFalseB();         // 0
uint32_t io_BoardQueryFalseC();         // 0
uint32_t io_BoardQueryFalseD();         // 0
uint32_t io_BoardQueryFalseE();         // 0
uint32_t io_BoardQueryShutdownFlag();   // 0
uint32_t io_BoardPassValueA(uint32_t x);  // x unchanged
uint32_t io_BoardPassValueB(uint32_t x);  // x unchanged

// The board's module designation text, six characters.
constexpr char IO_BOARD_MODULE_NAME[] = "KR51MB";
// Copies at most size - 1 characters of the module designation into buf and
// terminates it; size 0 writes nothing.
void io_BoardModuleName(uint16_t size, char* buf);

// The board's stored accessory-detection value: 0 (nothing detected) from
// power-up until accessory detection stores what it found.
uint32_t io_BoardAccessoryValue();
void io_BoardStoreAccessoryValue(uint32_t value);

// The digital I/O pin-number maps.
uint32_t io_BoardPinToLine(uint32_t n);
uint32_t io_BoardLineToPin(uint32_t line);
bool io_BoardPinIsLine(uint32_t n);

void io_BoardSerialInit();  // the serial block's hardware start-up

// (a - b - 19) * 26843 / 32768 rounded toward zero, as a signed 16-bit value.
// A result outside -32768..32767 is written to the fault log (aux words: the
// 32-bit result and 0) and truncated to its low 16 bits.
int16_t io_BoardScaleDifference(int32_t a, int32_t b);
