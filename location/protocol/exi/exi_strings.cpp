// EXI string tables (see exi_strings.h).
#include "location/protocol/exi/exi_strings.h"

#include <cstring>

#include "core/heap.h"
#include "location/protocol/exi/exi_schema.h"
#include "location/protocol/exi/exi_types.h"

namespace {

constexpr const char* kInitialUris[] = {
    "",
    "http://www.w3.org/XML/1998/namespace",
    "http://www.w3.org/2001/XMLSchema-instance",
    "http://www.w3.org/2001/XMLSchema",
};
constexpr const char* kXmlNames[] = {"base", "id", "lang", "space"};
constexpr const char* kXsiNames[] = {"nil", "type"};
constexpr const char* kXsdNames[] = {
    "ENTITIES",
    "ENTITY",
    "ID",
    "IDREF",
    "IDREFS",
    "NCName",
    "NMTOKEN",
    "NMTOKENS",
    "NOTATION",
    "Name",
    "QName",
    "anySimpleType",
    "anyType",
    "anyURI",
    "base64Binary",
    "boolean",
    "byte",
    "date",
    "dateTime",
    "decimal",
    "double",
    "duration",
    "float",
    "gDay",
    "gMonth",
    "gMonthDay",
    "gYear",
    "gYearMonth",
    "hexBinary",
    "int",
    "integer",
    "language",
    "long",
    "negativeInteger",
    "nonNegativeInteger",
    "nonPositiveInteger",
    "normalizedString",
    "positiveInteger",
    "short",
    "string",
    "time",
    "token",
    "unsignedByte",
    "unsignedInt",
    "unsignedLong",
    "unsignedShort",
};
static_assert(sizeof(kXsdNames) / sizeof(kXsdNames[0]) == 46);
// The options document schema's element and type names, sorted.
constexpr const char* kOptionsNames[] = {
    "alignment",
    "base64Binary",
    "blockSize",
    "boolean",
    "byte",
    "comments",
    "common",
    "compression",
    "datatypeRepresentationMap",
    "date",
    "dateTime",
    "decimal",
    "double",
    "dtd",
    "fragment",
    "gDay",
    "gMonth",
    "gMonthDay",
    "gYear",
    "gYearMonth",
    "header",
    "hexBinary",
    "ieeeBinary32",
    "ieeeBinary64",
    "integer",
    "lesscommon",
    "lexicalValues",
    "pis",
    "pre-compress",
    "prefixes",
    "preserve",
    "schemaId",
    "selfContained",
    "strict",
    "string",
    "time",
    "uncommon",
    "valueMaxLength",
    "valuePartitionCapacity",
};
static_assert(sizeof(kOptionsNames) / sizeof(kOptionsNames[0]) == 39);

}  // namespace

struct ExiText {
  const char* text;  // NUL-terminated UTF-8
  uint16_t bytes;
  uint16_t chars;
};
struct ExiLocalRow {
  ExiText name;
  uint16_t uri;
  uint16_t id;           // compact id in the URI's partition
  uint16_t value_count;  // entries ever added to this qname's local value partition
};
// A global value slot; a wrap overwrites it, which also takes the old value
// out of its qname's local partition (its local id is not reused).
struct ExiValueRow {
  ExiText text;
  uint16_t local_row;  // the qname's row
  uint16_t local_id;
};
struct ExiStringStore {
  ExiText uris[EXI_MAX_URIS];
  uint16_t uri_local_count[EXI_MAX_URIS];
  uint32_t uri_count;
  ExiLocalRow locals[EXI_MAX_LOCAL_NAMES];
  uint32_t local_count;
  ExiValueRow values[EXI_MAX_VALUES];
  uint32_t value_count;  // global ids in use (the partition's size)
  uint32_t value_next;   // the global id the next value takes
  uint32_t pool_used;
  char pool[EXI_STRING_POOL_BYTES];
};

namespace {

ExiText Constant(const char* s) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(s));
  return {s, static_cast<uint16_t>(n), static_cast<uint16_t>(n)};  // the constant names are ASCII
}

void AddConstantUri(ExiStringStore* s, const char* uri) { s->uris[s->uri_count++] = Constant(uri); }

void AddConstantNames(ExiStringStore* s, uint16_t uri, const char* const* names, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) {
    s->locals[s->local_count++] = {Constant(names[k]), uri, s->uri_local_count[uri]++, 0};
  }
}

