// The CoAP engine on the virtual clock: a capture interface whose transmit
// call-back records every datagram (and can be told to fail the next sends),
// peers that feed datagrams, and a clock that steps with the engine's work
// passes. Each test ends with its interactions run out, the engine's held
// bytes back at the resources' own and no heap block left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/time_base.h"
#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "tests/device_api/coap_resets.h"
#include "tests/core/heap_leak_fixture.h"

namespace coapt {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline CoapEndpoint Peer(uint16_t port, uint8_t last = 2) {
  CoapEndpoint e = {};
  e.type = COAP_ENDPOINT_IPV4;
  e.address[0] = 10;
  e.address[3] = last;
  e.port = port;
  return e;
}

struct Sent {
  Bytes bytes;
  CoapEndpoint to;
  uint64_t at;  // ms
};

inline std::vector<Sent> g_sent;
inline int g_fail_next;

inline bool CaptureTransmit(uint8_t, const CoapDatagram* d) {
  if (g_fail_next > 0) {
    --g_fail_next;
    return false;
  }
  g_sent.push_back({Bytes(d->data, d->data + d->length), d->receiver, sys_NowMs()});
  return true;
}

// A sent datagram parsed back (the engine's own parser, checked separately
// against golden bytes).
struct Parsed {
  uint32_t type = 0;
  uint32_t code = 0;
  uint16_t mid = 0;
  Bytes token;
  std::vector<std::pair<uint16_t, Bytes>> options;
  Bytes payload;
  bool Has(uint16_t number) const {
    for (const auto& o : options)
      if (o.first == number) return true;
    return false;
  }
  Bytes Option(uint16_t number) const {
    for (const auto& o : options)
      if (o.first == number) return o.second;
    return {};
  }
  uint32_t Observe() const {
    uint32_t v = 0;
    for (uint8_t b : Option(COAP_OPTION_OBSERVE)) v = v << 8 | b;
    return v;
  }
  std::string PayloadText() const { return std::string(payload.begin(), payload.end()); }
};

inline Parsed Parse(const Bytes& b) {
  Parsed p;
  CoapMessage* m = nullptr;
  EXPECT_EQ(coap_ParseMessage(b.data(), static_cast<uint16_t>(b.size()), &m), COAP_PARSE_SUCCESS);
  if (m == nullptr) return p;
  p.type = m->type;
  p.code = m->code;
  p.mid = m->message_id;
  for (uint8_t i = 0; i < m->token_length; ++i)
    p.token.push_back(static_cast<uint8_t>(m->token >> (8 * (m->token_length - 1 - i))));
  for (const CoapOption* o = m->options; o != nullptr; o = o->next)
    p.options.push_back({o->number, Bytes(o->value, o->value + o->length)});
  if (m->payload_length > 0) p.payload.assign(m->payload, m->payload + m->payload_length);
  coap_FreeMessage(m);
  return p;
}

// A request on the wire: type, code, id, token bytes, Uri-Path segments,
// further options (number, value; in number order), payload.
inline Bytes Request(uint32_t type, uint32_t code, uint16_t mid, const Bytes& token, const std::string& path,
                     const std::vector<std::pair<uint16_t, Bytes>>& extra = {}, const Bytes& payload = {}) {
  CoapMessage* m = coap_NewMessage(type, code, mid, nullptr, 0, 0, 0, 0);
  m->token_length = static_cast<uint8_t>(token.size());
  for (uint8_t b : token) m->token = m->token << 8 | b;
  EXPECT_EQ(coap_AddPathOptions(&m->options, path.c_str()), COAP_OK);
  for (const auto& o : extra)
    EXPECT_EQ(coap_InsertOption(&m->options, o.first, o.second.data(), static_cast<uint16_t>(o.second.size())),
              COAP_OK);
  EXPECT_EQ(coap_SetPayload(m, payload.data(), static_cast<uint16_t>(payload.size())), COAP_OK);
  Bytes out(coap_EstimateSize(m));
  out.resize(coap_Serialize(m, out.data(), static_cast<uint16_t>(out.size())));
  coap_FreeMessage(m);
  return out;
}

constexpr uint8_t kInterface = 3;

class CoapTest : public HeapLeakTest<tk::MachineTest> {
 protected:
  void SetUp() override {
    HeapLeakTest::SetUp();
    sys_ClockInit();
    ResetCoap();
    sys_RandomSeed(seed_);
    g_sent.clear();
    g_fail_next = 0;
    ASSERT_EQ(coap_SetLimits(30, 100), COAP_OK);
    CoapInterface* itf = coap_AllocInterface();
    itf->id = kInterface;
    itf->local = Peer(5683, 1);
    itf->transmit = CaptureTransmit;
    itf->in_use = 1;
    held_ = coap_HeldBytes();
  }
  void TearDown() override {
    Drain();
    EXPECT_FALSE(Busy()) << "interactions or observers left after a minute";
    coap_ForgetAnswers();
    EXPECT_EQ(coap_HeldBytes(), held_ + resource_bytes_)
        << "the engine's held bytes differ from the resources' own at the end";
    ResetCoap();
    EXPECT_EQ(coap_HeldBytes(), 0u);
    HeapLeakTest::TearDown();
  }

