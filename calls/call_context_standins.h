// The call request manager's and channel selection's services that the
// channel context and its network-change machine use: the session summary,
// the current, selected and held channel, the busy and active tests, the
// refresh mark, the channel report 0x1C18 and the activity arbiter's
// re-evaluation. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_ContextFake and answer from
// it. call_MapContextCode is built: it is one line of the indications.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The head session's summary: the flag byte, the entry it holds and the
// second word (0: the entry is the one to load).
struct SessionSummary {
  uint8_t flag;
  uint16_t entry;
  uint32_t second;
};

// What the channel context hands to the channel report 0x1C18, in the
// report's order.
struct CallContextReport {
  uint32_t code_a;
  uint32_t code_b;
  uint32_t code_c;
  uint32_t class_code;
  uint8_t block[88];  // empty
  uint8_t one_flag;
  uint8_t flag_1c81a;
  uint8_t flags;      // 10, + 1 service bit, + 4 bit 0x1C809, + 0x10 bit 0x11509
  uint32_t mask;      // 0x1FFF
  uint32_t one;
  uint32_t zero;
  char alias[15];     // at most 14 characters
  uint32_t zero2;
  uint8_t location_a;
  uint8_t location_b;
  uint16_t field_11551;
  uint32_t one2;
  uint32_t zero3;
};

bool call_GetSessionSummary(SessionSummary* out);  // false: none
uint16_t call_GetCurrentChannel();                  // 0xFFFF none
bool call_IsChannelBusy();
bool call_IsSelectionHeld();
bool call_IsChannelHeld();
void call_MarkRefresh();
// A network code of the codeplug as the indications carry it: 1, 2, 3, 4
// give 2, 3, 4, 6; anything else 1.
uint32_t call_MapContextCode(uint32_t code);
void call_SendChannelContextReport(const CallContextReport& report);
void call_ArbiterReevaluate();

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool has_summary;
  SessionSummary summary;
  uint16_t current_channel = 0xFFFF;
  bool channel_busy;
  bool selection_held;
  bool channel_held;
  std::vector<CallContextReport> reports;
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
