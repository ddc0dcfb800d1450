// Small messages of the CP task's network modules, one definition for the
// poster and every handler that reads them. Bodies are big-endian after the
// 8-byte TaskMessage head (the host's record); none carries a pointer, so
// each has the same bytes whatever sizeof(void*) is.
//
// 0x0C31 to the PERS task, the override state (channel signalling's answer
// of 0x184b), 20 bytes:
//   OFFSET SIZE FIELD
//   8      4    word A (the asker's, echoed)
//   12     4    word B (the asker's, echoed)
//   16     2    channel record
//   18     1    byte C (the asker's, echoed)
//   19     1    1 when the channel has a run-time override, else 0
// e.g. A 0x11223344, B 0x55667788, channel 0, C 0x99, no override, from 8:
//   11 22 33 44 55 66 77 88 00 00 99 00
//
// 0x0C32 to the PERS task, the override values (answer of 0x184c; built on
// the heap), 22 bytes:
//   8      1    word A's low byte      9   1  word B's low byte
//   10     1    override present       11  1  zero
//   12     2    channel record         14  2  transmit type
//   16     2    transmit index         18  2  receive type
//   20     2    receive index
//
// 0x1008 to the CP task, an operation set given back (built on the heap),
// 16 bytes:
//   8      4    channel event
//   12     1    the client entry's handle
//   13     1    flags (bit 3 set; the other bits carry nothing)
//   14     2    zero
//
// 0x1819 to the CP task, the in-band modem's flags, 12 bytes:
//   8      1    preamble request       9   1  broadcast accept
//   10     2    zero
//
// 0x1817 to the CP task, the modem's buffer and device attached, 20 bytes
// (the buffer and the device are named by an attach handle, see
// cp/network/inband_modem.h; 0 names none):
//   8      4    the buffer's attach handle
//   12     2    capacity in words      14  2  zero
//   16     4    the device's attach handle
//
// 0x0C25 to the PERS task, a received frame in the attached buffer, 20 bytes:
//   8      4    the buffer's attach handle (the frame is at its start)
//   12     1    1: addressed (the first word is the selection)
//   13     1    zero
//   14     2    length in words
//   16     2    the last built channel (signed)
//   18     2    zero
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t CP_OVERRIDE_STATE_BYTES = 20;
constexpr uint32_t CP_OVERRIDE_STATE_AT_A = 8;
constexpr uint32_t CP_OVERRIDE_STATE_AT_B = 12;
constexpr uint32_t CP_OVERRIDE_STATE_AT_CHANNEL = 16;
constexpr uint32_t CP_OVERRIDE_STATE_AT_C = 18;
constexpr uint32_t CP_OVERRIDE_STATE_AT_PRESENT = 19;
static_assert(CP_OVERRIDE_STATE_AT_A == sizeof(TaskMessage) && CP_OVERRIDE_STATE_AT_B == 12 &&
              CP_OVERRIDE_STATE_AT_CHANNEL == 16 && CP_OVERRIDE_STATE_AT_C == 18 &&
              CP_OVERRIDE_STATE_BYTES == CP_OVERRIDE_STATE_AT_PRESENT + 1);

constexpr uint16_t CP_OVERRIDE_VALUES_BYTES = 22;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_A = 8;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_B = 9;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_PRESENT = 10;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_CHANNEL = 12;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_TX_TYPE = 14;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_TX_INDEX = 16;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_RX_TYPE = 18;
constexpr uint32_t CP_OVERRIDE_VALUES_AT_RX_INDEX = 20;
static_assert(CP_OVERRIDE_VALUES_AT_A == sizeof(TaskMessage) && CP_OVERRIDE_VALUES_AT_CHANNEL == 12 &&
              CP_OVERRIDE_VALUES_AT_RX_INDEX == 20 && CP_OVERRIDE_VALUES_BYTES == CP_OVERRIDE_VALUES_AT_RX_INDEX + 2);

constexpr uint16_t CP_OPS_RELEASE_BYTES = 16;
constexpr uint32_t CP_OPS_RELEASE_AT_EVENT = 8;
constexpr uint32_t CP_OPS_RELEASE_AT_HANDLE = 12;
constexpr uint32_t CP_OPS_RELEASE_AT_FLAGS = 13;
constexpr uint8_t CP_OPS_RELEASE_FLAGS = 0x08;
static_assert(CP_OPS_RELEASE_AT_EVENT == sizeof(TaskMessage) && CP_OPS_RELEASE_AT_HANDLE == 12 &&
              CP_OPS_RELEASE_AT_FLAGS == 13 && CP_OPS_RELEASE_BYTES == 16);

