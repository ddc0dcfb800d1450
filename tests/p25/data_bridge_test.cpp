// The packet data bridge on a booted radio in the alternate CP state: its
// codeplug configuration, the endpoint it registers on open, datagrams built
// from send messages and device input, the PERS reports, and received
// datagrams written to a buffer pipe through the attached buffer.
#include <cstring>
#include <optional>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "drivers/buffer_pipe.h"
#include "location/datalink/link_manager.h"
#include "location/loc_data_link.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/data_bridge.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"
#include "tests/cp/data_request_message.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/location/link_request_recorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kSap = 16;
constexpr uint32_t kDest = 0x00ABCDEF;
constexpr uint8_t kPort = 0x2A;
constexpr uint16_t kBufferWords = 64;

uint16_t g_buffer[kBufferWords];

template <typename T>
struct Msg {
  TaskMessage head;
  T body;
};

Bytes Counting(size_t n, uint8_t first) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

class DataBridgeTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    std::memset(g_buffer, 0, sizeof g_buffer);
    loc_LinkRequestRecorderSet(true);  // the test confirms each datagram
    OnCp([] {
      pd_BridgeTestPowerUp();
      pd_ServiceReset();
      cp_SharedStateModify()->NetworkType = 0;
    });
    cp_CpStateSet(3);
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnCp([] { pd_BridgeTestReset(); });
    loc_LinkRequestRecorderSet(false);
    if (pipe_[0] != nullptr) {
      io_DevClose(&pipe_[0]);
      io_DevClose(&pipe_[1]);
    }
    SeqToneFixture::TearDown();
  }

  // The codeplug with the bridge's rows, configured.
  void Configure(uint32_t selection = 1) {
    Plug({{{0x10928, 0}, selection}, {{0x10929, 0}, kSap}, {{0x1092A, 0}, kDest}});
    OnCp([] { pd_BridgeConfigure(); });
  }
  template <typename T>
  static void Post(uint16_t id, const T& body) {
    Msg<T> m{{sizeof(Msg<T>), id, MSG_KIND_PLAIN}, body};
    sys_SendCopy(TASK_CP, &m.head);
    tk::RunFor(5);
  }
  static void Open(uint8_t on) { Post<uint8_t>(0x1816, on); }
  // Attaches g_buffer (words) and the far end of a pipe pair as the device.
  void Attach(uint16_t words = kBufferWords, bool buffer = true) {
    if (pipe_[0] == nullptr) {
      ASSERT_EQ(io_OpenBufferDevice(&pipe_[0], 3), 0u);
      ASSERT_EQ(io_OpenBufferDevice(&pipe_[1], 4), 0u);
      io_DevLink(pipe_, 2);
    }
    alignas(TaskMessage) uint8_t m[CP_MODEM_ATTACH_BYTES];
    const uint32_t handle = cp_ModemAttachHandleOpen(buffer ? g_buffer : nullptr, words, pipe_[1]);
    cp_ModemAttachPut(m, 0x1817, {buffer ? handle : 0, words, handle});
    sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m));
    tk::RunFor(5);
  }
  // A send message of the given octets, through request slot `port`.
  static void Send(const Bytes& octets, uint8_t port = kPort) {
    DataRequestFields f{};
    f.request_word = static_cast<uint32_t>(port) << 24;
    f.octets = octets;
    std::vector<uint64_t> storage;
    sys_SendCopy(TASK_CP, tk_DataRequest(&storage, f));
    tk::RunFor(5);
  }
  void DeviceInput(const Bytes& bytes) {
    ASSERT_EQ(io_DevWrite(pipe_[0], bytes.data(), static_cast<uint16_t>(bytes.size())), bytes.size());
  }
  Bytes DeviceOutput() {
    Bytes out(io_DevGetRxCount(pipe_[0]));
    if (!out.empty()) out.resize(io_DevRead(pipe_[0], out.data(), static_cast<uint16_t>(out.size())));
    return out;
  }
  uint16_t DeviceWaiting() { return io_DevGetRxCount(pipe_[1]); }
  // The octets of the outstanding datagram, read without moving its position.
  static Bytes Sending() {
    Bytes out;
    OnCpStatic([&] {
      auto* d = const_cast<ByteStream*>(pd_BridgeView().sending);
      if (d == nullptr) return;
      out.resize(sys_StreamAvailable(d));
      (void)sys_StreamPeekBytesAt(d, d->readPos, out.data(), static_cast<uint32_t>(out.size()));
    });
    return out;
  }
  // The data service's confirmation of the outstanding datagram.
  static void Confirm(uint32_t status = 0) {
    OnCpStatic([=] { pd_ServiceConfirm(kSap, 0, const_cast<ByteStream*>(pd_BridgeView().sending), status); });
    tk::RunFor(5);
  }
  static void OnCpStatic(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static PdBridgeView View() {
    PdBridgeView v{};
    OnCpStatic([&] { v = pd_BridgeView(); });
    return v;
  }
  static Bytes Word(uint32_t v) { return {static_cast<uint8_t>(v), 0, 0, 0}; }  // host order, small values

  IoDevice* pipe_[2] = {};
};

