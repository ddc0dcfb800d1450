// Fuzz target of the EXI bridge's decoder, as a location server's datagram
// reaches it: the bytes (at most one datagram's worth, held in a buffer of
// exactly their length so a read past them is caught) go into
// exi_DecodeToXml, whose document is freed. The same bytes are then parsed
// with the bridge's own content handlers behind a counting table, which
// marks the start-element, attribute and value handlers reached (a qname
// value is counted and the parse goes on, so a member type's value is
// reached too), the refusal path, and the productions beyond a strict body
// the parser took (xsi:type, AT(*), untyped attributes and characters,
// built-in element grammars, undeclared EE). libxml2's allocations are counted: a
// block left alive after an input is a finding. No stop is allowed.
#include <libxml/parser.h>

#include <vector>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/xml_alloc_count.h"
#include "location/protocol/exi_bridge.h"

namespace {

const ExiContentHandlers* g_inner = nullptr;

ExiResult StartDocument(void* app) { return g_inner->start_document(app); }
ExiResult EndDocument(void* app) { return g_inner->end_document(app); }
ExiResult StartElement(void* app, const char* uri, const char* local) {
  fz::Reach("decode: start element");
  return g_inner->start_element(app, uri, local);
}
ExiResult EndElement(void* app) { return g_inner->end_element(app); }
ExiResult Attribute(void* app, const char* uri, const char* local) {
  fz::Reach("decode: attribute");
  return g_inner->attribute(app, uri, local);
}
ExiResult StringValue(void* app, const char* s, uint32_t n) {
  fz::Reach("decode: string");
  return g_inner->string_value(app, s, n);
}
ExiResult IntegerValue(void* app, int64_t v) {
  fz::Reach("decode: integer");
  return g_inner->integer_value(app, v);
}
ExiResult BooleanValue(void* app, bool v) {
  fz::Reach("decode: boolean");
  return g_inner->boolean_value(app, v);
}
ExiResult FloatValue(void* app, const ExiFloat& v) {
  fz::Reach("decode: float");
  return g_inner->float_value(app, v);
}
ExiResult DecimalValue(void* app, const ExiDecimal& v) {
  fz::Reach("decode: decimal");
  return g_inner->decimal_value(app, v);
}
ExiResult BinaryValue(void* app, const uint8_t* b, uint32_t n) {
  fz::Reach("decode: binary");
  return g_inner->binary_value(app, b, n);
}
ExiResult DateTimeValue(void* app, const ExiDateTime& v) {
  fz::Reach("decode: date-time");
  return g_inner->date_time_value(app, v);
}
ExiResult QNameValue(void* app, const char* uri, const char* local) {
  fz::Reach("decode: qname");
  // The bridge stops here; the count goes on to the member type's value.
  ExiDecodeContext* c = static_cast<ExiDecodeContext*>(app);
  c->attr_pending = false;
  (void)uri;
  (void)local;
  return EXI_OK;
}

constexpr ExiContentHandlers kCounting = {
    StartDocument, EndDocument, StartElement, EndElement,  Attribute,     StringValue, IntegerValue,
    BooleanValue,  FloatValue,  DecimalValue, BinaryValue, DateTimeValue, QNameValue,
};

void RunInput(const uint8_t* data, size_t size) {
  static bool counting = false;
  if (!counting) {
    counting = true;
    xml_CountAllocations();
    exi_BridgeStart();
  }
  const std::vector<uint8_t> input(data, data + (size > EXI_STREAM_BYTES ? EXI_STREAM_BYTES : size));
  const long live = xml_LiveBlocks();
  xmlDocPtr doc = exi_DecodeToXml(input.data(), static_cast<uint32_t>(input.size()));
  fz::Reach(doc != nullptr ? "decode: document" : "decode: refused");
  if (doc != nullptr) xmlFreeDoc(doc);
  exi_MessageCleanup();

  g_inner = &exi_DecodeHandlers();
  ExiDecodeContext ctx{};
  ExiParser parser{};
  ExiResult r = exi_ParserOpen(&parser, exi_LocationGrammar(), kCounting, &ctx, input.data(),
                               static_cast<uint32_t>(input.size()));
  while (r == EXI_OK) r = exi_ParserStep(&parser);
  exi_ParserClose(&parser);
  // The productions a non-strict stream (or a strict one's xsi:type) adds.
  static constexpr struct {
    uint32_t bit;
    const char* name;
  } kSeen[] = {
      {EXI_SEEN_XSI_TYPE, "decode: xsi:type"},
      {EXI_SEEN_AT_ANY, "decode: AT(*)"},
      {EXI_SEEN_AT_UNTYPED, "decode: AT untyped"},
      {EXI_SEEN_SE_BUILTIN, "decode: SE(*) built-in grammar"},
      {EXI_SEEN_CH_UNTYPED, "decode: CH untyped"},
      {EXI_SEEN_EE_UNDECLARED, "decode: EE undeclared"},
  };
  for (const auto& s : kSeen)
    if ((parser.seen & s.bit) != 0) fz::Reach(s.name);
  if (parser.r.bit > input.size() * 8u) fz::Finding("exi_decode", "parse", "reader past the input's end");
  if (ctx.doc != nullptr) xmlFreeDoc(ctx.doc);
  if (xml_LiveBlocks() != live) fz::Finding("exi_decode", "free", "libxml2 blocks left alive");
}

}  // namespace

int kr_FuzzExiDecode(const uint8_t* data, size_t size) {
  fz::RunOnCopy("exi_decode", fz::kPoweredUp, RunInput, data, size);
  return 0;
}
