#include "mmi/engine/display_link.h"
#include "ui/framework/screens.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/rle.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/display.h"
#include "drivers/display_level.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/display/frame_buffer.h"

namespace {

constexpr uint16_t kDefaultWidth = 96;
constexpr uint16_t kDefaultHeight = 60;
constexpr uint32_t kRowsPerPage = 8;
constexpr uint32_t kLinkSlots = 2;  // the engine's record and one beside it

struct Display {
  DisplayGeometry geo;
  uint8_t geometryRead;
  uint8_t displayPresent;  // this unit drives a display
  uint8_t remoteDisplay;   // a linked head reported its display
  uint8_t initialised;
  uint16_t currentLevel;
  uint16_t pendingLevel;  // a level asked for before initialisation
  uint8_t contrast;       // of the last geometry query
};

Display g;
MirrorLink g_engine;
MirrorLink* g_links[kLinkSlots];
uint32_t g_linkCount;

uint32_t PagesOf(uint32_t height) { return height / kRowsPerPage + (height % kRowsPerPage != 0 ? 1 : 0); }

// The display driver's description of this unit's display: the pixel sizes
// are passed on as sizeA/sizeB and the board's light limit as maxLevel.
void ReadGeometry() {
  DisplayInfo info{};
  io_DisplayInfo(&info);
  g.geo = {info.width, info.height, info.pixel_width, info.pixel_height, info.present, 0, info.board_constant};
  g.geometryRead = 1;
}

void EnsureGeometry() {
  if (g.geometryRead == 0) ReadGeometry();
}

bool Short(const TaskMessage* m, uint32_t need) {
  if (m->size >= need) return false;
  log_Error(MMI_LOG_DISPLAY_SHORT, HAL_CALLER(), m->id, m->size);
  return true;
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// The PERS task hands a copy of every request back to this engine with its
// sender node kept: a report, control or reply from the local node is this
// engine's own, and acting on it would answer ourselves (a state control
// would go round for ever).
bool OwnComeBack(const TaskMessage* m) { return Bytes(m)[8] == sys_LocalNodeId(); }

// The geometry reply: from the given node and port to the local node.
void SendGeometry(uint8_t node, uint8_t port) {
  uint8_t* p = mmi_RequestBuild(MMI_DISPLAY_GEOMETRY_SIZE, node);
  p[9] = port;
  sys_PutBe32(p + 12, g.geo.kind != 0 ? 1 : 0);
  sys_PutBe16(p + 16, g.geo.width);
  sys_PutBe16(p + 18, g.geo.height);
  p[20] = g.geo.maxLevel;
  sys_PutBe16(p + 22, g.geo.sizeB);
  sys_PutBe16(p + 24, g.geo.sizeA);
  mmi_RequestSend(MSG_ID_DISPLAY_GEOMETRY, p);
}

void AnswerQuery(uint8_t contrast, uint8_t node, uint8_t port) {
  EnsureGeometry();
  g.contrast = contrast;
  SendGeometry(node, port);
  if (g.geo.kind != 0) mmi_DisplayContrastApply();
}

// ---- Frame link -----------------------------------------------------------

uint32_t FrameBytes(const MirrorLink* link) { return link->pages * link->width; }

// Timer context: the expiry runs on the engine with the record's slot and
// the start count it was posted with.
struct Expiry {
  uint32_t slot;
  uint32_t count;
};

void RefreshStart(MirrorLink* link) {
  (void)sys_StartCountBump(&link->run);
  if (link->timer == nullptr) return;  // deleted
  sys_TimerStart(link->timer, MMI_DISPLAY_REFRESH_MS);
}

void PostExpiry(uint32_t* slot) {
  auto* e = static_cast<Expiry*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        const auto* posted = static_cast<const Expiry*>(args);
        if (posted->slot >= g_linkCount) return;
        MirrorLink* link = g_links[posted->slot];
        if (!sys_StartCountCurrent(&link->run, posted->count)) return;
        link->fullRefresh = 1;
        RefreshStart(link);
      },
      sizeof(Expiry)));
  e->slot = *slot;
  e->count = g_links[*slot] != nullptr ? sys_StartCountNow(&g_links[*slot]->run) : 0;
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void Output(MirrorLink* link, uint8_t* const* rows, uint32_t pages, uint32_t width) {
  if (link->output != nullptr) {
    const uint32_t displayPages = link->outputPages;
    const uint32_t displayWidth = link->outputWidth;
    if (pages > displayPages || width != displayWidth) log_Error(MMI_LOG_DISPLAY_OUTPUT, HAL_CALLER(), pages, width);
    // The output buffer holds the display's frame: never copy past it.
    const uint32_t copyPages = pages < displayPages ? pages : displayPages;
    const uint32_t copyWidth = width < displayWidth ? width : displayWidth;
    for (uint32_t p = 0; p < copyPages; p++) std::memcpy(link->output + p * displayWidth, rows[p], copyWidth);
  }
  if (link->redraw != nullptr) link->redraw();
}

