// SIBT data links on the CP task: short data frames carried on a
// conventional channel through the DSP's SIBT encoder and decoder.
//
// A link is created from a record of codeplug table 0x151 (CP message
// 0x184E), fed (0x1850), claimed (0x1851: its conventional channel
// operations become the channel's owner), controlled (0x1853) and closed
// (0x1852) by the PERS task's link client; each step is answered with PERS
// message 0x0C48 (calls/datalink/link_messages.h has every layout). Links
// travel between the tasks as 32-bit handles: bits 0-7 the slot index
// (0..LINK_SLOTS-1), bits 8-31 the slot's generation (1.., never 0), so 0 is
// no link and a handle kept past its link's close names a different
// generation and is logged, never followed.
//
// The link's state machine and event queue are calls/datalink/link_machine,
// its two frame formats calls/datalink/link_frames.
//
// Ownership: a link owns its transmit ring (128 bytes) and its heap copy of
// the 168-byte channel description; both are freed with the link at its
// close. The channel object handed to the conventional channel layer holds
// a copy of the description's first 160 bytes and is freed by that layer's
// release. The receive call-back given at creation is called with the
// link's own frame buffer, valid during the call only.
//
// Everything runs on the CP task, except link_IoHookSet (any task: it posts
// to the CP task).
#pragma once

#include <cstdint>

#include "calls/datalink/link_frames.h"
#include "calls/datalink/link_messages.h"
#include "core/msg.h"

constexpr uint32_t LINK_SLOTS = 16;               // live links at most
constexpr uint32_t LINK_DESCRIPTION_BYTES = 168;  // channel description
constexpr uint32_t LINK_CHANNEL_COPY = 160;       // of it in the channel object
constexpr uint32_t LINK_RING_BYTES = 128;
constexpr uint32_t LINK_RX_BYTES = 8;
constexpr uint8_t LINK_PHYS_NONE = 11;  // no operation set of the physical channel
constexpr uint32_t LINK_OWNER = 7;      // the radio owner id of the links
constexpr uint32_t LINK_ACTIVITY = 2;   // the CP core's data activity of the links
constexpr uint32_t LINK_PHYS_EVENT = 14;
constexpr uint32_t LINK_TYPES = 2;  // 0 framed, 1 slotted

// Log codes (aux words in brackets).
enum : uint32_t {
  LINK_LOG_MODE = 8810,           // a record's mode other than 0/1 (mode, record): 0 used
  LINK_LOG_TYPE = 8811,           // a record's type above 1 (type, record): created as link 0
  LINK_LOG_NO_SLOT = 8812,        // every handle slot is live (record, 0): created as link 0
  LINK_LOG_HANDLE = 8813,         // a null, unknown or stale handle (handle, message id)
  LINK_LOG_NOT_CURRENT = 8814,    // a link other than the current one (handle, current handle)
  LINK_LOG_CHANNEL_BUSY = 8815,   // a release while the channel mode is busy (handle, 0)
  LINK_LOG_REFUSED = 8816,        // a claim, stop or key refused (handle, command)
  LINK_LOG_LINK_MODE = 8817,      // a linkMode other than 1 (handle, linkMode)
  LINK_LOG_DECODER_MODE = 8818,   // a decoderMode other than 0/1 (handle, decoderMode)
  LINK_LOG_FRAME_LENGTH = 8819,   // a type-0 frame length outside 1..128 (length, record)
  LINK_LOG_ADDRESS = 8820,        // a type-1 address above 20 bits (address, 0): masked
  LINK_LOG_CHANNEL_OBJECT = 8821, // a channel object that is not valid (0, 0)
  LINK_LOG_CONTROL = 8822,        // a control command other than ')' and '+' (command, value)
  LINK_LOG_SHORT = 8823,          // a link message shorter than its layout (id, size)
  LINK_LOG_RECEIVER = 8824,       // a 0x184E receiver handle that names no receiver (handle, record)
};

// Receive call-backs by 32-bit handle, so 0x184E carries no code address.
// The table holds LINK_RECEIVERS functions for the image's life; a function
// is registered once and keeps its handle (index + 1).
constexpr uint32_t LINK_RECEIVERS = 8;
// Any task. 0 for a null function or a full table (logged: LINK_LOG_RECEIVER
// with handle 0).
uint32_t link_ReceiverHandle(LinkReceiveFn fn);
// The function of handle; null for 0 and for a handle that names none.
LinkReceiveFn link_ReceiverOf(uint32_t handle);

struct DataLink;
// Indication call-back (link, on, time in us).
using LinkIndicationFn = void (*)(DataLink* link, uint32_t on, uint32_t now_us);
// Receive function (link, time in us of reception, count, bytes).
using LinkDataFn = void (*)(DataLink* link, uint32_t now_us, uint32_t count, const uint8_t* bytes);

// The creation record, built from one record of table 0x151.
struct DataLinkArgs {
  uint32_t mode;
  uint32_t decoderMode;
  uint16_t holdTime;
  uint32_t type;
  LinkReceiveFn argument;  // the receive call-back of 0x184E
  uint16_t extra1;
  uint16_t extra2;
  uint8_t extra3;
  uint8_t channelDescription[LINK_DESCRIPTION_BYTES];
  uint16_t syncWord;     // type 0: the sync word; type 1: its own id (not filled: 0)
  uint16_t frameLength;  // type 0
  uint8_t scramble;      // type 0
  uint32_t address;      // type 1: the word the scramble byte begins (not filled: 0)
};

