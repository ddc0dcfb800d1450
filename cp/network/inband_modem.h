// The in-band tone data modem: carries short data frames as single in-band
// tone words on analog channels. It holds the tone encoder and decoder as
// owner 3 (data work) or owner 6 (listening on sub-type 4 networks) through
// the burst layer, builds frames from an attached serial device's waiting
// input or from a send request, paces them into the encoder four words at a
// time inside a conventional operation, and reassembles received frames
// addressed to its selection for the PERS task.
//
// Frame (u16 words): 0xAAAA, selection, byte count, the data two bytes to a
// word (an odd last byte padded with 0x55 in the low byte), then two zero
// words (device frames, at most 16 bytes in the first and 46 in later ones)
// or one check word (cp_WordCheck over the count and the data; a zero word
// without the check flag). Block form: 0xAAAA, then blocks {selection,
// header, words, check over the header and the words}; a block holds 23
// words (later blocks: the continuation word, the first data word | 1, and
// 22 data words), header 46; the last block's header is twice its words,
// minus 1 for an odd byte count. Every frame sent is cut so that it fits the
// attached buffer (logged; the count word says what is sent): a device frame
// reads at most capacity - 5 words of data. A received frame longer than the
// buffer is abandoned.
//
// States: 1 idle without data path, 2 ready, 3 selection seen, 4 collecting,
// 6 frame in buffer (device data follow), 7 buffer sent, 8 a frame alone,
// 9/10 append a sync / 0x5555 word (entered by no path). While it listens as
// owner 6 the state is the burst receiver's (2 waiting for the sync word, 4
// collecting).
//
// PERS reports: events 0x0C24 (send ended), 0x0C26 (frame started), 0x0C27
// (frame delivered 100 ms ago, or abandoned), message 0x0C25 (a frame).
//
// Everything runs on the CP task; timer expiries only post CP events 0x1009
// (hold) and 0x100A (guard), and 0x0C27 to the PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/core/radio_owner.h"

struct IoDevice;

constexpr uint16_t CP_MODEM_SYNC = 0xAAAA;
constexpr uint16_t CP_MODEM_SELECTION_DEFAULT = 0x3B28;
constexpr uint16_t CP_MODEM_FREQUENCY_DEFAULT = 10900;  // Hz x 10
constexpr uint16_t CP_MODEM_LISTEN_SELECTION = 0x99A7;
constexpr uint16_t CP_MODEM_MAX_COUNT = 46;  // bytes in one frame
constexpr uint16_t CP_MODEM_FIRST_COUNT = 16;

enum : uint16_t {
  CP_EVT_MODEM_HOLD = 0x1009,
  CP_EVT_MODEM_GUARD = 0x100A,
  CP_EVT_MODEM_SENT = 0x0C24,
  CP_MSG_MODEM_FRAME = 0x0C25,
  CP_EVT_MODEM_FRAME_START = 0x0C26,
  CP_EVT_MODEM_FRAME_END = 0x0C27,
  CP_MSG_MODEM_REFUSED = 0x0C0A,  // body: u8 requester code, u8 0, 2 bytes 0, u32 1024 (host order)
};

enum CpModemState : uint32_t {
  CP_MODEM_IDLE = 1,
  CP_MODEM_READY = 2,
  CP_MODEM_RX_SELECTION = 3,
  CP_MODEM_RX_COLLECT = 4,
  CP_MODEM_TX_BUFFER = 6,
  CP_MODEM_TX_SENT = 7,
  CP_MODEM_TX_ALONE = 8,
  CP_MODEM_TX_SYNC = 9,
  CP_MODEM_TX_FILL = 10,
};

enum CpModemLog : uint32_t {
  CP_LOG_MODEM_NO_BUFFER = 5620,     // a send with no buffer attached, answered 0x0C24 (state, 0)
  CP_LOG_MODEM_CAPACITY = 5621,      // an attach of 5 words or less (capacity, 0)
  CP_LOG_MODEM_FRAME_CUT = 5622,     // a frame cut to fit the buffer (byte count, bytes kept)
  CP_LOG_MODEM_SHORT_READ = 5623,    // the device gave fewer bytes than it had (waiting, read)
  CP_LOG_MODEM_PAST_END = 5624,      // a word past the buffer's end, not written (state, 0)
  CP_LOG_MODEM_SETTINGS = 5625,      // the encoder frequency could not be read (result, 0)
  CP_LOG_MODEM_REQUEST_SIZE = 5627,  // a send request not of its octet count's size, dropped (size, 0)
  CP_LOG_MODEM_RX_FULL = 5628,       // a received frame longer than the buffer (count, capacity)
  CP_LOG_MODEM_ATTACH_HANDLE = 5629,  // an attach handle that names nothing (handle, 0 buffer / 1 device)
};

