// Receiver side of RF control: the receiver clients' configuration and page
// images, the receive request state table, the channel-bandwidth deviation
// table, the front-end compensation tables and AGC curve, the front-end
// controls and the handlers of the FPGA's receiver reports. Runs in the IO_HI
// task; requests of other tasks post there and are answered through their
// call-backs (RfEvent) in IO_HI. Configurations are copied into the posted
// call, so the caller's record may change at once.
//
// Receiver modes: 0 off, 1 receiving for the normal client, 2 for the
// priority client. State table (mode x request; 0 accept, else rejected
// with event 6 and that status):
//                start normal  stop normal  start prio  stop prio
//   mode 0       accept        4            accept      4
//   mode 1       accept        accept       accept      4
//   mode 2       5             5            accept      accept
// Target mode of an accepted request: 2 while the priority client wants the
// receiver, else 1 while the normal client does, else 0. One transition runs
// at a time; one later request waits as pending (an older pending one is
// answered 7/5).
//
// Deviation table (modes 0..3): receive value 32,575,000 / Hz (0 for 0 Hz),
// transmit value Hz x 42000 / 10000 (computed unsigned: the signed product
// overflows above 51,130 Hz); both go to the DSP as 16-bit words.
//
// Codeplug (instance 0): 0x2E00 / 0x2E01 transmit / receive deviations
// (records 0..2); 0x2A00..0x2A03 the tuning and gain-correction tables,
// 0x2A04 / 0x2A05 the AGC curve, 0x2A08 level offset a, 0x2A09 PIN factor g,
// 0x4700 / 0x4701 two kept bytes.
//
// Fatal stops (info1, info2): a missing deviation record (field, record); a
// front-end table with descending frequencies (field, count); a modem
// configuration index above 3 (index, 3).
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_control.h"

constexpr uint32_t IOTXRX_FE_POINTS = 5;
constexpr uint32_t IOTXRX_DEV_MODES = 4;
constexpr uint32_t IOTXRX_MODEM_CONFIG_MAX = 3;  // modem configuration indexes 0..3
constexpr uint32_t IOTXRX_PRIVATE_FILTER = 10;
constexpr uint16_t IOTXRX_FILTER_VALUE = 10085;  // opcode 7 for filter selectors 1..8

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_RX_DISABLED = 4540,  // a receiver request while disabled (target, 0)
  IOTXRX_LINE_READY_TWICE = 4541,  // a second ready call-back (0, 0)
  IOTXRX_LINE_RX_SLOT = 4542,      // a receiver slot load refused (frequency, 0)
  IOTXRX_LINE_AGC_REFUSED = 4543,  // an AGC voltage refused by the analog output (mV, result)
};

// Requests (posted to IO_HI).
void iotxrx_RxConfigure(RfClient* handle, RfCallback callback, uint32_t frequency, uint32_t bandwidth, uint32_t filter,
                        uint8_t spur_flag, uint8_t front_end_flag);
void iotxrx_RxStart(RfClient* handle, RfCallback callback);
void iotxrx_RxStop(RfClient* handle, RfCallback callback);
void iotxrx_RxStartPriority(RfClient* handle, RfCallback callback);
void iotxrx_RxStopPriority(RfClient* handle, RfCallback callback);
void iotxrx_RxWhenReady(RfCallback callback);
void iotxrx_ReceiveOnPrivateClient(uint32_t frequency, RfCallback callback);
void iotxrx_RestartPrivateReceive(RfCallback callback);

uint32_t iotxrx_GetRxFrequency(const RfClient* handle);
uint32_t iotxrx_GetRxSpurOffset(const RfClient* handle);
uint32_t iotxrx_RxMode();  // 0 off, 1 normal, 2 priority
// A receiver transition is under way: a request not yet answered by the
// FPGA's ready or idle report, or the FPGA between states (its busy report).
bool iotxrx_RxTransitionRunning();
// The receiver client's configured query: a valid handle with a receive
// frequency (a start without one is refused with 9/7); false for an invalid
// handle.
bool iotxrx_RxClientConfigured(const RfClient* handle);

