#include "cp/cp_audio_arbiter.h"

#include "platform/hal/hal.h"

namespace {
constexpr uint8_t kUsers = 16;
CpAudioFake g_fake;
}  // namespace

CpAudioFake* cp_AudioFake() { return &g_fake; }

void cp_AudioClientRegister(uint8_t user, const CpAudioCallback (&callbacks)[3]) {
  PLACEHOLDER("cp_AudioClientRegister");
  if (user >= kUsers) return;  // unknown users are ignored
  for (int i = 0; i < 3; ++i) g_fake.callbacks[user][i] = callbacks[i];
}
void cp_AudioClientUnregister(uint8_t user) {
  PLACEHOLDER("cp_AudioClientUnregister");
  if (user >= kUsers) return;
  for (CpAudioCallback& c : g_fake.callbacks[user]) c = nullptr;
}
bool cp_AudioEntryReady(uint8_t) {
  PLACEHOLDER("cp_AudioEntryReady");
  return false;
}
void cp_AudioEventPost(uint8_t user) {
  PLACEHOLDER("cp_AudioEventPost");
  ++g_fake.event_posts;
  g_fake.last_event_user = user;
}
bool cp_AudioHardwareFree() {
  PLACEHOLDER("cp_AudioHardwareFree");
  return false;
}
void cp_AudioOwnerSet(uint8_t owner, uint8_t on) {
  PLACEHOLDER("cp_AudioOwnerSet");
  ++g_fake.owner_sets;
  if (owner < kUsers) g_fake.owner_on[owner] = on;
}
