// The Bluetooth API facade: each request runs its operation on task 12 with
// the arguments as they were at the call, and the notification slots.
#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/bt_api.h"
#include "Bluetooth/bt_api_test.h"
#include "core/heap.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_api_tests {

std::vector<std::string> g_ran;

void Ran(const std::string& what) {
  const bool task12 = sys_CurrentContextId() == TASK_BLUETOOTH_MAIN;
  g_ran.push_back(what + (task12 ? "" : " (not on task 12)"));
}
std::string Hex(uint64_t v) {
  char b[24];
  snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}
template <typename F>
std::string Fn(F* p) {
  return p != nullptr ? "fn" : "null";
}

void Power(uint32_t) {}
void Rx(uint64_t, uint8_t* d, uint32_t) { sys_Free(d); }
void Lost(uint64_t) {}
void Result(uint64_t, uint32_t) {}
void ProfileResult(uint64_t, uint32_t, uint32_t) {}
void Pin(uint64_t) {}
void All(uint32_t) {}
void Search(uint64_t, uint32_t) {}

const BtApiOps kRecording = {
    [](uint32_t mode, BtPowerCallback cb) { Ran("power " + std::to_string(mode) + " " + Fn(cb)); },
    [](uint64_t a, uint32_t p, BtRxFn rx, BtProfileResultFn cb) {
      Ran("profile " + Hex(a) + " " + std::to_string(p) + " " + Fn(rx) + " " + Fn(cb));
    },
    [](const uint8_t pin[BT_PIN_REPLY_SIZE]) {
      Ran("pin " + std::to_string(pin[0]) + " " + std::string(reinterpret_cast<const char*>(pin + 1)));
    },
    [](BtAllResultFn cb) { Ran("unpair all " + Fn(cb)); },
    [] { Ran("inquiry start"); },
    [] { Ran("inquiry stop"); },
    [](uint64_t a, BtSearchFn cb) { Ran("search " + Hex(a) + " " + Fn(cb)); },
    [](uint64_t a, uint32_t p, BtRxFn rx, BtLostFn lost, BtResultFn cb) {
      Ran("connect " + Hex(a) + " " + std::to_string(p) + " " + Fn(rx) + " " + Fn(lost) + " " + Fn(cb));
    },
    [](uint64_t a, BtResultFn cb) { Ran("disconnect " + Hex(a) + " " + Fn(cb)); },
    [](uint64_t a, BtResultFn cb, BtPinFn pin) { Ran("pair " + Hex(a) + " " + Fn(cb) + " " + Fn(pin)); },
    [](uint64_t a, BtResultFn cb) { Ran("unpair " + Hex(a) + " " + Fn(cb)); },
    [](uint64_t a, uint8_t* buf, uint32_t n, BtResultFn) {
      Ran("send " + Hex(a) + " " + std::string(reinterpret_cast<char*>(buf), n));
      sys_Free(buf);
    },
};

struct Heard {
  std::vector<std::string> found;
  std::vector<std::pair<uint32_t, uint32_t>> ended;
  std::vector<uint32_t> paired;
};
Heard g_heard;

class BtApiTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    g_ran.clear();
    g_heard = Heard{};
    bt_ApiTestSetOps(&kRecording);
  }
  void TearDown() override {
    bt_ApiTestSetOps(nullptr);
    BtRadioTest::TearDown();
  }
  static void Found(const BtDeviceSummary* s) { g_heard.found.emplace_back(s->name); }
  static void Ended(uint32_t a, uint32_t b) { g_heard.ended.emplace_back(a, b); }
  static void FoundInfo(const char* name, uint64_t address) {
    BtDeviceInfo info{};
    strcpy(info.name, name);
    info.address = address;
    bt_ApiDeviceFound(&info);
  }
};

