// RF calibration routines: reference oscillator, VCO deviation and VCO tuning
// calibration, and the wide analog output test.
//
// Calibration-active flag: set while a calibration routine runs; the
// lock-detect monitors freeze their reported state meanwhile.
//
// VCO tuning (one run at a time on IO_HI; a second start while one runs is
// logged and ignored): nine frequencies f_i (codeplug 0x2B03), midpoints
// round((f_i + f_i+1) / 2); per point the private transmitter keyed (kind 2,
// row 0) at f_i, 20 ms settle after its ready report, then with transmit
// status bit 5 set 20 readings of ADC channel 3 (input mV) averaged into m_i
// (else status 2 ends the run). Sensitivity_j = round((f_j - f_j-1) /
// (m_j - m_j-1)), -1 for equal readings, computed in 64 bits (outside s16 the
// run is invalid, logged). Valid when every |s_j x 100 - e_j x 100| <= tol x
// e_j with the expected e_j from variable 46 (tolerance 10) or, without it,
// codeplug 0x2B05 (tolerance 35). A valid first attempt stores variables 45
// (midpoints, 8 x u32) and 46 (sensitivities, 8 x s16) in one update,
// builds the sensitivity table, releases the modulation hold and sends event
// 0x0C36 to PERS with 1 (0 when the RF level tables took their defaults);
// otherwise one retry after 1000 ms, whose outcome the event carries.
//
// Variables are kept in host order in RAM (the store's image).
//
// Reference oscillator (CP; states 0 idle, 1/4 tuning for measure/verify,
// 2/5 sampling, 3 measured, 6 verified, 7 failed): a private receiver
// (bandwidth 2, selector 10) at the frequency, 20 ms settle after its ready
// report, the AGC voltage (analog output 6) above 2000 mV fails, then 500 x
// DSP opcode 75 every 2000 us while receive status bit 4 stays set (else the
// pass fails). The measuring report: R, INT, FRAC, MOD, frequency, 2 x sum, 0,
// 26,000,000. The verifying pass: d = 2 x sum - the receive set-up's
// calibration figure; it passes when |d| <= frequency / K, K from codeplug
// 0x2B16; K = 0 fails the pass and is logged.
//
// VCO deviation (CP; states 0..13, 13 only before a fatal stop): a private
// receiver at f, f - span and f + span (the band's span); V1 / V2 the rounded
// means of 150 readings of ADC channel 3 (input mV, every 2000 us while the
// receive settled flag holds); sensitivity round(2 span / (V2 - V1)) with the
// difference unsigned (0xFFFF for V1 = V2), scaling round(145,640,000 /
// sensitivity) (0xFFFF for 0); then DSP opcode 156 answered by message 77
// within 200 ms, 10 to 20 rounds. The call-back receives (code, 145,640,000).
// Message 77's entry is installed with the first start.
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_VCO_POINTS = 9;
constexpr uint32_t IOTXRX_VCO_SEGMENTS = 8;
constexpr uint16_t IOTXRX_NV_VCO_MIDPOINTS = 45;
constexpr uint16_t IOTXRX_NV_VCO_SENSITIVITIES = 46;
constexpr uint16_t IOTXRX_EVENT_VCO_TUNED = 0x0C36;
constexpr uint32_t IOTXRX_VCO_TOLERANCE = 10;
constexpr uint32_t IOTXRX_VCO_TOLERANCE_DEFAULT = 35;
constexpr uint32_t IOTXRX_VCO_READINGS = 20;
constexpr uint32_t IOTXRX_CAL_SETTLE_MS = 20;
constexpr uint32_t IOTXRX_VCO_RETRY_MS = 1000;
constexpr uint32_t IOTXRX_WIDE_TEST_MS = 60;

enum : uint32_t {
  IOTXRX_LINE_VCO_RUNNING = 4640,       // a second VCO tuning start while one runs (0, 0)
  IOTXRX_LINE_VCO_RANGE = 4641,         // a sensitivity outside s16 (segment, quotient)
  IOTXRX_LINE_VCO_LOAD_RUNNING = 4642,  // the table loaded while a calibration runs
  IOTXRX_LINE_CAL_EVENT = 4643,         // an unexpected event (type, status)
  IOTXRX_LINE_REF_DIVISOR = 4644,       // the verify divisor 0x2B16 is 0: the pass fails (frequency, 0)
};

