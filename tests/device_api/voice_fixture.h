// Voice sessions in a booted radio: call reports (0x1C13) and the other
// call-service messages injected into the PERS task by offset, the current
// session read back on it, resources looked up by path.
#pragma once

#include <string>
#include <vector>

#include "core/node_id.h"

#include "device_api/resources/voice_messages.h"
#include "device_api/resources/voice_sessions.h"
#include "tests/device_api/messaging_fixture.h"

namespace voicetest {

using namespace msgtest;

constexpr uint16_t kAnalog = kNoScheme;  // channel 0: neither the pseudo channel nor subtype 5/6

// Offsets of a 0x1C13 message (the report at +12).
constexpr uint32_t R = API_VOICE_REPORT_AT;
constexpr uint32_t kSource = R + API_VOICE_AT_SOURCE;
constexpr uint32_t kDest = R + API_VOICE_AT_DESTINATION;

struct CallPlan {
  uint32_t event = 1;
  uint32_t call_class = 4;
  uint32_t direction = 1;
  uint16_t flags = 0x20;  // group
  uint8_t id = 1;
  uint32_t kind = 0;
  uint32_t source = 2001;
  uint32_t dest = 100;
};

class VoiceTest : public MessagingTest {
 protected:
  static void Report(const CallPlan& c) {
    Inject(API_MSG_VOICE_CALL_REPORT, 636,
           {{R + API_VOICE_AT_CLASS, c.call_class},
            {R + API_VOICE_AT_EVENT, c.event},
            {R + API_VOICE_AT_KIND, c.kind},
            {R + API_VOICE_AT_DIRECTION, c.direction},
            {kSource + API_VOICE_PARTY_IDENTITY, c.source},
            {kDest + API_VOICE_PARTY_IDENTITY, c.dest}},
           {}, 6, {{R + API_VOICE_AT_FLAGS, c.flags}}, {{R + API_VOICE_AT_CALL_ID, c.id}});
  }
  static void Channel(uint16_t channel) { Inject(API_MSG_VOICE_CHANNEL_STATUS, 32, {}, {}, 6, {{12, channel}}); }
  static VoiceSession Current() {
    VoiceSession s;
    RunOnTask(TASK_PERS, [&s] { s = *api_CurrentSession(); });
    return s;
  }
  static bool Exists(const std::string& path) {
    bool found = false;
    RunOnTask(TASK_PERS, [&] {
      CoapOption* options = nullptr;
      ASSERT_EQ(coap_AddPathOptions(&options, path.c_str()), COAP_OK);
      found = coap_FindResource(nullptr, options) != nullptr;
      coap_FreeOptions(&options);
    });
    return found;
  }
  static uint8_t Node() {
    uint8_t n = 0;
    RunOnTask(TASK_PERS, [&n] { n = sys_LocalNodeId(); });
    return n;
  }
  // The messages of one id the modules sent to the PERS task, in order
  // (head bytes 0..7 zero), then forgotten.
  static std::vector<Bytes> Take(uint16_t id) {
    std::vector<Bytes> v;
    std::vector<std::pair<uint16_t, Bytes>> rest;
    for (auto& [sent, b] : Sent()) {
      if (sent == id) {
        v.push_back(b);
      } else {
        rest.emplace_back(sent, b);
      }
    }
    Sent() = rest;
    return v;
  }
  static uint32_t Be32(const Bytes& b, uint32_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
  }
  static uint32_t Archived() {
    uint32_t n = 0;
    RunOnTask(TASK_PERS, [&n] { n = api_VoiceArchiveCount(); });
    return n;
  }
};

}  // namespace voicetest
