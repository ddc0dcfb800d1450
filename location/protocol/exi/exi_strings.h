// EXI string tables of one stream: the URI partition, one local-name
// partition per URI, and the value partitions (one global, one local per
// qname). Encoder and decoder keep the same tables in step: every miss adds
// the same entries on both sides.
//
// Pre-filled partitions (URI: local names):
//   0 ""                                    the schema's no-namespace names
//   1 "http://www.w3.org/XML/1998/namespace"       base, id, lang, space
//   2 "http://www.w3.org/2001/XMLSchema-instance"  nil, type
//   3 "http://www.w3.org/2001/XMLSchema"           the 46 built-in type names
//   4 "http://www.w3.org/2009/exi"          (options document only) its schema's names
// The location body gets the 147 names of exi_schema in URI 0; the options
// document gets none in URI 0 and the options schema's names in URI 4.
//
// Value strings (exi_WriteValue/exi_ReadValue):
//   local hit   UInt 0, then the compact id in exi_BitsFor(local count) bits
//   global hit  UInt 1, then the compact id in exi_BitsFor(global count) bits
//   miss        UInt length + 2, then the code points; the value is added to
//               both partitions unless it is empty, longer than
//               valueMaxLength, or valuePartitionCapacity is 0. With a
//               capacity the global partition wraps: the value at the next
//               global id is replaced and leaves its local partition (its
//               local id is not reused and is no longer a hit).
// Example: two writes of "ab" for the same qname: miss 04 61 62, then local
// hit 00 and a 0-bit id (one entry).
//
// QNames (exi_WriteQName/exi_ReadQName):
//   URI         n = exi_BitsFor(URI count + 1) bits: i + 1 for a hit on id i,
//               0 for a miss followed by the URI as a String (UInt length, code
//               points), which is added
//   local name  UInt 0 then the compact id in exi_BitsFor(partition count)
//               bits for a hit; UInt length + 1 then the code points for a
//               miss, which is added to the URI's partition
//
// Capacities are fixed (sized for one 1400-byte stream); a stream that would
// pass one gets EXI_TABLE_FULL and nothing is added. Lengths from the stream
// are checked against the bits left and the limits (255 characters for values
// and names, 200 for URIs) before anything is read or copied.
//
// Memory: exi_StringsOpen takes one heap block for the stream's tables and
// exi_StringsClose frees it; entries point into that block or at constant
// names, and stay valid until the close.
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_bits.h"

constexpr uint32_t EXI_MAX_URIS = 16;
constexpr uint32_t EXI_MAX_LOCAL_NAMES = 512;  // all partitions, pre-filled names included
constexpr uint32_t EXI_MAX_VALUES = 512;
constexpr uint32_t EXI_STRING_POOL_BYTES = 8192;  // UTF-8 bytes of every string added by the stream
constexpr uint32_t EXI_MAX_URI_CHARS = 200;
constexpr uint32_t EXI_MAX_NAME_CHARS = 255;
constexpr uint32_t EXI_UNBOUNDED_OPTION = 0xFFFFFFFF;  // valueMaxLength / valuePartitionCapacity not set

constexpr uint16_t EXI_URI_EMPTY = 0;
constexpr uint16_t EXI_URI_XML = 1;
constexpr uint16_t EXI_URI_XSI = 2;
constexpr uint16_t EXI_URI_XSD = 3;
constexpr uint16_t EXI_URI_OPTIONS = 4;
constexpr const char* EXI_OPTIONS_NAMESPACE = "http://www.w3.org/2009/exi";

enum ExiNameSet : uint8_t {
  EXI_NAMES_LOCATION,  // a location protocol body
  EXI_NAMES_OPTIONS,   // the header's options document
};

struct ExiStringsConfig {
  ExiNameSet names;
  uint32_t value_max_length;  // characters; EXI_UNBOUNDED_OPTION: every value
  uint32_t value_capacity;    // global value entries; EXI_UNBOUNDED_OPTION: no wrap
};

struct ExiQName {
  uint16_t uri;
  uint16_t local;  // compact id in the URI's local-name partition
};

struct ExiStringStore;  // the heap block
struct ExiStrings {
  ExiStringStore* store;
  ExiStringsConfig config;
};

void exi_StringsOpen(ExiStrings* t, const ExiStringsConfig& config);
void exi_StringsClose(ExiStrings* t);  // safe on a closed table

[[nodiscard]] ExiResult exi_WriteQName(ExiStrings* t, ExiBitWriter* w, const char* uri, const char* local,
                                       ExiQName* out);
[[nodiscard]] ExiResult exi_ReadQName(ExiStrings* t, ExiBitReader* r, ExiQName* out);

[[nodiscard]] ExiResult exi_WriteValue(ExiStrings* t, ExiBitWriter* w, ExiQName qname, const char* utf8,
                                       uint32_t bytes);
// out gets the value as UTF-8 (out_cap bytes, NUL-terminated when room is left).
[[nodiscard]] ExiResult exi_ReadValue(ExiStrings* t, ExiBitReader* r, ExiQName qname, char* out, uint32_t out_cap,
                                      uint32_t* bytes);

// Look-ups (the grammar builder and the tests).
uint32_t exi_StringsUriCount(const ExiStrings* t);
const char* exi_StringsUri(const ExiStrings* t, uint16_t uri);  // null past the end
uint32_t exi_StringsLocalCount(const ExiStrings* t, uint16_t uri);
const char* exi_StringsLocalName(const ExiStrings* t, ExiQName qname);  // null when absent
// The qname of a URI and local name already in the table; false when absent.
bool exi_StringsFind(const ExiStrings* t, const char* uri, const char* local, ExiQName* out);
uint32_t exi_StringsGlobalValueCount(const ExiStrings* t);
uint32_t exi_StringsLocalValueCount(const ExiStrings* t, ExiQName qname);
