// The key management UDP transport and its message cipher on a started
// radio (CP task in its alternate state, the DSP model's cipher engine): a
// recording socket layer in place of the real one takes every request, and
// the tests play its five reports on the CP task as it would. Each test ends
// with the radio's heap and the packet buffers back at their start counts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/transport/kmm_udp.h"
#include "keymgmt/transport/kmm_udp_cipher.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_socket_double.h"
#include "pers/status/dsp_requests.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/testkit/kmf_peer.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace kmm_udp_test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kClient = 4;
constexpr uint8_t kSocket = 6;
constexpr uint32_t kStranger = 0xC0A80709;
constexpr uint8_t kMi[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// What the socket layer was asked, in order.
struct Req {
  char op = 0;  // 'R' register, 'C' create, 'B' bind, 'S' send to, 'X' close
  uint8_t client = NET_CLIENT_NONE;
  uint8_t socket = NET_SOCKET_NONE;
  uint8_t tag = 0;
  uint32_t type = 0;
  uint32_t address = 0;
  uint16_t port = 0;
  Bytes data;
};
Req Op(char op, uint8_t client = NET_CLIENT_NONE) {
  Req q;
  q.op = op;
  q.client = client;
  return q;
}

class Sockets : public NetSocketDouble {
 public:
  std::vector<Req> reqs;
  uint8_t register_result = kClient;
  const NetClientCallbacks* table = nullptr;

  uint8_t ClientRegister(const NetClientCallbacks* t) override {
    reqs.push_back(Op('R', register_result));
    if (register_result < NET_CLIENTS) table = t;
    return register_result;
  }
  void ClientUnregister(uint8_t) override {}
  void Create(const NetCreateRequest& r) override {
    Req q = Op('C', r.client);
    q.tag = r.tag;
    q.type = r.type;
    reqs.push_back(q);
  }
  void Bind(const NetAddrRequest& r) override {
    Req q = Op('B');
    q.socket = r.socket;
    q.address = r.address;
    q.port = r.port;
    reqs.push_back(q);
  }
  void Listen(uint8_t) override {}
  void Recved(const NetRecvedRequest&) override {}
  void Write(uint8_t, const uint8_t*, uint16_t) override {}
  void SendTo(const NetSendToRequest& r) override {
    Req q = Op('S');
    q.socket = r.socket;
    q.address = r.address;
    q.port = r.port;
    q.data.resize(net_PbufTotalLength(r.pbuf));
    net_PbufCopyOut(r.pbuf, q.data.data(), static_cast<uint16_t>(q.data.size()));
    net_PbufFree(r.pbuf);
    reqs.push_back(q);
  }
  void Close(uint8_t socket) override {
    Req q = Op('X');
    q.socket = socket;
    reqs.push_back(q);
  }
  void CloseNotify(uint8_t, NetCloseDoneFn) override {}
  bool PbufAvailable(uint16_t) override { return true; }

  size_t Count(char op) const {
    size_t n = 0;
    for (const Req& r : reqs) n += r.op == op ? 1 : 0;
    return n;
  }
  const Req* Last(char op) const {
    for (auto it = reqs.rbegin(); it != reqs.rend(); ++it)
      if (it->op == op) return &*it;
    return nullptr;
  }
};

// The engine's side: every call-back in order.
std::vector<std::string> g_heard;
std::vector<Bytes> g_kmms;
std::vector<uint32_t> g_key_refs;
std::function<void()> g_inside_receive;

void HearOpen(uint8_t ok) { g_heard.push_back("open " + std::to_string(ok)); }
void HearConfirm(void* d, uint32_t status) {
  g_heard.push_back(std::string(d == nullptr ? "confirm " : "confirm datagram ") + std::to_string(status));
}
void HearReceive(ByteStream* s, uint32_t word, uint32_t key) {
  Bytes b(sys_StreamAvailable(s));
  sys_StreamPeekBytesAt(s, sys_StreamReadPos(s), b.data(), static_cast<uint32_t>(b.size()));
  g_heard.push_back("receive " + std::to_string(b.size()) + " " + std::to_string(word));
  g_kmms.push_back(b);
  g_key_refs.push_back(key);
  kmm_UdpRelease(s);
  if (g_inside_receive) g_inside_receive();
}
void HearRxError(uint16_t key_id, uint8_t algorithm, uint8_t status) {
  g_heard.push_back("error " + std::to_string(key_id) + " " + std::to_string(algorithm) + " " +
                    std::to_string(status));
}

Bytes Key(uint8_t first, size_t n) {
  Bytes k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(first + 5 * i);
  return k;
}

Bytes Kmm(size_t n, uint8_t first = 0x0D) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + 3 * i);
  return b;
}

