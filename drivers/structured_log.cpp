#include "drivers/structured_log.h"

#include <cstring>
#include <ctime>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/structured_log_test_hooks.h"
#include "core/time_base.h"
#include "drivers/rtc.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kBlock = 512;  // the write-position search's first block

// ---- The logs ------------------------------------------------------------------------

template <uint16_t Size>
struct LogStore {
  SmlogState state;
  SmlogRecord records[LOG_SMLOG_BUFFERS];
  uint8_t buffer[LOG_SMLOG_BUFFERS * (Size + 1)];
};
LogStore<75> g_qos;
LogStore<23> g_test;
LogStore<14> g_packet;
LogStore<21> g_keys;
LogStore<21> g_location;
LogStore<20> g_diag;

struct Module {
  uint8_t started;
  uint8_t logging_on;
  IoDevice* endpoint;
  uint32_t mask;
  uint8_t mask_valid;
};
Module g_module;
// Test support: starts are ignored while set (a fresh file system stays empty).
bool g_hold_start = false;

}  // namespace

const SmlogDescriptor LOG_SMLOG_P25_TRUNK_QOS = {0,      2,           5,           75,           150016,
                                                 "P25_TRUNK_QOS", "SMLOG/1/P25_TRUNK_QOS-2", &g_qos.state,
                                                 g_qos.records,   g_qos.buffer};
const SmlogDescriptor LOG_SMLOG_TEST = {3,      2,           5,          23,          46080, "TEST", "SMLOG/1/TEST-2",
                                       &g_test.state, g_test.records, g_test.buffer};
const SmlogDescriptor LOG_SMLOG_PACKET_DATA = {4,       1,           5,          14,
                                               28160,   "PACKET_DATA", "SMLOG/1/PACKET_DATA-1", &g_packet.state,
                                               g_packet.records, g_packet.buffer};
const SmlogDescriptor LOG_SMLOG_KEY_PRESS = {5,     1,           5,        21, 42496, "KEY_PRESS", "SMLOG/1/KEY_PRESS-1",
                                             &g_keys.state, g_keys.records, g_keys.buffer};
const SmlogDescriptor LOG_SMLOG_LOCATION = {6,        1,           5,
                                            21,       42496,       "LOCATION",
                                            "SMLOG/1/LOCATION-1", &g_location.state, g_location.records,
                                            g_location.buffer};
const SmlogDescriptor LOG_SMLOG_DIAGNOSTICS = {7,     2,           5,         20,
                                               40448, "DIAGNOSTICS", "SMLOG/1/DIAGNOSTICS-2", &g_diag.state,
                                               g_diag.records, g_diag.buffer};

