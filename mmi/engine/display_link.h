// Display geometry and remote display link.
//
// The MMI engine draws into a monochrome page-organised frame: a page holds
// 8 pixel rows, one byte per column (bit 0 the top row). The frame goes to
// this unit's display or, in engine mode 11, to the display of a linked
// control head. This module keeps the geometry (this unit's, or the linked
// head's once it reported one), answers and handles the geometry and control
// messages between the two sides, and carries the frame across.
//
// Geometry: read once from the display driver (width, height, the pixel
// sizes as sizeA/sizeB, present as kind, the board's light limit as
// maxLevel). Without a display the defaults are 96 x 60, kind 1, maxLevel 0.
// Pages = ceil(height / 8); the frame holds pages x width bytes. A linked
// head's report (0x1CB2) is taken whole while no kind is known, afterwards
// width and height only grow; a report above 255 columns or 256 rows is
// logged and ignored (no frame of ours is that large, and the heap must not
// be asked for whatever a peer names).
//
// Messages (payload after the 12-byte request head; big-endian; a message
// shorter than the fields read is logged and dropped):
//   OFFSET SIZE FIELD
//   0x1CB1 geometry query, 16 bytes
//   12     1    contrast (the querying side's codeplug 0x22604)
//   0x1CB2 geometry reply, 28 bytes (sender node/port: the query's receiver
//          node/port; receiver: the local node)
//   12     4    kind (1 a display, else 0)
//   16     2    width          18  2  height
//   20     1    maxLevel       21  1  pad
//   22     2    sizeB          24  2  sizeA      26  2  pad
//   0x1CB3 frame data, 1300 bytes
//   12     1    full (1: the difference is the whole frame)
//   13     1    chunk number, from 1      14  1  chunk count     15 pad
//   16     2    data length (at most 1282)
//   18     n    coded data
//   0x1CB4 display control, 20 bytes: u32 operation at 12, u8 value at 16
//   0x1CB5 control reply, 20 bytes: u32 result kind at 12, u8 value at 16
// Example: a 0x1CB2 reply for a 128 x 60 display with maxLevel 1 and pixel
// sizes 252 x 252 carries from byte 12:
//   00 00 00 01 | 00 80 00 3C | 01 00 00 FC | 00 FC 00 00
//
// Frame link: the sender keeps the previous frame, XORs the new one against
// it, run-length codes the difference (core/rle.h) and sends it in 0x1CB3
// chunks of at most 1282 bytes; every 15000 ms the next frame goes whole.
// The receiver reassembles the chunks into `coded`, decodes into `diff`,
// XORs it into its copy and writes the pages to the output buffer. Chunks
// come from a peer: one whose length exceeds 1282 or its message, or that
// would pass the end of `coded`, is dropped with the frame being assembled
// (counted in `dropped`); chunk 1 always starts at offset 0. A frame that
// does not decode to exactly pages x width bytes is dropped and the picture
// stays. An output copy is clipped to the display's pages and width (those
// of the moment the output buffer was given: the buffer's shape).
//
// The PERS task hands a copy of every request back to this engine, its
// sender node kept: a 0x1CB2, 0x1CB4 or 0x1CB5 whose sender is the local
// node is this engine's own and is ignored (0x1CB3 is not taken in engine
// mode 11, where this unit sends the frames).
//
// Link buffers belong to a MirrorLink record: allocated once (sys_Malloc)
// for the geometry of that moment and never freed or resized, so a later
// geometry change leaves the link at its allocated pages and width. The
// engine owns one record; the test kit may run a second beside it (a sender
// and a receiver side by side). Each record's 15000 ms refresh timer posts
// its expiry to the UIMMI_ENGINE task with the record's start count, so a
// stale expiry is dropped. The output buffer given to mmi_MirrorOutputSet
// stays the caller's; it must hold the display's pages x width bytes (at
// that moment) until mmi_MirrorOutputReset.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/timer_start_count.h"

struct SwTimer;

constexpr uint16_t MSG_ID_DISPLAY_QUERY = 0x1CB1;
constexpr uint16_t MSG_ID_DISPLAY_GEOMETRY = 0x1CB2;
constexpr uint16_t MSG_ID_DISPLAY_FRAME = 0x1CB3;
constexpr uint16_t MSG_ID_DISPLAY_CONTROL = 0x1CB4;
constexpr uint16_t MSG_ID_DISPLAY_REPLY = 0x1CB5;
constexpr uint32_t MMI_DISPLAY_QUERY_SIZE = 16;
constexpr uint32_t MMI_DISPLAY_GEOMETRY_SIZE = 28;
constexpr uint32_t MMI_DISPLAY_FRAME_SIZE = 1300;
constexpr uint32_t MMI_DISPLAY_CONTROL_SIZE = 20;
constexpr uint32_t MMI_DISPLAY_FRAME_DATA = 18;         // offset of the coded data
constexpr uint32_t MMI_DISPLAY_CHUNK_MAX = 1282;        // coded bytes per 0x1CB3
constexpr uint32_t MMI_DISPLAY_REFRESH_MS = 15000;      // the next frame after it goes whole
constexpr uint32_t MMI_DISPLAY_ENGINE_MODE_SENDER = 11;  // the engine mode that sends frames
constexpr uint16_t MMI_DISPLAY_LEVEL_NONE = 0xFFFF;
constexpr uint16_t MMI_DISPLAY_MAX_COLUMNS = 255;  // the largest geometry taken from a peer
constexpr uint16_t MMI_DISPLAY_MAX_ROWS = 256;
constexpr uint32_t MMI_DISPLAY_MAX_PAGES = MMI_DISPLAY_MAX_ROWS / 8;
constexpr uint8_t MMI_DISPLAY_ANNOUNCE_CONTRAST = 50;

