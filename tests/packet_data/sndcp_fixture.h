// A booted radio with the SNDCP engine's modules fresh on the PERS task: no
// context table, state CLOSED, no trace subscriber, the forward stand-ins
// cleared; every datagram the engine gives back to the registry is recorded
// with its flag, and the trace lines of the subscribed categories are kept
// (and freed, so the heap shows a line the engine leaked).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_packet_data_standins.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_engine_standins.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "tests/core/boot_fixture.h"

namespace sndcp_fixture {

using Bytes = std::vector<uint8_t>;

struct Release {
  ByteStream* datagram;
  uint32_t flag;
};
inline std::vector<Release> g_releases;
inline std::vector<std::string> g_lines;  // every non-null line of every category, in order

inline void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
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

class SndcpTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_releases.clear();
    g_lines.clear();
    RunOnTask(TASK_PERS, [] {
      sndcp_EngineStandinsTestReset();
      kmm_PacketDataStandinsTestReset();
      sndcp_TraceTestReset();
      sndcp_ContextTableInit();
      sndcp_StateTestReset();
      sndcp_StateInit();
      *sndcp_RxCounts() = SndcpRxCounts{};
    });
    pd_ServiceTap(Tap);
    tk::ClearLogs();
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    BootedTest::TearDown();
  }
  static void Subscribe(uint32_t category) {
    RunOnTask(TASK_PERS, [category] { sndcp_TraceSubscribe(category, SNDCP_TRACE_SET, SinkOf(category)); });
  }
  static SndcpEngineStandinsFake& F() { return *sndcp_EngineStandinsFake(); }
};

}  // namespace sndcp_fixture
