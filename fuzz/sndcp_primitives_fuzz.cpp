// Fuzz target of the SNDCP engine as a whole: each input is a script of
// user primitives (ConReq, DisReq, EstReq, RelReq, TxDataReq, RxDataRsp)
// interleaved with PDUs from the air, the packet data bearer's answers and
// indications, the registry's link confirms and steps of the virtual clock,
// on a booted radio whose CP task is not started: the script plays the
// registry's confirms and the bearer (the landed one, its access machine
// and the activity arbiter held by their test taps) answers through the
// SNDCP client's call-back table.
//
// Script: one opcode byte (mod 12), then its argument bytes (missing bytes
// read 0):
//   0 ConReq            1 DisReq u            2 EstReq u g v a
//   3 RelReq u          4 TxDataReq u n       5 RxDataRsp u i
//   6 PDU s n bytes     7 Accept for the waiting NSAPI p m
//   8 bearer answer i f c k                    9 link confirm s
//   10 indication k v   11 time t (t x 50 ms)
// No stop is allowed. At the end every user leaves, outstanding work is
// answered, the bearer manager takes the engine to IDLE and the engine must
// stop; the heap then holds exactly what it held before the script (the
// streams the users gave and got, every record the engine made). A warm-up
// cycle runs before the count, so one-time blocks of other services do not
// show.
#include <cstring>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_bearer.h"
#include "calls/data_channel_access.h"
#include "calls/service_cancel.h"
#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "tests/doubles/calls/arbiter_tap.h"
#include "tests/doubles/calls/data_channel_tap.h"
#include "tests/doubles/calls/service_cancel_tap.h"
#include "tests/doubles/cp/data_service_tap.h"

namespace {

constexpr const char* kTarget = "sndcp_primitives";
constexpr size_t kMaxOps = 400;

const uint8_t* g_data;
size_t g_size;
size_t g_at;

uint8_t Next() { return g_at < g_size ? g_data[g_at++] : 0; }

// What the script's users hold: streams handed to the engine (TxDataReq,
// until TxDataCnf), streams received (RxDataInd, until RxDataRsp).
struct Held {
  ByteStream* stream;
  uint8_t clId;
};
std::vector<Held> g_given;
std::vector<Held> g_received;
bool g_scripting;  // reaches count for the input's script only

void Reach(const char* place) {
  if (g_scripting) fz::Reach(place);
}
std::vector<ByteStream*> g_released;  // datagrams the engine gave back to the registry

// Drops the entries of a user (0xFF: of any user) or of one stream.
void Forget(std::vector<Held>* v, uint8_t clId, const ByteStream* s) {
  for (size_t i = v->size(); i-- > 0;)
    if ((s != nullptr && (*v)[i].stream == s) || (s == nullptr && (clId == 0xFF || (*v)[i].clId == clId)))
      v->erase(v->begin() + static_cast<long>(i));
}

void EstCnf(const SndcpEstCnf* c) { Reach(c->Result == 0 ? "sndcp: established" : "sndcp: establish refused"); }
void RelCnf(const SndcpRelCnf*) { Reach("sndcp: released"); }
void ConInd(const SndcpConInd*) {}
void TxDataCnf(const SndcpTxDataCnf* c) {
  Reach(c->Result == 0 ? "sndcp: data sent" : "sndcp: data refused");
  Forget(&g_given, 0, c->dataHdl);
  sys_StreamFree(c->dataHdl);
}
template <uint8_t Id>
void RxDataInd(const SndcpRxDataInd* i) {
  Reach("sndcp: data received");
  g_received.push_back({i->dataHdl, Id});
}
constexpr SnUserOps kUser0 = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd<0>};
constexpr SnUserOps kUser1 = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd<1>};
constexpr SnUserOps kUser2 = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd<2>};
const SnUserOps* const kUsers[3] = {&kUser0, &kUser1, &kUser2};

void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id != PD_MSG_RELEASE) return;
  PdReleaseBody b;
  std::memcpy(&b, body, sizeof b);
  g_released.push_back(b.datagram);
}

template <int N>
void Sink(char* const* lines) {
  for (int i = 0; i < N; ++i) sys_Free(lines[i]);
}