// The attach (0x1817, cp/network/network_messages.h): the task that
// attaches owns buffer and device; they must live until the next attach.
// No pointer crosses the tasks: the attacher opens an attach handle for
// {buffer, capacity, device} (cp_ModemAttachHandleOpen; cp_ModemAttachPost
// does it) and the message names the buffer and the device by it; the
// modem, the data bridge and the frame report 0x0C25 resolve it. The last
// CP_MODEM_ATTACH_HANDLES handles resolve; an older one, 0 or one never
// opened names nothing: the attach reads as a detach, a frame naming it is
// logged and dropped. The send request 0x180a answers its request slot:
// 0x0C0B when started, then 0x0C09 when sent, or 0x0C0A (1024) when refused,
// aborted, with no buffer attached, or replaced by a later send.
struct ModemAttachment {
  uint16_t* buffer;
  uint16_t capacity;  // words
  IoDevice* device;
};
constexpr uint32_t CP_MODEM_ATTACH_HANDLES = 4;
uint32_t cp_ModemAttachHandleOpen(uint16_t* buffer, uint16_t capacity, IoDevice* device);
// False when the handle names nothing (*out cleared).
bool cp_ModemAttachHandleResolve(uint32_t handle, ModemAttachment* out);
// The attachment a 0x1817 names: its buffer (with the message's capacity)
// and its device, each cleared when its handle names nothing.
ModemAttachment cp_ModemAttachFromMessage(const TaskMessage* m);
// The parsed 0x180a (its layout is the data request of
// calls/slots/request_messages.h, big-endian, no address in it): octets
// points into the message and lives as long as it does.
struct ModemSendRequest {
  uint32_t operation_c;   // the request word at 8
  uint32_t request_word;  // bits 24-31 requester code (the request slot), bit 22 operation flag e
  uint32_t refuse;        // non-zero: refused at once
  uint16_t block_word;    // bit 13 block flag, bits 1-8 block byte count
  uint16_t operation_a;
  uint16_t operation_b;
  uint16_t plain_count;  // bytes already at the attached buffer's start
  uint8_t continue_mode;  // 0: the frame alone
  uint8_t check_flag;     // 1: append the check word
  uint16_t octet_count;
  const uint8_t* octets;  // the block form's data
};
// False for a message not of the size its octet count gives.
bool cp_ModemSendRequestParse(const TaskMessage* m, ModemSendRequest* r);
// 0x0C25 to the PERS task: a received frame at the attached buffer's start
// (cp/network/network_messages.h).

// CP messages and events.
void cp_OnModemHoldTimer(TaskMessage* m);     // 0x1009
void cp_ModemTxAbort(TaskMessage* m);         // 0x100A
void cp_OnModemSendRequest(TaskMessage* m);   // 0x180a
void cp_OnModemStop(TaskMessage* m);          // 0x1815, body u8 active
void cp_OnModemNop(TaskMessage* m);           // 0x1816
void cp_OnModemAttach(TaskMessage* m);        // 0x1817
void cp_OnModemFlags(TaskMessage* m);         // 0x1819, body u8 preamble request, u8 broadcast accept
void cp_OnModemInhibitSet(TaskMessage* m);    // 0x181a
void cp_OnModemInhibitClear(TaskMessage* m);  // 0x181b
void cp_OnModemHoldOn(TaskMessage* m);        // 0x181c
void cp_OnModemHoldOff(TaskMessage* m);       // 0x181d

// Entries of the channel layers.
// The in-band data mode of a prepared channel.
void cp_SibtModemModeSet(uint32_t mode);
// The sub-type 4 flags (network fields 0x11541, 0x11545) of a built record.
void cp_ModemSubtype4Set(bool flag41, bool flag45, uint32_t subtype);
void cp_ModemSettingsLoad();
// The SIBT selection of the codeplug (field 0x03603 of instance 0) given to
// the signalling module; 1 when read, 0 when the instance or field is missing.
uint32_t cp_SibtSelectionLoad();
// Test console command 360: posts to the CP task the start of one SIBT
// transmission as a conventional operation (kind 4, code 7, starting after
// the encoder's lead-in delay). Its result answers console command id 121:
// status 0 when it started, status 4 when it was refused.
void cp_SibtOperationPost();
void cp_ModemPreambleSet(const uint8_t bytes[8]);  // posts to the CP task
uint16_t cp_ModemBroadcastSelectionGet();
uint32_t cp_ModemKeepInhibitGet();
uint32_t cp_ModemModeGet();

// The owner slot set given for owners 3 and 6.
extern const RadioOwnerCallbacks ModemOwnerCallbacks;
void cp_ModemTxNext();
void cp_ModemTxDone();
void cp_ModemRxWord(uint16_t word);
void cp_ModemTxStart();
void cp_ModemRearm();
void cp_ModemLost();
void cp_ModemSendDone(uint32_t result);
uint32_t cp_ModemIdleState();

// Read access for tests and diagnostics.
struct ModemStatus {
  uint32_t state;
  uint16_t selection;  // own selection
  uint16_t broadcast;
  uint16_t frequency;
  uint32_t mode;
  uint8_t active;
  uint8_t attached;
  uint8_t listen;
  uint8_t transmit_hold;
  uint8_t inhibit;
  uint8_t broadcast_accept;
  uint8_t preamble_request;
  uint8_t no_flush;
  uint16_t remaining;
  uint32_t read;   // word index into the buffer
  uint32_t write;  // word index into the buffer
};
ModemStatus cp_ModemStatusGet();
void cp_ModemTestReset();
void cp_ModemTestStateSet(uint32_t state);