  // Resources made after SetUp count as the test's own blocks.
  CoapResource* Resource(const char* path, ApiHandler handler, uint16_t methods = COAP_ALLOW_GET,
                         ApiNotifier notifier = nullptr) {
    const uint32_t before = coap_HeldBytes();
    CoapResource* r =
        coap_CreateResource(path, "", {42, methods, 0}, handler, notifier, notifier != nullptr ? 15 : 0);
    resource_bytes_ += coap_HeldBytes() - before;
    made_.push_back({r, coap_HeldBytes() - before});
    return r;
  }
  // Deletes a resource made by Resource (its observers are notified).
  void Deleted(CoapResource* r) {
    for (const auto& m : made_)
      if (m.first == r) resource_bytes_ -= m.second;
    coap_DeleteResource(r);
  }

  // One work pass: one step per interaction, then steps while work is pending.
  static void Pass() {
    uint32_t n = 0;
    for (CoapInteraction* ia = coap_InteractionList(); ia != nullptr; ia = ia->next) ++n;
    coap_DoWork();
    for (uint32_t i = 1; i < n; ++i) coap_DoWork();
    for (int i = 0; i < 10000 && coap_HasPendingWork(); ++i) coap_DoWork();
  }
  // A datagram arrives; the engine runs only when Feed is used.
  static void Arrive(const Bytes& b, const CoapEndpoint& from = Peer(40000)) {
    CoapDatagram d = {};
    d.data = b.data();
    d.length = static_cast<uint16_t>(b.size());
    d.sender = from;
    d.receiver = Peer(5683, 1);
    coap_HandleDatagram(kInterface, &d);
  }
  static void Feed(const Bytes& b, const CoapEndpoint& from = Peer(40000)) {
    Arrive(b, from);
    Pass();
  }
  // Steps the clock by ms in steps of step ms, with a work pass after each.
  static void Advance(uint64_t ms, uint64_t step = 10) {
    for (uint64_t t = 0; t < ms; t += step) {
      tk::RunFor(step);
      Pass();
    }
  }
  // Runs the engine until no interaction and no observer is left (at most a
  // minute): observers that stopped acknowledging are dropped by the refresh.
  static bool Busy() {
    if (coap_InteractionList() != nullptr) return true;
    for (const CoapResource* r = coap_FirstResource(); r != nullptr; r = r->next)
      if (r->observers != nullptr) return true;
    return false;
  }
  static void Drain() {
    for (int i = 0; i < 600 && Busy(); ++i) Advance(100, 100);
  }
  static Parsed Last() { return g_sent.empty() ? Parsed{} : Parse(g_sent.back().bytes); }

  uint32_t seed_ = 1;
  uint32_t held_ = 0;
  uint32_t resource_bytes_ = 0;
  std::vector<std::pair<CoapResource*, uint32_t>> made_;
};

}  // namespace coapt
