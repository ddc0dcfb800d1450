#include "packet_data/console/sndcp_console.h"

#include <cstdio>
#include <cstring>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "packet_data/sndcp/sndcp_users.h"

namespace {

struct Module {
  ScpSession* port;  // the session the last command came on
  uint8_t clId;      // the console's SNDCP user id, valid while registered
  bool registered;
  uint32_t accepted;
  uint32_t refused;
};
Module g;

constexpr uint16_t kGuardSeconds = 60;
constexpr uint16_t kConActLength = 19;  // "VVAA" and "ddd.ddd.ddd.ddd"

// The port, unless its session has gone since the command came.
ScpSession* Port() { return g.port != nullptr && g.port == scp_GetSession() ? g.port : nullptr; }

void Write(const char* text, size_t length) {
  ScpSession* s = Port();
  while (length != 0) {
    const uint16_t n = length > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(length);
    scp_WritePort(s, text, n);
    text += n;
    length -= n;
  }
}
// A literal ending in CR, written with its terminating zero byte.
template <size_t N>
void WriteLiteral(const char (&text)[N]) {
  Write(text, N);
}
void LineEnd() {
  ScpSession* s = Port();
  if (s != nullptr) scp_WritePort(s, "\r\n", s->crlf != 0 ? 2 : 1);
}
void Idle() { scp_SendIdleMarker(Port()); }

// n decimal digits at text; -1 when one is not a digit.
int Decimal(const char* text, uint32_t n) {
  uint32_t v = 0;
  return sys_ParseDecimalN(n, text, &v) != 0 ? static_cast<int>(v) : -1;
}

// ---- The engine's call-backs: posted to PERS, handled there ----

void OnEstCnf(void* a) {
  const auto c = sys_ValueOf<SndcpEstCnf>(a);
  char line[48];
  int n = 0;
  if (c.Result == 0) {
    n = snprintf(line, sizeof line, "S1:ConActReq:SUCCESS %04u %03u.%03u.%03u.%03u", c.MTU % 10000u,
                 c.IpAddr >> 24, c.IpAddr >> 16 & 0xFF, c.IpAddr >> 8 & 0xFF, c.IpAddr & 0xFF);
  } else {
    n = snprintf(line, sizeof line, "S1:ConActReq:FAILED %u", c.Reason % 10u);
  }
  Write(line, static_cast<size_t>(n));
  LineEnd();
  Idle();
}

void OnRelCnf(void* a) {
  if (sys_ValueOf<SndcpRelCnf>(a).clHdl != 0) return;
  WriteLiteral("S1:ConDeactReq:SUCCESS\r");
  Idle();
}

void OnTxDataCnf(void* a) {
  const auto c = sys_ValueOf<SndcpTxDataCnf>(a);
  if (c.Result == 0) {
    WriteLiteral("S1:TxDataReq:SUCCESS\r");
  } else {
    char line[24];
    const int n = snprintf(line, sizeof line, "S1:TxDataReq:FAILED %u", c.Result % 10u);
    Write(line, static_cast<size_t>(n));
    LineEnd();
  }
  Idle();
  sys_StreamFree(c.dataHdl);
}

void OnRxDataInd(void* a) {
  ByteStream* s = sys_ValueOf<SndcpRxDataInd>(a).dataHdl;
  if (s != nullptr) {
    static constexpr char kHead[] = "S1:RxData ";
    Write(kHead, sizeof kHead - 1);
    const uint32_t from = sys_StreamReadPos(s);
    const uint32_t total = sys_StreamAvailable(s);
    uint8_t chunk[64];
    char text[2 * sizeof chunk];
    for (uint32_t at = 0; at < total;) {
      const uint32_t want = total - at < sizeof chunk ? total - at : sizeof chunk;
      const uint16_t got = sys_StreamPeek(s, chunk, want, from + at);
      if (got == 0) break;
      for (uint16_t i = 0; i < got; i++) sys_FormatHexByte(chunk[i], &text[2 * i]);
      Write(text, 2u * got);
      at += got;
    }
    LineEnd();
    Idle();
  }
  sndcp_RxDataRsp(SndcpRxDataRsp{g.clId, s});
}

void EstCnf(const SndcpEstCnf* c) { sys_PostValue(TASK_PERS, OnEstCnf, *c); }
void RelCnf(const SndcpRelCnf* c) { sys_PostValue(TASK_PERS, OnRelCnf, *c); }
void ConInd(const SndcpConInd*) {}
void TxDataCnf(const SndcpTxDataCnf* c) { sys_PostValue(TASK_PERS, OnTxDataCnf, *c); }
void RxDataInd(const SndcpRxDataInd* i) { sys_PostValue(TASK_PERS, OnRxDataInd, *i); }
constexpr SnUserOps kOps = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd};

