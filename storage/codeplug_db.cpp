// Codeplug database reader: instance slots, validation, the field lookup with
// its per-instance cache, element, array and string reads and the bisection
// lookups. The instance format is documented in codeplug_format.h.
#include "storage/codeplug_db.h"

#include <cstring>

#include "core/charset.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db_internal.h"
#include "storage/codeplug_format.h"
#include "storage/upcalls.h"

namespace {

// ---- Instance descriptions ---------------------------------------------------------

struct KnownCount {
  uint8_t table;
  uint8_t fields;
};

constexpr KnownCount kKnown0[] = {{40, 1}, {41, 8}, {42, 28}, {43, 24}, {46, 2}, {48, 9}, {54, 8},
                                  {71, 2}, {73, 9}, {79, 1},  {80, 1},  {81, 1}, {82, 8}};
constexpr KnownCount kKnown1[] = {
    {3, 3},    {4, 13},   {5, 48},  {7, 5},    {8, 4},   {9, 63},   {10, 6},   {11, 5},  {12, 8},   {14, 3},
    {15, 8},   {16, 52},  {17, 11}, {18, 6},   {20, 3},  {21, 123}, {24, 6},   {25, 13}, {26, 2},   {27, 3},
    {29, 22},  {30, 3},   {31, 11}, {32, 5},   {34, 27}, {36, 10},  {37, 25},  {38, 46}, {40, 5},   {41, 3},
    {42, 3},   {43, 2},   {44, 5},  {45, 20},  {47, 5},  {48, 7},   {49, 13},  {50, 1},  {51, 5},   {52, 3},
    {53, 34},  {55, 11},  {56, 4},  {57, 1},   {58, 2},  {59, 8},   {60, 5},   {61, 1},  {63, 7},   {64, 7},
    {65, 3},   {66, 4},   {67, 7},  {68, 6},   {69, 38}, {70, 2},   {71, 6},   {72, 7},  {73, 5},   {74, 3},
    {75, 10},  {76, 6},   {77, 2},  {78, 1},   {79, 1},  {80, 5},   {81, 16},  {82, 3},  {83, 2},   {84, 2},
    {91, 2},   {92, 5},   {93, 2},  {94, 3},   {97, 10}, {98, 2},   {99, 4},   {142, 2}, {143, 3},  {144, 3},
    {145, 4},  {146, 6},  {147, 3}, {149, 4},  {150, 9}, {151, 1},  {200, 68}, {201, 2}, {202, 13}, {203, 2},
    {204, 5},  {205, 2},  {206, 6}, {207, 3},  {208, 3}, {209, 2},  {210, 6},  {211, 3}, {212, 1},  {213, 2},
    {214, 7},  {215, 15}, {218, 5}, {220, 10}, {221, 2}, {222, 4},  {223, 12}, {224, 1}, {225, 2},  {226, 3},
    {227, 9},  {228, 2},  {229, 2}, {230, 52}, {231, 6}, {232, 5},  {233, 12}, {234, 2}, {235, 4},  {236, 13},
    {237, 14}, {238, 3},  {239, 2}, {240, 1},  {241, 1}, {243, 7},  {244, 6},  {245, 4}, {246, 10}, {247, 2},
    {248, 2},  {250, 4},  {251, 5}, {252, 6}};
constexpr KnownCount kKnown2[] = {{3, 3},    {4, 3},   {5, 9},    {14, 3},  {15, 8}, {24, 7}, {25, 3},
                                  {34, 9},   {38, 59}, {40, 1},   {41, 1},  {70, 1}, {81, 2}, {82, 3},
                                  {83, 13},  {85, 1},  {86, 3},   {87, 2},  {89, 4}, {90, 3}, {100, 14},
                                  {102, 10}, {103, 3}, {225, 13}, {226, 1}, {248, 2}};
constexpr KnownCount kKnown3[] = {{3, 5}};
static_assert(sizeof(kKnown1) / sizeof(kKnown1[0]) == 134);
static_assert(sizeof(kKnown2) / sizeof(kKnown2[0]) == 26);

constexpr uint8_t kGuidMain[16] = {0x03, 0xF4, 0xEE, 0x0E, 0x5E, 0x85, 0x7E, 0x87,
                                   0x9F, 0x28, 0x5C, 0x84, 0x8F, 0xB0, 0xA1, 0xF4};
constexpr uint8_t kGuid0[16] = {0x56, 0x69, 0x58, 0x3A, 0x9A, 0x66, 0xDF, 0x28,
                                0x14, 0xD1, 0x98, 0xA5, 0x2C, 0x99, 0x80, 0x02};
constexpr char kMainName[] = "KR5100 P25 phase 2 portable";

struct Description {
  uint8_t headerTable;
  uint32_t version;
  const char* name;  // null: not compared
  const uint8_t* guid;
  const KnownCount* known;
  uint32_t knownCount;
};

constexpr Description kDesc[DB_INSTANCES] = {
    {47, 0x000C, nullptr, kGuid0, kKnown0, 13},
    {39, 0x0164, kMainName, kGuidMain, kKnown1, 134},
    {39, 0x0164, kMainName, kGuidMain, kKnown2, 26},
    {4, 0x0003, nullptr, kGuidMain, kKnown3, 1},
};

constexpr uint8_t kSerialInstance = 3;
constexpr uint32_t kSerialField = 0x30300;
constexpr uint32_t kNoRecordCheck = DB_NO_RECORD;

// ---- Slots -----------------------------------------------------------------------------

struct Slot {
  LbmVersion* registered;
  DbLookupCache cache;
};

struct State {
  Slot slot[DB_INSTANCES];
  bool started;
  bool validated;
};
State g;


LbmVersion* V(DbInstance* h) { return reinterpret_cast<LbmVersion*>(h); }
DbInstance* H(LbmVersion* v) { return reinterpret_cast<DbInstance*>(v); }

uint8_t InstanceOf(uint32_t id) { return static_cast<uint8_t>(id >> 16); }
uint8_t TableOf(uint32_t id) { return static_cast<uint8_t>(id >> 8); }
uint8_t FieldOf(uint32_t id) { return static_cast<uint8_t>(id); }

// ---- Raw access -------------------------------------------------------------------------

uint32_t PartitionBytes(LbmVersion* v) { return fs_LbmGetBlockCount(fs_LbmGetPartitionIndex(v)) * LBM_BLOCK_SIZE; }

// Bytes [offset, offset + length) of the partition, split at block ends.
void ReadBytes(LbmVersion* v, uint32_t offset, uint32_t length, uint8_t* out) {
  while (length != 0) {
    const uint32_t in_block = offset % LBM_BLOCK_SIZE;
    uint32_t n = LBM_BLOCK_SIZE - in_block;
    if (n > length) n = length;
    fs_LbmRead(v, static_cast<uint16_t>(offset / LBM_BLOCK_SIZE), static_cast<uint16_t>(in_block),
               static_cast<uint16_t>(n), out);
    offset += n;
    out += n;
    length -= n;
  }
}

bool InPartition(LbmVersion* v, uint32_t offset, uint32_t length) {
  const uint32_t size = PartitionBytes(v);
  return offset <= size && length <= size - offset;
}

// w bits (<= 32) at bit p after the even byte offset base.
uint32_t ReadBits(LbmVersion* v, uint32_t base, uint32_t p, uint32_t w) {
  if ((base & 1) != 0 || w > 32) SYS_FATAL(base, w);
  if (w == 0) return 0;
  const uint32_t bit = base * 8 + p;
  const uint32_t first = bit / 16;
  const uint32_t units = (bit + w - 1) / 16 - first + 1;
  uint8_t b[6];
  ReadBytes(v, first * 2, units * 2, b);
  return dbf_GetBits(b, bit % 16, w);
}

// ---- Field lookup -----------------------------------------------------------------------

uint32_t Lookup(LbmVersion* v, uint8_t table, int field, DbLookupCache* out) {
  const uint8_t inst = fs_LbmGetPartitionIndex(v);
  const uint32_t number = fs_LbmGetVersionNumber(v);
  DbLookupCache* own = db_WriterCacheFor(v);
  DbLookupCache c;
  {
    KernSchedLockGuard lock;
    c = own != nullptr ? *own : g.slot[inst].cache;
  }
  if (!c.valid || c.stamp != number) {
    uint8_t h[8];
    ReadBytes(v, 0, 8, h);
    c = {};
    c.valid = true;
    c.stamp = number;
    c.last = h[5];
    c.table = -1;
    c.field = -1;
  }
  if (table > c.last) return DB_ERR_TABLE_RANGE;
  if (c.table != table) {
    uint8_t e[4];
    ReadBytes(v, DBF_HEADER_BYTES + 4u * table, 4, e);
    const uint32_t entry = dbf_GetWord(e);
    if (entry == DBF_ABSENT) return DB_ERR_TABLE_ABSENT;
    const uint32_t offset = dbf_DirEntryOffset(entry);
    // A directory entry pointing outside the partition is corrupt flash:
    // treat the table as absent rather than read past the partition.
    if (!InPartition(v, offset, 8)) return DB_ERR_TABLE_ABSENT;
    uint8_t th[8];
    ReadBytes(v, offset, 8, th);
    c.table = table;
    c.offset = offset;
    dbf_DecodeTableHeader(th, &c.header);
    c.field = -1;
  }
  if (field >= 0 && c.field != field) {
    if (field >= c.header.fields) return DB_ERR_FIELD_RANGE;
    const uint32_t at = c.offset + 2 * c.header.descUnits + 4u * static_cast<uint32_t>(field);
    if (!InPartition(v, at, 4)) return DB_ERR_FIELD_RANGE;
    uint8_t d[4];
    ReadBytes(v, at, 4, d);
    dbf_DecodeDescriptor(d, &c.desc);
    c.field = static_cast<int16_t>(field);
  }
  {
    KernSchedLockGuard lock;
    if (own != nullptr) {
      *own = c;
    } else {
      g.slot[inst].cache = c;
    }
  }
  *out = c;
  return 0;
}

using FieldRef = DbFieldLoc;
constexpr uint32_t kRecordRange = DB_RECORD_RANGE;

// A present field the reader can read for every record and element: width
// 1..32, and the last record's count prefix and elements, at the
// descriptor's maximum count, inside the partition. A stored count is never
// taken beyond that maximum, so no read of the field leaves the partition.
bool FieldReadable(LbmVersion* v, uint32_t table, const DbfTableHeader& h, const DbfDescriptor& d) {
  if (d.width == 0 || d.width > 32) return false;
  if (h.records == 0) return true;
  const uint64_t end = uint64_t{table} * 8 + dbf_RecordBase(h.steps) + uint64_t{h.records - 1u} * h.recordBits +
                       d.offset + dbf_FieldBits(d);
  return end <= uint64_t{PartitionBytes(v)} * 8;
}

uint32_t Resolve(LbmVersion* v, uint32_t id, uint32_t record, FieldRef* out) {
  DbLookupCache c;
  const uint32_t code = Lookup(v, TableOf(id), FieldOf(id), &c);
  if (code != 0) return code;
  if (c.desc.offset == DBF_FIELD_ABSENT) return DB_ERR_FIELD_ABSENT;
  if (!FieldReadable(v, c.offset, c.header, c.desc)) return DB_FIELD_CORRUPT;
  out->records = c.header.records;
  out->table = c.offset;
  out->width = c.desc.width;
  out->prefix = c.desc.prefix;
  out->stored = c.desc.count;
  out->records = c.header.records;
  if (record == kNoRecordCheck) return 0;
  if (record >= c.header.records) return kRecordRange;
  out->countBit = dbf_RecordBase(c.header.steps) + record * c.header.recordBits + c.desc.offset;
  out->elemBit = out->countBit + 8u * c.desc.prefix;
  out->prefix_value = c.desc.prefix == 0 ? c.desc.count : ReadBits(v, out->table, out->countBit, 8u * c.desc.prefix);
  // A stored count above the maximum (up to 24 bits) would send reads past
  // the field and the read buffers: it counts as the maximum.
  out->count = static_cast<uint16_t>(out->prefix_value < c.desc.count ? out->prefix_value : c.desc.count);
  return 0;
}

uint32_t SignExtend(uint32_t value, uint32_t w) {
  if (w == 0 || w >= 32) return value;
  const uint32_t sign = 1u << (w - 1);
  return (value ^ sign) - sign;
}

// ---- Acquiring --------------------------------------------------------------------------

LbmVersion* AcquireFor(uint32_t id, DbInstance* handle, uint8_t strict) {
  const uint8_t inst = InstanceOf(id);
  if (inst >= DB_INSTANCES) SYS_FATAL(id, 0);
  if (handle != nullptr && fs_LbmGetPartitionIndex(V(handle)) != inst) SYS_FATAL(id, fs_LbmGetPartitionIndex(V(handle)));
  if (strict != 0 && handle == nullptr && !g.validated) SYS_FATAL(id, 0);
  return V(db_AcquireInstance(inst, handle));
}

// ---- Validation -------------------------------------------------------------------------

bool HeaderChecks(LbmVersion* v) {
  uint8_t h[8];
  ReadBytes(v, 0, 8, h);
  if ((h[2] << 8 | h[3]) != DBF_FORMAT_MARKER || h[5] == 0) return false;
  const uint16_t stored = static_cast<uint16_t>(h[0] << 8 | h[1]);
  return db_ComputeChecksum(v) == stored;
}

bool Malformed(uint32_t id, uint32_t what) {
  log_Error(DB_LOG_MALFORMED, HAL_HERE(), id, what);
  return false;
}

// Every present table and field of the instance can be read without leaving
// the partition or the reader's limits. A checksum only shows that the image
// is as written; a malformed one is rejected here as a bad checksum is.
bool TablesReadable(LbmVersion* v) {
  const uint32_t inst = fs_LbmGetPartitionIndex(v);
  const uint32_t size = PartitionBytes(v);
  uint8_t h[8];
  ReadBytes(v, 0, 8, h);
  for (uint32_t t = 0; t <= h[5]; t++) {
    const uint32_t id = inst << 16 | t << 8;
    uint8_t e[4];
    ReadBytes(v, DBF_HEADER_BYTES + 4 * t, 4, e);
    const uint32_t entry = dbf_GetWord(e);
    if (entry == DBF_ABSENT) continue;
    const uint32_t offset = dbf_DirEntryOffset(entry);
    if (!InPartition(v, offset, 8)) return Malformed(id | 0xFF, offset);
    uint8_t b[8];
    ReadBytes(v, offset, 8, b);
    DbfTableHeader th;
    dbf_DecodeTableHeader(b, &th);
    const uint64_t desc = uint64_t{offset} + 2 * uint64_t{th.descUnits};
    if (!InPartition(v, offset, 8u + th.steps) || desc + 4 * uint64_t{th.fields} > size) {
      return Malformed(id | 0xFF, offset);
    }
    for (uint32_t f = 0; f < th.fields; f++) {
      ReadBytes(v, static_cast<uint32_t>(desc) + 4 * f, 4, b);
      DbfDescriptor d;
      dbf_DecodeDescriptor(b, &d);
      if (d.offset != DBF_FIELD_ABSENT && !FieldReadable(v, offset, th, d)) return Malformed(id | f, dbf_GetWord(b));
    }
  }
  return true;
}

// Elements of a resolved field, record 0; false when the field cannot be read.
bool ReadRecord0(LbmVersion* v, uint32_t id, FieldRef* f) { return Resolve(v, id, 0, f) == 0; }

}  // namespace

