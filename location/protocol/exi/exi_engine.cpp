// The EXI event engine (see exi_engine.h).
#include "location/protocol/exi/exi_engine.h"

#include <cstring>

#include "core/fault_log.h"
#include "location/protocol/exi/exi_header.h"
#include "platform/hal/hal.h"

namespace {

enum Phase : uint8_t { PH_START, PH_CONTENT, PH_BODY, PH_END, PH_DONE };

constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";

ExiValueForm FormOf(const ExiSchema& s, ExiTypeId id) {
  ExiValueForm v{EXI_REPR_NONE, 0, 0, 0, 0};
  if (id >= s.type_count) return v;
  const ExiTypeDef& t = s.types[id];
  const ExiTypeId content = t.kind == EXI_KIND_SIMPLE ? id : t.content;
  if (content >= s.type_count) return v;
  const ExiTypeDef& c = s.types[content];
  v.repr = c.repr;
  v.min = c.min;
  v.max = c.max;
  v.enum_first = c.enum_first;
  v.enum_count = c.enum_count;
  return v;
}

ExiValueClass ClassOf(ExiRepr r) {
  switch (r) {
    case EXI_REPR_STRING:
    case EXI_REPR_ENUM:
      return EXI_CLASS_STRING;
    case EXI_REPR_BINARY:
      return EXI_CLASS_BINARY;
    case EXI_REPR_UINT:
    case EXI_REPR_INTEGER:
    case EXI_REPR_NBIT:
      return EXI_CLASS_INTEGER;
    case EXI_REPR_DECIMAL:
      return EXI_CLASS_DECIMAL;
    case EXI_REPR_FLOAT:
      return EXI_CLASS_FLOAT;
    case EXI_REPR_DATE_TIME:
      return EXI_CLASS_DATE_TIME;
    case EXI_REPR_NONE:
    default:
      return EXI_CLASS_NONE;
  }
}

// The member types an xsi:type may name: a union's members, the named
// sub-types of xsd:unsignedInt and xsd:hexBinary itself, each with its
// representation. hexBinary's sub-types (the simple-content complex types)
// would need their own type grammars and are not followed.
struct Member {
  const char* of;  // the union or base type's name
  const char* uri;
  const char* name;
  ExiValueForm form;
};
constexpr Member kMembers[] = {
    {"lrrpAngle", "", "floatAngle", {EXI_REPR_FLOAT, 0, 0, 0, 0}},
    {"lrrpAngle", "", "intAngle", {EXI_REPR_NBIT, 0, 180, 0, 0}},
    {"uIntOrFloat", kXsd, "unsignedInt", {EXI_REPR_UINT, 0, 0, 0, 0}},
    {"uIntOrFloat", "", "unsignedFloat", {EXI_REPR_FLOAT, 0, 0, 0, 0}},
    {"intOrFloat", kXsd, "int", {EXI_REPR_INTEGER, 0, 0, 0, 0}},
    {"intOrFloat", kXsd, "float", {EXI_REPR_FLOAT, 0, 0, 0, 0}},
    {"unsignedInt", kXsd, "unsignedInt", {EXI_REPR_UINT, 0, 0, 0, 0}},
    {"unsignedInt", kXsd, "unsignedShort", {EXI_REPR_UINT, 0, 0, 0, 0}},
    {"unsignedInt", kXsd, "unsignedByte", {EXI_REPR_NBIT, 0, 255, 0, 0}},
    {"hexBinary", kXsd, "hexBinary", {EXI_REPR_BINARY, 0, 0, 0, 0}},
};

const Member* FindMember(const char* of, const char* uri, const char* name) {
  for (const Member& m : kMembers)
    if (std::strcmp(m.of, of) == 0 && std::strcmp(m.uri, uri) == 0 && std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

const char* ElementUri(const ExiGrammar& g) {
  return g.schema->target_namespace != nullptr ? g.schema->target_namespace : "";
}

// ---- Parser ---------------------------------------------------------------------------

ExiResult Fail(ExiParser* p, ExiResult why) {
  if (why != EXI_HANDLER_STOP && why != EXI_PARSING_COMPLETE) {
    log_Error(EXI_LOG_BODY, HAL_HERE(), p->r.failed ? p->r.error_bit : p->r.bit, exi_ParserState(p));
  }
  p->phase = PH_DONE;
  return why;
}

ExiResult ReadValue(ExiParser* p, const ExiValueForm& form, ExiQName qname) {
  const ExiContentHandlers& h = *p->h;
  switch (form.repr) {
    case EXI_REPR_STRING: {
      char text[EXI_MAX_STRING_CHARS * 4 + 1];
      uint32_t bytes = 0;
      EXI_TRY(exi_ReadValue(&p->strings, &p->r, qname, text, sizeof(text), &bytes));
      return h.string_value != nullptr ? h.string_value(p->app, text, bytes) : EXI_OK;
    }
    case EXI_REPR_ENUM: {
      uint32_t index = 0;
      EXI_TRY(exi_ReadEnum(&p->r, form.enum_count, &index));
      const char* text = p->g->schema->enum_values[form.enum_first + index];
      return h.string_value != nullptr
                 ? h.string_value(p->app, text, static_cast<uint32_t>(std::strlen(text)))
                 : EXI_OK;
    }
    case EXI_REPR_BINARY: {
      uint8_t bytes[EXI_MAX_BINARY_BYTES];
      uint32_t length = 0;
      EXI_TRY(exi_ReadBinary(&p->r, bytes, &length));
      return h.binary_value != nullptr ? h.binary_value(p->app, bytes, length) : EXI_OK;
    }
    case EXI_REPR_UINT: {
      uint64_t v = 0;
      EXI_TRY(exi_ReadUInt(&p->r, &v));
      return h.integer_value != nullptr ? h.integer_value(p->app, static_cast<int64_t>(v)) : EXI_OK;
    }
    case EXI_REPR_INTEGER: {
      int64_t v = 0;
      EXI_TRY(exi_ReadInt(&p->r, &v));
      return h.integer_value != nullptr ? h.integer_value(p->app, v) : EXI_OK;
    }
    case EXI_REPR_NBIT: {
      int64_t v = 0;
      EXI_TRY(exi_ReadNBit(&p->r, form.min, form.max, &v));
      return h.integer_value != nullptr ? h.integer_value(p->app, v) : EXI_OK;
    }
    case EXI_REPR_DECIMAL: {
      ExiDecimal d{};
      EXI_TRY(exi_ReadDecimal(&p->r, &d));
      return h.decimal_value != nullptr ? h.decimal_value(p->app, d) : EXI_OK;
    }
    case EXI_REPR_FLOAT: {
      ExiFloat f{};
      EXI_TRY(exi_ReadFloat(&p->r, &f));
      return h.float_value != nullptr ? h.float_value(p->app, f) : EXI_OK;
    }
    case EXI_REPR_DATE_TIME: {
      ExiDateTime t{};
      EXI_TRY(exi_ReadDateTime(&p->r, &t));
      return h.date_time_value != nullptr ? h.date_time_value(p->app, t) : EXI_OK;
    }
    case EXI_REPR_NONE:
    default:
      return EXI_UNEXPECTED;
  }
}

ExiResult PushElement(ExiParser* p, uint16_t element) {
  const ExiSchema& s = *p->g->schema;
  if (element >= s.element_count) return EXI_UNEXPECTED;
  if (p->depth >= EXI_MAX_DEPTH) return EXI_TOO_LONG;
  ExiFrame& f = p->stack[p->depth];
  f.element = element;
  f.state = exi_ElementStart(*p->g, element);
  f.value = FormOf(s, s.elements[element].type);
  f.qname = {};
  f.builtin = EXI_NO_BUILTIN;
  if (!exi_StringsFind(&p->strings, ElementUri(*p->g), s.elements[element].name, &f.qname)) return EXI_UNEXPECTED;
  p->depth++;
  return p->h->start_element != nullptr ? p->h->start_element(p->app, ElementUri(*p->g), s.elements[element].name)
                                        : EXI_OK;
}

bool SameQName(ExiQName a, ExiQName b) { return a.uri == b.uri && a.local == b.local; }

// An element of a qname read from the stream: the schema's global element
// grammar when there is one, else its built-in grammar (made at the first
// occurrence; non-strict streams only).
ExiResult PushQName(ExiParser* p, ExiQName q) {
  const char* uri = exi_StringsUri(&p->strings, q.uri);
  const char* local = exi_StringsLocalName(&p->strings, q);
  if (uri == nullptr || local == nullptr) return EXI_UNEXPECTED;
  if (std::strcmp(uri, ElementUri(*p->g)) == 0) {
    const ExiElementId e = exi_SchemaFindElement(*p->g->schema, local);
    if (e != EXI_EL_NONE && p->g->schema->elements[e].global) return PushElement(p, e);
  }
  if (p->strict) return EXI_NOT_IMPLEMENTED;
  if (p->depth >= EXI_MAX_DEPTH) return EXI_TOO_LONG;
  uint32_t b = 0;
  while (b < p->builtin_count && !SameQName(p->builtin[b].qname, q)) b++;
  if (b == p->builtin_count) {
    if (p->builtin_count >= EXI_MAX_BUILTIN) return EXI_TABLE_FULL;
    p->builtin[p->builtin_count++] = {q, {0, 0}, {}};
  }
  p->seen |= EXI_SEEN_SE_BUILTIN;
  ExiFrame& f = p->stack[p->depth++];
  f.element = EXI_EL_NONE;
  f.state = 0;
  f.qname = q;
  f.value = {EXI_REPR_STRING, 0, 0, 0, 0};
  f.builtin = static_cast<uint8_t>(b);
  return p->h->start_element != nullptr ? p->h->start_element(p->app, uri, local) : EXI_OK;
}

// SE(*): the qname follows the code.
ExiResult ReadWildcard(ExiParser* p) {
  ExiQName q{};
  EXI_TRY(exi_ReadQName(&p->strings, &p->r, &q));
  return PushQName(p, q);
}

ExiResult PopElement(ExiParser* p) {
  p->depth--;
  if (p->depth == 0) p->phase = PH_END;
  return p->h->end_element != nullptr ? p->h->end_element(p->app) : EXI_OK;
}

// An untyped value (a String keyed on qname) to the string handler.
ExiResult ReadUntyped(ExiParser* p, ExiQName qname) {
  return ReadValue(p, {EXI_REPR_STRING, 0, 0, 0, 0}, qname);
}

bool IsXsi(const ExiParser* p, ExiQName q) {
  const char* uri = exi_StringsUri(&p->strings, q.uri);
  return uri != nullptr && std::strcmp(uri, kXsi) == 0;
}

// An attribute whose qname follows the code, with an untyped value.
ExiResult ReadAnyAttribute(ExiParser* p) {
  ExiQName q{};
  EXI_TRY(exi_ReadQName(&p->strings, &p->r, &q));
  if (IsXsi(p, q)) return EXI_UNEXPECTED;  // xsi:type and xsi:nil have their own productions
  p->seen |= EXI_SEEN_AT_ANY;
  if (p->h->attribute != nullptr)
    EXI_TRY(p->h->attribute(p->app, exi_StringsUri(&p->strings, q.uri), exi_StringsLocalName(&p->strings, q)));
  return ReadUntyped(p, q);
}

// AT(xsi:type): its QName value goes to the handler; a member of the
// element's union (or a named sub-type it knows) switches the content's
// representation, any other type is not followed.
ExiResult ReadXsiType(ExiParser* p, ExiFrame& f) {
  const ExiContentHandlers& h = *p->h;
  ExiQName q{};
  EXI_TRY(exi_ReadQName(&p->strings, &p->r, &q));
  const char* uri = exi_StringsUri(&p->strings, q.uri);
  const char* local = exi_StringsLocalName(&p->strings, q);
  if (uri == nullptr || local == nullptr) return EXI_UNEXPECTED;
  p->seen |= EXI_SEEN_XSI_TYPE;
  if (h.attribute != nullptr) EXI_TRY(h.attribute(p->app, kXsi, "type"));
  if (h.qname_value != nullptr) EXI_TRY(h.qname_value(p->app, uri, local));
  if (f.builtin != EXI_NO_BUILTIN) return EXI_NOT_IMPLEMENTED;
  const ExiSchema& s = *p->g->schema;
  const ExiTypeDef& t = s.types[s.elements[f.element].type];
  const Member* m = t.name != nullptr ? FindMember(t.name, uri, local) : nullptr;
  if (m == nullptr) return EXI_NOT_IMPLEMENTED;
  // The member's representation; the state (the type's first) is kept.
  f.value = m->form;
  return EXI_OK;
}

ExiResult ReadXsiNil(ExiParser* p, ExiFrame& f) {
  const ExiContentHandlers& h = *p->h;
  bool nil = false;
  EXI_TRY(exi_ReadBool(&p->r, &nil));
  if (h.attribute != nullptr) EXI_TRY(h.attribute(p->app, kXsi, "nil"));
  if (h.boolean_value != nullptr) EXI_TRY(h.boolean_value(p->app, nil));
  if (!nil) return EXI_OK;
  if (!p->strict) return EXI_NOT_IMPLEMENTED;  // no empty type grammars kept (nothing is nillable)
  f.state = p->g->nil_state;
  return EXI_OK;
}

// A declared production of a schema-informed state.
ExiResult Declared(ExiParser* p, ExiFrame& f, const ExiProduction& pr) {
  const ExiSchema& s = *p->g->schema;
  switch (pr.kind) {
    case EXI_EV_SE:
      f.state = pr.next;
      return PushElement(p, pr.what);
    case EXI_EV_SE_ANY:
      f.state = pr.next;
      return ReadWildcard(p);
    case EXI_EV_AT: {
      const ExiAttributeUse& a = s.attributes[pr.what];
      f.state = pr.next;
      ExiQName q{};
      if (!exi_StringsFind(&p->strings, "", a.name, &q)) return EXI_UNEXPECTED;
      if (p->h->attribute != nullptr) EXI_TRY(p->h->attribute(p->app, "", a.name));
      return ReadValue(p, FormOf(s, a.type), q);
    }
    case EXI_EV_CH:
      f.state = pr.next;
      return ReadValue(p, f.value, f.qname);
    case EXI_EV_EE:
    default:
      return PopElement(p);
  }
}

// The undeclared productions of a non-strict state (second level).
ExiResult Undeclared(ExiParser* p, ExiFrame& f) {
  const ExiGrammar& g = *p->g;
  ExiUndeclared list[EXI_MAX_UNDECLARED];
  const uint32_t n = exi_GrammarUndeclared(g, f.state, list);
  uint64_t sub = 0;
  EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(n), &sub));
  if (sub >= n) return EXI_UNEXPECTED;
  const ExiGrammarState& st = g.states[f.state];
  switch (list[sub]) {
    case EXI_UD_EE:
      p->seen |= EXI_SEEN_EE_UNDECLARED;
      return PopElement(p);
    case EXI_UD_XSI_TYPE:
      return ReadXsiType(p, f);
    case EXI_UD_XSI_NIL:
      return ReadXsiNil(p, f);
    case EXI_UD_AT_ANY:
      return ReadAnyAttribute(p);
    case EXI_UD_AT_UNTYPED: {
      // Third level: the state's AT productions with an untyped value, then AT(*) [untyped].
      const uint32_t x = exi_GrammarAttributeCount(g, f.state);
      uint64_t k = 0;
      EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(x + 1u), &k));
      if (k > x) return EXI_UNEXPECTED;
      if (k == x) return ReadAnyAttribute(p);
      const ExiProduction& pr = g.productions[st.first + k];
      const ExiAttributeUse& a = g.schema->attributes[pr.what];
      f.state = pr.next;
      p->seen |= EXI_SEEN_AT_UNTYPED;
      ExiQName q{};
      if (!exi_StringsFind(&p->strings, "", a.name, &q)) return EXI_UNEXPECTED;
      if (p->h->attribute != nullptr) EXI_TRY(p->h->attribute(p->app, "", a.name));
      return ReadUntyped(p, q);
    }
    case EXI_UD_SE_ANY:
      f.state = st.content2;
      return ReadWildcard(p);
    case EXI_UD_CH_UNTYPED:
    default:
      f.state = st.content2;
      p->seen |= EXI_SEEN_CH_UNTYPED;
      return ReadUntyped(p, f.qname);
  }
}

