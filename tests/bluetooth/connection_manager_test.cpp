// The Bluetooth connection manager on a started radio against the host
// stack's air model, on the virtual clock: the status messages it sends the
// PERS task (0x1D22, 0x1D61, 0x2C45, 0x2C46) are captured from the PERS
// task's message tap.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bluetooth/connection_manager.h"
#include "Bluetooth/device_list.h"
#include "core/bitfield.h"
#include "core/power_down.h"
#include "core/power_down_test_hooks.h"
#include "core/fault_log.h"
#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/bluetooth/bt_radio_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace bt_manager_tests {

constexpr uint64_t kMgrHeadset = 0x001BDC0F4001;
constexpr uint64_t kMgrDongle = 0x001BDC0F4002;
constexpr uint64_t kMgrAccessory = 0x001BDC0F4003;
constexpr uint64_t kSilent = 0x001BDC0F4004;
constexpr uint64_t kOther = 0x001BDC0F4005;

struct Status {
  uint32_t flags, code, reason, link, value;
  std::string name;
  uint64_t at;  // ms
};

struct ManagerHeard {
  std::vector<Status> status;
  std::vector<std::pair<uint32_t, uint32_t>> notices;
  std::vector<std::vector<uint8_t>> search;  // {count, running}
  std::vector<std::vector<uint8_t>> list;    // {position, move, count}
};
ManagerHeard g_mgrHeard;

void ManagerTap(uint16_t id, const uint8_t* body, uint32_t size) {
  if (id == BT_MSG_STATUS && size >= 48) {
    const uint32_t n = body[39] > 15 ? 15 : body[39];
    g_mgrHeard.status.push_back({sys_GetBe32(body + 4), sys_GetBe32(body + 8), sys_GetBe32(body + 12),
                              sys_GetBe32(body + 16), sys_GetBe32(body + 20),
                              std::string(reinterpret_cast<const char*>(body + 24), n),
                              kern_Now() / KERN_COUNTS_PER_MS});
  } else if (id == BT_MSG_NOTICE && size >= 12) {
    g_mgrHeard.notices.emplace_back(sys_GetBe32(body + 4), sys_GetBe32(body + 8));
  } else if (id == BT_MSG_SEARCH && size >= 2) {
    g_mgrHeard.search.push_back({body[0], body[1]});
  } else if (id == BT_MSG_LIST && size >= 3) {
    g_mgrHeard.list.push_back({body[0], body[1], body[2]});
  }
}

class BtManagerTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    g_mgrHeard = ManagerHeard{};
    pers_MessageTap(ManagerTap);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    BtRadioTest::TearDown();
  }

  static void Remote(uint64_t address, const char* name, bool audio, bool serial, const char* pin = "") {
    BthsRemote r;
    r.address = address;
    r.name = name;
    r.kind = audio ? 1 : 4;
    r.audio = audio;
    r.serial = serial;
    r.pin = pin;
    bths_AirAdd(r);
  }
  static void Cmd(uint32_t command, uint8_t argument = 0, const char* pin = nullptr) {
    static std::string text;
    text = pin != nullptr ? pin : "";
    static uint32_t c;
    static uint8_t a;
    c = command;
    a = argument;
    RunOnTask(TASK_PERS, [] {
      bt_ManagerCommand(c, a, text.empty() ? nullptr : text.c_str(), static_cast<uint8_t>(text.size()));
    });
  }
  static bool RunTo(bool (*pred)(), uint64_t ms = 10'000) { return tk::RunUntil(pred, ms) == KERN_RUN_CONDITION; }
  static BtManagerView View() { return bt_ManagerView(); }
  static bool Idle() { return View().action == 0 && View().connState == BT_CS_IDLE; }
  static bool HeardReason(uint32_t reason) {
    for (const Status& s : g_mgrHeard.status) {
      if (s.reason == reason) return true;
    }
    return false;
  }
  static bool Connected(uint64_t address) {
    BtDevRecord r;
    return bt_DevFind(address, &r) && r.connected != 0;
  }

  // Searches, waits for the device and selects it.
  static void SearchAndSelect(uint64_t address) {
    static uint64_t want;
    want = address;
    static uint32_t accepted;
    RunOnTask(TASK_PERS, [] { accepted = bt_SearchStart(); });
    ASSERT_EQ(accepted, 1u);
    ASSERT_TRUE(RunTo([] {
      for (uint32_t i = 0; i < bt_DevSelectableCount(); i++) {
        if (bt_DevSelectableAt(i)->address == want) return true;
      }
      return false;
    }));
    RunOnTask(TASK_PERS, [] {
      for (uint32_t i = 0; i < bt_DevSelectableCount(); i++) {
        if (bt_DevSelectableAt(i)->address == want) bt_FoundDeviceSelect(static_cast<uint8_t>(i));
      }
    });
  }

  // Bonds the remotes in the stack (as an earlier session of the radio did).
  static void PreBond(std::vector<uint64_t> addresses) {
    ASSERT_TRUE(PowerOn());
    RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStart(); });
    static size_t want;
    want = addresses.size();
    ASSERT_TRUE(RunTo([] { return bt_FoundCount() >= want; }));
    RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStop(); });
    static uint32_t paired;
    for (uint64_t a : addresses) {
      static uint64_t at;
      at = a;
      paired = 0;
      RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Pair(at, [](uint64_t, uint32_t) { paired = 1; }, nullptr); });
      ASSERT_TRUE(RunTo([] { return paired == 1; }));
    }
  }

  // Variable 17 with kept devices and variable 18 with the mode.
  static void Keep(const std::vector<BtDevRecord>& kept, uint8_t mode, uint8_t alwaysConfirm = 0) {
    static std::vector<BtDevRecord> records;
    records = kept;
    static uint8_t v18[2];
    v18[0] = mode;
    v18[1] = alwaysConfirm;
    RunOnTask(TASK_PERS, [] {
      const BtDevRecord* p[BT_DEV_STORED_MAX];
      for (size_t i = 0; i < records.size(); i++) p[i] = &records[i];
      uint8_t image[BT_DEV_NV_SIZE];
      bt_DevNvEncode(p, static_cast<uint32_t>(records.size()), image);
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(BT_DEV_NV_INDEX, image, sizeof image);
      nv_Write(BT_MODE_NV_INDEX, v18, sizeof v18);
      nv_EndUpdate(nullptr);
    });
  }
  static BtDevRecord Kept(uint64_t address, const char* name, uint32_t profiles, uint8_t connected = 0) {
    BtDevRecord r{};
    r.address = address;
    strcpy(r.name, name);
    r.profiles = profiles;
    r.autoConnect = 1;
    r.connected = connected;
    return r;
  }

  // A codeplug instance 1 with some Bluetooth flags changed.
  static void Codeplug(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows) {
    static FcInstance inst;
    inst = FactoryInstanceWith(1, rows);
    ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  }

  // Start (mode from the codeplug: 0), search, select and connect one device.
  static void ConnectFound(uint64_t address) {
    Cmd(1);
    SearchAndSelect(address);
    static uint64_t at;
    at = address;
    ASSERT_TRUE(RunTo([] { return Connected(at) && Idle(); }, 20'000));
  }
};

TEST_F(BtManagerTest, ModeOneStartPowersOnTakesThePairedListAndCyclesOverTheKeptDevices) {
  Remote(kMgrHeadset, "Headset", true, false);
  Remote(kMgrDongle, "Dongle", false, true);
  PreBond({kMgrHeadset, kMgrDongle});
  Keep({Kept(kMgrHeadset, "Headset", BT_DEV_PROFILE_AUDIO), Kept(kMgrDongle, "Dongle", BT_DEV_PROFILE_SERIAL)}, 1);
  tk::ClearLogs();
  Cmd(1);
  ASSERT_TRUE(RunTo([] { return HeardReason(11); }, 20'000));
  ASSERT_GE(g_mgrHeard.status.size(), 3u);
  EXPECT_EQ(g_mgrHeard.status[0].reason, 1u) << "the power-on accepted";
  EXPECT_EQ(g_mgrHeard.status[1].reason, 0u) << "the paired list taken in";
  EXPECT_EQ(g_mgrHeard.status[1].flags & 0xA0, 0xA0u) << "multiDevice, list not empty";
  const Status& end = g_mgrHeard.status.back();
  EXPECT_EQ(end.reason, 11u);
  // The session layer holds one remote device at a time: the headset
  // connects, the dongle's attempt is refused while it is up.
  EXPECT_EQ(end.value, 1u);
  EXPECT_EQ(end.name, "Headset");
  EXPECT_EQ(end.link, 2u);
  EXPECT_TRUE(Connected(kMgrHeadset));
  EXPECT_FALSE(Connected(kMgrDongle));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(View().mode, 1);
  EXPECT_TRUE(bt_IsHeadsetConnected());
}

TEST_F(BtManagerTest, ASelectedAccessoryIsPairedWithTheWildcardPinSearchedAndConnectedWithBothProfiles) {
  Remote(kMgrAccessory, "Acc", true, true, "0000");
  Cmd(1);
  SearchAndSelect(kMgrAccessory);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_WAIT_SECOND; }, 20'000));
  EXPECT_EQ(View().pinSource, 2u) << "the codeplug's \"*\" record";
  const uint64_t at = kern_Now() / KERN_COUNTS_PER_MS;
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_SECOND; }));
  EXPECT_GE(kern_Now() / KERN_COUNTS_PER_MS - at, 3'990u);
  ASSERT_TRUE(RunTo([] { return Connected(kMgrAccessory) && Idle(); }));
  EXPECT_TRUE(bths_AirLinked(kMgrAccessory));
  bool counted = false;
  for (const auto& s : g_mgrHeard.search) counted = counted || (s[0] >= 1 && s[1] == 1);
  EXPECT_TRUE(counted) << "the search progress counts the found device";
  EXPECT_EQ(g_mgrHeard.status.back().reason, 4u);
  EXPECT_EQ(g_mgrHeard.status.back().name, "Acc");
  BtDevRecord r;
  ASSERT_TRUE(bt_DevFind(kMgrAccessory, &r));
  EXPECT_EQ(r.stored, 1);
  EXPECT_EQ(r.profiles, BT_DEV_PROFILE_AUDIO | BT_DEV_PROFILE_SERIAL);
  uint8_t image[BT_DEV_NV_SIZE];
  ASSERT_TRUE(nv_Read(BT_DEV_NV_INDEX, image, sizeof image));
  EXPECT_EQ(image[0], 1) << "the kept list saved";
}

