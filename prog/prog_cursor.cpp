// Database cursor of the programming protocol: the bit accumulator, the walk
// (select, narrow, restart, step), the read streams, the write engine, the
// copy engines, the write cycle (grant, rebuild, commit, abort) and the
// inhibited-radio gates. Stream layouts are described in prog_cursor.h.
#include "prog/prog_cursor.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/text.h"
#include "drivers/radio_inhibit.h"
#include "drivers/serial_port_manager.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_schema.h"
#include "storage/nv_store.h"
#include "prog/prog_commands.h"
#include "prog/prog_protocol.h"

namespace {


constexpr uint32_t kPending = PROG_PENDING;

// Pseudo-tables: field counts after a select.
constexpr uint8_t kPseudoFields[3] = {9, 5, 6};
// Stream widths of the directory records.
constexpr uint8_t kTableDirWidth[5] = {8, 16, 16, 8, 8};
constexpr uint8_t kFieldDirWidth[6] = {8, 8, 8, 8, 16, 8};

constexpr uint16_t kVar39 = 39;         // persistent variable of item 12 (one byte)
constexpr char kModuleDesignation[] = "KRDB01";
constexpr uint32_t kInhibitReadField = 0x12214;  // instance 1: reads allowed while inhibited
constexpr uint8_t kInhibitMainTables[] = {99, 212};
constexpr uint8_t kStepUnwritten = 0xFF;  // step byte of an entry not yet defined (erased)

enum Op : uint8_t { kOpNone, kOpWrite, kOpCopy, kOpRebuild, kOpCommit };
enum CopyPhase : uint8_t { kCopySelection, kCopyTables, kCopyDefine, kCopyValues };

// ---- Completion bookkeeping (FS_CLIENT task) --------------------------------------
//
// Completions carry the token of the cursor that started the step: a cursor
// released in between (the port closed) never sees them. A writer whose step
// was still running when its cursor dropped it is parked here and discarded
// when that step completes (aborting a running writer stops the system).

uint32_t g_next_token = 1;

// A writer and the token its completions carry (a writer slot is reused by the
// next write of its instance, the token never).
struct WriterRef {
  DbWriter* writer;
  uint32_t token;
};
WriterRef g_orphan[DB_INSTANCES];
// Writers of commits whose end has not reported yet, one per instance: a
// session whose port closed leaves its commit running while the next session
// commits another instance, and a failed end is discarded by its own entry.
WriterRef g_ending[DB_INSTANCES];

struct GrantSlot {
  LbmRequest req;  // linked by the block manager until its call-back
  uint32_t token;
  uint32_t status;
  LbmVersion* version;
  bool busy;
};
GrantSlot g_grant[2];

struct NvSlot {
  NvWaiter waiter;  // linked by the store until its call-back
  bool busy;
};
NvSlot g_nv[2];

void EndWith(uint32_t result) {
  if (!prog_HasSession()) return;
  prog_SetResult(result);
  prog_EndCommand();
}

// The session's cursor when it is the one that started the step.
ProgCursor* LiveFor(uint32_t token) {
  if (!prog_HasSession()) return nullptr;
  ProgCursor* c = prog_CurrentSession()->cursor;
  return c != nullptr && c->magic == PROG_CURSOR_MAGIC && c->token == token ? c : nullptr;
}

uint32_t FieldId(const ProgCursor* c, uint8_t table, uint8_t field) {
  return c->instance << 16 | static_cast<uint32_t>(table) << 8 | field;
}

// A table number past the last table of the instance (a table that exists but
// has no descriptor for field 0 is not).
bool PastLastTable(DbInstance* h, uint8_t table) {
  DbFieldFormat probe;
  return db_GetFieldFormat(h, table, 0, &probe) == 10000 + DB_ERR_TABLE_RANGE;
}

// ---- Bit accumulator -----------------------------------------------------------------

void PutBits(ProgCursor* c, uint32_t value, uint32_t n) {
  if (n == 0 || n > 32) {
    log_Error(PROG_LOG_BITS_WIDTH, HAL_HERE(), n, 0);
    return;
  }
  if (c->bitsHeld >= 32) SYS_FATAL(c->bitsHeld, n);
  const uint64_t v = n == 32 ? value : value & ((uint32_t{1} << n) - 1);
  c->bits |= v << c->bitsHeld;
  c->bitsHeld += n;
}

uint32_t TakeBits(ProgCursor* c, uint32_t n) {
  if (n == 0 || n > 32) {
    log_Error(PROG_LOG_BITS_WIDTH, HAL_HERE(), n, 0);
    return 0;
  }
  if (n > c->bitsHeld) {
    log_Error(PROG_LOG_BITS_SHORT, HAL_HERE(), n, c->bitsHeld);
    n = c->bitsHeld;
    if (n == 0) return 0;
  }
  const uint32_t v = static_cast<uint32_t>(n == 32 ? c->bits : c->bits & ((uint64_t{1} << n) - 1));
  c->bits >>= n;
  c->bitsHeld -= n;
  return v;
}

// ---- Walk ---------------------------------------------------------------------------------

enum Load : uint32_t { kLoaded = 0, kAbsent = 1 };

// The current field's format from the read handle: kLoaded, kAbsent (no
// descriptor: the field takes no bits) or 13.
uint32_t LoadFormat(ProgCursor* c) {
  if (c->read == nullptr) SYS_FATAL(c->table, c->field);
  if (c->slice != 0) c->slice--;
  DbFieldFormat f;
  const uint32_t code = db_GetFieldFormat(c->read, c->table, c->field, &f);
  if (code == DB_ERR_FIELD_ABSENT) return kAbsent;
  if (code != 0) return PROG_ERR_FORMAT;
  c->format = f;
  c->maxCount = f.count;
  c->element = 0;
  c->countDone = 0;
  return kLoaded;
}

// Moves to the next present field at or after the current one in this record;
// false when the record has none left (the field is then past the range).
uint32_t SeekPresentField(ProgCursor* c, bool* found) {
  *found = false;
  for (;;) {
    const uint32_t r = LoadFormat(c);
    if (r == kLoaded) {
      *found = true;
      return 0;
    }
    if (r != kAbsent) return r;
    if (c->field >= c->lastField) return 0;
    c->field++;
    c->copyField++;
  }
}

// Field and record advance; past the last record the walk ends. The source
// position of a copy moves alongside.
uint32_t AdvanceField(ProgCursor* c) {
  for (;;) {
    if (c->field < c->lastField) {
      c->field++;
      c->copyField++;
    } else {
      c->copyField = static_cast<uint8_t>(c->copyField - (c->lastField - c->firstField));
      c->field = c->firstField;
      if (c->record >= c->lastRecord) {
        c->ended = 1;
        return 0;
      }
      c->record++;
      c->copyRecord++;
    }
    bool found;
    const uint32_t r = SeekPresentField(c, &found);
    if (r != 0 || found) return r;
    // The rest of this record is absent: the next pass wraps to the next
    // record, whose first present field exists (the restart found one).
  }
}

uint32_t Step(ProgCursor* c) {
  if (c->ended != 0) {
    log_Error(PROG_LOG_STEP_ENDED, HAL_HERE(), c->table, 0);
    return 0;
  }
  c->element++;
  if (c->element < c->format.count) return 0;
  return AdvanceField(c);
}

// The stored element count of a field, at most its descriptor's count: a
// count prefix the host never wrote reads erased (0xFF...), and the reader
// would then read elements past the field.
uint8_t ElementCount(DbInstance* h, uint32_t id, uint16_t record, uint16_t max) {
  const uint8_t n = db_GetElementCount(h, id, record);
  return n > max ? static_cast<uint8_t>(max) : n;
}

// Marks a writer step as issued: the engine its completion continues.
void Issue(ProgCursor* c, uint8_t op) { c->op = op; }

void EndWalk(ProgCursor* c) {
  c->ended = 1;
  c->copying = 0;
  c->data = nullptr;
  c->dataLength = 0;
}

// Directory definition position: the first entry of `table`, no field or
// record bit used yet.
void StartDirEntries(ProgCursor* c, uint8_t table) {
  c->dirTable = table;
  c->dirIndex = 0;
  c->dirField = 0;
  c->dirBits = 0;
}

// ---- Information items (table 0) ------------------------------------------------------

uint32_t PutText(uint8_t* out, uint32_t room, const char* text) {
  uint32_t n = 0;
  while (text[n] != '\0' && n < room) {
    out[n] = static_cast<uint8_t>(text[n]);
    n++;
  }
  return n;
}

// Item `item` into out (room bytes at most); returns its length.
uint32_t BuildItem(const ProgCursor* c, uint8_t item, uint8_t* out, uint32_t room) {
  const uint8_t inst = static_cast<uint8_t>(c->instance);
  uint8_t tmp[256];
  uint32_t n = 0;
  switch (item) {
    case 0: n = PutText(tmp, sizeof tmp, sys_PlatformName()); break;
    case 1:
      n = PutText(tmp, sizeof tmp, "P        _");
      n += PutText(tmp + n, sizeof tmp - n, sys_FirmwareVersion());
      break;
    case 2: {
      char t[10];
      sys_Format4Digits(db_GetExpectedVersion(inst), t);
      t[4] = ',';
      sys_Format4Digits(db_GetExpectedVersion(0), t + 5);
      memcpy(tmp, t, 9);
      n = 9;
      break;
    }
    case 3: {
      sys_PutBe32(tmp, db_GetPartitionBytes(inst));
      n = 4;
      break;
    }
    case 4: n = PutText(tmp, sizeof tmp, kModuleDesignation); break;
    case 5: {
      const int32_t serial = static_cast<int32_t>(db_GetRadioSerialNumber());
      char t[11];
      n = sys_DecimalWidth(serial);
      sys_FormatSignedN(serial, n, t);
      memcpy(tmp, t, n);
      break;
    }
    case 6: {
      const uint16_t v = io_PortFindByOwner(IO_PORT_OWNER_PROGRAMMING).first == 1 ? 0x006F : 0x00EF;
      char t[8] = {'0', '2', '0', '2'};
      sys_FormatHexN(v, 4, &t[4]);
      memcpy(tmp, t, sizeof t);
      n = sizeof t;
      break;
    }
    case 7: {
      char t[256];
      n = db_GetInstanceName(inst, sizeof t, t);
      memcpy(tmp, t, n);
      break;
    }
    case 8: {
      char t[256];
      n = db_GetExpectedName(inst, sizeof t, t);
      memcpy(tmp, t, n);
      break;
    }
    case 9: {
      char t[SYS_SERIAL_NUMBER_MAX + 1] = {};
      memset(tmp, 0, 8);
      if (sys_SerialNumberGet(t) != 0) {
        for (uint32_t i = 0; i < 8 && t[i] != '\0'; i++) tmp[i] = static_cast<uint8_t>(t[i]);
      } else {
        memcpy(tmp, "NULLDATE", 8);
      }
      n = 8;
      break;
    }
    case 10:
      memset(tmp, 0, 16);
      (void)db_GetInstanceGuid(inst, 16, tmp);
      n = 16;
      break;
    case 11:
      memset(tmp, 0, 16);
      (void)db_GetExpectedGuid(inst, 16, tmp);
      n = 16;
      break;
    case 12:
      tmp[0] = 0;
      tmp[1] = prog_ReadVar39();
      n = 2;
      break;
    default: SYS_FATAL(item, 0);
  }
  if (n > room) n = room;
  memcpy(out, tmp, n);
  return n;
}

// ---- Read streams ---------------------------------------------------------------------

uint32_t DirFieldValue(const ProgCursor* c) {
  if (c->table == 1) {
    switch (c->field) {
      case 0: return c->dirTable;
      case 1: return c->dirInfo.recordBits;
      case 2: return c->dirInfo.recordCount;
      case 3: return c->dirInfo.stepBytes;
      case 4: return c->dirInfo.fieldCount;
      default: break;
    }
  } else {
    switch (c->field) {
      case 0: return c->dirTable;
      case 1: return static_cast<uint8_t>(c->dirIndex - 1);
      case 2: return c->format.width;
      case 3: return c->format.prefix;
      case 4: return c->format.count;
      case 5: return c->dirStep;
      default: break;
    }
  }
  SYS_FATAL(c->table, c->field);
}

uint8_t DirWidth(const ProgCursor* c) {
  if (c->table == 1 && c->field < 5) return kTableDirWidth[c->field];
  if (c->table == 2 && c->field < 6) return kFieldDirWidth[c->field];
  SYS_FATAL(c->table, c->field);
}

// Puts the directory record's fields from the current one while the
// accumulator has room; after the last field the record starts again.
void PutDirFields(ProgCursor* c) {
  while (c->bitsHeld < 32) {
    PutBits(c, DirFieldValue(c), DirWidth(c));
    if (c->field >= c->lastField) {
      c->field = c->firstField;
      return;
    }
    c->field++;
  }
}

// The next table of the read instance whose information can be read (a
// directory entry pointing outside the partition is absent to the lookup).
bool NextDirTable(ProgCursor* c) {
  while (db_NextTable(c->read, &c->dirTable)) {
    if (db_GetTableInfo(c->read, c->dirTable, &c->dirInfo)) return true;
  }
  return false;
}

uint32_t ProduceTableDir(ProgCursor* c) {
  if (c->field == c->firstField && !NextDirTable(c)) {
    c->ended = 1;
    return 0;
  }
  PutDirFields(c);
  return 0;
}

uint32_t ProduceFieldDir(ProgCursor* c) {
  if (c->field == c->firstField) {
    for (;;) {
      if (c->dirIndex == 0 && !NextDirTable(c)) {
        c->ended = 1;
        return 0;
      }
      DbFieldFormat f;
      // An entry index at the step-byte count means the directory has no
      // entry left for the fields that follow: the table is complete.
      if (db_GetFieldFormat(c->read, c->dirTable, c->dirField, &f) == 0 && c->dirIndex < c->dirInfo.stepBytes) {
        c->format = f;
        c->dirStep = db_GetStepByte(c->read, c->dirTable, c->dirIndex);
        c->dirField = static_cast<uint8_t>(c->dirField + c->dirStep);
        c->dirIndex++;
        break;
      }
      c->dirIndex = 0;
      c->dirField = 0;
    }
  }
  PutDirFields(c);
  return 0;
}

uint32_t ProduceData(ProgCursor* c) {
  while (c->bitsHeld < 32 && c->ended == 0) {
    if (c->slice == 0) {
      c->paused = 1;
      return 0;
    }
    const uint32_t id = FieldId(c, c->table, c->field);
    if (c->format.prefix != 0 && c->countDone == 0) {
      const uint8_t n = ElementCount(c->read, id, c->record, c->maxCount);
      c->format.count = n;
      c->countDone = 1;
      PutBits(c, n, 8u * c->format.prefix);
      continue;
    }
    if (c->element < c->format.count) {
      PutBits(c, db_ReadField(c->read, id, c->record, static_cast<uint8_t>(c->element), 32, 0, 0),
              c->format.width);
    }
    const uint32_t r = Step(c);
    if (r != 0) return r;
  }
  return 0;
}

uint32_t ReadItems(ProgCursor* c, uint8_t* out, uint16_t max, uint16_t* produced) {
  *produced = 0;
  if (c->ended != 0) return 0;
  const uint32_t room = max < 255 ? max : 255;
  *produced = static_cast<uint16_t>(BuildItem(c, c->field, out, room));
  if (c->field >= PROG_ITEM_LAST) {
    c->ended = 1;
  } else {
    c->field++;
  }
  return 0;
}

// ---- Write engine -------------------------------------------------------------------

// Ranges a table-directory record must keep before the writer sees it.
uint32_t CheckTableRecord(ProgCursor* c, uint8_t table, DbTableLayout* t) {
  if (table < 3 || c->read == nullptr) return PROG_ERR_WRITE;
  // Tables past the last table number of the database being written.
  if (PastLastTable(c->read, table)) return PROG_ERR_WRITE;
  if (c->fullImage != 0 && table > c->lastTable) return PROG_ERR_WRITE;
  DbTableInfo existing;
  if (db_GetTableInfo(c->read, table, &existing)) return PROG_ERR_WRITE;
  if (t->stepBytes > 63 || t->recordBits > 4095) return PROG_ERR_WRITE;
  if (t->fieldCount == 0 && t->stepBytes != 0) {
    t->fieldCount = db_GetKnownFieldCount(static_cast<uint8_t>(c->instance), table);
  }
  const uint32_t area = ((8u + t->stepBytes) * 8u + uint32_t{t->recordBits} * t->recordCount + 31u) / 32u * 4u;
  if (area > PROG_RECORD_AREA_MAX) return PROG_ERR_WRITE;
  return 0;
}

// Ranges a field-directory record must keep: the entry exists, the entries of
// a table come in order from 0 once each, each starting at the running field
// after the fields already defined, and the fields fit the record.
uint32_t CheckFieldRecord(ProgCursor* c, uint8_t table, uint8_t entry, const DbFieldFormat& f, uint8_t step,
                          uint8_t* first) {
  DbTableInfo info;
  if (table < 3 || c->read == nullptr || !db_GetTableInfo(c->read, table, &info)) return PROG_ERR_WRITE;
  if (entry >= info.stepBytes) return PROG_ERR_WRITE;
  // Once each: a step byte already written (even one of 0, which the field
  // check below cannot see) would make the directory disagree with the
  // fields defined.
  if (db_GetStepByte(c->read, table, entry) != kStepUnwritten) return PROG_ERR_WRITE;
  if (entry == 0) {
    StartDirEntries(c, table);
  } else if (c->dirTable != table || c->dirIndex != entry) {
    return PROG_ERR_WRITE;
  }
  if (f.width < 1 || f.width > 32 || f.prefix > 3 || f.count > 255) return PROG_ERR_WRITE;
  const uint32_t start = c->dirField;
  if (start + step > info.fieldCount) return PROG_ERR_WRITE;
  DbFieldFormat seen;
  if (start != 0 && db_GetFieldFormat(c->read, table, static_cast<uint8_t>(start - 1), &seen) != 0) {
    return PROG_ERR_WRITE;
  }
  if (step != 0 && db_GetFieldFormat(c->read, table, static_cast<uint8_t>(start), &seen) != DB_ERR_FIELD_ABSENT) {
    return PROG_ERR_WRITE;  // already defined
  }
  const uint32_t size = 8u * f.prefix + uint32_t{f.width} * f.count;
  if (c->dirBits + size * step > info.recordBits) return PROG_ERR_WRITE;
  *first = static_cast<uint8_t>(start);
  c->dirIndex = static_cast<uint8_t>(entry + 1);
  c->dirField = static_cast<uint8_t>(start + step);
  c->dirBits = static_cast<uint16_t>(c->dirBits + size * step);
  return 0;
}

uint32_t IssueDirRecord(ProgCursor* c) {
  const uint32_t* v = c->dirValues;
  if (c->table == 1) {
    DbTableLayout t{static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]), static_cast<uint8_t>(v[3]),
                    static_cast<uint8_t>(v[4])};
    const uint8_t table = static_cast<uint8_t>(v[0]);
    const uint32_t r = CheckTableRecord(c, table, &t);
    if (r != 0) return r;
    Issue(c, kOpWrite);
    db_CreateTable(c->writer, table, t);
    return kPending;
  }
  const DbFieldFormat f{static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3]), static_cast<uint16_t>(v[4])};
  const uint8_t table = static_cast<uint8_t>(v[0]);
  const uint8_t entry = static_cast<uint8_t>(v[1]);
  const uint8_t step = static_cast<uint8_t>(v[5]);
  uint8_t first = 0;
  const uint32_t r = CheckFieldRecord(c, table, entry, f, step, &first);
  if (r != 0) return r;
  Issue(c, kOpWrite);
  db_DefineFields(c->writer, table, entry, first, step, f);
  return kPending;
}

