// PERS operating mode 2: the start-up that brings up the trunking, packet
// data and key management services in a fixed order, and the mode's
// message handler, which routes a fixed set of ids to those services and
// hands everything else to the general request dispatcher
// (pers_RequestDispatch). PERS task only.
//
// Start-up steps, in order (the step numbers the tap reports):
//   1 the channel and network context       11 the optional start-up hook
//   2 the channel and zone selection        12 the network scan's session client
//   3 the SAP 29 service                    13 -
//   4 -                                     14 the SNDCP engine
//   5 the unit-to-unit services             15 the packet data bearer manager
//   6 the registration and site timers      16 key management transport, engine
//   7 -                                     17 the unit services' last two steps
//   8 the group listeners, the extra units  18 the path arbiter owner
//   9 -                                     19 -
//  10 the registration timers, step 2
// Steps 4, 7, 9, 13 and 19 start nothing here: the unit services are set up
// by step 5, the radio unit monitor at every network change the channel
// context reports, the trunking event bus takes subscriptions at any time,
// and the hunt controller and the site list start the registration.
// After step 10 the request services start and are marked ready (as in mode
// 1); after step 19 the packet data call feature is emptied and 0x2843 is
// sent to this task, whose handling (pers_Mode2InitOnce) runs once until the
// next restart: the mode report 0x2C2D and the service mask 0x1CCE (0x38,
// plus 0x02 when codeplug field 0x1DD00 enables the unit-to-unit services).
// The channel context loaded by step 1 is not loaded again.
//
// 0x0C4D and 0x0C4E set and clear the channel selection control's mark;
// 0x0C4F..0x0C52 and 0x1440..0x1442 have no service to take them and are
// logged; 0x1C15 resets the pending mode for sub-codes 1, 4 and 5.
//
// Messages it builds (after the 8-byte head; big-endian):
//   0x1CF5 to PERS (28): own node, port, node, port; the first data byte;
//          the text length; at most 14 characters from the second data byte
//   0x1CBD to PERS (16): u16 0x402, own node id, byte 2, u32 10
//   0x1867..0x186A to CP (12): the received message's first data word
//   0x186C..0x186F to CP (8): the head only
//   0x1870, 0x1876, 0x1877 to CP: a plain event with one value byte
//   0x1CCE to PERS (16): own node, port, node, port; u32 service mask
// Data words of a received message count from its data (after size, id and
// kind): word n at byte 8 + 4n; the sub-code is word 1. A message too short
// for what its row reads is handed to the dispatcher.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint16_t PERS_MSG_MODE2_INIT = 0x2843;
constexpr uint16_t PERS_MSG_SERVICE_MASK = 0x1CCE;
constexpr uint16_t PERS_MSG_TEXT_NOTICE = 0x1CF5;
constexpr uint16_t PERS_MSG_KMM_MODE = 0x1CBD;
constexpr uint32_t PERS_MODE2_STEPS = 19;
constexpr uint32_t PERS_MODE2_TEXT_MAX = 14;
// The two notices in the addressed form (core/msg_forms.h): one definition
// for the builder here and the heads that read them.
//   0x1CCE  16  +12 u32 service mask (bits 1, 4 and 5 are the heads')
//   0x1CF5  28  +12 u8 the received message's first data byte, +13 u8 the
//               text length, +14 the text (at most PERS_MODE2_TEXT_MAX
//               characters, no terminator when full)
// e.g. 0x1CCE with mask 0x3A on node 1 port 0, from byte 8:
//   01 00 01 00 00 00 00 3A
constexpr uint16_t PERS_SERVICE_MASK_BYTES = 16;
constexpr uint32_t PERS_SERVICE_MASK_AT_MASK = 12;
constexpr uint16_t PERS_TEXT_NOTICE_BYTES = 28;
constexpr uint32_t PERS_TEXT_NOTICE_AT_FLAG = 12;
constexpr uint32_t PERS_TEXT_NOTICE_AT_LENGTH = 13;
constexpr uint32_t PERS_TEXT_NOTICE_AT_TEXT = 14;
static_assert(PERS_SERVICE_MASK_AT_MASK == MSG_ADDRESSED_AT_BODY && PERS_SERVICE_MASK_AT_MASK + 4 == PERS_SERVICE_MASK_BYTES);
static_assert(PERS_TEXT_NOTICE_AT_FLAG == MSG_ADDRESSED_AT_BODY && PERS_TEXT_NOTICE_AT_TEXT + PERS_MODE2_TEXT_MAX == PERS_TEXT_NOTICE_BYTES);
constexpr uint32_t PERS_SERVICE_MASK_BASE = 0x38;
constexpr uint32_t PERS_SERVICE_MASK_UNIT = 0x02;
constexpr uint32_t PERS_FIELD_UNIT_SERVICES = 0x1DD00;

enum PersMode2LogLine : uint32_t {
  PERS_MODE2_LOG_SUBCODE = 3301,  // 0x1CDA with a sub-code above 5 (sub-code, 0)
  PERS_MODE2_LOG_UNTAKEN = 3302,  // 0x0C4F..0x0C52: no service takes them (id, first word); 0x1440..0x1442 (id, the value)
};

void pers_Mode2Start();
void pers_Mode2Restart();
void pers_Mode2Handle(TaskMessage* m);
void pers_Mode2InitOnce();
void pers_SendToCp(uint16_t id);
// The optional start-up hook (null: none), called at step 11.
void pers_Mode2HookSet(void (*hook)());

// Test support: the notices of each start step's number as it begins and of
// each message this module sends, with its task, before it goes (at
// start-up the module's own, which do nothing; a test that watches puts its
// own here, null or the test reset: the own again; the one in place before
// is returned); the general request dispatcher replaced (null:
// pers_RequestDispatch).
using PersMode2StepNoticeFn = void (*)(uint32_t step);
PersMode2StepNoticeFn pers_Mode2StepNoticeTestSet(PersMode2StepNoticeFn fn);
using PersMode2SendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
PersMode2SendNoticeFn pers_Mode2SendNoticeTestSet(PersMode2SendNoticeFn fn);
void pers_Mode2DispatchSet(void (*dispatch)(TaskMessage* m));
void pers_Mode2TestReset();