const tk::KmfKey kKey84 = {0x84, 0x0102, Key(0x21, 32)};
const tk::KmfKey kKey81 = {0x81, 0x0203, Key(0x41, 8)};
const tk::KmfKey kKey85 = {0x85, 0x0304, Key(0x61, 16)};

class KmmUdpTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    RunOnTask(TASK_CP, [this] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
      pers_DspRequestsReset();
      kmm_KeysTestEmptyRecords();
      key84_ = kmm_KeysTestStore(0x01, 0x84, 10, kKey84.keyId, kKey84.material);
      key81_ = kmm_KeysTestStore(0x01, 0x81, 11, kKey81.keyId, kKey81.material);
      key85_ = kmm_KeysTestStore(0x01, 0x85, 12, kKey85.keyId, kKey85.material);
      bare_ = kmm_KeysTestStore(0x01, 0x84, 13, 0x0999);
    });
    ASSERT_NE(key84_ * key81_ * key85_ * bare_, 0u);
    ResetKmmUdp();
    net_SetSocketDouble(&net_);
    g_heard.clear();
    g_kmms.clear();
    g_key_refs.clear();
    g_inside_receive = nullptr;
    tk::ClearLogs();
    heap_ = HeapBlocks();
    pbufs_ = net_PbufLiveCount();
  }
  void TearDown() override {
    if (!HasFatalFailure() && tk::LastFatal() == nullptr) {
      RunOnPers([] { kmm_UdpClose(); });
      tk::RunFor(200);
      EXPECT_EQ(net_PbufLiveCount(), pbufs_) << "every packet buffer freed";
      EXPECT_EQ(HeapBlocks(), heap_) << "every stream freed";
      for (const Bytes* k : {&kKey84.material, &kKey81.material, &kKey85.material}) {
        for (const HalLogRecord& r : tk::Logs()) {
          for (uint32_t w : {r.aux1, r.aux2})
            for (size_t i = 0; i + 4 <= k->size(); ++i) EXPECT_NE(w, sys_GetBe32(k->data() + i)) << "key bytes logged";
        }
      }
    }
    net_SetSocketDouble(nullptr);
    board_DspRandomHold(false);
    tk::MachineTest::TearDown();
  }
  static uint32_t HeapBlocks() { return sys_HeapLiveBlocks() - sys_TimerDeletedCount(); }
  static void RunOnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }

  // Opens an endpoint through to open (network 0xFFFF: the default).
  void Open(uint16_t network = KMM_UDP_DEFAULT_RECORD) {
    uint8_t started = 0;
    RunOnPers([&] { started = kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, network); });
    ASSERT_EQ(started, 1);
    tk::RunFor(10);
    ReportCreated(kSocket, kmm_UdpCreateTag());
    ReportBound(kSocket);
    ASSERT_EQ(kmm_UdpState(), KMM_UDP_OPEN);
    g_heard.clear();
  }
  static void OnCp(std::function<void()> fn) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(10);
  }
  static void ReportCreated(uint8_t socket, uint8_t tag, uint32_t status = 0) {
    OnCp([=] {
      const NetCreatedEvent e{socket, tag, status};
      kmm_UdpOnCreatedPost(&e);
    });
  }
  static void ReportBound(uint8_t socket, uint32_t status = 0) {
    OnCp([=] {
      const NetBoundEvent e{socket, 0, status};
      kmm_UdpOnBoundPost(&e);
    });
  }
  static void ReportSendDone(uint8_t socket, uint32_t status) {
    OnCp([=] {
      const NetStatusEvent e{socket, status};
      kmm_UdpOnSendDonePost(&e);
    });
  }
  static void ReportTxStatus(uint8_t socket, uint32_t status) {
    OnCp([=] {
      const NetConfirmEvent e{0, socket, status};
      kmm_UdpOnTxStatusPost(&e);
    });
  }
  // A datagram at the socket; run long enough for a decryption.
  static void Receive(const Bytes& d, uint32_t from = KMM_UDP_DEFAULT_ADDRESS, uint8_t socket = kSocket) {
    OnCp([=] {
      NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(d.size()));
      if (!d.empty()) net_PbufCopyIn(p, d.data(), static_cast<uint16_t>(d.size()));
      const NetDatagramEvent e{socket, p, from, 1234};
      kmm_UdpOnDatagramPost(&e);
    });
    tk::RunFor(100);
  }
  // The engine sends a KMM (key 0: clear); the stream is the engine's.
  static void Send(const Bytes& kmm, uint32_t key) {
    RunOnPers([&] {
      ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(kmm.size()) + 1);
      sys_StreamWrite(s, kmm.data(), static_cast<uint32_t>(kmm.size()));
      kmm_UdpSend(s, 0, key);
      g_engine_streams.push_back(s);
    });
    tk::RunFor(100);
  }
  static void FreeEngineStreams() {
    for (ByteStream* s : g_engine_streams) sys_StreamFree(s);
    g_engine_streams.clear();
  }

  static inline std::vector<ByteStream*> g_engine_streams;
  Sockets net_;
  uint32_t key84_ = 0, key81_ = 0, key85_ = 0, bare_ = 0;
  uint32_t heap_ = 0;
  uint32_t pbufs_ = 0;
};

