// Messages that the PERS task's services build and copy into the PERS ring,
// and the two reports whose repeats are suppressed: the channel status
// 0x1C84 and the channel details 0x1C46.
//
// Both are copy messages (kind 0) to the PERS task, address local: sender
// node and port = this node and port, receiver the same. Big-endian fields;
// unwritten bytes are zero. A text is a length byte (the length as copied)
// followed by the text in its room (room includes the terminating zero).
//
// 0x1C84, 32 bytes:
//   OFFSET SIZE FIELD
//   12     2    channel
//   16     4    a (the reported channel service mode)
//   20     4    b (the status word)
//   24     4    c
//   28     1    e
//   29     1    d (the simplex flag)
// Example: channel 0, a 0, b 0x14000, d 1 on node 1 port 0:
//   00 20 1C 84 00 00 00 00 | 01 00 01 00 | 00 00 .. | 00 00 00 00 | 00 01 40 00 |
//   00 00 00 00 | 00 01 00 00
//
// 0x1C46, 144 bytes: 12 a, 13 b, 14 c, 15 d (bytes); 16 u32 e; 20 u16 f;
// 22 text1 (room 11); 34 text2 (room 32); 67 text3 (room 32); 100 text4
// (room 15); 116 text5 (room 15); 132 u16 g; 134 u16 h; 136 u16 i;
// 138 u16 j; 140 u8 k; 141 u8 l; 142 u16 m.
//
// 0x1C80 call result, 28 bytes, reply address (8 the requester's node,
// 9 its port, 10 and 11 this node and port): 12 u32 a (code); 16 u8 c
// (value); 20 u32 b (kind); 24 u32 d (flag).
// Example: code 0, value 2, kind 3, flag 0 to (5, 3) on node 1 port 0:
//   00 1C 1C 80 00 00 00 00 | 05 03 01 00 | 00 00 00 00 | 02 00 00 00 |
//   00 00 00 03 | 00 00 00 00
// 0x1C86 trunking state, 24 bytes, local address: 12 u32 state; 16 u8 1 when
// the state is 0; 20 u32 value.
//
// Repeat suppression: each keeps the last message it sent. A message equal
// to it in every byte is dropped unless force is set; a forced 0x1C84 is
// sent but does not replace the kept copy; 0x1C46 always replaces it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"

constexpr uint16_t PERS_MSG_CHANNEL_STATUS = 0x1C84;
constexpr uint16_t PERS_MSG_CHANNEL_DETAILS = 0x1C46;
constexpr uint32_t PERS_CHANNEL_STATUS_BYTES = 32;
constexpr uint32_t PERS_CHANNEL_DETAILS_BYTES = 144;
constexpr uint32_t PERS_CHANNEL_STATUS_AT_CHANNEL = 12;  // u16
constexpr uint32_t PERS_CHANNEL_STATUS_AT_MODE = 16;     // u32 a
constexpr uint32_t PERS_CHANNEL_STATUS_AT_STATUS = 20;   // u32 b
constexpr uint32_t PERS_CHANNEL_STATUS_AT_C = 24;        // u32
constexpr uint32_t PERS_CHANNEL_STATUS_AT_E = 28;        // u8
constexpr uint32_t PERS_CHANNEL_STATUS_AT_SIMPLEX = 29;  // u8 d
static_assert(PERS_CHANNEL_STATUS_AT_CHANNEL == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_CHANNEL_STATUS_AT_MODE == 16 && PERS_CHANNEL_STATUS_AT_STATUS == 20 &&
              PERS_CHANNEL_STATUS_AT_C == 24 && PERS_CHANNEL_STATUS_AT_E == 28 &&
              PERS_CHANNEL_STATUS_AT_SIMPLEX + 1 <= PERS_CHANNEL_STATUS_BYTES && PERS_CHANNEL_STATUS_BYTES == 32);

