#include "pers/status_event.h"

#include "core/bitfield.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"

// Until the status slots exist the event is only posted; its handler on the
// PERS side is not built yet.
void pers_SendStatusEvent(uint32_t category, uint32_t code, uint8_t flag_a, uint8_t flag_b) {
  PLACEHOLDER("pers_SendStatusEvent");
  alignas(8) uint8_t buf[PERS_STATUS_EVENT_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = PERS_STATUS_EVENT_SIZE;
  m->id = PERS_MSG_STATUS_EVENT;
  sys_PutBe32(buf + 8, category);
  sys_PutBe32(buf + 12, code);
  buf[16] = flag_a;
  buf[17] = flag_b;
  pers_PostToPers(m);
}
