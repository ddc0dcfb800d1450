#include "pers/services/accessory_sessions.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg_forms.h"
#include "pers/core/pers_hub.h"
#include "pers/pers_post.h"
#include "pers/core/sys_messages.h"
#include "pers/services/pers_posting.h"
#include "platform/hal/hal.h"

namespace {

// What the hub knows for the stages: the mode words, and the state values
// that the stage-2 allowance passes.
struct HubData {
  uint8_t words_known;
  uint8_t stage2_allowed;
  uint8_t stage3_allowed;
  uint16_t count;  // registrations of new clients, the refused third ones included
  uint8_t words[PERS_ACCESSORY_MODE_WORDS];
  uint32_t state_object;
  uint8_t state_value;
};

struct State {
  PersAccessorySession sessions[PERS_ACCESSORY_SESSIONS];
  HubData hub;
};
State g;

// 0x1C6B's code from the hub mode word.
uint32_t StateCode() {
  const uint32_t mode = pers_HubMode();
  return mode == 3 ? 3 : mode == 4 ? 1 : 0;
}

void Stage3(PersAccessorySession* s) {
  s->stage = 3;
  if (s->sent3 == 0) {
    s->sent3 = 1;
    pers_PostPing1C6C(static_cast<uint8_t>(s->client));
    // The status event follows its ping only.
    if (pers_HubFlag() != 0) pers_PostCategory11Event(static_cast<uint8_t>(s->client));
  }
}

void Stage2(PersAccessorySession* s) {
  s->stage = 2;
  if (s->sent2 == 0) {
    pers_PostState1C6BFrom(StateCode(), static_cast<uint8_t>(s->client), g.hub.state_object, g.hub.state_value);
    s->sent2 = 1;
  }
  if (g.hub.stage3_allowed != 0) Stage3(s);
}

void Stage1(PersAccessorySession* s) {
  s->stage = 1;
  if (s->sent1 == 0) {
    s->sent1 = 1;
    const uint8_t* w = g.hub.words;
    pers_PostWords1C6A(static_cast<uint8_t>(s->client), w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
  }
  if (g.hub.stage2_allowed != 0) Stage2(s);
}

// Takes every session in use one stage on, up to the stage now allowed
// (the stage steps chain on by themselves while the next stage is allowed);
// a session already at or past it is logged.
void Advance(uint32_t allowed) {
  for (PersAccessorySession& s : g.sessions) {
    if (s.in_use == 0) continue;
    if (s.stage == 0) {
      Stage1(&s);
    } else if (s.stage == 1 && allowed >= 2) {
      Stage2(&s);
    } else if (s.stage == 2 && allowed >= 3) {
      Stage3(&s);
    } else {
      log_Error(PERS_LOG_ACCESSORY_STAGE, HAL_CALLER(), s.client, s.stage);
    }
  }
}

}  // namespace

void pers_AccessorySessionMessage(uint32_t client) {
  if (g.hub.stage2_allowed != 0) {
    pers_PostShortMessage(PERS_MSG_ACCESSORY_POWER_DOWN);
    return;
  }
  PersAccessorySession* s = nullptr;
  for (PersAccessorySession& r : g.sessions) {
    if (r.in_use != 0 && r.client == client) s = &r;
  }
  if (s == nullptr) {
    ++g.hub.count;
    for (PersAccessorySession& r : g.sessions) {
      if (r.in_use == 0) {
        s = &r;
        break;
      }
    }
    if (s == nullptr) {
      log_Error(PERS_LOG_ACCESSORY_FULL, HAL_CALLER(), client, g.hub.count);
      return;
    }
    s->in_use = 1;
    s->client = client;
  }
  s->stage = 0;
  if (g.hub.words_known != 0) Stage1(s);
}

void pers_AccessoryModeWords(const TaskMessage* m) {
  if (m->size < 12 + PERS_ACCESSORY_MODE_WORDS) {
    log_Error(PERS_LOG_ACCESSORY_SHORT, HAL_CALLER(), m->id, m->size);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  for (uint32_t i = 0; i < PERS_ACCESSORY_MODE_WORDS; ++i) g.hub.words[i] = b[12 + i];
  g.hub.words_known = 1;
  Advance(1);
}

// 0x1C6B carries the object and value only; the id is not needed.
void pers_AccessoryStage2Allow(uint32_t, uint32_t object, uint8_t value) {
  g.hub.state_object = object;
  g.hub.state_value = value;
  g.hub.stage2_allowed = 1;
  Advance(2);
}

void pers_AccessoryStage3Allow() {
  g.hub.stage3_allowed = 1;
  Advance(3);
}

void pers_PostSessionRegister(uint32_t client) {
  alignas(8) uint8_t b[PERS_SESSION_REGISTER_BYTES];
  sys_WordPut(b, PERS_MSG_SESSION_REGISTER, client);
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(b));
}

PersAccessorySession pers_AccessorySessionView(uint32_t index) {
  return index < PERS_ACCESSORY_SESSIONS ? g.sessions[index] : PersAccessorySession{};
}
uint16_t pers_AccessorySessionCount() { return g.hub.count; }
void pers_AccessorySessionsTestReset() { g = {}; }
