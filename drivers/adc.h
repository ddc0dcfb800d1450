// ADC: the eight-input 12-bit converter on SPI device 0, the conversions to
// millivolts, the calibration offset, the supply band, the temperature and
// the volume control.
//
// Channel c reads multiplexer input c. Channels 0, 1, 2 and 5 are cached
// (sampled together by io_AdcSampleAll, read from the cache unless a fresh
// sample is asked); 3, 4, 6 and 7 are sampled on every read; channel 8 reads 0.
// A sample is (result << 4) & 0xFFF0 plus the calibration offset, clamped to
// 0..0xFFFF; 0..0xFFFF is 0..3000 mV at the pin, and input millivolts =
// pin millivolts x b / a with the channel's divider (a, b):
//   0 (1, 1)  1 (56, 100)  2 (82, 262)  3 (22, 122)  4..7 (1, 1)
// Calibration: an offset in mV at channel 2's input (codeplug field 0x05100,
// signed 32 bits, when instance 0 is open); outside -1000..1000 it is 0. The
// sample offset is offset x 65535 x 82 / 786000.
// Exchanges run under the ADC mutex (SPI device 0's guard) once
// io_AdcCalibrationStart has made it.
#pragma once

#include <cstdint>

constexpr uint32_t IO_ADC_CHANNELS = 8;
constexpr uint32_t IO_ADC_SPI = 0;
constexpr uint32_t IO_ADC_CALIBRATION_FIELD = 0x05100;
constexpr uint32_t IO_ADC_SUPPLY_HOLD = 0x10;  // shared supply switch, mask A bit 4

enum : uint8_t {
  IO_ADC_FORM_SAMPLE = 0,
  IO_ADC_FORM_INPUT_MV = 1,
  IO_ADC_FORM_PIN_MV = 2,
};

enum : uint32_t {
  IO_ADC_LOG_TEMPERATURE_NULL = 3101,  // io_TemperatureToRaw with a null pointer (degrees, 0)
  IO_ADC_LOG_VOLUME_KIND = 3102,       // the board's volume control kind is not 2 (kind, 2)
};

// Fatal stops (sys_Fatal info1, info2): a channel above 8 (channel, 8); a
// form above 2 (form, 2).

uint16_t io_AdcRead(uint8_t channel, uint8_t form, uint8_t refresh);
void io_AdcSampleAll(uint8_t notify);
void io_AdcCalibrationStart();
// After the other tasks were killed: a killed task keeps the mutexes it
// held, so the power-down makes the ADC mutex again (free).
void io_AdcLockRemake();
void io_AdcSetOffset(int16_t mv);
int16_t io_AdcGetOffset();
uint16_t io_AdcRawFromPinMv(uint16_t mv);  // 0xFFFF above 3000
uint16_t io_AdcPinMvFromRaw(uint16_t raw);
// A sample of the channel as input millivolts (through the channel's divider).
uint16_t io_AdcInputMillivolts(uint8_t channel, uint16_t sample);  // 0 for channel 8 and above

// Temperature sensor on channel 0: a sliding mean over 10 cached samples.
bool io_TemperatureSample();
bool io_GetTemperatureSample(uint16_t* raw);
bool io_GetTemperature(int16_t* degrees);  // (185770 - pin mV x 100) / 1177
uint32_t io_TemperatureToRaw(int16_t degrees, uint16_t* raw);  // 0 ok, 1 below 0 mV, 2 null

// Supply band from channel 2's input: 0 below 5750 mV, 1 up to 9000, 2 above.
bool io_SupplyBandUpdate(uint32_t* band);
bool io_IsAdc2InMidBand();
bool io_IsAdc2StillMid();
uint32_t io_SupplyBand();

bool io_ReadVolumeKnob(uint8_t* level);  // true when settled
