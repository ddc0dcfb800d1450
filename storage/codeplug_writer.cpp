// Codeplug database writer: every operation becomes a list of bit segments
// (value, width, absolute bit position in the partition) that the DATABASE
// task merges into the block buffers one block at a time.
#include "storage/codeplug_writer.h"

#include <cstring>

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db_internal.h"
#include "storage/codeplug_format.h"

namespace {

constexpr uint32_t kMaxSegments = 260;  // a step byte and 255 descriptors, or 255 elements
constexpr uint32_t kBlockBits = LBM_BLOCK_SIZE * 8;
constexpr uint32_t kMaxRecordAreaBytes = 0x1FFFFE;

struct Segment {
  uint32_t bit;
  uint32_t value;
  uint8_t width;
};

}  // namespace

struct DbWriter {
  bool active;
  uint8_t index;
  LbmVersion* version;
  uint32_t bytes;    // partition size
  DbWriteDone done;  // null: the blocking session collects the status
  void* doneArg;
  bool running;
  bool pending;  // completed, status not yet collected
  bool waiting;
  uint8_t last;   // last table number
  uint32_t next;  // next free byte offset for a table
  DbLookupCache cache;
  LbmBlockRef* held;
  Segment seg[kMaxSegments];
  uint32_t segCount;
  uint32_t segAt;
  uint32_t segDone;  // bits of seg[segAt] already merged
  uint32_t status;   // preset result of an operation with no segment
  bool wiping;       // a rebuild is erasing the blocks changed before it
  uint16_t wipeNext;  // the next block it looks at
  bool ending;
  LbmCommitFn durable;
  void* durableArg;
  KernSem sem;
};

