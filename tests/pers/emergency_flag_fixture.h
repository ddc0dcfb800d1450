// The trunked call kit (TrunkedCallTest: network 2, the test playing the
// arbiter) with emergency mode fresh and its test seams tapped: every message
// it and the alarm cycle send kept with its task and kind (Outbox()), the
// emergency flag's 0x1860 also written into L() as "flag <value>", and each
// request of unit service 6 written as "service6 <await group> <send
// location>".
#pragma once

#include <string>
#include <vector>

#include "pers/trunked/emergency_mode.h"
#include "tests/doubles/pers/emergency_mode_taps.h"
#include "tests/pers/trunked_call_fixture.h"

namespace {
// Its own, not the one of the file before it in a unity batch.
using Bytes = std::vector<uint8_t>;
}  // namespace

class EmergencyFlagTest : public TrunkedCallTest {
 protected:
  struct Outgoing {
    uint32_t task;
    uint16_t id;
    uint32_t kind;
    Bytes body;  // from byte 8
  };

  void SetUp() override {
    TrunkedCallTest::SetUp();
    Outbox().clear();
    pers_EmergencyModeTestSendTap([](uint32_t task, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Outbox().push_back({task, m->id, m->kind, Bytes(b + 8, b + m->size)});
      if (m->id == PERS_MSG_EMERGENCY_FLAG) L().push_back("flag " + std::to_string(b[8]));
    });
    pers_EmergencyModeTestService6Tap([](bool await, bool location, UnitResultFn) {
      L().push_back("service6 " + std::to_string(await) + " " + std::to_string(location));
    });
    OnPers([] { pers_EmergencyModeTestReset(); });
    L().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_EmergencyModeTestSendTap(nullptr);
    pers_EmergencyModeTestService6Tap(nullptr);
    TrunkedCallTest::TearDown();
  }

  static std::vector<Outgoing>& Outbox() {
    static std::vector<Outgoing> v;
    return v;
  }
  // The bodies of the messages with this id, in order.
  static std::vector<Bytes> Of(uint16_t id) {
    std::vector<Bytes> out;
    for (const Outgoing& m : Outbox())
      if (m.id == id) out.push_back(m.body);
    return out;
  }
};
