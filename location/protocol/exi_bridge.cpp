// The EXI bridge over libxml2 (see exi_bridge.h).
#include "location/protocol/exi_bridge.h"

#include <libxml/parser.h>
#include <libxml/xmlversion.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kMaxText = 255;
constexpr uint32_t kMaxBinaryText = 255;

bool g_started = false;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

ExiDecodeContext* Ctx(void* app) { return static_cast<ExiDecodeContext*>(app); }

// Copies at most cap - 1 bytes and terminates; gives the length.
uint32_t CopyName(char* out, uint32_t cap, const char* in) {
  uint32_t n = 0;
  while (in[n] != '\0' && n + 1 < cap) {
    out[n] = in[n];
    n++;
  }
  out[n] = '\0';
  return n;
}

// The namespace of a URI in the list, added (and declared on the root) when
// new; null when the list is full or the URI is too long.
xmlNsPtr NamespaceOf(ExiDecodeContext* c, const char* uri) {
  for (uint32_t k = 0; k < c->namespace_count; k++)
    if (std::strcmp(c->namespaces[k].uri, uri) == 0) return c->namespaces[k].ns;
  if (c->namespace_count >= EXI_MAX_NAMESPACES || std::strlen(uri) > EXI_NAME_BUFFER || c->root == nullptr)
    return nullptr;
  char prefix[8];
  std::snprintf(prefix, sizeof(prefix), "p%u:", static_cast<unsigned>(c->namespace_count));
  xmlNsPtr ns = xmlNewNs(c->root, X(uri), X(prefix));
  if (ns == nullptr) return nullptr;
  auto& e = c->namespaces[c->namespace_count++];
  CopyName(e.uri, sizeof(e.uri), uri);
  e.ns = ns;
  return ns;
}

ExiResult StartDocument(void* app) {
  ExiDecodeContext* c = Ctx(app);
  if (c->doc != nullptr) return EXI_HANDLER_STOP;
  c->doc = xmlNewDoc(X("1.0"));
  return c->doc != nullptr ? EXI_OK : EXI_HANDLER_STOP;
}

ExiResult EndDocument(void* app) {
  ExiDecodeContext* c = Ctx(app);
  if (c->doc == nullptr || c->ended) return EXI_HANDLER_STOP;
  c->ended = true;
  return EXI_OK;
}

ExiResult StartElement(void* app, const char* uri, const char* local) {
  ExiDecodeContext* c = Ctx(app);
  if (c->doc == nullptr || c->ended) return EXI_HANDLER_STOP;
  char name[kMaxText + 1];
  CopyName(name, sizeof(name), local);
  if (std::strcmp(name, "oneshot-trigger") == 0) return EXI_UNEXPECTED;
  xmlNodePtr node = xmlNewNode(nullptr, X(name));
  if (node == nullptr) return EXI_HANDLER_STOP;
  if (c->root == nullptr) {
    xmlDocSetRootElement(c->doc, node);
    c->root = node;
  } else if (c->current != nullptr) {
    xmlAddChild(c->current, node);
  } else {
    xmlFreeNode(node);  // a second root: the document has one
    return EXI_HANDLER_STOP;
  }
  c->current = node;
  if (uri[0] != '\0') {
    xmlNsPtr ns = NamespaceOf(c, uri);
    if (ns == nullptr) return EXI_HANDLER_STOP;
    xmlSetNs(node, ns);
  }
  return EXI_OK;
}

ExiResult EndElement(void* app) {
  ExiDecodeContext* c = Ctx(app);
  if (c->current == nullptr) return EXI_HANDLER_STOP;
  xmlNodePtr up = c->current->parent;
  c->current = up != nullptr && up->type == XML_ELEMENT_NODE ? up : nullptr;
  return EXI_OK;
}

ExiResult Attribute(void* app, const char* uri, const char* local) {
  ExiDecodeContext* c = Ctx(app);
  if (c->current == nullptr) return EXI_OK;
  c->attr_local_length = CopyName(c->attr_local, sizeof(c->attr_local), local);
  c->attr_uri_length = CopyName(c->attr_uri, sizeof(c->attr_uri), uri);
  c->attr_prefix_length = CopyName(c->attr_prefix, sizeof(c->attr_prefix), "");
  c->attr_pending = true;
  return EXI_OK;
}

