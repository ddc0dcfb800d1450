// The device API's user-interface resources (comms selectors, launchers,
// notifications) in a booted radio: requests served by their resource's
// handler on the PERS task and retried while not ready, and the messages the
// PERS task receives, kept by id with their head rebuilt (size and id; the
// kind word reads 0).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "device_api/coap/coap_resource.h"
#include "tests/device_api/messaging_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace uitest {

using msgtest::Answer;
using coapt::Bytes;

inline std::vector<std::pair<uint16_t, Bytes>>& UiSeen() {
  static std::vector<std::pair<uint16_t, Bytes>> v;
  return v;
}
inline std::set<uint16_t>& UiWatched() {
  static std::set<uint16_t> s;
  return s;
}

class UiResourcesTest : public msgtest::MessagingTest {
 protected:
  void SetUp() override {
    msgtest::MessagingTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    UiSeen().clear();
    UiWatched() = {0x1C50, 0x1C51, 0x1C52, 0x1C54, 0x1C56, 0x1C58, 0x1C5C, 0x1CD6, 0x1D57, 0x1D59};
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (UiWatched().count(id) == 0) return;
      Bytes b(8, 0);
      b[0] = static_cast<uint8_t>((n + 8) >> 8);
      b[1] = static_cast<uint8_t>(n + 8);
      b[2] = static_cast<uint8_t>(id >> 8);
      b[3] = static_cast<uint8_t>(id);
      b.insert(b.end(), body, body + n);
      UiSeen().emplace_back(id, b);
    });
  }
  // The messages of that id seen since the last Clear.
  static std::vector<Bytes> Of(uint16_t id) {
    std::vector<Bytes> v;
    for (const auto& [i, b] : UiSeen())
      if (i == id) v.push_back(b);
    return v;
  }
  static void Clear() { UiSeen().clear(); }
  // A request answered, retried every 200 ms while its handler is not ready.
  static Answer Until(uint32_t method, const std::string& path, const std::string& payload = "") {
    Answer a;
    for (int i = 0; i < 40; ++i) {
      a = Call(method, path, payload);
      if (a.result != COAP_HANDLER_NOT_READY) break;
      tk::RunFor(200);
    }
    return a;
  }
  static bool Exists(const std::string& path) {
    bool found = false;
    RunOnTask(TASK_PERS, [&] {
      CoapOption* options = nullptr;
      ASSERT_EQ(coap_AddPathOptions(&options, path.c_str()), COAP_OK);
      found = coap_FindResource(nullptr, options) != nullptr;
      coap_FreeOptions(&options);
    });
    return found;
  }
  static uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  }
  static uint8_t Node() { return sys_LocalNodeId(); }
};

}  // namespace uitest
