// Transmitter supervision: a periodic ADC sample on the IO_HI task that
// watches the transmitter's temperature, supply and amplifier current, caps
// the transmit power row, inhibits transmission and tells call processing.
//
// Timing: a 50 ms timer (25 ms while a fresh transmission is checked) posts
// the tick to IO_HI; the tick starts io_AdcSampleAll(1), whose follow-up
// posts the sample-done step. 2000 us after each on-air report the on-air
// step is posted (from a microsecond call-back, which may only post).
//
// States: 0 stopped, 1 started, 3 idle, 4 sampling, 5 on-air check armed,
// 6 sampling with an on-air check waiting, 7 sample ready, 8 sample ready for
// the on-air check, 9 on-air check waiting, 10 on-air check armed at a tick,
// 11 tick missed. Folding after a step: 1, 7, 8, 11 -> 3; 2 -> 0.
//
// Condition flags: bit 0/1/2 temperature band 1/2/3, bit 3 reserved (never
// set), bit 4 supply condition 3 (never produced), bit 5 low amplifier current
// in a high-power transmission. Power cap from the flags when they change:
// bit 2 -> 0, bit 1 -> 1, bits 0/4/5 -> 3, else 5; held 30 s only when bit 5
// is the only flag.
//
// Inhibit mask: bit 0 temperature band 3, bit 1 supply condition while on air
// (sticky until power-up). While the mask is not 0 one transmitter hold token
// is held; clearing the last bit releases it and takes hold 4, so the
// transmitter stays off until its next key.
//
// Codeplug (instance 0): 0x2907 four temperatures (degrees, converted to raw
// ADC samples; without instance 0 there are no bands), 0x2906 the power figure
// values of rows 1..4 (figure = value^2 / 1,000,000, low 8 bits; row 0 = 0,
// row 5 = row 4), 0x2904, 0x2905 and the range edges 0x2B13, 0x2B14 read and
// checked. A failed read of any of them is fatal (id, count read).
#pragma once

#include "drivers/upcalls.h"  // ioapas_/iotxrx_/dsp_ calls the driver tasks make

#include <cstdint>

constexpr uint32_t IOTXRX_SUP_PERIOD_MS = 50;
constexpr uint32_t IOTXRX_SUP_ON_AIR_PERIOD_MS = 25;
constexpr uint32_t IOTXRX_SUP_ON_AIR_DELAY_US = 2000;
constexpr uint32_t IOTXRX_SUP_LOW_CURRENT_MV = 249;  // channel 1 at or below: low current
constexpr uint32_t IOTXRX_SUP_SUPPLY_MIN_MV = 3000;
constexpr uint32_t IOTXRX_SUP_SUPPLY_HIGH_MV = 9000;
constexpr uint32_t IOTXRX_SUP_COUNTDOWN = 3;

enum : uint32_t {
  IOTXRX_SUP_STOPPED = 0,
  IOTXRX_SUP_STARTED = 1,
  IOTXRX_SUP_IDLE = 3,
  IOTXRX_SUP_SAMPLING = 4,
  IOTXRX_SUP_AIR_ARMED = 5,
  IOTXRX_SUP_SAMPLING_AIR_WAIT = 6,
  IOTXRX_SUP_SAMPLE_READY = 7,
  IOTXRX_SUP_SAMPLE_READY_AIR = 8,
  IOTXRX_SUP_AIR_WAIT = 9,
  IOTXRX_SUP_AIR_ARMED_TICK = 10,
  IOTXRX_SUP_TICK_MISSED = 11,
};

enum : uint32_t {
  IOTXRX_SUP_FLAG_BAND1 = 0x01,
  IOTXRX_SUP_FLAG_BAND2 = 0x02,
  IOTXRX_SUP_FLAG_BAND3 = 0x04,
  IOTXRX_SUP_FLAG_OVERRIDE = 0x08,
  IOTXRX_SUP_FLAG_SUPPLY3 = 0x10,
  IOTXRX_SUP_FLAG_LOW_CURRENT = 0x20,
};

enum : uint32_t {
  IOTXRX_INHIBIT_TEMPERATURE = 0x01,
  IOTXRX_INHIBIT_SUPPLY = 0x02,
};

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_SUP_MISSED = 4600,       // more than 2 ticks missed in a row (count, state)
  IOTXRX_LINE_SUP_LOW_CURRENT = 4601,  // low amplifier current in a high-power transmission (mV, row)
  IOTXRX_LINE_SUP_TEMPERATURE = 4602,  // a threshold failed the raw conversion (degrees, result)
};

// Fatal stops: a failed read of a supervision table (id, count); no
// microsecond call-back entry free for the on-air step (1, 14).

void iotxrx_SupervisionTick();        // IO_HI
void iotxrx_SupervisionOnAir();       // IO_HI
uint8_t iotxrx_GetRadioStatusByte();  // the transmitting flag
uint32_t iotxrx_GetInhibitMask();
bool iotxrx_IsInhibited();
uint32_t iotxrx_GetPowerFigure();
void iotxrx_PauseSupply();   // posted
void iotxrx_ResumeSupply();  // posted
void iotxrx_SetPowerOverride(bool on);
uint16_t iotxrx_GetSupplyMv();  // the last channel 2 reading (any task)

// Test view.
struct IotxrxSupervisionView {
  uint32_t state;
  uint32_t missed;
  uint32_t flags;
  uint32_t band;
  uint32_t period_ms;
  uint32_t supply_countdown;
  uint32_t condition;
  uint16_t thresholds[4];  // raw
};
IotxrxSupervisionView iotxrx_SupervisionView();
void iotxrx_SupervisionTestReset();
// Stops the supervision the IO_LO_HP start began (its timer deleted) and
// resets it, so a test can start it again on its own codeplug.
void iotxrx_SupervisionTestStop();
