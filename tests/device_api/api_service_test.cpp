// The device API service in a booted radio on the real IP stack: the bind
// address from the codeplug, the socket steps and their stops, the datagram
// road both ways (pbufs freed, a send without a pbuf), the engine's pacing
// through BUSY_BEE, the PERS message fan-out and the 18 registrations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <pb_decode.h>

#include "core/bitfield.h"
#include "device_api.pb.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "device_api/api_response.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/radio_status.h"
#include "packet_data/net/net_socket_double.h"
#include "pers/core/pers_routing.h"
#include "tests/device_api/api_fixture.h"
#include "tests/doubles/device_api/api_service_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace api_service_test {

using apitest::ApiTest;

const ApiService& Service() { return *api_ServiceView().service; }


TEST_F(ApiTest, BoundOnAnyAddressWithoutTheCodeplug) {
  EXPECT_TRUE(api_IsServerUp());
  EXPECT_EQ(Service().socket_state, API_SOCKET_READY);
  EXPECT_EQ(api_GetServiceAddress(), 0u);
  EXPECT_EQ(api_GetServicePort(), API_SERVICE_PORT);
  EXPECT_NE(net_SocketSlot(Service().interface->id)->pcb, nullptr);
}

class ApiCodeplugTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    ResetApiService();
    tk::MachineTest::TearDown();
  }
};

TEST_F(ApiCodeplugTest, BoundOnTheCodeplugsAddress) {
  BootAsInTheField({}, {{{API_BIND_ADDRESS_FIELD, 0}, {10, 1, 2, 3}}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Service().socket_state, API_SOCKET_READY);
  EXPECT_EQ(api_GetServiceAddress(), 0x0A010203u);
  EXPECT_EQ(Service().interface->local.address[0], 10);
  EXPECT_EQ(Service().interface->local.address[3], 3);
}

// Stops of the socket steps and the start.
TEST_F(ApiTest, SocketStepsStop) {
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { api_ServiceStart(0); }), API_FATAL_STARTED, 0);
}

TEST_F(ApiTest, FailedCreateStops) {
  const NetCreatedEvent e = {NET_SOCKET_NONE, 0, 1};
  EXPECT_FATAL((api_OnSocketCreated(&e), tk::RunFor(10)), API_FATAL_CREATED, 1u << 8 | NET_SOCKET_NONE);
}

// A service started afresh on a request sink: the steps up to the bind.
struct Sink : NetSocketDouble {
  uint8_t ClientRegister(const NetClientCallbacks*) override { return 5; }
  void ClientUnregister(uint8_t) override {}
  void Create(const NetCreateRequest& r) override { creates.push_back(r); }
  void Bind(const NetAddrRequest& r) override { binds.push_back(r); }
  void Listen(uint8_t) override {}
  void Recved(const NetRecvedRequest&) override {}
  void Write(uint8_t, const uint8_t*, uint16_t) override {}
  void SendTo(const NetSendToRequest& r) override { net_PbufFree(r.pbuf); }
  void Close(uint8_t s) override { closes.push_back(s); }
  void CloseNotify(uint8_t, NetCloseDoneFn) override {}
  bool PbufAvailable(uint16_t) override { return pbufs; }
  std::vector<NetCreateRequest> creates;
  std::vector<NetAddrRequest> binds;
  std::vector<uint8_t> closes;
  bool pbufs = true;
};

class ApiSinkTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    RunOnTask(TASK_PERS, [] { ResetApiService(); });
    net_SetSocketDouble(&sink_);
    RunOnTask(TASK_PERS, [] { api_ServiceStart(0x0A010203); });
  }
  void TearDown() override {
    net_SetSocketDouble(nullptr);
    ApiTest::TearDown();
  }
  Sink sink_;
};

