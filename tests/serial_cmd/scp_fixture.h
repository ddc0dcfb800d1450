// A radio started the way the field starts it with the serial command
// protocol on port 0 (0x10922 on, API type 0): the PERS task gives the port
// to owner 4, the session opens on UART channel 0 and the services start
// activates it. Type feeds bytes as a device sends them; Take reads what the
// radio wrote; Heard gives the bodies of what the PERS task received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "pers/core/pers_routing.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/testkit.h"
#include "serial_cmd/remote_session.h"
#include "serial_cmd/remote_session_test_hooks.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace scp_test {

using Bytes = std::vector<uint8_t>;
using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;
constexpr uint32_t kController = 2;  // UART channel 0

inline std::vector<std::pair<uint16_t, Bytes>>& HeardAll() {
  static std::vector<std::pair<uint16_t, Bytes>> h;
  return h;
}

// A frame as the radio sends it: type, two hex length digits, payload, the
// two hex digits of the two's complement of the byte sum, CR.
inline std::string Frame(char type, const std::string& payload, const char* end = "\r") {
  char head[4];
  snprintf(head, sizeof head, "%c%02X", type, static_cast<unsigned>(payload.size()));
  std::string f = head + payload;
  uint8_t sum = 0;
  for (char c : f) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  char check[3];
  snprintf(check, sizeof check, "%02X", static_cast<unsigned>(static_cast<uint8_t>(-sum)));
  return f + check + end;
}
// A host line: the same layout.
inline std::string Line(char letter, const std::string& payload) { return Frame(letter, payload); }

}  // namespace scp_test

using scp_test::Frame;
using scp_test::Line;

class ScpTest : public tk::MachineTest {
 protected:
  using Bytes = std::vector<uint8_t>;

  void SetUp() override { Start({}); }
  void Start(const scp_test::Rows& extra) {
    tk::MachineTest::SetUp();
    scp_test::Rows rows = {{{0x10922, 0}, 1}, {{0x10910, 0}, 0}};
    for (const auto& [k, v] : extra) rows[k] = v;
    board_SerialSetInstant(true);
    BootAsInTheField(rows);
    if (::testing::Test::HasFatalFailure()) return;
    RunUntilStartUpFlashIdle();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(scp_GetSession(), nullptr) << "port 0 went to the protocol";
    ASSERT_TRUE(scp_PortActive()) << "the services start activated it";
    start_output_ = Take();
    scp_test::HeardAll().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      scp_test::HeardAll().push_back({id, Bytes(b, b + n)});
    });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    scp_RemoteTestReset();
    board_SerialSetInstant(true);
    tk::MachineTest::TearDown();
  }

  static void Type(const std::string& bytes, uint64_t ms = 50) {
    board_SerialFeed(scp_test::kController, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    tk::RunFor(ms);
  }
  // Everything the radio wrote until the line has been quiet for 20 ms.
  static std::string Take() {
    std::string out;
    for (int rounds = 0; rounds < 50; rounds++) {
      uint8_t buf[256];
      size_t n = 0;
      size_t got = 0;
      while ((n = board_SerialTake(scp_test::kController, buf, sizeof buf)) != 0) {
        out.append(reinterpret_cast<char*>(buf), n);
        got += n;
      }
      if (got == 0 && rounds > 0) break;
      tk::RunFor(20);
    }
    return out;
  }
  // Sends a line and returns everything the radio answered.
  static std::string Send(const std::string& line) {
    Take();
    Type(line);
    return Take();
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  // A PERS message as another task would send it: the head, then body.
  static void PostToPers(uint16_t id, const Bytes& body) {
    Bytes m(8 + body.size());
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    *head = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
    std::copy(body.begin(), body.end(), m.begin() + 8);
    OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data())); });
    tk::RunFor(20);
  }
  // The same message handed straight to the protocol's entry on PERS (the
  // hub's other handlers left out).
  static void Translate(uint16_t id, const Bytes& body) {
    Bytes m(8 + body.size());
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    *head = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
    std::copy(body.begin(), body.end(), m.begin() + 8);
    OnPers([&m] { scp_OnPersMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  }
  static std::vector<Bytes> Heard(uint16_t id) {
    std::vector<Bytes> out;
    for (const auto& [i, b] : scp_test::HeardAll()) {
      if (i == id) out.push_back(b);
    }
    return out;
  }

  std::string start_output_;
};
