// The Bluetooth host stack stand-in against the port's test double and the
// controller chip model, on the virtual clock: its start, its generic HCI
// command, and the air model's scenarios of discovery, pairing, audio
// gateway, serial port and service search.
#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack.h"
#include "Bluetooth/host_stack/host_stack_codec.h"
#include "Bluetooth/host_stack/host_stack_test.h"
#include "platform/board/board.h"
#include "platform/board/bt_controller_model.h"
#include "tests/bluetooth/bt_port_double.h"
#include "platform/testkit/testkit.h"

namespace {

struct Ev {
  uint32_t event;
  uint32_t status;
  uint64_t ms;  // machine time
  void* context;
  uint16_t id;
  uint64_t address;
  uint32_t kind;
  std::string name;
  std::vector<uint64_t> list;  // paired addresses, or service kinds
  std::vector<uint8_t> data;   // serial bytes received
};

std::vector<Ev> g_events;
std::vector<uint32_t> g_exceptions;
BthsHandle g_handle;
std::vector<BthsError> g_setupResults;
uint8_t g_rx[128];
bool g_rearm = true;

uint64_t Addr(const uint8_t* b) {
  uint64_t a = 0;
  for (int i = 5; i >= 0; i--) a = (a << 8) | b[i];
  return a;
}

uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

bool App(void* context, void*, uint32_t event, void* data, uint32_t status) {
  Ev e{event, status, NowMs(), context, 0, 0, 0, {}, {}, {}};
  if (event == BTHS_EV_PAIRED_LIST) {
    const auto* list = static_cast<BthsDeviceList*>(data);
    for (uint32_t i = 0; i < list->count; i++) e.list.push_back(Addr(list->records[i].address));
  } else if (data != nullptr) {
    const auto* r = static_cast<BthsDeviceRecord*>(data);
    e.id = r->deviceId;
    e.address = Addr(r->address);
    e.kind = r->kind;
    e.name = r->name;
  }
  g_events.push_back(e);
  return true;
}

void Exception(uint32_t a, uint32_t b) {
  g_exceptions.push_back(a);
  g_exceptions.push_back(b);
}

bool Profile(void* profile, uint32_t event, void* data, uint32_t status) {
  Ev e{event, status, NowMs(), profile, 0, 0, 0, {}, {}, {}};
  if (event == BTHS_EV_SPP_CONNECT_RECORD) {
    const auto* rec = static_cast<BthsSppConnectRecord*>(data);
    e.address = Addr(rec->address);
    e.id = rec->deviceId;
    EXPECT_EQ(bths_SppConnectContinue(static_cast<BthsSpp*>(profile), rec->frameSize, rec->serverChannel), 1u);
  } else if (event == BTHS_EV_SPP_RECEIVED) {
    const auto* d = static_cast<BthsSppData*>(data);
    e.data.assign(d->buffer, d->buffer + d->length);
    if (g_rearm) {
      EXPECT_EQ(bths_SppReceive(static_cast<BthsSpp*>(profile), g_rx, sizeof g_rx), 1u);
    }
  } else if (event == BTHS_EV_SEARCH_COMPLETE) {
    const auto* list = static_cast<BthsServiceList*>(data);
    for (uint32_t i = 0; i < list->count; i++) e.list.push_back(list->entries[i].kind);
  }
  g_events.push_back(e);
  return true;
}

BthsParameters Record() {
  BthsParameters p{};
  p.profiles = 3;
  strcpy(p.localName, "Vesk-KRD");
  p.maxLinks = 2;
  p.maxAudioLinks = 2;
  p.frameSize = 512;
  p.operationLimitMs = 30000;
  p.pairable = 1;
  p.discoverable = 1;
  return p;
}

constexpr uint64_t kHeadset = 0x001BDC0F1020;
constexpr uint64_t kHandsFree = 0x001BDC0F1021;
constexpr uint64_t kSerial = 0x001BDC0F1030;
constexpr uint64_t kFar = 0x001BDC0F1040;

BthsRemote Remote(uint64_t address, const char* name, uint32_t kind, bool audio, bool serial, const char* pin) {
  BthsRemote r;
  r.address = address;
  r.name = name;
  r.kind = kind;
  r.audio = audio;
  r.serial = serial;
  r.pin = pin;
  return r;
}

class HostStackTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    bths_TestReset();
    btd::BtStoreClear();
    board_BtControllerSetChip(BT_CHIP_BCM);
    g_rearm = true;
    Boot();
    bths_AirAdd(Remote(kHeadset, "Headset A", 1, true, false, ""));
    bths_AirAdd(Remote(kHandsFree, "Car Kit", 2, true, false, "1234"));
    bths_AirAdd(Remote(kSerial, "Serial Dongle", 4, false, true, ""));
    bths_AirAdd(Remote(kFar, "Far Away", 1, true, true, ""));
    bths_AirSetInRange(kFar, false);
  }
  void TearDown() override {
    board_BtControllerSetSink(nullptr);
    bths_TestReset();
    tk::MachineTest::TearDown();
  }

  static void Boot() {
    board_StartSystemTick();
    kern_Start();
    btd::BtPortDoubleInstall();
    g_events.clear();
    g_exceptions.clear();
    g_setupResults.clear();
    g_handle = nullptr;
  }

  // Starts the stack and runs to its started event.
  static void Start() {
    const BthsParameters p = Record();
    ASSERT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), BTHS_OK);
    ASSERT_TRUE(Wait(BTHS_EV_STARTED));
    g_events.clear();
  }

  // Runs until the event arrives (true) or limit_ms have passed.
  static bool Wait(uint32_t event, uint64_t limit_ms = 40000) {
    const size_t from = g_events.size();
    tk::RunUntil(
        [&] {
          for (size_t i = from; i < g_events.size(); i++) {
            if (g_events[i].event == event) return true;
          }
          return false;
        },
        limit_ms);
    return Find(event, from) != nullptr;
  }

  static const Ev* Find(uint32_t event, size_t from = 0) {
    for (size_t i = from; i < g_events.size(); i++) {
      if (g_events[i].event == event) return &g_events[i];
    }
    return nullptr;
  }

  // The id the stack gave the address in an inquiry.
  static uint16_t Discover(uint64_t address) {
    const BthsInquiryParameters zero{};
    EXPECT_EQ(bths_InquiryStart(g_handle, &zero), 0);
    EXPECT_TRUE(Wait(BTHS_EV_INQUIRY_COMPLETE));
    for (const Ev& e : g_events) {
      if (e.event == BTHS_EV_DEVICE_FOUND && e.address == address) return e.id;
    }
    return 0;
  }

  static uint16_t Bond(uint64_t address) {
    const uint16_t id = Discover(address);
    EXPECT_EQ(bths_Bond(g_handle, id, BTHS_BOND_MODE), 1u);
    EXPECT_TRUE(Wait(BTHS_EV_BOND_COMPLETE));
    return id;
  }
};

