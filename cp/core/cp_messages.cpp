#include "cp/core/cp_messages.h"

#include "core/bitfield.h"
#include "core/msg.h"

void cp_SendWords(uint32_t task, uint16_t id, const uint32_t* words, uint32_t count) {
  struct {
    TaskMessage head;
    uint8_t body[4 * CP_WORDS_MAX];
  } m{};
  if (count > CP_WORDS_MAX) count = CP_WORDS_MAX;
  m.head = {static_cast<uint16_t>(sizeof(TaskMessage) + 4 * count), id, MSG_KIND_PLAIN};
  for (uint32_t i = 0; i < count; i++) sys_PutBe32(m.body + 4 * i, words[i]);
  sys_SendCopy(task, &m.head);
}
