// RF calibration routines: reference oscillator, VCO deviation and VCO tuning
// calibration, and the wide analog output test.
//
// Not built yet: the call here is a stand-in with its final name.
#pragma once

#include <cstdint>

// The VCO sensitivity (Hz per mV) at a frequency from the 8-point table of
// the VCO tuning calibration; 0 while no table is built.
uint16_t iotxrx_VcoSensitivityAt(uint32_t hz);
