#include "tests/doubles/calls/arbiter_tap.h"

namespace {

ArbiterTestTapFn g_tap;
bool g_hold;

std::string Num(uint32_t v) { return std::to_string(v); }

std::string Text(const ArbiterPosting& p) {
  switch (p.kind) {
    case ArbiterPostingKind::kRequest: return "call_ArbiterRequest " + Num(p.priority);
    case ArbiterPostingKind::kRequestTagged:
      return "call_ArbiterRequestTagged " + Num(p.priority) + " " + Num(p.tag);
    case ArbiterPostingKind::kRelease: return "call_ArbiterRelease";
    case ArbiterPostingKind::kReevaluate:
    case ArbiterPostingKind::kReevaluateAll: return "call_ArbiterReevaluate";
    case ArbiterPostingKind::kClientDone: return "call_ArbiterClientDone";
    case ArbiterPostingKind::kRequestService: return "call_ArbiterRequestService " + Num(p.service);
    case ArbiterPostingKind::kRequestServiceExcept:
      return "call_ArbiterRequestServiceExcept " + Num(p.service) + " " + Num(p.handler);
    case ArbiterPostingKind::kWithdrawService: return "call_ArbiterWithdrawService " + Num(p.service);
  }
  return "call_Arbiter?";
}

void Tapped(const ArbiterPosting& p) {
  if (g_tap != nullptr) g_tap(Text(p), p.client);
  if (!g_hold) return call_ArbiterPostOwn()(p);
  if (p.kind == ArbiterPostingKind::kRequestTagged) p.client->tag = p.tag;
}

}  // namespace

void call_ArbiterTestTap(ArbiterTestTapFn tap, bool hold) {
  g_tap = tap;
  g_hold = hold;
  (void)call_ArbiterPostTestSet(tap != nullptr || hold ? Tapped : nullptr);
}
