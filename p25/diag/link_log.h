// P25 link debug log: text lines of what the P25 link sees and does, printed
// on the test console by logging mode and filter switch.
//
// Not built yet: stand-ins with their final names. The text function keeps
// the formatted lines it is given (the last P25_LOG_FAKE_LINES, each cut to
// P25_LOG_FAKE_TEXT - 1 characters) and prints nothing; the block dump
// records the block types; the audio question answers what a test set
// (false at start). CP task.
#pragma once

#include <cstdint>

// Which filter switch (or mode) decides whether a line prints.
enum P25LogLineClass : uint32_t {
  P25_LOG_HANDSHAKE = 0,      // receive handshake trace (mode 3): "RxStartReq hdl(%u)", "RxStop", ...
  P25_LOG_DECODE_FAIL = 6,    // "UNKNOWN DUID (%u)", "DUID(%02x) BLOCK DECODE FAIL", CRC failures
  P25_LOG_SIM_TERM = 5,       // "STRM"
  P25_LOG_CHANNEL_INFO = 13,  // "APCO RX TRANSITION TIMER EXPIRED", channel lines
  P25_LOG_MBT = 108,          // mode 8 only: "MBTSBK blks(%u)", "MBTSBK TRK DATA"
  P25_LOG_PACKET_DATA = 109,  // mode 9 only: packet data receive lines and LLC dumps
};

// Formats one line (printf form) and prints it when its class is enabled.
void p25_LinkLogText(P25LogLineClass line_class, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Dumps one decoded block (18 bytes) of block type 0..7 when enabled.
void p25_LinkLogBlock(uint16_t block_type, const uint8_t* block);
// True when link logging is on or the link-control override is active: the
// receive path then delivers every block's output.
bool p25_LinkLogWantsAudio();
// True in logging mode 9 (the packet data link trace).
bool p25_LinkLogIsLlc();

// Logging modes: 0 off, 1 text, 2 (a request: text with the console port
// at rate code 7 and always-print), 3 receive handshake, 4 hex records,
// 5 TSBK log, 8 multi-block trace, 9 packet data link trace.
uint32_t p25_LinkLogMode();
void p25_LinkLogSetMode(uint32_t mode);
// Clears mode and flags, takes the default filters and TSBK switches (the
// stored ones load again at the next show or change) and resets the
// link-control override. Called at trunking's start.
void p25_LinkLogReset();

// Filter menu (switches 1..13, persistent). FilterSet returns 1 when the
// switch number is 1..13, else 0 and nothing changes.
void p25_LinkLogShowFilters();
void p25_LinkLogFiltersAllOff();
void p25_LinkLogFiltersAllOn();
uint32_t p25_LinkLogFilterSet(uint32_t filter, uint32_t value);

// Per-opcode TSBK switches, outbound (OSP) and inbound (ISP) tables of 64
// (persistent). The setters return 1 for opcode 0..63, else 0 and nothing
// changes.
void p25_LinkLogShowOsp();
void p25_LinkLogShowIsp();
void p25_LinkLogOspAllOff();
void p25_LinkLogOspAllOn();
uint32_t p25_LinkLogOspSet(uint32_t opcode, uint32_t value);
void p25_LinkLogIspAllOff();
void p25_LinkLogIspAllOn();
uint32_t p25_LinkLogIspSet(uint32_t opcode, uint32_t value);

// Prints the channel identifier table (one line per known identifier) with
// the given command id.
void p25_LinkLogShowIdentifiers(uint32_t command_id);

struct TrkEvent;
// Decoded broadcasts printed in mode 5 under their opcode switches: an
// identifier update (slot: its opcode, for the switch; identifier 0..15), a
// network and an RFSS status broadcast. The event stays the caller's.
void p25_LogIdenUp(uint32_t slot, uint32_t identifier, const TrkEvent* event);
void p25_LogNetStatus(const TrkEvent* event);
void p25_LogRfssStatus(const TrkEvent* event);

// Test support.
constexpr uint32_t P25_LOG_FAKE_LINES = 64;
constexpr uint32_t P25_LOG_FAKE_TEXT = 96;
struct P25LinkLogFake {
  char lines[P25_LOG_FAKE_LINES][P25_LOG_FAKE_TEXT];
  uint32_t line_count;  // all lines given; the last P25_LOG_FAKE_LINES are kept
  uint16_t blocks[P25_LOG_FAKE_LINES];
  uint32_t block_count;
  bool wants_audio;
  bool llc;  // p25_LinkLogIsLlc's answer
  uint32_t iden_calls, net_status_calls, rfss_status_calls;
  uint32_t last_iden_slot, last_iden_identifier;
  uint32_t last_broadcast_id;  // event id of the last of the three calls
};
P25LinkLogFake* p25_LinkLogFake();
void p25_LinkLogFakeReset();
// How many kept lines equal text exactly.
uint32_t p25_LinkLogFakeCount(const char* text);
