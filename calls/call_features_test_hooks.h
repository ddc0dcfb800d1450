// Test access to the call feature module's state (tests only).
#pragma once

#include <cstdint>

#include "calls/call_features.h"

enum : uint32_t {
  CALL_FEATURE_KEPT_NONE = 0,
  CALL_FEATURE_KEPT_CALL = 1,     // a unit or interconnect request
  CALL_FEATURE_KEPT_GROUP = 2,    // a group call's request
  CALL_FEATURE_KEPT_TRUNKED = 3,  // the trunked request (group, first)
  CALL_FEATURE_KEPT_OTHER = 4,    // the trunked request's other variant
};

struct CallFeaturesView {
  uint32_t state;
  CallFeatureOwner owner;  // answer null: none
  uint32_t kept;           // CALL_FEATURE_KEPT_*
  CallFeatureCallRequest call;
  CallFeatureRequest group;
  uint16_t trunkedGroup;
  uint8_t trunkedFirst;
  uint32_t requests;  // requests the CP task took
  uint32_t lastEvent;
  uint16_t heldChannel;  // 0xFFFF none
  uint32_t callKind;
  uint32_t resumes;
  bool changeRunning;
  uint16_t changeChannel;
  uint32_t changeStale;  // change timer expiries dropped
  CallReport lastReport;
  uint32_t reports;
};
CallFeaturesView call_FeaturesTestView();
// Back to the power-up state; the own notice and deliveries are back.
void call_FeaturesTestReset();
// A new boot of the test kit's machine: the change timer lived in the earlier
// heap and is forgotten with the rest.
void call_FeaturesTestPowerUp();
// The notice of each entry as it is called (on the caller's task): its name
// and words. At start-up the module's own, which does nothing
// (call_FeaturesNoticeOwn); a test that watches the entries puts its own
// here (null, or the test reset: the own again); the one in place before is
// returned.
//   call_FeatureRequest: callType, targetUnit, party unit id, mode
//   call_FeatureRequestPost: talkgroup, kind
//   call_FeatureEvent, call_FeatureReleasePost: the word
//   call_FeatureOwnerRegister: id
//   call_FeatureTrunkedRequest: first, second
//   call_CallReportSend: none (the report is kept before the notice)
//   call_ResetCallFeatures: none
//   call_ChangeTimer: channel, form
using CallFeaturesNoticeFn = void (*)(const char* call, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
CallFeaturesNoticeFn call_FeaturesNoticeOwn();
CallFeaturesNoticeFn call_FeaturesNoticeTestSet(CallFeaturesNoticeFn notice);
// The deliveries of the CP task's completions (a request taken: done with
// 0; the trunked request's done) to the PERS task. At start-up the
// module's own, which post them; a test that plays a CP task slow to answer
// puts its own in (null, the test reset or power-up: the own again); the
// one before is returned.
struct CallFeaturesDeliveries {
  void (*done)(CallFeatureDoneFn done);
  void (*trunked)(FeatureDoneFn done);
};
const CallFeaturesDeliveries* call_FeaturesDeliveriesOwn();
const CallFeaturesDeliveries* call_FeaturesDeliveriesTestSet(const CallFeaturesDeliveries* deliveries);
// Runs the change timer's expiry now, as posted with the current count.
void call_FeaturesTestChangeExpiry();
// Runs a change timer expiry posted with the count before the last start or stop.
void call_FeaturesTestStaleChangeExpiry();