// Writes value to the current element of field id for engine op: the walk
// steps past the element first, and a failing step writes nothing. 16 (the
// writer step runs) or the step's failure.
uint32_t WriteElement(ProgCursor* c, uint8_t op, uint32_t id, uint32_t value) {
  const uint16_t record = c->record;
  const uint8_t element = static_cast<uint8_t>(c->element);
  const uint32_t r = Step(c);
  if (r != 0) return r;
  Issue(c, op);
  db_WriteField(c->writer, id, record, element, 0, value);
  return kPending;
}

// Bits the next write step takes (0: a step without data).
uint32_t BitsNeeded(const ProgCursor* c) {
  if (c->table == 1 || c->table == 2) return DirWidth(c);
  if (c->format.prefix != 0 && c->countDone == 0) return 8u * c->format.prefix;
  return c->element < c->format.count ? c->format.width : 0;
}

void Continue(ProgCursor* c);

// FS_CLIENT: a yielded engine goes on, unless its cursor is gone or its
// handles were dropped meanwhile.
void OnResumeFs(void* args) {
  uint32_t token;
  memcpy(&token, args, sizeof token);
  ProgCursor* c = LiveFor(token);
  if (c == nullptr || c->yielded == 0 || c->op == kOpNone) return;
  c->yielded = 0;
  Continue(c);
}

