// The Bluetooth console application on a booted radio in test mode: console
// form through command 553 on the test console, remote form through a
// request record with an output function. The facade's operations are
// recorded (the stand-in of the port layer), and the reports are driven
// through the facade's call-backs as the port layer would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/bt_api_test.h"
#include "Bluetooth/bt_console.h"
#include "core/heap.h"
#include "tests/test_console/test_mode_console.h"

namespace bt_console_test {

std::vector<std::string> g_ran;
std::vector<BtConsoleOutput> g_bt_out;
BtResultFn g_connect_result;

std::string BtHex(uint64_t v) {
  char b[20];
  std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}

const BtApiOps kOps = {
    [](uint32_t mode, BtPowerCallback cb) {
      g_ran.push_back("power " + std::to_string(mode));
      cb(0);
    },
    [](uint64_t, uint32_t, BtRxFn, BtProfileResultFn) {},
    [](const uint8_t pin[BT_PIN_REPLY_SIZE]) {
      g_ran.push_back("pin " + std::to_string(pin[0]) + " " + std::string(reinterpret_cast<const char*>(pin + 1)));
    },
    [](BtAllResultFn) {},
    [] { g_ran.push_back("inquiry start"); },
    [] {},
    [](uint64_t, BtSearchFn) {},
    [](uint64_t a, uint32_t p, BtRxFn, BtLostFn, BtResultFn cb) {
      g_ran.push_back("connect " + BtHex(a) + " " + std::to_string(p));
      g_connect_result = cb;
    },
    [](uint64_t a, BtResultFn) { g_ran.push_back("disconnect " + BtHex(a)); },
    [](uint64_t, BtResultFn, BtPinFn) {},
    [](uint64_t, BtResultFn) {},
    [](uint64_t a, uint8_t* buf, uint32_t n, BtResultFn) {
      g_ran.push_back("send " + BtHex(a) + " " + std::string(reinterpret_cast<char*>(buf), n));
      sys_Free(buf);
    },
};

class BtConsole : public test_mode_console::TestModeConsole {
 protected:
  void SetUp() override {
    TestModeConsole::SetUp();
    g_ran.clear();
    g_bt_out.clear();
    bt_ConsoleTestReset();
    bt_ApiTestSetOps(&kOps);
  }
  void TearDown() override {
    bt_ApiTestSetOps(nullptr);
    TestModeConsole::TearDown();
  }
  static void Pair(uint64_t address) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [address] {
      auto* d = static_cast<BtDeviceSummary*>(sys_Malloc(sizeof(BtDeviceSummary)));
      std::memset(d, 0, sizeof *d);
      std::strcpy(d->name, "headset");
      d->address = address;
      bt_ConsoleOnPairedList(1, d);
    });
  }
  static void Remote(uint32_t index, uint8_t count, const char* a1 = "", const char* a2 = "") {
    static BtRemoteRequest r;
    r = {};
    r.index = index;
    r.count = count;
    std::strncpy(r.arg1, a1, sizeof r.arg1);
    std::strncpy(r.arg2, a2, sizeof r.arg2);
    r.output = [](const BtConsoleOutput* o) { g_bt_out.push_back(*o); };
    RunOnTask(TASK_PERS, [] { bt_ConsoleRemoteRequest(&r); });
    tk::RunFor(1000);
  }
};

constexpr char kHelp[] =
    "BT commands:\ravailable\rstart\rstop\rdiscoverable\rscan\rstop_scan\rpair <device_index>\r"
    "unpair <device_index>\runpair_all\r"
    "connect <device_index> <profile (opt) 1 - HSP, 2 - SPP, 3 - HFP. default 1>\r"
    "disconnect <device_index> <profile (opt) 1 - HSP, 2 - SPP, 3 - HFP. default  1>\rlist\r"
    "notify <register=1/unregister=0>\rpincode <pincode_string>\rbdaddr\rspptx  <device_index> <data>\r"
    "spprx <register=1/unregister=0> <device_index>\rdiscover <device_index>";