TEST_F(ApiSinkTest, StepsToTheBind) {
  ASSERT_EQ(sink_.creates.size(), 1u);
  EXPECT_EQ(sink_.creates[0].client, 5);
  EXPECT_EQ(sink_.creates[0].type, NET_SOCKET_UDP);
  EXPECT_EQ(Service().socket_state, API_SOCKET_REQUESTED);
  EXPECT_TRUE(api_IsServerUp()) << "up from the start, before the socket is ready";
  const NetCreatedEvent created = {7, 0, 0};
  api_OnSocketCreated(&created);
  tk::RunFor(10);
  EXPECT_EQ(Service().socket_state, API_SOCKET_BINDING);
  EXPECT_EQ(Service().interface->id, 7);
  ASSERT_EQ(sink_.binds.size(), 1u);
  EXPECT_EQ(sink_.binds[0].socket, 7);
  EXPECT_EQ(sink_.binds[0].address, 0x0A010203u);
  EXPECT_EQ(sink_.binds[0].port, API_SERVICE_PORT);
  // A second socket is closed again.
  api_OnSocketCreated(&created);
  tk::RunFor(10);
  EXPECT_EQ(sink_.closes, std::vector<uint8_t>{7});
  // A datagram in state 3 is freed and never reaches the engine.
  const uint32_t live = net_PbufLiveCount();
  NetPbuf* p = net_PbufAlloc(4);
  const NetDatagramEvent d = {7, p, apitest::kPeer, 40000};
  api_OnDatagram(&d);
  tk::RunFor(10);
  EXPECT_EQ(net_PbufLiveCount(), live);
  EXPECT_EQ(coap_InteractionList(), nullptr);
  EXPECT_EQ(api_ServiceView().datagrams_dropped, 1u);
  // The bound answer with another port stops.
  const NetBoundEvent bound = {7, 5684, 0};
  EXPECT_FATAL((api_OnSocketBound(&bound), tk::RunFor(10)), API_FATAL_BOUND, 5684);
}

TEST_F(ApiTest, GetAnsweredOverTheStack) {
  FromPeer(Get(0x100, "radio/v0"));
  tk::RunFor(20);
  const auto answers = apitest::Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].type, COAP_TYPE_ACK);
  EXPECT_EQ(answers[0].code, COAP_CODE_CONTENT);
  EXPECT_EQ(answers[0].mid, 0x100);
  EXPECT_EQ(answers[0].Option(COAP_OPTION_CONTENT_FORMAT), coapt::Bytes{42});
  pb_RadioStatus status = pb_RadioStatus_init_zero;
  pb_istream_t in = pb_istream_from_buffer(answers[0].payload.data(), answers[0].payload.size());
  ASSERT_TRUE(pb_decode(&in, &pb_RadioStatus_msg, &status));
  EXPECT_TRUE(status.has_statusFlag);
  EXPECT_FALSE(status.statusFlag);
  FromPeer(Get(0x101, "nothing"));
  tk::RunFor(20);
  EXPECT_EQ(apitest::Answers().back().code, COAP_CODE_NOT_FOUND);
}

TEST_F(ApiTest, SendWithoutPbufIsANetworkError) {
  Sink sink;
  sink.pbufs = false;
  const uint32_t live = net_PbufLiveCount();
  RunOnTask(TASK_PERS, [&sink] {
    // The request's pbuf is made before the sink takes the requests.
    const coapt::Bytes get = Get(0x200, "radio/v0");
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(get.size()));
    net_PbufCopyIn(p, get.data(), static_cast<uint16_t>(get.size()));
    net_SetSocketDouble(&sink);
    tk::ClearLogs();
    const ApiDatagramRecord r = {Service().interface->id, p, apitest::kPeer, 40000};
    api_HandleDatagram(&r);
    net_SetSocketDouble(nullptr);
  });
  bool logged = false;
  for (const HalLogRecord& l : tk::Logs())
    logged = logged || (l.line == COAP_LOG_SEND_FAILED && l.aux1 == COAP_ERR_NETWORK);
  EXPECT_TRUE(logged) << "the engine saw COAP_ERR_NETWORK";
  EXPECT_EQ(net_PbufLiveCount(), live);
  EXPECT_TRUE(apitest::Answers().empty());
}