// ---- Configuration -------------------------------------------------------------------------------

TEST_F(DataBridgeTest, ConfigureTakesTheCodeplugsDeliveryModeSapAndDestination) {
  struct Case {
    uint32_t selection;
    uint32_t mode;
  };
  for (const Case c : {Case{0, PD_BRIDGE_MODE_UNCONFIRMED}, Case{1, PD_BRIDGE_MODE_CONFIRMED}}) {
    Configure(c.selection);
    const PdBridgeView v = View();
    EXPECT_EQ(v.mode, c.mode) << c.selection;
    EXPECT_EQ(v.sap, kSap);
    EXPECT_EQ(v.dest_llid, kDest);
  }
  // The location service's setters overwrite them; a configure clears active.
  Open(1);
  OnCp([] {
    pd_BridgeSetDestination(0x123456);
    pd_BridgeSetMode(0);
    pd_BridgeSetSap(20);
  });
  PdBridgeView v = View();
  EXPECT_EQ((std::vector<uint32_t>{v.active, v.sap, v.mode, v.dest_llid}), (std::vector<uint32_t>{1, 20, 0, 0x123456}));
  OnCp([] { pd_BridgeConfigure(); });
  v = View();
  EXPECT_EQ((std::vector<uint32_t>{v.active, v.sap, v.mode, v.dest_llid}),
            (std::vector<uint32_t>{0, kSap, PD_BRIDGE_MODE_CONFIRMED, kDest}));
}

// A closed instance 1 and a delivery selection other than 0 or 1 stop the radio.
class DataBridgeFatalTest : public DataBridgeTest, public ::testing::WithParamInterface<std::optional<uint32_t>> {};

TEST_P(DataBridgeFatalTest, ConfigureStops) {
  if (GetParam().has_value()) {
    Plug({{{0x10928, 0}, *GetParam()}});
    EXPECT_FATAL(OnCp([] { pd_BridgeConfigure(); }), 0x10928, *GetParam());
  } else {
    ASSERT_FALSE(db_IsInstanceOpen(1));
    EXPECT_FATAL(OnCp([] { pd_BridgeConfigure(); }), 1, 0x10928);
  }
}
INSTANTIATE_TEST_SUITE_P(Codeplug, DataBridgeFatalTest,
                         ::testing::Values(std::nullopt, std::optional<uint32_t>{2}, std::optional<uint32_t>{0xFFFF}),
                         [](const ::testing::TestParamInfo<std::optional<uint32_t>>& info) {
                           return info.param ? "Value" + std::to_string(*info.param) : std::string("NoInstance");
                         });

// ---- Open and close --------------------------------------------------------------------------------