TEST_F(BtConsole, ConsoleForm) {
  struct Case {
    const char* line;
    std::string out;
  } const before[] = {
      {"553 bogus", kTmBad},
      {"553 list", kTmBad},
      {"553 available", "BLUETOOTH AVAILABLE\r-"},
      {"553 start", "BLUETOOTH ACTIVATED SUCCESSFULLY\r-"},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line, 1000), c.out);
  }
  EXPECT_EQ(TypeLine("553 bogus", 1000), std::string(kHelp) + "\r-");
  EXPECT_EQ(TypeLine("553", 1000), std::string(kHelp) + "\r-");
  const Case after[] = {
      {"553 list", "BLUETOOTH: No paired devices.\r-"},
      {"553 scan", "BLUETOOTH: SCAN STARTED\r-"},
      {"553 notify 2", kTmBad},
      {"553 notify 1", "Notify Events Registered\r-"},
      {"553 spprx 1", kTmBad},
      {"553 spprx 0", "SPP RX Unegistered\r-"},
      {"553 pincode 12345678901234567", kTmPrompt},
  };
  for (const Case& c : after) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line, 1000), c.out);
  }
  Pair(0x1BDC0F7001);
  EXPECT_EQ(TypeLine("553 connect 0 4"), kTmBad);
  EXPECT_EQ(TypeLine("553 disconnect 0 4", 1000), std::string(kHelp) + "\r-");
  EXPECT_EQ(TypeLine("553 list"), "0 : headset  Disconnected\r\r-");
  // A fourth token leaves one argument (profile 1); the prompt waits for the
  // connect report.
  EXPECT_EQ(TypeLine("553 connect 0 2 x"), "");
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { g_connect_result(0x1BDC0F7001, 1); });
  tk::RunFor(1000);
  EXPECT_EQ(console_port::Take(), "BLUETOOTH CONNECTED SUCCESSFULLY\r-");
  EXPECT_EQ(TypeLine("553 list"), "0 : headset  Connected\r\r-");
  // A 25-character argument arrives as its first 19 characters.
  EXPECT_EQ(TypeLine("553 spptx 0 abcdefghijklmnopqrstuvwxy"), "SPP TX Command\r");
  EXPECT_EQ(g_ran, (std::vector<std::string>{"power 1", "inquiry start", "pin 0 1234567890123456",
                                             "connect 1bdc0f7001 1", "send 1bdc0f7001 abcdefghijklmnopqrs"}));
}

TEST_F(BtConsole, RemoteForm) {
  Remote(11, 0);
  ASSERT_EQ(g_bt_out.size(), 1u);
  EXPECT_EQ(g_bt_out[0].status, 3u) << "not activated";
  EXPECT_STREQ(g_bt_out[0].text, "0b0300");
  g_bt_out.clear();
  Remote(1, 0);
  ASSERT_EQ(g_bt_out.size(), 2u);
  EXPECT_STREQ(g_bt_out[0].text, "010000");
  EXPECT_STREQ(g_bt_out[1].text, "010001");
  g_bt_out.clear();
  Remote(11, 0);
  ASSERT_EQ(g_bt_out.size(), 1u);
  EXPECT_STREQ(g_bt_out[0].text, "0b0001");
  g_bt_out.clear();
  Remote(99, 0);
  ASSERT_EQ(g_bt_out.size(), 1u);
  EXPECT_EQ(g_bt_out[0].status, 2u);
  EXPECT_STREQ(g_bt_out[0].text, "63FF02,29b");
  g_bt_out.clear();
  Remote(12, 1, "");
  ASSERT_EQ(g_bt_out.size(), 1u) << "an announced empty argument is refused";
  EXPECT_EQ(g_bt_out[0].status, 3u);
  g_bt_out.clear();
  // A failed connection to an unknown address still gives its code.
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_ConsoleOnConnect(0x1234, 0); });
  tk::RunFor(100);
  ASSERT_EQ(g_bt_out.size(), 1u);
  EXPECT_STREQ(g_bt_out[0].text, "090101");
}

}  // namespace bt_console_test
