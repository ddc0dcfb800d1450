// A booted radio whose IP bearer over SNDCP talks to a recording lower
// layer: the SN user interface, the interface layer and the codeplug reader
// each put a line in g_calls ("ConReq", "EstReq clId hdl addrType addr
// iface version guard", "RelReq clId hdl", "ConRsp clId snHdl", "TxDataReq
// clId length", "RxDataRsp clId", "add", "remove 0", "address 0 a",
// "gateway 0 g", "netmask 0 m", "mtu 0 n", "up 0", "down 0", "queue 0 limit
// life", "nat 0", "static 0 group", "default 0", "input 0 length", "reject 0
// reason length", "next 0", "confirm port status", "read id record count").
// Codeplug reads answer from g_fields (the defaults of the factory
// codeplug); a field set to kShort answers one element less.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "packet_data/bearer/sndcp_bearer.h"
#include "packet_data/net/net_pbuf.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"

namespace bearer_fixture {

using Bytes = std::vector<uint8_t>;

inline std::vector<std::string> g_calls;
inline std::vector<Bytes> g_rejected;  // the bytes of every rejected packet
inline const SnUserOps* g_sn_ops;      // what the bearer registered
inline bool g_conreq_fails;
inline uint8_t g_next_clid = 1;
inline bool g_instance_open = true;
constexpr uint32_t kShort = 0xFFFFFFFF;
inline std::map<uint32_t, uint32_t> g_fields;

inline std::map<uint32_t, uint32_t> FactoryFields() {
  return {{PD_SN_FIELD_ADDR_TYPE, 1}, {PD_SN_FIELD_ADDRESS, 0},    {PD_SN_FIELD_NAT_GROUP, 0},
          {PD_SN_FIELD_OTAP_ENABLE, 0}, {PD_SN_FIELD_OTAP_PROFILE, 0}, {PD_SN_FIELD_QUEUE_LIMIT, 4},
          {PD_SN_FIELD_QUEUE_LIFETIME, 10}, {PD_SN_FIELD_VERSION, 1},  {PD_SN_FIELD_GUARD, 10}};
}

inline std::string D(uint32_t v) { return std::to_string(v); }
inline void Add(const std::string& s) { g_calls.push_back(s); }

inline Bytes StreamBytes(ByteStream* s) {
  Bytes b(sys_StreamAvailable(s));
  sys_StreamPeekBytesAt(s, 0, b.data(), static_cast<uint32_t>(b.size()));
  return b;
}

// A stream that owns a heap copy of the bytes (as the engine's streams do).
inline ByteStream* StreamOf(const Bytes& b) {
  auto* copy = static_cast<uint8_t*>(sys_Malloc(b.empty() ? 1 : static_cast<uint32_t>(b.size())));
  if (!b.empty()) std::memcpy(copy, b.data(), b.size());
  return sys_StreamNewReader(copy, static_cast<uint32_t>(b.size()), 0);
}

inline bool ConReq(const SnUserOps* ops, uint8_t* clId) {
  Add("ConReq");
  if (g_conreq_fails) return false;
  g_sn_ops = ops;
  *clId = g_next_clid;
  return true;
}
inline const PdSnBearerLower kLower = {
    ConReq,
    [](uint8_t id) { Add("DisReq " + D(id)); },
    [](const SndcpEstReq& r) {
      Add("EstReq " + D(r.clId) + " " + D(r.clHdl) + " " + D(r.AddrType) + " " + D(r.IpAddr) + " " +
          D(r.InterfaceType) + " " + D(r.versionSelector) + " " + D(r.guardSeconds));
    },
    [](const SndcpRelReq& r) { Add("RelReq " + D(r.clId) + " " + D(r.clHdl)); },
    [](const SndcpConRsp& r) { Add("ConRsp " + D(r.clId) + " " + D(r.snHdl)); },
    [](const SndcpTxDataReq& r) {
      Add("TxDataReq " + D(r.clId) + " " + D(sys_StreamAvailable(r.dataHdl)));
      sys_StreamFree(r.dataHdl);
    },
    [](const SndcpRxDataRsp& r) {
      Add("RxDataRsp " + D(r.clId));
      sys_StreamFree(r.dataHdl);
    },
    [](void (*)(NetPbuf*)) -> uint16_t {
      Add("add");
      return 0;
    },
    [](uint16_t i) { Add("remove " + D(i)); },
    [](uint16_t i, uint32_t a) { Add("address " + D(i) + " " + D(a)); },
    [](uint16_t i, uint32_t a) { Add("gateway " + D(i) + " " + D(a)); },
    [](uint16_t i, uint32_t a) { Add("netmask " + D(i) + " " + D(a)); },
    [](uint16_t i, uint16_t m) { Add("mtu " + D(i) + " " + D(m)); },
    [](uint16_t i) { Add("up " + D(i)); },
    [](uint16_t i) { Add("down " + D(i)); },
    [](uint16_t i, uint16_t limit, uint32_t life) { Add("queue " + D(i) + " " + D(limit) + " " + D(life)); },
    [](uint16_t i) { Add("nat " + D(i)); },
    [](uint16_t i, uint16_t group) { Add("static " + D(i) + " " + D(group)); },
    [](uint16_t i) { Add("default " + D(i)); },
    [](uint16_t i, NetPbuf* p) {
      Add("input " + D(i) + " " + D(net_PbufTotalLength(p)));
      net_PbufFree(p);
    },
    [](uint16_t i, NetPbuf* p, uint32_t reason) {
      Bytes b(net_PbufTotalLength(p));
      net_PbufCopyOut(p, b.data(), static_cast<uint16_t>(b.size()));
      g_rejected.push_back(b);
      Add("reject " + D(i) + " " + D(reason) + " " + D(static_cast<uint32_t>(b.size())));
      net_PbufFree(p);
    },
    [](const uint16_t* i) { Add("next " + D(*i)); },
    [](const NetConfirmRequest* r) { Add("confirm " + D(r->port) + " " + D(r->status)); },
    [] { return g_instance_open; },
    [](uint32_t id, uint16_t record, uint16_t count, uint8_t format, void* out) -> uint16_t {
      Add("read " + D(id) + " " + D(record) + " " + D(count));
      const uint32_t v = g_fields.count(id) != 0 ? g_fields[id] : 0;
      if (v == kShort) return static_cast<uint16_t>(count - 1);
      auto* o = static_cast<uint8_t*>(out);
      if (format == DB_ARRAY_U16) {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(o, &w, 2);
      } else if (count == 4) {
        for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
      } else {
        o[0] = static_cast<uint8_t>(v);
      }
      return count;
    },
};

// A booted radio (no PERS mode started) with the recording lower layer.
class BearerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_calls.clear();
    g_rejected.clear();
    g_sn_ops = nullptr;
    g_conreq_fails = false;
    g_next_clid = 1;
    g_instance_open = true;
    g_fields = FactoryFields();
    pd_SnBearerTestReset();
    pd_SnBearerLowerSet(&kLower);
  }
  void TearDown() override {
    pd_SnBearerLowerSet(nullptr);
    BootedTest::TearDown();
  }
  // The SN call-backs the bearer gave the engine, called on PERS as the
  // engine calls them, then the CP task's handling.
  template <typename T>
  static void Sn(void (*const SnUserOps::*op)(const T*), const T& record) {
    RunOnTask(TASK_PERS, [&] { (g_sn_ops->*op)(&record); });
    tk::RunFor(20);
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> v;
    v.swap(g_calls);
    return v;
  }
};

}  // namespace bearer_fixture
