// The EXI stream header and its options document.
//
// Header bits (bit-packed, no padding after it):
//   [cookie "$EXI"]  4 bytes, optional; the decoder skips it, the encoder
//                    writes none
//   10               distinguishing bits
//   1                options present
//   0 0000           final version, version 1 (4-bit chunks, 15 continues)
//   options          the options document as an EXI body (below)
//
// The options document is an EXI body informed by the options schema
// (elements in the namespace http://www.w3.org/2009/exi), strict, other
// options at their defaults, with its own string tables (URI 4 is the options
// namespace). Its grammar in strict mode, event codes per state (n values
// take exi_BitsFor(n) bits):
//   document        SE(header) 0, SE(*) 1                          1 bit
//   header          sequence lesscommon?, common?, strict?         EE last
//   lesscommon      sequence uncommon?, preserve?, blockSize?      EE last
//   uncommon        SE(alignment) 0, SE(selfContained) 1, SE(valueMaxLength) 2,
//                   SE(valuePartitionCapacity) 3, SE(datatypeRepresentationMap) 4,
//                   SE(*) 5 (the leading wildcard), EE 6; after each element
//                   the later ones and EE (datatypeRepresentationMap repeats)
//   alignment       SE(byte) 0, SE(pre-compress) 1
//   preserve        sequence dtd?, prefixes?, lexicalValues?, comments?, pis?
//   common          sequence compression?, fragment?, schemaId?
//   schemaId        CH 0, AT(xsi:nil) 1.0 (nillable: first part 1 bit,
//                   second part 0 bits); xsi:nil is a Boolean, true leaves EE
//   unsignedInt     valueMaxLength, valuePartitionCapacity, blockSize: CH
//                   (0 bits) as Unsigned Integer
//   empty elements  EE (0 bits); EE after simple content 0 bits
// "sequence a?, b?, c?": at position p (elements before p passed) the codes
// are the elements p.. in order, then EE; each takes exi_BitsFor(n - p + 1).
//
// The radio's header, derived event by event:
//   10 1 0 0000                      distinguishing, presence, version 1
//   0                                SE(header)        document: 2 codes
//   01                               SE(common)        header p=0: 4 codes
//   10                               SE(schemaId)      common p=0: 4 codes
//   0                                CH                schemaId: 2 first parts
//   00000011 00000000                value miss: UInt 1 + 2 = 3, code point 0
//                                    (EE schemaId, EE common: 0 bits)
//   0                                SE(strict)        header p=2: 2 codes
//                                    (EE strict, EE header, ED: 0 bits)
//   = 31 bits: A0 30 0C 00 with the body starting at the fourth byte's last bit.
//
// The decoder takes the options from the stream; a header without options
// stands for the defaults (not strict, bit-packed), and an options document
// without strict for a non-strict body. It refuses, each with its own log
// code (aux1 the bit offset, aux2 the grammar state): a bad cookie,
// distinguishing bits or version; alignment byte or pre-compress;
// compression; selfContained; datatypeRepresentationMap; each preserve
// option; fragment; a user-defined option (the uncommon wildcard); a nil
// schemaId (a schema-less body). valueMaxLength and valuePartitionCapacity
// are applied to the body's value partitions; blockSize (compression only)
// is read and ignored; any schemaId text, or none, is accepted (the built-in
// schema is used).
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_bits.h"

enum ExiLogCode : uint32_t {
  EXI_LOG_COOKIE = 13201,          // "$" not followed by "EXI"
  EXI_LOG_DISTINGUISHING = 13202,  // distinguishing bits not 10
  EXI_LOG_VERSION = 13203,         // a preview version or a version other than 1 (aux2: version)
  EXI_LOG_NO_OPTIONS = 13204,      // no longer logged: a header without options decodes
  EXI_LOG_OPTIONS_STREAM = 13205,  // the options document ends early or has a bad event or value
  EXI_LOG_ALIGNMENT_BYTE = 13206,
  EXI_LOG_PRE_COMPRESS = 13207,
  EXI_LOG_COMPRESSION = 13208,
  EXI_LOG_SELF_CONTAINED = 13209,
  EXI_LOG_DATATYPE_MAP = 13210,
  EXI_LOG_PRESERVE_DTD = 13211,
  EXI_LOG_PRESERVE_PREFIXES = 13212,
  EXI_LOG_PRESERVE_LEXICAL = 13213,
  EXI_LOG_PRESERVE_COMMENTS = 13214,
  EXI_LOG_PRESERVE_PIS = 13215,
  EXI_LOG_FRAGMENT = 13216,
  EXI_LOG_NOT_STRICT = 13217,   // no longer logged: an options document without strict decodes
  EXI_LOG_USER_OPTION = 13218,  // an element of the uncommon wildcard, or an unknown root
  EXI_LOG_SCHEMA_NIL = 13219,   // schemaId nil: the body would be schema-less
};

// Grammar states named in the log's aux2: state << 8 | position.
enum ExiHeaderState : uint32_t {
  EXI_HS_PREAMBLE = 1,
  EXI_HS_DOCUMENT = 2,
  EXI_HS_HEADER = 3,
  EXI_HS_LESSCOMMON = 4,
  EXI_HS_UNCOMMON = 5,
  EXI_HS_ALIGNMENT = 6,
  EXI_HS_PRESERVE = 7,
  EXI_HS_COMMON = 8,
  EXI_HS_SCHEMA_ID = 9,
  EXI_HS_UNSIGNED = 10,
  EXI_HS_END = 11,
};

constexpr uint32_t EXI_SCHEMA_ID_CHARS = 255;

struct ExiHeaderOptions {
  bool cookie;  // a "$EXI" cookie was skipped
  bool strict;  // false without options or without the strict element
  bool has_schema_id;
  char schema_id[EXI_SCHEMA_ID_CHARS * 4 + 1];  // UTF-8 (may hold U+0000, as the radio's own)
  uint32_t schema_id_bytes;
  uint32_t value_max_length;  // EXI_UNBOUNDED_OPTION when not given
  uint32_t value_capacity;    // EXI_UNBOUNDED_OPTION when not given
  bool has_block_size;
  uint32_t block_size;
};

// Writes the radio's header (above) at the writer's position.
[[nodiscard]] ExiResult exi_WriteHeader(ExiBitWriter* w);
// Reads a header from the reader's position (the stream's start); on EXI_OK
// the reader stands at the body's first bit. Every refusal is logged.
[[nodiscard]] ExiResult exi_ReadHeader(ExiBitReader* r, ExiHeaderOptions* out);
// The option a refusal's log code names ("compression", "fragment", ...);
// null for a code that names no option.
const char* exi_HeaderLogOption(uint32_t log);
