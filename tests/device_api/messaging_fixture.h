// The device API's messaging resources in a booted radio: requests served
// by the registered resource of their path on the PERS task, call-service
// messages sent into the PERS task, the messages the modules send to it
// (0x1435, 0x1D54, 0x1C3C; the voice modules' 0x1C15, 0x1CE0, 0x1D5D) as the
// task received them, and a small protobuf reader for the answers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cp/network/selected_channel.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/status_send.h"
#include "device_api/resources/status_received_test_hooks.h"
#include "device_api/resources/status_send_test_hooks.h"
#include "device_api/resources/text_received_test_hooks.h"
#include "device_api/resources/text_send.h"
#include "device_api/resources/text_send_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "tests/device_api/api_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace msgtest {

using coapt::Bytes;

constexpr uint16_t kP25 = 2;       // channel 2: the trunked network, status messages on
constexpr uint16_t kP25Off = 1;    // channel 1: P25 (status messages off where a test's codeplug turns them off)
constexpr uint16_t kNoScheme = 0;  // channel 0: service scheme 11

struct Answer {
  int result = -1;
  uint32_t code = 0;
  std::string payload;
  std::string location;  // Location-Path segments joined by '/', then '?' and the queries
};

// A protobuf message as tag -> values (numbers, or the bytes of length-delimited fields).
struct Pb {
  std::multimap<uint32_t, uint64_t> nums;
  std::multimap<uint32_t, std::string> strings;
  bool ok = true;
  uint64_t Num(uint32_t tag) const { return nums.count(tag) ? nums.find(tag)->second : ~0ull; }
  std::string Str(uint32_t tag) const { return strings.count(tag) ? strings.find(tag)->second : "<absent>"; }
  std::vector<std::string> All(uint32_t tag) const {
    std::vector<std::string> v;
    for (auto [it, end] = strings.equal_range(tag); it != end; ++it) v.push_back(it->second);
    return v;
  }
};
inline bool Varint(const std::string& s, size_t* i, uint64_t* v) {
  *v = 0;
  for (int shift = 0; *i < s.size() && shift < 64; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(s[(*i)++]);
    *v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}
inline Pb Parse(const std::string& s) {
  Pb pb;
  size_t i = 0;
  while (i < s.size() && pb.ok) {
    uint64_t key = 0, v = 0;
    pb.ok = Varint(s, &i, &key);
    if (!pb.ok) break;
    if ((key & 7) == 0) {
      pb.ok = Varint(s, &i, &v);
      pb.nums.emplace(static_cast<uint32_t>(key >> 3), v);
    } else if ((key & 7) == 2) {
      pb.ok = Varint(s, &i, &v) && i + v <= s.size();
      if (pb.ok) pb.strings.emplace(static_cast<uint32_t>(key >> 3), s.substr(i, v));
      i += v;
    } else {
      pb.ok = false;
    }
  }
  return pb;
}
// Length-delimited field tag with bytes; a varint field.
inline std::string PbNum(uint32_t tag, uint64_t v) {
  std::string out(1, static_cast<char>(tag << 3));
  do {
    out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v != 0);
  return out;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string PbStr(uint32_t tag, const std::string& s) {
  return PbNum(tag, s.size()).replace(0, 1, 1, static_cast<char>(tag << 3 | 2)) + s;
}

inline std::vector<std::pair<uint16_t, Bytes>>& Sent() {
  static std::vector<std::pair<uint16_t, Bytes>> v;
  return v;
}

class MessagingTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    apitest::ApiTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Sent().clear();
    // Bodies after the head, kept whole with the head put back.
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id != 0x1435 && id != 0x1D54 && id != 0x1C3C && id != 0x1C15 && id != 0x1CE0 && id != 0x1D5D) return;
      Bytes b(8, 0);
      b.insert(b.end(), body, body + n);
      Sent().emplace_back(id, b);
    });
    Codeplug();
    Select(kP25);
  }
  // Codeplug instances 0 and 1 from the factory schema, instance 1 with
  // (id, record) -> number replaced.
  void Codeplug(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows = {}) {
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    const FcInstance one = FactoryInstanceWith(1, rows);
    ASSERT_EQ(BuildCodeplugInstance(1, one), 0u);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    apitest::ApiTest::TearDown();
  }
  static void Select(uint16_t channel) { cp_SelectedChannelSet(channel); }

  // The request served by its resource's handler on PERS.
  // message_id: a postponed request is served again with its own id.
  static Answer Call(uint32_t method, const std::string& path, const std::string& payload = "",
                     uint16_t message_id = 7) {
    Answer a;
    RunOnTask(TASK_PERS, [&] {
      CoapMessage* req =
          coap_NewMessage(COAP_TYPE_CON, method, message_id, reinterpret_cast<const uint8_t*>(payload.data()),
                          static_cast<uint16_t>(payload.size()),
                          static_cast<uint16_t>(std::max<size_t>(64, payload.size())), 0x2A, 1);
      ASSERT_EQ(coap_AddPathOptions(&req->options, path.c_str()), COAP_OK);
      CoapResource* r = coap_FindResource(nullptr, req->options);
      ASSERT_NE(r, nullptr) << path;
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      a.result = r->handler(req, resp);
      a.code = resp->code;
      a.payload.assign(resp->payload, resp->payload + resp->payload_length);
      std::string query;
      for (const CoapOption* o = resp->options; o != nullptr; o = o->next) {
        const std::string v(o->value, o->value + o->length);
        if (o->number == COAP_OPTION_LOCATION_PATH) a.location += (a.location.empty() ? "" : "/") + v;
        if (o->number == COAP_OPTION_LOCATION_QUERY) query += (query.empty() ? "?" : "&") + v;
      }
      a.location += query;
      coap_FreeMessage(resp);
      coap_FreeMessage(req);
    });
    return a;
  }
  // The error text of an answer without function and line (an error
  // payload is cut to 63 characters, so the text may end early).
  static std::string ErrorText(const Answer& a) {
    return a.payload.substr(std::min(a.payload.size(), a.payload.find(':', a.payload.find(':') + 1) + 1));
  }
  static bool Says(const Answer& a, const std::string& text) {
    const std::string t = ErrorText(a);
    return !t.empty() && text.compare(0, t.size(), t) == 0;
  }
  // The ids of a pb_MessageList answer (packed).
  static std::vector<uint32_t> Ids(const Answer& a) {
    std::vector<uint32_t> ids;
    const std::string packed = Parse(a.payload).Str(1);
    for (size_t i = 0; packed != "<absent>" && i < packed.size();) {
      uint64_t v;
      if (!Varint(packed, &i, &v)) break;
      ids.push_back(static_cast<uint32_t>(v));
    }
    return ids;
  }
  static Answer Get(const std::string& path) { return Call(COAP_CODE_GET, path); }
  static Answer Post(const std::string& path, const std::string& payload) {
    return Call(COAP_CODE_POST, path, payload);
  }

  // A message of size bytes into the PERS task: head, byte 9 port 6 unless
  // set, fields by offset.
  static void Inject(uint16_t id, uint16_t size, const std::map<uint32_t, uint32_t>& be32 = {},
                     const std::map<uint32_t, std::string>& texts = {}, uint8_t port = 6,
                     const std::map<uint32_t, uint16_t>& be16 = {}, const std::map<uint32_t, uint8_t>& bytes = {}) {
    std::vector<uint8_t> m(std::max<uint16_t>(size, 12), 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    *head = {size, id, MSG_KIND_PLAIN};
    m[9] = port;
    for (auto [at, v] : be32) {
      for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    for (auto [at, v] : be16) {
      m[at] = static_cast<uint8_t>(v >> 8);
      m[at + 1] = static_cast<uint8_t>(v);
    }
    for (auto [at, v] : bytes) m[at] = v;
    for (const auto& [at, t] : texts) std::memcpy(&m[at], t.data(), t.size());
    sys_SendCopy(TASK_PERS, head);
    tk::RunFor(20);
  }
  // The modules start again as after a restart: their resources gone, their
  // state forgotten, registered anew from the persistent store.
  void Restart() {
    RunOnTask(TASK_PERS, [] {
      for (const char* path : {"status-msg/v0", "status-msg/v0/messages/send", "status-msg/v0/messages/received",
                               "status-msg/v0/messages/received/latest", "text-msg/v0", "text-msg/v0/messages/send",
                               "text-msg/v0/messages/received", "text-msg/v0/messages/received/latest"}) {
        CoapOption* options = nullptr;
        ASSERT_EQ(coap_AddPathOptions(&options, path), COAP_OK);
        CoapResource* r = coap_FindResource(nullptr, options);
        coap_FreeOptions(&options);
        ASSERT_NE(r, nullptr) << path;
        coap_DeleteResource(r);
      }
      api_StatusMsgTestReset();
      api_StatusReceivedTestReset();
      api_TextMsgTestReset();
      api_TextReceivedTestReset();
      api_RegisterTextMsg();
      api_RegisterStatusMsg();
    });
  }
};

}  // namespace msgtest