// Bandwidth and deviation (IO_HI).
uint32_t iotxrx_BandwidthMode(uint32_t type);
void iotxrx_SetBandwidth(uint32_t type);
void iotxrx_SetBandwidthFilter(uint32_t type, uint32_t filter);
// The RF setting (filter selector) with the stored modem configuration:
// DSP 153 (front-end mode code, selector) and DSP 7; settings above 8 are
// stored but the last applied selector is sent.
void iotxrx_SetRfSetting(uint32_t filter);
// Modem configuration index 0..3 (above: fatal (index, 3)) with an RF
// setting: both stored, applied as iotxrx_SetRfSetting does with the
// index's front-end mode (iotxrx_BandwidthMode), then DSP 8 with the
// index's transmit deviation word.
void iotxrx_ApplyModemConfig(uint32_t index, uint32_t setting);
uint32_t iotxrx_ModemConfigIndex();  // the index last applied
void iotxrx_SendTxDeviation(uint32_t mode);
uint32_t iotxrx_RxDeviationValue(uint32_t mode);
uint16_t iotxrx_TxDeviationValue(uint32_t mode);

// Front end of the current client.
bool iotxrx_SetSpurFlag(bool on);
bool iotxrx_SetFrontEndFlag(bool on);
bool iotxrx_UpdateSpurFlag();
bool iotxrx_SetFrontEndTune(uint32_t value);
uint32_t iotxrx_GetFrontEndTune();
void iotxrx_AutoPinOn();
void iotxrx_AutoPinOff();
bool iotxrx_IsAutoPinOff();
void iotxrx_PinIn();
void iotxrx_PinOut();
bool iotxrx_IsPinIn();
// Raw receive readings: index 6 is the 8-bit front-end level (receiver
// control register bits 14-21); other indexes read 0.
uint32_t iotxrx_RawLevelGet(uint32_t index);
void iotxrx_SetAgcMv(uint32_t mv);
void iotxrx_ReleaseAgc();
uint32_t iotxrx_GetAgcMv();
void iotxrx_SetPinFactor(int16_t g);
int16_t iotxrx_GetGainCorrection();
void iotxrx_ClearGainCorrection();
void iotxrx_ClearLevelOffset();
int16_t iotxrx_GetLevelOffset();
int16_t iotxrx_GetPinFactor();
// Stores the curve and sends it (opcode 43) with audio route 4 switched off.
void iotxrx_SetAgcCurve(const int16_t (&mv)[IOTXRX_FE_POINTS], const int16_t (&tenths)[IOTXRX_FE_POINTS]);
// Reads the curve from the codeplug (defaults without it or when either
// field gives fewer than five values); the level-table loader then sends it.
void iotxrx_LoadAgcCurve();
// Sets the built-in curve (the level-table loader's all-defaults path).
void iotxrx_DefaultAgcCurve();
// Sends the stored curve.
void iotxrx_SendAgcCurve();
void iotxrx_GetAgcCurve(int16_t (&mv)[IOTXRX_FE_POINTS], int16_t (&tenths)[IOTXRX_FE_POINTS]);
uint8_t iotxrx_GetKeptByte4700();
uint8_t iotxrx_GetKeptByte4701();

// Frame entries (iotxrx_control).
void iotxrx_LoadFrontEndTables();  // FPGA start-up: front-end tables and AGC curve
void iotxrx_LoadDeviationTable();  // RF control start-up
void iotxrx_RxSideInit();
void iotxrx_RxSideStop();
// Configures a client in IO_HI at once: false for an invalid handle.
bool iotxrx_RxConfigureNow(RfClient* client, const RxConfig& config);
// Calibration: the modulation words of a receiver client's image set to a
// scaling value with the calibration flag; marks the client dirty.
void iotxrx_RxClientSetCalScale(RfClient* client, uint16_t scale);
// Receiver reports, posted by the FPGA interrupt to IO_HI.
void iotxrx_RxOnIdle(void* args);
void iotxrx_RxOnReady(void* args);
void iotxrx_RxOnBusy(void* args);

void iotxrx_RxTestReset();
