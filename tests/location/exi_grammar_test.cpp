// The grammar builder over the location schema: the event code counts and
// widths at the first state of the message and sub-element types, worked
// out by hand from the element and type grammar rules, and DocContent.
#include "location/protocol/exi/exi_grammar.h"

#include <gtest/gtest.h>

#include <cstring>

#include "location/protocol/exi/exi_engine.h"
#include "location/protocol/exi/exi_header.h"
#include "tests/location/exi_test_bits.h"

namespace {

uint16_t Start(const char* element) {
  const ExiGrammar& g = exi_LocationGrammar();
  return exi_ElementStart(g, exi_SchemaFindElement(exi_Schema(), element));
}

TEST(ExiGrammar, CodeWidthsAtTheFirstStateOfEachType) {
  struct Row {
    const char* element;
    uint32_t codes;
    uint32_t width;
    uint32_t second;  // strict additions
  };
  const Row rows[] = {
      // request-id?, unit-id?, application?, suaddr?, result: five SE, no EE.
      {"Triggered-Location-Answer", 5, 3, 0},
      {"Location-Protocol-Request", 5, 3, 0},
      // eleven optional terms (speed-hor starts its group) and EE.
      {"info-data", 12, 4, 0},
      // eight single terms, ten choices of two, two repeated, two single: 32 SE and EE.
      {"query-info", 33, 6, 0},
      // start-time, stop-time, trg-condition (the loop), interval, trg-distance, EE.
      {"periodic-trigger", 6, 3, 0},
      // start-time | trg-condition | nothing.
      {"oneshot-trigger", 3, 2, 0},
      // AT(suaddr-type) is required: one code, no bits.
      {"suaddr", 1, 0, 0},
      // AT(application-id) is optional: AT or CH.
      {"application", 2, 1, 0},
      {"point-2d", 1, 0, 0},
      {"shape", 7, 3, 0},
      // Three optional attributes and EE.
      {"ret-info", 4, 2, 0},
      // The flag elements: EE only.
      {"request-speed-hor", 1, 0, 0},
      {"require-heading-hor", 1, 0, 0},
      // Union content: CH and the AT(xsi:type) addition (1.0).
      {"speed-hor", 2, 1, 1},
      {"heading-hor", 2, 1, 1},
      // xsd:unsignedInt has named sub-types: CH and AT(xsi:type).
      {"trg-condition", 2, 1, 1},
      // xsd:hexBinary has named sub-types (Application, Suaddr, implSpecResult and
      // implSpecData extend it): CH and AT(xsi:type).
      {"request-id", 2, 1, 1},
      // Built-in and bounded simple types without sub-types: CH only.
      {"info-time", 1, 0, 0},
      {"lat", 1, 0, 0},
      {"protocol-version", 1, 0, 0},
  };
  const ExiGrammar& g = exi_LocationGrammar();
  for (const Row& r : rows) {
    const uint16_t s = Start(r.element);
    ASSERT_NE(s, EXI_NO_STATE) << r.element;
    EXPECT_EQ(exi_GrammarCodes(g, s), r.codes) << r.element;
    EXPECT_EQ(exi_GrammarWidth(g, s), r.width) << r.element;
    EXPECT_EQ(exi_GrammarSecondCount(g, s), r.second) << r.element;
  }
}

TEST(ExiGrammar, SuaddrIsAttributeThenContentThenEnd) {
  const ExiGrammar& g = exi_LocationGrammar();
  const uint16_t s0 = Start("suaddr");
  const ExiProduction& at = g.productions[g.states[s0].first];
  ASSERT_EQ(at.kind, EXI_EV_AT);
  EXPECT_STREQ(exi_Schema().attributes[at.what].name, "suaddr-type");
  const ExiProduction& ch = g.productions[g.states[at.next].first];
  ASSERT_EQ(g.states[at.next].count, 1u);
  ASSERT_EQ(ch.kind, EXI_EV_CH);
  ASSERT_EQ(g.states[ch.next].count, 1u);
  EXPECT_EQ(g.productions[g.states[ch.next].first].kind, EXI_EV_EE);
}

// Fault: the loop's productions came in the order the follow set was
// gathered, not the schema order the recommendation sorts SE productions in.
TEST(ExiGrammar, ARepetitionsStateSortsItsProductionsInSchemaOrder) {
  // After trg-condition: trg-condition again (the group's first particle),
  // the trigger vendor data, interval, trg-distance, EE.
  const ExiGrammar& g = exi_LocationGrammar();
  const ExiGrammarState& s0 = g.states[Start("periodic-trigger")];
  uint16_t after = EXI_NO_STATE;
  for (uint32_t k = 0; k < s0.count; k++) {
    const ExiProduction& p = g.productions[s0.first + k];
    if (p.kind == EXI_EV_SE && p.what == EXI_EL_TRG_CONDITION) after = p.next;
  }
  ASSERT_NE(after, EXI_NO_STATE);
  const ExiGrammarState& s = g.states[after];
  const uint16_t want[] = {EXI_EL_TRG_CONDITION, EXI_EL_VENDOR_TDATA, EXI_EL_INTERVAL, EXI_EL_TRG_DISTANCE};
  ASSERT_EQ(s.count, 5u);
  for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(g.productions[s.first + k].what, want[k]) << k;
  EXPECT_EQ(g.productions[s.first + 4].kind, EXI_EV_EE);
}

TEST(ExiGrammar, DocContentHoldsTheGlobalsSortedAndTheWildcard) {
  const ExiGrammar& g = exi_LocationGrammar();
  EXPECT_EQ(exi_DocContentCodes(g), 11u);
  const char* const want[] = {
      "Immediate-Location-Report",     "Immediate-Location-Request",     "Location-Protocol-Report",
      "Location-Protocol-Request",     "Triggered-Location-Answer",      "Triggered-Location-Report",
      "Triggered-Location-Request",    "Triggered-Location-Stop-Answer", "Triggered-Location-Stop-Request",
      "Unsolicited-Location-Report",
  };
  ASSERT_EQ(g.global_count, 10u);
  for (uint32_t k = 0; k < 10; k++) EXPECT_STREQ(exi_Schema().elements[g.globals[k]].name, want[k]) << k;
}

TEST(ExiGrammar, AnAmbiguousContentModelIsRefused) {
  // A copy of the schema whose point2d reads lat, lat?: two SE(lat) after the first.
  const ExiSchema& s = exi_Schema();
  static ExiParticle particles[512];
  std::memcpy(particles, s.particles, s.particle_count * sizeof(ExiParticle));
  ExiSchema copy = s;
  copy.particles = particles;
  const uint16_t root = s.types[EXI_TYPE_POINT2D].particle;
  particles[particles[root].first + 1] = {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_LAT, 0, 0};
  particles[particles[root].first].max = EXI_UNBOUNDED;
  static ExiGrammar g;
  EXPECT_EQ(exi_GrammarBuild(copy, &g), EXI_UNEXPECTED);
}


// ---- Known answer: the options document's schema -------------------------------------
//
// The header's options schema, written as tables and built by the same
// builder, must give the hand-coded options machine of exi_header.h (the
// counts of each state) and, through the serializer, the radio's header bits.
// It needs what the location schema does not: a target namespace, a
// nillable element (schemaId) and wildcard terms (SE(*)).

enum OptionsType : uint8_t { O_HEADER, O_LESSCOMMON, O_UNCOMMON, O_ALIGNMENT, O_EMPTY, O_UINT, O_DTRM,
                             O_PRESERVE, O_BLOCK_SIZE, O_COMMON, O_SCHEMA_ID, O_TYPES };
enum OptionsElement : uint16_t { E_ALIGNMENT, E_BLOCK_SIZE, E_BYTE, E_COMMENTS, E_COMMON, E_COMPRESSION, E_DTRM,
                                 E_DTD, E_FRAGMENT, E_HEADER, E_LESSCOMMON, E_LEXICAL, E_PIS, E_PRE_COMPRESS,
                                 E_PREFIXES, E_PRESERVE, E_SCHEMA_ID, E_SELF_CONTAINED, E_STRICT, E_UNCOMMON,
                                 E_VALUE_MAX_LENGTH, E_VALUE_CAPACITY };

constexpr ExiTypeDef OptionsRow(ExiTypeKind kind, uint16_t particle, ExiRepr repr, ExiTypeId self) {
  ExiTypeDef t{};
  t.kind = kind;
  t.content = kind == EXI_KIND_SIMPLE ? self : EXI_TYPE_NONE;
  t.repr = repr;
  t.attr_first = EXI_NO_ROWS;
  t.particle = particle;
  return t;
}

const ExiSchema& OptionsSchema() {
  static ExiTypeDef types[O_TYPES];
  auto complex = [](uint16_t particle) { return OptionsRow(EXI_KIND_ELEMENT_ONLY, particle, EXI_REPR_NONE, EXI_TYPE_NONE); };
  types[O_HEADER] = complex(0);
  types[O_LESSCOMMON] = complex(4);
  types[O_UNCOMMON] = complex(8);
  types[O_ALIGNMENT] = complex(15);
  types[O_EMPTY] = OptionsRow(EXI_KIND_EMPTY, EXI_NO_PARTICLE, EXI_REPR_NONE, EXI_TYPE_NONE);
  // xsd:unsignedInt here carries no named sub-types (the hand machine's CH takes 0 bits).
  types[O_UINT] = OptionsRow(EXI_KIND_SIMPLE, EXI_NO_PARTICLE, EXI_REPR_UINT, static_cast<ExiTypeId>(O_UINT));
  types[O_DTRM] = complex(18);
  types[O_PRESERVE] = complex(21);
  types[O_BLOCK_SIZE] = OptionsRow(EXI_KIND_SIMPLE, EXI_NO_PARTICLE, EXI_REPR_UINT, static_cast<ExiTypeId>(O_BLOCK_SIZE));
  types[O_COMMON] = complex(27);
  types[O_SCHEMA_ID] = OptionsRow(EXI_KIND_SIMPLE, EXI_NO_PARTICLE, EXI_REPR_STRING, static_cast<ExiTypeId>(O_SCHEMA_ID));
  types[O_SCHEMA_ID].nillable = true;
  auto t = [](OptionsType x) { return static_cast<ExiTypeId>(x); };
  static const ExiElementDecl elements[] = {
      {"alignment", t(O_ALIGNMENT), false},   {"blockSize", t(O_BLOCK_SIZE), false},
      {"byte", t(O_EMPTY), false},            {"comments", t(O_EMPTY), false},
      {"common", t(O_COMMON), false},         {"compression", t(O_EMPTY), false},
      {"datatypeRepresentationMap", t(O_DTRM), false},
      {"dtd", t(O_EMPTY), false},             {"fragment", t(O_EMPTY), false},
      {"header", t(O_HEADER), true},          {"lesscommon", t(O_LESSCOMMON), false},
      {"lexicalValues", t(O_EMPTY), false},   {"pis", t(O_EMPTY), false},
      {"pre-compress", t(O_EMPTY), false},    {"prefixes", t(O_EMPTY), false},
      {"preserve", t(O_PRESERVE), false},     {"schemaId", t(O_SCHEMA_ID), false},
      {"selfContained", t(O_EMPTY), false},   {"strict", t(O_EMPTY), false},
      {"uncommon", t(O_UNCOMMON), false},     {"valueMaxLength", t(O_UINT), false},
      {"valuePartitionCapacity", t(O_UINT), false},
  };
  auto el = [](OptionsElement e, uint8_t min, uint8_t max) {
    return ExiParticle{EXI_PARTICLE_ELEMENT, min, max, static_cast<ExiElementId>(e), 0, 0};
  };
  auto group = [](ExiParticleKind k, uint16_t first, uint8_t count) {
    return ExiParticle{k, 1, 1, EXI_EL_NONE, first, count};
  };
  auto any = [](uint8_t min, uint8_t max) { return ExiParticle{EXI_PARTICLE_ANY, min, max, EXI_EL_NONE, 0, 0}; };
  static const ExiParticle particles[] = {
      group(EXI_PARTICLE_SEQUENCE, 1, 3),  // 0 header
      el(E_LESSCOMMON, 0, 1), el(E_COMMON, 0, 1), el(E_STRICT, 0, 1),
      group(EXI_PARTICLE_SEQUENCE, 5, 3),  // 4 lesscommon
      el(E_UNCOMMON, 0, 1), el(E_PRESERVE, 0, 1), el(E_BLOCK_SIZE, 0, 1),
      group(EXI_PARTICLE_SEQUENCE, 9, 6),  // 8 uncommon
      any(0, EXI_UNBOUNDED), el(E_ALIGNMENT, 0, 1), el(E_SELF_CONTAINED, 0, 1), el(E_VALUE_MAX_LENGTH, 0, 1),
      el(E_VALUE_CAPACITY, 0, 1), el(E_DTRM, 0, EXI_UNBOUNDED),
      group(EXI_PARTICLE_CHOICE, 16, 2),  // 15 alignment
      el(E_BYTE, 1, 1), el(E_PRE_COMPRESS, 1, 1),
      group(EXI_PARTICLE_SEQUENCE, 19, 2),  // 18 datatypeRepresentationMap
      any(1, 1), any(1, 1),
      group(EXI_PARTICLE_SEQUENCE, 22, 5),  // 21 preserve
      el(E_DTD, 0, 1), el(E_PREFIXES, 0, 1), el(E_LEXICAL, 0, 1), el(E_COMMENTS, 0, 1), el(E_PIS, 0, 1),
      group(EXI_PARTICLE_SEQUENCE, 28, 3),  // 27 common
      el(E_COMPRESSION, 0, 1), el(E_FRAGMENT, 0, 1), el(E_SCHEMA_ID, 0, 1),
  };
  static const ExiSchema schema = {
      types,     O_TYPES, elements, sizeof(elements) / sizeof(elements[0]), nullptr, 0, particles,
      sizeof(particles) / sizeof(particles[0]), nullptr, 0, nullptr, 0, EXI_OPTIONS_NAMESPACE,
  };
  return schema;
}

// The state reached from `from` by SE(element).
uint16_t After(const ExiGrammar& g, uint16_t from, uint16_t element) {
  const ExiGrammarState& s = g.states[from];
  for (uint32_t k = 0; k < s.count; k++) {
    const ExiProduction& p = g.productions[s.first + k];
    if (p.kind == EXI_EV_SE && p.what == element) return p.next;
  }
  return EXI_NO_STATE;
}

TEST(ExiGrammar, TheOptionsSchemaGivesTheHandCodedOptionsMachine) {
  static ExiGrammar g;
  ASSERT_EQ(exi_GrammarBuild(OptionsSchema(), &g), EXI_OK);
  EXPECT_EQ(exi_DocContentCodes(g), 2u);  // SE(header), SE(*)
  const auto start = [&](OptionsElement e) { return exi_ElementStart(g, e); };
  struct Row {
    const char* what;
    uint16_t state;
    uint32_t codes, second;
  };
  const uint16_t header = start(E_HEADER), common = start(E_COMMON), uncommon = start(E_UNCOMMON);
  const Row rows[] = {
      {"header p=0", header, 4, 0},
      {"header p=2 (after common)", After(g, header, E_COMMON), 2, 0},
      {"header p=3 (after strict)", After(g, header, E_STRICT), 1, 0},
      {"lesscommon p=0", start(E_LESSCOMMON), 4, 0},
      {"uncommon p=0", uncommon, 7, 0},
      {"uncommon after SE(*)", g.productions[g.states[uncommon].first + 5].next, 7, 0},
      {"uncommon after valueMaxLength", After(g, uncommon, E_VALUE_MAX_LENGTH), 3, 0},
      {"uncommon after datatypeRepresentationMap", After(g, uncommon, E_DTRM), 2, 0},
      {"alignment", start(E_ALIGNMENT), 2, 0},
      {"preserve p=0", start(E_PRESERVE), 6, 0},
      {"common p=0", common, 4, 0},
      {"schemaId: CH and AT(xsi:nil) at 1.0", start(E_SCHEMA_ID), 2, 1},
      {"valueMaxLength: CH", start(E_VALUE_MAX_LENGTH), 1, 0},
      {"blockSize: CH", start(E_BLOCK_SIZE), 1, 0},
      {"strict: EE", start(E_STRICT), 1, 0},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.state, EXI_NO_STATE) << r.what;
    EXPECT_EQ(exi_GrammarCodes(g, r.state), r.codes) << r.what;
    EXPECT_EQ(exi_GrammarSecondCount(g, r.state), r.second) << r.what;
  }
  // uncommon's codes: the named elements in order, SE(*) after them, then EE.
  const ExiGrammarState& u = g.states[uncommon];
  const uint16_t named[] = {E_ALIGNMENT, E_SELF_CONTAINED, E_VALUE_MAX_LENGTH, E_VALUE_CAPACITY, E_DTRM};
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(g.productions[u.first + k].what, named[k]) << k;
  EXPECT_EQ(g.productions[u.first + 5].kind, EXI_EV_SE_ANY);
  EXPECT_EQ(g.productions[u.first + 6].kind, EXI_EV_EE);
  EXPECT_EQ(g.productions[g.states[start(E_ALIGNMENT)].first].what, E_BYTE);

