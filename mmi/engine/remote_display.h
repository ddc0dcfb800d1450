// Remote display session: a peer reached through the PERS task (a second
// control head or an attached tool) asks for the contents of the display.
// The engine then runs a refresh cycle with text capture on: every text the
// screens draw goes to the peer as it is drawn, and the end of the cycle
// sends the status. A subscribed peer gets every later refresh mirrored with
// a summary of the focused screen and its title line.
//
// The peer (node, port) is the last requester that opened or subscribed.
// Cancel and unsubscribe act only when they come from that peer: any node
// that reaches the PERS task could otherwise end another peer's session.
//
// Request 0x1CDB (from PERS): u8 8 requester node, u8 9 requester port,
// u16 14 request (0 open, 1 cancel, 2 subscribe, 3 unsubscribe).
//
// Messages to the PERS task (heap, kind 0x7E, big-endian; byte 8 peer node,
// 9 peer port, 10 local node, 11 0):
//   0x1CDC  16  accepted / update start: u16 12 = 0
//   0x1CDD  16  update status: u16 12 (0 complete, 2 busy, 6 complete with
//               captured texts lost, else the refresh outcome)
//   0x1CDE  20  text position: u16 12 x, u16 14 y, u16 16 window, u8 18 font
//   0x1CDF  152 text: u16 12 (0 drawn, 1 title line), u16 14/16 x/y or item
//               and kind, u16 18 window, u8 20 length (at most 130), text
//               from 21, zero-terminated
//   0x1D20  156 screen summary: u32 12 remote screen number, u32 16 remote
//               kind, u8 20/21/22 the three texts' lengths, u8 23 their
//               total, texts from 24 (at most 130 characters and a zero)
// Example: a summary of item 2 (number 1), kind 7, texts "AB", "", "C" from
// node 1 to peer 3 port 2:
//   00 9C 1D 20 00 00 00 7E | 03 02 01 00 | 00 00 00 01 | 00 00 00 07 |
//   02 00 01 03 | 41 42 43 00 ...
// Each length is the text's full length and the total their sum, each
// saturating at 255 (the peer reads them as bytes).
//
// The window a text was drawn in goes out as its low 16 bits of the
// window's 32-bit data address (hal_DataAddr32): the peer only compares it.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct QwWindow;

constexpr uint16_t MSG_ID_REMOTE_REQUEST = 0x1CDB;
// 0x1CDC .. 0x1CDF and 0x1D20 are defined in messages/pers.h.
constexpr uint32_t MMI_REMOTE_TEXT_MAX = REMOTE_TEXT_ROOM;
constexpr uint32_t MMI_REMOTE_AREA_BYTES = HEAD_STATUS_AREA;
constexpr uint32_t MMI_REMOTE_SCREEN_ITEMS = 436;
constexpr uint32_t MMI_REMOTE_KINDS = 13;

enum : uint32_t {
  MMI_REMOTE_OPEN = 0,
  MMI_REMOTE_CANCEL = 1,
  MMI_REMOTE_SUBSCRIBE = 2,
  MMI_REMOTE_UNSUBSCRIBE = 3,
};

enum : uint32_t {
  MMI_REMOTE_STATUS_DONE = 0,
  MMI_REMOTE_STATUS_BUSY = 2,
  MMI_REMOTE_STATUS_LOST = 6,
};

enum : uint32_t {
  MMI_LOG_REMOTE_NOT_PEER = 1081,  // a cancel or unsubscribe from another node or port (node, port)
  MMI_LOG_REMOTE_SHORT = 1082,     // a request too short to hold its request word (size, 0)
};

// Handler of notification 0x1CDB.
void mmi_RemoteRequest(const TaskMessage* m);
// Sends the update status to the peer (0 becomes 6 when captured texts were lost).
void mmi_RemoteStatus(uint32_t status);
// UILOW's end of a refresh cycle (0x8402) with its outcome.
void mmi_RemoteDisplayKick(uint8_t outcome);
// Makes the local node the peer (start of operation, 0x8018).
void mmi_RemotePeerReset();
// The refresh cycle's steps: whether the session takes this frame (before
// the screens are drawn) and its summary after them.
bool mmi_RemoteUpdateStart(QwWindow* screen);
void mmi_RemoteUpdateEnd(QwWindow* screen);
// The text drawing's reports: an icon glyph's position and a text.
void mmi_RemoteTextPosition(QwWindow* window, uint32_t font, int32_t x, int32_t y);
void mmi_RemoteText(QwWindow* window, const char* text, int32_t x, int32_t y);
// True while a mirrored update is open.
bool mmi_RemoteUpdateOpen();
// Sends a screen summary (null texts count as empty).
void mmi_PostHeadStatus(uint32_t item, const char* text1, const char* text2, const char* text3, uint32_t kind);

// The number and kind the peer knows a screen item and a screen kind by
// (fatal beyond the tables).
uint32_t mmi_RemoteScreenNumber(uint32_t item);
uint32_t mmi_RemoteScreenKind(uint32_t kind);

struct RemoteDisplay {
  uint8_t peerNode;
  uint8_t peerPort;
  uint8_t subscribed;
  uint8_t updateOpen;
  uint32_t requestPending;
};
RemoteDisplay mmi_RemoteDisplayState();
// No peer, no session: the engine task's start (a new boot) and tests.
void mmi_RemoteDisplayReset();