// ---- Opening and closing ----------------------------------------------------------

TEST_F(KmmUdpTest, DefaultEndpointOpensOnItsPortAndRefusesASecondOpen) {
  Open();
  EXPECT_EQ(net_.Count('R'), 1u);
  const Req* c = net_.Last('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->client, kClient);
  EXPECT_EQ(c->type, NET_SOCKET_UDP);
  const Req* b = net_.Last('B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->socket, kSocket);
  EXPECT_EQ(b->address, 0u);
  EXPECT_EQ(b->port, KMM_UDP_DEFAULT_PORT);
  const KmmUdpEndpoint* ep = kmm_UdpEndpointView();
  EXPECT_EQ(ep->peerAddress, KMM_UDP_DEFAULT_ADDRESS);
  EXPECT_EQ(ep->peerPort, KMM_UDP_DEFAULT_PORT);
  EXPECT_EQ(ep->isDefault, 1);
  EXPECT_EQ(kmm_UdpIsOpen(), 1);
  // Open in creating, binding and open: 0, nothing changes.
  for (uint32_t state : {KMM_UDP_CREATING, KMM_UDP_BINDING, KMM_UDP_OPEN}) {
    RunOnPers([] { kmm_UdpClose(); });
    uint8_t r = 9;
    RunOnPers([&] { r = kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
    ASSERT_EQ(r, 1);
    tk::RunFor(10);
    if (state != KMM_UDP_CREATING) ReportCreated(kSocket, kmm_UdpCreateTag());
    if (state == KMM_UDP_OPEN) ReportBound(kSocket);
    ASSERT_EQ(kmm_UdpState(), state);
    const size_t before = net_.reqs.size();
    RunOnPers([&] { r = kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
    EXPECT_EQ(r, 0) << "state " << state;
    EXPECT_EQ(net_.reqs.size(), before);
    EXPECT_EQ(kmm_UdpState(), state);
  }
  EXPECT_EQ(net_.Count('R'), 1u) << "registered once";
}

// The default address is the serial IP link's peer: the data port's factory
// peer address.
TEST_F(KmmUdpTest, DefaultAddressIsTheDataPortsFactoryPeer) {
  uint8_t b[4] = {};
  RunOnPers([&] { ASSERT_EQ(db_ReadArray(nullptr, PD_FIELD_PEER, 0, 4, DB_ARRAY_BYTES, b, 0), 4); });
  EXPECT_EQ(sys_GetBe32(b), KMM_UDP_DEFAULT_ADDRESS);
}

TEST_F(KmmUdpTest, FailuresOfTheOpenCloseTheTransportAndTellTheEngine) {
  // Bind failure: closed, the socket closed, onOpen(0).
  RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
  tk::RunFor(10);
  ReportCreated(kSocket, kmm_UdpCreateTag());
  ReportBound(kSocket, 11);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_CLOSED);
  ASSERT_NE(net_.Last('X'), nullptr);
  EXPECT_EQ(net_.Last('X')->socket, kSocket);
  EXPECT_EQ(kmm_UdpEndpointView()->socket, NET_SOCKET_NONE);
  // Creation failure: closed, onOpen(0); the next open works.
  RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
  tk::RunFor(10);
  ReportCreated(NET_SOCKET_NONE, kmm_UdpCreateTag(), 1);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_CLOSED);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"open 0", "open 0"}));
  // A full client table: no socket request, closed, onOpen(0) later; the next
  // open registers again.
  ResetKmmUdp();
  net_.register_result = NET_CLIENT_NONE;
  g_heard.clear();
  const size_t creates = net_.Count('C');
  uint8_t r = 0;
  RunOnPers([&] {
    r = kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF);
    EXPECT_TRUE(g_heard.empty()) << "not inside the open";
  });
  EXPECT_EQ(r, 1);
  tk::RunFor(10);
  EXPECT_EQ(net_.Count('C'), creates);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_CLOSED);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"open 0"}));
  EXPECT_TRUE(tk::Logged(KMM_UDP_LOG_CLIENTS_FULL));
  net_.register_result = kClient;
  Open();
  EXPECT_EQ(net_.Last('C')->client, kClient);
}

