// Trunking's services that the trunked group call activity
// (cp/netscan/group_call.h) uses (its traffic channel client is in
// trunking/trk_traffic_clients.h; its group voice service request and the
// request cancel are trunking/isp_builders.h and isp_queue.h): the talkgroup
// module, the talkgroup selection, trunking's flags and pending values and the
// companion call tone (the alias look-ups are trunking/identity_texts.h; the
// talkgroup encryption state is trunking/group_crypto_state.h). The trunking layer is not
// built yet: each is a stand-in with its final name (marked PLACEHOLDER)
// that records its call in trk_GroupCallFake and answers from it; the
// call-backs handed over are kept there so that a test can play trunking's
// part.
//
// PERS task, except trk_CallToneHookPost (which posts to the CP task).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_event.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_netscan_standins.h"

// The group call's view of its traffic channel status {class, code, value}:
// {u32 result (0 accepted), u32 code, u32 response kind (2 selects the
// longer grant wait)}.
struct TrkClientResponse {
  uint32_t result;
  uint32_t code;
  uint32_t kind;
};
static_assert(sizeof(TrkClientResponse) == 12);


// The operation set of trunking's talkgroup module.
struct TrkGroupModuleOps {
  void (*unused)();
  void (*indicate)();
  void (*group_event)(const TrkEvent* event);
};

void trk_GroupModuleRegister(const TrkGroupModuleOps* ops);

// Trunking's state as the group call reads it.
bool trk_GrantWaitFlagGet();
bool trk_RenewFlagGet();
bool trk_BlockedModeGet();
bool trk_RequestTest();
uint16_t trk_PendingGroupGet();  // 0 none
void trk_PendingGroupForget();
uint16_t trk_OfferedGroupGet();  // 0 none
bool trk_PendingRegistration();
bool trk_HoldsRegistration();
// An own grant names a talkgroup other than the one in use.
void trk_OwnGrantChangeNote(uint16_t tg);
// Posts the talkgroup to trunking's group selection (CP task).
void trk_GroupSelectionPost(uint16_t tg);
// The companion call tone: its timer stopped, re-armed, reset, and the
// value posted to its hook on the CP task.
void trk_CallToneStop();
void trk_CallToneRearm();
void trk_CallToneReset();
void trk_CallToneHookPost(uint32_t value);

struct TrkGroupCallFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  // Answers.
  bool grant_wait;
  bool renew;
  bool blocked;
  bool request_test = true;
  uint16_t pending_group;
  uint16_t offered_group;
  bool pending_registration;
  bool holds_registration;
  // Kept call-backs and what was handed over.
  const TrkGroupModuleOps* group_ops;
};
TrkGroupCallFake* trk_GroupCallFake();
void trk_GroupCallStandinsTestReset();