// Copies a UTF-8 text of `chars` characters into the pool.
ExiResult Keep(ExiStringStore* s, const char* utf8, uint32_t bytes, uint32_t chars, ExiText* out) {
  if (EXI_STRING_POOL_BYTES - s->pool_used < bytes + 1) return EXI_TABLE_FULL;
  char* at = s->pool + s->pool_used;
  std::memcpy(at, utf8, bytes);
  at[bytes] = '\0';
  s->pool_used += bytes + 1;
  *out = {at, static_cast<uint16_t>(bytes), static_cast<uint16_t>(chars)};
  return EXI_OK;
}

bool Same(const ExiText& t, const char* utf8, uint32_t bytes) {
  return t.bytes == bytes && std::memcmp(t.text, utf8, bytes) == 0;
}

int32_t FindUri(const ExiStringStore* s, const char* uri, uint32_t bytes) {
  for (uint32_t k = 0; k < s->uri_count; k++)
    if (Same(s->uris[k], uri, bytes)) return static_cast<int32_t>(k);
  return -1;
}

int32_t FindLocalRow(const ExiStringStore* s, uint16_t uri, const char* local, uint32_t bytes) {
  for (uint32_t k = 0; k < s->local_count; k++)
    if (s->locals[k].uri == uri && Same(s->locals[k].name, local, bytes)) return static_cast<int32_t>(k);
  return -1;
}

int32_t LocalRowOf(const ExiStringStore* s, ExiQName q) {
  for (uint32_t k = 0; k < s->local_count; k++)
    if (s->locals[k].uri == q.uri && s->locals[k].id == q.local) return static_cast<int32_t>(k);
  return -1;
}

// Reads a character count's code points into a scratch buffer of UTF-8.
ExiResult ReadText(ExiBitReader* r, uint64_t chars, uint32_t max_chars, char* out, uint32_t cap, uint32_t* bytes) {
  if (chars > max_chars) return EXI_TOO_LONG;
  return exi_ReadChars(r, chars, out, cap, bytes);
}

ExiResult AddLocal(ExiStringStore* s, uint16_t uri, const char* utf8, uint32_t bytes, uint32_t chars, ExiQName* out) {
  if (s->local_count >= EXI_MAX_LOCAL_NAMES) return EXI_TABLE_FULL;
  ExiText text{};
  EXI_TRY(Keep(s, utf8, bytes, chars, &text));
  const uint16_t id = s->uri_local_count[uri]++;
  s->locals[s->local_count++] = {text, uri, id, 0};
  *out = {uri, id};
  return EXI_OK;
}

ExiResult AddUri(ExiStringStore* s, const char* utf8, uint32_t bytes, uint32_t chars, uint16_t* out) {
  if (s->uri_count >= EXI_MAX_URIS) return EXI_TABLE_FULL;
  ExiText text{};
  EXI_TRY(Keep(s, utf8, bytes, chars, &text));
  *out = static_cast<uint16_t>(s->uri_count);
  s->uris[s->uri_count++] = text;
  return EXI_OK;
}

// Adds a value missed in both partitions, as the options allow.
ExiResult AddValue(ExiStrings* t, uint32_t local_row, const char* utf8, uint32_t bytes, uint32_t chars) {
  ExiStringStore* s = t->store;
  const uint32_t capacity = t->config.value_capacity;
  if (chars == 0 || chars > t->config.value_max_length || capacity == 0) return EXI_OK;
  if (s->value_next >= EXI_MAX_VALUES) return EXI_TABLE_FULL;  // the sender's capacity is above ours
  ExiLocalRow& q = s->locals[local_row];
  if (q.value_count == 0xFFFF) return EXI_TABLE_FULL;
  ExiValueRow& slot = s->values[s->value_next];
  ExiText text{};
  EXI_TRY(Keep(s, utf8, bytes, chars, &text));
  // A wrap replaces the value at this global id, which leaves its local partition.
  slot = {text, static_cast<uint16_t>(local_row), q.value_count++};
  if (s->value_next == s->value_count) s->value_count++;
  s->value_next++;
  if (capacity != EXI_UNBOUNDED_OPTION && s->value_next >= capacity) s->value_next = 0;
  return EXI_OK;
}

}  // namespace

void exi_StringsOpen(ExiStrings* t, const ExiStringsConfig& config) {
  auto* s = static_cast<ExiStringStore*>(sys_Malloc(sizeof(ExiStringStore)));
  s->uri_count = 0;
  s->local_count = 0;
  s->value_count = 0;
  s->value_next = 0;
  s->pool_used = 0;
  for (uint16_t& n : s->uri_local_count) n = 0;
  for (const char* uri : kInitialUris) AddConstantUri(s, uri);
  if (config.names == EXI_NAMES_LOCATION) {
    const ExiSchema& schema = exi_Schema();
    AddConstantNames(s, EXI_URI_EMPTY, schema.names, schema.name_count);
  }
  AddConstantNames(s, EXI_URI_XML, kXmlNames, sizeof(kXmlNames) / sizeof(kXmlNames[0]));
  AddConstantNames(s, EXI_URI_XSI, kXsiNames, sizeof(kXsiNames) / sizeof(kXsiNames[0]));
  AddConstantNames(s, EXI_URI_XSD, kXsdNames, sizeof(kXsdNames) / sizeof(kXsdNames[0]));
  if (config.names == EXI_NAMES_OPTIONS) {
    AddConstantUri(s, EXI_OPTIONS_NAMESPACE);
    AddConstantNames(s, EXI_URI_OPTIONS, kOptionsNames, sizeof(kOptionsNames) / sizeof(kOptionsNames[0]));
  }
  t->store = s;
  t->config = config;
}

