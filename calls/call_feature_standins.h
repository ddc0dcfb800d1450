// The call feature machine's entries that the trunked unit-to-unit call and
// the telephone interconnect use, and the message request service's query
// the activity rows make. Their owners are not built yet: stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// call_FeatureFake. A feature request completes at once with 0 unless a
// test holds it (the interconnect's releasing state has no timer of its
// own: a request that never completes keeps it there).
//
// Any task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/isp_builders.h"  // Suid

// The call feature machine's answer to a request: 0 done, 2 refused, 3 a
// fault.
using CallFeatureDoneFn = void (*)(uint32_t value);

// A unit or interconnect call's request to the call feature machine (the
// group call's request, laid out differently, is call_FeatureRequestPost's).
struct CallFeatureCallRequest {
  uint32_t callType;
  uint32_t zero;  // 0
  uint32_t two;   // 2
  uint32_t targetUnit;
  Suid party;
  uint32_t mode;
  CallFeatureDoneFn done;
};

void call_FeatureRequest(const CallFeatureCallRequest* request);
void call_FeatureEvent(uint32_t word);
// True while the message request service has a status-type request active.
bool call_MsgRequestActive();

struct CallFeatureFake {
  std::vector<std::string> calls;  // "name args" in call order (the query is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool hold;                       // keep the request's completion instead of calling it with 0
  CallFeatureDoneFn held;          // the kept completion
  bool msg_request_active;         // call_MsgRequestActive
};
CallFeatureFake* call_FeatureFake();
void call_FeatureStandinsTestReset();
