// Small settings the P25 link takes from other layers and the test console:
// DSP parameter 106, the transmit talkgroup and low-speed data word, the
// one-shot link control, the periodic insertion item, the five link test
// overrides (console commands 220-224) and the persistent transmit
// statistics. The module also keeps the transmit sequencer's record
// (P25TxState), whose settings part p25_LinkSettingsReset puts back when the
// link is initialised; the sequencer itself works on that record.
//
// Everything runs on the CP task; only p25_PeriodicItemPost may be called
// from another context (it copies the item into a deferred call).
//
// Transmit statistics: persistent variable 12, 24 bytes, big-endian, default
// all zero:
//   OFFSET SIZE FIELD
//   0      1    enabled (1 while counting is on)
//   1      3    padding (0)
//   4      4    signalling transmissions (class 3 sequences)
//   8      4    voice transmissions of class 1
//   12     4    voice transmissions of other classes
//   16     4    data transmissions (classes 5 to 7)
//   20     4    link initialisations while counting is on
// Example: enabled with 2 signalling sequences and nothing else is
//   01 00 00 00 00 00 00 02 00 .. 00.
// The in-memory copy starts zeroed at power-up and is filled from the stored
// record when the statistics are read and before the first change is written,
// so a change after a restart never writes zeros over the stored counts. A
// link initialisation reloads the stored record only while the in-memory copy
// says that counting is on. A counter at 0xFFFFFFFF stays there. Each change is
// written at once as the whole record inside one update session; when no
// session can be opened nothing is written.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // P25_LC_BYTES, the talkgroup, low-speed data, link control and test command calls

/// Sequencer record ///

constexpr uint16_t P25_FRAME_NONE = 8;  // frame type: nothing to send
constexpr uint32_t P25_PERIODIC_ITEM_BYTES = 22;
constexpr uint32_t P25_TSBK_BYTES = 12;
constexpr uint32_t P25_PACKET_HEADER_BYTES = 12;
constexpr uint32_t P25_PACKET_DATA_BYTES = 700;
constexpr uint32_t P25_TX_TAPS = 4;  // HDU, LDU1, LDU2, TSBK
constexpr uint16_t P25_LOW_SPEED_RESET = 0xDEAD;
constexpr uint16_t P25_PARAM106_RESET = 100;  // symbol periods (1/4800 s)

// States of the one-shot link control (flag) and of the periodic item.
enum : uint8_t {
  P25_SLOT_EMPTY = 0,
  P25_SLOT_STORED = 1,
  P25_SLOT_IN_USE = 2,
  P25_SLOT_FRAGMENTED = 3,  // periodic item only
};

// A transmit tap sees each transmitted block of its frame type.
using P25TxTapFn = void (*)(const uint8_t* bytes, uint32_t length);
// The external sequencer's next-frame callback: the DUID code of the next
// frame to send (0xFFFF none); it may write up to 18 bytes and their count.
// item is the sequencer's copy of the external request item.
using P25NextFrameFn = uint16_t (*)(void* item, uint8_t* bytes, uint32_t* count);

struct P25TxState {
  uint16_t current_type;    // frame type being sent (P25_FRAME_NONE: none)
  uint16_t pending_type;    // frame type to start next (P25_FRAME_NONE: none)
  uint16_t duid;            // DUID code of the current frame
  uint16_t low_speed_data;  // sent in every LDU1 and LDU2
  uint8_t tx_active;        // a voice sequence is wanted
  uint8_t retry_count;      // restarts of a rejected start
  uint8_t stop_requested;
  uint8_t busy_start;       // the start was confirmed busy
  uint8_t analog_request;   // one-shot: receive analog after the transition
  uint8_t insertion_state;  // 0 normal, 1 source-ID extension next, 2 fragment next
  uint8_t tsbk_crc;         // the link adds the CRC to the TSBK
  uint8_t alternate_word;   // second start parameter word replaced
  uint32_t ldu1_count;
  uint8_t one_shot_lc[P25_LC_BYTES];
  uint8_t one_shot_flag;  // P25_SLOT_EMPTY, _STORED, _IN_USE
  uint8_t periodic_item[P25_PERIODIC_ITEM_BYTES];
  uint8_t periodic_state;  // P25_SLOT_*
  uint8_t periodic_fragment;
  uint8_t tsbk[P25_TSBK_BYTES];
  // The outgoing data packet.
  uint8_t packet_class;
  uint8_t packet_flags;
  uint8_t packet_header[P25_PACKET_HEADER_BYTES];
  uint8_t packet_header_bytes;
  uint8_t packet_data[P25_PACKET_DATA_BYTES];
  uint16_t packet_blocks;  // blocks still to send
  uint16_t packet_next;    // offset of the next block in packet_data
  P25NextFrameFn next_frame;
  P25TxTapFn tx_taps[P25_TX_TAPS];  // the serial command protocol's, by frame type
};