// ---- Internal interface (writer, factory codeplug, tests) ------------------------------

void db_ReadBytes(LbmVersion* v, uint32_t offset, uint32_t length, uint8_t* out) { ReadBytes(v, offset, length, out); }
uint32_t db_ReadBits(LbmVersion* v, uint32_t base, uint32_t p, uint32_t w) { return ReadBits(v, base, p, w); }
uint32_t db_Lookup(LbmVersion* v, uint8_t table, int field, DbLookupCache* out) { return Lookup(v, table, field, out); }
uint32_t db_ResolveField(LbmVersion* v, uint32_t id, uint32_t record, DbFieldLoc* out) {
  return Resolve(v, id, record, out);
}

uint16_t db_ComputeChecksum(LbmVersion* v) {
  const uint16_t blocks = static_cast<uint16_t>(fs_LbmGetBlockCount(fs_LbmGetPartitionIndex(v)));
  uint16_t sum = 0;
  uint8_t b[LBM_BLOCK_SIZE];
  for (uint16_t k = 0; k < blocks; k++) {
    // Blocks never written read as 0xFFFF units, which add nothing.
    if (!fs_LbmIsBlockWritten(v, k)) continue;
    fs_LbmRead(v, k, 0, LBM_BLOCK_SIZE, b);
    sum = k == 0 ? dbf_ChecksumAdd(sum, b + 2, LBM_BLOCK_SIZE - 2) : dbf_ChecksumAdd(sum, b, LBM_BLOCK_SIZE);
  }
  return sum;
}

