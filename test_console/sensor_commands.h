// Board sensor and supply commands, run on the CP task: the accelerometer
// (802), the volume knob (111), the averaged supply voltage on ADC channel 2
// (46), the ADC offset correction (44; 45 is not supported on this
// platform), raw I/O pin 1 (336), the stored VCO and VCXO values (508) and the
// low-voltage shutdown override (40).
//
// 802: a poll; a sensor never started is started and polled once more (which
// configures it and starts its 50 ms settling); any result but a reading
// waits 80 ms (the CP task blocks) and polls again; still no reading:
// status 4. A reading prints "X: %d Y: %d Z: %d\r" under id 238, then the
// prompt.
//
// 508: "vcxo values: NOT VALID" and a complete reply of four zeros (this
// board keeps no VCXO values), then "vco values: VALID" or "NOT VALID" as
// persistent variable 46 was stored or not, then its eight u16 values
// (big-endian in the variable).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum SensorLogCode : uint32_t {
  CCTM_LOG_SENSOR_ENTRY = 2550,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr uint32_t CCTM_ACCEL_WAIT_MS = 80;
constexpr uint32_t CCTM_SUPPLY_SAMPLES = 100;
constexpr uint16_t CCTM_NV_VCO = 46;

void cctm_Cmd802(ConsoleCommand* c, ConsoleReply* reply);  // accelerometer
void cctm_Cmd111(ConsoleCommand* c, ConsoleReply* reply);  // volume knob
void cctm_Cmd46(ConsoleCommand* c, ConsoleReply* reply);   // supply voltage
void cctm_Cmd44(ConsoleCommand* c, ConsoleReply* reply);   // ADC offset
void cctm_Cmd45(ConsoleCommand* c, ConsoleReply* reply);   // not supported
void cctm_Cmd336(ConsoleCommand* c, ConsoleReply* reply);  // raw pin 1
void cctm_Cmd508(ConsoleCommand* c, ConsoleReply* reply);  // VCO and VCXO values
void cctm_Cmd40(ConsoleCommand* c, ConsoleReply* reply);   // low-voltage shutdown
