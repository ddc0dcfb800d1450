// The location report transports on a booted radio: which transport each
// protocol value starts under which conditions, the voice position block,
// the UDP client over the radio's socket layer and the short data transport
// between the short data path and the data link.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "calls/short_data.h"
#include "core/byte_stream.h"
#include "cp/network/data_service.h"
#include "location/gps/gps_fix.h"
#include "location/report/loc_report.h"
#include "pers/services/data_jobs.h"
#include "location/loc_data_link.h"
#include "location/transports/transport_select.h"
#include "packet_data/net/net_socket_double.h"
#include "storage/codeplug_writer.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/location/transport_taps.h"
#include "tests/location/codeplug_rows.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/location/link_request_recorder.h"

namespace transport_select_test {

using Strings = std::vector<std::string>;
Strings g_selectHeard;
std::vector<uint32_t> g_udpResults;
std::vector<bool> g_udpStates;

constexpr uint16_t kSelectNetwork = 1;

class TransportSelectTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, 0, false);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    g_selectHeard.clear();
    g_udpResults.clear();
    g_udpStates.clear();
    loc_TransportTestTap([](const char* call) { g_selectHeard.push_back(call); });
  }
  void TearDown() override {
    loc_TransportTestTap(nullptr);
    loc_LinkRequestRecorderSet(false);
    tk::MachineTest::TearDown();
  }
  using Rows = locrows::FieldRows;
  static void Write(const Rows& rows) { locrows::Write(rows); }
  static void Context(bool digital, bool trunked) {
    static bool d, t;
    d = digital;
    t = trunked;
    RunOnTask(TASK_PERS, [] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->contextLoaded = 1;
      c->p25Digital = d ? 1 : 0;
      c->networkType = t ? 3 : 0;
      c->networkIndex = kSelectNetwork;
    });
  }
  static void Select() {
    RunOnTask(TASK_PERS, [] { loc_TransportSelect(kSelectNetwork); });
  }
  static void Stop() {
    RunOnTask(TASK_PERS, [] { loc_TransportStop(); });
  }
};

TEST_F(TransportSelectTest, SelectionByProtocolValueAndConditions) {
  struct Case {
    uint32_t value;
    bool trunked, digital, reporting;
    uint32_t sap48;  // 0x11544
    const char* start;  // nullptr: nothing starts
    uint32_t active;
  } cases[] = {
      {0, false, true, true, 1, "start sap48", LOC_TRANSPORT_SAP48},
      {0, false, true, true, 0, nullptr, LOC_TRANSPORT_NONE},
      {0, true, false, false, 1, "start sap48", LOC_TRANSPORT_SAP48},  // reporting off: value 0 still serves
      {1, false, true, true, 0, "start short data", LOC_TRANSPORT_SHORT_DATA},
      {1, true, true, true, 0, nullptr, LOC_TRANSPORT_NONE},
      {1, false, true, false, 0, nullptr, LOC_TRANSPORT_NONE},  // reporting off
      {2, true, true, true, 0, "start pp25 udp", LOC_TRANSPORT_PP25_UDP},
      {2, false, true, true, 0, "start pp25 sap48", LOC_TRANSPORT_SAP48},
      {2, true, false, true, 0, nullptr, LOC_TRANSPORT_NONE},
      {3, false, true, true, 0, nullptr, LOC_TRANSPORT_NONE},
      {5, false, true, true, 0, "start protocol", LOC_TRANSPORT_PROTOCOL},
      {5, true, false, true, 0, nullptr, LOC_TRANSPORT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " trunked " << c.trunked << " digital " << c.digital
                                    << " reporting " << c.reporting << " 0x11544 " << c.sap48);
    Stop();
    Write({{{LOC_FIELD_PROTOCOL, kSelectNetwork}, {c.value, 8}},
           {{LOC_FIELD_SAP48_SERVICE, kSelectNetwork}, {c.sap48, 1}},
           {{0x1450F, 0}, {c.reporting ? 1u : 0u, 1}}});
    Context(c.digital, c.trunked);
    g_selectHeard.clear();
    Select();
    Strings want;
    if (c.reporting) want.push_back("loc_TransportStop");
    if (c.start != nullptr) want.push_back(c.start);
    EXPECT_EQ(g_selectHeard, want);
    EXPECT_EQ(loc_TransportActive(), c.active);
  }
}