TEST_F(KmmUdpTest, CloseMakesLaterEventsStaleAndAReopenUsesANewTag) {
  RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
  tk::RunFor(10);
  const uint8_t first = kmm_UdpCreateTag();
  RunOnPers([] { kmm_UdpClose(); });
  RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
  tk::RunFor(10);
  EXPECT_NE(kmm_UdpCreateTag(), first);
  // The first open's socket arrives: stale, closed.
  ReportCreated(3, first);
  ASSERT_NE(net_.Last('X'), nullptr);
  EXPECT_EQ(net_.Last('X')->socket, 3);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_CREATING);
  ReportCreated(kSocket, kmm_UdpCreateTag());
  ReportBound(kSocket);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_OPEN);
  // Closed: a bound event and a datagram that come late are ignored (freed).
  RunOnPers([] { kmm_UdpClose(); });
  EXPECT_EQ(net_.Last('X')->socket, kSocket);
  ReportBound(kSocket);
  Receive(tk::KmfPeer::Clear(Kmm(10)));
  ReportSendDone(kSocket, 0);
  EXPECT_EQ(kmm_UdpState(), KMM_UDP_CLOSED);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"open 1"}));
  // The tag wraps.
  for (int i = 0; i < 300; ++i) {
    RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
    RunOnPers([] { kmm_UdpClose(); });
  }
  EXPECT_EQ(kmm_UdpCreateTag(), static_cast<uint8_t>(first + 301));
}

// ---- Receiving -------------------------------------------------------------------

TEST_F(KmmUdpTest, ReceiveFilterTable) {
  Open();
  const Bytes kmm = Kmm(20);
  Bytes garbage = tk::KmfPeer::Clear(kmm);
  for (size_t i = 3; i < 13; ++i) garbage[i] = static_cast<uint8_t>(0xA0 + i);
  Bytes mfid90 = tk::KmfPeer::Clear(kmm, 0x90);
  Bytes mfid91 = tk::KmfPeer::Clear(kmm, 0x91);
  Bytes byte0 = tk::KmfPeer::Clear(kmm);
  byte0[0] = 1;
  const tk::KmfKey unknown = {0x84, 0x7777, Key(1, 32)};
  struct Row {
    const char* what;
    Bytes datagram;
    uint32_t from;
    std::vector<std::string> heard;
  };
  const std::vector<Row> rows = {
      {"another address", tk::KmfPeer::Clear(kmm), kStranger, {}},
      {"empty", {}, KMM_UDP_DEFAULT_ADDRESS, {}},
      {"byte 0 set", byte0, KMM_UDP_DEFAULT_ADDRESS, {"error 0 0 1"}},
      {"manufacturer 0x90", mfid90, KMM_UDP_DEFAULT_ADDRESS, {"receive 20 0"}},
      {"manufacturer 0x91", mfid91, KMM_UDP_DEFAULT_ADDRESS, {"error 0 0 10"}},
      {"unknown key", tk::KmfPeer::Keyed(unknown, kMi, kmm), KMM_UDP_DEFAULT_ADDRESS, {"error 30583 132 2"}},
      {"clear with garbage", garbage, KMM_UDP_DEFAULT_ADDRESS, {"receive 20 0"}},
      {"one byte", {0}, KMM_UDP_DEFAULT_ADDRESS, {"error 0 0 1"}},
      {"13 bytes", Bytes(13, 0), KMM_UDP_DEFAULT_ADDRESS, {"error 0 0 1"}},
      {"header only", tk::KmfPeer::Clear({}), KMM_UDP_DEFAULT_ADDRESS, {"receive 0 0"}},
  };
  for (const Row& row : rows) {
    g_heard.clear();
    g_kmms.clear();
    g_key_refs.clear();
    tk::ClearLogs();
    Receive(row.datagram, row.from);
    EXPECT_EQ(g_heard, row.heard) << row.what;
    if (!g_kmms.empty()) {
      EXPECT_EQ(g_kmms[0], kmm.size() == g_kmms[0].size() ? kmm : Bytes{}) << row.what;
      EXPECT_EQ(g_key_refs[0], 0u) << row.what << ": no key";
    }
    EXPECT_TRUE(tk::Logs().empty()) << row.what << ": nothing logged";
    EXPECT_EQ(net_PbufLiveCount(), pbufs_) << row.what;
    EXPECT_EQ(HeapBlocks(), heap_) << row.what;
  }
}

