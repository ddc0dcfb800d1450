// The bridge between the location protocol's XML trees (libxml2) and their
// EXI datagrams, over the built-in schema's grammars.
//
// exi_DecodeToXml: a datagram (at most EXI_STREAM_BYTES; a longer one gives
// none and nothing is read), strict or not, with its options in the header
// or none, becomes a document the caller owns and frees
// with xmlFreeDoc, or none. The decode content handlers build the tree: the
// first element is the root, later ones children of the current element; an
// attribute's value arrives with the next value event; value texts are
//   integer  "%d" of the low 32 bits      boolean  "true" / "false"
//   float    "%lldE%d"                    decimal  "-12.50833333" ("-" when
//   binary   upper-case hex pairs, at     negative, integral, ".", the
//            most 255 characters          fraction's leading zeros and digits)
//   date-time "2026-03-01T12:00:00", with ".<fraction>" and "+HH:MM" or
//            "-HH:MM" when the stream has them
//   string   at most 255 characters; one with a character XML 1.0 cannot
//            carry is refused (EXI_LOG_XML_CHAR, EXI_BAD_VALUE)
// A date-time whose year is outside 2000..2099 is refused (EXI_BAD_VALUE).
// A qname value (xsi:type) is logged as not implemented and stops the parse.
// What a non-strict stream adds arrives as the same events: an undeclared
// attribute as an attribute by name, an undeclared element as a child with
// its text, untyped values as strings; the readers skip names they do not know.
// An element named "oneshot-trigger" ends the parse with EXI_UNEXPECTED, so a
// message that holds one does not decode. A namespaced element or attribute
// takes its URI's entry of a list of 10 (prefix "p%d:", declared on the
// root); an eleventh URI or one longer than 200 characters stops the parse.
// Every failure frees the partly built document.
//
// exi_EncodeFromXml: walks the root and its siblings: an element's start
// gives the value class of its text; its attributes (at most 16) go sorted
// byte-wise by name; its text is converted by that class ("%lld" integers;
// decimals "-?digits.digits"; date-times "%Y-%m-%dT%H:%M:%S" with an
// optional ".fraction" and zone ("Z", "+hh:mm", "-hh:mm"); hex pairs of
// either case, at most 512 bytes, an odd count fails); an element "result"
// without text gets an empty binary value; a class expected and not used
// fails (EXI_UNEXPECTED), as does any node kind but element and text
// (EXI_NOT_IMPLEMENTED), and the classes boolean, float, list, qname and
// untyped. Returns the bytes written to out (which holds EXI_STREAM_BYTES),
// 0 on any failure, -1 without a document.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "location/protocol/exi/exi_engine.h"

constexpr uint32_t EXI_NAME_BUFFER = 200;
constexpr uint32_t EXI_MAX_NAMESPACES = 10;
constexpr uint32_t EXI_MAX_ATTRIBUTES = 16;
constexpr uint32_t EXI_LOG_DECODE = 13221;  // a datagram refused (aux1: bit offset or length, aux2: state / code)
constexpr uint32_t EXI_LOG_QNAME = 13222;   // a qname value: "Exip_QNameData is not implmeneted"
constexpr uint32_t EXI_LOG_ENCODE = 13223;  // a document not encoded (aux1: result code)
constexpr uint32_t EXI_LOG_XML_CHAR = 13224;  // a decoded string with a character XML cannot carry (aux1: it)
// Date-times outside the radio clock's years (drivers/rtc.h) are refused
// both ways as a bad value.
constexpr int32_t EXI_MIN_YEAR = 2000;
constexpr int32_t EXI_MAX_YEAR = 2099;

// One decode's state (zeroed at the start).
struct ExiDecodeContext {
  char attr_local[EXI_NAME_BUFFER];
  uint32_t attr_local_length;
  char attr_uri[EXI_NAME_BUFFER];
  uint32_t attr_uri_length;
  char attr_prefix[EXI_NAME_BUFFER];
  uint32_t attr_prefix_length;
  bool attr_pending;
  xmlDocPtr doc;
  xmlNodePtr root;
  xmlNodePtr current;
  bool ended;
  struct {
    char uri[EXI_NAME_BUFFER + 1];
    xmlNsPtr ns;
  } namespaces[EXI_MAX_NAMESPACES];
  uint32_t namespace_count;
};

// libxml2 once per process: exi_BridgeStart at start-up (initialises the
// parser and checks the library is 2.9.4 or later), exi_BridgeStop when the
// simulator stops. Both may be called again (they act once).
void exi_BridgeStart();
void exi_BridgeStop();

[[nodiscard]] xmlDocPtr exi_DecodeToXml(const uint8_t* bytes, uint32_t length);
[[nodiscard]] int32_t exi_EncodeFromXml(xmlDocPtr doc, uint8_t* out);
// The per-message clean-up the location protocol calls after freeing a
// decoded document: nothing to do (the library's own clean-up is once at
// stop, as other tasks still use the library).
void exi_MessageCleanup();

// The decode content handlers (the decoder's; the tests drive them directly).
const ExiContentHandlers& exi_DecodeHandlers();