enum : uint32_t {
  MMI_LOG_DISPLAY_OUTPUT = 529,     // a frame of other pages or width than the display (pages, width)
  MMI_LOG_DISPLAY_GEOMETRY = 1262,  // a peer's geometry above 255 x 256, ignored (width, height)
  MMI_LOG_DISPLAY_SHORT = 1263,     // a display message shorter than its fields (id, size)
  MMI_LOG_DISPLAY_CHUNK = 1264,     // a frame chunk dropped with its frame (chunk number, data length)
};

// Control operations of 0x1CB4.
enum : uint32_t {
  MMI_DISPLAY_OP_STATE = 0,     // value 0 contrast, 1 remote end, 2 state A, 3 state B
  MMI_DISPLAY_OP_LIGHT = 1,     // value: light level
  MMI_DISPLAY_OP_MODE = 2,      // value 0..3: display mode
  MMI_DISPLAY_OP_CONTRAST = 3,  // value: contrast straight to the driver
  MMI_DISPLAY_OP_FILL = 4,      // value non-zero: all set, else all clear; then redraw
  MMI_DISPLAY_OP_STATUS = 5,    // answered with 0x1CB5 {1, driver status}
  MMI_DISPLAY_OP_FLAG = 6,      // value non-zero sets the driver flag
};

// Fields in the order the display reports them.
struct DisplayGeometry {
  uint16_t width;   // columns
  uint16_t height;  // rows
  uint16_t sizeA;   // sizeA / sizeB is the aspect
  uint16_t sizeB;
  uint32_t kind;    // 0 none, 1 or 2 a display
  uint8_t reserved;
  uint8_t maxLevel;  // highest light level the display takes
};

struct MirrorLink {
  uint8_t* frame;     // the current frame, pages x width
  uint8_t* pageRows[MMI_DISPLAY_MAX_PAGES];  // page p of frame
  uint8_t* previous;  // the last frame sent or received
  uint8_t* coded;     // codedRoom bytes
  uint8_t* diff;      // codedRoom bytes
  uint32_t pages;     // fixed at allocation
  uint32_t width;
  uint32_t codedRoom;  // 1 + 2n for n frame bytes: the encoder's contract
  uint8_t allocated;
  uint8_t fullRefresh;    // set by the refresh timer: the next frame goes whole
  uint8_t frameReceived;
  uint8_t chunkComplete;
  uint16_t offset;  // reassembly offset into coded
  uint16_t total;   // coded length of the frame being completed
  uint32_t dropped;  // chunks dropped
  uint8_t* output;   // the display's page buffer (caller's), or null
  uint32_t outputPages;  // the display's pages and width when the buffer was given
  uint32_t outputWidth;
  void (*redraw)();  // the driver's redraw hook, or null
  SwTimer* timer;    // the refresh timer
  SwStartCount run;
  uint8_t slot;  // index in the timer expiry's link table
};

// Geometry.
void mmi_DisplayInit();
void mmi_DisplayGeometryGet(uint32_t* kind, uint32_t* width, uint32_t* height, uint32_t* pages);
uint32_t mmi_DisplayWidth();
uint32_t mmi_DisplayHeight();
uint32_t mmi_DisplayPages();
bool mmi_DisplayPresent();
float mmi_DisplayAspect();
void mmi_DisplayDefaults();
const DisplayGeometry& mmi_DisplayGeometry();
void mmi_OnDisplayQuery(const TaskMessage* m);
void mmi_DisplayGeometryAnnounce();
void mmi_OnDisplayGeometry(const TaskMessage* m);
void mmi_DisplayContrastApply();
bool mmi_DisplayRemote();
uint16_t mmi_DisplayCurrentLevel();

// Light and mode.
void mmi_DisplayLightSet(uint32_t level);
void mmi_DisplayModeSet(uint32_t mode, uint8_t node);
void mmi_DisplayStateA();
void mmi_DisplayStateB();
void mmi_OnDisplayControl(const TaskMessage* m);
void mmi_OnDisplayReply(const TaskMessage* m);

// The drawing layer's flushed area: `columns` x `pages` bytes from `data`,
// page after page, placed at `column`, `page` of the frame (clipped to it).
struct MirrorArea {
  uint32_t column;
  uint32_t page;
  uint32_t columns;
  uint32_t pages;
  const uint8_t* data;
};

// Frame link of the engine's record.
void mmi_MirrorBuffersAlloc();
void mmi_MirrorClear();
void mmi_MirrorFlush(const MirrorArea& area);
void mmi_MirrorSend();  // engine mode 11 only
void mmi_OnMirrorFrame(const TaskMessage* m);
bool mmi_MirrorFrameReceived();
void mmi_MirrorTimerDelete();
// The engine's frame all set (on) or all clear; nothing before its buffers
// exist.
void mmi_FrameFill(bool on);
void mmi_DisplayRemoteEnd();
void mmi_MirrorOutputSet(uint8_t* buffer);
void mmi_MirrorOutputReset();
void mmi_MirrorOutput(uint8_t* const* pageRows, uint32_t pages, uint32_t width);
MirrorLink* mmi_MirrorEngineLink();

// The same steps on a given record (the engine's functions above run them on
// its own). A record takes one of two timer slots at its allocation (the
// engine's and one more); a third is a fatal stop.
void mmi_MirrorLinkAlloc(MirrorLink* link);
void mmi_MirrorLinkFlush(MirrorLink* link, const MirrorArea& area);
void mmi_MirrorLinkSend(MirrorLink* link);
void mmi_MirrorLinkReceive(MirrorLink* link, const TaskMessage* m);