TEST_F(KmmUdpTest, DuplicateFilter) {
  Open();
  const Bytes enc = tk::KmfPeer::Keyed(kKey84, kMi, Kmm(30));
  const Bytes clear = tk::KmfPeer::Clear(Kmm(30));
  const Bytes other = tk::KmfPeer::Clear(Kmm(5, 0x55));
  // 48-byte prefixes equal, lengths differ: equal counts hashed (48) make a
  // duplicate; 20 and 21 bytes do not.
  const Bytes long1 = tk::KmfPeer::Keyed(kKey84, kMi, Kmm(40));
  const Bytes long2 = tk::KmfPeer::Keyed(kKey84, kMi, Kmm(50));
  const Bytes short20 = tk::KmfPeer::Keyed(kKey84, kMi, Kmm(6));
  const Bytes short21 = tk::KmfPeer::Keyed(kKey84, kMi, Kmm(7));
  struct Row {
    const char* what;
    std::vector<Bytes> datagrams;
    size_t delivered;
  };
  const std::vector<Row> rows = {
      {"encrypted twice", {enc, enc}, 1},
      {"clear twice", {clear, clear}, 2},
      {"encrypted, another, encrypted", {enc, other, enc}, 3},
      {"48-byte prefix, 54 and 64 bytes", {long1, long2}, 1},
      {"20 and 21 bytes", {short20, short21}, 2},
  };
  for (const Row& row : rows) {
    Receive(other);  // a clear datagram resets the filter between rows
    g_heard.clear();
    for (const Bytes& d : row.datagrams) Receive(d);
    size_t n = 0;
    for (const std::string& h : g_heard) n += h.rfind("receive", 0) == 0 ? 1 : 0;
    EXPECT_EQ(n, row.delivered) << row.what;
    EXPECT_EQ(g_heard.size(), row.delivered) << row.what;
  }
}

// ---- Confirmations ---------------------------------------------------------------

TEST_F(KmmUdpTest, ConfirmationMatrix) {
  struct Row {
    uint16_t network;   // 0xFFFF default, 0 the codeplug endpoint of network 0
    char event;         // 'D' send-done, 'T' bearer result
    uint8_t socket;
    uint32_t status;
    std::vector<std::string> heard;
  };
  const std::vector<Row> rows = {
      {0xFFFF, 'D', kSocket, 0, {"confirm 0"}},  {0xFFFF, 'D', kSocket, 4, {"confirm 1"}},
      {0xFFFF, 'D', 2, 0, {"confirm 1"}},        {0xFFFF, 'T', kSocket, 0, {}},
      {0, 'D', kSocket, 0, {}},                  {0, 'D', kSocket, 4, {"confirm 1"}},
      {0, 'T', kSocket, 0, {"confirm 0"}},       {0, 'T', kSocket, 12, {"confirm 1"}},
      {0, 'T', 2, 0, {"confirm 1"}},
  };
  for (const Row& row : rows) {
    ResetKmmUdp();
    Open(row.network);
    Send(Kmm(9), 0);
    ASSERT_NE(net_.Last('S'), nullptr);
    EXPECT_TRUE(g_heard.empty());
    if (row.event == 'D') {
      ReportSendDone(row.socket, row.status);
    } else {
      ReportTxStatus(row.socket, row.status);
    }
    EXPECT_EQ(g_heard, row.heard) << "network " << row.network << " event " << row.event << " socket "
                                  << int{row.socket} << " status " << row.status;
    FreeEngineStreams();
    RunOnPers([] { kmm_UdpClose(); });
  }
  // The codeplug endpoint of the factory network 0: record 0, its address
  // and ports as the codeplug holds them.
  Open(0);
  EXPECT_EQ(kmm_UdpEndpointView()->isDefault, 0);
  EXPECT_EQ(kmm_UdpEndpointView()->record, 0);
  EXPECT_EQ(kmm_UdpEndpointView()->peerAddress, 0u);
  EXPECT_EQ(kmm_UdpEndpointView()->peerPort, 49165);
}

