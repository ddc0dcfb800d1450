// Schema-informed EXI grammars, strict and not, built from the schema tables
// once into static storage (nothing is allocated per message).
//
// Element and type grammars: each type gets a state 0 and its later states.
//   attributes  sorted by name (the tables keep them sorted); at attribute i
//               the productions are AT(a_i) and, while a_i is optional, those
//               of attribute i+1 (and after the last, those of the content)
//   content     simple or simple content: CH, then a state with EE only;
//               empty: EE; element only: the particle tree normalised with
//               one state per element particle (its position): SE of each
//               position that may follow, sorted in schema order (the
//               element particles' depth-first order: after trg-condition
//               in periodicTrigger, SE(trg-condition) of the loop comes
//               before the implementation-specific trigger data), then
//               EE where the content may end
//   codes       AT first, then SE(qname), SE(*), EE, CH; the first part takes
//               exi_BitsFor(n) bits, n the first-level productions
//   strict      state 0 of a union type, of a type with named sub-types
//               (AT(xsi:type)) and of a nillable element (AT(xsi:nil)) gets
//               second-level codes n.0 (xsi:type) and n.1 or n.0 (xsi:nil):
//               the first part then takes exi_BitsFor(n + 1) bits and the
//               second exi_BitsFor(m), m the additions
// Non-strict streams use the same states with the undeclared productions
// the recommendation adds when strict is false (preserve options and
// selfContained all false, so NS, SC, ER, CM and PI are pruned). Every state
// then has a second level: the first part takes exi_BitsFor(n + 1) bits.
// The states up to a type's content state (its attribute states and the
// content state itself: "head" states) get, in this order,
//   EE                  when the state has none declared
//   AT(xsi:type), AT(xsi:nil)   the type's first state only
//   AT(*)               stays in the state
//   AT(qname) [untyped] a third level: one per AT production of the state
//                       (its target), then AT(*) [untyped] (stays)
//   SE(*), CH [untyped] to the type's content2 state
// content2 (a copy of the content state's productions) and every later
// state get EE when they have none, then SE(*) and CH [untyped] to
// themselves. Untyped values are Strings.
// Document grammar: SD (0 bits); DocContent: SE of each global element
// sorted by qname (local name, then URI) and SE(*) last; DocEnd: ED (0 bits).
// The location schema's DocContent: 10 globals + SE(*) = 11 codes, 4 bits.
//
// Wildcard terms (xsd:any) give SE(*) productions in their grammar place.
// A schema whose normalised grammar would not be deterministic (two
// productions of one state for the same element) is refused at build time.
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_result.h"
#include "location/protocol/exi/exi_schema.h"

enum ExiEventKind : uint8_t {
  EXI_EV_SE,      // what: element declaration
  EXI_EV_SE_ANY,  // SE(*)
  EXI_EV_AT,      // what: attribute use row
  EXI_EV_EE,
  EXI_EV_CH,
};

struct ExiProduction {
  ExiEventKind kind;
  uint16_t what;
  uint16_t next;  // state after the event (EE: unused)
};

constexpr uint8_t EXI_XSI_TYPE = 1;
constexpr uint8_t EXI_XSI_NIL = 2;

// ExiGrammarState.flags
constexpr uint8_t EXI_STATE_START = 1;   // the type's first state
constexpr uint8_t EXI_STATE_HEAD = 2;    // an attribute state or the content state
constexpr uint8_t EXI_STATE_HAS_EE = 4;  // EE is declared here

struct ExiGrammarState {
  uint16_t first;     // row of the first production
  uint8_t count;      // first-level productions
  uint8_t xsi;        // strict additions at this state (EXI_XSI_ bits)
  ExiTypeId type;     // the type whose grammar holds the state
  uint8_t flags;      // EXI_STATE_ bits
  uint16_t content2;  // non-strict: where SE(*) and CH [untyped] go
};

// The undeclared productions of a non-strict state, in event code order.
enum ExiUndeclared : uint8_t {
  EXI_UD_EE,
  EXI_UD_XSI_TYPE,
  EXI_UD_XSI_NIL,
  EXI_UD_AT_ANY,
  EXI_UD_AT_UNTYPED,  // the third-level group
  EXI_UD_SE_ANY,
  EXI_UD_CH_UNTYPED,
};
constexpr uint32_t EXI_MAX_UNDECLARED = 7;

constexpr uint32_t EXI_GRAMMAR_MAX_STATES = 768;
constexpr uint32_t EXI_GRAMMAR_MAX_PRODUCTIONS = 2048;
constexpr uint32_t EXI_GRAMMAR_MAX_GLOBALS = 16;
constexpr uint16_t EXI_NO_STATE = 0xFFFF;

struct ExiGrammar {
  const ExiSchema* schema;
  uint16_t state_count;
  uint16_t production_count;
  ExiGrammarState states[EXI_GRAMMAR_MAX_STATES];
  ExiProduction productions[EXI_GRAMMAR_MAX_PRODUCTIONS];
  uint16_t type_start[EXI_TYPE_COUNT];  // state 0 of each type
  uint16_t nil_state;                   // EE only: an element whose xsi:nil was true
  // DocContent: the global elements sorted by qname, then SE(*).
  uint16_t globals[EXI_GRAMMAR_MAX_GLOBALS];
  uint8_t global_count;
};

// Builds the grammars of a schema into g (EXI_TABLE_FULL when the storage is
// too small, EXI_UNEXPECTED for a non-deterministic content model).
[[nodiscard]] ExiResult exi_GrammarBuild(const ExiSchema& schema, ExiGrammar* g);
// The location protocol's grammars, built at the first call (start-up).
const ExiGrammar& exi_LocationGrammar();

// First-level code count of a state (productions plus one for the strict
// additions) and its width; second-level count and width.
uint32_t exi_GrammarCodes(const ExiGrammar& g, uint16_t state);
uint32_t exi_GrammarWidth(const ExiGrammar& g, uint16_t state);
uint32_t exi_GrammarSecondCount(const ExiGrammar& g, uint16_t state);
// Non-strict: the second level of a state (out holds EXI_MAX_UNDECLARED),
// and the AT productions of the state (the first x rows of its productions).
uint32_t exi_GrammarUndeclared(const ExiGrammar& g, uint16_t state, ExiUndeclared* out);
uint32_t exi_GrammarAttributeCount(const ExiGrammar& g, uint16_t state);
// DocContent: the global elements and SE(*).
inline uint32_t exi_DocContentCodes(const ExiGrammar& g) { return g.global_count + 1u; }
// The type of an element declaration's content and the state of its grammar.
uint16_t exi_ElementStart(const ExiGrammar& g, uint16_t element);