// A value's text: the pending attribute's value, else the current element's
// content (replacing what it had).
ExiResult Deliver(ExiDecodeContext* c, const char* text) {
  if (c->current == nullptr) return EXI_OK;
  if (c->attr_pending) {
    c->attr_pending = false;
    xmlNsPtr ns = nullptr;
    if (c->attr_uri[0] != '\0') {
      ns = NamespaceOf(c, c->attr_uri);
      if (ns == nullptr) return EXI_HANDLER_STOP;
    }
    xmlAttrPtr a = xmlNewNsProp(c->current, ns, X(c->attr_local), X(text));
    return a != nullptr ? EXI_OK : EXI_HANDLER_STOP;
  }
  xmlNodeSetContent(c->current, nullptr);
  xmlNodeAddContent(c->current, X(text));
  return EXI_OK;
}

// XML 1.0's Char production: #x9, #xA, #xD, #x20-#xD7FF, #xE000-#xFFFD,
// #x10000-#x10FFFF. The codec has checked the UTF-8 already.
bool XmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The first code point of text that XML cannot carry; false when there is none.
bool FindNonXmlChar(const char* text, uint32_t bytes, uint32_t* at) {
  for (uint32_t k = 0; k < bytes;) {
    const uint8_t b = static_cast<uint8_t>(text[k]);
    const uint32_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = len == 1 ? b : len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
    for (uint32_t j = 1; j < len && k + j < bytes; j++) c = c << 6 | (static_cast<uint8_t>(text[k + j]) & 0x3Fu);
    if (!XmlChar(c)) {
      *at = c;
      return true;
    }
    k += len;
  }
  return false;
}

ExiResult StringValue(void* app, const char* utf8, uint32_t bytes) {
  char text[kMaxText * 4 + 1];
  const uint32_t n = bytes < sizeof(text) - 1 ? bytes : static_cast<uint32_t>(sizeof(text) - 1);
  std::memcpy(text, utf8, n);
  text[n] = '\0';
  uint32_t bad = 0;
  if (FindNonXmlChar(text, n, &bad)) {
    // A tree cannot hold it: the readers never see the message.
    log_Error(EXI_LOG_XML_CHAR, HAL_HERE(), bad, n);
    return EXI_BAD_VALUE;
  }
  return Deliver(Ctx(app), text);
}

ExiResult IntegerValue(void* app, int64_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(static_cast<uint32_t>(value)));
  return Deliver(Ctx(app), text);
}

ExiResult BooleanValue(void* app, bool value) { return Deliver(Ctx(app), value ? "true" : "false"); }

ExiResult FloatValue(void* app, const ExiFloat& value) {
  char text[48];
  std::snprintf(text, sizeof(text), "%lldE%d", static_cast<long long>(value.mantissa),
                static_cast<int>(value.exponent));
  return Deliver(Ctx(app), text);
}

// ".", the fraction's leading zeros, then its digits.
int Fraction(char* out, size_t cap, uint64_t reversed) {
  uint32_t zeros = 0;
  uint64_t digits = 0;
  exi_FractionDigits(reversed, &zeros, &digits);
  char lead[EXI_DECIMAL_MAX_DIGITS + 2];
  uint32_t k = 0;
  for (; k < zeros && k < EXI_DECIMAL_MAX_DIGITS; k++) lead[k] = '0';
  lead[k] = '\0';
  return std::snprintf(out, cap, "%s%" PRIu64, lead, digits);
}

ExiResult DecimalValue(void* app, const ExiDecimal& value) {
  char text[64];
  const int n = std::snprintf(text, sizeof(text), value.negative ? "-%" PRIu64 "." : "%" PRIu64 ".", value.integral);
  Fraction(text + n, sizeof(text) - static_cast<size_t>(n), value.fraction_reversed);
  return Deliver(Ctx(app), text);
}

