// The call and message services as the trunked group call activity
// (cp/netscan/group_call.h) uses them: the feature module (its owner, its
// release word and its requests), the call report (its template and its
// send) and the alias suppression test. Until the services are built these
// are stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in call_GroupCallFake and answer from it; the call-backs
// handed over are kept there so that a test can play the services' part.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CALL_ALIAS_CHARS = 45;

// The feature module's owner: its one-byte answer call-back and its id.
struct CallFeatureOwner {
  void (*answer)(uint8_t answer);
  uint8_t id;
};

using CallFeatureResultFn = void (*)(uint32_t result);

// A feature request: u32 0, u32 0, u32 1, u8 0, u16 the talkgroup in use,
// fields left 0, u32 kind and the result call-back.
struct CallFeatureRequest {
  uint32_t a;
  uint32_t b;
  uint32_t c;
  uint8_t d;
  uint16_t talkgroup;
  uint32_t unused[4];
  uint32_t kind;
  CallFeatureResultFn result;
};

// The call report record: the talkgroup and the source unit as text with
// their aliases, this unit's node and port, and the marks.
struct CallReport {
  uint8_t node;
  uint8_t port;
  uint8_t emergency;
  uint8_t mark;         // the mark bit
  uint8_t mark_second;  // 'mark and second'
  char talkgroup[12];
  char source[12];
  char talkgroup_alias[CALL_ALIAS_CHARS + 1];
  char source_alias[CALL_ALIAS_CHARS + 1];
  uint32_t own_unit;
  char own_alias[CALL_ALIAS_CHARS + 1];
};

void call_FeatureOwnerRegister(const CallFeatureOwner* owner);
void call_FeatureReleasePost(uint32_t word);
void call_FeatureRequestPost(const CallFeatureRequest* request);
// Fills the report from the services' template; false when none is free.
bool call_CallReportTemplate(CallReport* report);
void call_CallReportSend(const CallReport* report);
// True when the services keep the talkgroup alias from being shown.
bool call_GroupAliasSuppressed(const char* alias);

struct CallGroupCallFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool template_free = true;
  bool alias_suppressed;
  CallFeatureOwner owner;
  std::vector<CallFeatureRequest> requests;
  std::vector<CallReport> reports;
};
CallGroupCallFake* call_GroupCallFake();
void call_GroupCallStandinsTestReset();
