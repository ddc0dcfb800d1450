// Console command 550: the UDP loopback test on a booted radio, through the
// command runner, on the virtual clock; and what the services that held
// sockets before it meet afterwards.
#include <gtest/gtest.h>

#include <string>

#include "core/cmd_value.h"
#include "packet_data/net/loopback_test.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "tests/packet_data/net_fixture.h"

namespace nettest {
namespace {

std::string g_out;

class NetLoopbackTest : public NetStackTest {
 protected:
  void SetUp() override {
    NetStackTest::SetUp();
    g_out.clear();
    cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_out.append(b, n); }, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    net_LoopbackTestReflect(true);
    // The fixture's client was dropped by the test's start: the socket
    // layer's own checks of it do not apply.
    BootedTest::TearDown();
  }
  // Runs command 550 with the parameters given; kind: the parameter list's.
  static void Run550(uint32_t kind, std::initializer_list<int32_t> ints, const char* text = nullptr) {
    static ConsoleCommand command;
    command.id = NET_LOOPBACK_CMD_ID;
    cctm_ValueInit(&command.params, kind);
    for (int32_t v : ints) cctm_IntListAppend(&command.params, v);
    if (text != nullptr) cctm_TextSet(&command.params, text);
    RunOnTask(TASK_PERS, [] { cctm_CommandRun(cctm_Cmd550, &command); });
  }
  // Milliseconds from the command to its result text.
  static uint64_t RunTest() {
    g_out.clear();
    const uint64_t start = kern_Now() / KERN_COUNTS_PER_MS;
    Run550(sidata_FLAVOUR_INT_32S, {1});
    EXPECT_EQ(tk::RunUntil([] { return g_out.find("UDP Loopback") != std::string::npos; }, 5'000),
              KERN_RUN_CONDITION);
    return kern_Now() / KERN_COUNTS_PER_MS - start;
  }
};

TEST_F(NetLoopbackTest, ParametersOtherThanOneOrTwoAreRefusedAndTwoAnswersTheTcpText) {
  struct Case {
    const char* name;
    uint32_t kind;
    std::initializer_list<int32_t> ints;
    const char* text;
  } const cases[] = {
      {"no parameter", sidata_FLAVOUR_NONE, {}, nullptr},
      {"3", sidata_FLAVOUR_INT_32S, {3}, nullptr},
      {"0", sidata_FLAVOUR_INT_32S, {0}, nullptr},
      {"1 2", sidata_FLAVOUR_INT_32S, {1, 2}, nullptr},
      {"text", sidata_FLAVOUR_STRING, {}, "1"},
  };
  for (const Case& c : cases) {
    g_out.clear();
    Run550(c.kind, c.ints, c.text);
    tk::RunFor(20);
    EXPECT_EQ(g_out, "{C02}\r-") << c.name;
    EXPECT_EQ(net_LoopbackState(), uint32_t{NET_LOOPBACK_IDLE}) << c.name;
  }
  g_out.clear();
  Run550(sidata_FLAVOUR_INT_32S, {2});
  tk::RunFor(20);
  EXPECT_EQ(g_out, "TCP loopback not yet implemented\r-");
}

TEST_F(NetLoopbackTest, DatagramComesBackAfterFourPausesTwiceInARow) {
  for (int run = 0; run < 2; ++run) {
    const uint64_t ms = RunTest();
    // Nothing before the result (no prompt for the start); CR LF made CR.
    EXPECT_EQ(g_out, "\rUDP Loopback - Test Successful\r-") << run;
    // Four 100 ms pauses (each whole ticks after its start); the reflection
    // itself takes no radio time.
    EXPECT_GE(ms, 400u) << run;
    EXPECT_LT(ms, 500u) << run;
    EXPECT_EQ(net_LoopbackState(), uint32_t{NET_LOOPBACK_IDLE});
  }
  tk::RunFor(20);
  EXPECT_EQ(net_InterfaceIsUp(0), 0u) << "the loopback interface is gone";
}

TEST_F(NetLoopbackTest, WithoutTheReflectionTheTestFailsThreeSecondsAfterTheSend) {
  net_LoopbackTestReflect(false);
  const uint64_t ms = RunTest();
  EXPECT_EQ(g_out, "\rUDP Loopback Test Unsuccessful\r-");
  EXPECT_GE(ms, 3400u);
  EXPECT_LT(ms, 3500u);
}

TEST_F(NetLoopbackTest, ASecondCommandWhileOneRunsIsRefused) {
  Run550(sidata_FLAVOUR_INT_32S, {1});
  tk::RunFor(150);
  g_out.clear();
  Run550(sidata_FLAVOUR_INT_32S, {1});
  tk::RunFor(20);
  EXPECT_EQ(g_out, "{C03}\r-");
  ASSERT_EQ(tk::RunUntil([] { return g_out.find("Test Successful") != std::string::npos; }, 1'000),
            KERN_RUN_CONDITION);
}

TEST_F(NetLoopbackTest, AServiceThatHeldASocketBeforeIsAnsweredWithFourNotStopped) {
  const uint8_t s = Create(NET_SOCKET_UDP);
  Bind(s, 4000);
  RunTest();
  ASSERT_NE(g_out.find("Test Successful"), std::string::npos);
  Reports().clear();
  tk::ClearLogs();
  const IpBytes data(8, 0x55);
  net_SocketSendPost(s, Pbuf(data));
  const NetAddrRequest to{s, kPeer, 65};
  net_SocketBindPost(&to);
  const NetCreateRequest create{client_, 7, NET_SOCKET_UDP};
  net_SocketCreatePost(&create);
  tk::RunFor(20);
  ASSERT_EQ(Reports().size(), 3u);
  EXPECT_EQ(Reports()[0].kind, Heard::kSent);
  EXPECT_EQ(Reports()[0].status, 4u);
  EXPECT_EQ(Reports()[1].kind, Heard::kBound);
  EXPECT_EQ(Reports()[1].status, 4u);
  EXPECT_EQ(Reports()[2].kind, Heard::kCreated);
  EXPECT_EQ(Reports()[2].status, 4u);
  EXPECT_EQ(Reports()[2].value, 7u) << "the tag";
  EXPECT_TRUE(tk::Logged(NET_LOG_DROPPED_SOCKET));
  EXPECT_TRUE(tk::Logged(NET_LOG_DROPPED_CLIENT));
  net_ClientUnregister(client_);  // the owner leaves: accepted
  net_SocketClosePost(s);
  tk::RunFor(20);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
}  // namespace nettest