// Runs when the system is idle (or at once when nothing else waits), in
// FS_CLIENT or BUSY_BEE: the engine goes on as a deferred call of FS_CLIENT.
void ResumeWhenIdle(void* arg) {
  const auto token = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_FS_CLIENT, OnResumeFs, sizeof(uint32_t)));
  *a = token;
  sys_PostCommit(TASK_FS_CLIENT);
}

// The end of a slice: engine op goes on after the idle deferral. 16.
uint32_t Yield(ProgCursor* c, uint8_t op) {
  c->op = op;
  c->yielded = 1;
  sys_RunWhenIdle(ResumeWhenIdle, reinterpret_cast<void*>(static_cast<uintptr_t>(c->token)));
  return kPending;
}

// Runs until a writer step is issued (16), the block is consumed (0), the
// slice is over (16, it goes on by itself) or a check fails (the result).
uint32_t WriteRun(ProgCursor* c) {
  if (c->table == 0 || c->writer == nullptr) return PROG_ERR_WRITE;
  for (;;) {
    while (c->bitsHeld <= 31 && c->dataLength != 0) {
      PutBits(c, *c->data, 8);
      c->data++;
      c->dataLength--;
    }
    if (c->ended != 0) {
      const uint64_t left = c->bitsHeld + uint64_t{8} * c->dataLength;
      c->data = nullptr;
      c->dataLength = 0;
      if (left > 7) return PROG_ERR_OVERRUN;
      return 0;
    }
    const uint32_t need = BitsNeeded(c);
    if (need > c->bitsHeld) {
      c->data = nullptr;  // the rest comes with the next block of the series
      return 0;
    }
    if (c->table == 1 || c->table == 2) {
      c->dirValues[c->field] = TakeBits(c, need);
      if (c->field < c->lastField) {
        c->field++;
        continue;
      }
      c->field = c->firstField;
      return IssueDirRecord(c);
    }
    const uint32_t id = FieldId(c, c->table, c->field);
    if (c->format.prefix != 0 && c->countDone == 0) {
      const uint32_t n = TakeBits(c, need);
      if (n > c->maxCount) return PROG_ERR_OVERRUN;
      c->format.count = static_cast<uint16_t>(n);
      c->countDone = 1;
      Issue(c, kOpWrite);
      db_WriteArrayLength(c->writer, id, c->record, static_cast<uint16_t>(n));
      return kPending;
    }
    if (need == 0) {
      if (c->slice == 0) return Yield(c, kOpWrite);
      const uint32_t r = Step(c);
      if (r != 0) return r;
      continue;
    }
    return WriteElement(c, kOpWrite, id, TakeBits(c, need));
  }
}