TEST_F(KmmUdpTest, RefusedSendsConfirmOneLaterAndNothingAfterAClose) {
  Open();
  // Sends from inside onReceive queue behind the received job, which keeps
  // its slot while it runs: the third send finds three jobs and is refused,
  // and its confirmation comes after the call-back, as a deferred call.
  g_inside_receive = [] {
    g_inside_receive = nullptr;
    for (int i = 0; i < 3; ++i) {
      ByteStream* s = sys_StreamNewZeroed(4);
      sys_StreamWriteByte(s, static_cast<uint8_t>(i));
      kmm_UdpSend(s, 0, 0);
      g_engine_streams.push_back(s);
    }
    g_heard.push_back("sent from receive");
  };
  Receive(tk::KmfPeer::Clear(Kmm(3)));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"receive 3 0", "sent from receive", "confirm 1"}));
  EXPECT_EQ(net_.Count('S'), 2u) << "the two queued sends ran in the same drain";
  EXPECT_TRUE(tk::Logged(KMM_UDP_LOG_SEND_REFUSED));
  FreeEngineStreams();
  // Closed: refused, nothing confirmed; an encryption that finishes after
  // the close confirms nothing either.
  g_heard.clear();
  board_DspRandomHold(true);
  Send(Kmm(4), key84_);
  RunOnPers([] { kmm_UdpClose(); });
  Send(Kmm(4), 0);
  EXPECT_EQ(board_DspRandomRelease(), 1u);
  tk::RunFor(300);
  EXPECT_TRUE(g_heard.empty());
  FreeEngineStreams();
  // An encryption that completes after a close and a new open is not
  // confirmed to the new open either.
  Open();
  Send(Kmm(4), key84_);
  RunOnPers([] { kmm_UdpClose(); });
  RunOnPers([] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 0xFFFF); });
  EXPECT_EQ(board_DspRandomRelease(), 1u);
  tk::RunFor(300);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(net_.Count('S'), 2u) << "nothing more sent";
  FreeEngineStreams();
  // Creating: refused, confirmed 1 after the send returned.
  RunOnPers([] {
    ByteStream* s = sys_StreamNewZeroed(4);
    kmm_UdpSend(s, 0, 0);
    EXPECT_TRUE(g_heard.empty()) << "not inside the send";
    sys_StreamFree(s);
  });
  tk::RunFor(10);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm 1"}));
}

// ---- The cipher ------------------------------------------------------------------

TEST_F(KmmUdpTest, KeyedSendGoldenBytesAndTheWayBack) {
  Open();
  // The enciphered KMM: the P25 key stream of the MI 01..08 (AES-256 or DES
  // in OFB mode, the first block discarded), worked apart from the firmware
  // with the openssl command line over a zero block followed by the KMM, the
  // first block's output dropped:
  //   openssl enc -aes-256-ofb -K <key> -iv 0102030405060708b7df8db9cf619398
  //     (the MI and its 64 LFSR bits, as the DSP model's head comment works them)
  //   openssl enc -des-ofb -K <key> -iv 0102030405060708 -provider legacy
  //     -provider default
  struct Row {
    const tk::KmfKey* key;
    uint32_t ref;
    const char* cipher;
  };
  const Row rows[] = {
      {&kKey84, key84_,
       "3ce093c02f5ba87cadfd882619b6493d04e84a1032f1bb15cb31ed1df09b85214a7a49a1f5b8bef5576ae9642b"},
      {&kKey81, key81_,
       "88af8aa03494c3c495af765de8fd5496a4aa82e9db3d7b7b86b3f37600702951b2eb2f492a1aa7ab121e2beb41"},
  };
  for (const Row& row : rows) {
    net_.reqs.clear();
    g_heard.clear();
    g_kmms.clear();
    g_key_refs.clear();
    board_DspRandomNext(Bytes(kMi, kMi + 8));
    const Bytes kmm = Kmm(45);
    Send(kmm, row.ref);
    const Req* s = net_.Last('S');
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, KMM_UDP_DEFAULT_ADDRESS);
    EXPECT_EQ(s->port, KMM_UDP_DEFAULT_PORT);
    const Bytes head = {0,    0,    row.key->algorithm, static_cast<uint8_t>(row.key->keyId >> 8),
                        static_cast<uint8_t>(row.key->keyId), 1, 2, 3, 4, 5, 6, 7, 8, 0};
    ASSERT_EQ(s->data.size(), 14 + kmm.size());
    EXPECT_EQ(Bytes(s->data.begin(), s->data.begin() + 14), head);
    Bytes golden;
    for (size_t i = 0; row.cipher[i] != 0 && row.cipher[i + 1] != 0; i += 2)
      golden.push_back(static_cast<uint8_t>(std::stoul(std::string(row.cipher + i, 2), nullptr, 16)));
    EXPECT_EQ(Bytes(s->data.begin() + 14, s->data.end()), golden);
    tk::KmfPeer peer;
    peer.AddKey(*row.key);
    tk::KmfDatagram d;
    ASSERT_TRUE(peer.Open(s->data, &d));
    EXPECT_TRUE(d.deciphered);
    EXPECT_EQ(d.kmm, kmm);
    ReportSendDone(kSocket, 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm 0"}));
    // Fed back as received: the same KMM with the key handle.
    g_heard.clear();
    const Bytes sent = s->data;
    Receive(sent);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"receive 45 0"}));
    ASSERT_EQ(g_kmms.size(), 1u);
    EXPECT_EQ(g_kmms[0], kmm);
    EXPECT_EQ(g_key_refs[0], row.ref);
    Receive(tk::KmfPeer::Clear({}));  // the filter reset for the next row
    FreeEngineStreams();
  }
  // An AES-128 key has no key stream: the DSP's status, nothing sent.
  net_.reqs.clear();
  g_heard.clear();
  board_DspRandomNext(Bytes(kMi, kMi + 8));
  Send(Kmm(45), key85_);
  EXPECT_EQ(net_.Count('S'), 0u);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm " + std::to_string(DSP_CIPHER_STATUS_KEY)}));
  FreeEngineStreams();
  // The header in the clear golden bytes.
  net_.reqs.clear();
  Send({0xAB, 0xCD}, 0);
  ASSERT_NE(net_.Last('S'), nullptr);
  EXPECT_EQ(net_.Last('S')->data, (Bytes{0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD}));
  FreeEngineStreams();
}

