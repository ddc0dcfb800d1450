// Schema-informed EXI grammars (see exi_grammar.h).
#include "location/protocol/exi/exi_grammar.h"

#include <cstring>

#include "location/protocol/exi/exi_bits.h"

namespace {

constexpr uint32_t kMaxRows = 512;  // particle rows of one schema
constexpr uint32_t kMaxList = 64;   // productions of one state

// The schema order of each production row while a state is emitted (the
// build runs once, at start-up).
uint16_t g_order[EXI_GRAMMAR_MAX_PRODUCTIONS];

// The productions of one state while it is being built.
struct List {
  ExiProduction items[kMaxList];
  uint16_t order[kMaxList];  // SE: the particle's place in schema order (depth first)
  uint32_t count;
  bool overflow;
  bool ambiguous;
};

void Add(List* l, ExiEventKind kind, uint16_t what, uint16_t next, uint16_t order = 0) {
  for (uint32_t k = 0; k < l->count; k++) {
    const ExiProduction& p = l->items[k];
    if (p.kind != kind || p.what != what) continue;
    if (p.next != next) l->ambiguous = true;  // one event, two targets
    return;
  }
  if (l->count >= kMaxList) {
    l->overflow = true;
    return;
  }
  l->order[l->count] = order;
  l->items[l->count++] = {kind, what, next};
}

// Walks one type's particle tree.
struct Tree {
  const ExiSchema* s;
  uint16_t parent[kMaxRows];
  uint16_t state_of[kMaxRows];  // the state after an element or wildcard term
  uint16_t order_of[kMaxRows];  // an element or wildcard term's place, depth first
  uint16_t positions[kMaxRows];
  uint32_t position_count;
  bool bad;
};

void Collect(Tree* t, uint16_t row, uint16_t parent) {
  if (row >= kMaxRows || row >= t->s->particle_count) {
    t->bad = true;
    return;
  }
  t->parent[row] = parent;
  const ExiParticle& p = t->s->particles[row];
  if (p.kind == EXI_PARTICLE_ELEMENT || p.kind == EXI_PARTICLE_ANY) {
    t->order_of[row] = static_cast<uint16_t>(t->position_count);
    t->positions[t->position_count++] = row;
    return;
  }
  for (uint16_t k = 0; k < p.count; k++) Collect(t, static_cast<uint16_t>(p.first + k), row);
}

// Appends the terms that may start a particle; true when it may be empty.
bool First(Tree* t, uint16_t row, List* l) {
  const ExiParticle& p = t->s->particles[row];
  switch (p.kind) {
    case EXI_PARTICLE_ELEMENT:
      Add(l, EXI_EV_SE, p.element, t->state_of[row], t->order_of[row]);
      return p.min == 0;
    case EXI_PARTICLE_ANY:
      Add(l, EXI_EV_SE_ANY, 0, t->state_of[row], t->order_of[row]);
      return p.min == 0;
    case EXI_PARTICLE_SEQUENCE: {
      bool empty = true;
      for (uint16_t k = 0; k < p.count && empty; k++) empty = First(t, static_cast<uint16_t>(p.first + k), l);
      return empty || p.min == 0;
    }
    case EXI_PARTICLE_CHOICE:
    default: {
      bool empty = false;
      for (uint16_t k = 0; k < p.count; k++) empty = First(t, static_cast<uint16_t>(p.first + k), l) || empty;
      return empty || p.min == 0;
    }
  }
}

// Appends what may follow a term, in grammar order: a repetition's loop,
// then the rest of the enclosing sequence, then what follows the group; EE
// where the content may end.
void Follow(Tree* t, uint16_t row, List* l) {
  for (uint16_t n = row;;) {
    const ExiParticle& p = t->s->particles[n];
    if (p.max > 1) (void)First(t, n, l);
    const uint16_t up = t->parent[n];
    if (up == EXI_NO_PARTICLE) {
      Add(l, EXI_EV_EE, 0, 0);
      return;
    }
    const ExiParticle& group = t->s->particles[up];
    if (group.kind == EXI_PARTICLE_SEQUENCE) {
      for (uint16_t k = static_cast<uint16_t>(n - group.first + 1); k < group.count; k++)
        if (!First(t, static_cast<uint16_t>(group.first + k), l)) return;
    }
    n = up;
  }
}

ExiResult NewState(ExiGrammar* g, ExiTypeId type, uint16_t* out) {
  if (g->state_count >= EXI_GRAMMAR_MAX_STATES) return EXI_TABLE_FULL;
  *out = g->state_count++;
  g->states[*out] = {0, 0, 0, type, 0, *out};
  return EXI_OK;
}

ExiResult Emit(ExiGrammar* g, uint16_t state, const List& l) {
  if (l.overflow) return EXI_TABLE_FULL;
  if (l.ambiguous) return EXI_UNEXPECTED;
  if (g->production_count + l.count > EXI_GRAMMAR_MAX_PRODUCTIONS) return EXI_TABLE_FULL;
  // Event code order: AT (in attribute order), SE(qname) and SE(*) each in
  // schema order (the particles' depth-first order, not the order the
  // follow sets were gathered in: after trg-condition, the loop's
  // trg-condition comes before the implementation-specific trigger
  // data), then EE, then CH.
  static constexpr ExiEventKind kOrder[] = {EXI_EV_AT, EXI_EV_SE, EXI_EV_SE_ANY, EXI_EV_EE, EXI_EV_CH};
  ExiGrammarState& st = g->states[state];
  st.first = g->production_count;
  st.count = static_cast<uint8_t>(l.count);
  for (const ExiEventKind kind : kOrder) {
    const uint16_t from = g->production_count;
    for (uint32_t k = 0; k < l.count; k++) {
      if (l.items[k].kind != kind) continue;
      // Insertion by schema order (stable; AT, EE and CH keep theirs, all 0).
      uint16_t at = g->production_count++;
      while (at > from && l.order[k] < g_order[at - 1]) {
        g->productions[at] = g->productions[at - 1];
        g_order[at] = g_order[at - 1];
        at--;
      }
      g->productions[at] = l.items[k];
      g_order[at] = l.order[k];
    }
  }
  for (uint32_t k = 0; k < l.count; k++)
    if (l.items[k].kind == EXI_EV_EE) st.flags |= EXI_STATE_HAS_EE;
  return EXI_OK;
}

ExiResult BuildType(ExiGrammar* g, Tree* tree, ExiTypeId id) {
  const ExiSchema& s = *g->schema;
  const ExiTypeDef& t = s.types[id];
  const uint32_t attrs = t.attr_first == EXI_NO_ROWS ? 0 : t.attr_count;
  // States: the attributes' (state 0 is the first), the content's start, then
  // the state after CH or one per particle position.
  uint16_t attr_state[32];
  if (attrs > 32) return EXI_TABLE_FULL;
  for (uint32_t k = 0; k < attrs; k++) EXI_TRY(NewState(g, id, &attr_state[k]));
  uint16_t content = 0;
  EXI_TRY(NewState(g, id, &content));
  List c{};
  if (t.kind == EXI_KIND_SIMPLE || t.kind == EXI_KIND_SIMPLE_CONTENT) {
    uint16_t after = 0;
    EXI_TRY(NewState(g, id, &after));
    List ee{};
    Add(&ee, EXI_EV_EE, 0, 0);
    EXI_TRY(Emit(g, after, ee));
    Add(&c, EXI_EV_CH, 0, after);
  } else if (t.kind == EXI_KIND_EMPTY || t.particle == EXI_NO_PARTICLE) {
    Add(&c, EXI_EV_EE, 0, 0);
  } else {
    tree->s = &s;
    tree->position_count = 0;
    tree->bad = false;
    Collect(tree, t.particle, EXI_NO_PARTICLE);
    if (tree->bad) return EXI_TABLE_FULL;
    for (uint32_t k = 0; k < tree->position_count; k++) EXI_TRY(NewState(g, id, &tree->state_of[tree->positions[k]]));
    if (First(tree, t.particle, &c)) Add(&c, EXI_EV_EE, 0, 0);
    for (uint32_t k = 0; k < tree->position_count; k++) {
      List f{};
      Follow(tree, tree->positions[k], &f);
      EXI_TRY(Emit(g, tree->state_of[tree->positions[k]], f));
    }
  }
  EXI_TRY(Emit(g, content, c));
  // content2: the content state's productions again, reached by the
  // non-strict SE(*) and CH [untyped] of the head states.
  uint16_t content2 = 0;
  EXI_TRY(NewState(g, id, &content2));
  EXI_TRY(Emit(g, content2, c));
  g->states[content].flags |= EXI_STATE_HEAD;
  g->states[content].content2 = content2;
  // Attribute states from the last: AT(a_k), then while a_k is optional what
  // the next state allows.
  List next = c;
  for (uint32_t k = attrs; k-- > 0;) {
    const ExiAttributeUse& a = s.attributes[t.attr_first + k];
    List here{};
    Add(&here, EXI_EV_AT, static_cast<uint16_t>(t.attr_first + k), k + 1 < attrs ? attr_state[k + 1] : content);
    if (!a.required)
      for (uint32_t j = 0; j < next.count; j++) Add(&here, next.items[j].kind, next.items[j].what, next.items[j].next);
    EXI_TRY(Emit(g, attr_state[k], here));
    g->states[attr_state[k]].flags |= EXI_STATE_HEAD;
    g->states[attr_state[k]].content2 = content2;
    next = here;
  }
  const uint16_t start = attrs > 0 ? attr_state[0] : content;
  g->type_start[id] = start;
  g->states[start].flags |= EXI_STATE_START;
  uint8_t xsi = 0;
  if (t.is_union || t.has_named_subtypes) xsi |= EXI_XSI_TYPE;
  if (t.nillable) xsi |= EXI_XSI_NIL;
  g->states[start].xsi = xsi;
  return EXI_OK;
}

int CompareQName(const ExiSchema& s, uint16_t a, uint16_t b) {
  // All declarations of one schema share its target namespace: the local
  // name decides.
  return std::strcmp(s.elements[a].name, s.elements[b].name);
}

}  // namespace

