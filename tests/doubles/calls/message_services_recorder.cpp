#include "tests/doubles/calls/message_services_recorder.h"

#include <cstdio>

namespace {

MessageServicesStandIn* g_record;

void Keep(const std::string& call) {
  g_record->calls.push_back(call);
  if (g_record->log != nullptr) g_record->log->push_back(call);
}

std::string Num(uint32_t v) { return std::to_string(v); }

constexpr MessageServiceEntries kService = {
    [] { Keep("call_MessageServiceInit"); },
    [](ServiceRequestRecord* request) { Keep("call_MessageServiceSubmit " + Num(request->priority)); },
    [](uint32_t flag) { Keep("call_MessageServiceCancel " + Num(flag)); },
    [] { return g_record->busy; },
    [] { return g_record->finishing; },
    [](uint16_t id) {
      char hex[8];
      snprintf(hex, sizeof hex, "%04X", id);
      Keep(std::string("call_MessageServiceResult ") + hex);
    },
    [] { Keep("call_MessageServiceContinue"); },
};

constexpr MessageClassEntries kClasses = {
    [] { Keep("call_MessageClassesInit"); },
    [](uint32_t serviceClass, ServiceRequestRecord* request) {
      Keep("call_ClassServiceStart " + Num(serviceClass) + " " + Num(request != nullptr ? request->priority : 0));
    },
    [](uint32_t serviceClass) { Keep("call_ClassServicePreempt " + Num(serviceClass)); },
    [](uint32_t serviceClass) { Keep("call_ClassServiceCancel " + Num(serviceClass)); },
    [](uint32_t serviceClass, uint32_t result) {
      Keep("call_ClassServiceResult " + Num(serviceClass) + " " + Num(result));
    },
    [](uint32_t event) { Keep("call_DeferredEvent " + Num(event)); },
    [](uint32_t result) { Keep("call_DeferredResult " + Num(result)); },
};

}  // namespace

void call_MessageServicesTestStandIn(MessageServicesStandIn* record) {
  g_record = record;
  (void)call_MessageServiceEntriesTestSet(record != nullptr ? &kService : nullptr);
  (void)call_MessageClassEntriesTestSet(record != nullptr ? &kClasses : nullptr);
}