// Adds a production at code 0 of a built-in grammar's state.
ExiResult Learn(ExiParser* p, const ExiFrame& f, uint32_t state, ExiEventKind kind, ExiQName q) {
  ExiBuiltinGrammar& b = p->builtin[f.builtin];
  if (b.learned_count[state] >= EXI_BUILTIN_LEARNED) return EXI_TABLE_FULL;
  b.learned[state][b.learned_count[state]++] = {kind, q};
  return EXI_OK;
}

ExiResult StepBuiltin(ExiParser* p, ExiFrame& f) {
  const uint32_t state = f.state;
  const ExiBuiltinGrammar& b = p->builtin[f.builtin];
  const uint32_t learned = b.learned_count[state];
  // StartTagContent: the learned codes, then one for the second level;
  // ElementContent: the learned codes, EE, then one for the second level.
  const uint32_t codes = learned + (state == 0 ? 1u : 2u);
  uint64_t code = 0;
  EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(codes), &code));
  if (code >= codes) return EXI_UNEXPECTED;
  if (code < learned) {
    const ExiLearned l = b.learned[state][learned - 1 - code];  // the latest is code 0
    switch (l.kind) {
      case EXI_EV_SE:
        f.state = 1;
        return PushQName(p, l.qname);
      case EXI_EV_AT:
        if (p->h->attribute != nullptr)
          EXI_TRY(p->h->attribute(p->app, exi_StringsUri(&p->strings, l.qname.uri),
                                  exi_StringsLocalName(&p->strings, l.qname)));
        return ReadUntyped(p, l.qname);
      case EXI_EV_CH:
        f.state = 1;
        p->seen |= EXI_SEEN_CH_UNTYPED;
        return ReadUntyped(p, f.qname);
      case EXI_EV_EE:
      default:
        return PopElement(p);
    }
  }
  if (state == 1 && code == learned) return PopElement(p);
  // The second level: StartTagContent EE, AT(*), SE(*), CH; ElementContent SE(*), CH.
  const uint32_t second = state == 0 ? 4u : 2u;
  uint64_t sub = 0;
  EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(second), &sub));
  if (sub >= second) return EXI_UNEXPECTED;
  const uint32_t event = state == 0 ? static_cast<uint32_t>(sub) : static_cast<uint32_t>(sub) + 2u;
  switch (event) {
    case 0:  // EE
      EXI_TRY(Learn(p, f, state, EXI_EV_EE, {}));
      return PopElement(p);
    case 1: {  // AT(*)
      ExiQName q{};
      EXI_TRY(exi_ReadQName(&p->strings, &p->r, &q));
      if (IsXsi(p, q)) {
        // xsi:type goes to the qname handler and is not followed; xsi:nil
        // (a Boolean here) is not carried.
        if (std::strcmp(exi_StringsLocalName(&p->strings, q), "type") == 0) return ReadXsiType(p, f);
        return EXI_NOT_IMPLEMENTED;
      }
      EXI_TRY(Learn(p, f, state, EXI_EV_AT, q));
      if (p->h->attribute != nullptr)
        EXI_TRY(p->h->attribute(p->app, exi_StringsUri(&p->strings, q.uri), exi_StringsLocalName(&p->strings, q)));
      return ReadUntyped(p, q);
    }
    case 2: {  // SE(*)
      ExiQName q{};
      EXI_TRY(exi_ReadQName(&p->strings, &p->r, &q));
      EXI_TRY(Learn(p, f, state, EXI_EV_SE, q));
      f.state = 1;
      return PushQName(p, q);
    }
    default:  // CH
      EXI_TRY(Learn(p, f, state, EXI_EV_CH, {}));
      f.state = 1;
      p->seen |= EXI_SEEN_CH_UNTYPED;
      return ReadUntyped(p, f.qname);
  }
}