namespace {

DbWriter g_writer[DB_INSTANCES];
uint32_t g_test_fail;  // test support: status for the next granted block (0: none)


void CheckWriter(const DbWriter* w) {
  if (w == nullptr || w < &g_writer[0] || w >= &g_writer[DB_INSTANCES] || !w->active) SYS_FATAL(hal_DataAddr32(w), 0);
}

// A fresh cache for the writer's version: the last table number is the
// writer's own, since a rebuild leaves the header erased until the end.
void ResetCache(DbWriter* w) {
  KernSchedLockGuard lock;
  w->cache = {};
  w->cache.valid = true;
  w->cache.stamp = fs_LbmGetVersionNumber(w->version);
  w->cache.last = w->last;
  w->cache.table = -1;
  w->cache.field = -1;
}

void Complete(DbWriter* w, uint32_t status) {
  w->running = false;
  w->pending = true;
  w->status = status;
  if (w->done != nullptr) {
    w->pending = false;
    w->done(w, status, w->doneArg);
    return;
  }
  kern_SemPost(&w->sem);
}

void Finish(DbWriter* w);
void Step(DbWriter* w);

void OnBlock(uint32_t status, LbmBlockRef* ref, void* arg) {
  auto* w = static_cast<DbWriter*>(arg);
  if (status == LBM_STATUS_OK && g_test_fail != 0) {
    fs_LbmReleaseBlock(&ref);
    status = g_test_fail;
    g_test_fail = 0;
  }
  if (status != LBM_STATUS_OK) {
    Complete(w, status);
    return;
  }
  w->held = ref;
  Step(w);
}

// A rebuild's first part: the block manager forgets only the blocks the
// version has not changed, so each block changed before the rebuild (held in
// a buffer or already written out) is filled with 0xFF here, as an unwritten
// block reads. False while it waits for a block.
bool Wipe(DbWriter* w) {
  const uint16_t blocks = static_cast<uint16_t>(w->bytes / LBM_BLOCK_SIZE);
  while (w->wiping) {
    uint16_t k = w->wipeNext;
    while (k < blocks && !fs_LbmIsBlockWritten(w->version, k)) k++;
    w->wipeNext = k;
    if (k == blocks) {
      w->wiping = false;
      break;
    }
    if (w->held == nullptr || fs_LbmBlockNumber(w->held) != k) {
      fs_LbmReleaseBlock(&w->held);
      fs_LbmGetBlockForWrite(w->version, k, w, OnBlock);
      return false;
    }
    memset(fs_LbmBlockData(w->held), 0xFF, LBM_BLOCK_SIZE);
    w->wipeNext = static_cast<uint16_t>(k + 1);
  }
  return true;
}

// Merges the segments, asking for the next block whenever the bits continue
// in another one; the writer holds one block buffer at a time.
void Step(DbWriter* w) {
  if (!Wipe(w)) return;
  while (w->segAt < w->segCount) {
    const Segment& s = w->seg[w->segAt];
    const uint32_t bit = s.bit + w->segDone;
    const uint16_t block = static_cast<uint16_t>(bit / kBlockBits);
    if (w->held == nullptr || fs_LbmBlockNumber(w->held) != block) {
      fs_LbmReleaseBlock(&w->held);
      fs_LbmGetBlockForWrite(w->version, block, w, OnBlock);
      return;
    }
    uint32_t n = s.width - w->segDone;
    if (n > kBlockBits - bit % kBlockBits) n = kBlockBits - bit % kBlockBits;
    dbf_PutBits(fs_LbmBlockData(w->held), bit % kBlockBits, n, s.value >> w->segDone);
    w->segDone += n;
    if (w->segDone == s.width) {
      w->segAt++;
      w->segDone = 0;
    }
  }
  if (w->ending) {
    Finish(w);
    return;
  }
  Complete(w, w->status);
}

void StepPosted(void* args) {
  DbWriter* w;
  memcpy(&w, args, sizeof w);
  Step(w);
}

void Post(DbWriter* w) {
  void* a = sys_PostCall(TASK_DATABASE, StepPosted, sizeof w);
  memcpy(a, &w, sizeof w);
  sys_PostCommit(TASK_DATABASE);
}

// Starts an operation: the caller has filled seg[0..segCount).
void Start(DbWriter* w, uint32_t status) {
  w->running = true;
  w->segAt = 0;
  w->segDone = 0;
  w->status = status;
  Post(w);
}

void Begin(DbWriter* w) {
  CheckWriter(w);
  if (w->running || w->pending) SYS_FATAL(w->index, w->running);
  w->segCount = 0;
}

void Add(DbWriter* w, uint32_t bit, uint8_t width, uint32_t value) {
  if (w->segCount >= kMaxSegments) SYS_FATAL(w->segCount, 0);
  if (bit / 8 + (width + 7u) / 8 > w->bytes) SYS_FATAL(bit, width);
  w->seg[w->segCount++] = {bit, value, width};
}

// Block 0 is held here: the header, then the checksum over the whole
// version, the commit and the registration of what validates.
void Finish(DbWriter* w) {
  uint8_t* b0 = fs_LbmBlockData(w->held);
  uint16_t sum = dbf_ChecksumAdd(0, b0 + 2, LBM_BLOCK_SIZE - 2);
  const uint16_t blocks = static_cast<uint16_t>(w->bytes / LBM_BLOCK_SIZE);
  uint8_t buf[LBM_BLOCK_SIZE];
  for (uint16_t k = 1; k < blocks; k++) {
    if (!fs_LbmIsBlockWritten(w->version, k)) continue;
    fs_LbmRead(w->version, k, 0, LBM_BLOCK_SIZE, buf);
    sum = dbf_ChecksumAdd(sum, buf, LBM_BLOCK_SIZE);
  }
  b0[0] = static_cast<uint8_t>(sum >> 8);
  b0[1] = static_cast<uint8_t>(sum);
  fs_LbmReleaseBlock(&w->held);
  fs_LbmCommitVersion(w->version, w->durable, w->durableArg);
  LbmVersion* v = w->version;
  {
    // From here the version is an ordinary committed one: readers use the
    // slot's cache, never this writer's.
    KernSchedLockGuard lock;
    w->version = nullptr;
    w->active = false;
  }
  // A commit that does not validate leaves the old instance registered; the
  // completion reports 0 either way, as the callers treat non-zero as fatal.
  (void)db_RegisterIfValid(v);
  w->ending = false;
  w->running = false;
  w->pending = false;
  if (w->done != nullptr) {
    // An end without waiting: nobody waits on the semaphore any more.
    kern_SemDestroy(&w->sem);
    w->done(w, 0, w->doneArg);
  } else {
    w->status = 0;
    kern_SemPost(&w->sem);
  }
}

uint32_t NextFreeOffset(LbmVersion* v, uint8_t last) {
  uint32_t next = dbf_FirstTableOffset(last);
  for (uint32_t t = 0; t <= last; t++) {
    uint8_t e[4];
    db_ReadBytes(v, DBF_HEADER_BYTES + 4 * t, 4, e);
    const uint32_t entry = dbf_GetWord(e);
    if (entry == DBF_ABSENT) continue;
    const uint32_t o = dbf_DirEntryOffset(entry);
    uint8_t h[8];
    db_ReadBytes(v, o, 8, h);
    DbfTableHeader th;
    dbf_DecodeTableHeader(h, &th);
    uint32_t end = o + 2 * th.descUnits + 4u * th.fields;
    if (LBM_BLOCK_SIZE - end % LBM_BLOCK_SIZE < 8) end += LBM_BLOCK_SIZE - end % LBM_BLOCK_SIZE;
    if (end > next) next = end;
  }
  return next;
}

struct Grant {
  KernSem sem;
  uint32_t status;
  LbmVersion* version;
};

void OnGrant(LbmRequest* r, uint32_t status, LbmVersion* v) {
  auto* g = static_cast<Grant*>(r->arg);
  g->status = status;
  g->version = v;
  kern_SemPost(&g->sem);
}

void CheckNotDatabaseTask() {
  if (sys_CurrentContextId() == TASK_DATABASE) SYS_FATAL(TASK_DATABASE, 0);
}

// The field of one record for a write; every failure is misuse.
DbFieldLoc Locate(DbWriter* w, uint32_t id, uint16_t record) {
  if ((id >> 16) != w->index) SYS_FATAL(id, w->index);
  DbFieldLoc f;
  const uint32_t code = db_ResolveField(w->version, id, record, &f);
  if (code != 0) SYS_FATAL(code, id);
  return f;
}

}  // namespace

