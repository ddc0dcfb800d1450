// RF calibration routines: reference oscillator, VCO deviation and VCO tuning
// calibration, and the wide analog output test.
//
// Built so far: the calibration-active flag (set while a calibration routine
// runs; the lock-detect monitors freeze their reported state meanwhile).
// Not built yet: the sensitivity lookup is a stand-in with its final name.
#pragma once

#include <cstdint>

// The VCO sensitivity (Hz per mV) at a frequency from the 8-point table of
// the VCO tuning calibration; 0 while no table is built.
uint16_t iotxrx_VcoSensitivityAt(uint32_t hz);

void iotxrx_CalActiveSet(bool on);
bool iotxrx_CalActive();
