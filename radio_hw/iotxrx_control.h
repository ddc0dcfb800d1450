// RF control frame: start-up and shutdown of the RF hardware, the RF FPGA
// interrupt and the dispatch of its events to the IO_HI task, the RF mode,
// the receiver and transmitter client pools, and the transmitter hold mask
// with its token pool.
//
// Contexts: iotxrx_Init and iotxrx_Shutdown run in the CP task (its entry
// and message handler); iotxrx_SetRfMode posts to IO_HI, which owns every
// RF state; the FPGA interrupt (vector 14) reads status registers in its DSR
// under pseudo context 33 and only posts handlers to IO_HI.
//
// RF mode (control register bits 4 and 5): 0 normal, 1 (bit 4) and 2 (bits 4
// and 5) the FPGA's own modes, in which the receiver and transmitter enabled
// flags are cleared. Bit 5 may be absent: it is probed at start-up.
//
// Clients: two static pools of 10 records (receiver, transmitter). A record
// in use starts with IOTXRX_CLIENT_MAGIC (0 when free); the handle is the
// record's address and stays the caller's until it destroys it. A full pool
// gives a null handle.
//
// Transmitter hold mask (bits 1 shutdown, 2 hold tokens, 4 inhibit, 8 key
// without permission, 16 the test console's inhibit line): transmit-control bit 0 (permitted) is 1 exactly while
// the mask is empty. 32 hold tokens: the first taken sets bit 2, the last
// released clears it; a 33rd or a release without a token is fatal (count, 32).
//
// Fatal stops (info1, info2): a hardware-timer default refused at start-up
// (result, 0); a start-up slot allocation refused (side, slot).
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_synth.h"

constexpr uint32_t IOTXRX_CLIENT_MAGIC = 0x13578642;
constexpr uint32_t IOTXRX_CLIENTS = 10;
constexpr uint32_t IOTXRX_HOLD_TOKENS = 32;
constexpr uint32_t IOTXRX_MODE_POLLS = 50;
constexpr uint32_t IOTXRX_MODE_POLL_US = 1000;

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_IF_UNKNOWN = 4150,     // an IF of neither path at start-up (IF, 0)
  IOTXRX_LINE_MODE_AT_START = 4151,  // RF mode 0 not reached at start-up (0, 0)
};

enum IotxrxEvent : uint32_t {
  IOTXRX_EVT_IDLE = 0,
  IOTXRX_EVT_TX_STAGE = 2,
  IOTXRX_EVT_READY = 3,
  IOTXRX_EVT_TX_SWITCHED = 4,
  IOTXRX_EVT_TX_ON = 5,
  IOTXRX_EVT_REJECTED = 6,
  IOTXRX_EVT_SUPERSEDED = 7,
  IOTXRX_EVT_BUSY = 8,
  IOTXRX_EVT_INVALID = 9,
};

// Transmitter hold bits.
enum : uint32_t {
  IOTXRX_HOLD_SHUTDOWN = 1,
  IOTXRX_HOLD_TOKENS_BIT = 2,
  IOTXRX_HOLD_INHIBIT = 4,
  IOTXRX_HOLD_KEY = 8,
  IOTXRX_HOLD_CONSOLE = 16,  // the test console's transmit inhibit line
};

// Results of an RF mode change.
enum : uint32_t {
  IOTXRX_MODE_DONE = 0,
  IOTXRX_MODE_UNKNOWN_KIND = 1,
  IOTXRX_MODE_BOTH_GIVEN = 2,
  IOTXRX_MODE_FAILED = 3,
};

struct RxConfig {
  uint32_t frequency;  // Hz, 0 = none
  uint32_t bandwidth;  // type 0, 1 or 2
  uint32_t filter;     // selector 0..8, above 8 keeps the last one
  uint8_t spur_flag;
  uint8_t front_end_flag;
};
static_assert(sizeof(RxConfig) == 16);

struct TxConfig {
  uint32_t frequency;  // Hz, 0 = none
  uint32_t bandwidth;
  uint32_t power_row;  // 0..5
};

struct RfClient {
  uint32_t magic;  // IOTXRX_CLIENT_MAGIC in use, 0 free
  uint8_t dirty;   // configuration changed since last written to the hardware
  RxConfig rx;     // receiver clients
  TxConfig tx;     // transmitter clients
  // Hardware image built from the configuration.
  uint8_t front_end_flag;
  uint8_t spur_flag;
  uint8_t cal_flag;
  uint8_t tune;
  int16_t gain_correction;  // tenths of dB
  uint32_t applied_row;
  uint32_t power_field[7];
  SynthRecord synth;
  uint32_t image[16];
};