TEST_F(TransportSelectTest, AlreadyRunningAndInvalidValues) {
  Write({{{LOC_FIELD_PROTOCOL, kSelectNetwork}, {5, 8}}, {{0x1450F, 0}, {1, 1}}});
  Context(true, false);
  Select();
  g_selectHeard.clear();
  Select();
  EXPECT_EQ(g_selectHeard, Strings{}) << "value 5 twice starts the protocol once";
  Write({{{LOC_FIELD_PROTOCOL, kSelectNetwork}, {2, 8}}});
  Context(true, true);
  Select();
  g_selectHeard.clear();
  Select();
  EXPECT_EQ(g_selectHeard, Strings{}) << "the UDP route already runs for this network";
  // A programmed value no transport has is logged and starts nothing; the
  // radio keeps running (it would otherwise stop at every start).
  for (uint32_t bad : {4u, 6u}) {
    Stop();
    Write({{{LOC_FIELD_PROTOCOL, kSelectNetwork}, {bad, 8}}});
    tk::ClearLogs();
    g_selectHeard.clear();
    Select();
    EXPECT_EQ(loc_TransportActive(), LOC_TRANSPORT_NONE) << bad;
    bool logged = false;
    for (const auto& l : tk::Logs()) logged |= l.line == LOC_LOG_BAD_PROTOCOL && l.aux1 == bad;
    EXPECT_TRUE(logged) << bad;
    RunOnTask(TASK_PERS, [] { loc_ReportingReconfigure(kSelectNetwork); });
  }
}

GpsFix GoldenFix(uint32_t status) {
  GpsFix f{};
  f.status = status;
  f.latDegrees = 45;
  f.latMinutes = 30;
  f.latMinuteFraction = 5000;
  f.latHemisphere = 1;
  f.lonDegrees = 122;
  f.lonMinutes = 15;
  f.lonMinuteFraction = 2500;
  f.lonHemisphere = 4;
  f.hour = 12;
  f.speedKnots = 10;
  f.courseDegrees = 90;
  f.satellitesInFix = 7;
  return f;
}

TEST(VoicePositionBlock, GoldenBlocks) {
  struct Case {
    const char* what;
    uint32_t status;
    bool include, request;
    std::vector<uint8_t> want;
  } cases[] = {
      {"valid", GPS_FIX_VALID, true, false,
       {0x13, 0x88, 0x1E, 0x2D, 0x09, 0xC4, 0x8F, 0x7A, 0xA8, 0xC0, 0x64, 0x84, 0x30, 0x17}},
      {"stale: position and time", GPS_FIX_STALE, true, false,
       {0x13, 0x88, 0x1E, 0x2D, 0x09, 0xC4, 0x8F, 0x7A, 0xA8, 0xC0, 0, 0, 0, 0}},
      {"no fix", GPS_FIX_NONE, true, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"position not included", GPS_FIX_VALID, false, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30}},
  };
  for (const Case& c : cases) {
    const GpsFix f = GoldenFix(c.status);
    uint8_t b[LOC_VOICE_BLOCK_BYTES];
    loc_VoicePositionEncode(&f, c.include, c.request, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + sizeof b), c.want) << c.what;
  }
  // The second of the day above 65535 and more than 15 satellites.
  GpsFix late = GoldenFix(GPS_FIX_VALID);
  late.hour = 23;
  late.satellitesInFix = 20;
  uint8_t b[LOC_VOICE_BLOCK_BYTES];
  loc_VoicePositionEncode(&late, true, false, b);
  EXPECT_EQ(b[8] << 8 | b[9], (23 * 3600) & 0xFFFF);
  EXPECT_EQ(b[13], 0x80 | 0x10 | 15);
}