ExiResult BinaryValue(void* app, const uint8_t* bytes, uint32_t length) {
  char text[kMaxBinaryText + 1];
  uint32_t n = 0;
  for (uint32_t k = 0; k < length && n + 2 <= kMaxBinaryText; k++, n += 2)
    std::snprintf(text + n, 3, "%02X", bytes[k]);
  text[n] = '\0';
  return Deliver(Ctx(app), text);
}

ExiResult DateTimeValue(void* app, const ExiDateTime& t) {
  if (t.year < EXI_MIN_YEAR || t.year > EXI_MAX_YEAR) {
    log_Error(EXI_LOG_DECODE, HAL_HERE(), static_cast<uint32_t>(t.year), EXI_BAD_VALUE);
    return EXI_BAD_VALUE;
  }
  char fraction[32] = "";
  char zone[16] = "";
  if (t.has_fraction) {
    fraction[0] = '.';
    Fraction(fraction + 1, sizeof(fraction) - 1, t.fraction_reversed);
  }
  if (t.has_timezone) {
    const bool negative = t.tz_hours < 0 || t.tz_minutes < 0;
    std::snprintf(zone, sizeof(zone), "%c%02d:%02d", negative ? '-' : '+', negative ? -t.tz_hours : t.tz_hours,
                  negative ? -t.tz_minutes : t.tz_minutes);
  }
  char text[96];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d%s%s", static_cast<int>(t.year), t.month, t.day,
                t.hour, t.minute, t.second, fraction, zone);
  return Deliver(Ctx(app), text);
}

ExiResult QNameValue(void*, const char*, const char*) {
  // "Exip_QNameData is not implmeneted": qname values are not carried.
  log_Error(EXI_LOG_QNAME, HAL_HERE(), 0, 0);
  return EXI_HANDLER_STOP;
}

constexpr ExiContentHandlers kHandlers = {
    StartDocument, EndDocument,  StartElement, EndElement,    Attribute,     StringValue, IntegerValue,
    BooleanValue,  FloatValue,   DecimalValue, BinaryValue,   DateTimeValue, QNameValue,
};

// ---- Encoding -------------------------------------------------------------------------

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

bool ReadDigits(const char** at, int64_t* value, uint32_t* count) {
  int64_t v = 0;
  uint32_t n = 0;
  while (**at >= '0' && **at <= '9') {
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (**at - '0');
    (*at)++;
    n++;
  }
  *value = v;
  *count = n;
  return n > 0;
}

