#include "calls/call_identity.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
char g_identity[9] = "00000000";
}  // namespace

const char* call_OwnIdentityString() {
  PLACEHOLDER("call_OwnIdentityString");
  return g_identity;
}

void call_OwnIdentityStringTestSet(const char* text) {
  std::memset(g_identity, 0, sizeof g_identity);
  std::strncpy(g_identity, text != nullptr ? text : "00000000", 8);
}