ExiResult StepBody(ExiParser* p) {
  ExiFrame& f = p->stack[p->depth - 1];
  if (f.builtin != EXI_NO_BUILTIN) return StepBuiltin(p, f);
  const ExiGrammar& g = *p->g;
  const ExiGrammarState& st = g.states[f.state];
  uint64_t code = 0;
  if (!p->strict) {
    // Every non-strict state has a second level.
    EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(st.count + 1u), &code));
    if (code > st.count) return EXI_UNEXPECTED;
    if (code == st.count) return Undeclared(p, f);
    return Declared(p, f, g.productions[st.first + code]);
  }
  EXI_TRY(exi_ReadBits(&p->r, exi_GrammarWidth(g, f.state), &code));
  if (code >= exi_GrammarCodes(g, f.state)) return EXI_UNEXPECTED;
  if (code == st.count) {
    // The strict additions: xsi:type first, then xsi:nil.
    const uint32_t second = exi_GrammarSecondCount(g, f.state);
    uint64_t sub = 0;
    EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(second), &sub));
    if (sub >= second) return EXI_UNEXPECTED;
    if ((st.xsi & EXI_XSI_TYPE) != 0 && sub == 0) return ReadXsiType(p, f);
    return ReadXsiNil(p, f);
  }
  return Declared(p, f, g.productions[st.first + code]);
}

