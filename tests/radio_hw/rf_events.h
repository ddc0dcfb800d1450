// Receive and transmit control tests: RF control started on the factory
// codeplug (or without it), call-backs that record their events by tag, and
// the opcodes of the DSP command log.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/bitfield.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"
#include "tests/radio_hw/iotxrx_fixture.h"

struct RfEv {
  int tag;  // which call-back
  uint32_t type;
  uint32_t status;
  bool operator==(const RfEv&) const = default;
};

inline std::vector<RfEv>& RfEvents() {
  static std::vector<RfEv> events;
  return events;
}

template <int Tag>
void RfCb(const RfEvent* e) {
  RfEvents().push_back({Tag, e->type, e->status});
}

inline void PrintTo(const RfEv& e, std::ostream* os) {
  *os << "{" << e.tag << ", " << e.type << "/" << e.status << "}";
}

class RfControlTest : public RfTest {
 protected:
  void SetUp() override {
    RfTest::SetUp();
    RfEvents().clear();
  }

  // RF control started on instance 0 built from the factory schema with the
  // given values replaced (matched by id and record) and the given ids dropped
  // from the values (their fields keep the writer's zero or empty count).
  void StartOn(const std::vector<FcValue>& replace = {}, const std::vector<uint32_t>& drop = {},
               bool start = true) {
    static std::vector<FcValue> values;
    const FcInstance& schema = fc_FactoryInstance(0);
    values.clear();
    for (uint32_t i = 0; i < schema.valueCount; i++) {
      FcValue v = schema.values[i];
      bool dropped = false;
      for (uint32_t id : drop) dropped = dropped || v.id == id;
      if (dropped) continue;
      for (const FcValue& r : replace) {
        if (r.id == v.id && r.record == v.record) v = r;
      }
      values.push_back(v);
    }
    BuildAndStart(schema.tables, schema.tableCount, values, start);
  }

  void BuildAndStart(const FcTable* tables, uint32_t count, const std::vector<FcValue>& values,
                     bool start = true) {
    FcInstance built = fc_FactoryInstance(0);
    built.tables = tables;
    built.tableCount = count;
    built.values = values.data();
    built.valueCount = static_cast<uint32_t>(values.size());
    uint32_t status = 99;
    InThread([&] { status = fc_BuildInstance(0, built); }, 600'000);
    ASSERT_EQ(status, 0u);
    ASSERT_TRUE(db_IsInstanceOpen(0));
    if (start) Start();
  }

  void Start() {
    iotxrx_Init();
    board_RfFpgaClearTrace();
    board_DspClearLogs();
  }

  // The DSP commands since the last clear with this opcode.
  static std::vector<DspLoggedCommand> Sent(uint16_t opcode) {
    std::vector<DspLoggedCommand> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode == opcode) out.push_back(c);
    }
    return out;
  }

  static uint16_t Word(const DspLoggedCommand& c, size_t item, size_t at = 0) {
    return sys_GetBe16(&c.items.at(item).data.at(at));
  }

  static bool Wait(size_t events, uint64_t ms = 200) {
    return tk::RunUntil([events] { return RfEvents().size() >= events; }, ms) == KERN_RUN_CONDITION;
  }
};
