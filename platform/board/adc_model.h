// ADC model: an eight-input 12-bit converter on the SPI controller (mode
// 0x41). Each input holds a pin voltage (0..3000 mV full scale) or a raw
// 12-bit result set by the test.
//
// Frames are 16 bits: bits 5..3 of a frame's first byte select the input of
// the next conversion, and the frame returns the previous conversion's result
// right-aligned, high byte first. The first frame of a transaction returns
// the conversion selected last (input 0 after power-up).
#pragma once

#include <cstdint>

class SpiPeripheral;

constexpr uint32_t ADC_MODEL_INPUTS = 8;

SpiPeripheral* board_AdcPeripheral();
// Power-up values: input 0 (temperature) ADC_MODEL_TEMPERATURE_PIN_MV, input 2
// (supply) ADC_MODEL_SUPPLY_MV ahead of its divider, input 5 (volume knob)
// ADC_MODEL_KNOB_PIN_MV, every other input 0; next conversion input 0.
constexpr uint32_t ADC_MODEL_TEMPERATURE_PIN_MV = 1563;  // about 25 degrees
constexpr uint32_t ADC_MODEL_SUPPLY_MV = 7400;
constexpr uint32_t ADC_MODEL_KNOB_PIN_MV = 1500;
void board_AdcModelPowerUp();

// Pin voltage; the result is the nearest of 0..4095 to mv x 4096 / 3000.
void board_AdcSetPinMv(uint32_t input, uint32_t mv);
// Input voltage ahead of the board's divider (a, b) of that input: pin =
// input x a / b, with (1, 1) 0, (56, 100) 1, (82, 262) 2, (22, 122) 3, (1, 1)
// 4..7; clamped to the pin's 3000 mV.
void board_AdcSetInputMv(uint32_t input, uint32_t mv);
void board_AdcSetRaw(uint32_t input, uint16_t raw12);
// Results the next conversions of this input return, oldest first, before it
// goes back to its held value (a changing reading between two samples).
void board_AdcQueueRaw(uint32_t input, uint16_t raw12);
uint32_t board_AdcConversions(uint32_t input);

// Input 3 follows the RF model's synthesizer when enabled: input mV = v0 +
// (F - f0) / k over eight segments of seg_hz from f0, k_i Hz per input mV for
// segment i (0: the segment adds nothing, so its two ends read the same), F
// the transmitter's latched frequency while it is out of idle, else the
// receiver's; clamped to the pin's 0..3000 mV. Default off (k 20000 each).
constexpr uint32_t ADC_MODEL_VCO_SEGMENTS = 8;
constexpr uint32_t ADC_MODEL_VCO_K = 20000;
void board_AdcVcoFollow(bool on, uint32_t f0_hz = 380'000'000, uint32_t v0_mv = 1000, uint32_t seg_hz = 11'250'000);
void board_AdcVcoSlope(uint32_t segment, uint32_t k_hz_per_mv);  // conversions made since power-up