namespace {

const SmlogDescriptor* const kOrder[LOG_SMLOG_COUNT] = {&LOG_SMLOG_DIAGNOSTICS, &LOG_SMLOG_KEY_PRESS,
                                                        &LOG_SMLOG_LOCATION,    &LOG_SMLOG_P25_TRUNK_QOS,
                                                        &LOG_SMLOG_PACKET_DATA, &LOG_SMLOG_TEST};

uint8_t ReadField8(uint32_t id) { return static_cast<uint8_t>(db_ReadField(nullptr, id, 0, 0, 8, 0, 0) & 0xFF); }

void NeedInstance1() {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(1, 0);
}

// ---- Persistent variables ----------------------------------------------------------

uint32_t EnableMask() {
  if (!g_module.mask_valid) {
    uint8_t b[4] = {};
    (void)nv_Read(NV_SMLOG_ENABLE_MASK, b, sizeof b);  // the default on false
    g_module.mask = sys_GetBe32(b);
    g_module.mask_valid = 1;
  }
  return g_module.mask;
}

// Writes inside an update session when one can be opened.
void WriteItem(uint16_t index, const void* value, uint16_t size) {
  if (!nv_BeginUpdate()) return;
  nv_Write(index, value, size);
  nv_EndUpdate(nullptr);
}

void StoreMask(uint32_t mask) {
  g_module.mask = mask;
  g_module.mask_valid = 1;
  uint8_t b[4];
  sys_PutBe32(b, mask);
  WriteItem(NV_SMLOG_ENABLE_MASK, b, sizeof b);
}

void StoreGlobal(uint8_t on) { WriteItem(NV_SMLOG_GLOBAL, &on, 1); }

// When item 37 was never stored: mark it, then take the logs' enable bits and
// the global switch from the codeplug (once per radio, not per start).
void ApplyCodeplugDefaults() {
  uint8_t marker = 0;
  if (nv_Read(NV_SMLOG_DEFAULTS_APPLIED, &marker, 1)) return;
  // Without codeplug instance 1 the defaults wait for a start that has it.
  if (!db_IsInstanceOpen(1)) return;
  const uint8_t one = 1;
  WriteItem(NV_SMLOG_DEFAULTS_APPLIED, &one, 1);
  uint32_t mask = EnableMask();
  const auto set = [&mask](uint32_t id, uint32_t field) {
    if (ReadField8(field) == 1) {
      mask |= 1u << id;
    } else {
      mask &= ~(1u << id);
    }
  };
  set(0, LOG_SMLOG_FIELD_DEFAULT_0_1);
  set(1, LOG_SMLOG_FIELD_DEFAULT_0_1);
  set(7, LOG_SMLOG_FIELD_DEFAULT_7);
  set(6, LOG_SMLOG_FIELD_DEFAULT_6);
  set(5, LOG_SMLOG_FIELD_DEFAULT_5);
  StoreMask(mask);
  StoreGlobal(ReadField8(LOG_SMLOG_FIELD_DEFAULT_GLOBAL) == 1 ? 1 : 0);
}

// ---- Writing -----------------------------------------------------------------------

void StartNext(const SmlogDescriptor* desc);

void RecordDone(SmlogRecord* r) {
  const SmlogDescriptor* desc = r->desc;
  SmlogState* s = desc->state;
  if (r->next != nullptr) SYS_FATAL(desc->id, 0);
  {
    KernSchedLockGuard lock;
    if (s->dropped > 0) {
      const auto count = static_cast<uint16_t>(s->dropped > 0xFFFF ? 0xFFFF : s->dropped);
      s->dropped = -1;
      r->summary = 1;
      uint8_t* c = r->buffer + LOG_SMLOG_HEADER;
      log_SmlogPutU8(&c, 0);
      log_SmlogPutU16(&c, count);
      // The log is busy: the summary only joins the pending list.
      log_SmlogRecordSubmit(r);
    } else {
      r->next = s->free_list;
      s->free_list = r;
      s->dropped = 0;
    }
  }
  if (g_module.started) StartNext(desc);
}

void WriteDone(uint32_t, FsRequest*, void* arg) { RecordDone(static_cast<SmlogRecord*>(arg)); }

// The flag byte and time stamp of a record about to be written.
void PutHeader(const SmlogDescriptor* desc, SmlogRecord* r) {
  uint8_t* b = r->buffer;
  b[0] = 0xFF;
  uint8_t* c = b + 1;
  log_SmlogPutTime(&c, static_cast<uint32_t>(r->uptime_ms >> 32), static_cast<uint32_t>(r->uptime_ms));
  if (c - b != static_cast<long>(LOG_SMLOG_HEADER)) {
    log_Error(LOG_SMLOG_LOG_HEADER_SIZE, HAL_HERE(), desc->id, static_cast<uint32_t>(c - b));
  }
  uint8_t f = 0x3F;
  if (desc->state->pass == 0) f &= static_cast<uint8_t>(~0x20);
  if (r->summary) f &= static_cast<uint8_t>(~0x10);
  b[0] = f;
}

void FileWriter(const SmlogDescriptor* desc, SmlogRecord* r) {
  SmlogState* s = desc->state;
  PutHeader(desc, r);
  FsRequest* q = &s->request;
  std::memset(q, 0, sizeof *q);
  q->file = s->file;
  q->offset = s->offset;
  q->data = r->buffer;
  q->length = desc->record_size;
  q->arg = r;
  q->done = WriteDone;
  s->offset += desc->record_size;
  if (s->offset + desc->record_size < desc->limit) {
    // The next slot reads as the end of the log.
    r->buffer[desc->record_size] = 0xFF;
    q->length = desc->record_size + 1u;
  } else {
    s->offset = 0;
    s->pass ^= 1;
  }
  const uint32_t result = fs_RequestWrite(q);
  if (result != 0) log_Error(LOG_SMLOG_LOG_WRITE_REFUSED, HAL_HERE(), desc->id, result);
}

void StreamWriter(const SmlogDescriptor* desc, SmlogRecord* r) {
  PutHeader(desc, r);
  log_SmlogStreamSend(g_module.endpoint, log_SmlogStreamFrame(desc, r));
  desc->state->offset += desc->record_size;
  RecordDone(r);
}

void StartNext(const SmlogDescriptor* desc) {
  SmlogState* s = desc->state;
  if (!s->busy) {
    log_Error(LOG_SMLOG_LOG_NOT_BUSY, HAL_HERE(), desc->id, 0);
    return;
  }
  if (!s->active) {
    log_Error(LOG_SMLOG_LOG_NOT_ACTIVE, HAL_HERE(), desc->id, 0);
    return;
  }
  if (s->file == nullptr) SYS_FATAL(desc->id, 0);
  SmlogRecord* r = nullptr;
  {
    KernSchedLockGuard lock;
    r = s->head;
    if (r == nullptr) {
      s->busy = 0;
      return;
    }
    s->head = r->next;
    if (s->head == nullptr) s->tail = &s->head;
    r->next = nullptr;
  }
  s->writer(desc, r);
}

// ---- Start -------------------------------------------------------------------------

struct FileReader {
  FsFile* file;
};
bool ReadFileByte(void* ctx, uint32_t offset, uint8_t* out) {
  return fs_Read(static_cast<FileReader*>(ctx)->file, offset, 1, out) == 0;
}

void CreateDone(uint32_t status, FsFile* file, FsRequest*, void* arg) {
  const auto* desc = static_cast<const SmlogDescriptor*>(arg);
  SmlogState* s = desc->state;
  if (s->file != nullptr) SYS_FATAL(desc->id, 1);
  if (status != 0 && file == nullptr) return;  // stays inactive
  if (status != 0 || file == nullptr) SYS_FATAL(desc->id, status);
  s->file = file;
  s->offset = 0;
  s->pass = 0;
  s->active = 1;
}

void Recreate(const SmlogDescriptor* desc) {
  SmlogState* s = desc->state;
  fs_Close(&s->file);
  FsRequest* q = &s->request;
  std::memset(q, 0, sizeof *q);
  q->path = desc->path;
  q->reserve = 0;
  q->arg = const_cast<SmlogDescriptor*>(desc);
  q->create_done = CreateDone;
  const uint32_t result = fs_RequestCreate(q);
  if (result != 0) log_Error(LOG_SMLOG_LOG_CREATE_REFUSED, HAL_HERE(), desc->id, result);
}

void OpenLog(const SmlogDescriptor* desc, bool stream) {
  SmlogState* s = desc->state;
  s->writer = stream ? StreamWriter : FileWriter;
  s->offset = 0;
  if (s->file != nullptr) log_Error(LOG_SMLOG_LOG_HANDLE_LEFT, HAL_HERE(), desc->id, 0);
  const uint32_t result = fs_Open(&s->file, desc->path);
  if (result == FS_NOT_FOUND) {
    Recreate(desc);
    return;
  }
  if (result != 0) {
    log_Error(LOG_SMLOG_LOG_OPEN_FAILED, HAL_HERE(), desc->id, result);
    s->file = nullptr;
    return;
  }
  if (desc->record_size > kBlock || desc->limit <= kBlock) {
    log_Error(LOG_SMLOG_LOG_BAD_GEOMETRY, HAL_HERE(), desc->id, desc->record_size);
    Recreate(desc);
    return;
  }
  FileReader reader{s->file};
  uint32_t offset = 0;
  uint8_t pass = 0;
  if (!log_SmlogFindPosition(fs_GetSize(s->file), desc->record_size, desc->limit, ReadFileByte, &reader, &offset,
                             &pass)) {
    Recreate(desc);
    return;
  }
  s->offset = offset;
  s->pass = pass;
  s->active = 1;
}

void ResetLog(const SmlogDescriptor* desc) {
  SmlogState* s = desc->state;
  std::memset(s, 0, sizeof *s);
  s->tail = &s->head;
  std::memset(desc->records, 0, sizeof(SmlogRecord) * desc->buffers);
  std::memset(desc->buffer, 0, static_cast<size_t>(desc->buffers) * (desc->record_size + 1u));
  for (uint32_t i = desc->buffers; i-- > 0;) {
    SmlogRecord* r = &desc->records[i];
    r->desc = desc;
    r->buffer = desc->buffer + i * (desc->record_size + 1u);
    r->next = s->free_list;
    s->free_list = r;
  }
}

// ---- Stream ------------------------------------------------------------------------

// A line received on the stream's port: nothing reads it, its owner frees it.
void StreamSent(const PdLine* line) { sys_Free(line->block); }

void StreamStatus(uint8_t status) {
  if (status == 0) log_Error(LOG_SMLOG_LOG_STREAM_STATUS, HAL_HERE(), 0, 0);
}

struct StreamFrame {
  IoDevice* endpoint;
  uint8_t* frame;
};

void SendInPers(void* args) {
  const auto* f = static_cast<const StreamFrame*>(args);
  if (f->endpoint == nullptr) {  // detached meanwhile: nothing carries it
    sys_Free(f->frame);
    return;
  }
  const PdHexSend send{f->endpoint, f->frame, 2u + sys_GetBe16(f->frame), 0, 1};
  pd_HexChannelSend(&send);
}

}  // namespace

