// UI requests to the PERS task: the MMI engine's wishes (calls, modes,
// queries, replies) as small heap messages of kind 126 posted to the PERS
// task (task 11).
//
// Every request starts with the 12-byte head: u16 size, u16 id, u32 kind 126,
// sender node (the local node unless a row says otherwise), sender port 0,
// receiver node (local), receiver port 0. The payload follows big-endian in
// the order given per sender below; pads are zero.
// Example: mmi_PostPersRequest1C66(2) on node 1 sends
//   00 10 1C 66 | 00 00 00 7E | 01 00 01 00 | 00 00 00 02
//
// 0x1C71 is sent only when it differs from the last one sent. Two 16-bit
// masks drive 0x1C71 (kind 5, value 3): the active mask and the held mask
// (bit 0 the engine mode, bit 8 the call display, bit 9 the call's clear).
//
// UIMMI_ENGINE task (the masks and the last 0x1C71 belong to it).
#pragma once

#include <cstdint>

constexpr uint32_t UI_REQUEST_KIND = 126;
constexpr uint16_t UI_REQUEST_MASK_KIND = 5;
constexpr uint32_t UI_REQUEST_MASK_VALUE = 3;
constexpr uint16_t MSG_ID_REFRESH = 0x8025;

void mmi_PostCallAction(uint32_t action, uint8_t callId, uint32_t unused);
void mmi_PostPersRequest1C16(uint32_t kind, uint16_t a, uint8_t c, uint32_t d, uint8_t e, uint8_t f);
void mmi_PostPersRequest1C16Select(uint16_t a, uint8_t on, uint8_t c, uint32_t d, uint8_t e);
void mmi_PostPersRequest1C19(uint32_t a, uint32_t b, uint16_t c);
void mmi_PostPersRequest1C24(uint16_t a, uint8_t b);
void mmi_PostPersRequest1C27(uint16_t a, uint32_t b, uint32_t c, uint16_t d, uint32_t e, uint8_t f);
void mmi_PostPersRequest1C43(uint16_t a, uint8_t b, uint8_t c, uint32_t d, uint32_t e);
void mmi_PostPersRequest1C44();
// The lamp capability query to a linked unit: the head only.
void mmi_PostPersRequest1C95();
void mmi_PostServiceQuery(uint32_t category);
void mmi_PostServiceControl(uint32_t category, uint32_t action, uint8_t argument);
void mmi_PostPersRequest1C64(uint32_t a, uint32_t b);
void mmi_PostPersRequest1C66(uint32_t a);
void mmi_PostPersRequest1C67(uint32_t a);
void mmi_PostPersRequest1C71(uint32_t kind, uint32_t value, uint8_t active, uint8_t hold);
void mmi_PostPersRequest1C73(uint32_t a, uint8_t b);
void mmi_PostPersRequest1C78(uint16_t a, uint8_t b, uint32_t c);
void mmi_PostPersRequest1C7E(uint16_t a, uint16_t b, uint32_t c);
void mmi_PostPersRequest1C7EFromHead(uint8_t head, uint16_t a, uint16_t b, uint32_t c);
void mmi_PostPersRequest1C88(uint32_t a);
void mmi_PostPersRequest1C8F(uint32_t a, uint8_t b);
void mmi_PostPersRequest1CA6(uint8_t a, uint8_t b);
void mmi_PostPersRequest1CA9(uint8_t node, uint16_t value, uint32_t kind);
// The display link's geometry query (u8 contrast), display control (u32
// operation, u8 value; From: with `node` as sender node) and control reply.
void mmi_PostPersRequest1CB1(uint8_t a);
void mmi_PostPersRequest1CB4(uint32_t a, uint8_t b);
void mmi_PostPersRequest1CB4From(uint8_t node, uint32_t a, uint8_t b);
void mmi_PostPersRequest1CB5(uint32_t a, uint8_t b);
void mmi_PostPersRequest1CBE(uint32_t a);
// The answer to a request dialog (24 bytes): u16 a, two pad bytes, u32 c,
// u32 b.
void mmi_PostPersRequest1C4D(uint16_t a, uint32_t b, uint32_t c);
// Operation ready: 0x1CBF (16 bytes) with word 12 = 0.
void mmi_PostPersRequest1CBF();
// 0x1CC1 (20 bytes): u32 a, u32 b.
void mmi_PostPersRequest1CC1(uint32_t a, uint32_t b);
void mmi_PostPersRequest1CD1(uint32_t a, uint16_t b);
void mmi_PostPersRequest1CE5(uint32_t a);
// 0x1C5B (24 bytes): u32 12 feature, u32 16 mode, u8 20 argument.
void mmi_PostPersRequest1C5B(uint32_t feature, uint32_t mode, uint8_t arg);
void mmi_PostPersRequest1CE7(uint32_t a, uint32_t b);
// The radio enable change: u32 0, u8 enabled.
void mmi_PostPersRequest1CF4(uint8_t enabled);
void mmi_PostPersRequest1D18(uint32_t a);
void mmi_PostPersRequest1D21(uint32_t a);
void mmi_PostPersRequest1D41(uint32_t a);
void mmi_PostPersRequest1D4E(uint16_t a, uint8_t b);
void mmi_PostPersRequest1D60(uint8_t a);
// The reply 0x1D27 to 0x1D26: the two words, sent as a copy.
void mmi_PostReply1D27(uint32_t word0, uint32_t word1);
// The notice dialogs' answer 0x1D14 (16 bytes, sent as a copy): u32 value.
void mmi_PostPersRequest1D14(uint32_t value);

// Reports the current head's zone-list value change with 0x1CA9 when the
// head's alternative selection (A) and its mode (M) call for it.
void mmi_PostHeadValueChange(uint8_t force, uint8_t announce, uint16_t value);

void mmi_RequestMaskSet(uint16_t bits);
void mmi_RequestMaskClear(uint16_t bits, bool alsoHeld);
void mmi_RequestHoldSet(uint16_t bits);
void mmi_RequestHoldClear(uint16_t bits);
void mmi_RequestMaskFromMode(uint32_t mode);
void mmi_RequestMaskClearCall();
// The engine's refresh event 0x8025, at most one per 100 ms: a request posts
// it at once and starts the 100 ms timer; requests while the timer runs set
// the pending flag, and its expiry posts one more event when the flag is
// set (the timer is not restarted). Any task's call-back may ask.
void mmi_RefreshTimerStart();

// A zeroed heap message of `size` bytes with the request head (sender node
// `sender`, 0xFF for the local node; port 0; receiver the local node, port 0)
// for the caller to fill; mmi_RequestSend hands it to the PERS task, which
// then owns it.
uint8_t* mmi_RequestBuild(uint32_t size, uint8_t sender = 0xFF);
void mmi_RequestSend(uint16_t id, uint8_t* p);
// Sends a copy of a zeroed message of `size` bytes (12..64) to `task`, from
// and to the local node and port.
void mmi_LocalNoticeSend(uint32_t task, uint16_t id, uint32_t size);

// The engine's start: the last 0x1C71, the masks and the refresh timer of
// the previous run forgotten. The timer went with the previous heap; its
// block may still read as a valid timer, so it is never asked again.
void mmi_UiRequestsInit();
void mmi_UiRequestsTestReset();