// A text as the value of a class; binary (and no class) as hex pairs into
// bin. Gives the result code of a refusal.
ExiResult Convert(const char* text, ExiValueClass cls, uint8_t* bin, ExiValue* v) {
  *v = {};
  switch (cls) {
    case EXI_CLASS_STRING:
      v->cls = EXI_CLASS_STRING;
      v->text = text;
      v->bytes = static_cast<uint32_t>(std::strlen(text));
      return EXI_OK;
    case EXI_CLASS_INTEGER: {
      long long n = 0;
      if (std::sscanf(text, "%lld", &n) != 1) return EXI_UNEXPECTED;
      v->cls = EXI_CLASS_INTEGER;
      v->integer = n;
      return EXI_OK;
    }
    case EXI_CLASS_DECIMAL: {
      const char* at = text;
      while (*at == ' ') at++;
      const bool negative = *at == '-';
      if (*at == '-' || *at == '+') at++;
      int64_t integral = 0;
      uint32_t count = 0;
      if (!ReadDigits(&at, &integral, &count)) return EXI_UNEXPECTED;
      uint64_t reversed = 0;
      if (*at == '.') {
        at++;
        const char* digits = at;
        while (*at >= '0' && *at <= '9') at++;
        EXI_TRY(exi_FractionReverse(digits, static_cast<uint32_t>(at - digits), &reversed));
      }
      v->cls = EXI_CLASS_DECIMAL;
      v->decimal = {negative, static_cast<uint64_t>(integral), reversed};
      return EXI_OK;
    }
    case EXI_CLASS_DATE_TIME: {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
      if (std::sscanf(text, "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return EXI_UNEXPECTED;
      if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return EXI_BAD_VALUE;
      if (y < EXI_MIN_YEAR || y > EXI_MAX_YEAR) return EXI_BAD_VALUE;
      // Fractional seconds and the zone, as the decoder writes them (and as
      // a server may): ".ddd", then "Z", "+hh:mm" or "-hh:mm".
      const char* at = text + used;
      if (*at == '.') {
        at++;
        const char* digits = at;
        while (*at >= '0' && *at <= '9') at++;
        if (at == digits) return EXI_UNEXPECTED;
        EXI_TRY(exi_FractionReverse(digits, static_cast<uint32_t>(at - digits), &v->date_time.fraction_reversed));
        v->date_time.has_fraction = true;
      }
      if (*at == 'Z') {
        at++;
        v->date_time.has_timezone = true;
      } else if (*at == '+' || *at == '-') {
        const bool negative = *at == '-';
        int zh = 0, zm = 0, zused = 0;
        if (std::sscanf(at + 1, "%2d:%2d%n", &zh, &zm, &zused) != 2 || zused != 5) return EXI_UNEXPECTED;
        if (zh > 14 || zm > 59 || (zh == 14 && zm != 0)) return EXI_BAD_VALUE;
        at += 1 + zused;
        v->date_time.has_timezone = true;
        v->date_time.tz_hours = static_cast<int8_t>(negative ? -zh : zh);
        v->date_time.tz_minutes = static_cast<int8_t>(negative ? -zm : zm);
      }
      if (*at != '\0') return EXI_UNEXPECTED;
      v->cls = EXI_CLASS_DATE_TIME;
      v->date_time.year = y;
      v->date_time.month = static_cast<uint8_t>(mo);
      v->date_time.day = static_cast<uint8_t>(d);
      v->date_time.hour = static_cast<uint8_t>(h);
      v->date_time.minute = static_cast<uint8_t>(mi);
      v->date_time.second = static_cast<uint8_t>(s);
      return EXI_OK;
    }
    case EXI_CLASS_NONE:
    case EXI_CLASS_BINARY: {
      const uint32_t digits = static_cast<uint32_t>(std::strlen(text));
      if (digits % 2 != 0) return EXI_UNEXPECTED;
      if (digits / 2 > EXI_MAX_BINARY_BYTES) return EXI_TOO_LONG;
      for (uint32_t k = 0; k < digits / 2; k++) {
        const int hi = HexDigit(text[2 * k]), lo = HexDigit(text[2 * k + 1]);
        if (hi < 0 || lo < 0) return EXI_UNEXPECTED;
        bin[k] = static_cast<uint8_t>(hi << 4 | lo);
      }
      v->cls = EXI_CLASS_BINARY;
      v->binary = bin;
      v->length = digits / 2;
      return EXI_OK;
    }
    default:  // boolean, float, list, qname, untyped
      return EXI_NOT_IMPLEMENTED;
  }
}

ExiResult WriteText(ExiSerializer* s, const char* text, ExiValueClass cls) {
  uint8_t bin[EXI_MAX_BINARY_BYTES];
  ExiValue v{};
  EXI_TRY(Convert(text, cls, bin, &v));
  return exi_SerValue(s, v);
}

ExiResult WriteAttributes(ExiSerializer* s, xmlNodePtr element) {
  xmlAttrPtr list[EXI_MAX_ATTRIBUTES];
  uint32_t count = 0;
  for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
    if (count >= EXI_MAX_ATTRIBUTES) return EXI_TOO_LONG;
    uint32_t at = count++;
    while (at > 0 && std::strcmp(C(list[at - 1]->name), C(a->name)) > 0) {
      list[at] = list[at - 1];
      at--;
    }
    list[at] = a;
  }
  for (uint32_t k = 0; k < count; k++) {
    ExiValueClass cls = EXI_CLASS_NONE;
    EXI_TRY(exi_SerAttribute(s, "", C(list[k]->name), &cls));
    xmlChar* text = xmlNodeListGetString(element->doc, list[k]->children, 1);
    const ExiResult r = WriteText(s, text != nullptr ? C(text) : "", cls);
    xmlFree(text);
    EXI_TRY(r);
  }
  return EXI_OK;
}

ExiResult WalkSiblings(ExiSerializer* s, xmlNodePtr first, ExiValueClass* cls, bool* text_seen, uint32_t depth);

ExiResult WriteElement(ExiSerializer* s, xmlNodePtr e, uint32_t depth) {
  if (depth >= EXI_MAX_DEPTH) return EXI_TOO_LONG;
  ExiValueClass cls = EXI_CLASS_NONE;
  EXI_TRY(exi_SerStartElement(s, "", C(e->name), &cls));
  EXI_TRY(WriteAttributes(s, e));
  bool text_seen = false;
  EXI_TRY(WalkSiblings(s, e->children, &cls, &text_seen, depth + 1));
  if (!text_seen && std::strcmp(C(e->name), "result") == 0) {
    ExiValue empty{};
    empty.cls = EXI_CLASS_BINARY;
    EXI_TRY(exi_SerValue(s, empty));
  } else if (cls != EXI_CLASS_NONE) {
    return EXI_UNEXPECTED;  // a value the schema requires is missing
  }
  return exi_SerEndElement(s);
}

ExiResult WalkSiblings(ExiSerializer* s, xmlNodePtr first, ExiValueClass* cls, bool* text_seen, uint32_t depth) {
  for (xmlNodePtr n = first; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      EXI_TRY(WriteElement(s, n, depth));
    } else if (n->type == XML_TEXT_NODE) {
      EXI_TRY(WriteText(s, n->content != nullptr ? C(n->content) : "", *cls));
      *cls = EXI_CLASS_NONE;  // used up
      *text_seen = true;
    } else {
      return EXI_NOT_IMPLEMENTED;
    }
  }
  return EXI_OK;
}

}  // namespace