const SmlogDescriptor* log_SmlogDescriptor(uint32_t index) {
  return index < LOG_SMLOG_COUNT ? kOrder[index] : nullptr;
}

const SmlogState* log_SmlogStateOf(const SmlogDescriptor* desc) { return desc->state; }

// ---- Record writers --------------------------------------------------------------------

SmlogRecord* log_SmlogRecordAlloc(const SmlogDescriptor* desc, uint8_t** cursor) {
  *cursor = nullptr;
  SmlogState* s = desc->state;
  SmlogRecord* r = nullptr;
  {
    KernSchedLockGuard lock;
    if (!g_module.started || !g_module.logging_on || !s->active) return nullptr;
    r = s->free_list;
    if (r == nullptr) {
      if (s->dropped != -1) s->dropped++;
      return nullptr;
    }
    s->free_list = r->next;
    r->next = nullptr;
  }
  r->uptime_ms = sys_NowMs();
  r->summary = 0;
  *cursor = r->buffer + LOG_SMLOG_HEADER;
  return r;
}

void log_SmlogPutU8(uint8_t** cursor, uint8_t value) { *(*cursor)++ = value; }

void log_SmlogPutU16(uint8_t** cursor, uint16_t value) {
  sys_PutBe16(*cursor, value);
  *cursor += 2;
}