TEST_F(DataBridgeTest, OpenRegistersTheEndpointOnCpAndCloseRemovesIt) {
  Configure();
  Open(1);
  const DataServiceEntry* e = pd_ServiceEntryGet(kSap, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->task, static_cast<uint32_t>(TASK_CP));
  EXPECT_EQ(e->confirm, &pd_BridgeConfirm);
  EXPECT_EQ(e->receive, &pd_BridgeReceive);
  EXPECT_EQ(View().active, 1u);
  EXPECT_EQ(View().registered, 1u);
  EXPECT_EQ(Count(0x0C4D), 1u);
  EXPECT_EQ(Count(0x0C4E), 0u);
  // Opened again: its own registration is replaced, not refused.
  Open(1);
  EXPECT_EQ(View().registered, 1u);
  EXPECT_EQ(Count(0x0C4D), 2u);

  Open(0);
  Open(0);  // already closed: nothing
  EXPECT_EQ(pd_ServiceEntryGet(kSap, 0), nullptr);
  EXPECT_EQ(View().active, 0u);
  EXPECT_EQ(View().registered, 0u);
  EXPECT_EQ(Count(0x0C4E), 1u);
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_REGISTER), 0u);
}

// A SAP set anew while open: the datagrams still go out for the pair the
// bridge holds (their confirmations come back to it), the close removes that
// pair, and the next open registers the new SAP.
TEST_F(DataBridgeTest, SapSetWhileOpenTakesEffectAtTheNextOpen) {
  Configure();
  Attach();
  Open(1);
  OnCp([] { pd_BridgeSetSap(kSap + 1); });
  Send({1});
  EXPECT_EQ(loc_LinkRequestRecorder()->sap, kSap);
  Confirm();
  EXPECT_EQ(Body(0x0C09), Word(kPort));
  Open(0);
  EXPECT_EQ(pd_ServiceEntryGet(kSap, 0), nullptr);
  Open(1);
  EXPECT_EQ(pd_ServiceEntryGet(kSap, 0), nullptr);
  const DataServiceEntry* e = pd_ServiceEntryGet(kSap + 1, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->confirm, &pd_BridgeConfirm);
}

void OtherConfirm(ByteStream*, uint32_t) {}
void OtherReceive(ByteStream*, uint32_t, uint32_t, uint32_t) {}

// The codeplug's SAP held by another service (SNDCP registers SAP 0, the
// factory rows' SAP, for user data): the bridge's open and close leave that
// registration as it was, and the bridge, without an endpoint of its own,
// refuses every send as when closed instead of sending for the other's pair.
TEST_F(DataBridgeTest, AnotherServicesEndpointOnTheSapStaysRegistered) {
  Configure();
  Attach();
  OnCp([] { ASSERT_EQ(pd_ServiceRegister(kSap, 0, TASK_PERS, OtherConfirm, OtherReceive), 1u); });
  const auto held_by_other = [] {
    const DataServiceEntry* e = pd_ServiceEntryGet(kSap, 0);
    return e != nullptr && e->task == TASK_PERS && e->confirm == &OtherConfirm && e->receive == &OtherReceive;
  };
  for (int round = 0; round < 2; ++round) {
    Open(1);
    EXPECT_TRUE(held_by_other()) << round;
    EXPECT_EQ(View().active, 1u);
    EXPECT_EQ(View().registered, 0u);
    EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_REGISTER), round + 1u);
    Send({1, 2}, 0x31);
    EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
    EXPECT_EQ(Body(0x0C0A), (Bytes{0x31, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Count(0x0C0B), 0u);
    EXPECT_EQ(Count(0x0C24), round + 1u);
    Open(0);
    EXPECT_TRUE(held_by_other()) << round;
  }
  // Once the other service lets the pair go, the next open takes it.
  OnCp([] { pd_ServiceUnregister(kSap, 0); });
  Open(1);
  EXPECT_EQ(View().registered, 1u);
  Send({3});
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 1u);
}

