// Fuzz target of the device API's voice session records: the call services'
// messages they follow (0x1C0F, 0x1C13, 0x1C14, 0x1C20, 0x1C72, 0x1C84,
// 0x1C89, 0x1CCB) of any length and bytes from any node and port, sent into
// the PERS task, interleaved with hardware-flag changes from the CP task, on
// a radio started by the real start-up. No stop is allowed and no read may
// pass a message or a field (the sanitizers watch both).
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "device_api/api_service.h"
#include "device_api/resources/voice_sessions.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint16_t kVoiceIds[] = {0x1C0F, 0x1C13, 0x1C14, 0x1C20, 0x1C72, 0x1C84, 0x1C89, 0x1CCB};

uint16_t g_words[3];

void FlagsOnCp(void*) {
  const uint16_t a = g_words[1];
  const uint16_t b = g_words[2];
  api_HwFlagsListener(g_words[0], &a, &b);
}

// Records: a kind byte (even: a message, odd: a hardware-flag change), a
// selector byte, u16 length (mod 700), that many bytes (cut to what is left).
// A message's bytes follow its 8-byte head; a flag change takes the
// selector mod 3 as its kind and its first four bytes as words A and B.
void RunVoice(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_voice", "start", "the device API did not start");
      return;
    }
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    bool started = false, local = false;
    while (at < size) {
      const uint8_t kind = byte();
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = word % 700;
      if (length > size - at) length = size - at;
      if ((kind & 1) == 0) {
        std::vector<uint8_t> m(8 + length);
        *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()),
                                                     kVoiceIds[selector % std::size(kVoiceIds)], MSG_KIND_PLAIN};
        std::copy(data + at, data + at + length, m.begin() + 8);
        sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
      } else {
        uint8_t w[4] = {};
        for (size_t i = 0; i < 4 && i < length; ++i) w[i] = data[at + i];
        g_words[0] = selector % 3;
        g_words[1] = static_cast<uint16_t>(w[0] << 8 | w[1]);
        g_words[2] = static_cast<uint16_t>(w[2] << 8 | w[3]);
        sys_PostCallNoArgs(TASK_CP, FlagsOnCp);
      }
      at += length;
      tk::RunFor(20);
      const VoiceSession* s = api_CurrentSession();
      if (s->state.session != nullptr) started = true;
      if (s->state.local != 0) local = true;
    }
    tk::RunFor(100);
    if (started) fz::Reach("api: voice session started");
    if (local) fz::Reach("api: local voice session");
    if (api_VoiceArchiveCount() != 0) fz::Reach("api: voice session archived");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_voice", "messages", stop);
  }
}

}  // namespace

int kr_FuzzApiVoice(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_voice", fz::kRadioRunning, RunVoice, data, size);
  return 0;
}