void log_SmlogPutS16(uint8_t** cursor, int16_t value) { log_SmlogPutU16(cursor, static_cast<uint16_t>(value)); }

void log_SmlogPutU32(uint8_t** cursor, uint32_t value) {
  sys_PutBe32(*cursor, value);
  *cursor += 4;
}

void log_SmlogPutTime(uint8_t** cursor, uint32_t high, uint32_t low) {
  struct tm t {};
  if (io_RtcGetTime(&t) != -1) {
    const uint32_t years = static_cast<uint32_t>(t.tm_year - 100);
    uint32_t w0 = ((years << 4) & 0x3FFF) | static_cast<uint32_t>(t.tm_mon + 1);
    w0 |= io_RtcGetSyncState() == 2 ? 0x4000u : 0x8000u;
    const uint32_t w1 = static_cast<uint32_t>(t.tm_mday) << 11 | ((static_cast<uint32_t>(t.tm_hour) << 6) & 0x7FF) |
                        static_cast<uint32_t>(t.tm_min);
    const uint32_t w2 = static_cast<uint32_t>(t.tm_sec) << 10;
    log_SmlogPutU16(cursor, static_cast<uint16_t>(w0));
    log_SmlogPutU16(cursor, static_cast<uint16_t>(w1));
    log_SmlogPutU16(cursor, static_cast<uint16_t>(w2));
    return;
  }
  log_SmlogPutU8(cursor, 0xFF);
  log_SmlogPutU8(cursor, static_cast<uint8_t>(high));
  log_SmlogPutU32(cursor, low);
}

namespace {

// round(degrees x 2^23 / span) from degrees, minutes and ten-thousandths of
// a minute; kept inside the signed 24-bit range, whose lowest value
// (0x800000) marks "no fix".
uint32_t Angle(uint32_t degrees, uint32_t minutes, uint32_t fraction, bool negative, uint32_t span) {
  const uint64_t t = static_cast<uint64_t>(degrees) * 600000u + static_cast<uint64_t>(minutes) * 10000u + fraction;
  const uint64_t d = static_cast<uint64_t>(span) * 600000u;
  uint64_t v = ((t << 23) + d / 2) / d;
  if (v > 0x7FFFFF) v = 0x7FFFFF;
  const int32_t s = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
  return static_cast<uint32_t>(s) & 0xFFFFFF;
}

void Put24(uint8_t** cursor, uint32_t v) {
  log_SmlogPutU8(cursor, static_cast<uint8_t>(v >> 16));
  log_SmlogPutU16(cursor, static_cast<uint16_t>(v));
}

}  // namespace