TEST_F(HostStackTest, StartsOnItsOwnThreadsAfterTheControllerReset) {
  const BthsParameters p = Record();
  EXPECT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), BTHS_OK);
  EXPECT_TRUE(g_events.empty()) << "the start runs later, on the stack's threads";
  ASSERT_TRUE(Wait(BTHS_EV_STARTED, 5000));
  const Ev& started = g_events.back();
  EXPECT_EQ(started.status, 0u);
  EXPECT_EQ(started.context, g_handle);
  ASSERT_FALSE(board_BtControllerOpcodes().empty());
  EXPECT_EQ(board_BtControllerOpcodes()[0], 0x0C03) << "the controller sees Reset first";
  EXPECT_EQ(btd::BtPortDoubleSetupThread(), "BtkWorker");
  const auto& threads = btd::BtPortDoubleThreads();
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[0].name, "UartReceiveThread");
  EXPECT_EQ(threads[0].priority, 4);
  EXPECT_EQ(threads[1].name, "BtkWorker");
  EXPECT_EQ(threads[1].priority, 28);
  EXPECT_EQ(threads[1].stackSize, 8192u);
  EXPECT_TRUE(bths_TestConfigAccepted());
  EXPECT_EQ(bths_TestConfigLines().size(), 13u);
  EXPECT_GT(btd::BtPortDoubleHeapUsed(), 2 * 8192u) << "thread stacks come from the stack's heap";
  EXPECT_TRUE(g_exceptions.empty());
  EXPECT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), BTHS_ERR_STATE);
}

