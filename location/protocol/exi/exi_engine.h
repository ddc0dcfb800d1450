// The EXI event engine over the schema-informed grammars: a parser stepped
// one event at a time that calls a content-handler table, and a serializer
// that checks each event against the current grammar state.
//
// Parser: exi_ParserOpen reads the stream header (options from the stream,
// or the defaults when it has none: not strict) and opens the body's string
// tables with its options; each exi_ParserStep then
// decodes one event (SD, SE, AT with its value, CH with its value, EE, ED)
// and calls its handler. A step returns EXI_OK while the document goes on,
// EXI_PARSING_COMPLETE after ED, a handler's own code when it returns
// anything but EXI_OK (EXI_HANDLER_STOP to stop), or the codec's refusal.
// Every refusal is logged with the bit offset (aux1) and the grammar state
// (aux2). Values reach one handler per datatype; enumerations arrive as their
// string, union-typed content as a string. An AT(xsi:type) naming a member
// type of the element's union (or a named sub-type) switches the content to
// that member's representation; its QName value goes to the qname handler.
// Any other xsi:type is refused (EXI_NOT_IMPLEMENTED) after its qname
// went to the handler (the location bridge stops there). In a strict stream
// SE(*) is accepted only when its qname names a global element of the schema.
//
// Non-strict streams (see exi_grammar.h for the productions): AT(*) and the
// untyped AT and CH carry String values, keyed on the qname of the
// attribute or element; an xsi:nil of true is refused (EXI_NOT_IMPLEMENTED:
// nothing in the schema is nillable, so no empty type grammar is kept), as
// are an AT(*) named xsi:type or xsi:nil (EXI_UNEXPECTED). SE(*) of a qname
// that is not a global element of the schema takes a built-in element
// grammar, learned as the stream goes on (one per qname, at most
// EXI_MAX_BUILTIN of them with EXI_BUILTIN_LEARNED learned productions per
// state: a stream that needs more is EXI_TABLE_FULL). Built-in grammars,
// with NS, SC, ER, CM and PI pruned:
//   StartTagContent  learned 0..L-1, then L.0 EE, L.1 AT(*), L.2 SE(*), L.3 CH
//   ElementContent   learned 0..L-1, then L EE, (L+1).0 SE(*), (L+1).1 CH
// the most recently learned production first (code 0).
//
// Serializer: exi_SerializerOpen writes the radio's header; the calls write
// one event each, in the order of a document. An event the current state has
// no production for is EXI_UNEXPECTED and writes nothing. An element start
// and an attribute give the value class their value must have; exi_SerValue
// writes the pending attribute's value, or CH and the value.
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_bits.h"
#include "location/protocol/exi/exi_grammar.h"
#include "location/protocol/exi/exi_strings.h"
#include "location/protocol/exi/exi_types.h"

constexpr uint32_t EXI_LOG_BODY = 13220;  // a body event or value refused (aux1 bit, aux2 state)
constexpr uint32_t EXI_MAX_DEPTH = 16;

// What a value is handed over as.
enum ExiValueClass : uint8_t {
  EXI_CLASS_NONE,  // no text expected
  EXI_CLASS_STRING,
  EXI_CLASS_INTEGER,
  EXI_CLASS_BOOLEAN,
  EXI_CLASS_FLOAT,
  EXI_CLASS_DECIMAL,
  EXI_CLASS_BINARY,
  EXI_CLASS_DATE_TIME,
  EXI_CLASS_QNAME,
  EXI_CLASS_LIST,
  EXI_CLASS_UNTYPED,
};

struct ExiContentHandlers {
  ExiResult (*start_document)(void* app);
  ExiResult (*end_document)(void* app);
  ExiResult (*start_element)(void* app, const char* uri, const char* local);
  ExiResult (*end_element)(void* app);
  ExiResult (*attribute)(void* app, const char* uri, const char* local);
  ExiResult (*string_value)(void* app, const char* utf8, uint32_t bytes);
  ExiResult (*integer_value)(void* app, int64_t value);
  ExiResult (*boolean_value)(void* app, bool value);
  ExiResult (*float_value)(void* app, const ExiFloat& value);
  ExiResult (*decimal_value)(void* app, const ExiDecimal& value);
  ExiResult (*binary_value)(void* app, const uint8_t* bytes, uint32_t length);
  ExiResult (*date_time_value)(void* app, const ExiDateTime& value);
  ExiResult (*qname_value)(void* app, const char* uri, const char* local);
};

// How one value is represented: the type's datatype and facets.
struct ExiValueForm {
  ExiRepr repr;
  int64_t min, max;  // n-bit range
  uint8_t enum_first, enum_count;
};

