// Serial accessory link against a scripted accessory on UART port 1, with
// the notification target on a recording task: keep-alive polls and the miss
// counter, connect and re-open, the acknowledge rule, key reports, failure
// statuses, and an accessory that holds flow control.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/acc_link.h"
#include "drivers/dio.h"
#include "drivers/uart.h"
#include "platform/testkit/serial_peers.h"
#include "tests/drivers/driver_fixture.h"

namespace {

using tk::Bytes;

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1
constexpr uint32_t kTarget = TASK_UIMMI_ENGINE;
constexpr uint16_t kLinkEvent = 0x8011;
constexpr uint16_t kKeyReport = 0x8012;

struct Seen {
  uint16_t id;
  uint32_t a;  // event value, or key code
  uint32_t b;  // pressed (key reports)
};
std::vector<Seen> g_seen;
MsgHandler g_saved;
std::function<void()> g_job;

void Recorder(TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m + 1);
  if (m->id == kLinkEvent) g_seen.push_back({m->id, p[0], 0});
  if (m->id == kKeyReport) {
    EXPECT_EQ(m->size, 16);
    g_seen.push_back({m->id, sys_GetBe32(p), sys_GetBe32(p + 4)});
  }
}

// A message to the PERS task with a big-endian payload.
void PostToPers(uint16_t id, const Bytes& payload) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(static_cast<uint32_t>(sizeof(TaskMessage) + payload.size())));
  m->size = static_cast<uint16_t>(sizeof(TaskMessage) + payload.size());
  m->id = id;
  m->kind = MSG_KIND_HEAP_BUILT;
  memcpy(m + 1, payload.data(), payload.size());
  sys_SendMessage(TASK_PERS, id, m);
}

class AccLinkTest : public DriverTest {
 protected:
  void SetUp() override {
    g_seen.clear();
    DriverTest::SetUp();
    RunUntilStartUpFlashIdle();
    TaskControlBlock* tcb = sys_TaskRowGet(kTarget)->tcb;
    g_saved = tcb->handler;
    tcb->handler = Recorder;
    Assign();
    PostToPers(IO_ACC_MSG_TARGET, {0, 0, 0, kTarget, kLinkEvent >> 8, kLinkEvent & 0xFF, kKeyReport >> 8,
                                   kKeyReport & 0xFF});
    tk::RunFor(5);
    ASSERT_EQ(io_AccLinkState().key_report_id, kKeyReport);
  }
  void TearDown() override {
    sys_TaskRowGet(kTarget)->tcb->handler = g_saved;
    g_job = nullptr;
    DriverTest::TearDown();
  }
  static void Assign() {
    io_PortPostAssign(kPort, IO_PORT_OWNER_ACC_LINK, &g_io_AccLinkPortOps);
    tk::RunFor(5);
  }
  // Sends bytes from the accessory and returns what the radio sent meanwhile.
  Bytes Exchange(const Bytes& bytes, uint64_t ms = 20) {
    acc_.Send(bytes);
    tk::RunFor(ms);
    return acc_.Take();
  }
  void Connect() {
    Exchange({0x88});
    ASSERT_EQ(io_AccLinkState().mode, IO_ACC_MODE_CONNECTED);
    g_seen.clear();
  }
  tk::AccessoryPeer acc_{kController};
};

TEST_F(AccLinkTest, PollsWithoutConnectThenLinkLossUntilTheMissCounterWraps) {
  Bytes sent;
  for (int poll = 1; poll <= 6; poll++) {
    tk::RunFor(500);
    sent = acc_.Take();
    EXPECT_EQ(sent, poll <= 4 ? Bytes({0xC0}) : Bytes()) << poll;
  }
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].id, kLinkEvent);
  EXPECT_EQ(g_seen[0].a, 0u);
  // Polls 7..256 lose the link too; the 257th finds the counter wrapped.
  tk::RunFor(250 * 500);
  EXPECT_TRUE(acc_.Take().empty());
  tk::RunFor(500);
  EXPECT_EQ(acc_.Take(), Bytes({0xC0}));
}

TEST_F(AccLinkTest, ConnectStopsPollsAndReopenStartsThem) {
  tk::RunFor(500);
  EXPECT_EQ(acc_.Take(), Bytes({0xC0}));
  EXPECT_EQ(Exchange({0x88}), Bytes({0xA0})) << "the desired command goes out on connect";
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].a, 1u);
  Exchange({0x89});  // a second connect is not reported again
  EXPECT_EQ(g_seen.size(), 1u);
  tk::RunFor(2'000);
  Bytes later = acc_.Take();
  for (uint8_t b : later) EXPECT_NE(b, 0xC0) << "no keep-alive while connected";
  io_PortPostEvent(kPort);
  tk::RunFor(5);
  EXPECT_EQ(io_AccLinkState().port, IO_PORT_NONE);
  Assign();
  tk::RunFor(500);
  EXPECT_EQ(acc_.Take(), Bytes({0xC0}));
  EXPECT_EQ(io_AccLinkState().misses, 0);
}

