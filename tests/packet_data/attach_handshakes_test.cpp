// The modem and direct-cable handshakes, fed side by side as the data port
// feeds them, on a device that records what was written and can accept short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/dev_object.h"
#include "packet_data/data_port/attach_handshakes.h"
#include "platform/testkit/testkit.h"

namespace {

struct HandshakePort {
  IoDevice device;
  std::string written;
  uint16_t space = 0xFFFF;  // bytes the next write accepts
};
HandshakePort* g_handshake_port = nullptr;

uint16_t HandshakeWrite(IoDevice*, const void* src, uint16_t length) {
  const uint16_t n = length < g_handshake_port->space ? length : g_handshake_port->space;
  g_handshake_port->written.append(static_cast<const char*>(src), n);
  return n;
}

class AttachHandshakesTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    ops_.write = HandshakeWrite;
    io_DevInit(&port_.device, 1, &ops_);
    g_handshake_port = &port_;
  }
  void TearDown() override {
    g_handshake_port = nullptr;
    tk::MachineTest::TearDown();
  }
  // Feeds both objects the bytes (one byte per call when split) and returns
  // what they wrote.
  std::string Feed(uint16_t rate, const std::vector<std::string>& chunks) {
    port_.written.clear();
    PdModemEmu* emu = pd_ModemEmuCreate(&port_.device, rate);
    PdClientDetect* detect = pd_ClientDetectCreate(&port_.device);
    for (const std::string& s : chunks) {
      const auto* b = reinterpret_cast<const uint8_t*>(s.data());
      pd_ModemEmuInput(emu, b, static_cast<uint32_t>(s.size()));
      pd_ClientDetectInput(detect, b, static_cast<uint32_t>(s.size()));
    }
    pd_ModemEmuFree(&emu);
    pd_ClientDetectFree(&detect);
    EXPECT_EQ(emu, nullptr);
    EXPECT_EQ(detect, nullptr);
    return port_.written;
  }

  IoDeviceOps ops_{};
  HandshakePort port_;
};

TEST_F(AttachHandshakesTest, RepliesToModemLinesAndTheCableWord) {
  const std::string long42 = "AT" + std::string(40, 'Z');
  const std::string long43 = "AT" + std::string(41, 'Z');
  struct Case {
    const char* name;
    uint16_t rate;
    std::vector<std::string> input;
    std::string reply;
  };
  const Case cases[] = {
      {"reset", 4800, {"ATZ\r"}, "OK\r"},
      {"dial", 4800, {"ATDT123\r"}, "CONNECT 4800\r"},
      {"silent once connected", 4800, {"ATDT123\r", "ATZ\r", "ATD\r"}, "CONNECT 4800\r"},
      {"dial without a rate", 0, {"ATD\r"}, "CONNECT\r"},
      {"lower case", 4800, {"at\r"}, ""},
      {"CR LF answered twice", 4800, {"AT\r\n"}, "OK\rOK\r"},
      {"byte by byte", 4800, {"A", "T", "\r"}, "OK\r"},
      {"42 characters", 4800, {long42 + "\r"}, "OK\r"},
      {"43 characters cut", 4800, {long43 + "\r", "\r", "XT\r"}, ""},
      {"new line after a cut", 4800, {long43 + "\r", "AT\r"}, "OK\r"},
      {"text after the terminator", 4800, {"AT\rDX\r"}, "OK\rOK\r"},
      {"cable word", 4800, {"XXCLIENT"}, "CLIENTSERVER"},
      {"wrong word", 4800, {"CLIENX"}, ""},
      {"second C restarts", 4800, {"CCLIENT"}, "CLIENTSERVER"},
      {"word split", 4800, {"CLI", "ENT", "XX"}, "CLIENTSERVER"},
      {"no A, no line", 4800, {"T\r\n"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.rate, c.input), c.reply) << c.name;
}

TEST_F(AttachHandshakesTest, AShortConnectReplyLeavesTheEmulatorUnconnected) {
  port_.space = 5;
  EXPECT_EQ(Feed(4800, {"ATD\r"}), "CONNEOK\r") << "the rest of the line is examined: OK follows";
  port_.space = 0xFFFF;
  port_.written.clear();
  PdModemEmu* emu = pd_ModemEmuCreate(&port_.device, 4800);
  port_.space = 5;
  const uint8_t dial[] = {'A', 'T', 'D', '\r'};
  pd_ModemEmuInput(emu, dial, 4);
  EXPECT_EQ(emu->connected, 0);
  port_.space = 0xFFFF;
  pd_ModemEmuInput(emu, dial, 4);
  EXPECT_EQ(emu->connected, 1);
  EXPECT_EQ(port_.written, "CONNEOK\rCONNECT 4800\r");
  pd_ModemEmuFree(&emu);
}

}  // namespace