bool db_CheckHeader(LbmVersion* v) { return HeaderChecks(v); }

bool db_Validate(LbmVersion* v) {
  if (!TablesReadable(v)) return false;
  const uint8_t inst = fs_LbmGetPartitionIndex(v);
  const Description& d = kDesc[inst];
  const uint32_t base = static_cast<uint32_t>(inst) << 16 | static_cast<uint32_t>(d.headerTable) << 8;
  FieldRef f;
  if (d.name != nullptr) {
    // Characters up to the first 0 or the element count, whichever comes
    // first, so a zero-padded fixed field validates as well as a counted one.
    if (!ReadRecord0(v, base | 1, &f)) return false;
    const uint32_t expected = static_cast<uint32_t>(strlen(d.name));
    uint32_t n = 0;
    for (; n < f.count; n++) {
      const uint32_t ch = ReadBits(v, f.table, f.elemBit + n * f.width, f.width);
      if (ch == 0) break;
      if (n >= expected || ch != static_cast<uint8_t>(d.name[n])) return false;
    }
    if (n != expected) return false;
  }
  if (!ReadRecord0(v, base | 0, &f) || f.count == 0) return false;
  if (ReadBits(v, f.table, f.elemBit, f.width) != d.version) return false;
  const uint32_t code = Resolve(v, base | 2, 0, &f);
  if (code == 0) {
    if (f.count != 16) return false;
    for (uint32_t i = 0; i < 16; i++) {
      if (ReadBits(v, f.table, f.elemBit + i * f.width, f.width) != d.guid[i]) return false;
    }
    return true;
  }
  // Absent or unnumbered identifier: nothing to compare. A header table that
  // cannot be found has already failed on field 0.
  return code == DB_ERR_FIELD_ABSENT || code == DB_ERR_FIELD_RANGE;
}

