// Codeplug writes for the location tests on a booted radio: fields of
// instance 1 written in one update on the PERS task, and the key list that
// leaves the radio without a data key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/task.h"
#include "storage/codeplug_writer.h"
#include "tests/core/boot_fixture.h"
#include "trunking/selected_group.h"

namespace locrows {

// (id, record) -> {value, width}.
using FieldRows = std::map<std::pair<uint32_t, uint16_t>, std::pair<uint32_t, uint32_t>>;

inline void Write(const FieldRows& rows) {
  static const FieldRows* r;
  r = &rows;
  RunOnTask(TASK_PERS, [] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
    for (const auto& [key, v] : *r) {
      db_WriteField(w, key.first, key.second, 0, v.second, v.first);
      ASSERT_EQ(db_WaitWrite(w), 0u);
    }
    ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
  });
}

// A counted byte field of instance 1.
inline void WriteBytes(uint32_t id, uint16_t record, const std::vector<uint8_t>& bytes) {
  static uint32_t i;
  static uint16_t rec;
  static const std::vector<uint8_t>* b;
  i = id;
  rec = record;
  b = &bytes;
  RunOnTask(TASK_PERS, [] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
    db_WriteArrayLength(w, i, rec, static_cast<uint16_t>(b->size()));
    ASSERT_EQ(db_WaitWrite(w), 0u);
    db_WriteBytes(w, i, rec, static_cast<uint16_t>(b->size()), 0, b->data());
    ASSERT_EQ(db_WaitWrite(w), 0u);
    ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
  });
}

// The three networks name key list 5 (0x11550), which key management holds
// no key for; channel 0's group is loaded again so the list applies.
inline void WithoutDataKey() {
  Write({{{0x11550, 0}, {5, 16}}, {{0x11550, 1}, {5, 16}}, {{0x11550, 2}, {5, 16}}});
  RunOnTask(TASK_PERS, [] { trk_LoadChannelGroup(0); });
  tk::RunFor(5);
}

}  // namespace locrows