// The drawn area into the frame, clipped to the record's pages and width.
void CopyArea(MirrorLink* link, const MirrorArea& area) {
  mmi_MirrorLinkAlloc(link);
  if (area.column >= link->width) return;
  const uint32_t room = link->width - area.column;
  const uint32_t n = area.columns < room ? area.columns : room;
  for (uint32_t p = 0; p < area.pages && area.page + p < link->pages; p++) {
    std::memcpy(link->pageRows[area.page + p] + area.column, area.data + p * area.columns, n);
  }
}

void ReassemblyReset(MirrorLink* link) {
  link->offset = 0;
  link->total = 0;
  link->chunkComplete = 0;
}

void DropChunk(MirrorLink* link, uint32_t number, uint32_t length) {
  link->dropped++;
  log_Error(MMI_LOG_DISPLAY_CHUNK, HAL_CALLER(), number, length);
  ReassemblyReset(link);
}

// Step 1 of a received chunk: true when its frame is complete in coded.
bool TakeChunk(MirrorLink* link, const TaskMessage* m) {
  const uint8_t* b = Bytes(m);
  const uint32_t number = b[13];
  const uint32_t count = b[14];
  const uint32_t length = sys_GetBe16(b + 16);
  if (length > MMI_DISPLAY_CHUNK_MAX || MMI_DISPLAY_FRAME_DATA + length > m->size || number == 0 ||
      number > count) {
    DropChunk(link, number, length);
    return false;
  }
  if (count == 1 || number == 1) link->offset = 0;
  if (link->offset + length > link->codedRoom) {
    DropChunk(link, number, length);
    return false;
  }
  std::memcpy(link->coded + link->offset, b + MMI_DISPLAY_FRAME_DATA, length);
  link->offset = static_cast<uint16_t>(link->offset + length);
  if (count != 1 && number != count) return false;
  link->total = link->offset;
  link->offset = 0;
  link->chunkComplete = 1;
  return true;
}

}  // namespace

// ---- Geometry -------------------------------------------------------------

void mmi_DisplayInit() {
  ui_DisplayBootReset();
  ui_ScreensBootReset();
  g = {};
  g.currentLevel = MMI_DISPLAY_LEVEL_NONE;
  g.pendingLevel = MMI_DISPLAY_LEVEL_NONE;
  // Until a query brings one: the codeplug's contrast (0x22604).
  g.contrast = IO_DISPLAY_LEVEL_FROM_CODEPLUG;
  g_engine = {};
  for (MirrorLink*& link : g_links) link = nullptr;
  g_linkCount = 0;
  ReadGeometry();
  if (g.geo.kind == 0) return;
  io_DisplayStart();
  g.displayPresent = 1;
  g.initialised = 1;
}

void mmi_DisplayGeometryGet(uint32_t* kind, uint32_t* width, uint32_t* height, uint32_t* pages) {
  EnsureGeometry();
  *kind = g.geo.kind;
  *width = g.geo.width;
  *height = g.geo.height;
  *pages = PagesOf(g.geo.height);
}

uint32_t mmi_DisplayWidth() {
  EnsureGeometry();
  return g.geo.width;
}

uint32_t mmi_DisplayHeight() {
  EnsureGeometry();
  return g.geo.height;
}

uint32_t mmi_DisplayPages() {
  EnsureGeometry();
  return PagesOf(g.geo.height);
}

bool mmi_DisplayPresent() { return g.displayPresent != 0; }

float mmi_DisplayAspect() {
  EnsureGeometry();
  if (g.geo.sizeB == 0) return 1.0f;
  return static_cast<float>(g.geo.sizeA) / static_cast<float>(g.geo.sizeB);
}

void mmi_DisplayDefaults() {
  EnsureGeometry();
  if (g.geo.kind != 0) return;
  g.geo = {kDefaultWidth, kDefaultHeight, 1, 1, 1, 0, 0};
}

