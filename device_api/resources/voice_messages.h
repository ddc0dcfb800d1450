// Byte layouts of the call-service messages the device API's voice modules
// read (big-endian, offsets from the message head): the call report (0x1C13,
// its 620-byte report at +12), its 184-byte party blocks and the 400-byte
// talker message (0x1C20). Decoding bounds every text by its field width
// whatever its length byte says; encoding writes the fields the voice
// modules keep and zero elsewhere.
#pragma once

#include <cstdint>

#include "drivers/io_lo_hp_task.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t API_MSG_VOICE_INDICATION = 0x1C0F;
constexpr uint16_t API_MSG_VOICE_CALL_REPORT = MSG_ID_CALL_FRAME;
constexpr uint16_t API_MSG_VOICE_CALL_ENDED = MSG_ID_ALERT_TAKEN;
constexpr uint16_t API_MSG_VOICE_TALKER = MSG_ID_RECEIVED_RECORDS;
constexpr uint16_t API_MSG_VOICE_TX_ACTIVITY = 0x1C72;
constexpr uint16_t API_MSG_VOICE_CHANNEL_STATUS = 0x1C84;
constexpr uint16_t API_MSG_VOICE_MARK = MSG_ID_EMERGENCY_STATUS;
constexpr uint16_t API_MSG_VOICE_CALL_SESSION = 0x1CCB;
constexpr uint16_t API_MSG_VOICE_CALL_CONTROL = MSG_ID_CALL_ACTION;
constexpr uint16_t API_MSG_VOICE_REQUEST_RESULT = MSG_ID_REQUEST_RESULT;
constexpr uint16_t API_MSG_VOICE_DIAL = 0x1C3C;
constexpr uint16_t API_MSG_VOICE_DIAL_RESULT = 0x1C3D;
constexpr uint16_t API_MSG_VOICE_SERVICE_LIST = 0x1C40;
constexpr uint16_t API_MSG_VOICE_CONNECT_MODE = 0x1C6A;
constexpr uint16_t API_MSG_VOICE_TX_ENDED = 0x1C70;
constexpr uint16_t API_MSG_VOICE_PTT_SOURCE = MSG_ID_UI_OPTION;  // layout: messages/uimmi_engine.h
constexpr uint16_t API_MSG_VOICE_PTT = IO_LO_HP_MSG_ACCESSORY;  // layout: drivers/io_lo_hp_task.h

// Whole message sizes, head included.
constexpr uint16_t API_VOICE_CALL_CONTROL_BYTES = CALL_ACTION_BYTES;
constexpr uint16_t API_VOICE_REQUEST_RESULT_BYTES = 24;
constexpr uint16_t API_VOICE_DIAL_BYTES = 172;
constexpr uint16_t API_VOICE_DIAL_RESULT_BYTES = 20;
constexpr uint16_t API_VOICE_SERVICE_LIST_BYTES = 104;
constexpr uint16_t API_VOICE_TX_ENDED_BYTES = 28;
constexpr uint16_t API_VOICE_TX_ACTIVITY_BYTES = 24;
constexpr uint16_t API_VOICE_CALL_SESSION_BYTES = 20;
constexpr uint16_t API_VOICE_PTT_BYTES = 20;  // 0x1CE0 and 0x1D5D
constexpr uint8_t API_VOICE_PORT = 1;         // the voice modules' port in bytes 9 and 11
constexpr uint32_t API_VOICE_DIAL_MAX = 137;  // characters of a dial string
constexpr uint32_t API_VOICE_DIAL_TEXT_AT = 31;
constexpr uint32_t API_VOICE_SCHEMES_MAX = 11;  // slots of 0x1C40 (8 bytes each from 16)
static_assert(API_VOICE_DIAL_TEXT_AT + API_VOICE_DIAL_MAX + 1 <= API_VOICE_DIAL_BYTES);
static_assert(16 + API_VOICE_SCHEMES_MAX * 8 == API_VOICE_SERVICE_LIST_BYTES);

constexpr uint32_t API_VOICE_REPORT_AT = 12;       // the report inside 0x1C13
constexpr uint32_t API_VOICE_REPORT_BYTES = 620;
constexpr uint32_t API_VOICE_PARTY_BYTES = 184;
constexpr uint32_t API_VOICE_TALKER_BYTES = 400;
constexpr uint32_t API_VOICE_ALIAS_MAX = 45;
constexpr uint32_t API_VOICE_ID_TEXT_MAX = 15;      // party blocks of a report
constexpr uint32_t API_VOICE_TALKER_TEXT_MAX = 35;  // talker records
constexpr uint32_t API_VOICE_DIALLED_MAX = 15;

