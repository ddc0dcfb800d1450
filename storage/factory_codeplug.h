// Factory codeplug: the schema of the four instances a freshly formatted
// radio starts from, and the builder that writes an instance from a schema
// through the codeplug writer (so the format has one implementation).
//
// Rule for every module that reads a codeplug field: its row (format and a
// default that lets the radio run) is added to the schema here in the same
// change, since reads stop the system on a missing table or field.
//
// The builder uses the writer's blocking session: it runs on a thread other
// than the DATABASE task, after the block manager and db_Start.
#pragma once

#include <cstdint>

// One step entry: count consecutive fields of one format.
struct FcFieldRun {
  uint8_t fields;
  uint8_t width;   // bits per element, 1..32
  uint8_t prefix;  // 0 fixed count; 1..3 counted with an 8 x prefix bit count
  uint16_t count;  // fixed count or maximum
};

struct FcTable {
  uint8_t table;
  uint16_t records;
  const FcFieldRun* runs;
  uint8_t runCount;
  uint8_t fieldCount;  // at least the fields of the runs; the rest stay absent
};

// A value: a number into element 0 (text, bytes and words null), a text or
// bytes into elements 0..n-1, or words[0..length-1] into elements 0..length-1
// (the count of a counted field is set to n).
struct FcValue {
  uint32_t id;
  uint16_t record;
  uint32_t number;
  const char* text;
  const uint8_t* bytes;
  uint16_t length;  // bytes and words only
  const uint32_t* words = nullptr;
};

struct FcInstance {
  uint8_t lastTable;
  const FcTable* tables;
  uint32_t tableCount;
  const FcValue* values;
  uint32_t valueCount;
};

// The factory schema of instance index (0..3).
const FcInstance& fc_FactoryInstance(uint8_t index);
// Rebuilds instance index from the schema and commits it; 0 on success.
uint32_t fc_BuildInstance(uint8_t index, const FcInstance& schema);
// Builds every instance that is not registered; 0 when all four are then open.
uint32_t fc_BuildFactoryCodeplug();
