// GPS sentence relay over the framed serial link: while a device is attached
// through the framed link, the side whose own receiver delivers sentences
// first sends its RMC and GGA sentences to the other in fragments, and the
// other feeds the reassembled sentences into its fix engine.
//
// Link message type 0, the relay fragment (64 bytes):
//   OFFSET SIZE FIELD
//   0      1    sentence kind (1 RMC, 2 GGA)
//   1      1    fragment index i (0, 1, 2): the data is the sentence text
//                from offset 60 x i
//   2      1    data length, 1..60
//   3      1    1 on the last fragment of the sentence
//   4      60   data, unused bytes 0
// Link message type 1, the relay stop, has no payload.
// Example: a 128-byte text goes as fragments (i 0, 60, last 0), (1, 60, 0),
// (2, 8, 1), 100 ms apart.
//
// States (GpsRelayState): 0 -> 1 at link start; 1 -> 2 on the first received
// fragment (the peer sends), 1 -> 3 on the first local sentence (this radio
// sends); 2 or 3 -> 4 when the other direction appears too or on a stop
// (the stop message goes to the peer); any of 1..4 -> 0 at link end.
// One sentence is in flight at a time; sentences arriving meanwhile are not
// sent. RMC and GGA take turns, so both reach the peer although a receiver
// sends them back to back.
//
// Peer input: a fragment whose length is 0 or above 60, or whose data would
// reach past the 128-byte text, is dropped; a reassembled text is always
// terminated.
//
// Tasks: everything on the PERS task; gps_RelayReceive is the link's receive
// handler (CP task) and only copies and posts. The relay buffer (one heap
// GpsSentenceRecord) lives from the start to the stop or the link end.
#pragma once

#include <cstdint>

#include "location/gps/gps_fix.h"

enum GpsRelayState : uint32_t {
  GPS_RELAY_IDLE = 0,
  GPS_RELAY_STARTED = 1,
  GPS_RELAY_RECEIVING = 2,
  GPS_RELAY_SENDING = 3,
  GPS_RELAY_STOPPED = 4,
};

constexpr uint8_t GPS_RELAY_LINK_FRAGMENT = 0;  // framed-link message types
constexpr uint8_t GPS_RELAY_LINK_STOP = 1;
constexpr uint16_t GPS_RELAY_FRAGMENT_BYTES = 64;
constexpr uint16_t GPS_RELAY_FRAGMENT_DATA = 60;
constexpr uint32_t GPS_RELAY_PERIOD_MS = 100;

enum : uint32_t {
  GPS_LOG_RELAY_STOP_STATE = 9380,   // a stop in state 0 or 4 (state, 0)
  GPS_LOG_RELAY_FRAGMENT = 9381,     // a fragment dropped (index, length)
  GPS_LOG_RELAY_SEND = 9382,         // a fragment the link refused (result, index)
};

// The framed link to the device came up / went down.
void gps_RelayStart();
void gps_RelayEnd();
// Each RMC or GGA sentence of the local receiver (from the fix engine).
void gps_RelayForward(const GpsSentenceRecord* record);
// The link's receive handler of message type 0.
void gps_RelayReceive(const uint8_t* payload, uint16_t length);
void gps_RelayStop();
void gps_RelayStopIfActive();

// Test support.
struct GpsRelayTestView {
  uint32_t state;  // GpsRelayState
  bool buffer;     // the relay buffer is allocated
  bool sending;
  uint8_t total;
  uint8_t next;
  uint32_t reassembled;  // sentences handed to the fix engine
  uint32_t dropped;      // fragments dropped
};
GpsRelayTestView gps_RelayTestView();
// Forgets everything as at power-on (the buffer and timer lived in the
// earlier machine's heap).
void gps_RelayTestReset();
// The work of gps_RelayReceive without the post (fuzzing, PERS task).
void gps_RelayReceiveWork(const uint8_t* payload, uint16_t length);