TEST_F(HostStackTest, FailedStartRaisesTheExceptionCallBack) {
  btd::BtPortDoubleSetupAnswer(false);
  const BthsParameters p = Record();
  ASSERT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), BTHS_OK);
  tk::RunFor(5000);
  EXPECT_EQ(g_exceptions, (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(Find(BTHS_EV_STARTED), nullptr);
}

TEST_F(HostStackTest, SilentControllerFailsTheResetWithinItsLimit) {
  board_BtControllerSetChip(BT_CHIP_NONE);
  const BthsParameters p = Record();
  ASSERT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), BTHS_OK);
  tk::RunFor(2900);
  EXPECT_TRUE(g_exceptions.empty());
  tk::RunFor(200);
  EXPECT_EQ(g_exceptions, (std::vector<uint32_t>{1, BTHS_ERR_TIMEOUT}));
  EXPECT_TRUE(btd::BtPortDoubleSetupThread().empty());
}

TEST_F(HostStackTest, RefusesParameterRecordsAndHooksItDoesNotKnow) {
  struct Row {
    const char* what;
    void (*spoil)(BthsParameters*);
    BthsError want;
  };
  const Row rows[] = {
      {"frame size 256", [](BthsParameters* p) { p->frameSize = 256; }, BTHS_ERR_PARAMETERS},
      {"profiles 1", [](BthsParameters* p) { p->profiles = 1; }, BTHS_ERR_PARAMETERS},
      {"limit 0", [](BthsParameters* p) { p->operationLimitMs = 0; }, BTHS_ERR_PARAMETERS},
      {"not discoverable", [](BthsParameters* p) { p->discoverable = 0; }, BTHS_ERR_PARAMETERS},
      {"name without end", [](BthsParameters* p) { memset(p->localName, 'A', sizeof p->localName); },
       BTHS_ERR_PARAMETERS},
      {"no UART hooks", [](BthsParameters*) { bths_SetUartHooks(nullptr, nullptr, nullptr); }, BTHS_ERR_HOOKS},
      {"configuration without end",
       [](BthsParameters*) {
         static const char* const kLines[] = {"Device Role = Master", nullptr};
         bths_SetConfigLines(kLines);
       },
       BTHS_ERR_HOOKS},
  };
  for (const Row& r : rows) {
    btd::BtPortDoubleInstall();
    BthsParameters p = Record();
    r.spoil(&p);
    EXPECT_EQ(bths_Init(&p, false, App, Exception, &g_handle, false), r.want) << r.what;
    EXPECT_TRUE(btd::BtPortDoubleThreads().empty()) << r.what;
  }
  btd::BtPortDoubleInstall();
  const BthsParameters p = Record();
  EXPECT_EQ(bths_Init(&p, true, App, Exception, &g_handle, false), BTHS_ERR_PARAMETERS);
}

// The set-up hook's commands through the generic HCI command.
bool SetupCommands() {
  const uint8_t address[6] = {0x20, 0x10, 0x0F, 0xDC, 0x1B, 0x00};
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x3F, 0x01, address, 6, 3000));
  board_BtControllerInjectFault(BT_FAULT_STATUS, 1, 0x0C);
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x3F, 0x1C, address, 5, 3000));
  board_BtControllerInjectFault(BT_FAULT_WRONG_OPCODE, 1);
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x03, 0x03, nullptr, 0, 3000));
  board_BtControllerInjectFault(BT_FAULT_SILENT, 1);
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x03, 0x03, nullptr, 0, 3000));
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x40, 0x01, nullptr, 0, 3000));
  g_setupResults.push_back(bths_HciCommand(g_handle, 0x03, 0x03, nullptr, 0, 3000));
  return true;
}

TEST_F(HostStackTest, GenericHciCommandWaitsForItsCommandComplete) {
  btd::BtPortDoubleSetSetup(SetupCommands);
  Start();
  EXPECT_EQ(g_setupResults, (std::vector<BthsError>{BTHS_OK, BTHS_ERR_COMMAND, BTHS_ERR_TIMEOUT, BTHS_ERR_TIMEOUT,
                                                     BTHS_ERR_PARAMETERS, BTHS_OK}));
  EXPECT_EQ(board_BtControllerParams(0xFC01), (std::vector<uint8_t>{0x20, 0x10, 0x0F, 0xDC, 0x1B, 0x00}));
  EXPECT_EQ(bths_TestHciProtocolErrors(), 1u) << "the answer naming another opcode was dropped";
}