DbLookupCache* db_WriterCacheFor(const LbmVersion* v) {
  for (DbWriter& w : g_writer) {
    if (w.active && w.version == v) return &w.cache;
  }
  return nullptr;
}

void db_WriterReset() {
  g_test_fail = 0;
  for (DbWriter& w : g_writer) {
    w.active = false;
    w.version = nullptr;
    w.held = nullptr;
  }
}

uint8_t db_BeginWrite(uint8_t index, DbWriter** out, uint8_t validate) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  CheckNotDatabaseTask();
  if (!db_IsStarted()) return 1;
  // A second writer of the same instance waits here: the block manager
  // grants the next version only once the first is committed or discarded.
  Grant g{};
  kern_SemInit(&g.sem, 0);
  LbmRequest r{nullptr, &g, index, OnGrant};
  fs_LbmRequestVersion(&r);
  kern_SemWait(&g.sem);
  kern_SemDestroy(&g.sem);
  if (g.status != LBM_STATUS_OK) return 1;
  return db_BeginWriteGranted(index, g.version, out, validate);
}

uint8_t db_BeginWriteGranted(uint8_t index, LbmVersion* v, DbWriter** out, uint8_t validate) {
  if (index >= DB_INSTANCES || v == nullptr || fs_LbmGetPartitionIndex(v) != index) {
    SYS_FATAL(index, hal_DataAddr32(v));
  }
  uint8_t header[8];
  db_ReadBytes(v, 0, 8, header);
  uint8_t last = header[5];
  DbInstance* reg = db_AcquireInstance(index, nullptr);
  LbmVersion* latest = fs_LbmOpenPartition(index);
  const bool same = reg != nullptr && reinterpret_cast<LbmVersion*>(reg) == latest;
  db_ReleaseInstance(&reg);
  fs_LbmRelease(&latest);
  if (!same) {
    if (!db_CheckHeader(v)) {
      // A blank or damaged partition can still be written from scratch: the
      // writer has no tables, so only a rebuild can follow.
      if (validate != 0) {
        fs_LbmDiscardVersion(&v);
        return 1;
      }
      last = 0;
    } else if (validate != 0 && !db_Validate(v)) {
      fs_LbmDiscardVersion(&v);
      return 1;
    }
  }
  DbWriter* w = &g_writer[index];
  if (w->active) SYS_FATAL(index, 1);
  memset(static_cast<void*>(w), 0, sizeof *w);
  kern_SemInit(&w->sem, 0);
  w->index = index;
  w->version = v;
  w->bytes = fs_LbmGetBlockCount(index) * LBM_BLOCK_SIZE;
  w->last = last;
  w->next = last == 0 ? dbf_FirstTableOffset(0) : NextFreeOffset(v, last);
  {
    KernSchedLockGuard lock;
    w->active = true;
  }
  ResetCache(w);
  *out = w;
  return 0;
}