void exi_StringsClose(ExiStrings* t) {
  sys_Free(t->store);
  t->store = nullptr;
}

// ---- QNames ---------------------------------------------------------------------------

ExiResult exi_WriteQName(ExiStrings* t, ExiBitWriter* w, const char* uri, const char* local, ExiQName* out) {
  ExiStringStore* s = t->store;
  *out = {};
  const uint32_t uri_bytes = static_cast<uint32_t>(std::strlen(uri));
  const uint32_t local_bytes = static_cast<uint32_t>(std::strlen(local));
  uint32_t uri_chars = 0, local_chars = 0;
  EXI_TRY(exi_Utf8Count(uri, uri_bytes, &uri_chars));
  EXI_TRY(exi_Utf8Count(local, local_bytes, &local_chars));
  if (uri_chars > EXI_MAX_URI_CHARS || local_chars > EXI_MAX_NAME_CHARS) return EXI_TOO_LONG;
  const uint32_t uri_width = exi_BitsFor(s->uri_count + 1);
  uint16_t u = 0;
  if (const int32_t hit = FindUri(s, uri, uri_bytes); hit >= 0) {
    u = static_cast<uint16_t>(hit);
    EXI_TRY(exi_WriteBits(w, u + 1u, uri_width));
  } else {
    EXI_TRY(exi_WriteBits(w, 0, uri_width));
    EXI_TRY(exi_WriteUInt(w, uri_chars));
    EXI_TRY(exi_WriteChars(w, uri, uri_bytes));
    EXI_TRY(AddUri(s, uri, uri_bytes, uri_chars, &u));
  }
  if (const int32_t row = FindLocalRow(s, u, local, local_bytes); row >= 0) {
    EXI_TRY(exi_WriteUInt(w, 0));
    EXI_TRY(exi_WriteBits(w, s->locals[row].id, exi_BitsFor(s->uri_local_count[u])));
    *out = {u, s->locals[row].id};
    return EXI_OK;
  }
  EXI_TRY(exi_WriteUInt(w, local_chars + 1u));
  EXI_TRY(exi_WriteChars(w, local, local_bytes));
  return AddLocal(s, u, local, local_bytes, local_chars, out);
}

ExiResult exi_ReadQName(ExiStrings* t, ExiBitReader* r, ExiQName* out) {
  ExiStringStore* s = t->store;
  *out = {};
  char text[EXI_MAX_NAME_CHARS * 4 + 1];
  uint32_t bytes = 0;
  uint64_t v = 0;
  EXI_TRY(exi_ReadBits(r, exi_BitsFor(s->uri_count + 1), &v));
  uint16_t u = 0;
  if (v == 0) {
    uint64_t chars = 0;
    EXI_TRY(exi_ReadUInt(r, &chars));
    EXI_TRY(ReadText(r, chars, EXI_MAX_URI_CHARS, text, sizeof(text), &bytes));
    EXI_TRY(AddUri(s, text, bytes, static_cast<uint32_t>(chars), &u));
  } else if (v - 1 < s->uri_count) {
    u = static_cast<uint16_t>(v - 1);
  } else {
    return EXI_BAD_VALUE;
  }
  uint64_t length = 0;
  EXI_TRY(exi_ReadUInt(r, &length));
  if (length == 0) {
    uint64_t id = 0;
    EXI_TRY(exi_ReadBits(r, exi_BitsFor(s->uri_local_count[u]), &id));
    if (id >= s->uri_local_count[u]) return EXI_BAD_VALUE;
    *out = {u, static_cast<uint16_t>(id)};
    return EXI_OK;
  }
  EXI_TRY(ReadText(r, length - 1, EXI_MAX_NAME_CHARS, text, sizeof(text), &bytes));
  return AddLocal(s, u, text, bytes, static_cast<uint32_t>(length - 1), out);
}

// ---- Values ---------------------------------------------------------------------------