void exi_BridgeStart() {
  if (g_started) return;
  g_started = true;
  xmlInitParser();
  xmlCheckVersion(20904);
  (void)exi_LocationGrammar();  // the grammars are built once, here
}

void exi_BridgeStop() {
  if (!g_started) return;
  g_started = false;
  xmlCleanupParser();
}

void exi_MessageCleanup() {}

const ExiContentHandlers& exi_DecodeHandlers() { return kHandlers; }

xmlDocPtr exi_DecodeToXml(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length > EXI_STREAM_BYTES) {
    log_Error(EXI_LOG_DECODE, HAL_HERE(), length, EXI_TOO_LONG);
    return nullptr;
  }
  ExiDecodeContext ctx{};
  ExiParser parser{};
  ExiResult r = exi_ParserOpen(&parser, exi_LocationGrammar(), kHandlers, &ctx, bytes, length);
  while (r == EXI_OK) r = exi_ParserStep(&parser);
  exi_ParserClose(&parser);
  if (r == EXI_PARSING_COMPLETE && ctx.doc != nullptr && ctx.ended) return ctx.doc;
  log_Error(EXI_LOG_DECODE, HAL_HERE(), parser.r.failed ? parser.r.error_bit : parser.r.bit,
            exi_ParserState(&parser) << 8 | (r & 0xFF));
  if (ctx.doc != nullptr) xmlFreeDoc(ctx.doc);
  return nullptr;
}

int32_t exi_EncodeFromXml(xmlDocPtr doc, uint8_t* out) {
  if (doc == nullptr) return -1;
  uint8_t buf[EXI_STREAM_BYTES];
  ExiSerializer s{};
  ExiResult r = exi_SerializerOpen(&s, exi_LocationGrammar(), buf, sizeof(buf));
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (r == EXI_OK && root == nullptr) r = EXI_UNEXPECTED;
  if (r == EXI_OK) r = exi_SerStartDocument(&s);
  if (r == EXI_OK) {
    ExiValueClass none = EXI_CLASS_NONE;
    bool text = false;
    r = WalkSiblings(&s, root, &none, &text, 0);
  }
  if (r == EXI_OK) r = exi_SerEndDocument(&s);
  const uint32_t bytes = exi_SerializerClose(&s);
  if (r != EXI_OK) {
    log_Error(EXI_LOG_ENCODE, HAL_HERE(), r, s.w.failed ? s.w.error_bit : s.w.bit);
    return 0;
  }
  std::memcpy(out, buf, bytes);
  return static_cast<int32_t>(bytes);
}
