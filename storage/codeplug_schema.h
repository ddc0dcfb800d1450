// Codeplug schema check: an instance against what the firmware reads of it.
//
// The factory schema (factory_codeplug.h) lists every table and field the
// firmware reads; reads stop the system on a table or field that is missing,
// on a record or element that is not there. Before a new instance is made the
// running one (a host's commit), it is checked here against that list:
// - every table of the schema is present, with at least one record when the
//   schema has records (the firmware reads record 0);
// - every field of the schema's runs is present, with the same count-prefix
//   kind and element width;
// - a fixed field holds at least one element (a single value read as
//   element 0);
// - a counted field's stored count, in every record, is within the field's
//   maximum.
//
// Ownership: the caller keeps its reference to the instance; nothing is
// kept. Reads are bounded: the tables and fields of the schema, and for each
// counted field the records of its table (at most 65,535).
#pragma once

#include <cstdint>

#include "storage/codeplug_db.h"

enum DbSchemaStatus : uint32_t {
  DB_SCHEMA_OK = 0,
  DB_SCHEMA_NO_TABLE = 1,   // a table of the schema is absent
  DB_SCHEMA_NO_RECORD = 2,  // it has no record
  DB_SCHEMA_NO_FIELD = 3,   // a field of the schema is absent
  DB_SCHEMA_FORMAT = 4,     // another count-prefix kind or element width
  DB_SCHEMA_EMPTY = 5,      // a fixed field of no element
  DB_SCHEMA_COUNT = 6,      // a stored count above the field's maximum
};

struct DbSchemaResult {
  DbSchemaStatus status;
  uint32_t id;      // the table (field byte 0xFF) or field that failed
  uint16_t record;  // DB_SCHEMA_COUNT: the record
};

// instance: a handle of instance index (the version a writer is about to
// commit, or any other); index 0..3.
DbSchemaResult db_CheckAgainstSchema(DbInstance* instance, uint8_t index);