const DisplayGeometry& mmi_DisplayGeometry() {
  EnsureGeometry();
  return g.geo;
}

bool mmi_DisplayRemote() { return g.remoteDisplay != 0; }
uint16_t mmi_DisplayCurrentLevel() { return g.currentLevel; }

void mmi_OnDisplayQuery(const TaskMessage* m) {
  if (Short(m, 13)) return;
  const uint8_t* b = Bytes(m);
  AnswerQuery(b[12], b[10], b[11]);
}

void mmi_DisplayGeometryAnnounce() { AnswerQuery(MMI_DISPLAY_ANNOUNCE_CONTRAST, sys_LocalNodeId(), 0); }

void mmi_OnDisplayGeometry(const TaskMessage* m) {
  if (Short(m, 26) || OwnComeBack(m)) return;
  const uint8_t* b = Bytes(m);
  const uint32_t kind = sys_GetBe32(b + 12);
  const uint16_t width = sys_GetBe16(b + 16);
  const uint16_t height = sys_GetBe16(b + 18);
  if (kind == 1) {
    if (width > MMI_DISPLAY_MAX_COLUMNS || height > MMI_DISPLAY_MAX_ROWS) {
      log_Error(MMI_LOG_DISPLAY_GEOMETRY, HAL_CALLER(), width, height);
      return;
    }
    EnsureGeometry();
    g.remoteDisplay = 1;
    if (g.geo.kind != 0) {
      if (width > g.geo.width) g.geo.width = width;
      if (height > g.geo.height) g.geo.height = height;
    } else {
      g.geo.width = width;
      g.geo.height = height;
      g.geo.maxLevel = b[20];
      g.geo.sizeB = sys_GetBe16(b + 22);
      g.geo.sizeA = sys_GetBe16(b + 24);
      g.geo.kind = kind;
    }
  }
  if (g.initialised != 0) return;
  g.initialised = 1;
  if (g.pendingLevel == MMI_DISPLAY_LEVEL_NONE) return;
  const uint16_t level = g.pendingLevel;
  g.pendingLevel = MMI_DISPLAY_LEVEL_NONE;
  mmi_DisplayLightSet(level);
}

void mmi_DisplayContrastApply() {
  io_DisplayLevelInit(g.contrast);
  io_DisplayLevelApply();
}

// ---- Light and mode -------------------------------------------------------

void mmi_DisplayLightSet(uint32_t level) {
  if (g.initialised == 0) {
    g.pendingLevel = static_cast<uint16_t>(level);
    return;
  }
  const bool local = g.displayPresent != 0 && (g.geo.kind == 1 || g.geo.kind == 2);
  // The display takes at most maxLevel; comparing the limited level keeps a
  // repeated request above it from being sent again.
  if (local && level > g.geo.maxLevel) level = g.geo.maxLevel;
  if (level == g.currentLevel) return;
  if (local && g.geo.maxLevel != 0) {
    io_DisplayLight(static_cast<uint8_t>(level));
    g.currentLevel = static_cast<uint16_t>(level);
  }
  if (g.remoteDisplay != 0) {
    mmi_PostPersRequest1CB4(MMI_DISPLAY_OP_LIGHT, static_cast<uint8_t>(level));
    g.currentLevel = static_cast<uint16_t>(level);
  }
}

void mmi_DisplayModeSet(uint32_t mode, uint8_t node) {
  if (node == sys_LocalNodeId()) {
    if (g.displayPresent != 0) io_DisplayModeSet(mode);
    return;
  }
  if (g.remoteDisplay != 0) mmi_PostPersRequest1CB4From(node, MMI_DISPLAY_OP_MODE, static_cast<uint8_t>(mode));
}

void mmi_DisplayStateA() {
  if (g.displayPresent != 0) io_DisplayDisable(0);
  if (g.remoteDisplay != 0) mmi_PostPersRequest1CB4(MMI_DISPLAY_OP_STATE, 2);
}

void mmi_DisplayStateB() {
  if (g.displayPresent != 0) io_DisplayDisable(1);
  if (g.remoteDisplay != 0) mmi_PostPersRequest1CB4(MMI_DISPLAY_OP_STATE, 3);
}

