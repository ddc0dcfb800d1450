// The CoAP URI parser: numeric hosts, scheme forms, ports (the default, the
// 16-bit limit, and a port above it that once wrapped to another port),
// paths with queries, relative references, and every failure leaving no
// heap block behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/heap.h"
#include "device_api/coap/coap_uri.h"
#include "tests/device_api/coap_fixture.h"

namespace coap_uri_test {

class CoapUriTest : public HeapLeakTest<tk::MachineTest> {};

TEST_F(CoapUriTest, ParsesAndRefuses) {
  struct Case {
    std::string text;
    int ok;
    uint32_t address;
    uint16_t port;
    const char* path;
  };
  const Case cases[] = {
      {"coap://192.168.1.20", 1, 0xC0A80114, 5683, ""},
      {"COAPS://10.0.0.1:1234/a/b?x=1&y", 1, 0x0A000001, 1234, "a/b?x=1&y"},
      {"coap://10.0.0.1:", 1, 0x0A000001, 5683, ""},
      {"coap://10.0.0.1:/radio/v0", 1, 0x0A000001, 5683, "radio/v0"},
      {"/bearer", 1, 0, 0, "bearer"},
      {"/", 1, 0, 0, ""},
      {"coap://1.2.3.4:65535", 1, 0x01020304, 65535, ""},
      {"coap://one.two.three.four", 1, 0, 5683, ""},
      {"coap://1.2.3", 0, 0, 0, nullptr},
      {"coap://1.2.256.4", 0, 0, 0, nullptr},
      {"http://1.2.3.4", 0, 0, 0, nullptr},
      {"coap://host.name", 0, 0, 0, nullptr},
      {"coap://", 0, 0, 0, nullptr},
      {"coap:/1.2.3.4", 0, 0, 0, nullptr},
      {"coa", 0, 0, 0, nullptr},
      {"", 0, 0, 0, nullptr},
      {"coap://1.2.3.4:70000/x", 0, 0, 0, nullptr},
      {"coap://1.2.3:4/x", 0, 0, 0, nullptr},
      {"coap://1.2.3.4:80x", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint32_t live = sys_HeapLiveBlocks();
    CoapUriParts out;
    std::memset(&out, 0xA5, sizeof out);
    // Unterminated: the parser reads exactly the length given.
    std::string buffer = c.text + "/trailing";
    const int ok = api_ParseCoapUri(buffer.data(), static_cast<uint32_t>(c.text.size()), &out);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out.address, c.address);
    EXPECT_EQ(out.port, c.port);
    if (c.path == nullptr) {
      EXPECT_EQ(out.path, nullptr);
      EXPECT_EQ(sys_HeapLiveBlocks(), live);
    } else {
      ASSERT_NE(out.path, nullptr);
      EXPECT_STREQ(out.path, c.path);
      sys_Free(out.path);
    }
  }
}

}  // namespace coap_uri_test