TEST_F(HostStackTest, InquiryReportsTheDevicesInRangeThenCompletes) {
  Start();
  const BthsInquiryParameters zero{};
  ASSERT_EQ(bths_InquiryStart(g_handle, &zero), 0);
  EXPECT_EQ(bths_InquiryStart(g_handle, &zero), 1) << "one inquiry at a time";
  ASSERT_TRUE(Wait(BTHS_EV_INQUIRY_COMPLETE));
  std::vector<uint64_t> found;
  for (const Ev& e : g_events) {
    if (e.event != BTHS_EV_DEVICE_FOUND) continue;
    found.push_back(e.address);
    EXPECT_NE(e.id, 0);
  }
  EXPECT_EQ(found, (std::vector<uint64_t>{kHeadset, kHandsFree, kSerial}));
  EXPECT_EQ(g_events.back().event, BTHS_EV_INQUIRY_COMPLETE);
  EXPECT_EQ(g_events[1].name, "Car Kit");
  EXPECT_EQ(g_events[1].kind, 2u);
  EXPECT_LT(g_events.back().ms, 5000u);
  // A cancel of the finished inquiry answers 0 and raises nothing.
  g_events.clear();
  EXPECT_EQ(bths_InquiryCancel(g_handle, 1), 0);
  tk::RunFor(5000);
  EXPECT_TRUE(g_events.empty());

  bths_AirRemove(kSerial);
  bths_AirSetInRange(kHandsFree, false);
  ASSERT_EQ(bths_InquiryStart(g_handle, &zero), 0);
  ASSERT_TRUE(Wait(BTHS_EV_INQUIRY_COMPLETE));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].address, kHeadset);
}

TEST_F(HostStackTest, BondsWithAndWithoutPin) {
  Start();
  const uint16_t headset = Bond(kHeadset);
  const Ev* done = Find(BTHS_EV_BOND_COMPLETE);
  EXPECT_EQ(done->status, 0u);
  EXPECT_EQ(done->id, headset);
  EXPECT_EQ(Find(BTHS_EV_PIN_REQUEST), nullptr);
  EXPECT_EQ(bths_TestStoreWrites(), 1u);

  struct Row {
    const char* pin;
    uint8_t reject;
    uint32_t status;
  };
  const Row rows[] = {{"0000", 0, BTHS_STATUS_PIN_REJECTED}, {"1234", 1, BTHS_STATUS_PIN_REJECTED},
                      {"12345", 0, BTHS_STATUS_PIN_REJECTED}, {"1234", 0, 0}};
  for (const Row& r : rows) {
    g_events.clear();
    const uint16_t id = Discover(kHandsFree);
    ASSERT_EQ(bths_Bond(g_handle, id, BTHS_BOND_MODE), 1u);
    ASSERT_TRUE(Wait(BTHS_EV_PIN_REQUEST));
    EXPECT_EQ(Find(BTHS_EV_PIN_REQUEST)->id, id);
    EXPECT_EQ(bths_PinReply(g_handle, id, r.reject, r.pin, static_cast<uint32_t>(strlen(r.pin))), 1u);
    ASSERT_TRUE(Wait(BTHS_EV_BOND_COMPLETE));
    EXPECT_EQ(Find(BTHS_EV_BOND_COMPLETE)->status, r.status) << r.pin << " reject " << int{r.reject};
  }
  EXPECT_EQ(bths_TestBonds(), (std::vector<uint64_t>{kHeadset, kHandsFree}));
  EXPECT_EQ(bths_Bond(g_handle, 0x7777, BTHS_BOND_MODE), 0u) << "an unknown device";
  EXPECT_EQ(bths_Bond(g_handle, headset, 2), 0u) << "another mode";
  bths_TestFailNext(BTHS_OP_BOND);
  EXPECT_EQ(bths_Bond(g_handle, headset, BTHS_BOND_MODE), 0u);
}