uint32_t db_WaitWrite(DbWriter* writer) {
  CheckWriter(writer);
  CheckNotDatabaseTask();
  if (writer->waiting || writer->done != nullptr) SYS_FATAL(writer->index, writer->waiting);
  writer->waiting = true;
  kern_SemWait(&writer->sem);
  writer->waiting = false;
  writer->pending = false;
  return writer->status;
}

void db_SetWriteCallback(DbWriter* writer, DbWriteDone done, void* arg) {
  CheckWriter(writer);
  writer->done = done;
  writer->doneArg = arg;
}

DbInstance* db_GetWriterInstance(DbWriter* writer) {
  CheckWriter(writer);
  return reinterpret_cast<DbInstance*>(writer->version);
}

namespace {

// Starts the end of a write: the header words, then the checksum, commit,
// validation and registration in the DATABASE task.
void StartEnd(DbWriter* w, LbmCommitFn durable, void* arg) {
  w->ending = true;
  w->durable = durable;
  w->durableArg = arg;
  // Bytes 0..7: checksum (filled at the end), marker 4, 0, last table, 0.
  Add(w, 0, 16, 0);
  Add(w, 16, 16, DBF_FORMAT_MARKER);
  Add(w, 32, 16, w->last);
  Add(w, 48, 16, 0);
  Start(w, 0);
}

}  // namespace

uint32_t db_EndWrite(DbWriter** writer, LbmCommitFn durable, void* arg) {
  DbWriter* w = *writer;
  *writer = nullptr;
  Begin(w);
  CheckNotDatabaseTask();
  w->done = nullptr;  // the end is always collected here
  StartEnd(w, durable, arg);
  kern_SemWait(&w->sem);
  const uint32_t status = w->status;
  kern_SemDestroy(&w->sem);
  return status;
}

void db_EndWriteAsync(DbWriter** writer, LbmCommitFn durable, void* arg) {
  DbWriter* w = *writer;
  *writer = nullptr;
  Begin(w);
  if (w->done == nullptr) SYS_FATAL(w->index, 0);
  StartEnd(w, durable, arg);
}

void db_AbortWrite(DbWriter** writer) {
  DbWriter* w = *writer;
  *writer = nullptr;
  CheckWriter(w);
  if (w->running || w->pending) SYS_FATAL(w->index, w->running);
  fs_LbmReleaseBlock(&w->held);
  LbmVersion* v = w->version;
  {
    KernSchedLockGuard lock;
    w->active = false;
    w->version = nullptr;
  }
  kern_SemDestroy(&w->sem);
  fs_LbmDiscardVersion(&v);
}

void db_BeginRebuild(DbWriter* writer, uint8_t last_table) {
  Begin(writer);
  fs_LbmReleaseBlock(&writer->held);
  fs_LbmMarkAllBlocksFree(writer->version);
  writer->last = last_table;
  writer->next = dbf_FirstTableOffset(last_table);
  ResetCache(writer);
  writer->wiping = true;
  writer->wipeNext = 0;
  Start(writer, 0);
}

