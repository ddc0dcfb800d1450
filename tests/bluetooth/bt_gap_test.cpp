// Bluetooth discovery, pairing and the stack's events on a started radio
// with Bluetooth on, remote devices scripted in the host stack's air model.
#include <cstring>

#include "storage/nv_store.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_gap_tests {

constexpr uint64_t kGapHeadset = 0x001BDC0F2001;   // kind 1, no PIN
constexpr uint64_t kGapCarKit = 0x001BDC0F2002;    // kind 2, PIN 1234
constexpr uint64_t kGapPrinter = 0x001BDC0F2003;   // kind 3: never kept
constexpr uint64_t kGapDongle = 0x001BDC0F2004;    // kind 4

struct GapHeard {
  uint32_t ended = 0;
  std::vector<uint64_t> found;
  std::vector<std::vector<uint64_t>> paired;
  std::vector<std::pair<uint64_t, uint32_t>> results;
  std::vector<uint64_t> pins;
};
GapHeard g_gapHeard;

void OnResult(uint64_t address, uint32_t ok) { g_gapHeard.results.emplace_back(address, ok); }
void OnPin(uint64_t address) { g_gapHeard.pins.push_back(address); }

BthsRemote Air(uint64_t address, const char* name, uint32_t kind, const char* pin) {
  BthsRemote r;
  r.address = address;
  r.name = name;
  r.kind = kind;
  r.audio = kind != 4;
  r.serial = kind == 4;
  r.pin = pin;
  return r;
}

class BtGapTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    if (HasFatalFailure()) return;
    g_gapHeard = GapHeard{};
    bths_AirAdd(Air(kGapHeadset, "Headset", 1, ""));
    bths_AirAdd(Air(kGapCarKit, "Car Kit", 2, "1234"));
    bths_AirAdd(Air(kGapPrinter, "Printer", 3, ""));
    bths_AirAdd(Air(kGapDongle, "Dongle", 4, ""));
    ASSERT_TRUE(PowerOn());
    ASSERT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_ON});
    bt_GapSetNotify({[] { g_gapHeard.ended++; }, [](const BtDeviceInfo* i) { g_gapHeard.found.push_back(i->address); },
                     [](uint32_t n, const BtDeviceInfo* list) {
                       std::vector<uint64_t> a;
                       for (uint32_t i = 0; i < n; i++) a.push_back(list[i].address);
                       g_gapHeard.paired.push_back(a);
                     }});
    tk::RunFor(100);
    g_gapHeard = GapHeard{};
  }

  static void Inquire() {
    RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStart(); });
    ASSERT_EQ(tk::RunUntil([] { return g_gapHeard.ended > 0; }, 10'000), KERN_RUN_CONDITION);
  }

  static bool RunToResults(size_t n, uint64_t limit_ms = 5'000) {
    return tk::RunUntil([n] { return g_gapHeard.results.size() >= n; }, limit_ms) == KERN_RUN_CONDITION;
  }
};

TEST_F(BtGapTest, InquiryKeepsKindsOneTwoAndFourAndItsTimerEndsItLater) {
  bths_AirSetInRange(kGapCarKit, false);
  Inquire();
  EXPECT_EQ(g_gapHeard.found, (std::vector<uint64_t>{kGapHeadset, kGapDongle}));
  ASSERT_EQ(bt_FoundCount(), 2u);
  EXPECT_STREQ(bt_FoundList()[0].name, "Headset");
  EXPECT_EQ(bt_FoundList()[1].kind, 4u);
  EXPECT_NE(bt_FoundList()[0].deviceId, BT_DEVICE_NONE);
  EXPECT_TRUE(bt_InquiryRunning()) << "the completion leaves the timer running";
  tk::RunFor(BT_INQUIRY_MS);
  EXPECT_FALSE(bt_InquiryRunning());
  EXPECT_EQ(g_gapHeard.ended, 2u) << "the timer's stop tells the facade once more";
  // A stop with nothing running still tells the facade when asked to.
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStop(); });
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_GapInquiryStop(false); });
  EXPECT_EQ(g_gapHeard.ended, 3u);
}

// A second start while the first inquiry runs used to stop the radio (the
// stack refuses it): it replaces the running inquiry, which ends once.
TEST_F(BtGapTest, AStartWhileAnInquiryRunsReplacesIt) {
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStart(); });
  tk::RunFor(100);
  Inquire();
  EXPECT_EQ(g_gapHeard.ended, 1u);
  EXPECT_EQ(g_gapHeard.found, (std::vector<uint64_t>{kGapHeadset, kGapCarKit, kGapDongle}));
  EXPECT_EQ(bt_FoundCount(), 3u);
}