void mmi_OnDisplayControl(const TaskMessage* m) {
  if (Short(m, 17) || OwnComeBack(m)) return;
  const uint8_t* b = Bytes(m);
  const uint32_t operation = sys_GetBe32(b + 12);
  const uint8_t value = b[16];
  switch (operation) {
    case MMI_DISPLAY_OP_STATE:
      if (value == 0) mmi_DisplayContrastApply();
      if (value == 1) mmi_DisplayRemoteEnd();
      if (value == 2) mmi_DisplayStateA();
      if (value == 3) mmi_DisplayStateB();
      return;
    case MMI_DISPLAY_OP_LIGHT:
      mmi_DisplayLightSet(value);
      return;
    case MMI_DISPLAY_OP_MODE:
      if (value <= 3) io_DisplayModeSet(value);
      return;
    case MMI_DISPLAY_OP_CONTRAST:
      io_DisplaySetContrast(value);
      return;
    case MMI_DISPLAY_OP_FILL:
      mmi_FrameFill(value != 0);
      io_DisplayRefresh();
      return;
    case MMI_DISPLAY_OP_STATUS:
      mmi_PostPersRequest1CB5(1, io_DisplayIsDisabled());
      return;
    case MMI_DISPLAY_OP_FLAG:
      io_DisplaySetDisabled(value != 0 ? 1 : 0);
      return;
    default:
      return;
  }
}

void mmi_OnDisplayReply(const TaskMessage* m) {
  if (Short(m, 17) || OwnComeBack(m)) return;
  const uint8_t* b = Bytes(m);
  if (sys_GetBe32(b + 12) != 0) return;
  if (b[16] != 0) {
    mmi_IndicateAccept();
  } else {
    mmi_IndicateReject();
  }
}

// ---- Frame link -----------------------------------------------------------

void mmi_MirrorLinkAlloc(MirrorLink* link) {
  if (link->allocated != 0) return;
  if (g_linkCount >= kLinkSlots) SYS_FATAL(g_linkCount, kLinkSlots);
  EnsureGeometry();
  if (g.geo.kind == 0) mmi_DisplayDefaults();
  link->pages = PagesOf(g.geo.height);
  link->width = g.geo.width;
  const uint32_t n = FrameBytes(link);
  link->codedRoom = 1 + 2 * n;
  link->frame = static_cast<uint8_t*>(sys_Malloc(n));
  link->previous = static_cast<uint8_t*>(sys_Malloc(n));
  link->coded = static_cast<uint8_t*>(sys_Malloc(link->codedRoom));
  link->diff = static_cast<uint8_t*>(sys_Malloc(link->codedRoom));
  std::memset(link->frame, 0, n);
  std::memset(link->previous, 0, n);
  std::memset(link->coded, 0, link->codedRoom);
  std::memset(link->diff, 0, link->codedRoom);
  for (uint32_t p = 0; p < MMI_DISPLAY_MAX_PAGES; p++) {
    link->pageRows[p] = p < link->pages ? link->frame + p * link->width : nullptr;
  }
  link->frameReceived = 0;
  ReassemblyReset(link);
  link->slot = static_cast<uint8_t>(g_linkCount);
  g_links[g_linkCount++] = link;
  link->timer = sys_TimerCreateArg(PostExpiry, link->slot);
  link->allocated = 1;
  RefreshStart(link);
}

void mmi_MirrorLinkFlush(MirrorLink* link, const MirrorArea& area) {
  CopyArea(link, area);
  mmi_MirrorLinkSend(link);
}

void mmi_MirrorLinkSend(MirrorLink* link) {
  mmi_MirrorLinkAlloc(link);
  const uint8_t full = link->fullRefresh;
  if (full != 0) {
    link->fullRefresh = 0;
    std::memset(link->previous, 0, FrameBytes(link));
  }
  const uint32_t n = FrameBytes(link);
  bool changed = false;
  for (uint32_t i = 0; i < n; i++) {
    link->diff[i] = link->frame[i] ^ link->previous[i];
    link->previous[i] = link->frame[i];
    changed = changed || link->diff[i] != 0;
  }
  if (!changed) return;
  const uint32_t length = sys_RleEncode(link->diff, link->coded, n);
  // The encoder picks the rarest byte as its marker, so at most n / 256 + 1
  // bytes are doubled: (n x 257) / 256 + 1 is the longest coded frame.
  if (length > (n * 257) / 256 + 1) SYS_FATAL(length, n);
  const uint32_t count = (length + MMI_DISPLAY_CHUNK_MAX - 1) / MMI_DISPLAY_CHUNK_MAX;
  for (uint32_t c = 0; c < count; c++) {
    const uint32_t at = c * MMI_DISPLAY_CHUNK_MAX;
    const uint32_t part = length - at < MMI_DISPLAY_CHUNK_MAX ? length - at : MMI_DISPLAY_CHUNK_MAX;
    uint8_t* p = mmi_RequestBuild(MMI_DISPLAY_FRAME_SIZE);
    p[12] = full != 0 ? 1 : 0;
    p[13] = static_cast<uint8_t>(c + 1);
    p[14] = static_cast<uint8_t>(count);
    sys_PutBe16(p + 16, static_cast<uint16_t>(part));
    std::memcpy(p + MMI_DISPLAY_FRAME_DATA, link->coded + at, part);
    mmi_RequestSend(MSG_ID_DISPLAY_FRAME, p);
  }
}