// Registers v (taking over the caller's reference) when it validates;
// otherwise drops it. True when registered.
bool db_RegisterIfValid(LbmVersion* v) {
  const uint8_t inst = fs_LbmGetPartitionIndex(v);
  if (!HeaderChecks(v) || !db_Validate(v)) {
    fs_LbmRelease(&v);
    return false;
  }
  LbmVersion* old;
  {
    KernSchedLockGuard lock;
    old = g.slot[inst].registered;
    g.slot[inst].registered = v;
  }
  fs_LbmRelease(&old);
  return true;
}

bool db_IsStarted() { return g.started; }

// ---- Start and instances ---------------------------------------------------------------

void db_Start(uint8_t skip_open) {
  // Once per boot: whatever the slots held belonged to an earlier boot's
  // block manager and is simply forgotten.
  for (Slot& s : g.slot) s = {};
  db_WriterReset();
  g.validated = false;
  g.started = true;
  // Asked first, so that a trial start is counted whatever the caller asks.
  if (!otap_DatabaseStartCheck()) skip_open = 1;
  if (skip_open != 0) return;
  for (uint8_t i = 0; i < DB_INSTANCES; i++) {
    DbInstance* h = db_OpenInstance(i, 1);
    if (h == nullptr) continue;
    KernSchedLockGuard lock;
    g.slot[i].registered = V(h);
  }
}