void log_SmlogPutPosition(uint8_t** cursor) {
  GpsFix fix{};
  if (gps_GetLatestFix(&fix) == 0 || fix.status == 3 || fix.status != 1) {
    Put24(cursor, 0x800000);
    Put24(cursor, 0xFFFFFF);
    log_SmlogPutU16(cursor, 0);
    return;
  }
  Put24(cursor, Angle(fix.latDegrees, fix.latMinutes, fix.latMinuteFraction, fix.latHemisphere == 2, 90));
  Put24(cursor, Angle(fix.lonDegrees, fix.lonMinutes, fix.lonMinuteFraction, fix.lonHemisphere == 4, 180));
  const uint64_t now = sys_NowMs();
  const uint64_t age = now > fix.receivedMs ? (now - fix.receivedMs) / 1000 : 0;
  log_SmlogPutU16(cursor, age > 65534 ? 0xFFFF : static_cast<uint16_t>(age));
}

void log_SmlogRecordSubmit(SmlogRecord* record) {
  const SmlogDescriptor* desc = record->desc;
  SmlogState* s = desc->state;
  if (!g_module.started) {
    log_Error(LOG_SMLOG_LOG_NOT_STARTED, HAL_HERE(), desc->id, 0);
    return;
  }
  bool start = false;
  {
    KernSchedLockGuard lock;
    if (*s->tail != nullptr) SYS_FATAL(desc->id, 0);
    record->next = nullptr;
    *s->tail = record;
    s->tail = &record->next;
    if (!s->busy) {
      s->busy = 1;
      start = true;
    }
  }
  if (start) StartNext(desc);
}

// ---- Control -----------------------------------------------------------------------

void log_SmlogStart() {
  if (g_module.started || g_hold_start) return;
  ApplyCodeplugDefaults();
  for (const SmlogDescriptor* d : kOrder) ResetLog(d);
  g_module.logging_on = log_SmlogGlobalEnabled();
  g_module.started = 1;
  // Without codeplug instance 1 the logs go to their files.
  const bool stream = db_IsInstanceOpen(1) && log_SmlogIsStreamMode();
  for (const SmlogDescriptor* d : kOrder) {
    if (log_SmlogIsLogEnabled(d->id) && !d->state->active) OpenLog(d, stream);
  }
}

void log_SmlogStop() {
  if (!g_module.started) return;
  KernSchedLockGuard lock;
  g_module.started = 0;
  g_module.logging_on = 0;
  for (const SmlogDescriptor* d : kOrder) d->state->active = 0;
}

void log_SmlogPause() {
  if (!g_module.logging_on) return;
  g_module.logging_on = 0;
  StoreGlobal(0);
}

uint32_t log_SmlogResume() {
  if (!g_module.started) return 1;
  if (!g_module.logging_on) {
    g_module.logging_on = 1;
    StoreGlobal(1);
  }
  return 0;
}

bool log_SmlogIsActive() { return g_module.started && g_module.logging_on; }

bool log_SmlogAnyLogOpen() {
  if (!log_SmlogIsActive()) return false;
  for (const SmlogDescriptor* d : kOrder) {
    if (d->state->active) return true;
  }
  return false;
}

uint8_t log_SmlogGlobalEnabled() {
  uint8_t on = 0;
  (void)nv_Read(NV_SMLOG_GLOBAL, &on, 1);  // the default on false
  return on;
}

void log_SmlogSetGlobalEnabled(uint8_t on) { StoreGlobal(on); }

uint8_t log_SmlogIsLogEnabled(uint32_t id) {
  if (id > 31) {
    log_Error(LOG_SMLOG_LOG_BAD_ID_READ, HAL_HERE(), id, 0);
    return 0;
  }
  return static_cast<uint8_t>((EnableMask() >> id) & 1);
}

void log_SmlogSetLogEnabled(uint32_t id, uint8_t on) {
  if (id > 31) {
    log_Error(LOG_SMLOG_LOG_BAD_ID_WRITE, HAL_HERE(), id, on);
    return;
  }
  uint32_t mask = EnableMask();
  if (on) {
    mask |= 1u << id;
  } else {
    mask &= ~(1u << id);
  }
  StoreMask(mask);
}

bool log_SmlogIsStreamMode() {
  NeedInstance1();
  return ReadField8(LOG_SMLOG_FIELD_OUTPUT_MODE) == 1;
}

