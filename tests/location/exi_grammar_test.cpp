// The grammar builder over the location schema: the event code counts and
// widths at the first state of the message and sub-element types, worked
// out by hand from the element and type grammar rules, and DocContent.
#include "location/protocol/exi/exi_grammar.h"

#include <gtest/gtest.h>

#include <cstring>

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
      // Built-in and bounded simple types: CH only.
      {"request-id", 1, 0, 0},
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

TEST(ExiGrammar, ARepetitionLoopsBeforeWhatFollowsIt) {
  // After trg-condition: impl-spec-tdata, trg-condition again, interval,
  // trg-distance, EE (grammar order).
  const ExiGrammar& g = exi_LocationGrammar();
  const ExiGrammarState& s0 = g.states[Start("periodic-trigger")];
  uint16_t after = EXI_NO_STATE;
  for (uint32_t k = 0; k < s0.count; k++) {
    const ExiProduction& p = g.productions[s0.first + k];
    if (p.kind == EXI_EV_SE && p.what == EXI_EL_TRG_CONDITION) after = p.next;
  }
  ASSERT_NE(after, EXI_NO_STATE);
  const ExiGrammarState& s = g.states[after];
  const uint16_t want[] = {EXI_EL_IMPL_SPEC_TDATA, EXI_EL_TRG_CONDITION, EXI_EL_INTERVAL, EXI_EL_TRG_DISTANCE};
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

}  // namespace