// Copies m (m->size bytes) into the PERS task's ring.
void pers_PostToPers(const TaskMessage* m);

// The two ways a message reaches the PERS task from here (pers_PostToPers's
// copy, pers_ReplySend's send, which takes the message), as they are reached:
// at start-up the own (pers_PostsOwn: a copy into the task's ring, the send
// of the built message); a test that watches what is posted puts its own
// table here (null: the own again); the table in place before is returned.
struct PersPosts {
  void (*copy)(const TaskMessage* m);  // the message stays the caller's
  void (*send)(TaskMessage* m);        // takes the message
};
const PersPosts* pers_PostsOwn();
const PersPosts* pers_PostsTestSet(const PersPosts* posts);

void pers_PostChannelStatus(uint16_t channel, uint32_t a, uint32_t b, uint32_t c, uint8_t d, uint8_t e, uint8_t force);
// Bit 13 of the last b given to pers_PostChannelStatus.
bool pers_ChannelStatusBit13();

// PersChannelDetails, the fields of 0x1C46: cp/upcalls.h.

constexpr uint16_t PERS_MSG_CALL_RESULT = 0x1C80;
constexpr uint16_t PERS_MSG_TRUNKING_STATE = 0x1C86;
constexpr uint32_t PERS_CALL_RESULT_BYTES = 28;
constexpr uint32_t PERS_CALL_RESULT_AT_CODE = 12;   // u32 a
constexpr uint32_t PERS_CALL_RESULT_AT_VALUE = 16;  // u8 c
constexpr uint32_t PERS_CALL_RESULT_AT_KIND = 20;   // u32 b
constexpr uint32_t PERS_CALL_RESULT_AT_FLAG = 24;   // u32 d
static_assert(PERS_CALL_RESULT_AT_CODE == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_CALL_RESULT_AT_VALUE == 16 && PERS_CALL_RESULT_AT_KIND == 20 &&
              PERS_CALL_RESULT_AT_FLAG + 4 == PERS_CALL_RESULT_BYTES && PERS_CALL_RESULT_BYTES == 28);
void pers_PostTrunkReply1C80(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint8_t c, uint32_t d);
// The call result in the call services' argument order: code, kind, value, flag.
void pers_SendCallResult(uint8_t node, uint8_t port, uint32_t code, uint32_t kind, uint32_t value, uint32_t flag);
void pers_SendTrunkingState(uint32_t state, uint32_t value);

// Forgets both kept copies (start of the PERS task and tests).
void pers_ChannelReportsReset();

