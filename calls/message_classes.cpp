#include "calls/message_classes.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

MessageClassesFake g_classes;

void Record(const std::string& call) { sys_StandinRecord(g_classes, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

MessageClassesFake* call_MessageClassesFake() { return &g_classes; }
void call_MessageClassesTestReset() { g_classes = {}; }

void call_MessageClassesInit() {
  PLACEHOLDER("call_MessageClassesInit");
  Record("call_MessageClassesInit");
}

void call_ClassServiceStart(uint32_t serviceClass, ServiceRequestRecord* request) {
  PLACEHOLDER("call_ClassServiceStart");
  Record("call_ClassServiceStart " + Num(serviceClass) + " " + Num(request != nullptr ? request->priority : 0));
}

void call_ClassServicePreempt(uint32_t serviceClass) {
  PLACEHOLDER("call_ClassServicePreempt");
  Record("call_ClassServicePreempt " + Num(serviceClass));
}

void call_ClassServiceCancel(uint32_t serviceClass) {
  PLACEHOLDER("call_ClassServiceCancel");
  Record("call_ClassServiceCancel " + Num(serviceClass));
}

void call_ClassServiceResult(uint32_t serviceClass, uint32_t result) {
  PLACEHOLDER("call_ClassServiceResult");
  Record("call_ClassServiceResult " + Num(serviceClass) + " " + Num(result));
}

void call_DeferredEvent(uint32_t event) {
  PLACEHOLDER("call_DeferredEvent");
  Record("call_DeferredEvent " + Num(event));
}

void call_DeferredResult(uint32_t result) {
  PLACEHOLDER("call_DeferredResult");
  Record("call_DeferredResult " + Num(result));
}