ExiResult Step(ExiParser* p) {
  switch (p->phase) {
    case PH_START:
      p->phase = PH_CONTENT;
      return p->h->start_document != nullptr ? p->h->start_document(p->app) : EXI_OK;
    case PH_CONTENT: {
      uint64_t code = 0;
      const uint32_t codes = exi_DocContentCodes(*p->g);
      EXI_TRY(exi_ReadBits(&p->r, exi_BitsFor(codes), &code));
      if (code >= codes) return EXI_UNEXPECTED;
      p->phase = PH_BODY;
      if (code == p->g->global_count) return ReadWildcard(p);
      return PushElement(p, p->g->globals[code]);
    }
    case PH_BODY:
      return StepBody(p);
    case PH_END: {
      p->phase = PH_DONE;
      const ExiResult r = p->h->end_document != nullptr ? p->h->end_document(p->app) : EXI_OK;
      return r == EXI_OK ? EXI_PARSING_COMPLETE : r;
    }
    default:
      return EXI_PARSING_COMPLETE;
  }
}

// ---- Serializer -----------------------------------------------------------------------

// The first production of the current state that takes the event.
ExiResult Find(const ExiSerializer* s, ExiEventKind kind, uint16_t what, uint32_t* code) {
  const ExiGrammarState& st = s->g->states[s->stack[s->depth - 1].state];
  for (uint32_t k = 0; k < st.count; k++) {
    const ExiProduction& p = s->g->productions[st.first + k];
    if (p.kind == kind && (kind == EXI_EV_EE || kind == EXI_EV_CH || p.what == what)) {
      *code = k;
      return EXI_OK;
    }
  }
  return EXI_UNEXPECTED;
}