void mmi_MirrorLinkReceive(MirrorLink* link, const TaskMessage* m) {
  if (link->allocated == 0) return;
  if (Short(m, MMI_DISPLAY_FRAME_DATA)) return;
  if (!TakeChunk(link, m)) return;
  const uint32_t n = FrameBytes(link);
  uint32_t produced = n;
  (void)sys_RleDecode(link->coded, link->diff, link->total, &produced);
  if (produced != n) {
    link->total = 0;
    return;
  }
  if (Bytes(m)[12] != 0) std::memset(link->previous, 0, n);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t value = link->previous[i] ^ link->diff[i];
    link->pageRows[i / link->width][i % link->width] = value;
    link->previous[i] = value;
  }
  Output(link, link->pageRows, link->pages, link->width);
  link->frameReceived = 1;
  link->total = 0;
  if (link->fullRefresh != 0) {
    link->fullRefresh = 0;
    RefreshStart(link);
  }
}

MirrorLink* mmi_MirrorEngineLink() { return &g_engine; }

void mmi_MirrorBuffersAlloc() { mmi_MirrorLinkAlloc(&g_engine); }

void mmi_MirrorClear() {
  mmi_MirrorLinkAlloc(&g_engine);
  std::memset(g_engine.previous, 0, FrameBytes(&g_engine));
  mmi_MirrorOutput(g_engine.pageRows, g_engine.pages, g_engine.width);
}

void mmi_MirrorFlush(const MirrorArea& area) {
  CopyArea(&g_engine, area);
  mmi_MirrorSend();
}

void mmi_MirrorSend() {
  if (mmi_EngineMode() != MMI_DISPLAY_ENGINE_MODE_SENDER) return;
  mmi_MirrorLinkSend(&g_engine);
}

void mmi_OnMirrorFrame(const TaskMessage* m) { mmi_MirrorLinkReceive(&g_engine, m); }

bool mmi_MirrorFrameReceived() { return g_engine.frameReceived != 0; }

void mmi_FrameFill(bool on) {
  if (g_engine.allocated == 0) return;  // no frame to fill yet
  std::memset(g_engine.frame, on ? 0xFF : 0x00, FrameBytes(&g_engine));
}

// The engine's display output ends: its refresh timer goes and the frame
// state starts over (the next output sends a whole frame).
void mmi_DisplayRemoteEnd() {
  if (g_engine.timer == nullptr) return;  // no output running
  mmi_MirrorTimerDelete();
  g_engine.frameReceived = 0;
  g_engine.fullRefresh = 1;
}

void mmi_MirrorTimerDelete() {
  if (g_engine.timer == nullptr) return;
  (void)sys_StartCountBump(&g_engine.run);
  sys_TimerDelete(&g_engine.timer);
}

void mmi_MirrorOutputSet(uint8_t* buffer) {
  g_engine.output = buffer;
  g_engine.outputPages = mmi_DisplayPages();
  g_engine.outputWidth = mmi_DisplayWidth();
  if (g.displayPresent == 0 || buffer == nullptr) return;
  io_DisplaySetFrame(buffer);
  mmi_DisplayContrastApply();
  g_engine.redraw = io_DisplayRefresh;
  g_engine.redraw();
}

void mmi_MirrorOutputReset() {
  g_engine.output = nullptr;
  g_engine.redraw = nullptr;
  if (g.displayPresent != 0) io_DisplayBlank();
}

void mmi_MirrorOutput(uint8_t* const* pageRows, uint32_t pages, uint32_t width) {
  Output(&g_engine, pageRows, pages, width);
}