// The one record; the sequencer reads and writes it directly.
P25TxState* p25_TxState();

// The one-shot analog request (set by the sequencer when a transmission on a
// data channel stops, taken by the link when the receiver transition is done).
void p25_TxAnalogRequestSet();
bool p25_TxAnalogRequestGet();
void p25_TxAnalogRequestClear();

/// Reset ///

// Link initialisation: statistics (a link initialisation counted while on),
// the sequencer's settings, LinkWord and LinkParameter 1, AlgorithmId 128,
// KeyId 0, low-speed word 0xDEAD, DSP parameter 106's cache 100 (nothing
// sent) with A and B 0 (C kept), overrides 222-224 off with 223's and 224's
// done flags set.
void p25_LinkSettingsReset();

/// DSP parameter 106 ///

// Each sends its value with DSP command 106 only when it differs from the
// value last sent (cached). Set0 sends 0, the others trunking's stored value.
void p25_DspParam106Set0();
void p25_DspParam106SetA();
void p25_DspParam106SetB();
void p25_DspParam106SetC();
void p25_DspParam106StoreA(uint16_t value);
void p25_DspParam106StoreB(uint16_t value);
void p25_DspParam106StoreC(uint16_t value);
struct P25Param106View {
  uint16_t cache, a, b, c;
};
P25Param106View p25_DspParam106View();

/// Talkgroup, low-speed data, one-shot link control, periodic item ///

// The one-shot link control back to empty.
void p25_TxLinkControlFlagClear();
// Any context: copies P25_PERIODIC_ITEM_BYTES bytes of item into a deferred
// call to the CP task, which runs p25_PeriodicItemStore.
void p25_PeriodicItemPost(const uint8_t* item);
// CP task: stores the item when the periodic state is empty (state 1); drops
// it when one is stored, and drops and logs it (P25_LOG_PERIODIC_BUSY) when
// one is in use.
void p25_PeriodicItemStore(const uint8_t* item);

/// Test overrides (console commands 220-224) ///

struct P25CountOverride {
  uint8_t on;
  uint32_t count;
  uint32_t counter;
  uint8_t done;
};
struct P25TestOverrides {
  uint8_t param106_on;  // 220
  uint32_t param106_ms;
  uint16_t frame_type;  // 221: override frame type
  uint8_t ldu1_on;      // 222
  uint32_t ldu1_count;
  P25CountOverride terminators;  // 223
  P25CountOverride new_header;   // 224
};
// The sequencer counts and sets the done flags through this pointer.
P25TestOverrides* p25_TestOverrides();

/// Transmit statistics ///

enum : uint32_t {
  P25_STATS_SIGNALLING = 0,
  P25_STATS_VOICE_CLASS1 = 1,
  P25_STATS_VOICE_OTHER = 2,
  P25_STATS_DATA = 3,
};
constexpr uint16_t P25_STATS_NV_INDEX = 12;
constexpr uint16_t P25_STATS_BYTES = 24;
// The statistics record (persistent variable 12), decoded.
struct TxStatistics {
  uint8_t enabled;
  uint32_t signalling;
  uint32_t voice_class1;
  uint32_t voice_other;
  uint32_t data;
  uint32_t link_inits;
};
void p25_TxStatsEnable();
void p25_TxStatsDisable();
// The record as stored (the in-memory copy is refreshed from it).
TxStatistics p25_TxStatsRead();
// All zero, written.
void p25_TxStatsReset();
// One more transmission of counter (P25_STATS_*), only while counting is on.
void p25_TxStatsCount(uint32_t counter);

// Log line codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_PERIODIC_BUSY = 5720,  // periodic item offered while one is in use (state, item byte 3)
  P25_LOG_STATS_COUNTER = 5721,  // a statistics counter that does not exist (counter, 0)
};

// Test support: the power-up state (statistics copy zeroed and not loaded,
// sequencer record and overrides zeroed, parameter 106 values 0).
void p25_LinkSettingsTestReset();
