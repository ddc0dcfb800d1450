// The P25 transmit request queue: everything the link transmits enters
// here. Four request classes, one pending request each (a newer request of a
// class replaces the older): 0 inbound signalling from call processing, 1
// channel events of the channel mode manager, 2 packet data frames, 3 the
// serial data port's external requests. The queue picks by priority (1, 0,
// 2, 3), hands the chosen request to the link-state machine (link event 0),
// follows its start and completion, answers the requester and tells the
// PERS task when class-1 and class-3 transmissions start and end.
//
// Every producer first asks p25_MayTransmit; a refused request is answered at
// once through the requester's failure path and freed, never queued.
//
// Class-1 requests speak to the conventional request layer through the
// client entry at the request code (none at 11 or above 9): started -> slot
// 1; done and ended -> slot 2 (entry freed); failed and refused ->
// cp_ConvRequestReply (slot 0 and the failure listener).
//
// The queue machine is hand-written: each state is a handler that takes a
// queue event and returns whether it took it; the next handler is stored
// before the cell's action runs. CP task only; the session posts its
// started, completed and ended notices.
//
// Fatal stop (info1, info2): a class slot whose node is not in the list
// (class, count).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/channel_modes.h"
#include "p25/link/link_settings.h"
#include "cp/upcalls.h"  // p25_QueueSignalling

// Request classes and type codes.
enum : uint16_t { P25_TXQ_SIGNALLING = 0, P25_TXQ_CHANNEL_EVENT = 1, P25_TXQ_PACKET = 2, P25_TXQ_EXTERNAL = 3 };
constexpr uint32_t P25_TXQ_CLASSES = 4;

// Queue machine states and events.
enum : uint32_t { P25_TXQ_IDLE = 0, P25_TXQ_REQUESTED = 1, P25_TXQ_TRANSMITTING = 2, P25_TXQ_BLOCKED = 3 };
enum : uint32_t {
  P25_QEV_QUEUED = 0,
  P25_QEV_DONE = 1,
  P25_QEV_ENDED = 2,
  P25_QEV_STARTED = 3,
  P25_QEV_FAILED = 4,
};

// PERS events of the queue.
constexpr uint16_t P25_EVT_EXT_TX_STARTED = 0x0C51;
constexpr uint16_t P25_EVT_EXT_TX_ENDED = 0x0C52;

// Most data words of a signalling request; the item holds 18.
constexpr uint32_t P25_SIG_REQUEST_WORDS = 12;
constexpr uint32_t P25_SIG_ITEM_WORDS = 18;
// The opcode a signalling request may carry on a traffic channel.
constexpr uint16_t P25_SIG_TRAFFIC_OPCODE = 0x23;

// Log line codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_TXQ_NOT_TAKEN = 5790,      // a queue event the state does not take (event, state)
  P25_LOG_TXQ_TOO_LONG = 5791,       // a signalling request with more than 12 words (n, 0)
  P25_LOG_TXQ_SHORT_BODY = 5792,     // a signalling message shorter than its body (size, 0)
  P25_LOG_TXQ_FRAME_TOO_BIG = 5793,  // a packet data frame with more block bytes than the sequencer holds (bytes, 0)
};

using P25TxItemFn = void (*)(void* item);

// Class 0: built by p25_QueueSignalling.
struct P25SignallingItem {
  uint8_t lead;
  uint16_t data[P25_SIG_ITEM_WORDS];
  uint8_t single_block;    // 1 when n is 10
  uint8_t frame_selector;  // non-zero: frame code 11, else 6
  uint16_t opcode;         // low 6 bits of data word 0
  uint16_t word4;          // data word 3
  P25TxItemFn done;
  P25TxItemFn failed;
};

// Class 1: what the session gets (a heap copy of the channel event's tail).
struct P25ChannelEventCopy {
  uint8_t no_check;
  uint8_t request_code;  // the conventional client index
  uint16_t call_type;    // TxCallType
  uint32_t target_unit;  // TxTargetUnit
};

// Class 2: a packet data frame with its header and block buffers (heap,
// freed with the frame).
struct PdLinkFrame {
  uint16_t first_word;  // 7 selects frame code 0
  uint8_t frame_class;  // 5, 6 or 7
  uint8_t response;     // response octet set
  uint8_t* header;
  uint32_t header_bytes;
  uint8_t* blocks;
  uint32_t block_bytes;
  P25TxItemFn done;
  P25TxItemFn failed;
};
// The sequencer's block buffer: larger frames are refused.
constexpr uint32_t P25_PD_MAX_BLOCK_BYTES = 700;
// Frees the frame's two buffers and the frame.
void p25_PdLinkFrameFree(void* frame);

// Class 3: the serial data port's item. next gives the next frame's DUID
// code (0xFFFF none) and writes up to 18 bytes with their count: the payload
// when the code selects a data block (0xFF01, 0xFF02).
constexpr uint16_t P25_EXT_NO_FRAME = 0xFFFF;
constexpr uint32_t P25_EXT_FRAME_BYTES = 18;
struct P25ExternalItem {
  uint32_t first_duid;
  P25TxItemFn done;
  P25TxItemFn failed;
  P25NextFrameFn next;
};

/// Producers ///

bool p25_MayTransmit();
// The channel mode's event operation (mode 1).
void p25_QueueChannelEvent(const ChannelEventRecord* record);
// Packet data frames (types 6 and 7); the queue owns the frame from here.
void p25_QueuePacketData(PdLinkFrame* frame);
void p25_QueuePacketDataAlt(PdLinkFrame* frame);
// Removes a waiting packet data request (failure callback, freed), or when
// none waits aborts the running transmission.
void p25_CancelPacketData();
void p25_QueueExternal(P25ExternalItem* item);
// Posts a link event to the CP task: 0 -> session event 7, else 9.
void p25_LinkEventPost(const uint8_t* byte);

/// Notices of the transmit session ///

// 1 while the queue machine is not idle.
uint8_t p25_TxQueueBusy();
void p25_TxQueueStartedPost();
void p25_TxQueueCompletePost(uint32_t status);  // 0 success
void p25_TxQueueEndedPost();
// The same on the CP task.
void p25_TxQueueStarted();
void p25_TxQueueComplete(uint32_t status);
void p25_TxQueueEnded();

/// Tests ///

struct P25TxQueueView {
  uint32_t state;
  uint32_t count;
  uint16_t in_progress;
  bool waiting[P25_TXQ_CLASSES];
};
P25TxQueueView p25_TxQueueView();
// Empties the queue (items freed without callbacks) and returns it to idle.
void p25_TxQueueTestReset();
// A new boot: forgets the previous run's queued items without freeing them
// (they were in its heap); idle.
void p25_TxQueuePowerUp();
void p25_TxQueueTestPowerUp();