DbInstance* db_OpenInstance(uint8_t index, uint8_t validate) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  if (!g.started) return nullptr;
  LbmVersion* v = fs_LbmOpenPartition(index);
  if (v == nullptr) return nullptr;
  {
    KernSchedLockGuard lock;
    if (g.slot[index].registered == v) return H(v);
  }
  if (!HeaderChecks(v) || (validate != 0 && !db_Validate(v))) {
    fs_LbmRelease(&v);
    return nullptr;
  }
  return H(v);
}

DbInstance* db_AcquireInstance(uint8_t index, DbInstance* handle) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  KernSchedLockGuard lock;
  if (handle != nullptr && fs_LbmGetPartitionIndex(V(handle)) == index) return H(fs_LbmAddRef(V(handle)));
  LbmVersion* r = g.slot[index].registered;
  return r == nullptr ? nullptr : H(fs_LbmAddRef(r));
}

void db_ReleaseInstance(DbInstance** handle) {
  if (handle == nullptr) return;
  LbmVersion* v = V(*handle);
  *handle = nullptr;
  fs_LbmRelease(&v);
}

bool db_IsInstanceOpen(uint8_t index) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  KernSchedLockGuard lock;
  return g.slot[index].registered != nullptr;
}

bool db_AreAllInstancesOpen() {
  for (uint8_t i = 0; i < DB_INSTANCES; i++) {
    if (!db_IsInstanceOpen(i)) return false;
  }
  return true;
}

void db_MarkValidated() { g.validated = true; }

// ---- Reads ------------------------------------------------------------------------------

uint32_t db_ReadField(DbInstance* handle, uint32_t id, uint16_t record, uint8_t element, uint32_t, uint8_t is_signed,
                      uint8_t strict) {
  LbmVersion* v = AcquireFor(id, handle, strict);
  if (v == nullptr) SYS_FATAL(id, 0);
  FieldRef f;
  const uint32_t code = Resolve(v, id, record, &f);
  if (code == kRecordRange) SYS_FATAL(id, record);
  if (code != 0) SYS_FATAL(code, id);
  if (element >= f.count) SYS_FATAL(id, element);
  uint32_t value = ReadBits(v, f.table, f.elemBit + uint32_t{element} * f.width, f.width);
  fs_LbmRelease(&v);
  if (is_signed != 0) value = SignExtend(value, f.width);
  return value;
}

namespace {
// Shared body of the array and string reads: elements 0..n-1 of a record.
template <typename Put>
uint16_t ReadElements(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_count, uint8_t strict, Put put) {
  LbmVersion* v = AcquireFor(id, handle, strict);
  if (v == nullptr) SYS_FATAL(id, 0);
  FieldRef f;
  const uint32_t code = Resolve(v, id, record, &f);
  if (code == kRecordRange) {
    fs_LbmRelease(&v);
    return 0;
  }
  if (code != 0) SYS_FATAL(code, id);
  // All units of the elements are read in one pass: room for 255 elements of
  // 32 bits starting anywhere in a unit. The resolved field never exceeds
  // that (width at most 32, count at most 255); the copy is bounded by the
  // buffer all the same.
  uint8_t buf[2 * (255 * 32 / 16 + 2)];
  constexpr uint32_t kBufUnits = sizeof buf / 2;
  const uint32_t fit = f.width == 0 ? 0 : (kBufUnits - 1) * 16 / f.width;
  uint16_t n = f.count < max_count ? f.count : max_count;
  if (n > fit) n = static_cast<uint16_t>(fit);
  if (n != 0) {
    const uint32_t bit = f.table * 8 + f.elemBit;
    const uint32_t first = bit / 16;
    const uint32_t units = (bit + uint32_t{n} * f.width - 1) / 16 - first + 1;
    ReadBytes(v, first * 2, units * 2, buf);
    for (uint16_t i = 0; i < n; i++) put(i, dbf_GetBits(buf, bit % 16 + uint32_t{i} * f.width, f.width), f.width);
  }
  fs_LbmRelease(&v);
  return n;
}
}  // namespace