TEST_F(HostStackTest, UnbondsAndReportsThePairedList) {
  Start();
  const uint16_t headset = Bond(kHeadset);
  Bond(kSerial);
  g_events.clear();
  ASSERT_EQ(bths_PairedListRequest(g_handle), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_PAIRED_LIST));
  EXPECT_EQ(g_events.back().list, (std::vector<uint64_t>{kHeadset, kSerial}));

  ASSERT_EQ(bths_Unbond(g_handle, headset), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_UNBOND_COMPLETE));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_EQ(bths_TestBonds(), (std::vector<uint64_t>{kSerial}));
  ASSERT_EQ(bths_Unbond(g_handle, headset), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_UNBOND_COMPLETE));
  EXPECT_EQ(g_events.back().status, BTHS_STATUS_FAILED) << "no bond left to delete";
  ASSERT_EQ(bths_UnbondAll(g_handle), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_UNBOND_ALL_COMPLETE));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_TRUE(bths_TestBonds().empty());
  EXPECT_EQ(bths_TestStoreWrites(), 4u) << "every bond change is written";
}

TEST_F(HostStackTest, BondsSurviveARestartThroughTheStore) {
  Start();
  const uint16_t headset = Bond(kHeadset);
  const uint16_t serial = Bond(kSerial);
  ASSERT_FALSE(btd::BtStoreImage().empty());
  EXPECT_LE(btd::BtStoreImage().size(), BTHS_STORE_MAX);

  tk::MachineReset();
  bths_TestRestart();
  Boot();
  Start();
  ASSERT_EQ(bths_PairedListRequest(g_handle), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_PAIRED_LIST));
  EXPECT_EQ(g_events.back().list, (std::vector<uint64_t>{kHeadset, kSerial}));
  // The ids are kept, and a bonded device is reached without an inquiry.
  BthsAg* ag = nullptr;
  ASSERT_EQ(bths_AgCreate(g_handle, Profile, &ag), 0u);
  EXPECT_EQ(bths_AgConnect(ag, headset), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_CONNECTED));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_NE(serial, headset);
}

TEST(HostStackCodec, BondStoreDecodesWholeOrNotAtAll) {
  // 42 53 01 01 + one bond of 00:1B:DC:0F:10:20, id 1, kind 1, name "HS".
  const std::vector<uint8_t> good = {0x42, 0x53, 0x01, 0x01, 0x00, 0x1B, 0xDC, 0x0F, 0x10, 0x20,
                                     0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x48, 0x53};
  BthsStoredBond bonds[BTHS_MAX_BONDS];
  uint32_t count = 0;
  ASSERT_TRUE(bths_StoreDecode(good.data(), static_cast<uint32_t>(good.size()), bonds, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(bonds[0].address, kHeadset);
  EXPECT_STREQ(bonds[0].name, "HS");
  uint8_t again[BTHS_STORE_IMAGE_MAX];
  EXPECT_EQ(std::vector<uint8_t>(again, again + bths_StoreEncode(bonds, 1, again)), good);
  struct Row {
    size_t at;
    uint8_t value;
  };
  // Magic, version, a count above 6 or above the entries, id 0, a name
  // longer than 32 or than the image, a byte left over.
  const Row spoiled[] = {{0, 0x43}, {2, 2}, {3, 7}, {3, 2}, {11, 0}, {16, 33}, {16, 3}, {16, 1}};
  for (const Row& r : spoiled) {
    std::vector<uint8_t> bad = good;
    bad[r.at] = r.value;
    EXPECT_FALSE(bths_StoreDecode(bad.data(), static_cast<uint32_t>(bad.size()), bonds, &count)) << r.at;
    EXPECT_EQ(count, 0u);
  }
  for (uint32_t n = 0; n < good.size(); n++) EXPECT_FALSE(bths_StoreDecode(good.data(), n, bonds, &count)) << n;
  // Two entries of one address are refused.
  BthsStoredBond twice[2] = {bonds[0], bonds[0]};
  twice[1].id = 2;
  const uint32_t n = bths_StoreEncode(twice, 2, again);
  EXPECT_FALSE(bths_StoreDecode(again, n, bonds, &count));
}

TEST_F(HostStackTest, AudioGatewayConnectsOpensAudioAndEndsOnLinkLoss) {
  Start();
  const uint16_t id = Bond(kHeadset);
  BthsAg* ag = nullptr;
  ASSERT_EQ(bths_AgCreate(g_handle, Profile, &ag), 0u);
  g_events.clear();
  ASSERT_EQ(bths_AgConnect(ag, id), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_CONNECTED));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_EQ(g_events.back().context, ag);

  const BthsSyncParameters sync{8000, 8000, 0xFFFF, 0x0060, 0xFF, 0, 0xFFFF};
  ASSERT_EQ(bths_AgAudioOpen(ag, &sync), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_AUDIO_OPENED));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_TRUE(bths_AirAudioOpen(kHeadset));
  EXPECT_EQ(bths_TestLastSyncParameters().voiceSetting, 0x0060);

  bths_AirCloseAudio(kHeadset);
  ASSERT_TRUE(Wait(BTHS_EV_AG_AUDIO_CLOSED));
  EXPECT_EQ(g_events.back().status, BTHS_STATUS_AUDIO_CLOSED);
  EXPECT_FALSE(bths_AirAudioOpen(kHeadset));

  ASSERT_EQ(bths_AgAudioOpen(ag, &sync), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_AUDIO_OPENED));
  g_events.clear();
  bths_AirDropLink(kHeadset);
  ASSERT_TRUE(Wait(BTHS_EV_AG_CLOSED));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].event, BTHS_EV_AG_AUDIO_CLOSED);
  EXPECT_EQ(g_events[0].status, BTHS_STATUS_LINK_LOST);
  EXPECT_EQ(g_events[1].status, BTHS_STATUS_LINK_LOST);
  EXPECT_FALSE(bths_AirLinked(kHeadset));
  EXPECT_EQ(bths_AgRelease(ag), 0u);
  EXPECT_EQ(bths_AgRelease(ag), 1u) << "released already";
}