ExiResult WriteEvent(ExiSerializer* s, uint32_t code) {
  ExiFrame& f = s->stack[s->depth - 1];
  EXI_TRY(exi_WriteBits(&s->w, code, exi_GrammarWidth(*s->g, f.state)));
  return EXI_OK;
}

ExiResult WriteTyped(ExiSerializer* s, const ExiValueForm& form, ExiQName qname, const ExiValue& v) {
  if (v.cls != ClassOf(form.repr)) return EXI_UNEXPECTED;
  switch (form.repr) {
    case EXI_REPR_STRING:
      return exi_WriteValue(&s->strings, &s->w, qname, v.text, v.bytes);
    case EXI_REPR_ENUM:
      for (uint32_t k = 0; k < form.enum_count; k++) {
        const char* e = s->g->schema->enum_values[form.enum_first + k];
        if (std::strlen(e) == v.bytes && std::memcmp(e, v.text, v.bytes) == 0)
          return exi_WriteEnum(&s->w, k, form.enum_count);
      }
      return EXI_BAD_VALUE;
    case EXI_REPR_BINARY:
      return exi_WriteBinary(&s->w, v.binary, v.length);
    case EXI_REPR_UINT:
      if (v.integer < 0) return EXI_BAD_VALUE;
      return exi_WriteUInt(&s->w, static_cast<uint64_t>(v.integer));
    case EXI_REPR_INTEGER:
      return exi_WriteInt(&s->w, v.integer);
    case EXI_REPR_NBIT:
      return exi_WriteNBit(&s->w, v.integer, form.min, form.max);
    case EXI_REPR_DECIMAL:
      return exi_WriteDecimal(&s->w, v.decimal);
    case EXI_REPR_FLOAT:
      return exi_WriteFloat(&s->w, v.flt);
    case EXI_REPR_DATE_TIME:
      return exi_WriteDateTime(&s->w, v.date_time);
    case EXI_REPR_NONE:
    default:
      return EXI_UNEXPECTED;
  }
}

}  // namespace