int HeldAccess(const std::string& call) {
  if (call == "pd_DataServiceAvailable") return 1;
  return call.starts_with("pd_DataAccessControlSet") ? -1 : 1;
}

const DataClientOps* Ops() {
  const uint8_t h = sndcp_AccessTestHandle();
  return h < 2 ? pd_DataBearerTestView().slots[h] : nullptr;
}

ByteStream* Stream(const uint8_t* bytes, uint32_t n) {
  auto* copy = static_cast<uint8_t*>(sys_Malloc(n != 0 ? n : 1));
  if (n != 0) std::memcpy(copy, bytes, n);
  return sys_StreamNewReader(copy, n, 0);
}

void Deliver(uint32_t sap, ByteStream* pdu) {
  const DataServiceEntry* e = pd_ServiceEntryGet(sap, 0);
  if (e != nullptr && e->receive != nullptr) {
    e->receive(pdu, 0, 0, 0);
  } else {
    sys_StreamFree(pdu);
  }
}

// One bearer answer for the n-th outstanding request, of its kind.
void Answer(uint32_t n, uint8_t flags, uint8_t code, uint8_t key) {
  SndcpAccessRecordView v[16];
  const uint32_t count = sndcp_AccessTestRecords(v, 16);
  const DataClientOps* ops = Ops();
  if (count == 0 || ops == nullptr) return;
  const SndcpAccessRecordView r = v[n % (count < 16 ? count : 16)];
  switch (r.kind) {
    case SNDCP_ACCESS_CHANNEL: {
      const DataAccessResult a{r.token, flags & 1u, code % 8u, static_cast<uint8_t>(flags >> 1 & 1), 0, key,
                               static_cast<uint8_t>(flags >> 2 & 1)};
      ops->accessDone(&a);
      return;
    }
    case SNDCP_ACCESS_RELEASE: ops->releaseDone(r.token); return;
    case SNDCP_ACCESS_CONTROL: {
      const DataClientAnswer a{r.token, 0, 0};
      ops->accessControlSet(&a);
      return;
    }
    default: {
      const DataClientAnswer a{r.token, flags & 1u, code};
      ops->reconnectDone(&a);
      return;
    }
  }
}

void Indication(uint8_t kind, uint8_t value) {
  const DataClientOps* ops = Ops();
  if (ops == nullptr) return;
  switch (kind % 5) {
    case 0: ops->bearerUp(); return;
    case 1: ops->tornDown(value % 8); return;
    case 2: ops->linkStatus(value % 5); return;
    case 3: ops->registrationChanged(); return;
    default: pd_DataConfirmOffer([](uint32_t) {}, value); return;
  }
}