TEST_F(HostStackTest, GatewayRefusalsAndAbort) {
  Start();
  const uint16_t headset = Bond(kHeadset);
  const uint16_t serial = Bond(kSerial);
  BthsAg* ag = nullptr;
  ASSERT_EQ(bths_AgCreate(g_handle, Profile, &ag), 0u);
  g_events.clear();
  ASSERT_EQ(bths_AgConnect(ag, serial), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_CONNECTED));
  EXPECT_EQ(g_events.back().status, BTHS_STATUS_REFUSED) << "a device without the headset service";

  ASSERT_EQ(bths_AgConnect(ag, headset), 1u);
  bths_AirDropLink(kHeadset);
  ASSERT_TRUE(Wait(BTHS_EV_AG_ABORT));
  ASSERT_EQ(bths_AgDisconnect(ag), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_AG_CLOSED));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_EQ(Find(BTHS_EV_AG_CONNECTED, 1), nullptr) << "the aborted connect reports nothing more";
}

TEST_F(HostStackTest, SerialPortCarries128BytesEachWay) {
  Start();
  const uint16_t id = Bond(kSerial);
  BthsSpp* spp = nullptr;
  ASSERT_EQ(bths_SppCreate(g_handle, "VeskComPort", 3, Profile, &spp), 0u);
  g_events.clear();
  ASSERT_EQ(bths_SppConnect(spp, id), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_CONNECTED));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].event, BTHS_EV_SPP_CONNECT_RECORD);
  EXPECT_EQ(g_events[0].address, kSerial);
  EXPECT_EQ(g_events[1].status, 0u);
  ASSERT_EQ(bths_SppReceive(spp, g_rx, sizeof g_rx), 1u);

  std::vector<uint8_t> in(128), out(128);
  for (int i = 0; i < 128; i++) {
    in[i] = static_cast<uint8_t>(i * 3 + 1);
    out[i] = static_cast<uint8_t>(255 - i);
  }
  bths_AirSerialSend(kSerial, in);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_RECEIVED));
  EXPECT_EQ(g_events.back().data, in);
  EXPECT_EQ(g_events.back().status, 0u);
  ASSERT_EQ(bths_SppSend(spp, out.data(), 128), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_SENT));
  EXPECT_EQ(g_events.back().status, 0u);
  EXPECT_EQ(bths_AirSerialReceived(kSerial), out);

  // Bytes arriving while no buffer is armed wait for the next one.
  g_rearm = false;
  bths_AirSerialSend(kSerial, {1, 2, 3});
  ASSERT_TRUE(Wait(BTHS_EV_SPP_RECEIVED));
  bths_AirSerialSend(kSerial, {4, 5});
  tk::RunFor(100);
  const size_t n = g_events.size();
  ASSERT_EQ(bths_SppReceive(spp, g_rx, sizeof g_rx), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_RECEIVED));
  EXPECT_EQ(g_events.back().data, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(g_events.size(), n + 1);

  ASSERT_EQ(bths_SppDisconnect(spp), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_CLOSED));
  EXPECT_EQ(g_events.back().status, 0u);
  ASSERT_EQ(bths_SppSend(spp, out.data(), 4), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_SENT));
  EXPECT_NE(g_events.back().status, 0u) << "nothing to send on";
  EXPECT_EQ(bths_SppRelease(spp), 0u);
}