// ---- Copy engine ----------------------------------------------------------------------

bool BitmapSays(const ProgCursor* c, uint8_t table) {
  const uint32_t byte = table / 8u;
  return byte < c->bitmapLength && (c->bitmap[byte] >> (table & 7)) & 1;
}

// One step of the selection copy: 16 when a writer step runs, 0 at the end of
// the selection, else the failure.
uint32_t CopyValuesRun(ProgCursor* c) {
  while (c->ended == 0) {
    if (c->slice == 0) return Yield(c, kOpCopy);
    const uint32_t dst = FieldId(c, c->table, c->field);
    const uint32_t src = FieldId(c, c->copyTable, c->copyField);
    if (c->countDone == 0) {
      if (c->copyRecord >= db_GetRecordCount(c->source, src) || !db_FieldExists(c->source, src, c->copyRecord)) {
        return PROG_ERR_RANGE;
      }
      DbFieldFormat from;
      if (db_GetFieldFormat(c->source, c->copyTable, c->copyField, &from) != 0) return PROG_ERR_RANGE;
      const uint8_t n = ElementCount(c->source, src, c->copyRecord, from.count);
      if (n > c->maxCount) return PROG_ERR_OVERRUN;
      c->countDone = 1;
      if (c->format.prefix != 0) {
        c->format.count = n;
        Issue(c, kOpCopy);
        db_WriteArrayLength(c->writer, dst, c->record, n);
        return kPending;
      }
      if (n < c->format.count) return PROG_ERR_COPY_SHORT;
      continue;
    }
    if (c->element >= c->format.count) {
      const uint32_t r = Step(c);
      if (r != 0) return r;
      continue;
    }
    return WriteElement(c, kOpCopy, dst,
                        db_ReadField(c->source, src, c->copyRecord, static_cast<uint8_t>(c->element), 32, 0, 0));
  }
  return 0;
}