TEST_F(DataBridgeTest, RefusedRegistrationIsLoggedAndTheBridgeStillOpens) {
  Configure();
  OnCp([] {
    for (uint32_t sap = 100; sap < 100 + PD_SERVICE_ENTRIES; ++sap)
      ASSERT_EQ(pd_ServiceRegister(sap, 0, TASK_CP, nullptr, nullptr), 1u);
  });
  Open(1);
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_REGISTER), 1u);
  EXPECT_EQ(View().active, 1u);
  EXPECT_EQ(Count(0x0C4D), 1u);
  // With no endpoint a send is refused as when closed.
  Send({1});
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
  EXPECT_EQ(Body(0x0C0A), (Bytes{kPort, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Send ------------------------------------------------------------------------------------------

TEST_F(DataBridgeTest, SendJoinsTheMessageOctetsAndTheDeviceInputInOneDatagram) {
  Configure();
  Attach();
  Open(1);
  DeviceInput(Counting(10, 0xA0));
  Send({1, 2, 3, 4, 5});
  const LocLinkRequestRecord f = *loc_LinkRequestRecorder();
  EXPECT_EQ(f.calls, 1u);
  EXPECT_EQ((std::vector<uint32_t>{f.sap, f.mfid, f.mode, f.dest_llid, f.key_ref, f.preamble}),
            (std::vector<uint32_t>{kSap, 0, PD_BRIDGE_MODE_CONFIRMED, kDest, 0, 0}));
  EXPECT_EQ(f.datagram, View().sending);
  Bytes want = {1, 2, 3, 4, 5};
  const Bytes device = Counting(10, 0xA0);
  want.insert(want.end(), device.begin(), device.end());
  EXPECT_EQ(Sending(), want);
  EXPECT_EQ(DeviceWaiting(), 0u);
  EXPECT_EQ(Body(0x0C0B), Word(kPort)) << "a 12-byte message: the port byte as a u32";
  EXPECT_EQ(Count(0x0C24), 0u);
}

// Refused sends: while closed (as built), and while a datagram is
// outstanding (a second one would have replaced and leaked the first).
TEST_F(DataBridgeTest, SendWhileClosedOrOutstandingIsRefusedAndSendsNothing) {
  Configure();
  Attach();
  Send({9}, 0x31);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
  EXPECT_EQ(Body(0x0C0A), (Bytes{0x31, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Count(0x0C24), 1u);

  Open(1);
  Send({1, 2});
  const ByteStream* first = View().sending;
  ASSERT_NE(first, nullptr);
  Send({3, 4}, 0x32);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  EXPECT_EQ(View().sending, first);
  EXPECT_EQ(Sending(), (Bytes{1, 2}));
  EXPECT_EQ(Body(0x0C0A), (Bytes{0x32, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Count(0x0C24), 2u);
  // The outstanding datagram's confirmation still ends the send as its own.
  Confirm();
  EXPECT_EQ(Body(0x0C09), Word(kPort));
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_DATAGRAM), 0u);
}

// ---- Confirmation ----------------------------------------------------------------------------------

TEST_F(DataBridgeTest, ConfirmationSendsWhatTheDeviceGatheredThenReportsTheEnd) {
  Configure();
  Attach();
  Open(1);
  Send({1, 2, 3});
  DeviceInput({7, 8, 9, 10});
  Confirm(0);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 2u);
  EXPECT_EQ(Sending(), (Bytes{7, 8, 9, 10}));
  EXPECT_EQ(Count(0x0C09), 0u);
  EXPECT_EQ(Count(0x0C0B), 1u) << "one per send message";

  // Device empty: the end.
  Confirm(0);
  EXPECT_EQ(View().sending, nullptr);
  EXPECT_EQ(Body(0x0C09), Word(kPort));
  EXPECT_EQ(Count(0x0C24), 1u);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 2u);
}

// A datagram the link could not deliver (closed 1, refused 2, or any other
// failure) ends the send as not served (0x0C08 with 0x100), never as done,
// and what the device gathered meanwhile is not sent after it.
TEST_F(DataBridgeTest, FailedDeliveryEndsTheSendAsNotServed) {
  Configure();
  Attach();
  Open(1);
  Send({1, 2, 3});
  DeviceInput({7, 8});
  Confirm(2);
  EXPECT_EQ(View().sending, nullptr);
  EXPECT_EQ(Count(0x0C09), 0u);
  EXPECT_EQ(Body(0x0C08), (Bytes{kPort, 0, 0, 0, 0x00, 0x01, 0, 0}));
  EXPECT_EQ(Count(0x0C24), 1u);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  EXPECT_EQ(DeviceWaiting(), 0u);
}

// A request in block form (a session slot's text) is a whole frame: its
// datagram is its octets alone, and what waits in the device (the serial
// command port's next command) stays there through the send and its
// confirmation, which ends the send (0x0C09) without a second datagram.
// (Without the block flag the device's octets join:
// SendJoinsTheMessageOctetsAndTheDeviceInputInOneDatagram.)
TEST_F(DataBridgeTest, ABlockFormRequestSendsItsOctetsAloneAndLeavesTheDevice) {
  Configure();
  Attach();
  Open(1);
  DeviceInput({0x64, 0x30});
  DataRequestFields f{};
  f.request_word = static_cast<uint32_t>(kPort) << 24;
  f.octets = {0x31, 0x32, 0x33};
  f.block_word = static_cast<uint16_t>(0x2000 | f.octets.size() << 1);
  std::vector<uint64_t> storage;
  sys_SendCopy(TASK_CP, tk_DataRequest(&storage, f));
  tk::RunFor(5);
  EXPECT_EQ(Sending(), (Bytes{0x31, 0x32, 0x33}));
  EXPECT_EQ(DeviceWaiting(), 2u);
  Confirm();
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  EXPECT_EQ(Count(0x0C09), 1u);
  EXPECT_EQ(Count(0x0C24), 1u);
  EXPECT_EQ(DeviceWaiting(), 2u) << "not discarded";
}

// Configured again while a datagram is outstanding (inactive): its
// confirmation ends the send and discards what the device gathered.
TEST_F(DataBridgeTest, ConfirmationWhileInactiveDiscardsTheDeviceInput) {
  Configure();
  Attach();
  Open(1);
  Send({1});
  OnCp([] { pd_BridgeConfigure(); });
  DeviceInput({5, 6, 7});
  Confirm();
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  EXPECT_EQ(DeviceWaiting(), 0u);
  EXPECT_EQ(Count(0x0C09), 1u);
  EXPECT_EQ(Count(0x0C24), 1u);
}

// A close unregisters the endpoint, so the outstanding datagram's
// confirmation cannot come back: kept, it would refuse every later send.
TEST_F(DataBridgeTest, CloseForgetsTheOutstandingDatagram) {
  Configure();
  Attach();
  Open(1);
  Send({1});
  ByteStream* first = loc_LinkRequestRecorder()->datagram;
  Open(0);
  EXPECT_EQ(View().sending, nullptr);
  Open(1);
  Send({2});
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 2u);
  EXPECT_EQ(Sending(), (Bytes{2}));
  // Its confirmation coming late anyway is logged and not taken as the new one's.
  OnCp([first] {
    pd_BridgeConfirm(first, 0);
    sys_StreamFree(first);
  });
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_DATAGRAM), 1u);
  EXPECT_EQ(Sending(), (Bytes{2}));
  EXPECT_EQ(Count(0x0C09), 0u);
}