TEST_F(HostStackTest, SerialPortEndsOnRemoteCloseAndLinkLoss) {
  Start();
  const uint16_t id = Bond(kSerial);
  BthsSpp* spp = nullptr;
  ASSERT_EQ(bths_SppCreate(g_handle, "VeskComPort", 3, Profile, &spp), 0u);
  for (const bool remote_close : {true, false}) {
    ASSERT_EQ(bths_SppConnect(spp, id), 1u);
    ASSERT_TRUE(Wait(BTHS_EV_SPP_CONNECTED));
    g_events.clear();
    if (remote_close) {
      bths_AirCloseSerial(kSerial);
      ASSERT_TRUE(Wait(BTHS_EV_SPP_PORT_CLOSED));
    } else {
      bths_AirDropLink(kSerial);
      ASSERT_TRUE(Wait(BTHS_EV_SPP_CLOSED));
      EXPECT_EQ(g_events.back().status, BTHS_STATUS_LINK_LOST);
    }
  }
  const uint16_t headset = Bond(kHeadset);
  g_events.clear();
  ASSERT_EQ(bths_SppConnect(spp, headset), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_SPP_CONNECTED));
  EXPECT_EQ(g_events.back().status, BTHS_STATUS_NO_SERVICE);
}

TEST_F(HostStackTest, ServiceSearchListsTheRemoteServices) {
  Start();
  struct Row {
    uint64_t address;
    uint32_t status;
    std::vector<uint64_t> kinds;
  };
  const Row rows[] = {
      {kHeadset, 0, {BTHS_SERVICE_AUDIO_GATEWAY}},
      {kSerial, 0, {BTHS_SERVICE_SERIAL_PORT}},
      {kFar, BTHS_STATUS_NO_ANSWER, {}},
  };
  bths_AirSetInRange(kFar, true);
  std::vector<uint16_t> ids;
  for (const Row& r : rows) ids.push_back(Discover(r.address));
  bths_AirSetInRange(kFar, false);
  BthsSdap* sdap = nullptr;
  ASSERT_EQ(bths_SdapCreate(g_handle, Profile, &sdap), 0u);
  for (size_t i = 0; i < 3; i++) {
    g_events.clear();
    ASSERT_EQ(bths_SdapSearch(sdap, ids[i], 6, 0, 17), 1u);
    EXPECT_EQ(bths_SdapSearch(sdap, ids[i], 6, 0, 17), 0u) << "one search at a time";
    ASSERT_TRUE(Wait(BTHS_EV_SEARCH_COMPLETE));
    EXPECT_EQ(g_events.back().status, rows[i].status) << i;
    EXPECT_EQ(g_events.back().list, rows[i].kinds) << i;
  }
  EXPECT_EQ(bths_SdapRelease(sdap), 0u);
}

