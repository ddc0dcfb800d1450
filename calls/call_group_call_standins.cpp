#include "calls/call_group_call_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallGroupCallFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

CallGroupCallFake* call_GroupCallFake() { return &g; }
void call_GroupCallStandinsTestReset() { g = {}; }

void call_FeatureOwnerRegister(const CallFeatureOwner* owner) {
  PLACEHOLDER("call_FeatureOwnerRegister");
  Record("call_FeatureOwnerRegister " + Num(owner->id));
  g.owner = *owner;
}

void call_FeatureReleasePost(uint32_t word) {
  PLACEHOLDER("call_FeatureReleasePost");
  Record("call_FeatureReleasePost " + Num(word));
}

void call_FeatureRequestPost(const CallFeatureRequest* r) {
  PLACEHOLDER("call_FeatureRequestPost");
  Record("call_FeatureRequestPost " + Num(r->talkgroup) + " " + Num(r->kind));
  sys_StandinKeep(g.requests, *r);
}

bool call_CallReportTemplate(CallReport* report) {
  PLACEHOLDER("call_CallReportTemplate");
  *report = {};
  return g.template_free;
}

void call_CallReportSend(const CallReport* report) {
  PLACEHOLDER("call_CallReportSend");
  Record(std::string("call_CallReportSend ") + report->talkgroup + " " + report->source);
  sys_StandinKeep(g.reports, *report);
}

bool call_GroupAliasSuppressed(const char*) {
  PLACEHOLDER("call_GroupAliasSuppressed");
  return g.alias_suppressed;
}
