// CoAP URI parser: "coap://a.b.c.d[:port][/path[?query]]" (scheme "coap" or
// "coaps", either case, both treated alike) or a relative reference
// "/path[?query]" into an IPv4 address, a UDP port and the path-and-query
// text. Only numeric IPv4 hosts are read; characters of a host other than
// digits and the separators are skipped, so a name of four dot-separated
// labels reads as 0.0.0.0.
//
// Ownership: on success out->path is a heap block (sys_Malloc) the caller
// frees with sys_Free; after a failure it is null and nothing is left to
// free. The text need not be terminated: at most length characters are read.
#pragma once

#include <cstdint>

// The caller's 32-byte record, cleared first by the parser.
struct CoapUriParts {
  char* path;        // path (without its leading '/') and "?query" as written, terminated
  uint32_t address;  // first octet in the high byte; 0 for a relative reference
  uint16_t port;     // 5683 when the URI gives none; 0 for a relative reference
  uint8_t spare[32 - sizeof(char*) - 4 - 2];
};
static_assert(sizeof(CoapUriParts) == 32, "the parser clears exactly 32 bytes");

constexpr uint16_t COAP_URI_DEFAULT_PORT = 5683;

// First word of the parser's fatal stop.
enum : uint32_t {
  API_URI_FATAL_ARGS = 15280,  // a null text or out (which: 1 text, 2 out)
};

// 1 on success, 0 on failure (out->path null). A port above 65535 fails.
int api_ParseCoapUri(const char* text, uint32_t length, CoapUriParts* out);