constexpr uint16_t CP_MODEM_FLAGS_BYTES = 12;
constexpr uint32_t CP_MODEM_FLAGS_AT_PREAMBLE = 8;
constexpr uint32_t CP_MODEM_FLAGS_AT_BROADCAST = 9;
static_assert(CP_MODEM_FLAGS_AT_PREAMBLE == sizeof(TaskMessage) && CP_MODEM_FLAGS_AT_BROADCAST == 9 &&
              CP_MODEM_FLAGS_BYTES == 12);

struct OverrideState {
  uint32_t word_a;
  uint32_t word_b;
  uint16_t channel;
  uint8_t byte_c;
  uint8_t present;
};
// m: CP_OVERRIDE_STATE_BYTES; writes from byte 8 (the head is the sender's).
inline void cp_OverrideStatePut(uint8_t* m, const OverrideState& s) {
  sys_PutBe32(m + CP_OVERRIDE_STATE_AT_A, s.word_a);
  sys_PutBe32(m + CP_OVERRIDE_STATE_AT_B, s.word_b);
  sys_PutBe16(m + CP_OVERRIDE_STATE_AT_CHANNEL, s.channel);
  m[CP_OVERRIDE_STATE_AT_C] = s.byte_c;
  m[CP_OVERRIDE_STATE_AT_PRESENT] = s.present;
}
// m: a message of CP_OVERRIDE_STATE_BYTES or more (the caller checks).
inline OverrideState cp_OverrideStateGet(const uint8_t* m) {
  return {sys_GetBe32(m + CP_OVERRIDE_STATE_AT_A), sys_GetBe32(m + CP_OVERRIDE_STATE_AT_B),
          sys_GetBe16(m + CP_OVERRIDE_STATE_AT_CHANNEL), m[CP_OVERRIDE_STATE_AT_C], m[CP_OVERRIDE_STATE_AT_PRESENT]};
}

struct OverrideValues {
  uint8_t a;  // word A's low byte
  uint8_t b;  // word B's low byte
  uint8_t present;
  uint16_t channel;
  uint16_t tx_type;
  uint16_t tx_index;
  uint16_t rx_type;
  uint16_t rx_index;
};
// m: CP_OVERRIDE_VALUES_BYTES; writes from byte 8 (the head is the sender's).
inline void cp_OverrideValuesPut(uint8_t* m, const OverrideValues& v) {
  m[CP_OVERRIDE_VALUES_AT_A] = v.a;
  m[CP_OVERRIDE_VALUES_AT_B] = v.b;
  m[CP_OVERRIDE_VALUES_AT_PRESENT] = v.present;
  m[CP_OVERRIDE_VALUES_AT_PRESENT + 1] = 0;
  sys_PutBe16(m + CP_OVERRIDE_VALUES_AT_CHANNEL, v.channel);
  sys_PutBe16(m + CP_OVERRIDE_VALUES_AT_TX_TYPE, v.tx_type);
  sys_PutBe16(m + CP_OVERRIDE_VALUES_AT_TX_INDEX, v.tx_index);
  sys_PutBe16(m + CP_OVERRIDE_VALUES_AT_RX_TYPE, v.rx_type);
  sys_PutBe16(m + CP_OVERRIDE_VALUES_AT_RX_INDEX, v.rx_index);
}
// m: a message of CP_OVERRIDE_VALUES_BYTES or more (the caller checks).
inline OverrideValues cp_OverrideValuesGet(const uint8_t* m) {
  return {m[CP_OVERRIDE_VALUES_AT_A],
          m[CP_OVERRIDE_VALUES_AT_B],
          m[CP_OVERRIDE_VALUES_AT_PRESENT],
          sys_GetBe16(m + CP_OVERRIDE_VALUES_AT_CHANNEL),
          sys_GetBe16(m + CP_OVERRIDE_VALUES_AT_TX_TYPE),
          sys_GetBe16(m + CP_OVERRIDE_VALUES_AT_TX_INDEX),
          sys_GetBe16(m + CP_OVERRIDE_VALUES_AT_RX_TYPE),
          sys_GetBe16(m + CP_OVERRIDE_VALUES_AT_RX_INDEX)};
}

// m: CP_OPS_RELEASE_BYTES; writes from byte 8 (the head is the sender's).
inline void cp_OpsReleasePut(uint8_t* m, uint32_t event, uint8_t handle) {
  sys_PutBe32(m + CP_OPS_RELEASE_AT_EVENT, event);
  m[CP_OPS_RELEASE_AT_HANDLE] = handle;
  m[CP_OPS_RELEASE_AT_FLAGS] = CP_OPS_RELEASE_FLAGS;
  m[CP_OPS_RELEASE_AT_FLAGS + 1] = m[CP_OPS_RELEASE_AT_FLAGS + 2] = 0;
}