// ---- Withdrawal ------------------------------------------------------------------------------------

// A session slot's cancel withdraws the send's datagram while it still
// waits for the link (here queued at the link manager for the grant): the
// datagram is taken back and freed, the send ends withdrawn (0x0C0E to its
// port, event 0x0C24), nothing reaches the data service, and the next send
// is taken. Another port's withdrawal leaves it alone.
TEST_F(DataBridgeTest, WithdrawTakesBackADatagramWaitingForTheLink) {
  static const LinkClientApi kQuiet = {
      [](const DataClientOps*, uint8_t* slot) -> uint8_t {
        *slot = 0;
        return 1;
      },
      [](uint8_t) {}, [](const DataAttachRequest*) {}, [](const DataReleaseRequest*) {},
      [](const DataHoldRequest*) {}};
  loc_LinkRequestRecorderSet(false);
  loc_LinkClientApiTestSet(&kQuiet);
  RunOnTask(TASK_PERS, [] {
    ChannelContext* c = trk_ChannelContextTestEdit();
    c->contextLoaded = 1;
    c->p25Digital = 1;
    c->networkType = 0;
  });
  OnCp([] { loc_LinkTestReset(); });
  loc_LinkEnable();
  tk::RunFor(5);
  Configure();
  Attach();
  Open(1);
  Send({1, 2, 3});
  ASSERT_NE(View().sending, nullptr);
  EXPECT_EQ(loc_LinkView().queued, 1u) << "waiting for the grant";
  OnCp([] { pd_BridgeWithdraw(kPort + 1); });
  tk::RunFor(5);
  EXPECT_NE(View().sending, nullptr) << "another port's";
  EXPECT_EQ(Count(0x0C0E), 0u);
  pd_BridgeWithdrawPost(kPort);
  tk::RunFor(5);
  EXPECT_EQ(View().sending, nullptr);
  EXPECT_EQ(loc_LinkView().queued, 0u);
  EXPECT_EQ(Body(0x0C0E), Word(kPort));
  EXPECT_EQ(Count(0x0C24), 1u);
  EXPECT_EQ(Count(0x0C09) + Count(0x0C08), 0u);
  Send({4}, 0x33);
  EXPECT_EQ(Body(0x0C0B), Word(0x33)) << "the next send is taken";
  EXPECT_EQ(loc_LinkView().queued, 1u);
  OnCp([] { loc_LinkClose(); });  // confirms it (1): the bridge frees it
  tk::RunFor(5);
  loc_LinkClientApiTestSet(nullptr);
}

