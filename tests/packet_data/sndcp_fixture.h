// A booted radio with the SNDCP engine's modules fresh on the PERS task
// (sndcp_Init): no context table, state CLOSED, no trace subscriber, no
// user; every datagram the engine gives back to the registry is recorded
// with its flag, and the trace lines of the subscribed categories are kept
// (and freed, so the heap shows a line the engine leaked). Recording users
// put what they receive in g_calls ("ConInd clId snHdl connection IpAddr
// MTU", "EstCnf clId clHdl result reason IpAddr MTU", "RelCnf clId clHdl",
// "TxDataCnf clId result", "RxDataInd clId"); Occupy() seats them in the
// three slots without bringing the engine up.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_bearer.h"
#include "calls/data_channel_access.h"
#include "calls/service_cancel.h"
#include "core/heap.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_inhibit.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/calls/arbiter_tap.h"
#include "tests/doubles/calls/data_channel_tap.h"
#include "tests/doubles/calls/service_cancel_tap.h"
#include "tests/doubles/cp/data_service_tap.h"

namespace sndcp_fixture {

using Bytes = std::vector<uint8_t>;

struct Release {
  ByteStream* datagram;
  uint32_t flag;
};
inline std::vector<Release> g_releases;
inline std::vector<std::string> g_lines;  // every non-null line of every category, in order
inline std::vector<std::string> g_calls;  // what the recording users received, in order
inline std::vector<ByteStream*> g_rx_streams;  // RxDataInd streams, in order

inline std::string Dec(uint32_t v) { return std::to_string(v); }

template <int Id>
struct Recorder {
  static std::string P(const char* what) { return std::string(what) + " " + Dec(Id); }
  static void EstCnf(const SndcpEstCnf* c) {
    g_calls.push_back(P("EstCnf") + " " + Dec(c->clHdl) + " " + Dec(c->Result) + " " + Dec(c->Reason) + " " +
                      Dec(c->IpAddr) + " " + Dec(c->MTU));
  }
  static void RelCnf(const SndcpRelCnf* c) { g_calls.push_back(P("RelCnf") + " " + Dec(c->clHdl)); }
  static void ConInd(const SndcpConInd* i) {
    g_calls.push_back(P("ConInd") + " " + Dec(i->snHdl) + " " + Dec(i->connection) + " " + Dec(i->IpAddr) + " " +
                      Dec(i->MTU));
  }
  static void TxDataCnf(const SndcpTxDataCnf* c) { g_calls.push_back(P("TxDataCnf") + " " + Dec(c->Result)); }
  static void RxDataInd(const SndcpRxDataInd* i) {
    g_calls.push_back(P("RxDataInd"));
    g_rx_streams.push_back(i->dataHdl);
  }
  static constexpr SnUserOps kOps = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd};
};
inline const SnUserOps* const kUsers[3] = {&Recorder<0>::kOps, &Recorder<1>::kOps, &Recorder<2>::kOps};

// The packet data bearer held: its trunked data channel access machine,
// the withdrawals and the activity arbiter are logged in g_bearer and do
// nothing (the data service is available; the data access control word is
// still kept), so the test plays every answer the bearer would give.
inline std::vector<std::string> g_bearer;
inline int HeldAccess(const std::string& call) {
  if (call == "pd_DataServiceAvailable") return 1;
  g_bearer.push_back(call);
  return call.starts_with("pd_DataAccessControlSet") ? -1 : 1;
}
inline bool HeldCancel(const std::string& call, const ServiceCancelRequest*) {
  g_bearer.push_back(call);
  return true;
}
inline void HoldBearer() {
  g_bearer.clear();
  pd_DataChannelTestTap(HeldAccess);
  call_ServiceCancelTestTap(HeldCancel);
  call_ArbiterTestTap([](const std::string& call, ArbiterClient*) { g_bearer.push_back(call); }, true);
  RunOnTask(TASK_PERS, [] { pd_DataServiceReset(); });
}
// The next HoldBearer (or boot) resets the bearer: a test may end stopped.
inline void ReleaseBearer() {
  pd_DataChannelTestTap(nullptr);
  call_ServiceCancelTestTap(nullptr);
  call_ArbiterTestTap(nullptr, false);
}

// The channel-access client's outstanding requests, as the calls they made.
inline std::vector<std::string> AccessCalls() {
  SndcpAccessRecordView v[32];
  const uint32_t n = sndcp_AccessTestRecords(v, 32);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n && i < 32; ++i) {
    switch (v[i].kind) {
      case SNDCP_ACCESS_CHANNEL:
        out.push_back("AccessRequest " + Dec(v[i].activation) + " " + Dec(v[i].nsapi));
        break;
      case SNDCP_ACCESS_RELEASE: out.push_back("ChannelRelease"); break;
      case SNDCP_ACCESS_STANDBY:
        out.push_back("AccessStandby " + Dec(v[i].value >> 8) + " " + Dec(v[i].value & 0xFF));
        break;
      case SNDCP_ACCESS_CANCEL: out.push_back("AccessCancel"); break;
      default: out.push_back("AccessControlSet " + Dec(v[i].value)); break;
    }
  }
  return out;
}
// The token of the n-th outstanding record (0 when none).
inline uint32_t AccessToken(uint32_t n = 0) {
  SndcpAccessRecordView v[32];
  return sndcp_AccessTestRecords(v, 32) > n ? v[n].token : 0;
}

// What the engine handed the registry to send (the CP task is not started:
// the test confirms each send itself, as the registry would, by message).
struct Send {
  PdSendEntry entry;
  std::vector<uint8_t> bytes;  // from the read position, as sent
};
inline std::vector<Send> g_sends;