// A reply of the PERS task's request services: a zeroed heap message of kind
// 126 with its head and the address (node, port, local node, local port);
// pers_ReplySend hands it to the PERS task (and takes it).
uint8_t* pers_ReplyAlloc(uint16_t id, uint16_t size, uint8_t node, uint8_t port);
void pers_ReplySend(uint8_t* reply);
// A request's byte, u16 and u32 at an offset (big-endian).
inline uint8_t pers_MsgU8(const TaskMessage* m, uint32_t at) { return reinterpret_cast<const uint8_t*>(m)[at]; }
inline uint16_t pers_MsgU16(const TaskMessage* m, uint32_t at) {
  const auto* b = reinterpret_cast<const uint8_t*>(m) + at;
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline uint32_t pers_MsgU32(const TaskMessage* m, uint32_t at) {
  const auto* b = reinterpret_cast<const uint8_t*>(m) + at;
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// ---- The other reports to the PERS task ---------------------------------------
// Transport "copy": built on the stack, kind 0, sys_SendCopy. "heap": a heap
// message of kind 126, sys_SendMessage. Address "local": this node and port
// both as sender and receiver; "reply": sender the (node, port) given, the
// receiver this node and port. Offsets from the message start, big-endian.
//
//   id      size  transport, address        fields
//   0x1C81  104   heap, reply               12 a; 13 b; 16..103 the record
//   0x1C82  184   heap, local               12 u32 a; 16 u32 b; 20 u16 c; 22 e;
//                                           24 u32 d; 28..115 record; 116 u16 f;
//                                           120 u32 g; 124 h; 125 i; 126 (a == 0);
//                                           127 text (room 51); 180 u16 j
//   0x1C83  48    copy, local               12 u32 a; 16 u32 b; 20 c; 21 g;
//                                           22 u16 d; 24 text (room 11); 36 u16 e;
//                                           38 f; 39 h; 40 u32 0 (no provider);
//                                           44 the structured log switch
//   0x1C7B  16    copy, reply               12 u16 a
//   0x1C3F  100   heap, local               12 a; 13 b; 16..99 the block
//   0x1C40  104   copy, local               12 count; from 16 per entry (at most
//                                           11): u32 word 1, u32 key
//   0x1C3D  20    heap, reply               12 a; 16 u32 result
//   0x1C4B  16    heap, local               12 u32 a
//   0x1C4C  28    copy, reply               12 u16 a; 16 u32 b; 20 u32 c; 24 d
//   0x1C48  116   copy, reply               20 u32 a
//   0x1C47  204   copy, reply               12 u32 c; 16 u32 a; 20 b;
//                                           21 text1 (room 161); 183 text2
//                                           (room 15); 200 u16 d; 202 e
//   0x1C42  296   copy, local               12 u32 a; 16 u16 b; 20 record A;
//                                           108 record B; 196 record C; 284 c;
//                                           288 u32 d; 292 e
//   0x1C6B  28    copy, local / (node, 8,   12 u32 kind code or a; 16 b or c;
//                 local node, 4)            20 u32 a or b; 24 u32 personality
//   0x1C6A  36    copy, (node, 8, local)    12..31 u32 a..e; 32 f; 33 g
//   0x1C6C  12    copy, (node, 4, local     none
//                 node, 4)
//   0x1C70  28    copy, reply               12 u32 a; 16 u32 b; 20 c; 24 u32 d
//   0x1C0C  16    copy, local               12 u32 a
//   0x1C0B  24    copy, reply               12 u32 a; 16 u32 b; 20 u32 c
//   0x1C72  24    copy, (4, 2, local)       12 a; 16 u32 b; 20 c
//   0x1CC0  20    copy, reply               12 a; 16 u32 b
//   0x1C7F  112   heap, reply               12 u16 c; 14 d; 16 text (room 45)
//                                           from source + 1; 64 u32 at source
//                                           + 48; 104 b; 105 a; 106 e; 107 f;
//                                           108 g
// A text is a length byte (the length as copied) and the text in its room,
// cut to room - 1 characters; a null text leaves both zero.
// Example: pers_PostReply1C7B(5, 3, 0x0102) on node 1 port 0:
//   00 10 1C 7B 00 00 00 00 | 05 03 01 00 | 01 02 00 00
//
// To the CP task (copies, no address): 0x1832 (16 bytes: 8 a; 9 b; 12 u32
// c) and the 8-byte head-only messages of pers_SendCpId.

constexpr uint32_t PERS_RECORD_BYTES = 88;      // the site, unit and data records

// The offsets of the table above for the ids each has a constant for.
constexpr uint16_t PERS_MSG_CHANNEL_INFO = 0x1C83;
constexpr uint32_t PERS_CHANNEL_INFO_BYTES = 48;
constexpr uint32_t PERS_CHANNEL_INFO_AT_A = 12;         // u32
constexpr uint32_t PERS_CHANNEL_INFO_AT_B = 16;         // u32
constexpr uint32_t PERS_CHANNEL_INFO_AT_C = 20;         // u8
constexpr uint32_t PERS_CHANNEL_INFO_AT_G = 21;         // u8
constexpr uint32_t PERS_CHANNEL_INFO_AT_D = 22;         // u16
constexpr uint32_t PERS_CHANNEL_INFO_AT_TEXT = 24;      // length byte, then the text
constexpr uint32_t PERS_CHANNEL_INFO_TEXT_ROOM = 11;
constexpr uint32_t PERS_CHANNEL_INFO_AT_E = 36;         // u16
constexpr uint32_t PERS_CHANNEL_INFO_AT_F = 38;         // u8
constexpr uint32_t PERS_CHANNEL_INFO_AT_H = 39;         // u8
constexpr uint32_t PERS_CHANNEL_INFO_AT_PROVIDER = 40;  // u32
constexpr uint32_t PERS_CHANNEL_INFO_AT_LOG = 44;       // u8
static_assert(PERS_CHANNEL_INFO_AT_A == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_CHANNEL_INFO_AT_TEXT + 1 + PERS_CHANNEL_INFO_TEXT_ROOM <= PERS_CHANNEL_INFO_AT_E &&
              PERS_CHANNEL_INFO_AT_PROVIDER % 4 == 0 && PERS_CHANNEL_INFO_AT_LOG < PERS_CHANNEL_INFO_BYTES &&
              PERS_CHANNEL_INFO_BYTES == 48);

constexpr uint16_t PERS_MSG_REPLY_1C7B = 0x1C7B;
constexpr uint32_t PERS_REPLY_1C7B_BYTES = 16;
constexpr uint32_t PERS_REPLY_1C7B_AT_VALUE = 12;  // u16 a
static_assert(PERS_REPLY_1C7B_AT_VALUE == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_REPLY_1C7B_AT_VALUE + 2 <= PERS_REPLY_1C7B_BYTES && PERS_REPLY_1C7B_BYTES == 16);

constexpr uint16_t PERS_MSG_WORD_1C4B = 0x1C4B;
constexpr uint32_t PERS_WORD_1C4B_BYTES = 16;
constexpr uint32_t PERS_WORD_1C4B_AT_WORD = 12;  // u32 a
static_assert(PERS_WORD_1C4B_AT_WORD == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_WORD_1C4B_AT_WORD + 4 == PERS_WORD_1C4B_BYTES && PERS_WORD_1C4B_BYTES == 16);

constexpr uint16_t PERS_MSG_LIST_REPLY = 0x1C47;
constexpr uint32_t PERS_LIST_REPLY_BYTES = 204;
constexpr uint32_t PERS_LIST_REPLY_AT_C = 12;      // u32
constexpr uint32_t PERS_LIST_REPLY_AT_A = 16;      // u32
constexpr uint32_t PERS_LIST_REPLY_AT_B = 20;      // u8
constexpr uint32_t PERS_LIST_REPLY_AT_TEXT1 = 21;  // length byte, then the text
constexpr uint32_t PERS_LIST_REPLY_TEXT1_ROOM = 161;
constexpr uint32_t PERS_LIST_REPLY_AT_TEXT2 = 183;
constexpr uint32_t PERS_LIST_REPLY_TEXT2_ROOM = 15;
constexpr uint32_t PERS_LIST_REPLY_AT_D = 200;     // u16
constexpr uint32_t PERS_LIST_REPLY_AT_E = 202;     // u8
static_assert(PERS_LIST_REPLY_AT_C == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_LIST_REPLY_AT_TEXT1 + 1 + PERS_LIST_REPLY_TEXT1_ROOM <= PERS_LIST_REPLY_AT_TEXT2 &&
              PERS_LIST_REPLY_AT_TEXT2 + 1 + PERS_LIST_REPLY_TEXT2_ROOM <= PERS_LIST_REPLY_AT_D &&
              PERS_LIST_REPLY_AT_E < PERS_LIST_REPLY_BYTES && PERS_LIST_REPLY_BYTES == 204);

constexpr uint16_t PERS_MSG_STATE_1C6B = 0x1C6B;
constexpr uint32_t PERS_STATE_1C6B_BYTES = 28;
constexpr uint32_t PERS_STATE_1C6B_AT_KIND = 12;         // u32 kind code or a
constexpr uint32_t PERS_STATE_1C6B_AT_FLAG = 16;         // u8 b or c
constexpr uint32_t PERS_STATE_1C6B_AT_VALUE = 20;        // u32 a or b
constexpr uint32_t PERS_STATE_1C6B_AT_PERSONALITY = 24;  // u32
static_assert(PERS_STATE_1C6B_AT_KIND == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_STATE_1C6B_AT_FLAG == 16 && PERS_STATE_1C6B_AT_VALUE == 20 &&
              PERS_STATE_1C6B_AT_PERSONALITY + 4 == PERS_STATE_1C6B_BYTES && PERS_STATE_1C6B_BYTES == 28);

constexpr uint16_t PERS_MSG_GROUP_REPLY = 0x1CC0;
constexpr uint32_t PERS_GROUP_REPLY_BYTES = 20;
constexpr uint32_t PERS_GROUP_REPLY_AT_A = 12;  // u8
constexpr uint32_t PERS_GROUP_REPLY_AT_B = 16;  // u32
static_assert(PERS_GROUP_REPLY_AT_A == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              PERS_GROUP_REPLY_AT_B + 4 == PERS_GROUP_REPLY_BYTES && PERS_GROUP_REPLY_BYTES == 20);
constexpr uint32_t PERS_ENTRY_BLOCK_BYTES = 84;
constexpr uint32_t PERS_REGISTRY_LIST_MAX = 11;
constexpr uint32_t PERS_TEXT_SOURCE_BYTES = 52;  // what pers_PostText1C7F reads of its source

void pers_PostDataRecord1C81(uint8_t node, uint8_t port, const uint8_t* record, uint8_t a, uint8_t b);
void pers_PostUnitReport1C82(uint32_t a, uint32_t b, const uint8_t* record, uint16_t c, uint32_t d, uint8_t e,
                             uint16_t f, uint32_t g, uint8_t h, uint8_t i, const char* text, uint16_t j);
void pers_PostChannelInfo1C83(uint32_t a, uint32_t b, uint8_t c, uint16_t d, const char* text, uint16_t e, uint8_t f,
                              uint8_t g, uint8_t h);
void pers_PostReply1C7B(uint8_t node, uint8_t port, uint16_t a);
void pers_PostEntryData1C3F(uint8_t a, uint8_t b, const uint8_t* block);
void pers_PostRegistryReply1C3D(uint8_t node, uint8_t port, uint8_t a, uint32_t result);
void pers_PostWord1C4B(uint32_t a);
void pers_PostReply1C4C(uint16_t a, uint8_t node, uint8_t port, uint32_t b, uint32_t c, uint8_t d);
void pers_PostUnitReply1C48(uint32_t a, uint8_t node, uint8_t port);
void pers_PostUnitReply1C48Default(uint32_t a);  // to node 4, port 2
void pers_PostListReply1C47(uint32_t a, uint8_t b, const char* text1, uint32_t c, uint8_t node, uint8_t port,
                            const char* text2, uint16_t d, uint8_t e);
void pers_PostSiteRecords1C42(uint32_t a, uint16_t b, const uint8_t* record_b, const uint8_t* record_c,
                              const uint8_t* record_a, uint8_t c, uint32_t d, uint8_t e);
// Kind 4 is sent as 1, 5 as 2, 3 as 3, any other as 0.
void pers_PostState1C6B(uint32_t kind, uint32_t a, uint8_t b);
void pers_PostState1C6BFrom(uint32_t a, uint8_t node, uint32_t b, uint8_t c);
void pers_PostWords1C6A(uint8_t node, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint8_t f,
                        uint8_t g);
void pers_PostPing1C6C(uint8_t node);
// Also writes the slot event's structured log record (a, b, d).
void pers_PostSlotEvent1C70(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint8_t c, uint32_t d);
void pers_PostFlag1C0C(uint32_t a);
void pers_SendServiceRequest(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint32_t c);
void pers_PostReply1C72(uint8_t a, uint32_t b, uint8_t c);
void pers_PostGroupReply1CC0(uint8_t node, uint8_t port, uint8_t a, uint32_t b);
// source: at least PERS_TEXT_SOURCE_BYTES bytes; its text at + 1 is taken up
// to its zero or byte 47, whichever comes first.
void pers_PostText1C7F(uint8_t node, uint8_t port, const uint8_t* source, uint8_t a, uint8_t b, uint16_t c,
                       uint8_t d, uint8_t e, uint8_t f, uint8_t g);
void pers_PostCpGroupCommand(uint8_t a, uint8_t b, uint32_t c);
void pers_SendCpId(uint16_t id);

// Request kinds of the call services: 0 -> 0; 2, 6, 13 -> 2; any other -> 1.
uint32_t pers_MapRequestKind(uint32_t kind);

// ---- Registry entries of the CP core -------------------------------------------
// A 96-byte entry: u32 key, u32 word 1, a word, the 84-byte block from offset
// 12. As a request target its handler stands beside the entry (a native
// pointer does not fit the 32-bit word 1).
struct PersRegistryEntry;
using PersRegistryHandler = uint32_t (*)(uint16_t a, const uint8_t* data, uint8_t b, uint8_t c, uint16_t d,
                                         uint16_t e, uint16_t f, uint8_t g, uint8_t node, uint8_t port);
struct PersRegistryEntry {
  uint32_t key;
  uint32_t word1;
  uint32_t word2;
  uint8_t block[PERS_ENTRY_BLOCK_BYTES];
  PersRegistryHandler handler;
};
constexpr uint32_t PERS_REGISTRY_REQUEST_BYTES = 31;  // what a request's handler call reads before its data

void pers_PostRegistryList1C40(const PersRegistryEntry* table, uint8_t count);
// Key 0 with mode other than 1: nothing. Otherwise 0x1C3F for the first entry
// with the key; none and mode not 0: 0x1C3F (a, 11, zero block).
void pers_ReportRegistryEntry(const PersRegistryEntry* table, uint32_t count, uint32_t key, uint8_t a,
                              uint32_t mode);
// The entry whose key is the request's u32 at 16 handles it; 0x1C3D answers
// the requester with byte 20 and the result (0 when no entry matches). A
// request shorter than 31 bytes is logged and dropped.
void pers_DispatchRegistryRequest(const TaskMessage* m, const PersRegistryEntry* table, uint32_t count);

// ---- Deferred calls to the CP task ------------------------------------------------
// The channel group state: 12 entries, each a set of two flags (1, 2; 3 both).
// "on" with kind k: 0 becomes k; 1 becomes 3 unless k is 1; 2 becomes 3
// unless k is 2; 3 stays. "off" with kind k: 3 becomes 2 for k 1, 1 for k 2,
// else 0; 1 becomes 0 unless k is 2; 2 becomes 0 unless k is 1. Index 15
// addresses all 12; other indexes above 11 nothing.
constexpr uint16_t PERS_GROUP_STATE_ALL = 15;
constexpr uint32_t PERS_GROUP_STATE_COUNT = 12;
uint16_t pers_GroupStateStep(uint16_t state, uint16_t kind, uint16_t on);
void pers_PostChannelGroupState(uint16_t index, uint16_t kind, uint16_t on);
uint16_t pers_ChannelGroupState(uint32_t index);  // CP task; 0 outside the table
// The CP word: stored when it is 0 or the stored word is 0.
void pers_PostCpWord(uint32_t word);
uint32_t pers_CpWord();
void pers_PostTestReset();  // the group states and the CP word (CP task)

enum : uint32_t {
  PERS_LOG_REGISTRY_SHORT = 9230,  // a registry request shorter than its handler reads (size, 0)
};