TEST_F(AccLinkTest, AcknowledgeRuleAndCommandResend) {
  Connect();
  acc_.Take();
  PostToPers(IO_ACC_MSG_DESIRED, {0, 0, 0, 3});
  tk::RunFor(5);
  EXPECT_EQ(acc_.Take(), Bytes({0xA3}));
  EXPECT_EQ(Exchange({0xA2}, 5), Bytes({0xA3})) << "an acknowledge of another command";
  EXPECT_EQ(Exchange({0xA3}, 5), Bytes());
  tk::RunFor(300);
  EXPECT_EQ(acc_.Take(), Bytes()) << "acknowledged: the command timer sends nothing";
  // Unacknowledged, the command goes out again every 100 ms.
  PostToPers(IO_ACC_MSG_DESIRED, {0, 0, 0, 1});
  tk::RunFor(250);
  EXPECT_EQ(acc_.Take(), Bytes({0xA1, 0xA1, 0xA1}));
}

TEST_F(AccLinkTest, KeyReportsRightAfterOpening) {
  Connect();
  acc_.Take();
  EXPECT_EQ(Exchange({0xF5, 0xB5, 0xF5, 0xF5}), Bytes({0xF5, 0xB5, 0xF5, 0xF5})) << "every key byte is echoed";
  ASSERT_EQ(g_seen.size(), 3u);
  const uint32_t want[3][2] = {{5, 0}, {5, 1}, {5, 0}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(g_seen[i].id, kKeyReport);
    EXPECT_EQ(g_seen[i].a, want[i][0]) << i;
    EXPECT_EQ(g_seen[i].b, want[i][1]) << i;
  }
  // A release of another key: that key's press is reported first.
  g_seen.clear();
  Exchange({0xF7});
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].a, 5u);
  EXPECT_EQ(g_seen[0].b, 1u);
  EXPECT_EQ(g_seen[1].a, 7u);
  EXPECT_EQ(g_seen[1].b, 0u);
}

TEST_F(AccLinkTest, StatusFailuresAndOtherBytes) {
  // Outside connected mode keys are only echoed and acknowledges ignored.
  EXPECT_EQ(Exchange({0xB3, 0xA1, 0x05}), Bytes({0xB3}));
  EXPECT_TRUE(g_seen.empty());
  // Failure statuses: the fourth in a row loses the link; a good status between clears the count.
  Exchange({0xC0, 0xC0, 0xC0, 0x88, 0xC0, 0xC0, 0xC0});
  EXPECT_EQ(g_seen.size(), 1u) << "only the connect";
  Exchange({0xC0});
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].a, 0u);
  // A status other than a connect loses the link.
  Exchange({0x84});
  EXPECT_EQ(g_seen.size(), 3u);
}

// Regression: an accessory holding flow control filled the transmit ring;
// the write that no longer fitted stopped the radio. Now it is logged and
// dropped, with XON/XOFF and with hardware flow control.
TEST_F(AccLinkTest, AccessoryHoldingFlowControlDoesNotStopTheRadio) {
  constexpr uint8_t kCtsLine = 4;  // pin 5
  constexpr uint32_t kCtsPin = 5;
  io_UartSetFlowLines(kCtsLine, 14);  // taken when the flow control is set
  for (uint32_t flow : {IO_UART_FLOW_XON_XOFF, IO_UART_FLOW_RTS_CTS}) {
    SCOPED_TRACE(flow);
    tk::ClearLogs();
    static uint32_t g_flow;
    g_flow = flow;
    g_job = [] {
      if (g_flow == IO_UART_FLOW_RTS_CTS) {
        ASSERT_EQ(io_DioConfigureInput(kCtsLine, 1, 0, 0), IO_DIO_OK);
      }
      SerialPortConfig c;
      io_DevGetConfig(io_PortGetDevice(kPort), &c);
      c.flow = g_flow;
      io_DevSetConfig(io_PortGetDevice(kPort), &c);
    };
    sys_PostCallNoArgs(TASK_PERS, [](void*) { g_job(); });
    tk::RunFor(5);
    // Bytes leave at once unless the accessory holds them back.
    if (flow == IO_UART_FLOW_RTS_CTS) acc_.ReleaseCts(kCtsPin);
    tk::RunFor(5);
    acc_.Take();
    EXPECT_EQ(Exchange({0xB2}), Bytes({0xB2}));
    if (flow == IO_UART_FLOW_XON_XOFF) {
      acc_.HoldXoff();
    } else {
      acc_.HoldCts(kCtsPin);
    }
    tk::RunFor(20);
    for (int i = 0; i < 3; i++) {
      acc_.Send(Bytes(500, 0xB1));  // every key byte is echoed
      tk::RunFor(50);
    }
    EXPECT_GE(tk::LogCount(IO_ACC_LOG_SHORT_WRITE), 1u);
    tk::RunFor(1'000);  // polls keep going without a stop
    if (flow == IO_UART_FLOW_XON_XOFF) acc_.ReleaseXon();
    tk::RunFor(100);
    acc_.Take();
  }
  io_UartSetFlowLines(IO_UART_NO_LINE, 14);
}

}  // namespace
