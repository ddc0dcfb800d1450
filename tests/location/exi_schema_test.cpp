// The built-in location schema's tables against the message definitions,
// written here apart from the firmware's tables: each global element's type,
// each content model, the attribute uses, the simple types' representation,
// ranges and widths, the enumerations' order, the grammar flags' defaults and
// the 147 no-namespace names. The same check run over a copy with one row
// spoiled shows that it can fail.
#include "location/protocol/exi/exi_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::string TypeName(const ExiSchema& s, ExiTypeId t) {
  if (t >= s.type_count) return "?";
  return s.types[t].name != nullptr ? s.types[t].name : "(anonymous)";
}

const ExiTypeDef* TypeNamed(const ExiSchema& s, const std::string& name) {
  for (uint32_t k = 0; k < s.type_count; k++)
    if (s.types[k].name != nullptr && name == s.types[k].name) return &s.types[k];
  return nullptr;
}

const ExiElementDecl* ElementNamed(const ExiSchema& s, const std::string& name) {
  const ExiElementId id = exi_SchemaFindElement(s, name.c_str());
  return id == EXI_EL_NONE ? nullptr : &s.elements[id];
}

std::string Occurs(const ExiParticle& p) {
  if (p.min == 0 && p.max == 1) return "?";
  if (p.min == 0 && p.max == EXI_UNBOUNDED) return "*";
  if (p.min == 1 && p.max == EXI_UNBOUNDED) return "+";
  if (p.min == 1 && p.max == 1) return "";
  return "{" + std::to_string(p.min) + "," + std::to_string(p.max) + "}";
}

// A content model as text: "a?, (b | c)*"; the root sequence without parentheses.
std::string Model(const ExiSchema& s, uint16_t row, bool root = true, int depth = 0) {
  if (row >= s.particle_count || depth > 8) return "!";
  const ExiParticle& p = s.particles[row];
  if (p.kind == EXI_PARTICLE_ELEMENT)
    return (p.element < s.element_count ? s.elements[p.element].name : "!") + Occurs(p);
  std::string inner;
  for (uint16_t k = 0; k < p.count; k++) {
    if (k != 0) inner += p.kind == EXI_PARTICLE_SEQUENCE ? ", " : " | ";
    inner += Model(s, static_cast<uint16_t>(p.first + k), false, depth + 1);
  }
  if (root && p.kind == EXI_PARTICLE_SEQUENCE && p.min == 1 && p.max == 1) return inner;
  return "(" + inner + ")" + Occurs(p);
}

std::string Attributes(const ExiSchema& s, const ExiTypeDef& t) {
  if (t.attr_first == EXI_NO_ROWS) return "";
  std::string out;
  for (uint32_t k = 0; k < t.attr_count; k++) {
    const ExiAttributeUse& a = s.attributes[t.attr_first + k];
    out += std::string(k != 0 ? " " : "") + a.name + (a.required ? "" : "?") + ":" + TypeName(s, a.type);
  }
  return out;
}

std::vector<std::string> EnumOf(const ExiSchema& s, const ExiTypeDef& t) {
  std::vector<std::string> out;
  for (uint32_t k = 0; k < t.enum_count; k++) out.emplace_back(s.enum_values[t.enum_first + k]);
  return out;
}