uint16_t db_ReadArray(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_count, uint8_t format,
                      void* destination, uint8_t strict) {
  const uint8_t size = format & 3;
  if (size == 2) SYS_FATAL(id, format);
  auto* out = static_cast<uint8_t*>(destination);
  return ReadElements(handle, id, record, max_count, strict, [&](uint16_t i, uint32_t value, uint8_t w) {
    if ((format & DB_ARRAY_SIGNED) != 0) value = SignExtend(value, w);
    if (size == DB_ARRAY_BYTES) {
      out[i] = static_cast<uint8_t>(value);
    } else if (size == DB_ARRAY_U16) {
      const uint16_t x = static_cast<uint16_t>(value);
      memcpy(out + 2 * i, &x, 2);
    } else {
      memcpy(out + 4 * i, &value, 4);
    }
  });
}

uint16_t db_ReadString(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_chars, uint32_t,
                       char* destination, uint8_t strict) {
  return ReadElements(handle, id, record, max_chars, strict, [&](uint16_t i, uint32_t value, uint8_t) {
    destination[i] = static_cast<char>(value > 0xFF ? sys_CodePageByte(value) : value);
  });
}

uint32_t db_ReadStringIfOpen(uint32_t id, uint16_t record, uint32_t ignored, uint16_t max_chars, char* destination,
                             uint16_t* out_length) {
  const uint8_t inst = InstanceOf(id);
  *out_length = inst < DB_INSTANCES && db_IsInstanceOpen(inst)
                    ? db_ReadString(nullptr, id, record, max_chars, ignored, destination, 0)
                    : 0;
  return 0;
}

uint8_t db_GetElementCount(DbInstance* handle, uint32_t id, uint16_t record) {
  LbmVersion* v = AcquireFor(id, handle, 0);
  if (v == nullptr) SYS_FATAL(id, 0);
  FieldRef f;
  const uint32_t code = Resolve(v, id, record, &f);
  if (code == kRecordRange) SYS_FATAL(id, record);
  if (code != 0) SYS_FATAL(code, id);
  fs_LbmRelease(&v);
  return static_cast<uint8_t>(f.count);
}

uint16_t db_GetRecordCount(DbInstance* handle, uint32_t id) {
  const uint8_t inst = InstanceOf(id);
  if (inst >= DB_INSTANCES) SYS_FATAL(id, 0);
  LbmVersion* v = V(db_AcquireInstance(inst, handle));
  if (v == nullptr) return 0;
  DbLookupCache c;
  const uint32_t code = Lookup(v, TableOf(id), -1, &c);
  fs_LbmRelease(&v);
  return code == 0 ? c.header.records : 0;
}

bool db_GetTableInfo(DbInstance* handle, uint8_t table, DbTableInfo* out) {
  if (handle == nullptr) SYS_FATAL(table, 0);
  DbLookupCache c;
  if (Lookup(V(handle), table, -1, &c) != 0) return false;
  *out = {c.header.recordBits, c.header.records, c.header.steps, c.header.fields};
  return true;
}

uint32_t db_GetFieldFormat(DbInstance* handle, uint8_t table, uint8_t field, DbFieldFormat* out) {
  if (handle == nullptr) SYS_FATAL(table, field);
  DbLookupCache c;
  const uint32_t code = Lookup(V(handle), table, field, &c);
  if (code != 0) return 10000 + code;
  if (c.desc.offset == DBF_FIELD_ABSENT) return DB_ERR_FIELD_ABSENT;
  *out = {c.desc.width, c.desc.prefix, c.desc.count};
  return 0;
}

uint8_t db_GetStepByte(DbInstance* handle, uint8_t table, uint8_t entry) {
  if (handle == nullptr) SYS_FATAL(table, entry);
  DbLookupCache c;
  const uint32_t code = Lookup(V(handle), table, -1, &c);
  if (code != 0) SYS_FATAL(code, table);
  if (entry >= c.header.steps) SYS_FATAL(table, entry);
  uint8_t b;
  ReadBytes(V(handle), (c.offset + 8u + entry) ^ 1u, 1, &b);
  return b;
}