  // The radio's header through the serializer over this grammar: the same bits.
  uint8_t want[8] = {}, got[8] = {};
  ExiBitWriter w{};
  exi_WriterInit(&w, want, sizeof(want));
  ASSERT_EQ(exi_WriteHeader(&w), EXI_OK);
  ExiSerializer s{};
  exi_WriterInit(&s.w, got, sizeof(got));
  ASSERT_EQ(exi_WriteBits(&s.w, 0xA0, 8), EXI_OK);  // 10 1 0 0000
  ASSERT_EQ(exi_SerializerBody(&s, g, EXI_NAMES_OPTIONS), EXI_OK);
  ExiValueClass cls = EXI_CLASS_NONE;
  ExiValue id{};
  id.cls = EXI_CLASS_STRING;
  id.text = "";
  id.bytes = 1;  // one character, code point 0
  ASSERT_EQ(exi_SerStartDocument(&s), EXI_OK);
  ASSERT_EQ(exi_SerStartElement(&s, EXI_OPTIONS_NAMESPACE, "header", &cls), EXI_OK);
  ASSERT_EQ(exi_SerStartElement(&s, EXI_OPTIONS_NAMESPACE, "common", &cls), EXI_OK);
  ASSERT_EQ(exi_SerStartElement(&s, EXI_OPTIONS_NAMESPACE, "schemaId", &cls), EXI_OK);
  EXPECT_EQ(cls, EXI_CLASS_STRING);
  ASSERT_EQ(exi_SerValue(&s, id), EXI_OK);
  ASSERT_EQ(exi_SerEndElement(&s), EXI_OK);
  ASSERT_EQ(exi_SerEndElement(&s), EXI_OK);
  ASSERT_EQ(exi_SerStartElement(&s, EXI_OPTIONS_NAMESPACE, "strict", &cls), EXI_OK);
  ASSERT_EQ(exi_SerEndElement(&s), EXI_OK);
  ASSERT_EQ(exi_SerEndElement(&s), EXI_OK);
  ASSERT_EQ(exi_SerEndDocument(&s), EXI_OK);
  EXPECT_EQ(s.w.bit, w.bit);
  EXPECT_EQ(exi_SerializerClose(&s), exi_WriterBytes(&w));
  EXPECT_EQ(exi_test::Hex(got, sizeof(got)), exi_test::Hex(want, sizeof(want)));
}

}  // namespace
