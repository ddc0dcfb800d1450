#include "device_api/coap/coap_uri.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the text at *at with word, case folded; advances past it.
bool Expect(const char* text, uint32_t length, uint32_t* at, const char* word) {
  for (; *word != '\0'; ++word, ++*at) {
    if (*at >= length || Lower(text[*at]) != *word) return false;
  }
  return true;
}

// The dotted quad from *at; stops on the ':' or '/' that ends it, or at the
// end of the text.
bool ReadHost(const char* text, uint32_t length, uint32_t* at, uint32_t* address) {
  uint32_t to_go = 4;
  uint32_t value = 0;
  while (*at < length && to_go > 0) {
    const char c = text[*at];
    const bool last = *at + 1 == length;
    if (IsDigit(c)) {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 255) return false;
    }
    if (c == '.' || c == ':' || c == '/' || last) {
      --to_go;
      *address |= value << (8 * to_go);
      value = 0;
      if (c == ':' || c == '/') {
        if (to_go != 0) return false;
        return true;  // the separator stays for the port or the path
      }
    }
    ++*at;
  }
  return to_go == 0;
}

// Decimal digits from *at; none give the default. A port above 65535 fails:
// 16 bits taken from unbounded digits would wrap ("70000" reading as 4464).
bool ReadPort(const char* text, uint32_t length, uint32_t* at, uint16_t* port) {
  uint32_t value = 0;
  bool any = false;
  for (; *at < length && IsDigit(text[*at]); ++*at) {
    value = value * 10 + static_cast<uint32_t>(text[*at] - '0');
    if (value > 0xFFFF) return false;
    any = true;
  }
  *port = any ? static_cast<uint16_t>(value) : COAP_URI_DEFAULT_PORT;
  return true;
}

// The path from the '/' at *at: the path text, then '?' and the query.
bool CopyPath(const char* text, uint32_t length, uint32_t at, CoapUriParts* out) {
  if (at >= length || text[at] != '/') return false;
  const uint32_t rest = length - at;  // the '/' counts: room for the terminator
  char* path = static_cast<char*>(sys_Malloc(rest));
  ++at;
  uint32_t n = 0;
  for (; at < length && text[at] != '?'; ++at) path[n++] = text[at];
  for (; at < length; ++at) path[n++] = text[at];  // '?' and the query as written
  path[n] = '\0';
  out->path = path;
  return true;
}

}  // namespace

int api_ParseCoapUri(const char* text, uint32_t length, CoapUriParts* out) {
  if (text == nullptr) SYS_FATAL(API_URI_FATAL_ARGS, 1);
  if (out == nullptr) SYS_FATAL(API_URI_FATAL_ARGS, 2);
  std::memset(out, 0, sizeof *out);
  if (length > 0 && text[0] == '/') return CopyPath(text, length, 0, out) ? 1 : 0;

  uint32_t at = 0;
  if (!Expect(text, length, &at, "coap")) return 0;
  if (at < length && Lower(text[at]) == 's') ++at;
  if (!Expect(text, length, &at, "://") || at >= length) return 0;
  uint32_t address = 0;
  if (!ReadHost(text, length, &at, &address)) return 0;
  uint16_t port = COAP_URI_DEFAULT_PORT;
  if (at < length && text[at] == ':') {
    ++at;
    if (!ReadPort(text, length, &at, &port)) return 0;
  }
  out->address = address;
  out->port = port;
  if (at >= length) {
    out->path = static_cast<char*>(sys_Malloc(1));
    out->path[0] = '\0';
    return 1;
  }
  if (CopyPath(text, length, at, out)) return 1;
  std::memset(out, 0, sizeof *out);
  return 0;
}
