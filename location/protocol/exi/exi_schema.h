// The location protocol's built-in schema as constant tables: the ten global
// message elements, every element declaration (each local element name has
// one type throughout the schema), every type with its attribute uses and its
// particle tree, the simple types with their EXI representation and facets,
// the enumerations in their schema order, and the 147 no-namespace names
// (elements, attributes, type definitions) in the order the string table is
// pre-filled with them (lexicographic by code point).
//
// The grammar builder turns these tables into EXI grammars; nothing here is
// code. The flags that decide grammar bits the message definitions do not
// spell out are data, one row each, so that one row can change when a capture
// of a server's stream shows otherwise:
//   has_named_subtypes  strict mode gives the type's elements AT(xsi:type).
//                       Read over the whole schema set as EXI sees it: the
//                       XML Schema built-in hierarchy plus this schema's own
//                       named types. Set for xsd:hexBinary (Application,
//                       Suaddr, implSpecResult and implSpecData are complex
//                       types with simple content, i.e. extensions of it)
//                       and xsd:unsignedInt (xsd:unsignedShort derives from
//                       it); clear for xsd:dateTime (nothing derives from it)
//                       and for each of the schema's own types, as no named
//                       type of the schema derives from another;
//   is_union            the union types: strict mode gives AT(xsi:type), and
//                       their values travel as String;
//   nillable            AT(xsi:nil); nothing in this schema is nillable;
//   restricted_charset  a pattern facet's restricted character set; none, as
//                       recipientAddr's pattern is not known.
//
// Particle trees: a type's content is one root particle (sequence or choice)
// whose children are consecutive rows of kExiParticles; an element particle
// names an element declaration. min/max occurrences: ? = 0..1, * = 0..n,
// + = 1..n (n written EXI_UNBOUNDED).
#pragma once

#include <cstdint>

enum ExiRepr : uint8_t {
  EXI_REPR_NONE,  // no text (complex types without simple content)
  EXI_REPR_STRING,
  EXI_REPR_BINARY,   // hexBinary
  EXI_REPR_UINT,     // Unsigned Integer
  EXI_REPR_INTEGER,  // Integer (unbounded)
  EXI_REPR_NBIT,     // n-bit Unsigned Integer of a bounded range
  EXI_REPR_DECIMAL,
  EXI_REPR_FLOAT,
  EXI_REPR_DATE_TIME,
  EXI_REPR_ENUM,
};

enum ExiTypeKind : uint8_t {
  EXI_KIND_SIMPLE,          // a simple type
  EXI_KIND_SIMPLE_CONTENT,  // complex type: attributes and a text of a simple type
  EXI_KIND_ELEMENT_ONLY,    // complex type: a particle tree of child elements
  EXI_KIND_EMPTY,           // complex type: attributes at most, no content
};

enum ExiTypeId : uint8_t {
  // Built-in XML Schema types used directly.
  EXI_TYPE_HEX_BINARY,
  EXI_TYPE_UNSIGNED_INT,
  EXI_TYPE_DATE_TIME,
  // The schema's simple types.
  EXI_TYPE_LATITUDE,
  EXI_TYPE_LONGITUDE,
  EXI_TYPE_U_INT_OR_FLOAT,
  EXI_TYPE_INT_OR_FLOAT,
  EXI_TYPE_LRRP_ANGLE,
  EXI_TYPE_FLOAT_ANGLE,
  EXI_TYPE_INT_ANGLE,
  EXI_TYPE_UNSIGNED_FLOAT,
  EXI_TYPE_LEV_CONF,
  EXI_TYPE_PROTOCOL_VERSION,
  EXI_TYPE_RECIPIENT_ADDR,
  EXI_TYPE_YES_OR_NO,
  EXI_TYPE_SUADDR_TYPE,        // anonymous (the suaddr-type attribute's enumeration)
  EXI_TYPE_REQUEST_PRIO_TYPE,  // anonymous (the request-prio-type attribute's enumeration)
  // Complex types.
  EXI_TYPE_APPLICATION,
  EXI_TYPE_SUADDR,
  EXI_TYPE_VENDOR_RESULT,
  EXI_TYPE_VENDOR_DATA,
  EXI_TYPE_QUERY_INFO,
  EXI_TYPE_REQUEST_PRIO,
  EXI_TYPE_RET_INFO,
  EXI_TYPE_PERIODIC_TRIGGER,
  EXI_TYPE_ONESHOT_TRIGGER,
  EXI_TYPE_INFO_DATA,
  EXI_TYPE_SHAPE,
  EXI_TYPE_POINT2D,
  EXI_TYPE_POINT3D,
  EXI_TYPE_CIRCLE2D,
  EXI_TYPE_CIRCLE3D,
  EXI_TYPE_ELLIPSE2D,
  EXI_TYPE_ELLIPSE3D,
  EXI_TYPE_OPERATION_ERROR,
  EXI_TYPE_IMMEDIATE_LOCATION_REQUEST,
  EXI_TYPE_IMMEDIATE_LOCATION_REPORT,
  EXI_TYPE_TRIGGERED_LOCATION_REQUEST,
  EXI_TYPE_TRIGGERED_LOCATION_ANSWER,
  EXI_TYPE_TRIGGERED_LOCATION_REPORT,
  EXI_TYPE_TRIGGERED_LOCATION_STOP_REQUEST,
  EXI_TYPE_TRIGGERED_LOCATION_STOP_ANSWER,
  EXI_TYPE_UNSOLICITED_LOCATION_REPORT,
  EXI_TYPE_LOCATION_PROTOCOL_REQUEST,
  EXI_TYPE_LOCATION_PROTOCOL_REPORT,
  // The flag elements' empty types.
  EXI_TYPE_REQUEST_ALTITUDE,
  EXI_TYPE_REQUEST_SPEED_HOR,
  EXI_TYPE_REQUEST_DIRECTION_HOR,
  EXI_TYPE_REQUEST_HEADING_HOR,
  EXI_TYPE_REQUEST_SPEED_VRT,
  EXI_TYPE_REQUIRE_ALTITUDE,
  EXI_TYPE_REQUIRE_SPEED_HOR,
  EXI_TYPE_REQUIRE_DIRECTION_HOR,
  EXI_TYPE_REQUIRE_HEADING_HOR,
  EXI_TYPE_REQUIRE_SPEED_VRT,
  EXI_TYPE_COUNT,
  EXI_TYPE_NONE = 0xFF,
};