// A datagram the link already took cannot be withdrawn: the withdrawal
// (looked at twice) changes nothing, and the send ends with its own
// confirmation, delivered (0x0C09), never as withdrawn.
TEST_F(DataBridgeTest, WithdrawTooLateLeavesTheSendToItsEnd) {
  Configure();
  Attach();
  Open(1);
  Send({1, 2, 3});
  const ByteStream* sent = View().sending;
  ASSERT_NE(sent, nullptr);
  pd_BridgeWithdrawPost(kPort);
  tk::RunFor(5);
  EXPECT_EQ(View().sending, sent);
  EXPECT_EQ(Count(0x0C0E), 0u);
  EXPECT_EQ(Count(0x0C24), 0u);
  Confirm(0);
  EXPECT_EQ(Body(0x0C09), Word(kPort));
  EXPECT_EQ(Count(0x0C0E), 0u);
}

// ---- Receive ---------------------------------------------------------------------------------------

class DataBridgeReceiveTest : public DataBridgeTest {
 protected:
  // A datagram of the octets delivered to the bridge's endpoint.
  static void Deliver(const Bytes& octets) {
    OnCpStatic([&] {
      auto* data = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(octets.size()) + 1));
      std::memcpy(data, octets.data(), octets.size());
      pd_ServiceDeliver(kSap, 0, sys_StreamNewReader(data, static_cast<uint32_t>(octets.size()), 0), 0x10, kDest, 0);
    });
    tk::RunFor(5);
  }
};

// The buffer holds 128 octets: a longer datagram goes to the device chunk by
// chunk, whole and in order (read unbounded, it would run past the buffer).
TEST_F(DataBridgeReceiveTest, DatagramLongerThanTheBufferReachesTheDeviceWhole) {
  Configure();
  Attach(kBufferWords);
  Open(1);
  const Bytes octets = Counting(300, 0);
  Deliver(octets);
  EXPECT_EQ(DeviceOutput(), octets);
  EXPECT_EQ(Count(0x0C26), 1u);
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_DATAGRAM), 0u);
}

TEST_F(DataBridgeReceiveTest, DatagramIsDroppedWhenClosedOrWithoutABuffer) {
  Configure();
  Attach();
  Open(1);
  // Configured again: inactive, its endpoint still registered, so what
  // arrives is returned unread.
  OnCp([] { pd_BridgeConfigure(); });
  Deliver(Counting(20, 1));
  EXPECT_EQ(DeviceOutput(), Bytes{});
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_DATAGRAM), 0u);

  Attach(0, false);
  Open(1);
  Deliver(Counting(20, 1));
  EXPECT_EQ(DeviceOutput(), Bytes{});
  EXPECT_EQ(tk::LogCount(PD_LOG_BRIDGE_DATAGRAM), 1u);
  EXPECT_EQ(Count(0x0C26), 0u);
}

}  // namespace