TEST_F(BtManagerTest, AWrongCodeplugPinAsksTheUserWhoseWrongPinIsRetriedOnceThenTheAttemptFails) {
  Codeplug({{{BT_FIELD_NO_PIN_ASK, 0}, 0}});
  Remote(kMgrAccessory, "Acc", true, false, "4321");
  Cmd(1);
  SearchAndSelect(kMgrAccessory);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_PIN_USER; }, 20'000));
  EXPECT_EQ(g_mgrHeard.status.back().code, 6u) << "the user asked";
  Cmd(18, 0, "1111");
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_PIN_USER && View().pinSource == 5; }, 20'000));
  Cmd(18, 0, "2222");
  ASSERT_TRUE(RunTo(Idle, 20'000));
  EXPECT_EQ(g_mgrHeard.status.back().reason, 5u);
  EXPECT_FALSE(Connected(kMgrAccessory));
  EXPECT_TRUE(bths_TestBonds().empty());
}

TEST_F(BtManagerTest, ALostDeviceIsRetriedFiveSecondsApartAndGivenUpAfterAHundred) {
  Remote(kMgrHeadset, "Headset", true, false);
  ConnectFound(kMgrHeadset);
  const uint64_t lost = kern_Now() / KERN_COUNTS_PER_MS;
  bths_AirSetInRange(kMgrHeadset, false);
  ASSERT_TRUE(RunTo([] { return View().lostCount == 0 && View().action == 0 && HeardReason(5); }, 140'000));
  std::vector<uint64_t> failed;  // the end of each attempt (a no-answer takes 30 s), then the give-up
  for (const Status& st : g_mgrHeard.status) {
    if (st.reason == 5) failed.push_back(st.at);
  }
  ASSERT_GE(failed.size(), 3u);
  for (size_t i = 1; i + 1 < failed.size(); i++) EXPECT_GE(failed[i] - failed[i - 1], 5'000u);
  EXPECT_GE(failed.back() - lost, 100'000u) << "given up only after 100 s";
  EXPECT_LT(failed.back() - lost, 140'000u);
  EXPECT_TRUE(HeardReason(8)) << "the loss reported";
  tk::RunFor(10'000);
  EXPECT_EQ(View().connState, uint32_t{BT_CS_IDLE}) << "no attempt after the give-up";
}

TEST_F(BtManagerTest, WithoutMultiDeviceSelectingASecondDeviceUnpairsTheFirst) {
  Codeplug({{{BT_FIELD_MULTI, 0}, 0}});
  Remote(kMgrHeadset, "Headset", true, false);
  Remote(kOther, "Other", true, false);
  ConnectFound(kMgrHeadset);
  SearchAndSelect(kOther);
  ASSERT_TRUE(RunTo([] { return Connected(kOther) && Idle(); }, 20'000));
  EXPECT_EQ(bths_TestBonds(), std::vector<uint64_t>{kOther});
  BtDevRecord r;
  ASSERT_TRUE(bt_DevFind(kMgrHeadset, &r));
  EXPECT_EQ(r.stored, 0);
  EXPECT_EQ(bt_DevStoredCount(), 1u);
}

TEST_F(BtManagerTest, WithMultiDeviceAndFourBondedAFifthUnpairsTheLowestScoringFirst) {
  const uint64_t kept[4] = {0x001BDC0F4101, 0x001BDC0F4102, 0x001BDC0F4103, 0x001BDC0F4104};
  for (uint64_t a : kept) Remote(a, "Kept", true, false);
  PreBond({kept[0], kept[1], kept[2], kept[3]});
  BtDevRecord noAuto = Kept(kept[2], "Third", BT_DEV_PROFILE_AUDIO);
  noAuto.autoConnect = 0;  // the one point less that makes it the choice
  Keep({Kept(kept[0], "First", BT_DEV_PROFILE_AUDIO), Kept(kept[1], "Second", BT_DEV_PROFILE_AUDIO), noAuto,
        Kept(kept[3], "Fourth", BT_DEV_PROFILE_AUDIO)},
       0);
  Remote(kOther, "Fifth", true, false);
  Cmd(1);
  SearchAndSelect(kOther);
  ASSERT_TRUE(RunTo([] { return Connected(kOther) && Idle(); }, 20'000));
  std::vector<uint64_t> bonds = bths_TestBonds();
  std::sort(bonds.begin(), bonds.end());
  EXPECT_EQ(bonds, (std::vector<uint64_t>{kOther, kept[0], kept[1], kept[3]})) << "the third (no autoConnect) unpaired";
  EXPECT_EQ(bt_DevStoredCount(), 5u) << "the unpaired device stays kept";
}

TEST_F(BtManagerTest, ForgetAllDisconnectsUnpairsAndEmptiesTheKeptList) {
  Remote(kMgrHeadset, "Headset", true, false);
  ConnectFound(kMgrHeadset);
  g_mgrHeard = ManagerHeard{};
  Cmd(16);
  ASSERT_TRUE(RunTo(Idle, 20'000));
  EXPECT_EQ(bt_DevStoredCount(), 0u);
  EXPECT_TRUE(bths_TestBonds().empty());
  ASSERT_FALSE(g_mgrHeard.list.empty());
  bool forgotAll = false;
  for (const auto& l : g_mgrHeard.list) forgotAll = forgotAll || l == std::vector<uint8_t>{1, 0, 0};
  EXPECT_TRUE(forgotAll);
  for (const Status& s : g_mgrHeard.status) EXPECT_EQ(s.code, 17u);
  uint8_t image[BT_DEV_NV_SIZE];
  ASSERT_TRUE(nv_Read(BT_DEV_NV_INDEX, image, sizeof image));
  EXPECT_EQ(image[0], 0);
}

TEST_F(BtManagerTest, DecliningSkipsTheDeviceForTheRestOfTheCycle) {
  Remote(kMgrHeadset, "Headset", true, false);
  Remote(kMgrDongle, "Dongle", false, true);
  PreBond({kMgrHeadset, kMgrDongle});
  Keep({Kept(kMgrHeadset, "Headset", BT_DEV_PROFILE_AUDIO), Kept(kMgrDongle, "Dongle", BT_DEV_PROFILE_SERIAL)}, 0, 1);
  Cmd(1);
  Cmd(4);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_CONFIRM; }, 20'000));
  EXPECT_EQ(View().target, kMgrHeadset);
  EXPECT_EQ(g_mgrHeard.status.back().code, 14u);
  Cmd(7);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_CONFIRM && View().target == kMgrDongle; }));
  Cmd(7);
  ASSERT_TRUE(RunTo(Idle));
  EXPECT_EQ(g_mgrHeard.status.back().reason, 11u);
  EXPECT_EQ(g_mgrHeard.status.back().value, 0u);
  EXPECT_FALSE(Connected(kMgrHeadset));
}

// The sending rule: under a stopped cycle the failed attempt's reason is
// dropped and, with nothing else changed, nothing is sent; the stop is.
TEST_F(BtManagerTest, AStoppedCycleDropsTheFailedAttemptsReportAndReportsTheStop) {
  Remote(kMgrHeadset, "Headset", true, false);
  Remote(kMgrDongle, "Dongle", false, true);
  PreBond({kMgrHeadset, kMgrDongle});
  Keep({Kept(kMgrHeadset, "Headset", BT_DEV_PROFILE_AUDIO), Kept(kMgrDongle, "Dongle", BT_DEV_PROFILE_SERIAL)}, 0);
  bths_AirDelay(kMgrHeadset, BTHS_STEP_AG_CONNECT, 2'000);
  bths_AirRefuse(kMgrHeadset, BTHS_STEP_AG_CONNECT, true);
  Cmd(1);
  Cmd(4);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_CONNECTING; }, 20'000));
  Cmd(17);  // cancel: the cycle is asked to stop
  ASSERT_FALSE(g_mgrHeard.status.empty());
  EXPECT_EQ(g_mgrHeard.status.back().code, 15u) << "stopping";
  const size_t before = g_mgrHeard.status.size();
  ASSERT_TRUE(RunTo(Idle, 10'000));
  ASSERT_EQ(g_mgrHeard.status.size(), before + 1) << "the failed attempt sent nothing";
  EXPECT_EQ(g_mgrHeard.status.back().reason, 18u);
  EXPECT_FALSE(Connected(kMgrDongle)) << "the cycle went no further";
}

TEST_F(BtManagerTest, APowerDownWhileConnectingWaitsForTheActionThenCallsItsCallBack) {
  Remote(kMgrHeadset, "Headset", true, false);
  bths_AirDelay(kMgrHeadset, BTHS_STEP_AG_CONNECT, 2'000);
  Cmd(1);
  SearchAndSelect(kMgrHeadset);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_CONNECTING; }, 20'000));
  static uint32_t finals;
  finals = 0;
  path_PowerDownTestFinal([](uint32_t) { finals++; });
  RunOnTask(TASK_PERS, [] { path_PowerDownStart(0); });
  tk::RunFor(500);
  EXPECT_EQ(View().suspended, 1);
  EXPECT_EQ(*path_PowerDownStateWord(), 1u) << "the hooks still wait";
  uint8_t image[BT_DEV_NV_SIZE];
  ASSERT_TRUE(nv_Read(BT_DEV_NV_INDEX, image, sizeof image));
  EXPECT_EQ(image[0], 1) << "the hook saved the kept list";
  const size_t reports = g_mgrHeard.status.size();
  ASSERT_TRUE(RunTo([] { return *path_PowerDownStateWord() != 1; }, 4'000)) << "released before the 5 s bound";
  EXPECT_TRUE(Connected(kMgrHeadset)) << "the action finished first";
  EXPECT_EQ(g_mgrHeard.status.size(), reports) << "no status while suspended";
  path_PowerDownTestFinal(nullptr);
}

// A pairing the remote never answers used to stop the radio at the
// supervision expiry: it now fails the attempt.
TEST_F(BtManagerTest, RegressionAPairingThatNeverAnswersFailsInsteadOfStoppingTheRadio) {
  Remote(kSilent, "Silent", true, false);
  bths_AirNeverAnswerPairing(kSilent, true);
  Cmd(1);
  SearchAndSelect(kSilent);
  ASSERT_TRUE(RunTo([] { return View().connState == BT_CS_PAIRING; }, 20'000));
  ASSERT_TRUE(RunTo(Idle, 50'000));
  EXPECT_EQ(g_mgrHeard.status.back().reason, 5u);
  EXPECT_TRUE(tk::Logged(BT_MGR_LOG_STEP_STUCK));
}

// Commands come from the user interface and the serial command protocol's
// device: a bad one used to stop the radio; it is refused with notice 19.
TEST_F(BtManagerTest, RegressionBadCommandsAreRefusedNotFatal) {
  Cmd(4);
  EXPECT_EQ(g_mgrHeard.notices, (std::vector<std::pair<uint32_t, uint32_t>>{{19, 4}})) << "not started";
  Remote(kMgrHeadset, "Headset", true, false);
  ConnectFound(kMgrHeadset);
  struct Row {
    uint32_t command;
    uint8_t argument;
    size_t notices;
  };
  const Row rows[] = {{0, 0, 1}, {20, 0, 1}, {255, 0, 1}, {9, 1, 1}, {13, 0, 1},
                      {14, 0, 1}, {19, 5, 1}, {18, 0, 0}, {19, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.command) + " " + std::to_string(r.argument));
    g_mgrHeard.notices.clear();
    Cmd(r.command, r.argument, "1234");
    tk::RunFor(50);
    EXPECT_EQ(g_mgrHeard.notices.size(), r.notices);
    if (!g_mgrHeard.notices.empty()) {
      EXPECT_EQ(g_mgrHeard.notices[0].first, 19u);
    }
  }
  EXPECT_TRUE(Connected(kMgrHeadset)) << "the radio ran on";
}

}  // namespace bt_manager_tests