uint32_t StartTableValues(ProgCursor* c, uint8_t table) {
  uint32_t r = prog_CursorSelect(c, table);
  if (r != 0) return r;
  c->copyTable = table;
  c->copyRecord = 0;
  c->copyField = 0;
  r = prog_CursorRestart(c);
  if (r != 0) return r;
  c->copyPhase = kCopyValues;
  return 0;
}

uint32_t CopyRun(ProgCursor* c) {
  for (;;) {
    switch (c->copyPhase) {
      case kCopySelection: {
        const uint32_t r = CopyValuesRun(c);
        if (r == 0) c->copying = 0;
        return r;
      }
      case kCopyValues: {
        const uint32_t r = CopyValuesRun(c);
        if (r != 0) return r;
        c->copyPhase = kCopyTables;  // the walk goes on after the source table
        break;
      }
      case kCopyTables: {
        if (!db_NextTable(c->source, &c->copyTable)) {
          EndWalk(c);
          return 0;
        }
        const uint8_t t = c->copyTable;
        DbTableInfo info;
        if (PastLastTable(c->read, t)) break;
        if (db_GetTableInfo(c->read, t, &info)) break;
        if (BitmapSays(c, t)) break;
        if (!db_GetTableInfo(c->source, t, &info)) break;
        DbTableLayout layout{info.recordBits, info.recordCount, info.stepBytes, info.fieldCount};
        const uint32_t r = CheckTableRecord(c, t, &layout);
        if (r != 0) return r;
        StartDirEntries(c, t);
        c->dirInfo = info;
        c->copyPhase = kCopyDefine;
        Issue(c, kOpCopy);
        db_CreateTable(c->writer, t, layout);
        return kPending;
      }
      case kCopyDefine: {
        const uint8_t t = c->dirTable;
        DbFieldFormat f;
        if (c->dirIndex < c->dirInfo.stepBytes && db_GetFieldFormat(c->source, t, c->dirField, &f) == 0) {
          const uint8_t entry = c->dirIndex;
          const uint8_t step = db_GetStepByte(c->source, t, entry);
          uint8_t first = 0;
          const uint32_t r = CheckFieldRecord(c, t, entry, f, step, &first);
          if (r != 0) return r;
          Issue(c, kOpCopy);
          db_DefineFields(c->writer, t, entry, first, step, f);
          return kPending;
        }
        const uint32_t r = StartTableValues(c, t);
        if (r != 0) return r;
        break;
      }
      default: SYS_FATAL(c->copyPhase, 0);
    }
  }
}

// ---- Completions ----------------------------------------------------------------------

// Every block of the version unwritten and the last table number `last`:
// no table, walk or directory position survives. The command ends when the
// writer has erased what the write changed before.
void Rebuild(ProgCursor* c, uint8_t last) {
  Issue(c, kOpRebuild);
  db_BeginRebuild(c->writer, last);
  c->fullImage = 1;
  c->lastTable = last;
  c->selected = 0;
  StartDirEntries(c, 0);
  EndWalk(c);
}

void Fail(ProgCursor* c, uint32_t result) {
  EndWalk(c);
  c->op = kOpNone;
  EndWith(result);
}

// Goes on with the engine that issued the step; ends the command when it stops.
void Continue(ProgCursor* c) {
  const uint8_t op = c->op;
  c->op = kOpNone;
  c->slice = PROG_WALK_SLICE;
  uint32_t r = 0;
  if (op == kOpWrite) {
    r = WriteRun(c);
  } else if (op == kOpCopy) {
    r = CopyRun(c);
  } else if (op != kOpRebuild) {
    SYS_FATAL(op, 0);
  }
  if (r == kPending) return;
  if (r != 0) {
    Fail(c, r);
    return;
  }
  if (op == kOpCopy) EndWalk(c);
  EndWith(0);
}

void CommitStep(ProgCursor* c) {
  if (c->commitCount == 0) {
    log_Error(PROG_LOG_COMMIT_EXTRA, HAL_HERE(), 0, 0);
    return;
  }
  if (--c->commitCount != 0) return;
  c->op = kOpNone;
  db_ReleaseInstance(&c->source);
  EndWith(0);
}

struct WriterDone {
  DbWriter* writer;
  uint32_t token;
  uint32_t status;
};
static_assert(sizeof(WriterDone) <= MSG_CALL_INLINE_MAX);

void OnWriterDoneFs(void* args) {
  WriterDone d;
  memcpy(&d, args, sizeof d);
  for (WriterRef& o : g_orphan) {
    if (o.writer != nullptr && o.writer == d.writer && o.token == d.token) {
      db_AbortWrite(&o.writer);
      return;
    }
  }
  for (WriterRef& e : g_ending) {
    if (e.writer == nullptr || d.writer != e.writer || d.token != e.token) continue;
    // The end of a commit: a failure leaves the writer open, so discard it.
    if (d.status != 0) db_AbortWrite(&e.writer);
    e.writer = nullptr;
    ProgCursor* c = LiveFor(d.token);
    if (c != nullptr && d.status != 0) {
      c->commitCount = 0;
      db_ReleaseInstance(&c->source);
      Fail(c, PROG_ERR_WRITE);
    }
    return;  // success counts when the commit is durable
  }
  ProgCursor* c = LiveFor(d.token);
  if (c == nullptr || c->op == kOpNone) return;
  if (d.status != 0) {
    Fail(c, PROG_ERR_WRITE);
    return;
  }
  Continue(c);
}

