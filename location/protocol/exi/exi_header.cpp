// The EXI stream header and its options document (see exi_header.h).
#include "location/protocol/exi/exi_header.h"

#include <cstring>

#include "core/fault_log.h"
#include "location/protocol/exi/exi_strings.h"
#include "location/protocol/exi/exi_types.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kCookie[4] = {'$', 'E', 'X', 'I'};
constexpr uint64_t kDistinguishing = 2;  // 10
constexpr uint64_t kVersionContinue = 15;

// Children of the options document's sequences, in schema order.
enum HeaderChild : uint32_t { H_LESSCOMMON, H_COMMON, H_STRICT, H_COUNT };
enum LesscommonChild : uint32_t { L_UNCOMMON, L_PRESERVE, L_BLOCK_SIZE, L_COUNT };
enum UncommonChild : uint32_t {
  U_ALIGNMENT,
  U_SELF_CONTAINED,
  U_VALUE_MAX_LENGTH,
  U_VALUE_CAPACITY,
  U_DATATYPE_MAP,
  U_COUNT,
  U_WILDCARD = U_COUNT,  // SE(*) comes after the named elements
};
enum PreserveChild : uint32_t { P_DTD, P_PREFIXES, P_LEXICAL, P_COMMENTS, P_PIS, P_COUNT };
enum CommonChild : uint32_t { C_COMPRESSION, C_FRAGMENT, C_SCHEMA_ID, C_COUNT };

constexpr uint32_t kPreserveLog[P_COUNT] = {EXI_LOG_PRESERVE_DTD, EXI_LOG_PRESERVE_PREFIXES, EXI_LOG_PRESERVE_LEXICAL,
                                            EXI_LOG_PRESERVE_COMMENTS, EXI_LOG_PRESERVE_PIS};

// Event codes of a sequence of optional elements at position p (elements
// before p passed): the elements p..n-1, then EE.
uint32_t SequenceCodes(uint32_t n, uint32_t p) { return n - p + 1; }

struct Reading {
  ExiBitReader* r;
  ExiHeaderOptions* out;
  ExiStrings strings;
};

ExiResult Refuse(const ExiBitReader* r, uint32_t log, uint32_t state, uint32_t position, ExiResult why) {
  log_Error(log, HAL_HERE(), r->failed ? r->error_bit : r->bit, state << 8 | position);
  return why;
}

// A failure inside the options document: logged with where it happened.
ExiResult StreamFault(const ExiBitReader* r, uint32_t state, uint32_t position, ExiResult why) {
  return Refuse(r, EXI_LOG_OPTIONS_STREAM, state, position, why);
}

ExiResult ReadCode(Reading& g, uint32_t codes, uint32_t state, uint32_t position, uint32_t* code) {
  uint64_t v = 0;
  const ExiResult res = exi_ReadBits(g.r, exi_BitsFor(codes), &v);
  if (res != EXI_OK) return StreamFault(g.r, state, position, res);
  if (v >= codes) return StreamFault(g.r, state, position, EXI_UNEXPECTED);
  *code = static_cast<uint32_t>(v);
  return EXI_OK;
}

// CH of an xsd:unsignedInt element (0 bits), its value, and EE (0 bits).
ExiResult ReadUnsigned(Reading& g, uint32_t position, uint32_t min, uint32_t* value) {
  uint64_t v = 0;
  const ExiResult res = exi_ReadUInt(g.r, &v);
  if (res != EXI_OK) return StreamFault(g.r, EXI_HS_UNSIGNED, position, res);
  if (v > UINT32_MAX || v < min) return StreamFault(g.r, EXI_HS_UNSIGNED, position, EXI_BAD_VALUE);
  *value = static_cast<uint32_t>(v);
  return EXI_OK;
}

ExiResult ReadUncommon(Reading& g) {
  uint32_t p = 0;
  for (;;) {
    // The leading wildcard is only open before the first named element.
    const uint32_t codes = SequenceCodes(U_COUNT, p) + (p == 0 ? 1 : 0);
    uint32_t code = 0;
    EXI_TRY(ReadCode(g, codes, EXI_HS_UNCOMMON, p, &code));
    const uint32_t child = p == 0 && code == U_WILDCARD ? U_WILDCARD : p + code;
    if (code == codes - 1) return EXI_OK;  // EE
    switch (child) {
      case U_WILDCARD:
        return Refuse(g.r, EXI_LOG_USER_OPTION, EXI_HS_UNCOMMON, p, EXI_REFUSED_OPTION);
      case U_ALIGNMENT: {
        uint32_t kind = 0;
        EXI_TRY(ReadCode(g, 2, EXI_HS_ALIGNMENT, 0, &kind));
        return Refuse(g.r, kind == 0 ? EXI_LOG_ALIGNMENT_BYTE : EXI_LOG_PRE_COMPRESS, EXI_HS_ALIGNMENT, kind,
                      EXI_REFUSED_OPTION);
      }
      case U_SELF_CONTAINED:
        return Refuse(g.r, EXI_LOG_SELF_CONTAINED, EXI_HS_UNCOMMON, p, EXI_REFUSED_OPTION);
      case U_VALUE_MAX_LENGTH:
        EXI_TRY(ReadUnsigned(g, U_VALUE_MAX_LENGTH, 0, &g.out->value_max_length));
        break;
      case U_VALUE_CAPACITY:
        EXI_TRY(ReadUnsigned(g, U_VALUE_CAPACITY, 0, &g.out->value_capacity));
        break;
      default:  // U_DATATYPE_MAP
        return Refuse(g.r, EXI_LOG_DATATYPE_MAP, EXI_HS_UNCOMMON, p, EXI_REFUSED_OPTION);
    }
    p = child + 1;
  }
}