// Report offsets (within the 620 bytes).
constexpr uint32_t API_VOICE_AT_CLASS = 4;
constexpr uint32_t API_VOICE_AT_EVENT = 16;
constexpr uint32_t API_VOICE_AT_KIND = 24;
constexpr uint32_t API_VOICE_AT_FLAGS = 28;
constexpr uint32_t API_VOICE_AT_DIRECTION = 32;
constexpr uint32_t API_VOICE_AT_CALL_ID = 36;
constexpr uint32_t API_VOICE_AT_SOURCE = 60;
constexpr uint32_t API_VOICE_AT_DESTINATION = 244;
constexpr uint32_t API_VOICE_AT_LOCAL = 516;
constexpr uint32_t API_VOICE_AT_CHANNEL = 604;
constexpr uint32_t API_VOICE_AT_RX_SELECT = 608;
constexpr uint32_t API_VOICE_AT_TALK_FLAG = 612;
// Party block offsets (within its 184 bytes).
constexpr uint32_t API_VOICE_PARTY_ALIAS = 1;
constexpr uint32_t API_VOICE_PARTY_IDENTITY = 48;
constexpr uint32_t API_VOICE_PARTY_ID_TEXT_LENGTH = 52;
constexpr uint32_t API_VOICE_PARTY_ID_TEXT = 53;
constexpr uint32_t API_VOICE_PARTY_DIALLED_LENGTH = 68;
constexpr uint32_t API_VOICE_PARTY_DIALLED = 69;
constexpr uint32_t API_VOICE_LOCAL_PARTY_BYTES = 88;  // alias, identity and identity text of the third block
// Talker message offsets (within its 400 bytes, head included).
constexpr uint32_t API_VOICE_TALKER_PRESENT = 16;
constexpr uint32_t API_VOICE_TALKER_PARTY = 20;
constexpr uint32_t API_VOICE_TALKER_MARKED = 388;
constexpr uint32_t API_VOICE_TALKER_CHANNEL = 396;
static_assert(API_VOICE_AT_DESTINATION == API_VOICE_AT_SOURCE + API_VOICE_PARTY_BYTES);
static_assert(API_VOICE_AT_LOCAL + API_VOICE_LOCAL_PARTY_BYTES <= API_VOICE_AT_CHANNEL);
static_assert(API_VOICE_AT_TALK_FLAG < API_VOICE_REPORT_BYTES);
static_assert(API_VOICE_PARTY_DIALLED + API_VOICE_DIALLED_MAX <= API_VOICE_PARTY_BYTES);
static_assert(API_VOICE_PARTY_ID_TEXT + API_VOICE_TALKER_TEXT_MAX <= API_VOICE_LOCAL_PARTY_BYTES);
static_assert(API_VOICE_TALKER_PARTY + API_VOICE_LOCAL_PARTY_BYTES <= API_VOICE_TALKER_MARKED);
static_assert(API_VOICE_TALKER_CHANNEL + 2 <= API_VOICE_TALKER_BYTES);

// One party; texts terminated. Report parties hold at most 15 identity
// characters, talker records 35.
struct VoiceParty {
  char alias[API_VOICE_ALIAS_MAX + 1];
  uint32_t identity;
  char id_text[API_VOICE_TALKER_TEXT_MAX + 1];
  char dialled[API_VOICE_DIALLED_MAX + 1];
};

// The fields of a call report the voice modules read or fill.
struct VoiceReport {
  uint32_t call_class;
  uint32_t call_event;
  uint32_t call_kind;
  uint16_t call_flags;
  uint32_t direction;
  uint8_t call_id;
  VoiceParty source;
  VoiceParty destination;
  VoiceParty local;  // alias, identity and identity text only
  uint16_t channel;
  uint32_t rx_select;
  uint8_t talk_flag;
};

struct VoiceTalker {
  uint32_t present;
  VoiceParty party;  // alias, identity and identity text (35 characters)
  uint8_t marked;
  uint16_t channel;
};

// in: 620 bytes.
void api_VoiceReportDecode(const uint8_t* in, VoiceReport* out);
// out: 620 bytes.
void api_VoiceReportEncode(const VoiceReport* in, uint8_t* out);
// in: 400 bytes (the whole 0x1C20 message).
void api_VoiceTalkerDecode(const uint8_t* in, VoiceTalker* out);
void api_VoiceTalkerEncode(const VoiceTalker* in, uint8_t* out);

// Bounded copy of a terminated text into a field of size bytes (size - 1
// characters kept, terminated).
void api_VoiceCopyText(char* out, uint32_t size, const char* in);

// A dial request (0x1C3C): channel at 12, scheme at 16, sequence at 20, the
// length at 21 and the terminated text at 31.
struct VoiceDial {
  uint16_t channel;
  uint32_t scheme;
  uint8_t sequence;
  char text[API_VOICE_DIAL_MAX + 1];
};
// The answer to one (0x1C3D): requester node and port at 8 and 9, sequence
// at 12, result at 16.
struct VoiceDialResult {
  uint8_t node;
  uint8_t port;
  uint8_t sequence;
  uint32_t result;
};

// out: API_VOICE_DIAL_BYTES, the head and addresses (this node, port 1) included.
void api_VoiceDialEncode(const VoiceDial* in, uint8_t* out);
// in: the whole message; the text bounded by 137 whatever the length byte says.
void api_VoiceDialDecode(const uint8_t* in, VoiceDial* out);
void api_VoiceDialResultDecode(const uint8_t* in, VoiceDialResult* out);
void api_VoiceDialResultEncode(const VoiceDialResult* in, uint8_t* out);
// 0x1C15 (20 bytes): action at 12, 0 at 16, call id at 18.
void api_VoiceCallControlEncode(uint32_t action, uint8_t call_id, uint8_t* out);
// A plain message head, sender and receiver this node with port 1.
void api_VoiceHead(uint8_t* out, uint16_t size, uint16_t id);