// DATABASE task.
void OnWriterDone(DbWriter* writer, uint32_t status, void* arg) {
  auto* a = static_cast<WriterDone*>(sys_PostCall(TASK_FS_CLIENT, OnWriterDoneFs, sizeof(WriterDone)));
  *a = {writer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)), status};
  sys_PostCommit(TASK_FS_CLIENT);
}

void OnCommitDurableFs(void* args) {
  uint32_t token;
  memcpy(&token, args, sizeof token);
  ProgCursor* c = LiveFor(token);
  if (c != nullptr) CommitStep(c);
}

void PostCommitStep(uint32_t token) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_FS_CLIENT, OnCommitDurableFs, sizeof(uint32_t)));
  *a = token;
  sys_PostCommit(TASK_FS_CLIENT);
}

// DATABASE task: the new instance is durable.
void OnCommitDurable(void* arg) { PostCommitStep(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg))); }

// DATABASE task: the persistent store's commit is durable.
void OnNvDone(NvWaiter* waiter, void* arg, uint32_t, uint32_t, uint32_t) {
  for (NvSlot& s : g_nv) {
    if (&s.waiter == waiter) s.busy = false;
  }
  PostCommitStep(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)));
}

void OnGrantFs(void* args) {
  GrantSlot* g;
  memcpy(&g, args, sizeof g);
  LbmVersion* v = g->version;
  g->version = nullptr;
  g->busy = false;
  ProgCursor* c = LiveFor(g->token);
  if (c == nullptr || c->grantPending == 0) {
    if (v != nullptr) fs_LbmDiscardVersion(&v);
    return;
  }
  c->grantPending = 0;
  if (g->status != LBM_STATUS_OK || v == nullptr) {
    EndWith(PROG_ERR_WRITE);
    return;
  }
  DbWriter* w = nullptr;
  // A blank or damaged partition can be written too: a full image repairs it.
  if (db_BeginWriteGranted(static_cast<uint8_t>(c->instance), v, &w, 0) != 0) {
    EndWith(PROG_ERR_WRITE);
    return;
  }
  db_SetWriteCallback(w, OnWriterDone, reinterpret_cast<void*>(static_cast<uintptr_t>(c->token)));
  c->writer = w;
  c->read = db_GetWriterInstance(w);
  c->fullImage = 0;
  // With announcement slots the command ends when their global state is off.
  const uint32_t r = prog_VaAfterBegin(prog_CurrentSession());
  if (r != PROG_PENDING) EndWith(r);
}

// DATABASE task.
void OnGrant(LbmRequest* r, uint32_t status, LbmVersion* v) {
  auto* g = static_cast<GrantSlot*>(r->arg);
  g->status = status;
  g->version = v;
  auto* a = static_cast<GrantSlot**>(sys_PostCall(TASK_FS_CLIENT, OnGrantFs, sizeof(GrantSlot*)));
  *a = g;
  sys_PostCommit(TASK_FS_CLIENT);
}

void CheckCursor(const ProgCursor* c) {
  if (c == nullptr || c->magic != PROG_CURSOR_MAGIC) SYS_FATAL(hal_DataAddr32(c), 0);
}

// ---- Commit checks --------------------------------------------------------------------

// The header table of the database being written against the firmware's
// description: 0, 21 (version or identifier) or 33 (name).
uint32_t CheckHeaderTable(ProgCursor* c) {
  const uint8_t inst = static_cast<uint8_t>(c->instance);
  DbInstance* h = c->read;
  const uint8_t table = db_GetHeaderTable(inst);
  const uint32_t base = FieldId(c, table, 0);
  DbFieldFormat f;
  if (!db_FieldExists(h, base, 0) || db_GetFieldFormat(h, table, 0, &f) != 0 ||
      ElementCount(h, base, 0, f.count) == 0 || db_ReadField(h, base, 0, 0, 32, 0, 0) != db_GetExpectedVersion(inst)) {
    return PROG_ERR_VERSION;
  }
  uint8_t guid[16];
  (void)db_GetExpectedGuid(inst, sizeof guid, guid);
  if (db_GetFieldFormat(h, table, 2, &f) == 0) {
    // The stored count as validation reads it (an erased count is not 16).
    if (db_GetElementCount(h, base | 2, 0) != 16 || f.count < 16) return PROG_ERR_VERSION;
    for (uint8_t i = 0; i < 16; i++) {
      if (db_ReadField(h, base | 2, 0, i, 32, 0, 0) != guid[i]) return PROG_ERR_VERSION;
    }
  }
  char name[64];
  const uint16_t expected = db_GetExpectedName(inst, sizeof name, name);
  if (expected == 0) return 0;  // not compared for this instance
  if (!db_FieldExists(h, base | 1, 0) || db_GetFieldFormat(h, table, 1, &f) != 0) {
    return PROG_ERR_NAME;
  }
  // Characters up to the first 0 or the element count, as validation reads them.
  const uint8_t count = ElementCount(h, base | 1, 0, f.count);
  uint16_t n = 0;
  for (; n < count; n++) {
    const uint32_t ch = db_ReadField(h, base | 1, 0, static_cast<uint8_t>(n), 32, 0, 0);
    if (ch == 0) break;
    if (n >= expected || ch != static_cast<uint8_t>(name[n])) return PROG_ERR_NAME;
  }
  return n == expected ? 0u : static_cast<uint32_t>(PROG_ERR_NAME);
}

}  // namespace

// ---- Lifecycle ----------------------------------------------------------------------------

ProgCursor* prog_CursorCreate() {
  auto* c = static_cast<ProgCursor*>(sys_Malloc(sizeof(ProgCursor)));
  if (c == nullptr) return nullptr;
  memset(static_cast<void*>(c), 0, sizeof *c);
  c->magic = PROG_CURSOR_MAGIC;
  c->token = g_next_token++;
  if (g_next_token == 0) g_next_token = 1;
  c->instance = 1;
  c->ended = 1;
  return c;
}

