// Codeplug database reader.
//
// Four instances, each the contents of block-manager partition 0..3, hold
// numbered tables of packed bit records (layout in codeplug_db.cpp). Readers
// run in any task: each read takes a reference to the registered version and
// drops it at the end, so a commit by the writer never changes what one read
// sees.
//
// Ownership:
// - db_OpenInstance and db_AcquireInstance give the caller one reference;
//   db_ReleaseInstance drops it and clears the pointer.
// - A null DbInstance* argument means the registered instance of the id's
//   instance number; the reader takes and drops its own reference.
//
// Reads are fail-stop: a missing instance, a table or field that the lookup
// cannot find, a record or element out of range and a strict read before
// db_MarkValidated stop the system. The soft results are listed per call.
// Validation rejects an instance with any field the reader cannot read
// safely, so a registered instance never stops a read through its format; a
// counted field's stored count is taken at most at the field's maximum.
#pragma once

#include <cstdint>

struct DbInstance;  // a counted reference to an instance; null means the registered one

// Field lookup failures (db_GetFieldFormat reports 10000 + code for the first three).
constexpr uint32_t DB_ERR_TABLE_RANGE = 754;
constexpr uint32_t DB_ERR_TABLE_ABSENT = 760;
constexpr uint32_t DB_ERR_FIELD_RANGE = 778;
constexpr uint32_t DB_ERR_FIELD_ABSENT = 1315;

constexpr uint8_t DB_INSTANCES = 4;

// Fault-log line code (log_Error): an instance whose checksum holds but whose
// tables the reader cannot read safely is not valid; aux1 the field id (field
// 0xFF for the table itself), aux2 the descriptor word or the table offset.
constexpr uint32_t DB_LOG_MALFORMED = 3093;

struct DbTableInfo {
  uint16_t recordBits;  // record size in bits (12 bits used)
  uint16_t recordCount;
  uint8_t stepBytes;  // 6 bits used
  uint8_t fieldCount;
};

struct DbFieldFormat {
  uint8_t width;   // element width in bits, 1..32
  uint8_t prefix;  // 0 fixed count; 1..3 count stored in front in 8 x prefix bits
  uint16_t count;  // fixed count, or the maximum of a counted field
};

// db_ReadArray format: bits 0..1 the stored size per element, bit 2 sign-extend.
constexpr uint8_t DB_ARRAY_BYTES = 0;
constexpr uint8_t DB_ARRAY_U16 = 1;
constexpr uint8_t DB_ARRAY_U32 = 3;
constexpr uint8_t DB_ARRAY_SIGNED = 4;

void db_Start(uint8_t skip_open);
DbInstance* db_OpenInstance(uint8_t index, uint8_t validate);
DbInstance* db_AcquireInstance(uint8_t index, DbInstance* handle);
void db_ReleaseInstance(DbInstance** handle);
bool db_IsInstanceOpen(uint8_t index);
bool db_AreAllInstancesOpen();
void db_MarkValidated();

uint32_t db_ReadField(DbInstance* handle, uint32_t id, uint16_t record, uint8_t element, uint32_t width,
                      uint8_t is_signed, uint8_t strict);
// Copies min(max_count, count) elements; 0 for a record beyond the table.
uint16_t db_ReadArray(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_count, uint8_t format,
                      void* destination, uint8_t strict);
// Copies up to max_chars characters (no terminator); returns the count.
uint16_t db_ReadString(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_chars, uint32_t ignored,
                       char* destination, uint8_t strict);
uint32_t db_ReadStringIfOpen(uint32_t id, uint16_t record, uint32_t ignored, uint16_t max_chars, char* destination,
                             uint16_t* out_length);
uint8_t db_GetElementCount(DbInstance* handle, uint32_t id, uint16_t record);
uint16_t db_GetRecordCount(DbInstance* handle, uint32_t id);
bool db_GetTableInfo(DbInstance* handle, uint8_t table, DbTableInfo* out);
uint32_t db_GetFieldFormat(DbInstance* handle, uint8_t table, uint8_t field, DbFieldFormat* out);
uint8_t db_GetStepByte(DbInstance* handle, uint8_t table, uint8_t entry);
bool db_NextTable(DbInstance* handle, uint8_t* table);
bool db_FieldExists(DbInstance* handle, uint32_t id, uint16_t record);
bool db_FindRecordsByValue(DbInstance* handle, uint32_t id, uint32_t key, uint16_t* first, uint16_t* last);
bool db_FindRecordsByText(DbInstance* handle, uint32_t id, const char* key, uint16_t key_length, uint8_t exact,
                          uint16_t* first, uint16_t* last);

uint16_t db_GetInstanceName(uint8_t index, uint16_t buffer_size, char* buffer);
uint16_t db_GetInstanceGuid(uint8_t index, uint16_t buffer_size, uint8_t* buffer);
uint32_t db_GetInstanceVersion(uint8_t index);
uint16_t db_GetExpectedName(uint8_t index, uint16_t buffer_size, char* buffer);
uint16_t db_GetExpectedGuid(uint8_t index, uint16_t buffer_size, uint8_t* buffer);
uint32_t db_GetExpectedVersion(uint8_t index);
uint8_t db_GetKnownFieldCount(uint8_t index, uint8_t table);
uint8_t db_GetHeaderTable(uint8_t index);
uint32_t db_GetPartitionBytes(uint8_t instance);
uint32_t db_GetRadioSerialNumber();