bool db_NextTable(DbInstance* handle, uint8_t* table) {
  if (handle == nullptr) SYS_FATAL(0, 0);
  // A writer's version keeps its last table number in the writer until the
  // end of the write (a rebuild leaves the header erased, reading 255, and
  // the bytes past its directory are tables, not entries).
  uint8_t last;
  const DbLookupCache* own = db_WriterCacheFor(V(handle));
  if (own != nullptr) {
    KernSchedLockGuard lock;
    last = own->last;
  } else {
    uint8_t h[8];
    ReadBytes(V(handle), 0, 8, h);
    last = h[5];
  }
  for (uint32_t t = *table < 3 ? 3u : *table + 1u; t <= last; t++) {
    uint8_t e[4];
    ReadBytes(V(handle), DBF_HEADER_BYTES + 4 * t, 4, e);
    if (dbf_GetWord(e) != DBF_ABSENT) {
      *table = static_cast<uint8_t>(t);
      return true;
    }
  }
  return false;
}

bool db_FieldExists(DbInstance* handle, uint32_t id, uint16_t record) {
  const uint8_t inst = InstanceOf(id);
  if (inst >= DB_INSTANCES) SYS_FATAL(id, 0);
  LbmVersion* v = V(db_AcquireInstance(inst, handle));
  if (v == nullptr) return false;
  FieldRef f;
  const bool ok = Resolve(v, id, record, &f) == 0;
  fs_LbmRelease(&v);
  return ok;
}

// ---- Bisection lookups -----------------------------------------------------------------

namespace {
// Bisection over records [*first, *last) ordered by cmp(record) (record
// minus key). Leaves the equal range, or first = last = the insertion point.
template <typename Cmp>
bool Bisect(uint16_t* first, uint16_t* last, Cmp cmp) {
  uint32_t lo = *first;
  uint32_t hi = *last;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const int c = cmp(mid);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      uint32_t a = lo;
      uint32_t b = mid;
      while (a < b) {  // first equal record in [lo, mid]
        const uint32_t m = (a + b) / 2;
        if (cmp(m) < 0) {
          a = m + 1;
        } else {
          b = m;
        }
      }
      uint32_t c2 = mid + 1;
      uint32_t d = hi;
      while (c2 < d) {  // one past the last equal record in (mid, hi)
        const uint32_t m = (c2 + d) / 2;
        if (cmp(m) > 0) {
          d = m;
        } else {
          c2 = m + 1;
        }
      }
      *first = static_cast<uint16_t>(a);
      *last = static_cast<uint16_t>(c2);
      return true;
    }
  }
  *first = *last = static_cast<uint16_t>(lo);
  return false;
}
}  // namespace

bool db_FindRecordsByValue(DbInstance* handle, uint32_t id, uint32_t key, uint16_t* first, uint16_t* last) {
  LbmVersion* v = AcquireFor(id, handle, 0);
  if (v == nullptr) SYS_FATAL(id, 0);
  FieldRef f;
  const uint32_t code = Resolve(v, id, kNoRecordCheck, &f);
  if (code != 0) SYS_FATAL(code, id);
  DbLookupCache c;
  (void)Lookup(v, TableOf(id), FieldOf(id), &c);
  if (c.desc.count != 1 || c.desc.prefix != 0) SYS_FATAL(id, c.desc.count);
  if (*first > f.records || *last > f.records) SYS_FATAL(*first, *last);
  const uint32_t stride = c.header.recordBits;
  const uint32_t base = dbf_RecordBase(c.header.steps) + c.desc.offset;
  const bool found = Bisect(first, last, [&](uint32_t r) {
    const uint32_t x = ReadBits(v, f.table, base + r * stride, f.width);
    return x < key ? -1 : (x > key ? 1 : 0);
  });
  fs_LbmRelease(&v);
  return found;
}

bool db_FindRecordsByText(DbInstance* handle, uint32_t id, const char* key, uint16_t key_length, uint8_t exact,
                          uint16_t* first, uint16_t* last) {
  LbmVersion* v = AcquireFor(id, handle, 0);
  if (v == nullptr) SYS_FATAL(id, 0);
  FieldRef f;
  const uint32_t code = Resolve(v, id, kNoRecordCheck, &f);
  if (code != 0) SYS_FATAL(code, id);
  if (*first > f.records || *last > f.records) SYS_FATAL(*first, *last);
  const bool found = Bisect(first, last, [&](uint32_t r) {
    FieldRef rf;
    if (Resolve(v, id, r, &rf) != 0) SYS_FATAL(id, r);
    const uint32_t len = rf.count;
    // exact = 1 orders by length first, without looking at the characters.
    if (exact == 1 && len != key_length) return len < key_length ? -1 : 1;
    const uint32_t n = len < key_length ? len : key_length;
    for (uint32_t i = 0; i < n; i++) {
      const int ch = static_cast<int>(ReadBits(v, rf.table, rf.elemBit + i * rf.width, rf.width));
      const int k = static_cast<uint8_t>(key[i]);
      if (ch != k) return ch < k ? -1 : 1;
    }
    return len == key_length ? 0 : (len < key_length ? -1 : 1);
  });
  fs_LbmRelease(&v);
  return found;
}