ExiResult exi_GrammarBuild(const ExiSchema& schema, ExiGrammar* g) {
  std::memset(g, 0, sizeof(*g));
  g->schema = &schema;
  if (schema.type_count > EXI_TYPE_COUNT) return EXI_TABLE_FULL;
  static Tree tree;  // scratch of the build (start-up only)
  for (uint32_t k = 0; k < schema.type_count; k++) EXI_TRY(BuildType(g, &tree, static_cast<ExiTypeId>(k)));
  EXI_TRY(NewState(g, EXI_TYPE_NONE, &g->nil_state));
  List ee{};
  Add(&ee, EXI_EV_EE, 0, 0);
  EXI_TRY(Emit(g, g->nil_state, ee));
  for (uint32_t k = 0; k < schema.element_count; k++) {
    if (!schema.elements[k].global) continue;
    if (g->global_count >= EXI_GRAMMAR_MAX_GLOBALS) return EXI_TABLE_FULL;
    uint32_t at = g->global_count++;
    while (at > 0 && CompareQName(schema, g->globals[at - 1], static_cast<uint16_t>(k)) > 0) {
      g->globals[at] = g->globals[at - 1];
      at--;
    }
    g->globals[at] = static_cast<uint16_t>(k);
  }
  return EXI_OK;
}

