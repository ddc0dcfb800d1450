#include "storage/codeplug_db.h"

#include "platform/hal/hal.h"

// Until the database exists no instance is registered.
void db_Start(uint8_t) { PLACEHOLDER("db_Start"); }

bool db_IsInstanceOpen(uint8_t) {
  PLACEHOLDER("db_IsInstanceOpen");
  return false;
}

uint32_t db_ReadField(DbInstance*, uint32_t, uint16_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  PLACEHOLDER("db_ReadField");
  return 0;
}

uint16_t db_ReadString(DbInstance*, uint32_t, uint16_t, uint16_t, uint32_t, char*, uint8_t) {
  PLACEHOLDER("db_ReadString");
  return 0;
}