struct RfEvent {
  uint32_t client;  // the handle
  uint32_t type;    // IotxrxEvent
  uint32_t status;
};
using RfCallback = void (*)(const RfEvent* event);

// record: {0, result}; tx: the transmitter client of the client form (null
// for kind 0 and for the plain form).
using IotxrxModeCallback = void (*)(const uint32_t* record, RfClient* tx);

void iotxrx_Init();
// True once RF control is started (iotxrx_Init) and not shut down.
bool iotxrx_Ready();
void iotxrx_Shutdown();
void iotxrx_FpgaInit();
void iotxrx_FpgaShutdown();
// The low-voltage shutdown override flag, owned by IO_HI: the test console
// posts 1 (override) or 0 (shutdown enabled); it stays until changed or
// restart.
void iotxrx_LowVoltageShutdownOverride();
void iotxrx_LowVoltageShutdownEnable();
bool iotxrx_LowVoltageOverridden();

// Posted to IO_HI; the configurations are copied. kind 0, 1 or 2.
void iotxrx_SetRfMode(uint32_t kind, const TxConfig* tx, const RxConfig* rx, IotxrxModeCallback callback);
void iotxrx_SetRfMode(RfClient* rx_client, const RxConfig& rx, RfClient* tx_client, const TxConfig& tx, uint32_t kind,
                      IotxrxModeCallback callback);
int32_t iotxrx_GetRfMode();
bool iotxrx_HasModeBit();

// Clients.
RfClient* iotxrx_RxClientCreate(const RxConfig& config);
RfClient* iotxrx_TxClientCreate(const TxConfig& config);
void iotxrx_RxClientDestroy(RfClient* client);
void iotxrx_TxClientDestroy(RfClient* client);
bool iotxrx_RxClientValid(const RfClient* client);
bool iotxrx_TxClientValid(const RfClient* client);
// The synthesizer reference offset a receive or transmit client requested
// with its last frequency (Hz); 0 for an invalid handle.
int32_t iotxrx_ClientRefOffsetGet(const RfClient* client);
RfClient* iotxrx_CurrentClient(uint32_t side);
void iotxrx_SetCurrentClient(uint32_t side, RfClient* client);
// The identity word of a client: the first word of the configuration it was
// made with (its frequency). With null: the client holding the RF hardware,
// the transmitter side's current client while the radio status flag (the
// transmitting flag) is set, else the receiver side's. 0 when there is none
// or the handle is not a live client of either pool.
uint32_t iotxrx_GetCurrentClientWord(const RfClient* client);
// Marks the side's current client dirty (a parameter of its image changed).
void iotxrx_MarkCurrentDirty(uint32_t side);

// Flags.
bool iotxrx_RxEnabled();
bool iotxrx_TxEnabled();
bool iotxrx_TxAvailable();
bool iotxrx_TxDisabled();
// The RF path is switching: a receiver or transmitter transition is under
// way (test commands that take the DSP into a measurement refuse then). The
// state is IO_HI's; another task reads a snapshot of its flags.
bool iotxrx_RfBusy();
// The RF control flag word: sets (on non-zero) or clears the mask's bits.
// Bit 1 is cleared whenever the accessory's transmit control returns to
// ready; nothing else reads the word yet.
void iotxrx_FlagBitsSet(uint32_t mask, uint32_t on);
uint32_t iotxrx_FlagBitsGet();

// Transmitter hold mask and tokens.
void iotxrx_TxHoldTake(uint32_t bits);
void iotxrx_TxHoldRelease(uint32_t bits);
uint32_t iotxrx_TxHoldMask();
void iotxrx_TxHoldTokenAcquire();
void iotxrx_TxHoldTokenRelease();
uint32_t iotxrx_TxHoldTokens();

// RF channel option 0, 1 or 2 of a conventional channel's record: kept; no
// step of the RF control reads it.
void iotxrx_ChannelOptionSet(uint32_t option);
uint32_t iotxrx_ChannelOptionGet();
// A channel change posted for the transmitter client: no step of the RF
// control takes one; the last is kept and the posts are counted.
void iotxrx_PostChannelChange(RfClient* client, uint32_t change);
uint32_t iotxrx_ChannelChangeLast();
uint32_t iotxrx_ChannelChangeCount();

// Register-level transmitter and receiver switches of the mode change.
bool iotxrx_WaitTxIdle();