TEST_F(TransportSelectTest, VoicePositionProviderModes) {
  const GpsFix fix = GoldenFix(GPS_FIX_VALID);
  gps_SetLatestFix(&fix);
  Context(true, false);
  // Mode 0: nothing registered.
  Write({{{LOC_FIELD_VOICE_MODE, kSelectNetwork}, {0, 16}}});
  cp_TxDataProvidersTestReset();
  RunOnTask(TASK_PERS, [] { loc_VoicePositionInit(); });
  EXPECT_EQ(cp_TxDataProviderGet(2), nullptr);
  // Mode 1: always; the header pair alternates with request word 1.
  Write({{{LOC_FIELD_VOICE_MODE, kSelectNetwork}, {1, 16}}});
  RunOnTask(TASK_PERS, [] { loc_VoicePositionInit(); });
  CpTxDataProviderFn provider = cp_TxDataProviderGet(2);
  ASSERT_NE(provider, nullptr);
  const uint32_t pair[2] = {1, 0};
  CpTxDataFetchFn fetch = nullptr;
  ASSERT_TRUE(provider(pair, &fetch));
  CpTxData d = fetch();
  ASSERT_EQ(d.length, LOC_VOICE_OUTPUT_BYTES);
  EXPECT_EQ(std::vector<uint8_t>(d.bytes, d.bytes + 3), (std::vector<uint8_t>{1, 0x2A, 0x2B}));
  EXPECT_EQ(d.bytes[5 + 13], 0x17);
  d = fetch();
  EXPECT_EQ(std::vector<uint8_t>(d.bytes, d.bytes + 3), (std::vector<uint8_t>{1, 0x2C, 0x2D}));
  d = fetch();
  EXPECT_EQ(d.bytes[1], 0x2A);
  const uint32_t plain[2] = {0, 0x01000000};
  ASSERT_TRUE(provider(plain, &fetch));
  d = fetch();
  EXPECT_EQ(d.bytes[0], 0x03);
  EXPECT_EQ(d.bytes[1], 0x2A);
  EXPECT_EQ(d.bytes[5 + 13], 0x40 | 0x17) << "the request bit";
  // Mode 2: only when asked.
  Write({{{LOC_FIELD_VOICE_MODE, kSelectNetwork}, {2, 16}}});
  RunOnTask(TASK_PERS, [] { loc_VoicePositionInit(); });
  EXPECT_FALSE(provider(pair, &fetch));
  EXPECT_TRUE(provider(plain, &fetch));
}

TEST_F(TransportSelectTest, UdpClientOpensSendsAndCloses) {
  static auto state = [](bool ready) { g_udpStates.push_back(ready); };
  static auto result = [](uint32_t code) { g_udpResults.push_back(code); };
  RunOnTask(TASK_PERS, [] { ASSERT_TRUE(loc_UdpClientOpen(3, state, result, nullptr)); });
  RunOnTask(TASK_PERS, [] { EXPECT_FALSE(loc_UdpClientOpen(3, state, result, nullptr)) << "only when closed"; });
  tk::RunFor(50);
  EXPECT_EQ(g_udpStates, std::vector<bool>{true});
  LocTransportView v = loc_TransportView();
  EXPECT_EQ(v.udpState, LOC_UDPC_READY);
  EXPECT_EQ(v.udpServer, LOC_UDPC_DEFAULT_SERVER) << "an empty server field";
  EXPECT_EQ(v.udpPort, 4002);
  EXPECT_EQ(v.udpOwner, 3u);
  // A send while one is outstanding answers busy (posted) and sends nothing;
  // the first fails: no interface reaches 172.16.0.0.
  RunOnTask(TASK_PERS, [] {
    static const uint8_t kText[3] = {'a', 'b', 'c'};
    ByteStream* s = sys_StreamNewReader(kText, sizeof kText, STREAM_SEGMENT_READ_ONLY);
    loc_UdpClientSend(s, 0, 0);
    loc_UdpClientSend(s, 0, 0);
    EXPECT_EQ(g_udpResults, std::vector<uint32_t>{}) << "the busy answer is posted";
    sys_StreamFree(s);
  });
  tk::RunFor(50);
  std::sort(g_udpResults.begin(), g_udpResults.end());
  EXPECT_EQ(g_udpResults, (std::vector<uint32_t>{LOC_UDPC_FAILED, LOC_UDPC_BUSY}));
  RunOnTask(TASK_PERS, [] { loc_UdpClientClose(); });
  v = loc_TransportView();
  EXPECT_EQ(v.udpState, LOC_UDPC_CLOSED);
  EXPECT_EQ(v.udpOwner, LOC_UDPC_IDLE_OWNER);
  EXPECT_EQ(v.udpServer, 0u);
  EXPECT_EQ(v.udpPort, LOC_UDPC_CLOSED_PORT);
  // A stale creation: open, close before the socket is created, open again:
  // the first socket is closed, the second becomes ready.
  g_udpStates.clear();
  RunOnTask(TASK_PERS, [] {
    ASSERT_TRUE(loc_UdpClientOpen(3, state, result, nullptr));
    loc_UdpClientClose();
    ASSERT_TRUE(loc_UdpClientOpen(3, state, result, nullptr));
  });
  tk::RunFor(50);
  EXPECT_EQ(g_udpStates, std::vector<bool>{true});
  EXPECT_EQ(loc_TransportView().udpTag, 3u);
}