void prog_CursorRelease(ProgCursor* c) {
  if (c == nullptr) return;
  CheckCursor(c);
  prog_CursorDropHandles(c);
  c->magic = 0xDEADC0A5;
  sys_Free(c);
}

void prog_CursorDropHandles(ProgCursor* c) {
  CheckCursor(c);
  if (c->writer != nullptr) {
    if (c->op != kOpNone && c->yielded == 0) {
      // Its step still runs: discarded when the step completes.
      for (WriterRef& o : g_orphan) {
        if (o.writer == nullptr) {
          o = {c->writer, c->token};
          break;
        }
      }
      c->writer = nullptr;
    } else {
      db_AbortWrite(&c->writer);
    }
  }
  c->read = nullptr;
  db_ReleaseInstance(&c->source);
  c->op = kOpNone;
  c->grantPending = 0;
  c->yielded = 0;
  c->commitCount = 0;
  c->selected = 0;
  c->fullImage = 0;
  EndWalk(c);
}

void prog_CursorSetInstance(ProgCursor* c, uint32_t instance) {
  CheckCursor(c);
  if (instance >= DB_INSTANCES) SYS_FATAL(instance, 0);
  c->instance = instance;
}

// ---- Walk ---------------------------------------------------------------------------------

uint32_t prog_CursorSelect(ProgCursor* c, uint8_t table) {
  CheckCursor(c);
  c->ended = 1;  // positioned by the restart
  c->selected = 0;
  c->table = table;
  c->firstRecord = 0;
  c->firstField = 0;
  if (c->read == nullptr) {
    if (c->source != nullptr) SYS_FATAL(c->table, 0);
    c->source = db_OpenInstance(static_cast<uint8_t>(c->instance), 0);
    c->read = c->source;
  }
  if (table <= 2) {
    c->lastField = static_cast<uint8_t>(kPseudoFields[table] - 1);
    c->lastRecord = 0;
    c->selected = table == 0 || c->read != nullptr ? 1 : 0;
    return 0;
  }
  DbTableInfo info;
  if (c->read == nullptr || !db_GetTableInfo(c->read, table, &info)) return PROG_ERR_TABLE;
  if (info.recordCount == 0 || info.fieldCount == 0) return 0;
  c->lastRecord = static_cast<uint16_t>(info.recordCount - 1);
  c->lastField = static_cast<uint8_t>(info.fieldCount - 1);
  c->selected = 1;
  return 0;
}

uint32_t prog_CursorNarrow(ProgCursor* c, uint16_t first_record, uint16_t last_record, uint8_t first_field,
                           uint8_t last_field) {
  CheckCursor(c);
  if (c->table < 3 || c->selected == 0 || last_record < first_record || last_field < first_field ||
      last_record > c->lastRecord || last_field > c->lastField) {
    return PROG_ERR_RANGE;
  }
  c->firstRecord = first_record;
  c->lastRecord = last_record;
  c->firstField = first_field;
  c->lastField = last_field;
  return 0;
}

uint32_t prog_CursorRestart(ProgCursor* c) {
  CheckCursor(c);
  if (c->copying == 0) {
    c->bits = 0;
    c->bitsHeld = 0;
    c->dirTable = 0;
    c->dirIndex = 0;
    c->dirField = 0;
    c->dirStep = 0;
    c->dirBits = 0;
  }
  if (c->selected == 0) {
    c->ended = 1;
    return 0;
  }
  c->ended = 0;
  c->record = c->firstRecord;
  c->field = c->firstField;
  c->element = 0;
  c->countDone = 0;
  if (c->table < 3) return 0;
  bool found;
  const uint32_t r = SeekPresentField(c, &found);
  if (r != 0) {
    c->ended = 1;
    return r;
  }
  if (!found) c->ended = 1;  // no field of the range has a descriptor
  return 0;
}

bool prog_CursorGivesItems(const ProgCursor* c) {
  CheckCursor(c);
  return c->table == 0 && c->ended == 0;
}

bool prog_CursorPaused(const ProgCursor* c) {
  CheckCursor(c);
  return c->paused != 0;
}

uint32_t prog_CursorReadChunk(ProgCursor* c, uint8_t* out, uint16_t max, uint16_t* produced) {
  CheckCursor(c);
  c->slice = PROG_WALK_SLICE;
  c->paused = 0;
  if (c->table == 0) return ReadItems(c, out, max, produced);
  uint16_t n = 0;
  while (n < max) {
    if (c->bitsHeld >= 8 || (c->ended != 0 && c->bitsHeld != 0)) {
      out[n++] = static_cast<uint8_t>(TakeBits(c, c->bitsHeld < 8 ? c->bitsHeld : 8));
      continue;
    }
    if (c->ended != 0 || c->paused != 0) break;
    uint32_t r;
    if (c->table == 1) {
      r = ProduceTableDir(c);
    } else if (c->table == 2) {
      r = ProduceFieldDir(c);
    } else {
      r = ProduceData(c);
    }
    if (r != 0) {
      c->ended = 1;
      *produced = 0;
      return r;
    }
  }
  *produced = n;
  return 0;
}

uint32_t prog_CursorInhibitGate() {
  InhibitState state;
  (void)io_ReadInhibitState(&state);
  return prog_InhibitFlag() ? static_cast<uint32_t>(PROG_ERR_INHIBITED) : 0u;
}

uint32_t prog_CursorReadGate(ProgCursor* c, uint8_t table) {
  CheckCursor(c);
  if (prog_CursorInhibitGate() == 0) return 0;
  // One reference for the three reads, so a commit in between cannot swap the
  // instance; a counted field holding no element (a host can commit such a
  // layout) reads as 0 rather than reaching the reader's element check.
  DbInstance* h = db_AcquireInstance(1, nullptr);
  const bool allowed = h != nullptr && db_FieldExists(h, kInhibitReadField, 0) &&
                       db_GetElementCount(h, kInhibitReadField, 0) != 0 &&
                       db_ReadField(h, kInhibitReadField, 0, 0, 32, 0, 0) != 0;
  db_ReleaseInstance(&h);
  if (!allowed) return PROG_ERR_INHIBITED;
  const uint8_t inst = static_cast<uint8_t>(c->instance);
  if (table <= 1 || table == 34 || table == db_GetHeaderTable(inst)) return 0;
  if (inst == 1) {
    for (uint8_t t : kInhibitMainTables) {
      if (table == t) return 0;
    }
  }
  return PROG_ERR_INHIBITED;
}