TEST_F(KmmUdpTest, KeyWithoutMaterialNeverSendsAndDecryptionReportsNoKey) {
  Open();
  Send(Kmm(12), bare_);
  EXPECT_EQ(net_.Count('S'), 0u);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm 9"}));
  g_heard.clear();
  const tk::KmfKey bare = {0x84, 0x0999, Key(3, 32)};
  Receive(tk::KmfPeer::Keyed(bare, kMi, Kmm(12)));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"error 2457 132 2"}));
  FreeEngineStreams();
}

TEST_F(KmmUdpTest, DecryptionResultMap) {
  struct Row {
    uint16_t result;
    uint8_t status;
  };
  for (const Row& r : {Row{0, 0}, Row{2, 5}, Row{9, 2}, Row{10, 9}, Row{15, 9}, Row{1, 1}, Row{3, 1}, Row{8, 1},
                       Row{11, 1}, Row{14, 1}, Row{16, 1}, Row{18, 1}, Row{0xFFFF, 1}}) {
    EXPECT_EQ(kmm_UdpDecryptStatus(r.result), r.status) << r.result;
  }
  // A failed decryption reports the header's key id and algorithm.
  Open();
  board_DspCipherStatus(35, 2);
  Receive(tk::KmfPeer::Keyed(kKey84, kMi, Kmm(12)));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"error 258 132 5"}));
}

TEST_F(KmmUdpTest, TwoCipherOperationsKeepTheirOwnKeyAndStream) {
  Open();
  board_DspRandomHold(true);
  board_DspRandomNext(Bytes(kMi, kMi + 8));
  const Bytes out = Kmm(33, 0x70);
  Send(out, key84_);  // waits for its MI
  EXPECT_EQ(kmm_UdpCipherWaiting(), 1u);
  const Bytes in = Kmm(21, 0x30);
  Receive(tk::KmfPeer::Keyed(kKey81, kMi, in));
  EXPECT_EQ(kmm_UdpCipherWaiting(), 2u);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(board_DspRandomRelease(), 1u);
  tk::RunFor(300);
  ASSERT_NE(net_.Last('S'), nullptr);
  tk::KmfPeer peer;
  peer.AddKey(kKey84);
  tk::KmfDatagram d;
  ASSERT_TRUE(peer.Open(net_.Last('S')->data, &d));
  EXPECT_EQ(d.algorithm, 0x84);
  EXPECT_EQ(d.kmm, out);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"receive 21 0"}));
  ASSERT_EQ(g_kmms.size(), 1u);
  EXPECT_EQ(g_kmms[0], in);
  EXPECT_EQ(g_key_refs[0], key81_);
  FreeEngineStreams();

  // Four wait (an encryption holds the FIFO): a fifth encryption confirms 18
  // and sends nothing; a fifth decryption reports status 1.
  net_.reqs.clear();
  g_heard.clear();
  g_kmms.clear();
  Send(Kmm(5), key84_);
  for (uint8_t i = 0; i < 3; ++i) {
    Receive(tk::KmfPeer::Keyed(kKey81, kMi, Kmm(8, i)));
  }
  EXPECT_EQ(kmm_UdpCipherWaiting(), 4u);
  Send(Kmm(6), key85_);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm 18"}));
  Receive(tk::KmfPeer::Keyed(kKey84, kMi, Kmm(9)));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"confirm 18", "error 258 132 1"}));
  EXPECT_EQ(net_.Count('S'), 0u);
  EXPECT_EQ(board_DspRandomRelease(), 1u);
  tk::RunFor(500);
  EXPECT_EQ(kmm_UdpCipherWaiting(), 0u);
  EXPECT_EQ(net_.Count('S'), 1u);
  EXPECT_EQ(g_kmms.size(), 3u);
  FreeEngineStreams();
}

}  // namespace kmm_udp_test