// 30 requests pending: one run takes 11 steps, then defers while another
// task has work; a kick while busy runs nothing until BUSY_BEE posts the run
// back.
TEST_F(ApiTest, RunYieldsAfterElevenSteps) {
  RunOnTask(TASK_PERS, [] {
    for (uint16_t i = 0; i < 30; ++i) {
      const coapt::Bytes get = Get(static_cast<uint16_t>(0x300 + i), "radio/v0");
      CoapDatagram d = {};
      d.data = get.data();
      d.length = static_cast<uint16_t>(get.size());
      d.sender = coapt::Peer(static_cast<uint16_t>(41000 + i));
      d.receiver = Service().interface->local;
      coap_HandleDatagram(Service().interface->id, &d);
    }
    const ApiServiceView before = api_ServiceView();
    sys_PostCallNoArgs(TASK_UILOW, [](void*) {});  // other work pending
    api_RunEngine();
    const ApiServiceView after = api_ServiceView();
    EXPECT_EQ(after.work_steps - before.work_steps, API_ENGINE_BURST);
    EXPECT_EQ(after.defers - before.defers, 1u);
    EXPECT_TRUE(after.busy);
    api_RunEngineIfIdle();
    api_EngineTimer();
    EXPECT_EQ(api_ServiceView().work_steps, after.work_steps) << "busy: nothing runs";
    EXPECT_GE(sys_TimerRemainingMs(Service().engine_timer), API_ENGINE_PERIOD_MS) << "each kick re-arms";
  });
  // BUSY_BEE posts the run back once the system is quiet: the rest is served.
  tk::RunFor(50);
  EXPECT_FALSE(api_ServiceView().busy);
  EXPECT_FALSE(coap_HasPendingWork());
  EXPECT_GE(api_ServiceView().runs, 2u);
}

// A change and a kick: the notification leaves with the run the posted
// api_EngineTimer starts, well before the 1000 ms timer.
TEST_F(ApiTest, KickSendsTheNotification) {
  FromPeer(Get(0x500, "radio/v0", true));
  tk::RunFor(20);
  ASSERT_EQ(apitest::Answers().size(), 1u);
  const CoapResource* r = api_RadioStatusView().resource;
  ASSERT_NE(r->observers, nullptr);
  RunOnTask(TASK_PERS, [r] {
    ASSERT_EQ(coap_ResourceChanged(const_cast<CoapResource*>(r)), COAP_OK);
    api_KickEngine();
  });
  tk::RunFor(10);
  const auto answers = apitest::Answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].type, COAP_TYPE_CON);
  EXPECT_TRUE(answers[1].Has(COAP_OPTION_OBSERVE));
}

// Each PERS message is shown to the nine hooks in order and left unchanged.
TEST_F(ApiTest, FanOutInOrder) {
  static std::vector<std::string> heard;
  heard.clear();
  api_SetModuleTap([](const char* name) { heard.push_back(name); });
  alignas(8) uint8_t m[24] = {0, 24, 0x1C, 0x18, 0, 0, 0, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t copy[sizeof m];
  std::memcpy(copy, m, sizeof m);
  RunOnTask(TASK_PERS, [&m] { api_OnPersMessage(reinterpret_cast<TaskMessage*>(m)); });
  api_SetModuleTap(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"api_NotificationPersHook", "api_TextMsgOnPersMessage",
                                             "api_StatusMsgOnPersMessage", "api_VoiceOnPersMessage",
                                             "api_EmergencyOnPersMessage", "api_CommsOnPersMessage",
                                             "api_NetworkOnPersMessage", "api_BearerOnPersMessage",
                                             "api_IdentityOnPersMessage"}));
  EXPECT_EQ(std::memcmp(m, copy, sizeof m), 0);
}

class ApiStartTest : public ApiCodeplugTest {};

TEST_F(ApiStartTest, EighteenRegistrationsInOrder) {
  static std::vector<std::string> heard;
  heard.clear();
  api_SetModuleTap([](const char* name) {
    if (std::strncmp(name, "api_Register", 12) == 0) heard.push_back(name + 12);
  });
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  api_SetModuleTap(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"Audio", "Io", "Notifications", "Voice", "Emergency", "Comms",
                                             "Launchers", "Location", "Versions", "Time", "TextMsg", "StatusMsg",
                                             "Serial", "Radio", "Network", "Bearer", "Identity",
                                             "Subscriptions"}));
}

// Message 0x1C5B to the PERS task, byte for byte.
TEST_F(ApiTest, PersEventGolden) {
  static std::vector<uint8_t> body;
  body.clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == API_MSG_PERS_EVENT) body.assign(b, b + n);
  });
  RunOnTask(TASK_PERS, [] { api_PostPersEvent(24, 0, 6); });
  tk::RunFor(10);
  pers_MessageTap(nullptr);
  const uint8_t node = sys_LocalNodeId();
  // coapt::Bytes 8..23 (the tap gives the message from byte 8).
  EXPECT_EQ(body, (std::vector<uint8_t>{node, 6, node, 6, 0, 0, 0, 24, 0, 0, 0, 0, 6, 0, 0, 0}));
}

}  // namespace api_service_test