// ---- Instance identity -----------------------------------------------------------------

namespace {
// The registered instance, else the partition's latest version when its
// header checks; the caller releases it.
LbmVersion* AnyVersion(uint8_t index) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  LbmVersion* v = V(db_AcquireInstance(index, nullptr));
  if (v != nullptr || !g.started) return v;
  v = fs_LbmOpenPartition(index);
  if (v != nullptr && !HeaderChecks(v)) fs_LbmRelease(&v);
  return v;
}

uint32_t HeaderField(uint8_t index, uint8_t field) {
  return static_cast<uint32_t>(index) << 16 | static_cast<uint32_t>(kDesc[index].headerTable) << 8 | field;
}
}  // namespace

uint16_t db_GetInstanceName(uint8_t index, uint16_t buffer_size, char* buffer) {
  if (buffer_size == 0) SYS_FATAL(index, 0);
  buffer[0] = '\0';
  LbmVersion* v = AnyVersion(index);
  if (v == nullptr) return 0;
  FieldRef f;
  uint16_t n = 0;
  if (ReadRecord0(v, HeaderField(index, 1), &f)) {
    for (; n < f.count && n + 1 < buffer_size; n++) {
      buffer[n] = static_cast<char>(ReadBits(v, f.table, f.elemBit + uint32_t{n} * f.width, f.width));
    }
    buffer[n] = '\0';
  }
  fs_LbmRelease(&v);
  return n;
}

uint16_t db_GetInstanceGuid(uint8_t index, uint16_t buffer_size, uint8_t* buffer) {
  if (buffer_size < 16) SYS_FATAL(index, buffer_size);
  LbmVersion* v = AnyVersion(index);
  if (v == nullptr) return 0;
  FieldRef f;
  uint16_t n = 0;
  if (ReadRecord0(v, HeaderField(index, 2), &f) && f.count == 16) {
    for (; n < 16; n++)
      buffer[n] = static_cast<uint8_t>(ReadBits(v, f.table, f.elemBit + uint32_t{n} * f.width, f.width));
  }
  fs_LbmRelease(&v);
  return n;
}

uint32_t db_GetInstanceVersion(uint8_t index) {
  LbmVersion* v = AnyVersion(index);
  if (v == nullptr) return 0;
  FieldRef f;
  uint32_t value = 0;
  if (ReadRecord0(v, HeaderField(index, 0), &f) && f.count != 0) value = ReadBits(v, f.table, f.elemBit, f.width);
  fs_LbmRelease(&v);
  return value;
}

uint16_t db_GetExpectedName(uint8_t index, uint16_t buffer_size, char* buffer) {
  if (index >= DB_INSTANCES || buffer_size == 0) SYS_FATAL(index, buffer_size);
  const char* name = kDesc[index].name != nullptr ? kDesc[index].name : "";
  uint16_t n = 0;
  for (; name[n] != '\0' && n + 1 < buffer_size; n++) buffer[n] = name[n];
  buffer[n] = '\0';
  return n;
}

uint16_t db_GetExpectedGuid(uint8_t index, uint16_t buffer_size, uint8_t* buffer) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  const uint16_t n = buffer_size < 16 ? buffer_size : 16;
  memcpy(buffer, kDesc[index].guid, n);
  return n;
}

uint32_t db_GetExpectedVersion(uint8_t index) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  return kDesc[index].version;
}

uint8_t db_GetHeaderTable(uint8_t index) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, 0);
  return kDesc[index].headerTable;
}

uint8_t db_GetKnownFieldCount(uint8_t index, uint8_t table) {
  if (index >= DB_INSTANCES) SYS_FATAL(index, table);
  const Description& d = kDesc[index];
  if (table == d.headerTable) return index == 0 ? 1 : 2;
  for (uint32_t i = 0; i < d.knownCount; i++) {
    if (d.known[i].table == table) return d.known[i].fields;
  }
  return 0;
}

uint32_t db_GetPartitionBytes(uint8_t instance) {
  if (instance >= DB_INSTANCES) SYS_FATAL(instance, 0);
  return fs_LbmGetBlockCount(instance) * LBM_BLOCK_SIZE - 2;
}

uint32_t db_GetRadioSerialNumber() {
  uint32_t number = 0;
  if (db_IsInstanceOpen(kSerialInstance) && db_FieldExists(nullptr, kSerialField, 0)) {
    number = db_ReadField(nullptr, kSerialField, 0, 0, 32, 0, 0);
  }
  return number != 0 ? number : sys_BootInfoNumber();
}
