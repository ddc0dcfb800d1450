// Fuzz target of the SNDCP receive dispatcher: each input is one PDU as the
// data service registry hands it to the PERS task of a radio in its
// alternate state, with the engine READY and its channel-access client
// registered with the packet data bearer, a user in slot 0 that hands every
// datagram it receives straight back (RxDataRsp), two contexts in the table
// (NSAPI 1 of that user, NSAPI 2 of a user that has left), an activation
// procedure waiting for NSAPI 3 and a subscriber on every trace category
// that PDUs reach. No stop is allowed; the datagram must go back to the
// registry exactly once, and every block the PDU made (APN, PCO, trace
// lines, access records, jobs) must be freed or handed on: once the jobs and
// the procedure are stopped and a context the PDU created is destroyed, the
// heap holds what it held before, less the procedure and the context table
// when the PDU deactivated every context.
#include <cstring>
#include <string>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "tests/doubles/cp/data_service_tap.h"

namespace {

constexpr const char* kTarget = "sndcp_pdu";

const uint8_t* g_data;
size_t g_size;
bool g_done;
uint32_t g_live;        // heap blocks before the datagram was made
uint32_t g_table_gone;  // 1 when the PDU emptied the context table
ByteStream* g_datagram;
uint32_t g_releases;

void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id != PD_MSG_RELEASE) return;
  PdReleaseBody b;
  std::memcpy(&b, body, sizeof b);
  if (b.datagram == g_datagram) ++g_releases;
}

template <int N>
void Sink(char* const* lines) {
  for (int i = 0; i < N; ++i) sys_Free(lines[i]);
}

SndcpContext Context(uint32_t nsapi) {
  SndcpContext c{};
  c.clId = static_cast<uint8_t>(nsapi - 1);  // user 1 has left
  c.NSAPI = nsapi;
  c.NAT = 1;
  c.IpAddr = 0x0A000000 | nsapi;
  c.MTU = 1500;
  return c;
}

void HandBack(const SndcpRxDataInd* ind) { sndcp_RxDataRsp(SndcpRxDataRsp{0, ind->dataHdl}); }
constexpr SnUserOps kUser = {nullptr, nullptr, nullptr, nullptr, HandBack};

void Receive(void*) {
  sndcp_Init();
  sndcp_UsersTestOccupy(0, &kUser);
  if (!sndcp_AccessRegister()) fz::Finding(kTarget, "setup", "the bearer refused the client");
  sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET, Sink<3>);
  for (uint32_t c : {SNDCP_TRACE_RX_USER_DATA, SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_STATE})
    sndcp_TraceSubscribe(c, SNDCP_TRACE_SET, Sink<1>);
  sndcp_StateInit();
  sndcp_StateSet(SNDCP_STATE_IDLE);
  sndcp_EnterReady();
  sndcp_ContextCreate(1, Context(1));
  sndcp_ContextCreate(1, Context(2));
  sndcp_ProcTestWaiting(3, 3, nullptr);

  g_live = sys_HeapLiveBlocks();
  auto* copy = static_cast<uint8_t*>(sys_Malloc(g_size != 0 ? static_cast<uint32_t>(g_size) : 1));
  if (g_size != 0) std::memcpy(copy, g_data, g_size);
  g_datagram = sys_StreamNewReader(copy, static_cast<uint32_t>(g_size), 0);
  const SndcpRxCounts before = *sndcp_RxCounts();
  const bool table = sndcp_ContextTableView() != nullptr;
  sndcp_PduReceive(g_datagram);
  g_table_gone = table && sndcp_ContextTableView() == nullptr ? 1 : 0;

  const SndcpRxCounts& after = *sndcp_RxCounts();
  if (after.refused != before.refused) fz::Reach("sndcp: refused");
  if (after.accept != before.accept) fz::Reach("sndcp: accept");
  if (after.command != before.command) fz::Reach("sndcp: activation command");
  if (after.deactivation != before.deactivation) fz::Reach("sndcp: deactivation");
  if (after.reject != before.reject) fz::Reach("sndcp: reject");
  if (after.userData != before.userData) fz::Reach("sndcp: user data");
  if (after.notIntact != before.notIntact) fz::Reach("sndcp: not intact");
  if (sndcp_ContextExists(3) != 0) fz::Reach("sndcp: accept handed over");
  g_done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size > 0xFFFF ? 0xFFFF : size;
  g_done = false;
  g_releases = 0;
  pd_ServiceTap(Tap);
  try {
    sys_PostCallNoArgs(TASK_PERS, Receive);
    tk::RunFor(50);
    if (!g_done) fz::Finding(kTarget, "receive", "the PDU was not taken on the PERS task");
    if (g_releases != 1) fz::Finding(kTarget, "receive", "the datagram was not given back exactly once");
    // Once the CP task has freed the released datagram and the work the PDU
    // queued is stopped, the heap holds what it held before, less the
    // procedure and the context table when the PDU emptied it.
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      sndcp_ProcStop();
      sndcp_ContextDestroy(0, 3);
      if (sys_HeapLiveBlocks() + g_table_gone + 1 != g_live)
        fz::Finding(kTarget, "drain",
                    "heap blocks " + std::to_string(g_live) + " before, " + std::to_string(sys_HeapLiveBlocks()) +
                        " after");
      g_done = true;
    });
    tk::RunFor(20);
    if (!g_done) fz::Finding(kTarget, "drain", "the PERS task did not run the check");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(kTarget, "receive", stop);
  }
  pd_ServiceTap(nullptr);
}

}  // namespace

int kr_FuzzSndcpPdu(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kRadioAlternate, RunInput, data, size);
  return 0;
}
