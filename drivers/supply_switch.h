// Shared supply switch on board pin 3.
//
// Two holder masks: A switches the supply (pin 3 on while A holds any bit),
// B has no pin of its own and holds A's bit 8 while it holds any bit. Each
// user holds and releases its own bits (RF control A bit 1 and a saved set,
// ADC calibration A bit 4, GPS B bit 1, other services B bit 4).
// io_SupplyStart (start-up, shutdown) sets the started flag and releases
// everything; io_SupplyStop (power-down) releases everything and clears it.
// A hold or release while the flag is clear is logged and still carried out.
#pragma once

#include <cstdint>

constexpr uint32_t IO_SUPPLY_B_IN_A = 0x100;  // A's bit held for B

enum : uint32_t {
  IO_SUPPLY_LOG_NOT_STARTED = 1401,  // a hold or release before the start (mask A 0 / B 1, bits)
};

void io_SupplyStart();
void io_SupplyStop();
void io_SupplyHoldA(uint32_t bits);
void io_SupplyReleaseA(uint32_t bits);
void io_SupplyHoldB(uint32_t bits);
void io_SupplyReleaseB(uint32_t bits);
uint32_t io_SupplyIsOn();  // 1 while A holds any bit
uint32_t io_SupplyHeldA();
uint32_t io_SupplyHeldB();