uint8_t log_SmlogStreamPort() {
  NeedInstance1();
  return ReadField8(LOG_SMLOG_FIELD_STREAM_PORT);
}

void log_SmlogStreamAttach(IoDevice* device) {
  uint8_t rate = 5;
  if (!db_IsInstanceOpen(1) ||
      db_ReadArray(nullptr, LOG_SMLOG_FIELD_STREAM_RATE, 0, 1, DB_ARRAY_BYTES, &rate, 0) != 1) {
    rate = 5;
  }
  SerialPortConfig c{};
  io_DevGetConfig(device, &c);
  c.rate = rate;
  io_DevSetConfig(device, &c);
  g_module.endpoint = device;
  const PdHexChannel channel{device, StreamSent, StreamStatus};
  pd_HexChannelOpen(&channel);
}

uint8_t* log_SmlogStreamFrame(const SmlogDescriptor* desc, const SmlogRecord* record) {
  const auto path_length = static_cast<uint32_t>(std::strlen(desc->path));
  const uint32_t rest = desc->record_size + path_length + 1;
  auto* frame = static_cast<uint8_t*>(sys_Malloc(2 + rest));
  sys_PutBe16(frame, static_cast<uint16_t>(rest));
  std::memcpy(frame + 2, desc->path, path_length);
  frame[2 + path_length] = '/';
  std::memcpy(frame + 3 + path_length, record->buffer, desc->record_size);
  return frame;
}

void log_SmlogStreamDetach() { g_module.endpoint = nullptr; }

void log_SmlogStreamSend(IoDevice* endpoint, uint8_t* frame) {
  auto* f = static_cast<StreamFrame*>(sys_PostCall(TASK_PERS, SendInPers, sizeof(StreamFrame)));
  f->endpoint = endpoint;
  f->frame = frame;
  sys_PostCommit(TASK_PERS);
}

// ---- Write position ----------------------------------------------------------------

bool log_SmlogFindPosition(uint32_t size, uint32_t record_size, uint32_t limit, SmlogReadByte read, void* ctx,
                           uint32_t* offset, uint8_t* pass) {
  if (size == 0) {
    *offset = 0;
    *pass = 0;
    return true;
  }
  if (record_size == 0) return false;
  const uint32_t n = size / record_size;
  if (n == 0 || static_cast<uint64_t>(n) * record_size > limit) return false;
  const auto flag = [&](uint32_t slot, uint8_t* out) { return read(ctx, slot * record_size, out); };
  // A slot whose flag has bit 6 set and bit 7 clear holds no record: skipped.
  const auto skipped = [](uint8_t f) { return (f & 0xC0) == 0x40; };
  uint32_t first = 0;
  uint8_t f = 0;
  for (;; first++) {
    if (first == n) return false;
    if (!flag(first, &f)) return false;
    if (!skipped(f)) break;
  }
  if (f & 0x80) {
    // The start of the file holds no record: the first block is being
    // rewritten; the slot past it tells the pass that wrapped.
    const uint32_t past = kBlock / record_size + 1;
    if (n <= past) return false;
    uint8_t g = 0;
    if (!flag(past, &g)) return false;
    *offset = 0;
    *pass = static_cast<uint8_t>(((g >> 5) & 1) ^ 1);
    return true;
  }
  const uint8_t t = (f >> 5) & 1;
  uint32_t lo = first;
  uint32_t hi = n;
  while (hi > lo + 1) {
    const uint32_t mid = (lo + hi) / 2;
    uint32_t m = mid;
    uint8_t g = 0;
    for (;;) {
      if (!flag(m, &g)) return false;
      if (!skipped(g)) break;
      if (--m == lo) break;
    }
    if (m == lo) {
      lo = mid;
    } else if (g & 0x80) {
      hi = m;
    } else if (((g >> 5) & 1) == t) {
      lo = mid;
    } else {
      hi = m;
    }
  }
  if (static_cast<uint64_t>(hi) * record_size + record_size > limit) {
    // Every slot up to the limit holds this pass: the next record starts the
    // next pass at the start, as the writer does after the last slot.
    *offset = 0;
    *pass = static_cast<uint8_t>(t ^ 1);
    return true;
  }
  *offset = hi * record_size;
  *pass = t;
  return true;
}

// ---- Test support ----------------------------------------------------------------------

void log_SmlogTestHoldStart(bool hold) { g_hold_start = hold; }

void log_SmlogTestReset() {
  g_module = Module{};
  for (const SmlogDescriptor* d : kOrder) ResetLog(d);
}
