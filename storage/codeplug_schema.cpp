#include "storage/codeplug_schema.h"

#include "core/fatal.h"
#include "storage/codeplug_db_internal.h"
#include "storage/factory_codeplug.h"

namespace {

uint32_t Id(uint8_t index, uint8_t table, uint8_t field) {
  return static_cast<uint32_t>(index) << 16 | static_cast<uint32_t>(table) << 8 | field;
}

// Stored counts of a counted field, record by record. The count is read as
// the reader resolves it (all 8k bits), so a 16-bit count of 256 is not
// taken for 0.
DbSchemaResult CheckCounts(DbInstance* h, uint32_t id, uint16_t records, uint16_t maximum) {
  auto* v = reinterpret_cast<LbmVersion*>(h);
  for (uint16_t r = 0; r < records; r++) {
    DbFieldLoc f;
    if (db_ResolveField(v, id, r, &f) != 0) return {DB_SCHEMA_NO_FIELD, id, r};
    if (f.count > maximum) return {DB_SCHEMA_COUNT, id, r};
  }
  return {DB_SCHEMA_OK, 0, 0};
}

DbSchemaResult CheckTable(DbInstance* h, uint8_t index, const FcTable& t) {
  DbTableInfo info;
  if (!db_GetTableInfo(h, t.table, &info)) return {DB_SCHEMA_NO_TABLE, Id(index, t.table, 0xFF), 0};
  if (t.records != 0 && info.recordCount == 0) return {DB_SCHEMA_NO_RECORD, Id(index, t.table, 0xFF), 0};
  uint8_t field = 0;
  for (uint32_t i = 0; i < t.runCount; i++) {
    const FcFieldRun& run = t.runs[i];
    for (uint32_t n = 0; n < run.fields; n++, field++) {
      const uint32_t id = Id(index, t.table, field);
      DbFieldFormat f;
      if (db_GetFieldFormat(h, t.table, field, &f) != 0) return {DB_SCHEMA_NO_FIELD, id, 0};
      if (f.prefix != run.prefix || f.width != run.width) return {DB_SCHEMA_FORMAT, id, 0};
      if (f.prefix == 0) {
        if (f.count == 0) return {DB_SCHEMA_EMPTY, id, 0};
        continue;
      }
      const DbSchemaResult r = CheckCounts(h, id, info.recordCount, f.count);
      if (r.status != DB_SCHEMA_OK) return r;
    }
  }
  return {DB_SCHEMA_OK, 0, 0};
}

}  // namespace

DbSchemaResult db_CheckAgainstSchema(DbInstance* instance, uint8_t index) {
  if (instance == nullptr || index >= DB_INSTANCES) SYS_FATAL(index, 0);
  const FcInstance& schema = fc_FactoryInstance(index);
  for (uint32_t i = 0; i < schema.tableCount; i++) {
    const DbSchemaResult r = CheckTable(instance, index, schema.tables[i]);
    if (r.status != DB_SCHEMA_OK) return r;
  }
  return {DB_SCHEMA_OK, 0, 0};
}
