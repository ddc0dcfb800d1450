// Board profile hooks: the board-specific questions other modules ask instead
// of testing the board variant themselves. In this radio each hook gives a
// fixed answer or forwards to one driver routine.
#pragma once

#include <cstdint>

// Board capability questions. Their names are the ones the callers know them
// by; this board answers 0 to each. Who asks:
// - A: the serial command protocol, the programming protocol (an answer of 0
//   means it sends the prompt early for write blocks), the MMI engine, call
//   activity reports, PERS-task services and the one-time power event.
// - B: the UILOW and UIMMI_ENGINE tasks, MMI screens, PERS-task services (the
//   adjustable level is only set up, and level reports sent, when it is 0).
// - C: a PERS-hosted service.
// - D: the shutdown sequence.
// - E: the PERS task's request dispatcher.
uint32_t io_BoardQueryFalseA();         // 0
uint32_t io_BoardQueryFalseB();         // 0
uint32_t io_BoardQueryFalseC();         // 0
uint32_t io_BoardQueryFalseD();         // 0
uint32_t io_BoardQueryFalseE();         // 0
uint32_t io_BoardQueryShutdownFlag();   // 0: asked by the shutdown sequence and its loop entry
// Board adjustments of a value, the identity on this board: A for the IO_HI
// task's start, B for the MMI engine.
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
// A result outside -32768..32767 is written to the fault log under line
// IO_BOARD_LOG_SCALE_RANGE (aux words: the 32-bit result and 0) and truncated
// to its low 16 bits.
constexpr uint32_t IO_BOARD_LOG_SCALE_RANGE = 142;
int16_t io_BoardScaleDifference(int32_t a, int32_t b);