// ---- Trace printers ----

struct Texts {
  char* t[3];
};

void WriteText(const char* text) { Write(text, std::strlen(text)); }
void FreeTexts(const Texts& x) {
  for (char* t : x.t) sys_Free(t);
}

void PrintOne(void* a) {
  const auto x = sys_ValueOf<Texts>(a);
  WriteText("S2:");
  WriteText(x.t[0]);
  LineEnd();
  Idle();
  FreeTexts(x);
}
void PrintTwo(void* a) {
  const auto x = sys_ValueOf<Texts>(a);
  for (int i = 0; i < 2; i++) {
    if (x.t[i] == nullptr) continue;
    WriteText("S2:");
    WriteText(x.t[i]);
    LineEnd();
    Idle();
  }
  FreeTexts(x);
}
void PrintThree(void* a) {
  const auto x = sys_ValueOf<Texts>(a);
  WriteText("S2:");
  for (const char* t : x.t)
    if (t != nullptr) WriteText(t);
  LineEnd();
  Idle();
  FreeTexts(x);
}

template <int N>
void Subscriber(char* const* lines) {
  Texts x{};
  for (int i = 0; i < N; i++) x.t[i] = lines[i];
  sys_PostValue(TASK_PERS, N == 1 ? PrintOne : N == 2 ? PrintTwo : PrintThree, x);
}

// ---- S1 commands ----

void ConnectInPers(void*) {
  uint8_t id = 0;
  if (sndcp_ConReq(&kOps, &id)) {
    g.clId = id;
    g.registered = true;
    WriteLiteral("S1:Connect:SUCCESS\r");
  } else {
    WriteLiteral("S1:Connect:FAILED\r");
  }
  Idle();
}

void DisconnectInPers(void*) {
  if (g.registered) sndcp_DisReq(g.clId);
  g.registered = false;
  WriteLiteral("S1:Disconnect:SUCCESS\r");
  Idle();
}

uint32_t ConActReq(uint16_t length, const char* data) {
  if (length < kConActLength) return SCP_RESULT_FORMAT;
  const int selector = Decimal(data, 2);
  const int addr_type = Decimal(data + 2, 2);
  // Selector 00 asks for SNDCP version 1, 01 for version 2; the engine
  // knows no other.
  if (selector < 0 || selector > 1 || addr_type < 0) return SCP_RESULT_FORMAT;
  uint32_t ip = 0;
  for (int i = 0; i < 4; i++) {
    const char* group = data + 4 + 4 * i;
    const int v = Decimal(group, 3);
    if (v < 0 || (i < 3 && group[3] != '.')) return SCP_RESULT_FORMAT;
    ip = ip << 8 | (static_cast<uint32_t>(v) & 0xFF);
  }
  if (g.registered) {
    sndcp_EstReq(SndcpEstReq{g.clId, 0, static_cast<uint32_t>(addr_type), ip, 0, static_cast<uint32_t>(selector),
                             kGuardSeconds});
  }
  return SCP_RESULT_OK;
}

uint32_t TxDataReq(uint16_t length, const char* data) {
  const uint32_t n = length / 2u;
  for (uint32_t i = 0; i < 2 * n; i++)
    if (sys_IsHexDigit(data[i]) == 0) return SCP_RESULT_FORMAT;
  if (!g.registered) return SCP_RESULT_OK;
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(n == 0 ? 1 : n));
  for (uint32_t i = 0; i < n; i++) bytes[i] = static_cast<uint8_t>(sys_HexDigitValue(data[2 * i]) << 4 | sys_HexDigitValue(data[2 * i + 1]));
  sndcp_TxDataReq(SndcpTxDataReq{g.clId, sys_StreamNewReader(bytes, n, STREAM_SEGMENT_OWNED)});
  return SCP_RESULT_OK;
}