// Element declarations, in the order of their names.
enum ExiElementId : uint16_t {
  EXI_EL_IMMEDIATE_LOCATION_REPORT,
  EXI_EL_IMMEDIATE_LOCATION_REQUEST,
  EXI_EL_LOCATION_PROTOCOL_REPORT,
  EXI_EL_LOCATION_PROTOCOL_REQUEST,
  EXI_EL_TRIGGERED_LOCATION_ANSWER,
  EXI_EL_TRIGGERED_LOCATION_REPORT,
  EXI_EL_TRIGGERED_LOCATION_REQUEST,
  EXI_EL_TRIGGERED_LOCATION_STOP_ANSWER,
  EXI_EL_TRIGGERED_LOCATION_STOP_REQUEST,
  EXI_EL_UNSOLICITED_LOCATION_REPORT,
  EXI_EL_ALTITUDE,
  EXI_EL_ALTITUDE_ACC,
  EXI_EL_ANGLE,
  EXI_EL_APPLICATION,
  EXI_EL_CIRCLE_2D,
  EXI_EL_CIRCLE_3D,
  EXI_EL_CURRENT_TIME,
  EXI_EL_DIRECTION_HOR,
  EXI_EL_DIRECTION_HOR_ACC,
  EXI_EL_ELLIPSE_2D,
  EXI_EL_ELLIPSE_3D,
  EXI_EL_HEADING_HOR,
  EXI_EL_HEADING_HOR_ACC,
  // The vendor (implementation-defined) data elements; their wire names are
  // the protocol's own, in the name table.
  EXI_EL_VENDOR_DATA,
  EXI_EL_VENDOR_SHAPE,
  EXI_EL_VENDOR_TDATA,
  EXI_EL_INFO_DATA,
  EXI_EL_INFO_TIME,
  EXI_EL_INTERVAL,
  EXI_EL_LAT,
  EXI_EL_LEV_CONF,
  EXI_EL_LONG,
  EXI_EL_ONESHOT_TRIGGER,
  EXI_EL_OPERATION_ERROR,
  EXI_EL_PERIODIC_TRIGGER,
  EXI_EL_POINT_2D,
  EXI_EL_POINT_3D,
  EXI_EL_PROTOCOL_VERSION,
  EXI_EL_QUERY_INFO,
  EXI_EL_RADIUS,
  EXI_EL_RECIPIENT_ADDR,
  EXI_EL_REQUEST_ALTITUDE,
  EXI_EL_REQUEST_ALTITUDE_ACC,
  EXI_EL_REQUEST_DIRECTION_HOR,
  EXI_EL_REQUEST_DIRECTION_HOR_ACC,
  EXI_EL_REQUEST_HEADING_HOR,
  EXI_EL_REQUEST_HEADING_HOR_ACC,
  EXI_EL_REQUEST_HOR_ACC,
  EXI_EL_REQUEST_ID,
  EXI_EL_REQUEST_VENDOR_DATA,
  EXI_EL_REQUEST_LEV_CONF,
  EXI_EL_REQUEST_MAX_INFO_AGE,
  EXI_EL_REQUEST_MAX_RESP_TIME,
  EXI_EL_REQUEST_PRIO,
  EXI_EL_REQUEST_PROTOCOL_VERSION,
  EXI_EL_REQUEST_SPEED_HOR,
  EXI_EL_REQUEST_SPEED_HOR_ACC,
  EXI_EL_REQUEST_SPEED_VRT,
  EXI_EL_REQUEST_SPEED_VRT_ACC,
  EXI_EL_REQUIRE_ALTITUDE,
  EXI_EL_REQUIRE_ALTITUDE_ACC,
  EXI_EL_REQUIRE_DIRECTION_HOR,
  EXI_EL_REQUIRE_DIRECTION_HOR_ACC,
  EXI_EL_REQUIRE_HEADING_HOR,
  EXI_EL_REQUIRE_HEADING_HOR_ACC,
  EXI_EL_REQUIRE_HOR_ACC,
  EXI_EL_REQUIRE_VENDOR_DATA,
  EXI_EL_REQUIRE_LEV_CONF,
  EXI_EL_REQUIRE_MAX_INFO_AGE,
  EXI_EL_REQUIRE_MAX_RESP_TIME,
  EXI_EL_REQUIRE_SPEED_HOR,
  EXI_EL_REQUIRE_SPEED_HOR_ACC,
  EXI_EL_REQUIRE_SPEED_VRT,
  EXI_EL_REQUIRE_SPEED_VRT_ACC,
  EXI_EL_RESULT,
  EXI_EL_RET_INFO,
  EXI_EL_SEMI_MAJOR,
  EXI_EL_SEMI_MINOR,
  EXI_EL_SHAPE,
  EXI_EL_SPEED_HOR,
  EXI_EL_SPEED_HOR_ACC,
  EXI_EL_SPEED_VRT,
  EXI_EL_SPEED_VRT_ACC,
  EXI_EL_START_TIME,
  EXI_EL_STOP_TIME,
  EXI_EL_SUADDR,
  EXI_EL_TRG_CONDITION,
  EXI_EL_TRG_DISTANCE,
  EXI_EL_UNIT_ID,
  EXI_ELEMENT_COUNT,
  EXI_EL_NONE = 0xFFFF,
};