TEST_F(BtGapTest, FoundListKeepsFifteen) {
  RunOnTask(TASK_BLUETOOTH_MAIN, [] {
    for (uint32_t i = 0; i < BT_FOUND_MAX + 1; i++) {
      BtDeviceInfo info{};
      info.address = 0x100 + i;
      info.kind = 1;
      bt_DeviceFound(&info);
    }
    for (uint32_t kind : {0u, 3u, 5u}) {
      BtDeviceInfo info{};
      info.kind = kind;
      bt_DeviceFound(&info);
    }
  });
  EXPECT_EQ(bt_FoundCount(), BT_FOUND_MAX);
  EXPECT_EQ(g_gapHeard.found.size(), BT_FOUND_MAX) << "the 16th is neither kept nor reported";
  EXPECT_EQ(g_gapHeard.found.back(), 0x100u + BT_FOUND_MAX - 1);
}

TEST_F(BtGapTest, PairWithAndWithoutPinThenUnpair) {
  Inquire();
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Pair(kGapHeadset, OnResult, OnPin); });
  ASSERT_TRUE(RunToResults(1));
  EXPECT_EQ(g_gapHeard.results[0], std::make_pair(kGapHeadset, 1u));
  EXPECT_TRUE(g_gapHeard.pins.empty());
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Pair(kGapCarKit, OnResult, OnPin); });
  ASSERT_EQ(tk::RunUntil([] { return !g_gapHeard.pins.empty(); }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_gapHeard.pins[0], kGapCarKit);
  RunOnTask(TASK_BLUETOOTH_MAIN, [] {
    uint8_t pin[BT_PIN_REPLY_SIZE] = {0, '1', '2', '3', '4'};
    bt_PinReply(pin);
  });
  ASSERT_TRUE(RunToResults(2));
  EXPECT_EQ(g_gapHeard.results[1], std::make_pair(kGapCarKit, 1u));
  tk::RunFor(200);
  ASSERT_FALSE(g_gapHeard.paired.empty());
  EXPECT_EQ(g_gapHeard.paired.back(), (std::vector<uint64_t>{kGapHeadset, kGapCarKit}));
  ASSERT_NE(bt_PairedFind(kGapCarKit), nullptr);
  EXPECT_STREQ(bt_PairedFind(kGapCarKit)->name, "Car Kit");
  uint8_t store[BT_KIT_STORE_MAX];
  EXPECT_GT(bt_KitStoreRead(store), 0u) << "the stack kept its bonds in variable 16";

  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Unpair(kGapHeadset, OnResult); });
  ASSERT_TRUE(RunToResults(3));
  EXPECT_EQ(g_gapHeard.results[2], std::make_pair(kGapHeadset, 1u));
  tk::RunFor(200);
  EXPECT_EQ(g_gapHeard.paired.back(), (std::vector<uint64_t>{kGapCarKit}));

  // Requests for devices not in the list concerned are answered 0 at once.
  RunOnTask(TASK_BLUETOOTH_MAIN, [] {
    bt_Pair(kGapPrinter, OnResult, OnPin);
    bt_Unpair(kGapHeadset, OnResult);
  });
  EXPECT_EQ(g_gapHeard.results[3], std::make_pair(kGapPrinter, 0u));
  EXPECT_EQ(g_gapHeard.results[4], std::make_pair(kGapHeadset, 0u));
}

TEST_F(BtGapTest, PinRequestNobodyAnswersGetsAnEmptyPin) {
  // No PIN call-back: the stack's request is answered with an empty PIN,
  // which the car kit does not take.
  Inquire();
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Pair(kGapCarKit, OnResult, nullptr); });
  ASSERT_TRUE(RunToResults(1));
  EXPECT_EQ(g_gapHeard.results[0], std::make_pair(kGapCarKit, 0u));
  EXPECT_TRUE(tk::Logged(BT_GAP_LOG_STATUS)) << "the failed bond's status is logged";
}

TEST_F(BtGapTest, PairedListOfSevenKeepsSixAndIsLogged) {
  static BthsDeviceRecord records[7];
  memset(records, 0, sizeof records);
  for (uint32_t i = 0; i < 7; i++) {
    snprintf(records[i].name, sizeof records[i].name, "Device %u", i);
    records[i].address[0] = static_cast<uint8_t>(i + 1);
    records[i].deviceId = static_cast<uint16_t>(i + 1);
    records[i].kind = 1;
  }
  BthsDeviceList list = {records, 7};
  EXPECT_TRUE(bt_KitAppCallback(nullptr, nullptr, BTHS_EV_PAIRED_LIST, &list, 0));
  tk::RunFor(10);
  EXPECT_EQ(bt_PairedCount(), BT_PAIRED_MAX);
  EXPECT_EQ(bt_PairedList()[5].address, 6u);
  EXPECT_STREQ(bt_PairedList()[0].name, "Device 0");
  EXPECT_EQ(tk::LogCount(BT_GAP_LOG_PAIRED_MAX), 1u);
}