// ---- Write cycle --------------------------------------------------------------------

uint32_t prog_CursorOpenWrite(ProgCursor* c) {
  CheckCursor(c);
  if (c->grantPending != 0) SYS_FATAL(c->instance, 0);
  prog_CursorDropHandles(c);
  GrantSlot* g = nullptr;
  for (GrantSlot& s : g_grant) {
    if (!s.busy) {
      g = &s;
      break;
    }
  }
  if (g == nullptr) return PROG_ERR_WRITE;  // earlier sessions' requests still wait
  g->busy = true;
  g->token = c->token;
  g->status = 0;
  g->version = nullptr;
  g->req = {nullptr, g, c->instance, OnGrant};
  c->grantPending = 1;
  fs_LbmRequestVersion(&g->req);
  return kPending;
}

uint32_t prog_CursorBeginImage(ProgCursor* c, uint8_t last) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_NO_WRITE;
  Rebuild(c, last);
  return kPending;
}

uint32_t prog_CursorWriteBlock(ProgCursor* c, const uint8_t* data, uint32_t length) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_NO_WRITE;
  if (c->table == 0) return PROG_ERR_WRITE;  // table 0 has no write rule
  c->data = data;
  c->dataLength = length;
  c->slice = PROG_WALK_SLICE;
  const uint32_t r = WriteRun(c);
  if (r != kPending && r != 0) EndWalk(c);
  return r;
}

uint32_t prog_CursorCopySelection(ProgCursor* c, uint8_t table, uint16_t record, uint8_t field) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_NO_WRITE;
  if (c->source == nullptr) c->source = db_OpenInstance(static_cast<uint8_t>(c->instance), 0);
  if (c->source == nullptr) return PROG_ERR_RANGE;
  if (c->selected == 0) return 0;
  if (c->table < 3) return PROG_ERR_RANGE;
  c->copying = 1;
  c->copyPhase = kCopySelection;
  c->copyTable = table;
  c->copyRecord = record;
  c->copyField = field;
  c->slice = PROG_WALK_SLICE;
  uint32_t r = prog_CursorRestart(c);
  if (r == 0) r = CopyRun(c);
  if (r != kPending) EndWalk(c);
  return r;
}

uint32_t prog_CursorCopyTables(ProgCursor* c, const uint8_t* bitmap, uint8_t length) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_NO_WRITE;
  if (length > PROG_BITMAP_MAX) return PROG_ERR_LENGTH;
  if (c->source == nullptr) c->source = db_OpenInstance(static_cast<uint8_t>(c->instance), 0);
  if (c->source == nullptr) return 0;  // nothing to copy from
  memcpy(c->bitmap, bitmap, length);
  c->bitmapLength = length;
  c->copying = 1;
  c->copyPhase = kCopyTables;
  c->copyTable = 0;
  c->slice = PROG_WALK_SLICE;
  const uint32_t r = CopyRun(c);
  if (r != kPending) EndWalk(c);
  return r;
}

uint32_t prog_CursorCommit(ProgCursor* c, bool trusted) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_WRITE;
  const uint32_t check = CheckHeaderTable(c);
  if (check != 0) return check;
  // What the firmware reads of the instance must be there, or every boot
  // after the commit stops in a read; the old instance stays registered and
  // the write open.
  const DbSchemaResult schema = db_CheckAgainstSchema(c->read, static_cast<uint8_t>(c->instance));
  if (schema.status != DB_SCHEMA_OK) {
    log_Error(PROG_LOG_COMMIT_SCHEMA, HAL_HERE(), schema.id, schema.status);
    return PROG_ERR_VERSION;
  }
  if (c->commitCount != 0) log_Error(PROG_LOG_COMMIT_TWICE, HAL_HERE(), c->commitCount, 0);
  c->commitCount = 1;
  void* token = reinterpret_cast<void*>(static_cast<uintptr_t>(c->token));
  if (c->instance == 2 && !trusted) {
    InhibitState state;
    (void)io_ReadInhibitState(&state);
    if (c->fullImage != 0 || !prog_InhibitFlag()) {
      NvSlot* slot = nullptr;
      for (NvSlot& s : g_nv) {
        if (!s.busy) {
          slot = &s;
          break;
        }
      }
      if (!nv_BeginUpdate()) SYS_FATAL(c->instance, 0);
      nv_ResetCodeplugDependent();
      if (slot != nullptr) {
        slot->busy = true;
        slot->waiter = {nullptr, token, OnNvDone};
        c->commitCount = 2;
      }
      nv_EndUpdate(slot != nullptr ? &slot->waiter : nullptr);
      prog_SetInhibitFlag(false);
      (void)io_WriteFlashKillFlag(false);
    }
  }
  c->read = nullptr;
  c->selected = 0;
  EndWalk(c);
  c->op = kOpCommit;
  g_ending[c->instance] = {c->writer, c->token};
  db_EndWriteAsync(&c->writer, OnCommitDurable, token);
  return kPending;
}

uint32_t prog_CursorAbort(ProgCursor* c) {
  CheckCursor(c);
  if (c->writer == nullptr) return PROG_ERR_NO_WRITE;
  prog_CursorDropHandles(c);
  return 0;
}

// ---- Persistent variable 39 ---------------------------------------------------------------

uint8_t prog_ReadVar39() {
  uint8_t value = 0;
  (void)nv_Read(kVar39, &value, 1);
  return value;
}

void prog_WriteVar39(uint8_t value) {
  if (!nv_BeginUpdate()) return;
  nv_Write(kVar39, &value, 1);
  nv_EndUpdate(nullptr);
}

void prog_CursorTestReset() {
  for (WriterRef& o : g_orphan) o = {};
  for (WriterRef& e : g_ending) e = {};
  for (GrantSlot& g : g_grant) g = {};
  for (NvSlot& n : g_nv) n = {};
}