TEST_F(HostStackTest, EveryStepEndsWithinTheOperationLimit) {
  Start();
  const uint16_t headset = Bond(kHeadset);
  const uint16_t serial = Bond(kSerial);
  BthsAg* ag = nullptr;
  BthsSpp* spp = nullptr;
  BthsSdap* sdap = nullptr;
  ASSERT_EQ(bths_AgCreate(g_handle, Profile, &ag), 0u);
  ASSERT_EQ(bths_SppCreate(g_handle, "VeskComPort", 3, Profile, &spp), 0u);
  ASSERT_EQ(bths_SdapCreate(g_handle, Profile, &sdap), 0u);
  for (uint32_t s = 0; s < BTHS_STEP_COUNT; s++) {
    bths_AirDelay(kHeadset, static_cast<BthsStep>(s), 60000);
    bths_AirDelay(kSerial, static_cast<BthsStep>(s), 60000);
  }
  struct Row {
    const char* what;
    uint32_t (*start)(uint16_t, uint16_t, BthsAg*, BthsSpp*, BthsSdap*);
    uint32_t event;
  };
  const Row rows[] = {
      {"bond", [](uint16_t h, uint16_t, BthsAg*, BthsSpp*, BthsSdap*) { return bths_Bond(g_handle, h, 3); },
       BTHS_EV_BOND_COMPLETE},
      {"gateway", [](uint16_t h, uint16_t, BthsAg* a, BthsSpp*, BthsSdap*) { return bths_AgConnect(a, h); },
       BTHS_EV_AG_CONNECTED},
      {"serial port", [](uint16_t, uint16_t s, BthsAg*, BthsSpp* p, BthsSdap*) { return bths_SppConnect(p, s); },
       BTHS_EV_SPP_CONNECTED},
      {"search", [](uint16_t h, uint16_t, BthsAg*, BthsSpp*, BthsSdap* d) { return bths_SdapSearch(d, h, 6, 0, 17); },
       BTHS_EV_SEARCH_COMPLETE},
  };
  for (const Row& r : rows) {
    g_events.clear();
    const uint64_t t0 = NowMs();
    ASSERT_EQ(r.start(headset, serial, ag, spp, sdap), 1u) << r.what;
    ASSERT_TRUE(Wait(r.event, 31000)) << r.what;
    EXPECT_EQ(Find(r.event)->status, BTHS_STATUS_NO_ANSWER) << r.what;
    EXPECT_LE(Find(r.event)->ms - t0, 30010u) << r.what;
  }
  // A PIN request nobody answers ends the bonding at the limit too.
  g_events.clear();
  const uint16_t kit = Discover(kHandsFree);
  ASSERT_EQ(bths_Bond(g_handle, kit, 3), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_PIN_REQUEST));
  const uint64_t asked = NowMs();
  ASSERT_TRUE(Wait(BTHS_EV_BOND_COMPLETE, 31000));
  EXPECT_EQ(g_events.back().status, BTHS_STATUS_NO_ANSWER);
  EXPECT_LE(g_events.back().ms - asked, 30010u);
}

TEST_F(HostStackTest, PairingTheRemoteNeverAnswersIsLeftToTheCaller) {
  Start();
  const uint16_t id = Discover(kHeadset);
  bths_AirNeverAnswerPairing(kHeadset, true);
  g_events.clear();
  ASSERT_EQ(bths_Bond(g_handle, id, 3), 1u);
  tk::RunFor(120000);
  EXPECT_TRUE(g_events.empty());
  // The caller gives up and tries again once the remote answers.
  bths_AirNeverAnswerPairing(kHeadset, false);
  ASSERT_EQ(bths_Bond(g_handle, id, 3), 1u);
  ASSERT_TRUE(Wait(BTHS_EV_BOND_COMPLETE));
  EXPECT_EQ(g_events.back().status, 0u);
}

TEST_F(HostStackTest, RaisesLoggedEventsOnRequest) {
  Start();
  for (const uint32_t event : {BTHS_EV_LINK_INFO, BTHS_EV_ACCESS_INFO, BTHS_EV_REMOTE_NAME}) {
    bths_TestRaise(event, 5);
    ASSERT_TRUE(Wait(event));
    EXPECT_EQ(g_events.back().status, 5u);
    EXPECT_EQ(g_events.back().context, g_handle);
  }
  for (uint32_t mode = 0; mode < 3; mode++) EXPECT_EQ(bths_SetAccessMode(g_handle, mode, 1, 1), 0);
  EXPECT_EQ(bths_TestAccessModes(), 7u);
  EXPECT_NE(bths_SetAccessMode(g_handle, 3, 1, 1), 0);
  EXPECT_EQ(bths_TestPendingJobs(), 0u);
}

}  // namespace