std::vector<std::string> SchemaDifferences(const ExiSchema& s) {
  std::vector<std::string> diff;
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok) diff.push_back(what);
  };
  const std::string head = "request-id?, unit-id?, application?, suaddr?";
  const std::string report = head + ", (info-data | operation-error)";
  const struct {
    const char* element;
    const char* type;
    std::string model;
  } messages[] = {
      {"Immediate-Location-Request", "ImmediateLocationRequest", head + ", query-info?"},
      {"Immediate-Location-Report", "ImmediateLocationReport", report},
      {"Triggered-Location-Request", "TriggeredLocationRequest",
       head + ", query-info?, (periodic-trigger | oneshot-trigger), recipient-addr?"},
      {"Triggered-Location-Answer", "TriggeredLocationAnswer", head + ", result"},
      {"Triggered-Location-Report", "TriggeredLocationReport", report},
      {"Triggered-Location-Stop-Request", "TriggeredLocationStopRequest", "request-id?, application?"},
      {"Triggered-Location-Stop-Answer", "TriggeredLocationStopAnswer", "request-id?, application?, result"},
      {"Unsolicited-Location-Report", "UnsolicitedLocationReport", report},
      {"Location-Protocol-Request", "LocationProtocolRequest", head + ", request-protocol-version"},
      {"Location-Protocol-Report", "LocationProtocolReport", head + ", (protocol-version | result)"},
  };
  uint32_t globals = 0;
  for (uint32_t k = 0; k < s.element_count; k++) globals += s.elements[k].global ? 1 : 0;
  expect(globals == 10, "global element count " + std::to_string(globals));
  for (const auto& m : messages) {
    const ExiElementDecl* e = ElementNamed(s, m.element);
    if (e == nullptr || !e->global) {
      diff.push_back(std::string(m.element) + ": not a global element");
      continue;
    }
    expect(TypeName(s, e->type) == m.type, std::string(m.element) + ": type " + TypeName(s, e->type));
    const std::string model = Model(s, s.types[e->type].particle);
    expect(model == m.model, std::string(m.type) + ": content " + model);
  }

  std::string query;
  for (const char* n : {"request-prio", "ret-info", "request-max-resp-time", "require-max-resp-time",
                        "request-max-info-age", "require-max-info-age", "request-hor-acc", "require-hor-acc"})
    query += std::string(query.empty() ? "" : ", ") + n + "?";
  for (const char* x : {"altitude", "speed-hor", "direction-hor", "heading-hor", "speed-vrt"}) {
    query += std::string(", (request-") + x + " | request-" + x + "-acc)?";
    query += std::string(", (require-") + x + " | require-" + x + "-acc)?";
  }
  query += ", request-impl-spec-data*, require-impl-spec-data*, request-lev-conf?, require-lev-conf?";
  const struct {
    const char* type;
    std::string model;
  } models[] = {
      {"queryInfo", query},
      {"periodicTrigger", "start-time?, stop-time?, (trg-condition, impl-spec-tdata?)*, interval?, trg-distance?"},
      {"oneshotTrigger", "(start-time | (trg-condition, impl-spec-tdata?)+)?"},
      {"infoData",
       "info-time?, shape?, (speed-hor, speed-hor-acc?)?, direction-hor?, direction-hor-acc?, heading-hor?, "
       "heading-hor-acc?, speed-vrt?, speed-vrt-acc?, impl-spec-data*, lev-conf?"},
      {"Shape", "(point-2d | point-3d | circle-2d | circle-3d | ellipse-2d | ellipse-3d | impl-spec-shape)"},
      {"point2d", "lat, long"},
      {"point3d", "lat, long, altitude, altitude-acc?"},
      {"circle2d", "lat, long, radius"},
      {"circle3d", "lat, long, radius, altitude, altitude-acc?"},
      {"ellipse2d", "lat, long, angle, semi-major, semi-minor"},
      {"ellipse3d", "lat, long, angle, semi-major, semi-minor, altitude, altitude-acc?"},
      {"operationError", "result, current-time?"},
  };
  for (const auto& m : models) {
    const ExiTypeDef* t = TypeNamed(s, m.type);
    if (t == nullptr || t->kind != EXI_KIND_ELEMENT_ONLY) {
      diff.push_back(std::string(m.type) + ": not an element-only type");
      continue;
    }
    const std::string model = Model(s, t->particle);
    expect(model == m.model, std::string(m.type) + ": content " + model);
  }

  // Element types (each local name has one type throughout).
  std::vector<std::pair<std::string, std::string>> typed = {
      {"request-id", "hexBinary"},
      {"unit-id", "unsignedInt"},
      {"application", "Application"},
      {"suaddr", "Suaddr"},
      {"result", "implSpecResult"},
      {"request-protocol-version", "protocolVersion"},
      {"protocol-version", "protocolVersion"},
      {"query-info", "queryInfo"},
      {"request-prio", "requestPrio"},
      {"ret-info", "retInfo"},
      {"periodic-trigger", "periodicTrigger"},
      {"oneshot-trigger", "oneshotTrigger"},
      {"recipient-addr", "recipientAddr"},
      {"start-time", "dateTime"},
      {"stop-time", "dateTime"},
      {"info-time", "dateTime"},
      {"current-time", "dateTime"},
      {"trg-condition", "unsignedInt"},
      {"interval", "uIntOrFloat"},
      {"trg-distance", "uIntOrFloat"},
      {"info-data", "infoData"},
      {"operation-error", "operationError"},
      {"shape", "Shape"},
      {"point-2d", "point2d"},
      {"point-3d", "point3d"},
      {"circle-2d", "circle2d"},
      {"circle-3d", "circle3d"},
      {"ellipse-2d", "ellipse2d"},
      {"ellipse-3d", "ellipse3d"},
      {"lat", "latitude"},
      {"long", "longitude"},
      {"altitude", "intOrFloat"},
      {"speed-vrt", "intOrFloat"},
      {"angle", "lrrpAngle"},
      {"direction-hor", "lrrpAngle"},
      {"direction-hor-acc", "lrrpAngle"},
      {"heading-hor", "lrrpAngle"},
      {"heading-hor-acc", "lrrpAngle"},
      {"lev-conf", "levConf"},
      {"request-lev-conf", "levConf"},
      {"require-lev-conf", "levConf"},
      {"impl-spec-data", "implSpecData"},
      {"impl-spec-tdata", "implSpecData"},
      {"impl-spec-shape", "implSpecData"},
      {"request-impl-spec-data", "implSpecData"},
      {"require-impl-spec-data", "implSpecData"},
  };
  for (const char* n :
       {"request-max-resp-time", "require-max-resp-time", "request-max-info-age", "require-max-info-age",
        "request-hor-acc", "require-hor-acc", "request-altitude-acc", "require-altitude-acc", "request-speed-hor-acc",
        "require-speed-hor-acc", "request-speed-vrt-acc", "require-speed-vrt-acc", "speed-hor", "speed-hor-acc",
        "speed-vrt-acc", "altitude-acc", "radius", "semi-major", "semi-minor"})
    typed.emplace_back(n, "uIntOrFloat");
  for (const char* n :
       {"request-direction-hor-acc", "require-direction-hor-acc", "request-heading-hor-acc", "require-heading-hor-acc"})
    typed.emplace_back(n, "lrrpAngle");
  const struct {
    const char* element;
    const char* type;
  } flags[] = {
      {"request-altitude", "requestAltitude"},          {"require-altitude", "requireAltitude"},
      {"request-speed-hor", "requestSpeedHor"},         {"require-speed-hor", "requireSpeedHor"},
      {"request-direction-hor", "requestDirectionHor"}, {"require-direction-hor", "requireDirectionHor"},
      {"request-heading-hor", "requestHeadingHor"},     {"require-heading-hor", "requireHeadingHor"},
      {"request-speed-vrt", "requestSpeedVrt"},         {"require-speed-vrt", "requireSpeedVrt"},
  };
  for (const auto& f : flags) {
    typed.emplace_back(f.element, f.type);
    const ExiTypeDef* t = TypeNamed(s, f.type);
    expect(t != nullptr && t->kind == EXI_KIND_EMPTY && t->attr_first == EXI_NO_ROWS,
           std::string(f.type) + ": not an empty type");
  }
  expect(typed.size() + 10 == 89, "expected element list is not the whole schema");
  expect(s.element_count == 89, "element declarations " + std::to_string(s.element_count));
  for (const auto& [element, type] : typed) {
    const ExiElementDecl* e = ElementNamed(s, element);
    expect(e != nullptr && !e->global && TypeName(s, e->type) == type,
           element + ": type " + (e != nullptr ? TypeName(s, e->type) : "(missing)"));
  }

  // Attribute uses, and the texts of the types with simple content.
  const struct {
    const char* type;
    const char* attributes;
    const char* text;
  } attributed[] = {
      {"Application", "application-id?:hexBinary", "hexBinary"},
      {"Suaddr", "suaddr-type:(anonymous)", "hexBinary"},
      {"implSpecResult", "result-code:unsignedInt", "hexBinary"},
      {"implSpecData", "impl-spec-tag?:unsignedInt", "hexBinary"},
      {"requestPrio", "request-prio-type?:(anonymous)", nullptr},
      {"retInfo", "ret-info-accuracy?:yesOrNo ret-info-no-req-id?:yesOrNo ret-info-time?:yesOrNo", nullptr},
  };
  for (const auto& a : attributed) {
    const ExiTypeDef* t = TypeNamed(s, a.type);
    if (t == nullptr) {
      diff.push_back(std::string(a.type) + ": missing");
      continue;
    }
    expect(Attributes(s, *t) == a.attributes, std::string(a.type) + ": attributes " + Attributes(s, *t));
    if (a.text != nullptr)
      expect(t->kind == EXI_KIND_SIMPLE_CONTENT && TypeName(s, t->content) == a.text, std::string(a.type) + ": text");
    else
      expect(t->kind == EXI_KIND_EMPTY, std::string(a.type) + ": not empty");
  }

  // Enumerations in their order.
  const struct {
    const char* attribute;
    std::vector<std::string> values;
  } enums[] = {
      {"suaddr-type", {"APCO", "PLMN", "IPV4", "IPV6", "USER-SPECIFIED", "TETRA", "LTD"}},
      {"request-prio-type", {"NORMAL", "HIGH"}},
      {"ret-info-time", {"YES", "NO"}},
  };
  for (const auto& e : enums) {
    const ExiAttributeUse* use = nullptr;
    for (uint32_t k = 0; k < s.attribute_count; k++)
      if (e.attribute == std::string(s.attributes[k].name)) use = &s.attributes[k];
    if (use == nullptr || use->type >= s.type_count) {
      diff.push_back(std::string(e.attribute) + ": missing");
      continue;
    }
    const ExiTypeDef& t = s.types[use->type];
    expect(t.repr == EXI_REPR_ENUM && EnumOf(s, t) == e.values, std::string(e.attribute) + ": enumeration order");
  }

  // Simple types: representation, bounds and n-bit width.
  const struct {
    const char* type;
    ExiRepr repr;
    bool bounded;
    int64_t min, max;
    uint32_t width;
  } simple[] = {
      {"latitude", EXI_REPR_DECIMAL, true, -90, 90, 0},   {"longitude", EXI_REPR_DECIMAL, true, -180, 180, 0},
      {"levConf", EXI_REPR_NBIT, true, 0, 100, 7},        {"intAngle", EXI_REPR_NBIT, true, 0, 180, 8},
      {"protocolVersion", EXI_REPR_NBIT, true, 1, 1, 0},  {"floatAngle", EXI_REPR_FLOAT, true, 0, 180, 0},
      {"unsignedFloat", EXI_REPR_FLOAT, false, 0, 0, 0},  {"uIntOrFloat", EXI_REPR_STRING, false, 0, 0, 0},
      {"intOrFloat", EXI_REPR_STRING, false, 0, 0, 0},    {"lrrpAngle", EXI_REPR_STRING, false, 0, 0, 0},
      {"recipientAddr", EXI_REPR_STRING, false, 0, 0, 0}, {"hexBinary", EXI_REPR_BINARY, false, 0, 0, 0},
      {"unsignedInt", EXI_REPR_UINT, false, 0, 0, 0},     {"dateTime", EXI_REPR_DATE_TIME, false, 0, 0, 0},
  };
  for (const auto& st : simple) {
    const ExiTypeDef* t = TypeNamed(s, st.type);
    if (t == nullptr || t->kind != EXI_KIND_SIMPLE) {
      diff.push_back(std::string(st.type) + ": not a simple type");
      continue;
    }
    expect(t->repr == st.repr, std::string(st.type) + ": representation");
    if (st.bounded)
      expect(t->has_min && t->has_max && t->min == st.min && t->max == st.max, std::string(st.type) + ": range");
    expect(exi_SchemaNBitWidth(s, t->content) == st.width, std::string(st.type) + ": n-bit width");
  }

  // Grammar flags: unions are castable; a type has named sub-types when a
  // named type of the schema set derives from it: xsd:unsignedInt
  // (xsd:unsignedShort), and every type a named simple-content type extends
  // (xsd:hexBinary, by Application, Suaddr, implSpecResult, implSpecData).
  // Nothing is nillable or has a restricted character set.
  const std::set<std::string> unions = {"uIntOrFloat", "intOrFloat", "lrrpAngle"};
  for (uint32_t k = 0; k < s.type_count; k++) {
    const ExiTypeDef& t = s.types[k];
    const std::string name = TypeName(s, static_cast<ExiTypeId>(k));
    expect(t.is_union == (unions.count(name) != 0), name + ": is_union");
    bool extended = false;
    for (uint32_t j = 0; j < s.type_count; j++)
      extended = extended || (s.types[j].name != nullptr && s.types[j].kind == EXI_KIND_SIMPLE_CONTENT &&
                              s.types[j].content == k);
    expect(t.has_named_subtypes == (name == "unsignedInt" || extended), name + ": has_named_subtypes");
    expect(!t.nillable, name + ": nillable");
    expect(!t.restricted_charset, name + ": restricted_charset");
  }

  // The 147 names: every element, attribute and named type, sorted by code point.
  std::vector<std::string> names;
  for (const auto& m : messages) names.emplace_back(m.element), names.emplace_back(m.type);
  for (const auto& [element, type] : typed) {
    names.push_back(element);
    if (type != "hexBinary" && type != "unsignedInt" && type != "dateTime") names.push_back(type);
  }
  for (const char* n :
       {"application-id", "suaddr-type", "result-code", "request-prio-type", "ret-info-accuracy", "ret-info-no-req-id",
        "ret-info-time", "impl-spec-tag", "floatAngle", "intAngle", "unsignedFloat", "yesOrNo"})
    names.emplace_back(n);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  expect(names.size() == 147, "expected names " + std::to_string(names.size()));
  const std::vector<std::string> table(s.names, s.names + s.name_count);
  expect(table == names, "the no-namespace names differ");
  return diff;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "\n  " + s;
  return out;
}