// The channel description's positions (big-endian words, bytes 0/1).
enum : uint32_t {
  LINK_DESC_TX_FREQUENCY = 4,   // field 0x15102
  LINK_DESC_RX_FREQUENCY = 12,  // field 0x15101
  LINK_DESC_RX_OPTION1 = 16,    // field 0x15105 not 0
  LINK_DESC_RX_OPTION2 = 17,    // field 0x15106 not 0
  LINK_DESC_HAS_TX = 20,        // 1
  LINK_DESC_FREQUENCY = 24,     // field 0x15100
  LINK_DESC_TX_PARAM = 28,      // field 0x15103
  LINK_DESC_FLAG_A = 63,        // field 0x15107 not 0
  LINK_DESC_FLAG_B = 65,        // field 0x15107 not 0
};

struct DataLinkParams {
  uint32_t startMode;
  uint32_t keyDelay;            // us
  uint32_t keyDelayFromState2;  // 1: state 2 arms event 8; 0: state 3 on event 6
  uint32_t preambleDelay;       // us, at least 1000 used
  uint32_t endMode;
  uint32_t endDelay;  // us
  LinkIndicationFn onActive, onKeyed, onSending, onEnding, onSpare, onReceiving;
  LinkDataFn onData;
  uint32_t ringSize;
  uint8_t* ring;
  uint32_t ringMode;
  uint32_t type;
  uint32_t linkMode;
  uint32_t decoderMode;
  uint16_t syncWord;
  uint8_t encoderConfig;
  uint16_t holdTime;  // ms, 0: no hold timer
  uint8_t scramble;
  uint16_t extra1, extra2;
  uint8_t extra3;
  uint8_t* channelDescription;
};

// The six indications, in the order of their call-backs.
enum LinkIndication : uint32_t {
  LINK_IND_ACTIVE = 0,
  LINK_IND_KEYED = 1,
  LINK_IND_SENDING = 2,
  LINK_IND_ENDING = 3,
  LINK_IND_SPARE = 4,
  LINK_IND_RECEIVING = 5,
  LINK_INDICATIONS = 6,
};

struct DataLink {
  DataLinkParams p;
  uint32_t handle;
  uint32_t state;  // 0..6
  uint16_t encoderFrequency;  // 0.1 Hz
  uint8_t indication[LINK_INDICATIONS];
  uint32_t ringRead, ringWrite;
  uint32_t rxCount;
  uint8_t rx[LINK_RX_BYTES];
  uint8_t keyRequest;
  LinkReceiveFn onReceive;
  uint16_t record;
  LinkFrameState frames;
  DataLink* next;
};

// ---- CP messages and events --------------------------------------------------------

void link_Create(TaskMessage* m);   // 0x184E
void link_Data(TaskMessage* m);     // 0x1850
void link_Claim(uint32_t handle);   // 0x1851
void link_Close(TaskMessage* m);    // 0x1852
void link_Control(TaskMessage* m);  // 0x1853
void link_HoldExpired(TaskMessage* m);  // event 0x105F

// ---- Used by the machine and the frames ---------------------------------------------

// PERS message 0x0C48 for the link (0: none).
void link_PostPersEvent(const DataLink* link, uint32_t code, uint32_t value);
void link_Release(DataLink* link);
void link_Configure(DataLink* link);
uint8_t link_ChannelAcquire(DataLink* link);
void link_ChannelRelease(DataLink* link);
// Conventional channel operation 6: hands up to 128 queued bytes to the
// channel's SIBT transmit path; the count handed.
uint32_t link_TransmitQueued(DataLink* link);
uint32_t link_RingCount(const DataLink* link);
// Appends to the transmit ring by its ringMode (1 resets the positions
// first; other than 0/1 writes nothing), keeping one byte free; the count
// written. Event 12 when anything was written.
uint32_t link_RingWrite(DataLink* link, const uint8_t* bytes, uint32_t len);
DataLink* link_Current();
// The I/O hook (a call-back that takes {u32 function, u8 on}); none by default.
struct LinkIoRecord {
  uint32_t function;
  uint8_t on;
};
using LinkIoHook = void (*)(const LinkIoRecord* record);
void link_IoHookSet(LinkIoHook hook);  // any task
void link_IoReport(uint32_t function, uint32_t on);

// The link a handle names, or null (logged with the message id) when it is
// 0, unknown or stale.
DataLink* link_FromHandle(uint32_t handle, uint16_t id);
// The same without the log (a timer's expiry that outlived its link).
DataLink* link_Find(uint32_t handle);

// ---- Read-outs for tests -------------------------------------------------------------

struct DataLinkView {
  DataLink* current;
  uint8_t physHandle;
  bool holdTimerRunning;
  uint32_t live;  // links in the list
};
DataLinkView link_View();
// The args record r of table 0x151 would build (false: r is not a record).
bool link_BuildArgs(uint16_t record, LinkReceiveFn argument, DataLinkArgs* out);
void link_TestReset();