constexpr uint8_t EXI_UNBOUNDED = 0xFF;
constexpr uint16_t EXI_NO_PARTICLE = 0xFFFF;
constexpr uint8_t EXI_NO_ROWS = 0xFF;

struct ExiTypeDef {
  const char* name;  // null for an anonymous type
  uint8_t uri;       // 0 no namespace, 3 the XML Schema namespace (built-in types)
  ExiTypeKind kind;
  ExiTypeId content;  // the simple type of the text: itself for a simple type, or EXI_TYPE_NONE
  ExiRepr repr;       // the text's EXI representation (simple types)
  bool has_min, has_max;
  int64_t min, max;                // inclusive bounds (decimal bounds in whole units)
  uint8_t enum_first, enum_count;  // rows of kExiEnumValues
  uint8_t attr_first, attr_count;  // rows of kExiAttributeUses (EXI_NO_ROWS: none)
  uint16_t particle;               // root row of kExiParticles, or EXI_NO_PARTICLE
  bool has_named_subtypes;
  bool is_union;
  bool nillable;
  bool restricted_charset;
};

struct ExiElementDecl {
  const char* name;
  ExiTypeId type;
  bool global;  // one of the ten message elements
};

struct ExiAttributeUse {
  const char* name;
  ExiTypeId type;
  bool required;
};

// EXI_PARTICLE_ANY is an xsd:any wildcard term (any element): SE(*).
enum ExiParticleKind : uint8_t { EXI_PARTICLE_ELEMENT, EXI_PARTICLE_SEQUENCE, EXI_PARTICLE_CHOICE, EXI_PARTICLE_ANY };

struct ExiParticle {
  ExiParticleKind kind;
  uint8_t min;
  uint8_t max;           // EXI_UNBOUNDED for n
  ExiElementId element;  // for EXI_PARTICLE_ELEMENT, else EXI_EL_NONE
  uint16_t first;        // groups: first child row
  uint8_t count;         // groups: number of children
};

// The schema as one view, so that a check can run over a changed copy.
struct ExiSchema {
  const ExiTypeDef* types;
  uint32_t type_count;
  const ExiElementDecl* elements;
  uint32_t element_count;
  const ExiAttributeUse* attributes;
  uint32_t attribute_count;
  const ExiParticle* particles;
  uint32_t particle_count;
  const char* const* enum_values;
  uint32_t enum_value_count;
  const char* const* names;  // the no-namespace names, sorted
  uint32_t name_count;
  const char* target_namespace;  // the URI of every declared element ("" for none)
};

constexpr uint32_t EXI_SCHEMA_NAME_COUNT = 147;
constexpr uint32_t EXI_SCHEMA_GLOBAL_COUNT = 10;

const ExiSchema& exi_Schema();
// The n-bit width of a bounded simple type (exi_BitsFor(max - min + 1)); 0
// for any other type.
uint32_t exi_SchemaNBitWidth(const ExiSchema& s, ExiTypeId type);
// The element declaration of a name; EXI_EL_NONE when the schema has none.
ExiElementId exi_SchemaFindElement(const ExiSchema& s, const char* name);
