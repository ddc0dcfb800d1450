#include "cp/netscan/interconnect_helpers.h"

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "pers/trunked/interconnect_call.h"
#include "pers/trunked/trunked_call_steps.h"

namespace {

template <typename T>
void Post(DeferredFn fn, const T& copy) {
  pers_PostCopy(fn, copy);
}

struct ResultCopy {
  uint8_t bytes[PHONE_RESULT_BYTES];
};

}  // namespace

char pers_DialDigitChar(uint32_t digit) {
  if (digit <= 9) return static_cast<char>('0' + digit);
  switch (digit) {
    case 10:
      return '*';
    case 11:
      return '#';
    case 14:
      return 'P';
    case 15:
      return '\0';
    default:
      return ' ';
  }
}

uint32_t pers_NoOp(uint32_t value) { return value; }

PersStoredFn* pers_RunStored(PersStoredFn* cell) {
  if (*cell != nullptr) (*cell)();
  return cell;
}

void pers_InterconnectResultPost(const uint8_t* result) {
  ResultCopy copy;
  std::memcpy(copy.bytes, result, sizeof copy.bytes);
  Post(
      +[](void* a) { pers_PhoneServiceResult(static_cast<const ResultCopy*>(a)->bytes); }, copy);
}

void pers_InterconnectWordPost(uint32_t word) {
  Post(
      +[](void* a) {
        uint32_t w;
        std::memcpy(&w, a, sizeof w);
        pers_PhoneWord(w);
      },
      word);
}

void pers_InterconnectEventPostA(const TrkEvent* event) {
  Post(
      +[](void* a) { pers_PhoneEventA(static_cast<const TrkEvent*>(a)); }, *event);
}

void pers_InterconnectEventPostB(const TrkEvent* event) {
  Post(
      +[](void* a) { pers_PhoneEventB(static_cast<const TrkEvent*>(a)); }, *event);
}

void pers_InterconnectEventPostC(const TrkEvent* event) {
  Post(
      +[](void* a) { pers_PhoneEventC(static_cast<const TrkEvent*>(a)); }, *event);
}

void pers_InterconnectStatusPost(const TrafficStatus* status) {
  Post(
      +[](void* a) { pers_PhoneChannelStatus(static_cast<const TrafficStatus*>(a)); }, *status);
}

void pers_InterconnectEndedPost(uint8_t released) {
  Post(
      +[](void* a) { pers_PhoneChannelEnded(*static_cast<const uint8_t*>(a)); }, released);
}