ExiResult exi_ParserOpen(ExiParser* p, const ExiGrammar& g, const ExiContentHandlers& h, void* app,
                         const uint8_t* bytes, uint32_t length) {
  *p = {};
  p->g = &g;
  p->h = &h;
  p->app = app;
  p->phase = PH_DONE;
  exi_ReaderInit(&p->r, bytes, length);
  if (g.schema == nullptr || g.global_count == 0) return EXI_UNEXPECTED;
  ExiHeaderOptions options{};
  EXI_TRY(exi_ReadHeader(&p->r, &options));  // logged there
  p->strict = options.strict;
  exi_StringsOpen(&p->strings, {EXI_NAMES_LOCATION, options.value_max_length, options.value_capacity});
  p->strings_open = true;
  p->phase = PH_START;
  return EXI_OK;
}

ExiResult exi_ParserStep(ExiParser* p) {
  if (p->phase == PH_DONE) return EXI_PARSING_COMPLETE;
  const ExiResult r = Step(p);
  if (r != EXI_OK) return Fail(p, r);
  return EXI_OK;
}

void exi_ParserClose(ExiParser* p) {
  if (p->strings_open) exi_StringsClose(&p->strings);
  p->strings_open = false;
}

uint32_t exi_ParserState(const ExiParser* p) {
  if (p->depth == 0) return 0xFF00u | p->phase;
  const ExiFrame& f = p->stack[p->depth - 1];
  return f.builtin != EXI_NO_BUILTIN ? 0xFE00u | f.builtin << 1 | f.state : f.state;
}