ExiResult exi_WriteValue(ExiStrings* t, ExiBitWriter* w, ExiQName qname, const char* utf8, uint32_t bytes) {
  ExiStringStore* s = t->store;
  const int32_t row = LocalRowOf(s, qname);
  if (row < 0) return EXI_BAD_VALUE;
  uint32_t chars = 0;
  EXI_TRY(exi_Utf8Count(utf8, bytes, &chars));
  if (chars > EXI_MAX_STRING_CHARS) return EXI_TOO_LONG;
  for (uint32_t k = 0; k < s->value_count; k++) {
    const ExiValueRow& v = s->values[k];
    if (v.local_row == row && Same(v.text, utf8, bytes)) {
      EXI_TRY(exi_WriteUInt(w, 0));
      return exi_WriteBits(w, v.local_id, exi_BitsFor(s->locals[row].value_count));
    }
  }
  for (uint32_t k = 0; k < s->value_count; k++) {
    if (Same(s->values[k].text, utf8, bytes)) {
      EXI_TRY(exi_WriteUInt(w, 1));
      return exi_WriteBits(w, k, exi_BitsFor(s->value_count));
    }
  }
  EXI_TRY(exi_WriteUInt(w, chars + 2u));
  EXI_TRY(exi_WriteChars(w, utf8, bytes));
  return AddValue(t, static_cast<uint32_t>(row), utf8, bytes, chars);
}

ExiResult exi_ReadValue(ExiStrings* t, ExiBitReader* r, ExiQName qname, char* out, uint32_t out_cap, uint32_t* bytes) {
  ExiStringStore* s = t->store;
  *bytes = 0;
  if (out_cap > 0) out[0] = '\0';
  const int32_t row = LocalRowOf(s, qname);
  if (row < 0) return EXI_BAD_VALUE;
  uint64_t code = 0;
  EXI_TRY(exi_ReadUInt(r, &code));
  const ExiValueRow* hit = nullptr;
  if (code == 0) {
    uint64_t id = 0;
    EXI_TRY(exi_ReadBits(r, exi_BitsFor(s->locals[row].value_count), &id));
    for (uint32_t k = 0; k < s->value_count && hit == nullptr; k++) {
      const ExiValueRow& v = s->values[k];
      if (v.local_row == row && v.local_id == id) hit = &v;
    }
    if (hit == nullptr) return EXI_BAD_VALUE;
  } else if (code == 1) {
    uint64_t id = 0;
    EXI_TRY(exi_ReadBits(r, exi_BitsFor(s->value_count), &id));
    if (id >= s->value_count) return EXI_BAD_VALUE;
    hit = &s->values[id];
  }
  if (hit != nullptr) {
    if (out_cap <= hit->text.bytes) return EXI_TOO_LONG;
    std::memcpy(out, hit->text.text, hit->text.bytes + 1u);
    *bytes = hit->text.bytes;
    return EXI_OK;
  }
  const uint64_t chars = code - 2;
  EXI_TRY(ReadText(r, chars, EXI_MAX_STRING_CHARS, out, out_cap, bytes));
  return AddValue(t, static_cast<uint32_t>(row), out, *bytes, static_cast<uint32_t>(chars));
}

// ---- Look-ups -------------------------------------------------------------------------

uint32_t exi_StringsUriCount(const ExiStrings* t) { return t->store->uri_count; }

const char* exi_StringsUri(const ExiStrings* t, uint16_t uri) {
  return uri < t->store->uri_count ? t->store->uris[uri].text : nullptr;
}

uint32_t exi_StringsLocalCount(const ExiStrings* t, uint16_t uri) {
  return uri < t->store->uri_count ? t->store->uri_local_count[uri] : 0;
}

const char* exi_StringsLocalName(const ExiStrings* t, ExiQName qname) {
  const int32_t row = LocalRowOf(t->store, qname);
  return row < 0 ? nullptr : t->store->locals[row].name.text;
}

bool exi_StringsFind(const ExiStrings* t, const char* uri, const char* local, ExiQName* out) {
  const int32_t u = FindUri(t->store, uri, static_cast<uint32_t>(std::strlen(uri)));
  if (u < 0) return false;
  const int32_t row =
      FindLocalRow(t->store, static_cast<uint16_t>(u), local, static_cast<uint32_t>(std::strlen(local)));
  if (row < 0) return false;
  *out = {static_cast<uint16_t>(u), t->store->locals[row].id};
  return true;
}

uint32_t exi_StringsGlobalValueCount(const ExiStrings* t) { return t->store->value_count; }

uint32_t exi_StringsLocalValueCount(const ExiStrings* t, ExiQName qname) {
  const int32_t row = LocalRowOf(t->store, qname);
  return row < 0 ? 0 : t->store->locals[row].value_count;
}