uint32_t S1(uint32_t type, uint16_t length, const char* data) {
  switch (type) {
    case 0:
      sys_PostCallNoArgs(TASK_PERS, ConnectInPers);
      return SCP_RESULT_OK;
    case 1:
      sys_PostCallNoArgs(TASK_PERS, DisconnectInPers);
      return SCP_RESULT_OK;
    case 2:
      return ConActReq(length, data);
    case 3:
      if (g.registered) sndcp_RelReq(SndcpRelReq{g.clId, 0});
      return SCP_RESULT_OK;
    case 4:
      return TxDataReq(length, data);
    default:
      return SCP_RESULT_FORMAT;
  }
}

// ---- S2 commands ----

// Two categories under one type: 0 switches both off, 1..levels the first
// on at that level, the next `levels` values the second.
using SubscribeFn = void (*)(uint32_t operation, SndcpTraceFn fn);
uint32_t Pair(uint32_t v, uint32_t levels, SubscribeFn first, SubscribeFn second, SndcpTraceFn printer) {
  if (v == 0) {
    first(SNDCP_TRACE_CLEAR, nullptr);
    second(SNDCP_TRACE_CLEAR, nullptr);
  } else if (v <= levels) {
    first(v, printer);
  } else if (v <= 2 * levels) {
    second(v - levels, printer);
  } else {
    return SCP_RESULT_FORMAT;
  }
  return SCP_RESULT_OK;
}
// One category: values 0..max.
uint32_t One(uint32_t v, uint32_t max, SubscribeFn subscribe, SndcpTraceFn printer) {
  if (v > max) return SCP_RESULT_FORMAT;
  subscribe(v, printer);
  return SCP_RESULT_OK;
}

uint32_t S2(uint32_t type, uint16_t length, const char* data) {
  const int v = length != 0 ? Decimal(data, 1) : -1;
  if (v < 0) return SCP_RESULT_FORMAT;
  const auto op = static_cast<uint32_t>(v);
  switch (type) {
    case 0: return One(op, 2, sndcp_TraceContextsSubscribe, Subscriber<1>);
    case 1: return One(op, 2, sndcp_TraceStateSubscribe, Subscriber<1>);
    case 2: return One(op, 1, sndcp_TraceConnectionSubscribe, Subscriber<1>);
    case 3: return Pair(op, 2, sndcp_TraceTxDataSubscribe, sndcp_TraceRxDataSubscribe, Subscriber<2>);
    case 4: return One(op, 1, sndcp_TraceControlSubscribe, Subscriber<3>);
    case 5: return Pair(op, 1, sndcp_TraceTxUserDataSubscribe, sndcp_TraceRxUserDataSubscribe, Subscriber<1>);
    default: return SCP_RESULT_FORMAT;
  }
}

uint32_t Count(uint32_t result) {
  (result == SCP_RESULT_OK ? g.accepted : g.refused)++;
  return result;
}

}  // namespace

uint32_t sndcp_ConsoleS1Command(ScpSession* session, uint32_t type, uint16_t length, const char* data) {
  g.port = session;
  return Count(S1(type, length, data));
}

uint32_t sndcp_ConsoleS2Command(ScpSession* session, uint32_t type, uint16_t length, const char* data) {
  g.port = session;
  return Count(S2(type, length, data));
}

uint32_t pd_TestRequest(ScpSession* session, uint32_t type, uint16_t length, const char* data) {
  return sndcp_ConsoleS1Command(session, type, length, data);
}

uint32_t pd_TestOptions(ScpSession* session, uint32_t type, uint16_t length, const char* data) {
  return sndcp_ConsoleS2Command(session, type, length, data);
}

SndcpConsoleView sndcp_ConsoleTestView() { return {g.accepted, g.refused, g.registered, g.clId}; }

void sndcp_ConsoleTestReset() { g = Module{}; }