ExiResult exi_SerializerOpen(ExiSerializer* s, const ExiGrammar& g, uint8_t* buf, uint32_t cap) {
  *s = {};
  exi_WriterInit(&s->w, buf, cap > EXI_STREAM_BYTES ? EXI_STREAM_BYTES : cap);
  EXI_TRY(exi_WriteHeader(&s->w));
  return exi_SerializerBody(s, g, EXI_NAMES_LOCATION);
}

ExiResult exi_SerializerBody(ExiSerializer* s, const ExiGrammar& g, ExiNameSet names) {
  s->g = &g;
  if (g.schema == nullptr || g.global_count == 0) return EXI_UNEXPECTED;
  exi_StringsOpen(&s->strings, {names, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION});
  s->strings_open = true;
  s->phase = PH_START;
  return EXI_OK;
}

ExiResult exi_SerStartDocument(ExiSerializer* s) {
  if (s->phase != PH_START) return EXI_UNEXPECTED;
  s->phase = PH_CONTENT;
  return EXI_OK;
}

ExiResult exi_SerEndDocument(ExiSerializer* s) {
  if (s->phase != PH_END) return EXI_UNEXPECTED;
  s->phase = PH_DONE;
  return EXI_OK;
}

ExiResult exi_SerStartElement(ExiSerializer* s, const char* uri, const char* local, ExiValueClass* expected) {
  *expected = EXI_CLASS_NONE;
  if (s->attr_pending) return EXI_UNEXPECTED;
  const ExiGrammar& g = *s->g;
  const ExiSchema& schema = *g.schema;
  if (std::strcmp(uri, ElementUri(g)) != 0) return EXI_UNEXPECTED;
  const ExiElementId e = exi_SchemaFindElement(schema, local);
  if (e == EXI_EL_NONE) return EXI_UNEXPECTED;
  if (s->phase == PH_CONTENT) {
    uint32_t code = g.global_count;
    for (uint32_t k = 0; k < g.global_count; k++)
      if (g.globals[k] == e) code = k;
    if (code == g.global_count) return EXI_UNEXPECTED;
    EXI_TRY(exi_WriteBits(&s->w, code, exi_BitsFor(exi_DocContentCodes(g))));
    s->phase = PH_BODY;
  } else if (s->phase == PH_BODY) {
    uint32_t code = 0;
    EXI_TRY(Find(s, EXI_EV_SE, e, &code));
    if (s->depth >= EXI_MAX_DEPTH) return EXI_TOO_LONG;
    EXI_TRY(WriteEvent(s, code));
    ExiFrame& parent = s->stack[s->depth - 1];
    parent.state = g.productions[g.states[parent.state].first + code].next;
  } else {
    return EXI_UNEXPECTED;
  }
  ExiFrame& f = s->stack[s->depth++];
  f.element = e;
  f.state = exi_ElementStart(g, e);
  f.value = FormOf(schema, schema.elements[e].type);
  f.qname = {};
  (void)exi_StringsFind(&s->strings, uri, local, &f.qname);
  *expected = ClassOf(f.value.repr);
  return EXI_OK;
}