ExiResult ReadPreserve(Reading& g) {
  uint32_t code = 0;
  EXI_TRY(ReadCode(g, SequenceCodes(P_COUNT, 0), EXI_HS_PRESERVE, 0, &code));
  if (code == P_COUNT) return EXI_OK;  // an empty preserve keeps every default
  return Refuse(g.r, kPreserveLog[code], EXI_HS_PRESERVE, code, EXI_REFUSED_OPTION);
}

// A sequence of n optional elements: reads event codes until EE, handing
// each element (its index, and the position it was read at) to child.
using ChildReader = ExiResult (*)(Reading& g, uint32_t child, uint32_t position);
ExiResult ReadSequence(Reading& g, uint32_t n, uint32_t state, ChildReader child) {
  for (uint32_t p = 0;;) {
    uint32_t code = 0;
    EXI_TRY(ReadCode(g, SequenceCodes(n, p), state, p, &code));
    if (p + code == n) return EXI_OK;  // EE
    EXI_TRY(child(g, p + code, p));
    p += code + 1;
  }
}

ExiResult ReadLesscommonChild(Reading& g, uint32_t child, uint32_t) {
  if (child == L_UNCOMMON) return ReadUncommon(g);
  if (child == L_PRESERVE) return ReadPreserve(g);
  g.out->has_block_size = true;
  return ReadUnsigned(g, L_BLOCK_SIZE, 1, &g.out->block_size);
}

ExiResult ReadSchemaId(Reading& g) {
  // Each pass takes at least one bit, so the input bounds the loop.
  for (;;) {
    uint32_t code = 0;
    EXI_TRY(ReadCode(g, 2, EXI_HS_SCHEMA_ID, 0, &code));
    if (code == 0) break;  // CH
    bool nil = false;      // AT(xsi:nil): second part 0 bits, then a Boolean
    if (const ExiResult res = exi_ReadBool(g.r, &nil); res != EXI_OK) return StreamFault(g.r, EXI_HS_SCHEMA_ID, 1, res);
    if (nil) return Refuse(g.r, EXI_LOG_SCHEMA_NIL, EXI_HS_SCHEMA_ID, 1, EXI_REFUSED_OPTION);
  }
  ExiQName qname{};
  (void)exi_StringsFind(&g.strings, EXI_OPTIONS_NAMESPACE, "schemaId", &qname);
  const ExiResult res =
      exi_ReadValue(&g.strings, g.r, qname, g.out->schema_id, sizeof(g.out->schema_id), &g.out->schema_id_bytes);
  if (res != EXI_OK) return StreamFault(g.r, EXI_HS_SCHEMA_ID, 0, res);
  g.out->has_schema_id = true;
  return EXI_OK;
}

ExiResult ReadCommonChild(Reading& g, uint32_t child, uint32_t position) {
  if (child == C_COMPRESSION) return Refuse(g.r, EXI_LOG_COMPRESSION, EXI_HS_COMMON, position, EXI_REFUSED_OPTION);
  if (child == C_FRAGMENT) return Refuse(g.r, EXI_LOG_FRAGMENT, EXI_HS_COMMON, position, EXI_REFUSED_OPTION);
  return ReadSchemaId(g);
}

ExiResult ReadHeaderChild(Reading& g, uint32_t child, uint32_t) {
  if (child == H_LESSCOMMON) return ReadSequence(g, L_COUNT, EXI_HS_LESSCOMMON, ReadLesscommonChild);
  if (child == H_COMMON) return ReadSequence(g, C_COUNT, EXI_HS_COMMON, ReadCommonChild);
  g.out->strict = true;  // strict is an empty element
  return EXI_OK;
}

ExiResult ReadOptionsDocument(Reading& g) {
  uint32_t code = 0;
  EXI_TRY(ReadCode(g, 2, EXI_HS_DOCUMENT, 0, &code));
  if (code != 0) return Refuse(g.r, EXI_LOG_USER_OPTION, EXI_HS_DOCUMENT, 0, EXI_REFUSED_OPTION);
  // ED follows: the only event left (0 bits). Without strict the body is
  // read with the non-strict grammars.
  return ReadSequence(g, H_COUNT, EXI_HS_HEADER, ReadHeaderChild);
}

ExiResult WriteCode(ExiBitWriter* w, uint32_t code, uint32_t codes) {
  return exi_WriteBits(w, code, exi_BitsFor(codes));
}

}  // namespace