void Op(void*) {
  const uint8_t op = Next() % 12;
  switch (op) {
    case 0: {
      uint8_t id = 0;
      for (uint8_t u = 0; u < 3; ++u)
        if (!sndcp_UserValid(u)) {
          (void)sndcp_ConReq(kUsers[u], &id);
          return;
        }
      (void)sndcp_ConReq(kUsers[0], &id);  // a fourth: refused
      return;
    }
    case 1: {
      const uint8_t u = Next() % 4;
      // A leaving user touches nothing of its own any more: its received
      // streams stay in their records, its given ones with the engine.
      if (sndcp_UserValid(u)) {
        Forget(&g_received, u, nullptr);
        Forget(&g_given, u, nullptr);
      }
      sndcp_DisReq(u);
      return;
    }
    case 2: {
      const uint8_t u = Next() % 4;
      const uint8_t g = Next();
      const uint8_t v = Next();
      const uint8_t a = Next();
      sndcp_EstReq(SndcpEstReq{u, g, (a & 1u) != 0 ? 1u : (a & 2u) != 0 ? 15u : 0u, 0x0A000000u | a, v % 4u,
                               static_cast<uint32_t>(v >> 7), static_cast<uint16_t>(1 + g % 3)});
      return;
    }
    case 3: {
      const uint8_t u = Next() % 4;
      sndcp_RelReq(SndcpRelReq{u, Next()});
      return;
    }
    case 4: {
      const uint8_t u = Next() % 4;
      const uint32_t n = Next() * 7u;
      std::vector<uint8_t> bytes(n, 0x45);
      ByteStream* s = Stream(bytes.data(), n);
      if (!sndcp_UserValid(u)) {
        // Dropped after its trace: the stream stays with the sender.
        sndcp_TxDataReq(SndcpTxDataReq{u, s});
        g_released.push_back(s);  // freed with the registry's datagrams
        return;
      }
      g_given.push_back({s, u});
      sndcp_TxDataReq(SndcpTxDataReq{u, s});
      return;
    }
    case 5: {
      const uint8_t i = Next();
      if (g_received.empty()) return;
      const Held h = g_received[i % g_received.size()];
      Forget(&g_received, 0, h.stream);
      sndcp_RxDataRsp(SndcpRxDataRsp{h.clId, h.stream});
      return;
    }
    case 6: {
      const uint32_t sap = (Next() & 1) != 0 ? SNDCP_SAP_CONTROL : SNDCP_SAP_USER_DATA;
      const uint32_t n = Next() % 24;
      uint8_t bytes[24] = {};
      for (uint32_t k = 0; k < n; ++k) bytes[k] = Next();
      Deliver(sap, Stream(bytes, n));
      return;
    }
    case 7: {
      const uint8_t p = Next();
      const uint8_t m = Next();
      const uint8_t nsapi = static_cast<uint8_t>(sndcp_ProcTestView().nsapi & 0x0F);
      const uint8_t accept[] = {nsapi, static_cast<uint8_t>((p & 0xF0) | 6), 0x41, 0x0A, 0x01, 0x02, 0x03, 0x00, 0x00,
                                static_cast<uint8_t>((1 + m % 4) << 4), 0x01, 0x00, 0x00};
      Deliver(SNDCP_SAP_CONTROL, Stream(accept, sizeof accept));
      return;
    }
    case 8: {
      const uint8_t n = Next();
      const uint8_t f = Next();
      const uint8_t c = Next();
      Answer(n, f, c, Next());
      return;
    }
    case 9: {
      const uint8_t s = Next();
      ByteStream* out = sndcp_LinkTxStream();
      const DataServiceEntry* e = pd_ServiceEntryGet((s & 0x80) != 0 ? SNDCP_SAP_USER_DATA : SNDCP_SAP_CONTROL, 0);
      if (out != nullptr && e != nullptr) e->confirm(out, s % 5);
      return;
    }
    case 10: {
      const uint8_t k = Next();
      Indication(k, Next());
      return;
    }
    default: return;
  }
}

bool g_done;

void Setup(void*) {
  pd_ServiceReset();
  pd_DataServiceReset();
  sndcp_StateTestReset();
  sndcp_Init();
  sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET, Sink<3>);
  sndcp_TraceSubscribe(SNDCP_TRACE_TX_DATA, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, Sink<2>);
  sndcp_TraceSubscribe(SNDCP_TRACE_RX_DATA, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, Sink<2>);
  for (uint32_t c : {SNDCP_TRACE_USER_CONNECTION, SNDCP_TRACE_TX_USER_DATA, SNDCP_TRACE_RX_USER_DATA,
                     SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_STATE})
    sndcp_TraceSubscribe(c, SNDCP_TRACE_SET, Sink<1>);
  g_done = true;
}

// The registry's part in the end: the datagrams given back are freed.
void FreeReleased() {
  for (ByteStream* s : g_released) sys_StreamFree(s);
  g_released.clear();
}

void RunOps(size_t max) {
  for (size_t n = 0; n < max && g_at < g_size; ++n) {
    const uint8_t op = g_data[g_at];
    if (op % 12 == 11) {
      ++g_at;
      tk::RunFor(50u * Next());
      continue;
    }
    sys_PostCallNoArgs(TASK_PERS, Op);
    tk::RunFor(5);
  }
}

