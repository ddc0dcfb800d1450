// Builds a codeplug instance on a booted machine the way the programming
// path does: fc_BuildInstance runs in a thread of its own (it waits for
// flash) while the test runs the clock until it is done.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "storage/factory_codeplug.h"

// The build's status (0 on success; 99 when it did not finish in time).
// inst must stay valid until the call returns.
inline uint32_t BuildCodeplugInstance(uint32_t instance, const FcInstance& inst) {
  struct Job {
    bool done;
    uint32_t status;
    uint32_t instance;
    const FcInstance* inst;
  };
  static Job job;
  static KernThreadObj obj;
  static uint8_t stack[8192];
  job = {false, 99, instance, &inst};
  KernThread* t = kern_ThreadCreate(
      &obj, 20,
      [](uintptr_t) {
        job.status = fc_BuildInstance(job.instance, *job.inst);
        job.done = true;
      },
      0, "build", stack, sizeof stack);
  kern_ThreadResume(t);
  const KernRunResult r = tk::RunUntil([] { return job.done; }, 120'000);
  kern_ThreadDelete(t);
  EXPECT_EQ(r, KERN_RUN_CONDITION);
  return job.status;
}

// The factory's instance `index` with (id, record) -> number replaced, or
// added when the factory has no such value. The values stay valid until the
// next call.
inline FcInstance FactoryInstanceWith(uint8_t index, const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows) {
  static std::vector<FcValue> values;
  FcInstance inst = fc_FactoryInstance(index);
  values.assign(inst.values, inst.values + inst.valueCount);
  for (const auto& [key, number] : rows) {
    bool replaced = false;
    for (FcValue& v : values) {
      if (v.id == key.first && v.record == key.second) {
        v.number = number;
        replaced = true;
      }
    }
    if (!replaced) values.push_back({key.first, key.second, number, nullptr, nullptr, 0});
  }
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  return inst;
}