TEST_F(BtApiTest, EachRequestRunsItsOperationOnTaskTwelveWithTheArgumentsOfTheCall) {
  struct Row {
    void (*request)();
    const char* ran;
  };
  const Row rows[] = {
      {[] { bt_ApiPowerRequest(1, Power); }, "power 1 fn"},
      {[] { bt_ApiProfileConnect(0x1BDC0F3001, 2, Rx, ProfileResult); }, "profile 1bdc0f3001 2 fn fn"},
      {[] {
         uint8_t pin[BT_PIN_REPLY_SIZE] = {0, '1', '2', '3', '4'};
         bt_ApiPinReply(pin);
         memset(pin, 'X', sizeof pin);  // the caller's block changed after the call
       },
       "pin 0 1234"},
      {[] { bt_ApiUnpairAll(All); }, "unpair all fn"},
      {[] { bt_ApiServiceSearch(0x1BDC0F3002, Search); }, "search 1bdc0f3002 fn"},
      {[] { bt_ApiSessionConnect(0x1BDC0F3003, 1, Rx, Lost, Result); }, "connect 1bdc0f3003 1 fn fn fn"},
      {[] { bt_ApiDisconnect(0x1BDC0F3004, Result); }, "disconnect 1bdc0f3004 fn"},
      {[] { bt_ApiPair(0x1BDC0F3005, Result, Pin); }, "pair 1bdc0f3005 fn fn"},
      {[] { bt_ApiUnpair(0x1BDC0F3006, Result); }, "unpair 1bdc0f3006 fn"},
      {[] {
         auto* b = static_cast<uint8_t*>(sys_Malloc(3));
         memcpy(b, "abc", 3);
         bt_ApiSend(0x1BDC0F3007, b, 3, Result);
       },
       "send 1bdc0f3007 abc"},
      {[] { bt_ApiInquiryStart(Found, Ended); }, "inquiry start"},
      {[] { bt_ApiInquiryStop(nullptr); }, "inquiry stop"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ran);
    g_ran.clear();
    RunOnTask(TASK_PERS, r.request);
    tk::RunFor(20);
    EXPECT_EQ(g_ran, std::vector<std::string>{r.ran});
  }
}

TEST_F(BtApiTest, DiscoveryEndEmptiesBothSlotsAndANullStopKeepsTheStartHandler) {
  bt_ApiInquiryDone();
  tk::RunFor(20);
  EXPECT_TRUE(g_heard.ended.empty()) << "no inquiry: nothing called";

  bt_ApiInquiryStart(Found, Ended);
  FoundInfo("Headset", 0x1001);
  bt_ApiInquiryStop(nullptr);
  bt_ApiInquiryDone();
  FoundInfo("Late", 0x1002);  // after the end: no handler
  tk::RunFor(20);
  EXPECT_EQ(g_heard.found, std::vector<std::string>{"Headset"});
  EXPECT_EQ(g_heard.ended, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
}

TEST_F(BtApiTest, PairedListsGoToTheHandlerWhichOwnsTheArray) {
  static std::vector<std::string> names;
  names.clear();
  bt_ApiPairedListNotifySet([](uint8_t count, BtDeviceSummary* d) {
    names.push_back(std::to_string(count) + (d == nullptr ? " null" : ""));
    for (uint8_t i = 0; i < count; i++) names.emplace_back(d[i].name);
    sys_Free(d);
  });
  const uint32_t live = sys_HeapLiveBlocks();
  BtPairedListRecord r{};
  bt_ApiPairedList(&r);
  r.count = 3;
  for (uint8_t i = 0; i < 3; i++) {
    snprintf(r.devices[i].name, sizeof r.devices[i].name, "dev%u", i);
    r.devices[i].address = 0x100u + i;
  }
  bt_ApiPairedList(&r);
  tk::RunFor(20);
  EXPECT_EQ(names, (std::vector<std::string>{"0 null", "3", "dev0", "dev1", "dev2"}));
  EXPECT_EQ(sys_HeapLiveBlocks(), live) << "the handler freed the array";
  bt_ApiPairedListNotifyClear();
  bt_ApiPairedList(&r);
  tk::RunFor(20);
  EXPECT_EQ(names.size(), 5u) << "a cleared slot calls nothing";
}

}  // namespace bt_api_tests