TEST(ExiSchemaTables, MatchTheMessageDefinitions) {
  const std::vector<std::string> diff = SchemaDifferences(exi_Schema());
  EXPECT_TRUE(diff.empty()) << Joined(diff);
  EXPECT_EQ(exi_Schema().name_count, 147u);
}

TEST(ExiSchemaTables, OneSpoiledRowInACopyIsFound) {
  const ExiSchema& s = exi_Schema();
  std::vector<const char*> enums(s.enum_values, s.enum_values + s.enum_value_count);
  std::vector<ExiParticle> particles(s.particles, s.particles + s.particle_count);
  std::vector<ExiTypeDef> types(s.types, s.types + s.type_count);
  std::vector<const char*> names(s.names, s.names + s.name_count);
  const struct {
    const char* what;
    void (*spoil)(std::vector<const char*>&, std::vector<ExiParticle>&, std::vector<ExiTypeDef>&,
                  std::vector<const char*>&);
    const char* found;
  } rows[] = {
      {"IPV4 and IPV6 swapped", [](auto& e, auto&, auto&, auto&) { std::swap(e[2], e[3]); },
       "suaddr-type: enumeration order"},
      {"request-id made required", [](auto&, auto& p, auto&, auto&) { p[1].min = 1; },
       "ImmediateLocationRequest: content"},
      {"levConf to 0..127", [](auto&, auto&, auto& t, auto&) { t[EXI_TYPE_LEV_CONF].max = 127; }, "levConf: range"},
      {"suaddr nillable", [](auto&, auto&, auto& t, auto&) { t[EXI_TYPE_SUADDR].nillable = true; }, "Suaddr: nillable"},
      {"a name misspelt", [](auto&, auto&, auto&, auto& n) { n[0] = "Aplication"; }, "the no-namespace names differ"},
  };
  for (const auto& row : rows) {
    auto e = enums;
    auto p = particles;
    auto t = types;
    auto n = names;
    row.spoil(e, p, t, n);
    ExiSchema copy = s;
    copy.enum_values = e.data();
    copy.particles = p.data();
    copy.types = t.data();
    copy.names = n.data();
    const std::vector<std::string> diff = SchemaDifferences(copy);
    EXPECT_TRUE(std::find(diff.begin(), diff.end(), row.found) != diff.end() ||
                std::any_of(diff.begin(), diff.end(), [&](const std::string& d) { return d.rfind(row.found, 0) == 0; }))
        << row.what << ":" << Joined(diff);
  }
}

}  // namespace
