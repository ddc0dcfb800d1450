#include "cp/channel/conv_requests.h"

#include "platform/hal/hal.h"

void cp_ConvRequestDecide(const ConvRequest*, ConvCompletionFn, uint32_t) { PLACEHOLDER("cp_ConvRequestDecide"); }

void cp_ConvRequestReply(uint8_t, uint32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint32_t) {
  PLACEHOLDER("cp_ConvRequestReply");
}

void cp_ConvTxPermissionResult(uint32_t) { PLACEHOLDER("cp_ConvTxPermissionResult"); }

void cp_ConvPermissionResult(uint32_t) { PLACEHOLDER("cp_ConvPermissionResult"); }

uint32_t cp_ConvStopByKey(uint32_t) {
  PLACEHOLDER("cp_ConvStopByKey");
  return {};
}

uint32_t cp_ConvClientRegister(uint32_t, const ConvClientOps*) {
  PLACEHOLDER("cp_ConvClientRegister");
  return {};
}

uint32_t cp_ConvClientRegisterDefault(const ConvClientOps*) {
  PLACEHOLDER("cp_ConvClientRegisterDefault");
  return {};
}

uint32_t cp_ConvClientFind(uint32_t) {
  PLACEHOLDER("cp_ConvClientFind");
  return {};
}

void cp_ConvClientFree(uint32_t) { PLACEHOLDER("cp_ConvClientFree"); }

void cp_ConvFailureListenerSet(ConvFailureFn) { PLACEHOLDER("cp_ConvFailureListenerSet"); }

void cp_ConvNotifyCallbackSet(ConvHookFn) { PLACEHOLDER("cp_ConvNotifyCallbackSet"); }

void cp_ConvStartHookSet(ConvHookFn) { PLACEHOLDER("cp_ConvStartHookSet"); }

void cp_ConvTxStartedHookSet(ConvHookFn) { PLACEHOLDER("cp_ConvTxStartedHookSet"); }

void cp_ConvRefusalSet(uint32_t) { PLACEHOLDER("cp_ConvRefusalSet"); }

void cp_ConvRefusalClear(uint32_t) { PLACEHOLDER("cp_ConvRefusalClear"); }

uint32_t cp_ConvRefusalTake() {
  PLACEHOLDER("cp_ConvRefusalTake");
  return {};
}

void cp_ConvActivityEnd(uint32_t, bool) { PLACEHOLDER("cp_ConvActivityEnd"); }

bool cp_ConvTxExempt() {
  PLACEHOLDER("cp_ConvTxExempt");
  return false;
}

uint8_t cp_ConvIsBusy() {
  PLACEHOLDER("cp_ConvIsBusy");
  return {};
}

void cp_ConvAbort() { PLACEHOLDER("cp_ConvAbort"); }

void cp_ConvRequestRelease() { PLACEHOLDER("cp_ConvRequestRelease"); }

void cp_ConvNotify(bool, uint32_t, bool) { PLACEHOLDER("cp_ConvNotify"); }

void cp_ConvStopRequest(const void*) { PLACEHOLDER("cp_ConvStopRequest"); }

void cp_ConvTxStarted() { PLACEHOLDER("cp_ConvTxStarted"); }

void cp_ConvTxInterrupted() { PLACEHOLDER("cp_ConvTxInterrupted"); }

void cp_ConvTxLevelReport(uint8_t) { PLACEHOLDER("cp_ConvTxLevelReport"); }

void cp_ConvRequestsReset() { PLACEHOLDER("cp_ConvRequestsReset"); }

void cp_ConvOnClientResult(uint32_t) { PLACEHOLDER("cp_ConvOnClientResult"); }

void cp_ConvOnActivityStartEvent(uint8_t) { PLACEHOLDER("cp_ConvOnActivityStartEvent"); }

void cp_ConvOnActivityEndEvent(uint8_t) { PLACEHOLDER("cp_ConvOnActivityEndEvent"); }

void cp_ConvOnTxEnded() { PLACEHOLDER("cp_ConvOnTxEnded"); }

void cp_ConvOnTailRequest() { PLACEHOLDER("cp_ConvOnTailRequest"); }

void cp_ConvOnTailStart() { PLACEHOLDER("cp_ConvOnTailStart"); }

ConvRequestView cp_ConvRequestView() {
  PLACEHOLDER("cp_ConvRequestView");
  return {};
}

void cp_ConvRequestsTestReset() { PLACEHOLDER("cp_ConvRequestsTestReset"); }
