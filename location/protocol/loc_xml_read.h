// Readers of the location protocol documents a server sends: the root name,
// element lookup, element texts, numbers and attributes. None changes the
// document; the document stays the caller's.
//
// Lookup (loc_XmlFind) walks elements depth-first in document order from the
// root (depth 0) and never looks below depth LOC_XML_MAX_DEPTH: an element
// five levels under the root is absent. The first element whose name equals
// the wanted one exactly is taken.
//
// Every text copied out of the document is bounded: an element's text (its
// text children joined) and an attribute value keep at most
// LOC_XML_TEXT_MAX characters and are always NUL-terminated; the root name
// keeps LOC_XML_ROOT_MAX characters, so two names are compared over at most
// that many. A missing element, a missing attribute and an empty text are
// "absent" (false). Numbers: the *Number readers take the base from the text
// (a "0x" prefix hexadecimal, a leading 0 octal, else decimal), the *Hex
// readers read hexadecimal digits; a text that does not convert gives 0, and
// a value wider than the reader keeps its low bits.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

constexpr uint32_t LOC_XML_TEXT_MAX = 31;
constexpr uint32_t LOC_XML_ROOT_MAX = 32;
constexpr uint32_t LOC_XML_MAX_DEPTH = 4;

// The root element's name; "" for a document without one.
void loc_XmlRootName(xmlDocPtr doc, char (&out)[LOC_XML_ROOT_MAX + 1]);
// Whether the root is the message name (compared over LOC_XML_ROOT_MAX characters).
bool loc_XmlRootIs(xmlDocPtr doc, const char* name);
xmlNodePtr loc_XmlFind(xmlDocPtr doc, const char* name);
bool loc_XmlHas(xmlDocPtr doc, const char* name);
bool loc_XmlText(xmlDocPtr doc, const char* name, char (&out)[LOC_XML_TEXT_MAX + 1]);
bool loc_XmlNumber16(xmlDocPtr doc, const char* name, uint16_t* out);
bool loc_XmlNumber32(xmlDocPtr doc, const char* name, uint32_t* out);
bool loc_XmlHex16(xmlDocPtr doc, const char* name, uint16_t* out);
bool loc_XmlHex32(xmlDocPtr doc, const char* name, uint32_t* out);
bool loc_XmlHex64(xmlDocPtr doc, const char* name, uint64_t* out);
// The first attribute attr of the first element element.
bool loc_XmlAttrText(xmlDocPtr doc, const char* element, const char* attr, char (&out)[LOC_XML_TEXT_MAX + 1]);
bool loc_XmlAttrEquals(xmlDocPtr doc, const char* element, const char* attr, const char* value);
bool loc_XmlAttrNumber16(xmlDocPtr doc, const char* element, const char* attr, uint16_t* out);

// A server's application value asking for re-registration: in its low six
// bytes an ASCII digit 1..9 followed by "HOURS" (the two highest bytes are
// not read). -> the hours, 0 when the value is no such period.
uint32_t loc_ApplicationHours(uint64_t value);

// What the radio reads of a Location-Protocol-Report.
struct LocProtocolReport {
  bool hasResult;
  uint16_t resultCode;
  bool hasApplication;
  uint64_t application;  // the application element's text as hexadecimal
};
void loc_ReadProtocolReport(xmlDocPtr doc, LocProtocolReport* out);

// What the radio reads of a Triggered-Location-Request.
struct LocTriggeredRequestFields {
  bool hasRequestId;
  uint32_t requestId;
  bool periodicTrigger, oneshotTrigger, requestSpeed, requestDirection;
  bool hasCondition, hasInterval, hasDistance;
  bool retInfoTime, retInfoAccuracy;  // the ret-info attributes are "YES"
  uint16_t interval;                  // seconds
  uint32_t distance;
  uint16_t condition;
};
void loc_ReadTriggeredRequest(xmlDocPtr doc, LocTriggeredRequestFields* out);
