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
  const char* from = text != nullptr ? text : "00000000";
  const size_t n = strnlen(from, sizeof g_identity - 1);
  std::memset(g_identity, 0, sizeof g_identity);
  std::memcpy(g_identity, from, n);
}