void db_CreateTable(DbWriter* writer, uint8_t table, const DbTableLayout& info) {
  Begin(writer);
  DbWriter* w = writer;
  if (table > w->last || info.stepBytes > DBF_MAX_STEP_BYTES || info.recordBits > DBF_MAX_RECORD_BITS) {
    SYS_FATAL(table, info.recordBits);
  }
  uint8_t e[4];
  db_ReadBytes(w->version, DBF_HEADER_BYTES + 4u * table, 4, e);
  if (dbf_GetWord(e) != DBF_ABSENT) {
    Start(w, 1);
    return;
  }
  const uint32_t o = w->next;
  const DbfPlacement p = dbf_PlaceTable(o, info.recordBits, info.recordCount, info.stepBytes, info.fieldCount);
  if (2 * p.descUnits > kMaxRecordAreaBytes) SYS_FATAL(table, p.descUnits);
  if (o + 2 * p.descUnits + 4u * info.fieldCount > w->bytes) {
    Start(w, 1);
    return;
  }
  uint8_t h[8];
  dbf_EncodeTableHeader({info.fieldCount, info.recordCount, info.stepBytes, p.descUnits, info.recordBits}, h);
  Add(w, (DBF_HEADER_BYTES + 4u * table) * 8, 32, dbf_DirEntryFor(o));
  Add(w, o * 8, 32, dbf_GetWord(h));
  Add(w, o * 8 + 32, 32, dbf_GetWord(h + 4));
  w->next = p.next;
  ResetCache(w);
  Start(w, 0);
}

void db_DefineFields(DbWriter* writer, uint8_t table, uint8_t entry, uint8_t first_field, uint8_t count,
                     const DbFieldFormat& format) {
  Begin(writer);
  DbWriter* w = writer;
  DbLookupCache c;
  if (db_Lookup(w->version, table, -1, &c) != 0) {
    Start(w, 1);
    return;
  }
  const uint32_t k = format.prefix;
  if (entry >= c.header.steps || first_field + count > c.header.fields || format.width < 1 || format.width > 32 ||
      format.count > 255 || k > 3) {
    SYS_FATAL(table, entry);
  }
  uint32_t start = 0;
  if (first_field != 0) {
    if (db_Lookup(w->version, table, first_field - 1, &c) != 0 || c.desc.offset == DBF_FIELD_ABSENT) {
      SYS_FATAL(table, first_field);
    }
    start = c.desc.offset + dbf_FieldBits(c.desc);
  }
  const DbfDescriptor d0{format.width, static_cast<uint8_t>(format.count), static_cast<uint8_t>(k), 0};
  const uint32_t size = dbf_FieldBits(d0);
  if (start + size * count > c.header.recordBits) SYS_FATAL(table, start + size * count);
  Add(w, (c.offset + 8u + entry) * 8, 8, count);
  for (uint32_t j = 0; j < count; j++) {
    DbfDescriptor d = d0;
    d.offset = static_cast<uint16_t>(start + j * size);
    uint8_t b[4];
    dbf_EncodeDescriptor(d, b);
    Add(w, (c.offset + 2 * c.header.descUnits + 4 * (first_field + j)) * 8, 32, dbf_GetWord(b));
  }
  ResetCache(w);
  Start(w, 0);
}

void db_WriteField(DbWriter* writer, uint32_t id, uint16_t record, uint8_t element, uint32_t, uint32_t value) {
  Begin(writer);
  const DbFieldLoc f = Locate(writer, id, record);
  if (element >= f.count) SYS_FATAL(id, element);
  Add(writer, f.table * 8 + f.elemBit + uint32_t{element} * f.width, f.width, value);
  Start(writer, 0);
}

void db_WriteArrayLength(DbWriter* writer, uint32_t id, uint16_t record, uint16_t count) {
  Begin(writer);
  const DbFieldLoc f = Locate(writer, id, record);
  if (f.prefix == 0) {
    if (count != f.count) SYS_FATAL(id, count);
  } else {
    if (count > f.stored) SYS_FATAL(id, count);
    Add(writer, f.table * 8 + f.countBit, static_cast<uint8_t>(8 * f.prefix), count);
  }
  Start(writer, 0);
}

void db_WriteBytes(DbWriter* writer, uint32_t id, uint16_t record, uint16_t count, uint8_t element_size,
                   const uint8_t* source) {
  Begin(writer);
  if (element_size != 0) SYS_FATAL(id, element_size);
  const DbFieldLoc f = Locate(writer, id, record);
  if (count > f.count) SYS_FATAL(id, count);
  for (uint32_t i = 0; i < count; i++) Add(writer, f.table * 8 + f.elemBit + i * f.width, f.width, source[i]);
  Start(writer, 0);
}

void db_WriterTestFailNextBlock(uint32_t status) { g_test_fail = status; }