constexpr uint16_t CP_MODEM_ATTACH_BYTES = 20;
constexpr uint32_t CP_MODEM_ATTACH_AT_BUFFER = 8;
constexpr uint32_t CP_MODEM_ATTACH_AT_CAPACITY = 12;
constexpr uint32_t CP_MODEM_ATTACH_AT_DEVICE = 16;
static_assert(CP_MODEM_ATTACH_AT_BUFFER == sizeof(TaskMessage) && CP_MODEM_ATTACH_AT_CAPACITY == 12 &&
              CP_MODEM_ATTACH_BYTES == CP_MODEM_ATTACH_AT_DEVICE + 4);

constexpr uint16_t CP_MODEM_FRAME_BYTES = 20;
constexpr uint32_t CP_MODEM_FRAME_AT_BUFFER = 8;
constexpr uint32_t CP_MODEM_FRAME_AT_ADDRESSED = 12;
constexpr uint32_t CP_MODEM_FRAME_AT_COUNT = 14;
constexpr uint32_t CP_MODEM_FRAME_AT_CHANNEL = 16;
static_assert(CP_MODEM_FRAME_AT_BUFFER == sizeof(TaskMessage) && CP_MODEM_FRAME_AT_COUNT == 14 &&
              CP_MODEM_FRAME_BYTES == CP_MODEM_FRAME_AT_CHANNEL + 4);

struct ModemAttachWire {
  uint32_t buffer;  // attach handle
  uint16_t capacity;
  uint32_t device;  // attach handle
};
// m: CP_MODEM_ATTACH_BYTES; the whole message, head included (plain kind).
inline void cp_ModemAttachPut(uint8_t* m, uint16_t id, const ModemAttachWire& w) {
  *reinterpret_cast<TaskMessage*>(m) = {CP_MODEM_ATTACH_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe32(m + CP_MODEM_ATTACH_AT_BUFFER, w.buffer);
  sys_PutBe16(m + CP_MODEM_ATTACH_AT_CAPACITY, w.capacity);
  sys_PutBe16(m + CP_MODEM_ATTACH_AT_CAPACITY + 2, 0);
  sys_PutBe32(m + CP_MODEM_ATTACH_AT_DEVICE, w.device);
}
// A message shorter than CP_MODEM_ATTACH_BYTES reads as nothing attached.
inline ModemAttachWire cp_ModemAttachGet(const TaskMessage* msg) {
  if (msg == nullptr || msg->size < CP_MODEM_ATTACH_BYTES) return {};
  const auto* m = reinterpret_cast<const uint8_t*>(msg);
  return {sys_GetBe32(m + CP_MODEM_ATTACH_AT_BUFFER), sys_GetBe16(m + CP_MODEM_ATTACH_AT_CAPACITY),
          sys_GetBe32(m + CP_MODEM_ATTACH_AT_DEVICE)};
}

struct ModemFrameWire {
  uint32_t buffer;  // attach handle
  uint8_t addressed;
  uint16_t count;  // words
  int16_t channel;
};
// m: CP_MODEM_FRAME_BYTES; the whole message, head included (plain kind).
inline void cp_ModemFramePut(uint8_t* m, uint16_t id, const ModemFrameWire& w) {
  *reinterpret_cast<TaskMessage*>(m) = {CP_MODEM_FRAME_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe32(m + CP_MODEM_FRAME_AT_BUFFER, w.buffer);
  m[CP_MODEM_FRAME_AT_ADDRESSED] = w.addressed;
  m[CP_MODEM_FRAME_AT_ADDRESSED + 1] = 0;
  sys_PutBe16(m + CP_MODEM_FRAME_AT_COUNT, w.count);
  sys_PutBe16(m + CP_MODEM_FRAME_AT_CHANNEL, static_cast<uint16_t>(w.channel));
  sys_PutBe16(m + CP_MODEM_FRAME_AT_CHANNEL + 2, 0);
}
// m: a message of CP_MODEM_FRAME_BYTES or more (the caller checks).
inline ModemFrameWire cp_ModemFrameGet(const uint8_t* m) {
  return {sys_GetBe32(m + CP_MODEM_FRAME_AT_BUFFER), m[CP_MODEM_FRAME_AT_ADDRESSED],
          sys_GetBe16(m + CP_MODEM_FRAME_AT_COUNT), static_cast<int16_t>(sys_GetBe16(m + CP_MODEM_FRAME_AT_CHANNEL))};
}

// m: CP_MODEM_FLAGS_BYTES; the whole message, head included (plain kind).
inline void cp_ModemFlagsPut(uint8_t* m, uint16_t id, uint8_t preamble_request, uint8_t broadcast_accept) {
  *reinterpret_cast<TaskMessage*>(m) = {CP_MODEM_FLAGS_BYTES, id, MSG_KIND_PLAIN};
  m[CP_MODEM_FLAGS_AT_PREAMBLE] = preamble_request;
  m[CP_MODEM_FLAGS_AT_BROADCAST] = broadcast_accept;
  m[CP_MODEM_FLAGS_AT_BROADCAST + 1] = m[CP_MODEM_FLAGS_AT_BROADCAST + 2] = 0;
}