// A socket layer that takes each datagram and never answers.
struct SilentSocketLayer : NetSocketDouble {
  std::vector<std::pair<uint32_t, uint16_t>> sent;  // address, port
  uint8_t ClientRegister(const NetClientCallbacks*) override { return NET_CLIENT_NONE; }
  void ClientUnregister(uint8_t) override {}
  void Create(const NetCreateRequest&) override {}
  void Bind(const NetAddrRequest&) override {}
  void Listen(uint8_t) override {}
  void Recved(const NetRecvedRequest&) override {}
  void Write(uint8_t, const uint8_t*, uint16_t) override {}
  void SendTo(const NetSendToRequest& req) override {
    sent.emplace_back(req.address, req.port);
    net_PbufFree(req.pbuf);
  }
  void Close(uint8_t) override {}
  void CloseNotify(uint8_t, NetCloseDoneFn) override {}
  bool PbufAvailable(uint16_t) override { return true; }
};

// A send the socket layer never answers fails after 10 s, and the client
// takes the next one.
TEST_F(TransportSelectTest, UdpSendWithoutAnAnswerFailsAfterTenSeconds) {
  static auto result = [](uint32_t code) { g_udpResults.push_back(code); };
  RunOnTask(TASK_PERS, [] { ASSERT_TRUE(loc_UdpClientOpen(3, nullptr, result, nullptr)); });
  tk::RunFor(50);
  ASSERT_EQ(loc_TransportView().udpState, LOC_UDPC_READY);
  static SilentSocketLayer layer;
  layer.sent.clear();
  net_SetSocketDouble(&layer);
  static auto send = [] {
    static const uint8_t kText[3] = {'a', 'b', 'c'};
    ByteStream* s = sys_StreamNewReader(kText, sizeof kText, STREAM_SEGMENT_READ_ONLY);
    loc_UdpClientSend(s, 0, 0);
    sys_StreamFree(s);
  };
  RunOnTask(TASK_PERS, send);
  tk::RunFor(LOC_UDPC_SEND_MS - 100);
  EXPECT_TRUE(g_udpResults.empty());
  tk::RunFor(200);
  EXPECT_EQ(g_udpResults, std::vector<uint32_t>{LOC_UDPC_FAILED});
  ASSERT_EQ(layer.sent.size(), 1u);
  EXPECT_EQ(layer.sent[0], (std::pair<uint32_t, uint16_t>{LOC_UDPC_DEFAULT_SERVER, 4002}));
  RunOnTask(TASK_PERS, send);
  EXPECT_EQ(layer.sent.size(), 2u) << "not busy any more";
  net_SetSocketDouble(nullptr);
  RunOnTask(TASK_PERS, [] { loc_UdpClientClose(); });
}

