// Fuzz target of the device API's voice modules: the call services'
// messages the session records, the dialler and the talk intent follow
// (0x1C0F, 0x1C13, 0x1C14, 0x1C20, 0x1C72, 0x1C84, 0x1C89, 0x1CCB; 0x1C17,
// 0x1C3D, 0x1C40, 0x1C6A, 0x1C70) of any length and bytes from any node and
// port, sent into the PERS task, interleaved with hardware-flag changes from
// the CP task and with GET, PUT, DELETE and POST requests (any payload) to
// the voice resources, on a radio started by the real start-up. No stop is
// allowed and no read may pass a message or a field (the sanitizers watch
// both).
#include <algorithm>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/voice_dialler.h"
#include "device_api/resources/voice_sessions.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint16_t kVoiceIds[] = {0x1C0F, 0x1C13, 0x1C14, 0x1C20, 0x1C72, 0x1C84, 0x1C89, 0x1CCB};
constexpr uint16_t kTalkDialIds[] = {0x1C17, 0x1C3D, 0x1C40, 0x1C6A, 0x1C70};

uint16_t g_words[3];

// Request targets: a path ('*' stands for the current session's path) and a method.
struct Target {
  const char* path;
  uint32_t method;
};
constexpr Target kTargets[] = {
    {"voice/v0/sessions/active", COAP_CODE_GET}, {"*", COAP_CODE_GET},
    {"*/talker", COAP_CODE_GET},                 {"*/membership", COAP_CODE_PUT},
    {"*/membership", COAP_CODE_DELETE},          {"voice/v0/sessions/00", COAP_CODE_GET},
    {"voice/v0/sessions/00/talker", COAP_CODE_GET}, {"voice/v0/sessions/00/membership", COAP_CODE_PUT},
    {"voice/v0/dialler", COAP_CODE_GET},         {"voice/v0/dialler", COAP_CODE_POST},
    {"voice/v0/talk", COAP_CODE_GET},            {"voice/v0/talk/intent", COAP_CODE_PUT},
    {"voice/v0/talk/intent", COAP_CODE_DELETE},
};

std::vector<uint8_t> g_bytes;
const Target* g_target;
bool g_served, g_member_put, g_dialled, g_talk_put;

// PERS: the request served by its resource's handler when the resource
// allows the method (as the engine does).
void Serve(void*) {
  std::string path = g_target->path;
  if (path[0] == '*') path = api_CurrentSession()->state.path + path.substr(1);
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_target->method, 1, g_bytes.data(),
                                     static_cast<uint16_t>(g_bytes.size()),
                                     static_cast<uint16_t>(g_bytes.size() < 64 ? 64 : g_bytes.size()), 0x2A, 1);
  if (coap_AddPathOptions(&req->options, path.c_str()) == COAP_OK) {
    CoapResource* r = coap_FindResource(nullptr, req->options);
    if (r != nullptr && (r->attributes.methods & (1u << g_target->method)) != 0) {
      CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
      const uint8_t before = api_DiallerPending()->sequence;
      const int result = r->handler(req, resp);
      const bool created = result == COAP_HANDLER_DONE && resp->code == 65;
      if (created && path.size() > 11 && path.compare(path.size() - 11, 11, "/membership") == 0) g_member_put = true;
      if (created && path == "voice/v0/talk/intent") g_talk_put = true;
      if (result == COAP_HANDLER_NOT_READY && before == API_DIAL_NONE) g_dialled = true;
      coap_FreeMessage(resp);
    }
  }
  coap_FreeMessage(req);
  g_served = true;
}

void FlagsOnCp(void*) {
  const uint16_t a = g_words[1];
  const uint16_t b = g_words[2];
  api_HwFlagsListener(g_words[0], &a, &b);
}

// Records: a kind byte (mod 4: 0 a session message, 1 a hardware-flag
// change, 2 a talk or dialler message, 3 a request), a selector byte, u16
// length (mod 700), that many bytes (cut to what is left). A message's bytes
// follow its 8-byte head; a flag change takes the selector mod 3 as its kind
// and its first four bytes as words A and B; a request's bytes are its
// payload.
void RunVoice(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_voice", "start", "the device API did not start");
      return;
    }
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    bool started = false, local = false;
    g_member_put = g_dialled = g_talk_put = false;
    while (at < size) {
      const uint8_t kind = byte();
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = word % 700;
      if (length > size - at) length = size - at;
      if (kind % 4 == 0 || kind % 4 == 2) {
        std::vector<uint8_t> m(8 + length);
        const uint16_t id = kind % 4 == 0 ? kVoiceIds[selector % std::size(kVoiceIds)]
                                          : kTalkDialIds[selector % std::size(kTalkDialIds)];
        *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
        std::copy(data + at, data + at + length, m.begin() + 8);
        sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
      } else if (kind % 4 == 1) {
        uint8_t w[4] = {};
        for (size_t i = 0; i < 4 && i < length; ++i) w[i] = data[at + i];
        g_words[0] = selector % 3;
        g_words[1] = static_cast<uint16_t>(w[0] << 8 | w[1]);
        g_words[2] = static_cast<uint16_t>(w[2] << 8 | w[3]);
        sys_PostCallNoArgs(TASK_CP, FlagsOnCp);
      } else {
        g_bytes.assign(data + at, data + at + std::min<size_t>(length, 300));
        g_target = &kTargets[selector % std::size(kTargets)];
        g_served = false;
        sys_PostCallNoArgs(TASK_PERS, Serve);
      }
      at += length;
      tk::RunFor(20);
      if (kind % 4 == 3 && !g_served) fz::Finding("api_voice", "requests", "the PERS task did not serve");
      const VoiceSession* s = api_CurrentSession();
      if (s->state.session != nullptr) started = true;
      if (s->state.local != 0) local = true;
    }
    tk::RunFor(100);
    if (started) fz::Reach("api: voice session started");
    if (local) fz::Reach("api: local voice session");
    if (api_VoiceArchiveCount() != 0) fz::Reach("api: voice session archived");
    if (g_member_put) fz::Reach("api: voice membership put");
    if (g_dialled) fz::Reach("api: voice dial sent");
    if (g_talk_put) fz::Reach("api: talk intent put");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_voice", "messages", stop);
  }
}

}  // namespace

int kr_FuzzApiVoice(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_voice", fz::kRadioRunning, RunVoice, data, size);
  return 0;
}