// Everything outstanding answered, every user gone, the bearer manager's
// IDLE: the engine must stop and give every block back.
void Leave(void*) {
  for (uint8_t u = 0; u < 3; ++u) sndcp_DisReq(u);
  g_received.clear();
  g_given.clear();  // the engine's now, until it frees them
}
bool g_busy;
bool g_awaiting_air;  // a procedure waits for the air's answer (state 3)
void AnswerAll(void*) {
  ByteStream* out = sndcp_LinkTxStream();
  const DataServiceEntry* e = pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0);
  if (out != nullptr && e != nullptr) e->confirm(out, 2);
  Answer(0, 1, 0, 0);
  SndcpAccessRecordView v[1];
  const SndcpProcView p = sndcp_ProcTestView();
  // After a busy link only the bearer's link status 0 lets context jobs go
  // on (it sends it when the activity is granted again).
  if (p.jobsBlocked != 0 && Ops() != nullptr) Ops()->linkStatus(0);
  g_awaiting_air = p.exists && p.state == 3;
  g_busy = p.exists || p.jobs != 0 || sndcp_AccessTestRecords(v, 1) != 0 || sndcp_LinkTxBusy() || sndcp_TxBusy();
}
// Answers until nothing waits (a procedure waiting for the air's answer
// needs its guard timer's expiries).
void Settle() {
  for (int i = 0; i < 200; ++i) {
    sys_PostCallNoArgs(TASK_PERS, AnswerAll);
    tk::RunFor(20);
    if (!g_busy) return;
    if (g_awaiting_air) tk::RunFor(3100);
  }
  fz::Finding(kTarget, "end", "work still outstanding");
}
void Stop(void*) {
  sndcp_GoIdle();
  sndcp_StopWhenIdle();
}
uint32_t g_count;
void Count(void*) {
  FreeReleased();
  sys_TimerFreeDeleted();
  g_count = sys_HeapLiveBlocks();
  g_done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  g_given.clear();
  g_received.clear();
  g_released.clear();
  g_scripting = false;
  pd_DataChannelTestTap(HeldAccess);
  call_ServiceCancelTestTap([](const std::string&, const ServiceCancelRequest*) { return true; });
  call_ArbiterTestTap([](const std::string&, ArbiterClient*) {}, true);
  pd_ServiceTap(Tap);
  try {
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, Setup);
    tk::RunFor(10);
    if (!g_done) fz::Finding(kTarget, "setup", "the PERS task did not run the setup");
    // A warm-up cycle first, so the services' one-time blocks are made
    // before the heap is counted: connect, IDLE, establish, send, receive,
    // leave.
    static const uint8_t kWarmUp[] = {0,    10, 1, 2,  2, 0, 0, 0x80, 1, 8, 0, 0,  0, 0, 9, 0, 7, 0x20, 3,
                                      4,    0,  6, 8,  0, 2, 0, 0,    9, 0x80, 6, 0, 3, 0x51, 0, 0x45, 5, 0,
                                      1,    0,  11, 200};
    g_data = kWarmUp;
    g_size = sizeof kWarmUp;
    g_at = 0;
    RunOps(kMaxOps);
    sys_PostCallNoArgs(TASK_PERS, Leave);
    Settle();
    sys_PostCallNoArgs(TASK_PERS, Stop);
    tk::RunFor(50);
    sys_PostCallNoArgs(TASK_PERS, Count);
    tk::RunFor(10);
    const uint32_t before = g_count;

    g_scripting = true;
    g_data = data;
    g_size = size;
    g_at = 0;
    RunOps(kMaxOps);
    g_scripting = false;
    sys_PostCallNoArgs(TASK_PERS, Leave);
    Settle();
    sys_PostCallNoArgs(TASK_PERS, Stop);
    tk::RunFor(50);
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, Count);
    tk::RunFor(10);
    if (!g_done) fz::Finding(kTarget, "end", "the PERS task did not run the check");
    if (sndcp_EngineTestUp()) fz::Finding(kTarget, "end", "the engine did not stop");
    if (g_count != before)
      fz::Finding(kTarget, "end",
                  "heap blocks " + std::to_string(before) + " before, " + std::to_string(g_count) + " after");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(kTarget, "script", stop);
  }
  pd_ServiceTap(nullptr);
  pd_DataChannelTestTap(nullptr);
  call_ServiceCancelTestTap(nullptr);
  call_ArbiterTestTap(nullptr, false);
}

}  // namespace

int kr_FuzzSndcpPrimitives(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}
