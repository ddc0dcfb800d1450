#include "location/protocol/loc_xml_read.h"

#include <cstdlib>
#include <cstring>

namespace {

// Depth-first from node at depth; at most LOC_XML_MAX_DEPTH levels down.
xmlNodePtr FindFrom(xmlNodePtr node, const char* name, uint32_t depth) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0) return node;
    if (depth < LOC_XML_MAX_DEPTH) {
      xmlNodePtr hit = FindFrom(node->children, name, depth + 1);
      if (hit != nullptr) return hit;
    }
  }
  return nullptr;
}

// Appends src to out (holding *n characters) up to max characters.
void Append(char* out, uint32_t* n, uint32_t max, const xmlChar* src) {
  if (src == nullptr) return;
  for (const xmlChar* p = src; *p != 0 && *n < max; p++) out[(*n)++] = static_cast<char>(*p);
  out[*n] = 0;
}

// The joined text children of node, cut to max characters.
uint32_t NodeText(xmlNodePtr node, char* out, uint32_t max) {
  uint32_t n = 0;
  out[0] = 0;
  for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) Append(out, &n, max, c->content);
  return n;
}

xmlAttrPtr FindAttr(xmlDocPtr doc, const char* element, const char* attr) {
  xmlNodePtr e = loc_XmlFind(doc, element);
  if (e == nullptr) return nullptr;
  for (xmlAttrPtr a = e->properties; a != nullptr; a = a->next)
    if (a->name != nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), attr) == 0) return a;
  return nullptr;
}

template <typename T>
bool Number(xmlDocPtr doc, const char* name, T* out, int base) {
  char text[LOC_XML_TEXT_MAX + 1];
  *out = 0;
  if (!loc_XmlText(doc, name, text)) return false;
  *out = static_cast<T>(std::strtoull(text, nullptr, base));
  return true;
}

}  // namespace

void loc_XmlRootName(xmlDocPtr doc, char (&out)[LOC_XML_ROOT_MAX + 1]) {
  uint32_t n = 0;
  out[0] = 0;
  xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
  if (root != nullptr) Append(out, &n, LOC_XML_ROOT_MAX, root->name);
}

bool loc_XmlRootIs(xmlDocPtr doc, const char* name) {
  char root[LOC_XML_ROOT_MAX + 1];
  loc_XmlRootName(doc, root);
  return std::strncmp(root, name, LOC_XML_ROOT_MAX) == 0;
}

xmlNodePtr loc_XmlFind(xmlDocPtr doc, const char* name) {
  if (doc == nullptr) return nullptr;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  return root == nullptr ? nullptr : FindFrom(root, name, 0);
}

bool loc_XmlHas(xmlDocPtr doc, const char* name) { return loc_XmlFind(doc, name) != nullptr; }

bool loc_XmlText(xmlDocPtr doc, const char* name, char (&out)[LOC_XML_TEXT_MAX + 1]) {
  out[0] = 0;
  xmlNodePtr e = loc_XmlFind(doc, name);
  return e != nullptr && NodeText(e, out, LOC_XML_TEXT_MAX) != 0;
}

bool loc_XmlNumber16(xmlDocPtr doc, const char* name, uint16_t* out) { return Number(doc, name, out, 0); }
bool loc_XmlNumber32(xmlDocPtr doc, const char* name, uint32_t* out) { return Number(doc, name, out, 0); }
bool loc_XmlHex16(xmlDocPtr doc, const char* name, uint16_t* out) { return Number(doc, name, out, 16); }
bool loc_XmlHex32(xmlDocPtr doc, const char* name, uint32_t* out) { return Number(doc, name, out, 16); }
bool loc_XmlHex64(xmlDocPtr doc, const char* name, uint64_t* out) { return Number(doc, name, out, 16); }

bool loc_XmlAttrText(xmlDocPtr doc, const char* element, const char* attr, char (&out)[LOC_XML_TEXT_MAX + 1]) {
  out[0] = 0;
  xmlAttrPtr a = FindAttr(doc, element, attr);
  if (a == nullptr) return false;
  uint32_t n = 0;
  for (xmlNodePtr c = a->children; c != nullptr; c = c->next)
    if (c->type == XML_TEXT_NODE) Append(out, &n, LOC_XML_TEXT_MAX, c->content);
  return n != 0;
}

bool loc_XmlAttrEquals(xmlDocPtr doc, const char* element, const char* attr, const char* value) {
  char text[LOC_XML_TEXT_MAX + 1];
  (void)loc_XmlAttrText(doc, element, attr, text);
  return FindAttr(doc, element, attr) != nullptr && std::strcmp(text, value) == 0;
}

bool loc_XmlAttrNumber16(xmlDocPtr doc, const char* element, const char* attr, uint16_t* out) {
  char text[LOC_XML_TEXT_MAX + 1];
  *out = 0;
  if (!loc_XmlAttrText(doc, element, attr, text)) return false;
  *out = static_cast<uint16_t>(std::strtoul(text, nullptr, 0));
  return true;
}

uint32_t loc_ApplicationHours(uint64_t value) {
  constexpr uint64_t kHours = 0x484F555253;  // "HOURS"
  const auto digit = static_cast<uint8_t>(value >> 40);
  if ((value & 0xFFFFFFFFFFull) != kHours || digit < '1' || digit > '9') return 0;
  return digit - '0';
}

void loc_ReadProtocolReport(xmlDocPtr doc, LocProtocolReport* out) {
  *out = {};
  out->hasResult = loc_XmlAttrNumber16(doc, "result", "result-code", &out->resultCode);
  out->hasApplication = loc_XmlHex64(doc, "application", &out->application);
}

void loc_ReadTriggeredRequest(xmlDocPtr doc, LocTriggeredRequestFields* out) {
  *out = {};
  out->hasRequestId = loc_XmlHex32(doc, "request-id", &out->requestId);
  out->periodicTrigger = loc_XmlHas(doc, "periodic-trigger");
  out->oneshotTrigger = loc_XmlHas(doc, "oneshot-trigger");
  out->requestSpeed = loc_XmlHas(doc, "request-speed-hor");
  out->requestDirection = loc_XmlHas(doc, "request-direction-hor");
  out->hasCondition = loc_XmlHas(doc, "trg-condition");
  out->hasInterval = loc_XmlHas(doc, "interval");
  out->hasDistance = loc_XmlHas(doc, "trg-distance");
  out->retInfoTime = loc_XmlAttrEquals(doc, "ret-info", "ret-info-time", "YES");
  out->retInfoAccuracy = loc_XmlAttrEquals(doc, "ret-info", "ret-info-accuracy", "YES");
  (void)loc_XmlNumber16(doc, "interval", &out->interval);
  (void)loc_XmlNumber32(doc, "trg-distance", &out->distance);
  (void)loc_XmlNumber16(doc, "trg-condition", &out->condition);
}
