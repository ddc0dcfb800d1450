// The command handlers through the port: their answers by the value rules,
// the messages they send the PERS task, and each message's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/heap.h"
#include "core/node_id.h"
#include "serial_cmd/scp_mode_listener.h"
#include "trunking/trk_channel_context.h"
#include "tests/serial_cmd/scp_fixture.h"


namespace {

using Bytes = std::vector<uint8_t>;

std::string Error(uint32_t code) {
  char p[4];
  snprintf(p, sizeof p, "0%02u", code);
  return "." + Frame('e', p) + ".";
}

Bytes Encoded(uint32_t (*fn)(uint8_t*)) {
  uint8_t b[256] = {};
  const uint32_t n = fn(b);
  return Bytes(b, b + n);
}

}  // namespace

// Each message the handlers build, byte for byte (big-endian fields, the
// address after the head).
TEST_F(ScpTest, MessageEncodings) {
  const uint8_t N = sys_LocalNodeId();
  const uint8_t P = sys_LocalPortId();
  const Bytes key = Encoded([](uint8_t* b) { return scp_EncodeKey(b, 0, 0x11); });
  // The head is host order; the fields after it are big-endian.
  EXPECT_EQ(Bytes(key.begin() + 8, key.end()), (Bytes{0x00, 0x00, 0x00, 0x11}));
  const Bytes zone = Encoded([](uint8_t* b) { return scp_EncodeZoneSelect(b, 2, 0x0304); });
  EXPECT_EQ(Bytes(zone.begin() + 8, zone.end()), (Bytes{3, 1, N, 1, 0, 0, 0, 2, 0, 0, 3, 4}));
  const Bytes ind = Encoded([](uint8_t* b) { return scp_EncodeIndication(b, 1, 0x0102); });
  EXPECT_EQ(Bytes(ind.begin() + 8, ind.end()), (Bytes{N, P, N, P, 0, 0, 0, 1, 1, 2, 0, 0}));
  const Bytes req = Encoded([](uint8_t* b) { return scp_EncodeDataRequest(b, 1, 0x01020304); });
  EXPECT_EQ(Bytes(req.begin() + 8, req.end()),
            (Bytes{N, P, N, P, 0, 0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes unit = Encoded([](uint8_t* b) { return scp_EncodeUnitService(b, 16, 0x0005, 0x00ABCDEF); });
  EXPECT_EQ(Bytes(unit.begin() + 8, unit.end()),
            (Bytes{N, 1, 0, 0, 0, 0, 0, 16, 0, 5, 0, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes dial = Encoded([](uint8_t* b) { return scp_EncodeDial(b, 8, "0912", 4); });
  ASSERT_EQ(dial.size(), 200u);
  EXPECT_EQ(Bytes(dial.begin() + 8, dial.begin() + 24),
            (Bytes{3, 1, 3, 1, 0, 0, 0, 8, 0, 4, '0', '9', '1', '2', 0, 0}));
  const Bytes open = Encoded([](uint8_t* b) { return scp_EncodeBlockRequest(b, 0x2833, 7); });
  EXPECT_EQ(Bytes(open.begin() + 8, open.end()), (Bytes{3, 1, 3, 1, 0, 7, 0, 0}));
  const TaskMessage* head = reinterpret_cast<const TaskMessage*>(dial.data());
  EXPECT_EQ(head->id, 0x282E);
  EXPECT_EQ(head->size, 200);
}

TEST_F(ScpTest, HandlerAnswers) {
  struct Case {
    const char* what;
    char letter;
    std::string payload;
    std::string out;
  };
  const Case cases[] = {
      {"d type 1 with E", 'd', "1123E", Error(3)},
      {"d type 3 0512", 'd', "30512", Error(3)},
      {"d type 3 three digits", 'd', "3091", Error(3)},
      {"d type 0 bad character", 'd', "012x", Error(3)},
      {"d type 4 nine digits", 'd', "4123456789", Error(3)},
      {"d type 5 six digits", 'd', "5123456", Error(3)},
      {"d type 6 starting 0", 'd', "601,2", Error(3)},
      {"d type 6 id too large", 'd', "61,16777215", Error(6)},
      {"d type 6 unknown K", 'd', "62x", Error(3)},
      {"d type 6 extended function above an octet", 'd', "68,77,256", Error(6)},
      {"d type 9", 'd', "9123", Error(3)},
      {"g 5 digits", 'g', "01234", Error(3)},
      {"g ending f", 'g', "12f", Error(3)},
      {"c bad digit", 'c', "4", Error(3)},
      {"c two characters", 'c', "00", Error(3)},
      {"i not hex", 'i', "G0", Error(3)},
      {"v kind 4", 'v', "0441", Error(3)},
      {"v bad hex", 'v', "00G1", Error(3)},
      {"v kind 2 validated", 'v', "02ABCD", "."},
      {"z odd hex", 'z', "107ABC", Error(3)},
      {"z bad channel digits", 'z', "0x1", Error(3)},
      {"z unknown operation", 'z', "507", Error(6)},
      {"z close length", 'z', "2070", Error(3)},
      // The PERS start opens the remote unit command lines, which take b.
      {"b handed to the remote unit command lines", 'b', "hello", "."},
      {"p kind 3", 'p', "31", Error(3)},
      {"p without a handler", 'p', "11", Error(1)},
      {"u", 'u', "00", Error(1)},
      {"y", 'y', "", Error(6)},
      {"e", 'e', "x", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(Line(c.letter, c.payload)), c.out);
  }
}

TEST_F(ScpTest, VirtualKeySendsTheKeyOfItsCharacter) {
  EXPECT_EQ(Send(Line('v', "0041")), ".");
  ASSERT_EQ(Heard(0x0400).size(), 1u);
  EXPECT_EQ(Heard(0x0400)[0], (Bytes{0x00, 0x00, 0x00, 0x11})) << "'A' pressed";
  EXPECT_EQ(Send(Line('v', "012B")), ".");
  EXPECT_EQ(Heard(0x0400).back(), (Bytes{0x00, 0x01, 0x00, 0x0F})) << "'+' released";
  EXPECT_EQ(Send(Line('v', "0047")), ".") << "'G' is no key";
  EXPECT_EQ(Heard(0x0400).size(), 2u);
}

TEST_F(ScpTest, IndicationMaskSendsChangesOfAAndC) {
  EXPECT_EQ(Send(Line('i', "09")), ".");  // A and C
  const auto sent = Heard(0x1CE0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].begin() + 10), (Bytes{0, 0, 0, 0, 0, 1})) << "kind 0, A = 1";
  EXPECT_EQ(Bytes(sent[1].begin() + 4, sent[1].begin() + 10), (Bytes{0, 0, 0, 1, 0, 1})) << "kind 1, C = 1";
  EXPECT_EQ(Send(Line('i', "19")), ".");
  EXPECT_EQ(Heard(0x1CE0).size(), 2u) << "only D changed";
  EXPECT_EQ(scp_HandlerState()->flags[SCP_FLAG_D], 1);
  // B, E or F would need the channel selection service's records, which no
  // service produces: refused (6), the flags as they were.
  for (const char* mask : {"62", "02", "20", "40", "0B"}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(Send(Line('i', mask)), Error(6));
    const uint8_t* f = scp_HandlerState()->flags;
    EXPECT_EQ((std::vector<int>{f[SCP_FLAG_A], f[SCP_FLAG_B], f[SCP_FLAG_C], f[SCP_FLAG_D], f[SCP_FLAG_E], f[SCP_FLAG_F]}),
              (std::vector<int>{1, 0, 1, 1, 0, 0}));
  }
  EXPECT_EQ(Heard(0x1CE0).size(), 2u);
}

// Open, block, close: a block before the open reports 34 with reason 10.
// This radio's link service has no record for channel 5 and refuses the
// open (reason 2), which closes the block again; the block itself is then
// shown on a block state made ready.
TEST_F(ScpTest, DataBlockOpenBlockClose) {
  EXPECT_EQ(Send(Line('z', "105AA")), "." + Frame('p', "22050A") + ".") << "closed: reason 10";
  EXPECT_EQ(Send(Line('z', "005")), "." + Frame('p', "220502") + ".") << "opened, refused by the link service";
  EXPECT_EQ(Heard(0x2833).size(), 1u);
  EXPECT_EQ(scp_HandlerState()->block_state, uint32_t{SCP_BLOCK_CLOSED});
  EXPECT_EQ(scp_HandlerState()->block, nullptr) << "freed with the refusal";
  EXPECT_EQ(Send(Line('z', "205")), "." + Frame('p', "220506") + ".") << "closed: reason 6";
  OnPers([] {
    scp_HandlerState()->block = static_cast<uint8_t*>(sys_Malloc(SCP_BLOCK_BYTES));
    scp_HandlerState()->block_state = SCP_BLOCK_OPEN_REQUESTED;
  });
  EXPECT_EQ(Send(Line('z', "005")), "." + Frame('p', "220504") + ".") << "already open";
  EXPECT_EQ(Send(Line('z', "105AA")), Error(5)) << "open requested: busy";
  scp_HandlerState()->block_state = SCP_BLOCK_READY;
  EXPECT_EQ(Send(Line('z', "105A1b2")).substr(0, 1), ".");
  ASSERT_EQ(Heard(0x2834).size(), 1u);
  EXPECT_EQ(scp_HandlerState()->block[0], 0xA1);
  EXPECT_EQ(scp_HandlerState()->block[1], 0xB2);
  EXPECT_EQ(scp_HandlerState()->block[2], 0xAA) << "the rest filled";
  EXPECT_EQ(scp_HandlerState()->block[127], 0xAA);
  EXPECT_EQ(Send(Line('z', "205")).substr(0, 1), ".");
  EXPECT_EQ(Heard(0x2835).size(), 1u);
  EXPECT_EQ(scp_HandlerState()->block, nullptr);
  EXPECT_EQ(Send(Line('z', "105AA")), "." + Frame('p', "22050A") + ".") << "a block after the close";
}

TEST_F(ScpTest, PassThroughAndServiceParameterReachTheirHandlers) {
  static std::string got;
  static ScpModeCommand mode;
  scp_SetFrameHook([](const uint8_t* block) {
    got.assign(reinterpret_cast<const char*>(block), block[SCP_FRAME_TEXT_MAX]);
  });
  EXPECT_EQ(Send(Line('b', "hello")), ".");
  EXPECT_EQ(got, "hello");
  scp_SetModeListener([](const ScpModeCommand* c) { mode = *c; });
  EXPECT_EQ(Send(Line('p', "2123")), ".");
  EXPECT_EQ(mode.selector, 2u);
  EXPECT_EQ(mode.number, 123u);
  scp_SetFrameHook(nullptr);
  scp_SetModeListener(nullptr);
}

TEST_F(ScpTest, CallControlByCallState) {
  scp_HandlerState()->call_state = 1;
  EXPECT_EQ(Send(Line('c', "")), Error(5));
  EXPECT_EQ(Send(Line('g', "12")), Error(5));
  scp_HandlerState()->call_state = 2;
  EXPECT_EQ(Send(Line('c', "0")), ".");
  EXPECT_EQ(Heard(0x1C88).size(), 1u);
  EXPECT_EQ(Heard(0x2830).size(), 1u);
  scp_HandlerState()->call_state = 0;
  scp_HandlerState()->dial_state = 5;
  EXPECT_EQ(Send(Line('c', "")), ".");
  ASSERT_EQ(Heard(0x1C71).size(), 1u);
  EXPECT_EQ(Heard(0x1C71)[0][8], 0) << "flag 0";
  EXPECT_EQ(scp_HandlerState()->dial_state, 11u);
  EXPECT_EQ(Send(Line('c', "")), ".");
  EXPECT_EQ(Heard(0x2830).size(), 2u) << "no service dial, last call kind 0";
  scp_HandlerState()->dial_state = 4;
  EXPECT_EQ(Send(Line('c', "")), ".");
  EXPECT_EQ(Heard(0x281E).size(), 1u);
  EXPECT_EQ(Send(Line('c', "3")), ".");
  EXPECT_EQ(Heard(0x1CE0).size(), 1u);
}

TEST_F(ScpTest, DialSendsItsMessage) {
  EXPECT_EQ(Send(Line('d', "0123")).substr(0, 1), ".") << "the PERS task's reports follow";
  ASSERT_EQ(Heard(0x282E).size(), 1u);
  const Bytes m = Heard(0x282E)[0];
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 13), (Bytes{3, 1, 3, 1, 0, 0, 0, 0, 0, 3, '1', '2', '3'}));
  EXPECT_EQ(Send(Line('d', "5123")).substr(0, 1), ".");
  ASSERT_EQ(Heard(0x1C71).size(), 1u);
  EXPECT_EQ(Heard(0x1C71)[0][8], 1) << "flag 1";
  EXPECT_EQ(scp_HandlerState()->dial_state, 5u);
}

// d types 4 and 6 through the port: the unit call (service 16) with the
// typed id, and the service dial's kinds mapped to their services, each
// refused (6) while the network disables it.
class ScpServiceDialTest : public ScpTest {
 protected:
  // The factory's trunked network (2), made the current one, allows unit
  // calls and call alerts, not status queries.
  void SetUp() override {
    Start({{{0x1154B, 2}, 1}, {{0x11557, 2}, 1}, {{0x1C803, 2}, 0}});
    OnPers([] { trk_ChannelContextTestEdit()->networkIndex = 2; });
  }
};

TEST_F(ScpServiceDialTest, UnitCallAndServiceDial) {
  struct Case {
    const char* payload;
    bool sent;
    uint8_t service;
    uint32_t id;
  };
  const Case cases[] = {
      {"412345", true, 16, 12345}, {"61,77", true, 5, 77}, {"61,16777214", true, 5, 16777214},
      {"67,77", false, 7, 77}, {"66,77,5", false, 0, 77},  // no unit check service: 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const size_t before = Heard(0x1435).size();
    const std::string out = Send(Line('d', c.payload));
    EXPECT_EQ(out.substr(0, c.sent ? 1 : std::string::npos), c.sent ? "." : Error(6)) << out;
    ASSERT_EQ(Heard(0x1435).size(), before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    const Bytes m = Heard(0x1435).back();
    EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 8), (Bytes{0, 0, 0, c.service}));
    EXPECT_EQ(Bytes(m.begin() + 10, m.begin() + 14),
              (Bytes{static_cast<uint8_t>(c.id >> 24), static_cast<uint8_t>(c.id >> 16), static_cast<uint8_t>(c.id >> 8),
                     static_cast<uint8_t>(c.id)}));
  }
  EXPECT_EQ(scp_HandlerState()->dial_state, 4u) << "set by type 4 only";
}

// A line holds at most 180 characters, so only a caller of the handler
// itself can hand it more than the 250 the block takes.
TEST_F(ScpTest, PassThroughRefusesMoreThan250Characters) {
  static uint32_t calls;
  calls = 0;
  scp_SetFrameHook([](const uint8_t*) { calls++; });
  const std::string text(251, 'x');
  uint32_t r251 = 0;
  uint32_t r250 = 0;
  OnPers([&] {
    r251 = scp_CmdPassThrough(scp_GetSession(), 251, text.data());
    r250 = scp_CmdPassThrough(scp_GetSession(), 250, text.data());
  });
  EXPECT_EQ(r251, uint32_t{SCP_RESULT_FORMAT});
  EXPECT_EQ(r250, uint32_t{SCP_RESULT_OK});
  EXPECT_EQ(calls, 1u);
  scp_SetFrameHook(nullptr);
}

class ScpLocationTest : public ScpTest {
 protected:
  void SetUp() override { Start({{{0x11554, 0}, 2}}); }  // network 0's data mode 2
};

// Every request the location service would take is checked and then
// refused (6): no PERS service takes (kind, sub, value). Selector 3 must
// name the radio's own unit id; selector 0 with a sub other than 0-3 is
// taken without action.
TEST_F(ScpLocationTest, RequestsAreCheckedThenRefused) {
  const std::string own = std::to_string(trk_GetOwnUnitId());
  ASSERT_NE(own, "0");
  const struct {
    std::string payload;
    std::string answer;
  } cases[] = {
      {"30" + own, Error(6)},
      {"30" + own, Error(6)},  // no guard: nothing was posted
      {"30" + std::to_string(trk_GetOwnUnitId() + 1), Error(3)},
      {"0012", Error(6)},
      {"0212", Error(6)},
      {"03", Error(6)},
      {"1012", Error(6)},
      {"2012", Error(6)},
      {"01", Error(3)},
      {"05", "."},
      {"0000", Error(3)},
      {"4012", Error(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(Send(Line('l', c.payload)), c.answer);
  }
}

// Six digits: zone and channel; the entry must exist.
TEST_F(ScpTest, SelectZoneAndChannel) {
  EXPECT_EQ(Send(Line('g', "010001")).substr(0, 1), ".");
  ASSERT_EQ(Heard(0x1D26).size(), 1u);
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(Heard(0x1D26)[0], (Bytes{3, 1, N, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Send(Line('g', "990001")), Error(3)) << "no such zone";
  EXPECT_EQ(Heard(0x1D26).size(), 1u);
}
