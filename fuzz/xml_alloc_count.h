// Counts libxml2's live blocks: xml_CountAllocations installs allocators
// (before the library allocates anything) that keep xml_LiveBlocks() up to
// date, so a test or fuzz target can check that every document it made or
// decoded was freed. Used by the EXI bridge's tests and its fuzz target.
#pragma once

#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>

namespace xml_count {

inline long& Live() {
  static long live = 0;
  return live;
}
inline void* Malloc(size_t n) {
  void* p = std::malloc(n);
  if (p != nullptr) Live()++;
  return p;
}
inline void Free(void* p) {
  if (p != nullptr) Live()--;
  std::free(p);
}
inline void* Realloc(void* p, size_t n) {
  void* q = std::realloc(p, n);
  if (p == nullptr && q != nullptr) Live()++;
  return q;
}
inline char* Strdup(const char* s) {
  char* p = static_cast<char*>(Malloc(std::strlen(s) + 1));
  if (p != nullptr) std::strcpy(p, s);
  return p;
}

}  // namespace xml_count

inline void xml_CountAllocations() { xmlMemSetup(xml_count::Free, xml_count::Malloc, xml_count::Realloc, xml_count::Strdup); }
inline long xml_LiveBlocks() { return xml_count::Live(); }