const ExiGrammar& exi_LocationGrammar() {
  static ExiGrammar grammar;
  static const bool built = exi_GrammarBuild(exi_Schema(), &grammar) == EXI_OK;
  (void)built;
  return grammar;
}

uint32_t exi_GrammarCodes(const ExiGrammar& g, uint16_t state) {
  const ExiGrammarState& s = g.states[state];
  return s.count + (s.xsi != 0 ? 1u : 0u);
}

uint32_t exi_GrammarWidth(const ExiGrammar& g, uint16_t state) { return exi_BitsFor(exi_GrammarCodes(g, state)); }

uint32_t exi_GrammarSecondCount(const ExiGrammar& g, uint16_t state) {
  const uint8_t x = g.states[state].xsi;
  return ((x & EXI_XSI_TYPE) != 0 ? 1u : 0u) + ((x & EXI_XSI_NIL) != 0 ? 1u : 0u);
}

uint32_t exi_GrammarAttributeCount(const ExiGrammar& g, uint16_t state) {
  const ExiGrammarState& s = g.states[state];
  uint32_t n = 0;
  while (n < s.count && g.productions[s.first + n].kind == EXI_EV_AT) n++;
  return n;
}

uint32_t exi_GrammarUndeclared(const ExiGrammar& g, uint16_t state, ExiUndeclared* out) {
  const ExiGrammarState& s = g.states[state];
  uint32_t n = 0;
  if ((s.flags & EXI_STATE_HAS_EE) == 0) out[n++] = EXI_UD_EE;
  if ((s.flags & EXI_STATE_HEAD) != 0) {
    if ((s.flags & EXI_STATE_START) != 0) {
      out[n++] = EXI_UD_XSI_TYPE;
      out[n++] = EXI_UD_XSI_NIL;
    }
    out[n++] = EXI_UD_AT_ANY;
    out[n++] = EXI_UD_AT_UNTYPED;
  }
  out[n++] = EXI_UD_SE_ANY;
  out[n++] = EXI_UD_CH_UNTYPED;
  return n;
}

uint16_t exi_ElementStart(const ExiGrammar& g, uint16_t element) {
  if (g.schema == nullptr || element >= g.schema->element_count) return EXI_NO_STATE;
  return g.type_start[g.schema->elements[element].type];
}
