// Codeplug database internals shared by the reader, the writer and the
// factory codeplug (and their tests); not for other modules.
#pragma once

#include <cstdint>

#include "storage/codeplug_format.h"

struct LbmVersion;

// The lookup cache of one instance slot or of one writer: the version number
// it was filled from, the last table number, the cached table and field.
struct DbLookupCache {
  bool valid;
  uint32_t stamp;
  uint8_t last;
  int16_t table;  // -1: none
  uint32_t offset;
  DbfTableHeader header;
  int16_t field;  // -1: none
  DbfDescriptor desc;
};

// One field of one record, as resolved for a read or a write.
struct DbFieldLoc {
  uint32_t table;     // table byte offset (even)
  uint32_t countBit;  // bit of the count prefix, relative to the table
  uint32_t elemBit;   // bit of element 0, relative to the table
  uint8_t width;
  uint8_t prefix;
  uint16_t count;   // fixed count, or the stored count bounded by the maximum
  uint16_t stored;  // the descriptor's count (the maximum of a counted field)
  uint16_t records;
  uint32_t prefix_value;  // a counted field's count as stored (24 bits at most), before the bound
};
constexpr uint32_t DB_RECORD_RANGE = 1;     // resolve result: record not below the record count
// Resolve result: a descriptor the reader cannot read safely (width not
// 1..32, or a record's count and elements reaching past the partition).
constexpr uint32_t DB_FIELD_CORRUPT = 2;
constexpr uint32_t DB_NO_RECORD = 0x10000;  // record argument: resolve the field only

void db_ReadBytes(LbmVersion* v, uint32_t offset, uint32_t length, uint8_t* out);
uint32_t db_ReadBits(LbmVersion* v, uint32_t base, uint32_t p, uint32_t w);
// 0 or a lookup error code; field -1 looks up the table only.
uint32_t db_Lookup(LbmVersion* v, uint8_t table, int field, DbLookupCache* out);
// 0, a lookup error code, DB_ERR_FIELD_ABSENT, DB_FIELD_CORRUPT or DB_RECORD_RANGE.
uint32_t db_ResolveField(LbmVersion* v, uint32_t id, uint32_t record, DbFieldLoc* out);

// The writer's own cache when v is the version of an open writer, else null.
// A writer's version keeps the number it will commit under, so an entry it
// filled would look valid to readers of the committed version while the
// tables may since have moved: its cache is never stored into the slot.
DbLookupCache* db_WriterCacheFor(const LbmVersion* v);

uint16_t db_ComputeChecksum(LbmVersion* v);
bool db_CheckHeader(LbmVersion* v);
bool db_Validate(LbmVersion* v);
// Takes over the caller's reference: registers v when its header checks and
// it validates (the old registration released), else releases it.
bool db_RegisterIfValid(LbmVersion* v);
bool db_IsStarted();
// Forgets every writer (a new boot).
void db_WriterReset();