// VCO deviation result codes.
enum : uint32_t {
  IOTXRX_TX_VCO_DEV_CAL_SUCCESS = 0,
  IOTXRX_TX_VCO_DEV_CAL_RSSI_TOO_LOW_ERROR = 1,
  IOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR = 2,
  IOTXRX_TX_VCO_DEV_CAL_VERIFICATION_OF_RESULT_FAILED = 3,
  IOTXRX_TX_VCO_DEV_CAL_DSP_REPLY_TIMEOUT_ERROR = 4,
};

void iotxrx_CalActiveSet(bool on);
bool iotxrx_CalActive();

// The VCO sensitivity (Hz per mV) at a frequency from the 8-point table of
// the VCO tuning calibration; 0 while no table is built.
uint16_t iotxrx_VcoSensitivityAt(uint32_t hz);
void iotxrx_GetVcoSensitivities(int16_t (&out)[IOTXRX_VCO_SEGMENTS]);
void iotxrx_VcoTuneCalStart();  // posted to CP

// VCO tuning run for the test console: the same measurement and check, with
// the caller's tolerance (10 .. as given; 35 against the codeplug defaults),
// no retry, nothing stored and the table left to the caller. The caller
// holds the modulation (iotxrx_HoldModulation) before the start and releases
// it when the result arrived. Result codes: 0 done, 1 codeplug frequencies
// not readable, 2 the transmitter did not settle (lock). A start while a run
// is going is logged and dropped (no result).
struct VcoCalRecord {
  int32_t x[IOTXRX_VCO_SEGMENTS];       // segment midpoints, Hz
  uint16_t slope[IOTXRX_VCO_SEGMENTS];  // Hz per mV; 0xFFFF for equal readings
};
using IotxrxVcoCalResult = void (*)(uint32_t code, uint8_t passed, const VcoCalRecord* record);
void iotxrx_VcoCalStartPost(IotxrxVcoCalResult result, uint8_t tolerance);  // posted to IO_HI
// The four VCXO calibration values. This board has no VCXO calibration, so
// they keep their initial 0.
constexpr uint32_t IOTXRX_VCXO_VALUES = 4;
void iotxrx_VcxoTableGet(uint16_t (&out)[IOTXRX_VCXO_VALUES]);
// Builds the sensitivity table in force from midpoints and slopes.
void iotxrx_VcoTableSet(const int32_t (&x)[IOTXRX_VCO_SEGMENTS], const uint16_t (&slope)[IOTXRX_VCO_SEGMENTS]);
void iotxrx_VcoTuneCalLoad();   // CP start-up
bool iotxrx_VcoTuneRunning();
int32_t iotxrx_VcoTuneLastOutcome();  // the last 0x0C36 value, -1 before any

// Wide analog outputs (types 10 and 9).
using IotxrxWideCallback = void (*)(bool ok);
bool iotxrx_TestWideOutputs(uint32_t value, IotxrxWideCallback callback);
bool iotxrx_ZeroWideOutputs();

// Reference oscillator and VCO deviation calibrations.
using IotxrxRefDone = void (*)(const uint32_t (&report)[8]);
using IotxrxRefResult = void (*)(uint32_t pass, int32_t tx_offset, int32_t rx_offset, int32_t measured);
using IotxrxVcoDevCallback = void (*)(uint32_t code, uint32_t value);
void iotxrx_RefCalMeasure(IotxrxRefDone done, IotxrxRefResult result, uint32_t frequency);
void iotxrx_RefCalVerify(IotxrxRefDone done, IotxrxRefResult result, int32_t rx_offset, int32_t tx_offset);
void iotxrx_VcoDevCalStart(IotxrxVcoDevCallback callback, uint32_t frequency);
uint32_t iotxrx_RefCalState();  // 0 idle .. 7 failed
uint32_t iotxrx_VcoDevState();  // 0..13
// The figures of the last finished VCO deviation calibration.
struct IotxrxVcoDevView {
  uint32_t v1;  // input mV
  uint32_t v2;
  uint16_t sensitivity;  // Hz per mV
  uint16_t scaling;
  uint32_t count;
  uint32_t message;  // the last measurement message's value
};
IotxrxVcoDevView iotxrx_VcoDevLast();

void iotxrx_CalTestReset();