inline void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id == PD_MSG_SEND) {
    Send s{};
    std::memcpy(&s.entry, body, sizeof s.entry);
    s.bytes.resize(sys_StreamAvailable(s.entry.datagram));
    (void)sys_StreamPeek(s.entry.datagram, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()),
                         s.entry.datagram->readPos);
    g_sends.push_back(s);
    return;
  }
  if (id != PD_MSG_RELEASE) return;
  PdReleaseBody b;
  std::memcpy(&b, body, sizeof b);
  g_releases.push_back({b.datagram, b.flag});
}

template <int N>
void Sink(char* const* lines) {
  for (int i = 0; i < N; ++i) {
    if (lines[i] == nullptr) continue;
    g_lines.emplace_back(lines[i]);
    sys_Free(lines[i]);
  }
}
inline SndcpTraceFn SinkOf(uint32_t category) {
  if (category == SNDCP_TRACE_CONTROL) return Sink<3>;
  if (category == SNDCP_TRACE_TX_DATA || category == SNDCP_TRACE_RX_DATA) return Sink<2>;
  return Sink<1>;
}

// A received datagram over a heap copy of the bytes.
inline ByteStream* Datagram(const Bytes& b) {
  auto* copy = static_cast<uint8_t*>(sys_Malloc(b.empty() ? 1 : static_cast<uint32_t>(b.size())));
  if (!b.empty()) std::memcpy(copy, b.data(), b.size());
  return sys_StreamNewReader(copy, static_cast<uint32_t>(b.size()), 0);
}
// Every octet of the stream from its read position.
inline Bytes Contents(ByteStream* s) {
  Bytes out;
  const uint32_t end = s->head != nullptr ? s->head->chainLength : 0;
  for (uint32_t at = s->readPos; at < end; ++at) {
    uint8_t b = 0;
    (void)sys_StreamPeek(s, &b, 1, at);
    out.push_back(b);
  }
  return out;
}

inline SndcpContext Image(uint32_t nsapi, uint8_t clId) {
  SndcpContext c{};
  c.clId = clId;
  c.NSAPI = nsapi;
  c.NAT = 1;
  c.IpAddr = 0x0A010203;
  c.MTU = 1500;
  c.PDUPM = 2;
  return c;
}

inline uint32_t LogCount(uint32_t line) {
  uint32_t n = 0;
  for (const HalLogRecord& r : tk::Logs()) n += r.line == line ? 1 : 0;
  return n;
}

// NSAPI n, PDUPM p, Ready 10 s, Standby 5 min, dynamic 10.1.2.3, MTU 1500, DAC 0.
inline Bytes Accept(uint32_t nsapi, uint32_t pdupm = 2) {
  return {static_cast<uint8_t>(nsapi), static_cast<uint8_t>(pdupm << 4 | 6), 0x41, 0x0A, 0x01, 0x02, 0x03, 0x00,
          0x00, 0x40, 0x02, 0x00, 0x00};
}

class SndcpTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_releases.clear();
    g_sends.clear();
    g_lines.clear();
    g_calls.clear();
    g_rx_streams.clear();
    RunOnTask(TASK_PERS, [] {
      kmm_ExtFunctionTestReset();
      sndcp_TraceTestReset();
      sndcp_StateTestReset();
      sndcp_Init();
      *sndcp_RxCounts() = SndcpRxCounts{};
    });
    pd_ServiceTap(Tap);
    HoldBearer();
    tk::ClearLogs();
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    ReleaseBearer();
    BootedTest::TearDown();
  }
  static void Subscribe(uint32_t category) {
    RunOnTask(TASK_PERS, [category] { sndcp_TraceSubscribe(category, SNDCP_TRACE_SET, SinkOf(category)); });
  }
  // The bearer manager's part: the engine leaves CLOSED.
  static void Open() {
    RunOnTask(TASK_PERS, [] { sndcp_GoIdle(); });
  }
  static const DataClientOps* Ops() { return pd_DataBearerTestView().slots[sndcp_AccessTestHandle()]; }
  // The bearer answers the n-th outstanding request of the SNDCP client.
  static void Grant(uint32_t n = 0, uint8_t confirmed = 1, uint32_t keyRef = 0, uint8_t held = 0) {
    RunOnTask(TASK_PERS, [=] {
      const DataAccessResult r{AccessToken(n), 0, 0, confirmed, 0, keyRef, held};
      Ops()->accessDone(&r);
    });
    tk::RunFor(10);
  }
  // The registry confirms the i-th send with the pair's confirm handler.
  static void Confirm(size_t i, uint32_t status = 0) {
    ASSERT_LT(i, g_sends.size());
    const PdSendEntry e = g_sends[i].entry;
    RunOnTask(TASK_PERS, [=] {
      const DataServiceEntry* entry = pd_ServiceEntryGet(e.sap, e.mfid);
      ASSERT_NE(entry, nullptr);
      entry->confirm(e.datagram, status);
    });
    tk::RunFor(10);
  }
  // The registry delivers a PDU to the pair's receive handler.
  static void ReceivePdu(uint32_t sap, const Bytes& pdu) {
    RunOnTask(TASK_PERS, [=] {
      const DataServiceEntry* entry = pd_ServiceEntryGet(sap, 0);
      ASSERT_NE(entry, nullptr);
      entry->receive(Datagram(pdu), 0, 0, 0);
    });
    tk::RunFor(10);
  }
  // The recording users in the three slots and the channel-access client
  // with the (held) bearer, the SAPs not registered.
  static void Occupy() {
    RunOnTask(TASK_PERS, [] {
      for (uint8_t i = 0; i < 3; ++i) sndcp_UsersTestOccupy(i, kUsers[i]);
      ASSERT_TRUE(sndcp_AccessRegister());
    });
  }
};

}  // namespace sndcp_fixture
