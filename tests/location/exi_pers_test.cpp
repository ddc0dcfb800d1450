// The bridge on the task it runs on: on the PERS task of a booted radio, a
// document built with libxml2's tree calls for each message the radio sends
// encodes into one datagram and decodes back to the same names, attributes
// and texts (hex digits come back upper case).
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cctype>
#include <string>
#include <vector>

#include "location/protocol/exi_bridge.h"
#include "tests/core/boot_fixture.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

struct Built {
  xmlDocPtr doc;
  xmlNodePtr root;
};

Built Root(const char* name) {
  Built b{xmlNewDoc(X("1.0")), xmlNewNode(nullptr, X(name))};
  xmlDocSetRootElement(b.doc, b.root);
  return b;
}

xmlNodePtr Text(xmlNodePtr parent, const char* name, const char* text) {
  return xmlNewTextChild(parent, nullptr, X(name), X(text));
}

void Suaddr(xmlNodePtr parent) { xmlNewProp(Text(parent, "suaddr", "0bee0001000123"), X("suaddr-type"), X("APCO")); }

void Result(xmlNodePtr parent, const char* code) {
  xmlNewProp(xmlNewChild(parent, nullptr, X("result"), nullptr), X("result-code"), X(code));
}

void InfoData(xmlNodePtr parent, bool time, bool speed, bool heading) {
  xmlNodePtr info = xmlNewChild(parent, nullptr, X("info-data"), nullptr);
  if (time) Text(info, "info-time", "2026-12-15T08:30:00");
  xmlNodePtr point = xmlNewChild(xmlNewChild(info, nullptr, X("shape"), nullptr), nullptr, X("point-2d"), nullptr);
  Text(point, "lat", "-12.50833333");
  Text(point, "long", "4.00000001");
  if (speed) Text(info, "speed-hor", "5.4");
  if (heading) Text(info, "heading-hor", "179.9");
}

std::vector<Built> RadioMessages() {
  std::vector<Built> out;
  Built b = Root("Location-Protocol-Request");
  xmlNewProp(Text(b.root, "application", "41"), X("application-id"), X("524547"));
  Suaddr(b.root);
  Text(b.root, "request-protocol-version", "1");
  out.push_back(b);
  b = Root("Location-Protocol-Report");
  Text(b.root, "request-id", "0a12");
  Suaddr(b.root);
  Text(b.root, "protocol-version", "1");
  out.push_back(b);
  b = Root("Immediate-Location-Report");
  Text(b.root, "request-id", "00");
  Suaddr(b.root);
  InfoData(b.root, true, true, true);
  out.push_back(b);
  b = Root("Immediate-Location-Report");
  xmlNodePtr error = xmlNewChild(b.root, nullptr, X("operation-error"), nullptr);
  Result(error, "512");
  Text(error, "current-time", "2000-01-01T00:00:00");
  out.push_back(b);
  b = Root("Triggered-Location-Answer");
  Text(b.root, "request-id", "abcd");
  Suaddr(b.root);
  Result(b.root, "10");
  out.push_back(b);
  b = Root("Triggered-Location-Stop-Answer");
  Text(b.root, "request-id", "0a12");
  Result(b.root, "0");
  out.push_back(b);
  b = Root("Triggered-Location-Report");
  Text(b.root, "request-id", "0a12");
  Suaddr(b.root);
  InfoData(b.root, false, true, false);
  out.push_back(b);
  b = Root("Unsolicited-Location-Report");
  Text(b.root, "request-id", "2f");
  Suaddr(b.root);
  InfoData(b.root, true, false, false);
  out.push_back(b);
  return out;
}

std::string DumpText(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return s;
}

// Hex texts come back upper case: the radio's lower-case digits compared as such.
std::string UpperHexTexts(std::string s) {
  for (size_t k = 0; k < s.size(); k++) {
    if (s[k] != '>') continue;
    size_t e = s.find('<', k);
    bool hex = e != std::string::npos && e > k + 1;
    for (size_t j = k + 1; hex && j < e; j++) hex = std::isxdigit(static_cast<unsigned char>(s[j])) != 0;
    for (size_t j = k + 1; hex && j < e; j++) s[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[j])));
  }
  for (const char* attr : {"application-id=\""}) {
    const size_t at = s.find(attr);
    if (at == std::string::npos) continue;
    for (size_t j = at + std::string(attr).size(); j < s.size() && s[j] != '"'; j++)
      s[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[j])));
  }
  return s;
}

class ExiOnPersTask : public BootedTest {};

TEST_F(ExiOnPersTask, EveryMessageTheRadioSendsEncodesAndDecodesBack) {
  exi_BridgeStart();
  std::vector<std::string> sent, back;
  std::vector<int32_t> lengths;
  RunOnTask(TASK_PERS, [&] {
    for (Built& b : RadioMessages()) {
      uint8_t out[EXI_STREAM_BYTES];
      const int32_t n = exi_EncodeFromXml(b.doc, out);
      lengths.push_back(n);
      sent.push_back(UpperHexTexts(DumpText(b.doc)));
      xmlFreeDoc(b.doc);
      xmlDocPtr doc = n > 0 ? exi_DecodeToXml(out, static_cast<uint32_t>(n)) : nullptr;
      back.push_back(doc != nullptr ? DumpText(doc) : "(none)");
      if (doc != nullptr) xmlFreeDoc(doc);
      exi_MessageCleanup();
    }
  });
  ASSERT_EQ(sent.size(), 8u);
  for (size_t k = 0; k < sent.size(); k++) {
    EXPECT_GT(lengths[k], 0) << sent[k];
    EXPECT_LE(lengths[k], static_cast<int32_t>(EXI_STREAM_BYTES));
    EXPECT_EQ(back[k], sent[k]);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

}  // namespace