ExiResult exi_SerEndElement(ExiSerializer* s) {
  if (s->phase != PH_BODY || s->depth == 0 || s->attr_pending) return EXI_UNEXPECTED;
  uint32_t code = 0;
  EXI_TRY(Find(s, EXI_EV_EE, 0, &code));
  EXI_TRY(WriteEvent(s, code));
  if (--s->depth == 0) s->phase = PH_END;
  return EXI_OK;
}

ExiResult exi_SerAttribute(ExiSerializer* s, const char* uri, const char* local, ExiValueClass* expected) {
  *expected = EXI_CLASS_NONE;
  if (s->phase != PH_BODY || s->depth == 0 || s->attr_pending || uri[0] != '\0') return EXI_UNEXPECTED;
  const ExiSchema& schema = *s->g->schema;
  for (uint32_t row = 0; row < schema.attribute_count; row++) {
    if (std::strcmp(schema.attributes[row].name, local) != 0) continue;
    uint32_t code = 0;
    if (Find(s, EXI_EV_AT, static_cast<uint16_t>(row), &code) != EXI_OK) continue;
    EXI_TRY(WriteEvent(s, code));
    ExiFrame& f = s->stack[s->depth - 1];
    f.state = s->g->productions[s->g->states[f.state].first + code].next;
    s->attr_pending = true;
    s->attr_value = FormOf(schema, schema.attributes[row].type);
    s->attr_qname = {};
    (void)exi_StringsFind(&s->strings, "", local, &s->attr_qname);
    *expected = ClassOf(s->attr_value.repr);
    return EXI_OK;
  }
  return EXI_UNEXPECTED;
}

ExiResult exi_SerValue(ExiSerializer* s, const ExiValue& v) {
  if (s->phase != PH_BODY || s->depth == 0) return EXI_UNEXPECTED;
  if (s->attr_pending) {
    s->attr_pending = false;
    return WriteTyped(s, s->attr_value, s->attr_qname, v);
  }
  uint32_t code = 0;
  EXI_TRY(Find(s, EXI_EV_CH, 0, &code));
  ExiFrame& f = s->stack[s->depth - 1];
  if (v.cls != ClassOf(f.value.repr)) return EXI_UNEXPECTED;
  EXI_TRY(WriteEvent(s, code));
  f.state = s->g->productions[s->g->states[f.state].first + code].next;
  return WriteTyped(s, f.value, f.qname, v);
}

uint32_t exi_SerializerClose(ExiSerializer* s) {
  if (s->strings_open) exi_StringsClose(&s->strings);
  s->strings_open = false;
  return exi_WriterBytes(&s->w);
}