ExiResult exi_WriteHeader(ExiBitWriter* w) {
  EXI_TRY(exi_WriteBits(w, kDistinguishing, 2));
  EXI_TRY(exi_WriteBits(w, 1, 1));      // options present
  EXI_TRY(exi_WriteBits(w, 0, 1 + 4));  // final, version 1
  ExiStrings strings{};
  exi_StringsOpen(&strings, {EXI_NAMES_OPTIONS, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION});
  ExiQName schema_id{};
  (void)exi_StringsFind(&strings, EXI_OPTIONS_NAMESPACE, "schemaId", &schema_id);
  static constexpr char kSchemaId[1] = {'\0'};                                    // one character, code point 0
  ExiResult res = WriteCode(w, 0, 2);                                             // SE(header)
  if (res == EXI_OK) res = WriteCode(w, H_COMMON, SequenceCodes(H_COUNT, 0));     // SE(common)
  if (res == EXI_OK) res = WriteCode(w, C_SCHEMA_ID, SequenceCodes(C_COUNT, 0));  // SE(schemaId)
  if (res == EXI_OK) res = WriteCode(w, 0, 2);                                    // CH
  if (res == EXI_OK) res = exi_WriteValue(&strings, w, schema_id, kSchemaId, 1);
  // EE schemaId, EE common: 0 bits each.
  if (res == EXI_OK) res = WriteCode(w, H_STRICT - (H_COMMON + 1), SequenceCodes(H_COUNT, H_COMMON + 1));
  // EE strict, EE header, ED: 0 bits each.
  exi_StringsClose(&strings);
  return res;
}

ExiResult exi_ReadHeader(ExiBitReader* r, ExiHeaderOptions* out) {
  *out = {};
  out->value_max_length = EXI_UNBOUNDED_OPTION;
  out->value_capacity = EXI_UNBOUNDED_OPTION;
  if (r->length - r->bit / 8 >= 1 && r->bit % 8 == 0 && r->data[r->bit / 8] == kCookie[0]) {
    if (r->length - r->bit / 8 < 4 || std::memcmp(r->data + r->bit / 8, kCookie, 4) != 0)
      return Refuse(r, EXI_LOG_COOKIE, EXI_HS_PREAMBLE, 0, EXI_BAD_HEADER);
    r->bit += 32;
    out->cookie = true;
  }
  uint64_t v = 0;
  if (exi_ReadBits(r, 2, &v) != EXI_OK || v != kDistinguishing)
    return Refuse(r, EXI_LOG_DISTINGUISHING, EXI_HS_PREAMBLE, 1, EXI_BAD_HEADER);
  uint64_t present = 0, preview = 0;
  if (exi_ReadBits(r, 1, &present) != EXI_OK || exi_ReadBits(r, 1, &preview) != EXI_OK)
    return Refuse(r, EXI_LOG_VERSION, EXI_HS_PREAMBLE, 2, EXI_BAD_HEADER);
  uint64_t version = 1;
  do {
    if (exi_ReadBits(r, 4, &v) != EXI_OK) return Refuse(r, EXI_LOG_VERSION, EXI_HS_PREAMBLE, 3, EXI_BAD_HEADER);
    version += v;
  } while (v == kVersionContinue);
  if (preview != 0 || version != 1) {
    log_Error(EXI_LOG_VERSION, HAL_HERE(), r->bit, static_cast<uint32_t>(version) | (preview != 0 ? 0x80000000u : 0));
    return EXI_BAD_HEADER;
  }
  if (present == 0) return EXI_OK;  // the default options: not strict, bit-packed
  Reading g{r, out, {}};
  exi_StringsOpen(&g.strings, {EXI_NAMES_OPTIONS, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION});
  const ExiResult res = ReadOptionsDocument(g);
  exi_StringsClose(&g.strings);
  return res;
}

const char* exi_HeaderLogOption(uint32_t log) {
  switch (log) {
    case EXI_LOG_ALIGNMENT_BYTE:
      return "byte alignment";
    case EXI_LOG_PRE_COMPRESS:
      return "pre-compression";
    case EXI_LOG_COMPRESSION:
      return "compression";
    case EXI_LOG_SELF_CONTAINED:
      return "selfContained";
    case EXI_LOG_DATATYPE_MAP:
      return "datatypeRepresentationMap";
    case EXI_LOG_PRESERVE_DTD:
      return "preserve dtd";
    case EXI_LOG_PRESERVE_PREFIXES:
      return "preserve prefixes";
    case EXI_LOG_PRESERVE_LEXICAL:
      return "preserve lexicalValues";
    case EXI_LOG_PRESERVE_COMMENTS:
      return "preserve comments";
    case EXI_LOG_PRESERVE_PIS:
      return "preserve pis";
    case EXI_LOG_FRAGMENT:
      return "fragment";
    case EXI_LOG_USER_OPTION:
      return "user-defined option";
    case EXI_LOG_SCHEMA_NIL:
      return "schemaId nil";
    default:
      return nullptr;
  }
}
