// Codeplug database reader.
#pragma once

#include <cstdint>

struct DbInstance;  // a counted reference to an instance; null means the registered one

void db_Start(uint8_t skip_open);
bool db_IsInstanceOpen(uint8_t index);
uint32_t db_ReadField(DbInstance* handle, uint32_t id, uint16_t record, uint8_t element, uint32_t width,
                      uint8_t is_signed, uint8_t strict);
// Copies up to max_chars characters (no terminator); returns the count.
uint16_t db_ReadString(DbInstance* handle, uint32_t id, uint16_t record, uint16_t max_chars, uint32_t ignored,
                       char* destination, uint8_t strict);
