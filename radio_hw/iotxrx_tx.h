// Transmitter side of RF control: the transmitter clients' configuration,
// power fields and page images, the transmit requests and their queue, the
// power tables and ramp coefficient sets, the power cap and the handlers of
// the FPGA's transmitter reports. Runs in the IO_HI task; requests of other
// tasks post there and are answered through their call-backs (RfEvent).
//
// Request kinds: 0 stop, 2 key (hold 8 taken: never radiates), 3 prepared
// (hold 8 taken, transmit mode bit set), 4 full (hold 8 released). A current
// request of kind 0 counts as none. Every request is answered once: a
// kind-4 request by the ramp report (3/5), or by the on-air report (5/0)
// when its transition still runs there (a prepared transmission switched to
// full after its ramp).
//
// Power fields of the applied row min(cap, row), written into page words
// 12 (field 6 << 28 | field 4 << 16 | field 3 << 8 | field 2), 13 (field 1)
// and 14 (field 0 = 255).
//
// Power tables (codeplug instance 0): 0x2900 / 0x2901 bytes A / B of rows
// 1..4 (row 0 = 0, row 5 = row 4), 0x4F00 the row -> ramp set map (6 bytes),
// 0x5000 records 0..count-1 the ramp sets (64 bytes), count = records of
// table 0x50 (above 6 fatal), 0x2903 up to 20 frequencies, 0x2902 the drive
// values, 0x2800 records 0..3 the level tables. Any missing or short part, a
// refused table or a row-map byte not below the set count gives the defaults.
//
// Ramp set: 64 samples as 16 words, sample 4k + j in bits 8j..8j+7 of word k.
//
// Fatal stops (info1, info2): more than 6 ramp sets (count, 6); a row above 5
// where a table row is needed (row, 6).
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_control.h"

constexpr uint32_t IOTXRX_POWER_ROWS = 6;
constexpr uint32_t IOTXRX_RAMP_SETS = 6;
constexpr uint32_t IOTXRX_RAMP_SAMPLES = 64;
constexpr uint32_t IOTXRX_POWER_POINTS = 20;
constexpr uint32_t IOTXRX_CAP_HOLD_MS = 30'000;

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_TX_FAILED = 4550,  // a key or stop without an enabled transmitter (kind, 0)
  IOTXRX_LINE_TX_KIND = 4551,    // an unknown transition kind (kind, 0)
  IOTXRX_LINE_TX_SLOT = 4552,    // a transmitter slot load refused (frequency, 0)
};

// The three registers the interrupt read, handed to the report handlers.
struct IotxrxTxSnapshot {
  uint32_t control;  // register 1
  uint32_t status;   // register 2
  uint32_t event;    // register 3
};

void iotxrx_TxConfigure(RfClient* handle, RfCallback callback, const TxConfig& config);
void iotxrx_TxKey(RfClient* handle, RfCallback callback);
void iotxrx_TxPrepare(RfClient* handle, RfCallback callback);
void iotxrx_TxFull(RfClient* handle, RfCallback callback);
void iotxrx_TxSwitchToFull(RfClient* handle, RfCallback callback);
void iotxrx_TxStop(RfClient* handle, RfCallback callback);
void iotxrx_SetTxPowerRow(RfClient* handle, RfCallback callback, uint32_t row);
bool iotxrx_SetTxPowerCap(uint32_t cap, bool hold);  // IO_HI
uint32_t iotxrx_GetTxPowerCap();
void iotxrx_TxRekey(bool restore);  // posted
uint32_t iotxrx_GetTxFrequency(const RfClient* handle);
uint32_t iotxrx_GetTxPowerRow(const RfClient* handle);
uint32_t iotxrx_GetTxAppliedRow(const RfClient* handle);
uint32_t iotxrx_GetOnAirTime();
uint32_t iotxrx_TxStage();
// A transmitter transition is under way: a request not yet answered by the
// FPGA's report that ends it (ramp, stage, on air or idle), or one queued.
bool iotxrx_TxTransitionRunning();
void iotxrx_TransmitOnPrivateClient(const TxConfig& config, RfCallback callback);
void iotxrx_StopPrivateTransmit(RfCallback callback);
void iotxrx_TxInhibit();
// Transmitter supervision's hook at each on-air report (tx_supervision.cpp).
void iotxrx_TxOnAirHook();

// Power tables (read-only views for tests and the console).
struct IotxrxPowerTables {
  bool valid;  // loaded from the codeplug, else the defaults
  uint8_t byte_a[IOTXRX_POWER_ROWS];
  uint8_t byte_b[IOTXRX_POWER_ROWS];
  uint8_t row_set[IOTXRX_POWER_ROWS];
  uint32_t sets;
  uint32_t set_page[IOTXRX_RAMP_SETS];
};
const IotxrxPowerTables& iotxrx_PowerTables();
uint32_t iotxrx_PowerLevelAt(uint32_t row, uint32_t hz);  // field 4
uint32_t iotxrx_DriveAt(uint32_t hz);                     // field 1
void iotxrx_DefaultRamp(bool fast, uint8_t (&samples)[IOTXRX_RAMP_SAMPLES]);

// Per-row test controls on a client (each pulses its strobe afterwards).
void iotxrx_SetRowByteA(RfClient* client, uint8_t value);
void iotxrx_SetRowByteB(RfClient* client, uint8_t value);
void iotxrx_SetDriveValue(RfClient* client, uint8_t value);
void iotxrx_SetPowerField0(RfClient* client, uint8_t value);
void iotxrx_SetRowLevel(RfClient* client, uint32_t level);
void iotxrx_SetTxFlagBit(RfClient* client, uint32_t on);
void iotxrx_WriteRampCoefficients(const uint8_t (&bytes)[IOTXRX_RAMP_SAMPLES], uint32_t value, RfClient* client);
uint32_t iotxrx_GetPowerField(const RfClient* client, uint32_t field);

// Frame entries (iotxrx_control).
void iotxrx_LoadTxPowerTables();  // FPGA start-up
void iotxrx_TxRequestsClear();    // RF control start-up
bool iotxrx_TxConfigureNow(RfClient* client, const TxConfig& config);
void iotxrx_TxOnIdle(void* snapshot);
void iotxrx_TxOnRampUp(void* snapshot);
void iotxrx_TxOnStage(void* snapshot);
void iotxrx_TxOnAir(void* snapshot);

void iotxrx_TxTestReset();