TEST_F(TransportSelectTest, ShortDataFramesGoToSap30WithTheDataKey) {
  Write({{{LOC_FIELD_PROTOCOL, kSelectNetwork}, {1, 8}}, {{0x1450F, 0}, {1, 1}}});
  Context(true, false);
  Select();
  const DataServiceEntry* e = pd_ServiceEntryGet(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->task, uint32_t{TASK_PERS});
  // The report sink: a mask of 0x1 alone queues nothing; another mask one
  // short data message (seen in the same turn of the PERS task).
  RunOnTask(TASK_PERS, [] {
    const LocReportTriggers emergency{0x1, LOC_REASON_NONE};
    loc_ShortDataSinkSend(&emergency, nullptr);
    EXPECT_EQ(pers_DataJobSlotState(0), DATA_JOB_FREE);
    const LocReportTriggers periodic{0x10, LOC_REASON_NONE};
    loc_ShortDataSinkSend(&periodic, nullptr);
    EXPECT_EQ(pers_DataJobSlotState(0), DATA_JOB_QUEUED);
  });
  // A frame from the short data path (a 5-byte frame: 3 words): its words,
  // big-endian, to every unit through the link manager (mode 0), key
  // reference 0 without a key list; direct: straight to the registry (mode 5).
  loc_LinkRequestRecorderSet(true);
  static std::vector<std::string> slots;
  slots.clear();
  static const ShortDataTxOps kSenderOps = {{nullptr, [](uint32_t f) { slots.push_back("done " + std::to_string(f)); },
                                       [](uint32_t) { slots.push_back("sent"); },
                                       [](uint32_t f) { slots.push_back("refused " + std::to_string(f)); }, nullptr}};
  static uint16_t words[3] = {0x4142, 0x4344, 0x4500};
  static ShortDataTxDescriptor d{};
  d.flags = 0x2000 | 5 << 1;
  d.buffer = words;
  RunOnTask(TASK_PERS, [] { loc_ShortDataSender(&kSenderOps, &d, 3, 0, 0); });
  const LocLinkRequestRecord f = *loc_LinkRequestRecorder();
  ASSERT_EQ(f.calls, 1u);
  EXPECT_EQ(f.sap, LOC_SHORT_DATA_SAP);
  EXPECT_EQ(f.mfid, LOC_SHORT_DATA_MFID);
  EXPECT_EQ(f.dest_llid, LOC_ALL_UNITS);
  EXPECT_EQ(f.mode, 0u);
  EXPECT_EQ(f.key_ref, 0u);
  ASSERT_NE(f.datagram, nullptr);
  std::vector<uint8_t> bytes(sys_StreamAvailable(f.datagram));
  sys_StreamPeek(f.datagram, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44, 0x45, 0x00}));
  // Confirm 0: sent, then the result flags 0; another status: failed.
  RunOnTask(TASK_PERS, [] { loc_ShortDataConfirm(loc_LinkRequestRecorder()->datagram, 0); });
  EXPECT_EQ(slots, (std::vector<std::string>{"sent", "done 0"}));
  slots.clear();
  RunOnTask(TASK_PERS, [] { loc_ShortDataSender(&kSenderOps, &d, 3, 0, 0); });
  RunOnTask(TASK_PERS, [] { loc_ShortDataConfirm(loc_LinkRequestRecorder()->datagram, 3); });
  EXPECT_EQ(slots, (std::vector<std::string>{"done " + std::to_string(SD_TX_FAILED)}));
  // Without a data key: refused (posted) with 0x10000, nothing sent.
  slots.clear();
  locrows::WithoutDataKey();
  const uint32_t calls = loc_LinkRequestRecorder()->calls;
  RunOnTask(TASK_PERS, [] { loc_ShortDataSender(&kSenderOps, &d, 3, 0, 0); });
  tk::RunFor(5);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, calls);
  EXPECT_EQ(slots, (std::vector<std::string>{"refused " + std::to_string(SD_TX_FAILED | LOC_SENDER_NO_KEY)}));
  EXPECT_EQ(loc_TransportView().noKey, 1u);
  // A received datagram's words reach the short data intake; it is released.
  RunOnTask(TASK_PERS, [] {
    static const uint8_t kFrame[6] = {1, 2, 3, 4, 5, 6};
    ByteStream* s = sys_StreamNewZeroed(sizeof kFrame);
    sys_StreamWrite(s, kFrame, sizeof kFrame);
    loc_ShortDataReceive(s, 0x123, 0x777, 0);
  });
  tk::RunFor(20);
  Stop();
  EXPECT_EQ(pd_ServiceEntryGet(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID), nullptr);
}

}  // namespace transport_select_test