TEST_F(BtGapTest, ApplicationEventsThatAreOnlyLoggedOrStopTheRadio) {
  struct Row {
    uint32_t event;
    uint32_t status;
    bool handled;
    uint32_t line;  // logged besides a status record; 0 none
  };
  const Row rows[] = {
      {BTHS_EV_LINK_INFO, 0, true, BT_GAP_LOG_LINK_INFO},
      {BTHS_EV_ACCESS_INFO, 5, true, BT_GAP_LOG_ACCESS},
      {BTHS_EV_REMOTE_NAME, 0, true, 0},
      {0x4777, 0, false, BT_GAP_LOG_UNKNOWN},
  };
  for (const Row& r : rows) {
    tk::ClearLogs();
    EXPECT_EQ(bt_KitAppCallback(nullptr, nullptr, r.event, nullptr, r.status), r.handled) << r.event;
    EXPECT_EQ(tk::Logged(BT_GAP_LOG_STATUS), r.status != 0) << r.event;
    if (r.line != 0) {
      EXPECT_TRUE(tk::Logged(r.line)) << r.event;
    }
  }
  for (uint32_t event : {0x4500u, 0x450Fu, 0x8516u, 0x85FFu}) {
    EXPECT_FATAL(bt_KitAppCallback(nullptr, nullptr, event, nullptr, 3), event, 3);
  }
}

TEST_F(BtGapTest, AddressAndNameHelpers) {
  char text[18];
  bt_AddressFormat(0x001BDC0F2001, text);
  EXPECT_STREQ(text, "00:1B:DC:0F:20:01");
  bt_AddressFormat(0, text);
  EXPECT_STREQ(text, "ADDRESS UNDEFINED");
  char upper[7];
  bt_AddressFormatUpper(0x0A1BDC0F2001, upper);
  EXPECT_STREQ(upper, "0A1BDC");
  bt_AddressFormatUpper(0, upper);
  EXPECT_STREQ(upper, "");
  uint8_t b[6];
  bt_AddressToBytes(0x001BDC0F2001, b);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(bt_AddressFromBytes(b), 0x001BDC0F2001u);
  char name[BT_NAME_CHARS];
  bt_NameCopy(name, nullptr);
  EXPECT_STREQ(name, "NAME UNKNOWN");
  bt_NameCopy(name, "A name far longer than thirty-three characters");
  EXPECT_EQ(strlen(name), BT_NAME_CHARS - 1);
}

TEST_F(BtGapTest, KitStoreKeepsFifteenHundredBytesAndRefusesMore) {
  ASSERT_EQ(nv_RecordSize(BT_KIT_STORE_VARIABLE), BT_KIT_STORE_SIZE);
  std::vector<uint8_t> data(BT_KIT_STORE_MAX + 1);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(bt_KitStoreWrite(data.data(), BT_KIT_STORE_MAX));
  EXPECT_FALSE(bt_KitStoreWrite(data.data(), BT_KIT_STORE_MAX + 1));
  EXPECT_TRUE(tk::Logged(BT_BSP_LOG_STORE_TOO_LONG));
  std::vector<uint8_t> back(BT_KIT_STORE_MAX);
  ASSERT_EQ(bt_KitStoreRead(back.data()), BT_KIT_STORE_MAX);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << "the refused write changed nothing";

  // A damaged length found at start is logged and replaced by the empty record.
  std::vector<uint8_t> damaged(BT_KIT_STORE_SIZE, 0x55);
  const uint32_t length = BT_KIT_STORE_MAX + 1;
  memcpy(damaged.data(), &length, 4);
  ASSERT_TRUE(nv_BeginUpdate());
  nv_Write(BT_KIT_STORE_VARIABLE, damaged.data(), BT_KIT_STORE_SIZE);
  nv_EndUpdate(nullptr);
  EXPECT_EQ(bt_KitStoreRead(back.data()), 0u);
  bt_KitStoreInit();
  EXPECT_TRUE(tk::Logged(BT_BSP_LOG_STORE_DAMAGED));
  std::vector<uint8_t> record(BT_KIT_STORE_SIZE, 0xFF);
  ASSERT_TRUE(nv_Read(BT_KIT_STORE_VARIABLE, record.data(), BT_KIT_STORE_SIZE));
  EXPECT_EQ(record, std::vector<uint8_t>(BT_KIT_STORE_SIZE, 0));
}

}  // namespace bt_gap_tests
