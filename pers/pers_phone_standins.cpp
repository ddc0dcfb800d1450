#include "pers/pers_phone_standins.h"

#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

PersPhoneFake g_fake;

void Record(const char* name, const uint8_t* bytes, uint32_t length) {
  g_fake.calls.push_back({name, std::vector<uint8_t>(bytes, bytes + length), sys_CurrentContextId()});
}

}  // namespace

PersPhoneFake* pers_PhoneFake() { return &g_fake; }

void pers_PhoneServiceResult(const uint8_t* result) {
  PLACEHOLDER("pers_PhoneServiceResult");
  Record("pers_PhoneServiceResult", result, PERS_PHONE_RESULT_BYTES);
}

void pers_PhoneWord(uint32_t word) {
  PLACEHOLDER("pers_PhoneWord");
  const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                            static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  Record("pers_PhoneWord", bytes, sizeof bytes);
}

void pers_PhoneEventA(const TrkEvent* event) {
  PLACEHOLDER("pers_PhoneEventA");
  Record("pers_PhoneEventA", event->bytes, TRK_EVENT_BYTES);
}

void pers_PhoneEventB(const TrkEvent* event) {
  PLACEHOLDER("pers_PhoneEventB");
  Record("pers_PhoneEventB", event->bytes, TRK_EVENT_BYTES);
}

void pers_PhoneEventC(const TrkEvent* event) {
  PLACEHOLDER("pers_PhoneEventC");
  Record("pers_PhoneEventC", event->bytes, TRK_EVENT_BYTES);
}