namespace kmm_udp_test {

// A codeplug endpoint whose record names its own peer and ports: network 1
// names record 0, which holds 10.1.2.3, peer port 4000 and local port 4001.
class KmmUdpCodeplugTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    net_SetSocketDouble(nullptr);
    tk::MachineTest::TearDown();
  }
};

TEST_F(KmmUdpCodeplugTest, CodeplugEndpointTakesPeerAndPortsFromItsRecord) {
  constexpr uint32_t kPeer = 0x0A010203;
  FirstStartWithFactoryCodeplug({{{KMM_FIELD_NETWORK_RECORD, 1}, 0}, {{KMM_FIELD_PEER_PORT, 0}, 4000},
                                 {{KMM_FIELD_LOCAL_PORT, 0}, 4001}},
                                {{{KMM_FIELD_PEER_ADDRESS, 0}, {10, 1, 2, 3}}});
  ASSERT_FALSE(HasFatalFailure());
  BootProgrammedAgain(BOOTLDR_POWER_UP, 0, false);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  ResetKmmUdp();
  Sockets net;
  net_SetSocketDouble(&net);
  g_heard.clear();
  g_kmms.clear();
  RunOnTask(TASK_PERS, [] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 1); });
  tk::RunFor(10);
  RunOnTask(TASK_CP, [] {
    const NetCreatedEvent e{kSocket, kmm_UdpCreateTag(), 0};
    kmm_UdpOnCreatedPost(&e);
  });
  tk::RunFor(10);
  ASSERT_NE(net.Last('B'), nullptr);
  EXPECT_EQ(net.Last('B')->port, 4001);
  RunOnTask(TASK_CP, [] {
    const NetBoundEvent e{kSocket, 4001, 0};
    kmm_UdpOnBoundPost(&e);
  });
  tk::RunFor(10);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"open 1"}));
  const KmmUdpEndpoint* ep = kmm_UdpEndpointView();
  EXPECT_EQ(ep->record, 0);
  EXPECT_EQ(ep->peerAddress, kPeer);
  EXPECT_EQ(ep->peerPort, 4000);
  EXPECT_EQ(ep->isDefault, 0);
  // A datagram from the record's peer is taken, one from the default
  // address is not.
  for (uint32_t from : {KMM_UDP_DEFAULT_ADDRESS, kPeer}) {
    RunOnTask(TASK_CP, [from] {
      const Bytes d = tk::KmfPeer::Clear({0x0D, 0x01});
      NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(d.size()));
      net_PbufCopyIn(p, d.data(), static_cast<uint16_t>(d.size()));
      const NetDatagramEvent e{kSocket, p, from, 9};
      kmm_UdpOnDatagramPost(&e);
    });
    tk::RunFor(10);
  }
  EXPECT_EQ(g_kmms, (std::vector<Bytes>{{0x0D, 0x01}}));
  RunOnTask(TASK_PERS, [] {
    ByteStream* s = sys_StreamNewZeroed(1);
    sys_StreamWriteByte(s, 0x42);
    kmm_UdpSend(s, 0, 0);
    sys_StreamFree(s);
    kmm_UdpClose();
  });
  ASSERT_NE(net.Last('S'), nullptr);
  EXPECT_EQ(net.Last('S')->address, kPeer);
  EXPECT_EQ(net.Last('S')->port, 4000);
}

// A network's endpoint needs the codeplug: without instance 1 the radio stops.
TEST_F(KmmUdpCodeplugTest, NetworkEndpointWithoutTheCodeplugStopsTheRadio) {
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  ASSERT_FALSE(db_IsInstanceOpen(1));
  ResetKmmUdp();
  Sockets net;
  net_SetSocketDouble(&net);
  EXPECT_FATAL(
      RunOnTask(TASK_PERS, [] { (void)kmm_endpoint_config(11, HearOpen, HearConfirm, HearReceive, HearRxError, 2); }),
      KMM_FIELD_NETWORK_RECORD, 2);
  EXPECT_EQ(net.Count('C'), 0u);
}

}  // namespace kmm_udp_test