struct ExiFrame {
  uint16_t element;  // EXI_EL_NONE in a built-in grammar
  uint16_t state;    // built-in: 0 StartTagContent, 1 ElementContent
  ExiQName qname;
  ExiValueForm value;  // the content's representation
  uint8_t builtin;     // the built-in grammar's row, or EXI_NO_BUILTIN
};

constexpr uint32_t EXI_MAX_BUILTIN = 16;
constexpr uint32_t EXI_BUILTIN_LEARNED = 16;
constexpr uint8_t EXI_NO_BUILTIN = 0xFF;

// A learned production of a built-in element grammar.
struct ExiLearned {
  ExiEventKind kind;  // EXI_EV_SE, EXI_EV_AT, EXI_EV_CH or EXI_EV_EE
  ExiQName qname;     // SE and AT
};

struct ExiBuiltinGrammar {
  ExiQName qname;
  uint8_t learned_count[2];
  ExiLearned learned[2][EXI_BUILTIN_LEARNED];  // in the order learned
};

struct ExiParser {
  const ExiGrammar* g;
  const ExiContentHandlers* h;
  void* app;
  ExiBitReader r;
  ExiStrings strings;
  bool strings_open;
  bool strict;  // from the header
  uint8_t phase;
  ExiFrame stack[EXI_MAX_DEPTH];
  uint32_t depth;
  ExiBuiltinGrammar builtin[EXI_MAX_BUILTIN];
  uint32_t builtin_count;
  uint32_t seen;  // EXI_SEEN_ bits: the productions beyond a strict body this parse took
};

// ExiParser.seen (for the fuzz target's reach counters and the tests).
constexpr uint32_t EXI_SEEN_XSI_TYPE = 1;
constexpr uint32_t EXI_SEEN_AT_ANY = 2;           // AT(*), or AT(*) [untyped]
constexpr uint32_t EXI_SEEN_AT_UNTYPED = 4;       // a declared attribute with an untyped value
constexpr uint32_t EXI_SEEN_SE_BUILTIN = 8;       // an element with a built-in grammar
constexpr uint32_t EXI_SEEN_CH_UNTYPED = 16;      // CH [untyped], or CH in a built-in grammar
constexpr uint32_t EXI_SEEN_EE_UNDECLARED = 32;   // EE where the schema has none

[[nodiscard]] ExiResult exi_ParserOpen(ExiParser* p, const ExiGrammar& g, const ExiContentHandlers& h, void* app,
                                       const uint8_t* bytes, uint32_t length);
[[nodiscard]] ExiResult exi_ParserStep(ExiParser* p);
void exi_ParserClose(ExiParser* p);  // safe after a failed open
// The grammar state the parser stands in (for logs): the top frame's, or
// 0xFF00 | phase outside an element.
uint32_t exi_ParserState(const ExiParser* p);

struct ExiValue {
  ExiValueClass cls;
  const char* text;  // string: UTF-8
  uint32_t bytes;
  int64_t integer;
  bool boolean;
  ExiDecimal decimal;
  ExiFloat flt;
  const uint8_t* binary;
  uint32_t length;
  ExiDateTime date_time;
};

struct ExiSerializer {
  const ExiGrammar* g;
  ExiBitWriter w;
  ExiStrings strings;
  bool strings_open;
  uint8_t phase;
  ExiFrame stack[EXI_MAX_DEPTH];
  uint32_t depth;
  bool attr_pending;
  ExiQName attr_qname;
  ExiValueForm attr_value;
};

// Writes the header into buf (cap bytes, at most EXI_STREAM_BYTES used).
[[nodiscard]] ExiResult exi_SerializerOpen(ExiSerializer* s, const ExiGrammar& g, uint8_t* buf, uint32_t cap);
// A body alone, at the writer's position (s->w set up by the caller), with
// the string tables of a name set: the options document's body is written
// this way over the options schema's grammar.
[[nodiscard]] ExiResult exi_SerializerBody(ExiSerializer* s, const ExiGrammar& g, ExiNameSet names);
[[nodiscard]] ExiResult exi_SerStartDocument(ExiSerializer* s);
[[nodiscard]] ExiResult exi_SerEndDocument(ExiSerializer* s);
[[nodiscard]] ExiResult exi_SerStartElement(ExiSerializer* s, const char* uri, const char* local,
                                            ExiValueClass* expected);
[[nodiscard]] ExiResult exi_SerEndElement(ExiSerializer* s);
[[nodiscard]] ExiResult exi_SerAttribute(ExiSerializer* s, const char* uri, const char* local,
                                         ExiValueClass* expected);
[[nodiscard]] ExiResult exi_SerValue(ExiSerializer* s, const ExiValue& v);
// Bytes written (the last padded); closes the string tables.
uint32_t exi_SerializerClose(ExiSerializer* s);
