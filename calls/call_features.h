// The call feature module: the feature machine the trunked unit-to-unit
// call, the telephone interconnect, the trunked group call and the
// emergency exit send their feature requests to, its owner and release
// word, the held channel with its 2000 ms change timer, and the group
// call's report template.
//
// The machine runs on the CP task: every request and event is posted there
// (so a request released right after it was made still reaches the CP task
// first); its states are 0 idle, 2 a request running, 3 owned. A request
// puts it in state 2 and its completion (0, done) is posted back to the
// PERS task once the CP task took it; the feature has no air side of its
// own. Event 4 ends a running request. The owner registers on the PERS
// task: in states 2 and 3 it becomes the owner (an owner of another id is
// answered 0 first) and the machine enters state 3; in any other state it
// is answered 0 at once. A release word equal to the owner's id answers
// the owner 8, clears it and returns to idle.
//
// The held channel and the change timer are the PERS task's: the timer's
// expiry clears the held channel (a stale expiry is dropped).
//
// Ownership: requests are copied when posted; an owner record is copied.
// Call-backs run on the PERS task.
#pragma once

#include <cstdint>

#include "trunking/isp_builders.h"  // Suid

constexpr uint32_t CALL_ALIAS_CHARS = 45;
constexpr uint32_t CALL_FEATURE_CHANGE_MS = 2000;
constexpr uint32_t CALL_FEATURE_RELEASED = 8;  // the owner's answer to its release

enum : uint32_t {
  CALL_FEATURE_IDLE = 0,
  CALL_FEATURE_REQUEST = 2,
  CALL_FEATURE_OWNED = 3,
};

// The call feature machine's answer to a request: 0 done, 2 refused, 3 a
// fault.
using CallFeatureDoneFn = void (*)(uint32_t value);

// A unit or interconnect call's request (36 bytes on the CP side).
struct CallFeatureCallRequest {
  uint32_t callType;
  uint32_t zero;  // 0
  uint32_t two;   // 2
  uint32_t targetUnit;
  Suid party;
  uint32_t mode;
  CallFeatureDoneFn done;
};

// The feature module's owner: its one-byte answer call-back and its id.
struct CallFeatureOwner {
  void (*answer)(uint8_t answer);
  uint8_t id;
};

using CallFeatureResultFn = void (*)(uint32_t result);

// A group call's feature request: u32 0, u32 0, u32 1, u8 0, u16 the
// talkgroup in use, fields left 0, u32 kind and the result call-back.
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

// A call report posted while another service holds the indication slot
// (talkgroup, source unit); the frame goes out not to be shown.
enum : uint32_t { CALL_LOG_REPORT_SLOT = 7320 };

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
  uint16_t group;        // the talkgroup as a number (0: none)
  uint32_t source_unit;  // the source unit as a number
};

// Requests and events (posted to the CP task).
void call_FeatureRequest(const CallFeatureCallRequest* request);
void call_FeatureRequestPost(const CallFeatureRequest* request);
void call_FeatureEvent(uint32_t word);
void call_FeatureReleasePost(uint32_t word);
// Posted to the PERS task.
void call_FeatureOwnerRegister(const CallFeatureOwner* owner);
// The emergency exit's trunked request: second set posts the trunked
// request with the active group (first kept); only first posts its other
// variant; neither posts nothing. done follows when the CP task took it.
using FeatureDoneFn = void (*)();
void call_FeatureTrunkedRequest(uint8_t first, uint8_t second, FeatureDoneFn done);

// Owner, request and held channel cleared, the change timer stopped, state
// 0 (start-up, call idle, the console's reset).
void call_ResetCallFeatures();
void call_FeatureStateReset();  // the same reset

// The change timer: form 0 starts it with the channel, form 1 cancels it.
void call_ChangeTimer(uint16_t channel, uint32_t form);
// 1 when the channel is the held channel and the on/off toggle is in state 2.
uint8_t call_IsHeldChannel(uint16_t channel);

// The session machine's notices: a call resumes, the kind of a new call, a
// held channel.
void call_FeatureCallResumes();
void call_FeatureCallKind(uint32_t kind);
void call_FeatureHeldChannel(uint16_t channel);

// The group call's report: the template (node 4, port 2, this unit and its
// alias; true), the send and the alias suppression (none). The send keeps
// and counts the report and posts it as the call/message frame 0x1C13 from
// the report's node and port (head: registration word, sub-class 3, kind 1,
// presentation flags bit 5 group and bits 1-3 = 4 when marked or emergency,
// slot word 1 with the indication slot claimed as id 0; block 0 the source
// unit, block 1 the talkgroup, block 2 this unit when the report names it;
// 604 the current channel, 612 mode 4, 616 service type 4).
bool call_CallReportTemplate(CallReport* report);
void call_CallReportSend(const CallReport* report);
// An observer of each report call_CallReportSend takes (the simulator's call
// report line), called on the sender's task; null: none. Kept over resets.
using CallReportObserver = void (*)(const CallReport* report);
void call_CallReportObserve(CallReportObserver observer);
bool call_GroupAliasSuppressed(const char* alias);
