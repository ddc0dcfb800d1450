// A conventional channel's subaudible signalling choice for receive and for
// transmit (none, a CTCSS tone or a DCS code): built for the network record
// from the channel's fields (or its run-time override) and the signalling
// profile; replaced and queried through CP messages 0x184a-0x184c; and four
// test messages (0x180e, 0x180f, 0x1811, 0x1812) that set the subaudible
// decoder or encoder of the pending channel directly.
//
// The profile record (table 0x124) is the channel's network index.
//
// SubaudibleSetup bytes written by the test messages (big-endian):
//   receive tone: 0 u32 mode 1, 8 u32 tone, 14 u8 receive parameter
//   receive code: 0 u32 mode 2, 8 u32 code, 12 u8 not-inverted, 13 u8
//                 receive parameter
//   transmit tone: 0 u32 mode 1, 4 u16 tone, 6 s16 tone parameter, 8 u8
//                  level, 10 s16 deviation, 14 s16 time (ms)
//   transmit code: 0 u32 mode 2, 4 u32 code, 8 u8 not-inverted, 10 s16 code
//                  level, 12 s16 deviation, 14 s16 time (ms)
//
// Replies to the PERS task (body after the TaskMessage head, big-endian):
//   0x0C31: 0 u32 word A, 4 u32 word B, 8 u16 channel, 10 u8 byte C, 11 u8 1
//           when the channel has a run-time override
//   0x0C32 (heap-built): 0 u8 word A's low byte, 1 u8 word B's low byte, 2 u8
//           override present, 4 u16 channel, 6 u16 transmit type, 8 u16
//           transmit index, 10 u16 receive type, 12 u16 receive index
//
// CP task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/conv_adapter.h"

enum : uint16_t {
  CP_EVT_CHANNEL_PARAMS = 0x0C30,
  CP_MSG_OVERRIDE_STATE = 0x0C31,
  CP_MSG_OVERRIDE_VALUES = 0x0C32,
};

enum : uint32_t {
  CP_LOG_PARAM_SET_READ = 5350,       // a parameter set value not read (set, field)
  CP_LOG_CHANNEL_PARAM_SHORT = 5351,  // a 0x184a-0x184c or test body too short (id, size)
  CP_LOG_CHANNEL_PARAM_RANGE = 5352,  // a 0x184a entry or 0x184c channel that names no record (id, index): dropped
};

constexpr uint16_t CP_TX_LEVEL_TONE = 130;  // without a pending network
constexpr uint16_t CP_TX_LEVEL_CODE = 180;

void cp_ChannelSignallingBuild(uint16_t channel, uint16_t profile, ChannelSignalling* out);
void cp_ChannelSignallingTxFromRx(ChannelSignalling* sig, uint16_t profile);
// CP messages 0x184a, 0x184b and 0x184c.
void cp_ChannelParamMessage(TaskMessage* m);
// CP messages 0x180e, 0x180f, 0x1811 and 0x1812.
void cp_SignallingTestMessage(TaskMessage* m);
// Subaudible encoding and the conventional operation (test console commands
// 16 and 366/367, CP task): the resume of encoding after a test switched the
// signalling off starts the operation of kind 12 with event 11 (tone) or 12
// (code set-up); the encoder's completion reports that event to it.
void cp_SubaudibleEncodeResume();
void cp_SubaudibleEncodeDone(uint32_t mode, uint32_t value);
