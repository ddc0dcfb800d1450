// The key-fill link and frame layer on a programmed radio's serial port 2,
// owned by the link as keyloading mode assigns it, with the engine on the
// key-fill transport: the character timeline on the virtual clock, frames in
// hexadecimal, the error texts, and a key load answered in a KMM frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/power_down.h"
#include "drivers/serial_port_manager.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/kfd_peer.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

using namespace kmm_load;

constexpr uint8_t kLinkPort = 2;
constexpr uint32_t kLinkController = 1;

// CRC-16/MCRF4XX bit by bit, the reference for the layer's table.
uint16_t Crc(const KmmBytes& b) {
  uint16_t crc = 0xFFFF;
  for (uint8_t x : b) {
    crc ^= x;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) != 0 ? static_cast<uint16_t>(crc >> 1 ^ 0x8408) : crc >> 1;
  }
  return crc;
}


// A KMM frame around kmm: C2, L, control, RSI, kmm, check value low first.
KmmBytes LinkKmmFrame(const KmmBytes& kmm, uint8_t control = 0) {
  const auto length = static_cast<uint16_t>(kmm.size() + 6);
  KmmBytes f = LoadCat({{0xC2, uint8_t(length >> 8), uint8_t(length), control, 0x00, 0x00, 0x01}, kmm});
  const uint16_t crc = Crc(KmmBytes(f.begin() + 3, f.end()));
  f.push_back(uint8_t(crc));
  f.push_back(uint8_t(crc >> 8));
  return f;
}

class KfdLinkTest : public KmmKeyLoadMessagesTest {
 protected:
  void SetUp() override {
    KmmKeyLoadMessagesTest::SetUp();
    kmm_TransportRecorderSet(false);
    OnPers([] { kmm_KeyfillPrepare(); });
    Open();
  }
  void TearDown() override {
    io_PortPostEvent(kLinkPort);
    tk::RunFor(20);
    KmmKeyLoadMessagesTest::TearDown();
  }
  static void Open() {
    io_PortPostAssign(kLinkPort, KFD_PORT_OWNER, &kmm_KeyfillPortOps);
    tk::RunFor(20);
    ASSERT_EQ(io_PortGetOwner(kLinkPort), KFD_PORT_OWNER);
  }
  static void Feed(const std::string& s, uint64_t ms = 50) {
    board_SerialFeed(kLinkController, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    tk::RunFor(ms);
  }
  static std::string Drain() {
    uint8_t out[1200];
    const size_t n = board_SerialTake(kLinkController, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
  }
  static size_t PowerEvents() {
    size_t n = 0;
    for (const Heard& h : HeardMessages()) n += h.first == PATH_MSG_POWER_EVENT ? 1 : 0;
    return n;
  }
};

TEST_F(KfdLinkTest, CheckValueIsMcrf4xx) {
  EXPECT_EQ(kfd_Crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x6F91);
  const KmmBytes b = Series(0x10, 200);
  EXPECT_EQ(kfd_Crc16(b.data(), 200), Crc(b));
}

TEST_F(KfdLinkTest, PromptCommandsAndSilence) {
  EXPECT_EQ(kfd_LinkTestState(), KFD_OPENED);
  tk::RunFor(700);
  EXPECT_EQ(Drain(), "");
  tk::RunFor(60);
  EXPECT_EQ(Drain(), ":") << "the first prompt at 750 ms";
  // Silence before any traffic never asks for the power-down.
  tk::RunFor(10'000);
  EXPECT_EQ(PowerEvents(), 0u);
  // Lower case as upper case; a query line swallowed up to CR; 'S' and 'K'
  // ignored outside their states; 'P' ignored.
  Feed("h");
  EXPECT_EQ(Drain(), "h");
  Feed("Q 0123\rHP");
  EXPECT_EQ(Drain(), "h");
  EXPECT_EQ(kfd_LinkTestState(), KFD_IDLE);
  EXPECT_EQ(kfd_LinkTestTimeoutMs(), KFD_TIMEOUT_SHORT_MS) << "a batch holding 'H'";
  Feed("s");
  EXPECT_EQ(kfd_LinkTestState(), KFD_WAIT_FRAME);
  Feed("S");
  EXPECT_EQ(kfd_LinkTestState(), KFD_WAIT_FRAME) << "'S' ignored while waiting for 'K'";
  Feed("k");
  EXPECT_EQ(kfd_LinkTestState(), KFD_RECEIVE);
  EXPECT_EQ(kfd_LinkTestTimeoutMs(), KFD_TIMEOUT_LONG_MS);
  EXPECT_EQ(PowerEvents(), 0u);
  // 5.1 s of silence after traffic: the power-down request, once.
  tk::RunFor(5'000);
  EXPECT_EQ(PowerEvents(), 0u);
  tk::RunFor(200);
  EXPECT_EQ(PowerEvents(), 1u);
}

TEST_F(KfdLinkTest, SessionFramesAnsweredByTheLayer) {
  tk::RunFor(800);
  EXPECT_EQ(Drain(), ":");
  Feed("SKC0");
  EXPECT_EQ(Drain(), "kD0\r");
  EXPECT_EQ(kfd_LinkTestState(), KFD_WAIT_FRAME) << "ready for the next 'K'";
  Feed("Kc1");
  EXPECT_EQ(Drain(), "kC1\r");
  Feed("K92");
  EXPECT_EQ(Drain(), "k90x");
  EXPECT_EQ(kfd_LinkTestState(), KFD_IDLE);
  EXPECT_EQ(PowerEvents(), 0u);
  // A KMM frame with L = 0 never completes, whatever follows.
  Feed("SKC20000" + HexOf(Series(1, 40)));
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(kfd_LinkTestState(), KFD_RECEIVE);
}

TEST_F(KfdLinkTest, ErrorsAnswerTheirTextAndAskForThePowerDown) {
  struct Row {
    const char* name;
    std::string input;  // after the prompt
    const char* text;
  };
  // The power-down request each error raises is held back here (it would
  // power the radio down); the last case lets it through.
  RunOnTask(TASK_PERS, [] { path_PowerEventDisable(1); });
  const std::vector<Row> rows = {
      {"R", "R", "<E01>"},
      {"T", "SKT", "<E02>"},
      {"unexpected character", "Z", "<E04>"},
      {"unknown opcode", "SKAA", "<E10>"},
      {"check value bytes swapped", [] {
         KmmBytes f = LinkKmmFrame({0x0C, 0x00, 0x07});
         std::swap(f[f.size() - 1], f[f.size() - 2]);
         return "SK" + HexOf(f);
       }(), "<E06>"},
      {"plain frame shorter than its fields", "SK" + HexOf({0xC2, 0x00, 0x02, 0x00, 0x00}), "<E06>"},
      {"enciphered frame shorter than its fields",
       "SK" + HexOf(LoadCat({{0xC2, 0x00, 0x12, 0x02}, KmmBytes(17, 0)})), "<E06>"},
      {"enciphered with a key not held", [] {
         KmmBytes f = LinkKmmFrame(LoadCat({Series(1, 8), {0x00, 0x84, 0x77, 0x77, 0x00}, {1, 2, 3}}), 0x02);
         f[f.size() - 1] ^= 0xFF;  // the key is looked up before the check value
         return "SK" + HexOf(f);
       }(), "<E07>"},
      {"the 540th byte", "SK" + HexOf(LoadCat({{0xC2, 0x00, 0x00}, KmmBytes(537, 0x11)})), "<E09>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tk::RunFor(800);
    EXPECT_EQ(Drain(), ":");
    for (size_t at = 0; at < row.input.size(); at += 100) Feed(row.input.substr(at, 100), 20);
    EXPECT_EQ(Drain(), row.text);
    EXPECT_EQ(kfd_LinkTestState(), KFD_ERROR);
    // A new session on the port.
    io_PortPostEvent(kLinkPort);
    tk::RunFor(20);
    EXPECT_EQ(kfd_LinkTestState(), 0xFFFFFFFFu) << "the close freed the session";
    Open();
  }
  RunOnTask(TASK_PERS, [] { path_PowerEventDisable(0); });
  tk::RunFor(800);
  EXPECT_EQ(Drain(), ":");
  Feed("SKG0", 5);
  EXPECT_EQ(Drain(), "<E03>");
  EXPECT_EQ(PowerEvents(), 1u);
}

TEST_F(KfdLinkTest, KeyLoadAnsweredInAKmmFrame) {
  tk::RunFor(800);
  EXPECT_EQ(Drain(), ":");
  // Byte by byte: nothing until the frame's last byte.
  const KmmBytes kmm = ToRadio(30, LoadCat({{0x00, 0x80, 0x00, 0x00}, {1}, {0x00, 0x01, 0x81, 8, 1},
                                            {0x00, 0x00, 0x05, 0x00, 0x42}, kDesKey}));
  const KmmBytes frame = LinkKmmFrame(kmm);
  const std::string hex = HexOf(frame);
  Feed("SK");
  for (size_t i = 0; i + 2 < hex.size(); i += 2) Feed(hex.substr(i, 2), 2);
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(kfd_LinkTestState(), KFD_RECEIVE);
  Feed(hex.substr(hex.size() - 2), 300);
  const KmmBytes answer = {0x1D, 0x00, 0x0D, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1,
                           0x1E, 0x01, 0x81, 0x00, 0x42, 0x00};
  KmmBytes reply = LoadCat({{0xC2, 0x00, uint8_t(answer.size() + 6), 0x00, 0x98, 0x96, 0x7F}, answer});
  const uint16_t crc = Crc(KmmBytes(reply.begin() + 3, reply.end()));
  reply.push_back(uint8_t(crc));
  reply.push_back(uint8_t(crc >> 8));
  EXPECT_EQ(reply.size(), answer.size() + 9);
  EXPECT_EQ(Drain(), "k" + HexOf(reply) + "\r");
  EXPECT_EQ(Material(Stored(0x0005, 0x01)), kDesKey);
  tk::RunFor(100);
  EXPECT_EQ(kfd_FrameTestLiveStreams(), 0u) << "the received KMM freed";
  Feed("K92");
  EXPECT_EQ(Drain(), "k90x");
}

// The link port's device with a transmit space the test sets: writes are
// recorded and passed on, a transmit-space notification is held until the
// test frees space.
struct SpaceDevice {
  static inline IoDeviceOps ops;
  static inline const IoDeviceOps* real = nullptr;
  static inline IoDevice* device = nullptr;
  static inline uint16_t space = 0;
  static inline std::vector<std::string> writes;
  static inline std::vector<uint16_t> asked;
  static inline IoNotifyFn held = nullptr;

  static void Install(uint16_t initial) {
    device = io_PortGetDevice(kLinkPort);
    real = device->ops;
    ops = *real;
    space = initial;
    writes.clear();
    asked.clear();
    held = nullptr;
    ops.tx_space = [](IoDevice*) { return space; };
    ops.write = [](IoDevice* d, const void* src, uint16_t n) {
      writes.emplace_back(static_cast<const char*>(src), n);
      return real->write(d, src, n);
    };
    ops.notify_tx = [](IoDevice*, uint16_t min, IoNotifyFn fn) {
      asked.push_back(min);
      held = fn;
    };
    device->ops = &ops;
  }
  static void Remove() {
    if (device != nullptr) device->ops = real;
    device = nullptr;
  }
  static void Free(uint16_t n) {
    space = n;
    const IoNotifyFn fn = held;
    held = nullptr;
    if (fn != nullptr) RunOnTask(TASK_PERS, [fn] { fn(kLinkPort); });
    tk::RunFor(5);
  }
};

class KfdLinkSpaceTest : public KfdLinkTest {
 protected:
  void TearDown() override {
    SpaceDevice::Remove();
    board_DspCipherSilent(34, false);
    KfdLinkTest::TearDown();
  }
  // The test kit's device over the link's serial line.
  tk::KfdPeer peer_{[](const std::string& chars) { Feed(chars, 5); }};
};

const KmmBytes kClearLoad = ToRadio(30, LoadCat({{0x00, 0x80, 0x00, 0x00}, {1}, {0x00, 0x01, 0x81, 8, 1},
                                                 {0x00, 0x00, 0x05, 0x00, 0x42}, kDesKey}));
const KmmBytes kLoadAnswer = {0x1D, 0x00, 0x0D, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1,
                              0x1E, 0x01, 0x81, 0x00, 0x42, 0x00};

TEST_F(KfdLinkSpaceTest, RepliesWaitForTransmitSpaceInWholePairs) {
  tk::RunFor(800);
  EXPECT_EQ(Drain(), ":");
  SpaceDevice::Install(0);
  // 'h' waits for space; a second 'H' meanwhile (state 2) is not answered again.
  Feed("H");
  EXPECT_EQ(kfd_LinkTestState(), KFD_SEND_CONTROL);
  Feed("H");
  EXPECT_EQ(kfd_LinkTestState(), KFD_SEND_CONTROL);
  SpaceDevice::Free(7);
  EXPECT_EQ(Drain(), "h");
  EXPECT_EQ(kfd_LinkTestState(), KFD_IDLE);

  // Seven free characters: the reply's hex goes in pairs, six at a time, each
  // notification asking for what is left (at most 1200).
  const std::string hex = tk::KfdPeer::Hex(tk::KfdPeer::KmmFrame(kLoadAnswer, 0x98967F));
  SpaceDevice::writes.clear();
  SpaceDevice::asked.clear();
  peer_.SendFrame(tk::KfdPeer::KmmFrame(kClearLoad, 1));
  tk::RunFor(300);
  for (int i = 0; i < 40 && SpaceDevice::held != nullptr; ++i) SpaceDevice::Free(7);
  std::string sent;
  for (const std::string& w : SpaceDevice::writes) sent += w;
  EXPECT_EQ(sent, "k" + hex + "\r");
  ASSERT_EQ(SpaceDevice::writes.size(), 1 + (hex.size() + 5) / 6 + 1);
  for (size_t i = 1; i + 1 < SpaceDevice::writes.size(); ++i) {
    EXPECT_EQ(SpaceDevice::writes[i].size(), i + 2 < SpaceDevice::writes.size() ? 6u : hex.size() - 6 * (i - 1));
  }
  ASSERT_EQ(SpaceDevice::asked.size(), SpaceDevice::writes.size() - 3);
  for (size_t i = 0; i < SpaceDevice::asked.size(); ++i) EXPECT_EQ(SpaceDevice::asked[i], hex.size() - 6 * (i + 1));
  peer_.Take(Drain());
  ASSERT_FALSE(peer_.replies().empty());
  KmmBytes kmm;
  EXPECT_TRUE(tk::KfdPeer::KmmOf(peer_.replies().back().frame, &kmm));
  EXPECT_EQ(kmm, kLoadAnswer);

  // 1200 free: one write. A reply cut off by 'S' (state 5): a new frame.
  SpaceDevice::Free(1200);
  SpaceDevice::writes.clear();
  peer_.SendFrame(tk::KfdPeer::KmmFrame(kClearLoad, 1));
  tk::RunFor(300);
  EXPECT_EQ(SpaceDevice::writes, (std::vector<std::string>{"k", hex, "\r"}));
  Drain();
  SpaceDevice::space = 7;
  peer_.SendFrame(tk::KfdPeer::KmmFrame(kClearLoad, 1));
  tk::RunFor(300);
  EXPECT_EQ(kfd_LinkTestState(), KFD_SEND_FRAME);
  Feed("S");
  EXPECT_EQ(kfd_LinkTestState(), KFD_WAIT_FRAME) << "'S' restarts in state 5";
  SpaceDevice::Free(1200);
  EXPECT_EQ(kfd_LinkTestState(), KFD_WAIT_FRAME);
  EXPECT_EQ(PowerEvents(), 0u);
}

TEST_F(KfdLinkSpaceTest, PromptStateIgnoresStartAndEncipheredFramesAreDeciphered) {
  Feed("S");
  EXPECT_EQ(kfd_LinkTestState(), KFD_OPENED) << "'S' before the prompt";
  tk::RunFor(KFD_TIMEOUT_LONG_MS);
  EXPECT_EQ(Drain(), ":");
  // A KMM enciphered under a traffic key the radio holds.
  const tk::KfdKey traffic = {0x81, 0x0007, kDesKey};
  ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 0x0002, traffic.keyId, traffic.material), 0u);
  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  peer_.SendFrame(tk::KfdPeer::EncipheredKmmFrame(traffic, iv, kClearLoad, 1));
  tk::RunFor(300);
  peer_.Take(Drain());
  ASSERT_EQ(peer_.replies().size(), 1u);
  KmmBytes kmm;
  EXPECT_TRUE(tk::KfdPeer::KmmOf(peer_.replies()[0].frame, &kmm));
  EXPECT_EQ(kmm, kLoadAnswer);
  EXPECT_EQ(Material(Stored(0x0005, 0x01)), kDesKey);
}

TEST_F(KfdLinkSpaceTest, EngineSlowerThanTheTimeOutMeetsThePowerDownFirst) {
  tk::RunFor(800);
  EXPECT_EQ(Drain(), ":");
  // The key is wrapped under a key-encryption key; the block machine that
  // unwraps it gets no answer.
  ASSERT_NE(StoreKek(0x81, 0x0A01, kDesKek), 0u);
  board_DspCipherSilent(34, true);
  const tk::KfdKey kek = {0x81, 0x0A01, kDesKek};
  KmmBytes body;
  ASSERT_TRUE(tk::KfdPeer::KeysetLoadBody({0x81, 0x0042, kDesKey}, 0x01, 0x0005, false, &kek, &body));
  EXPECT_EQ(KmmBytes(body.end() - 8, body.end()), DesEnciphered(kDesKey, kDesKek)) << "DES-OFB as the model";
  peer_.SendFrame(tk::KfdPeer::KmmFrame(tk::KfdPeer::Kmm(30, 7654321, 9999999, body), 1));
  tk::RunFor(KFD_TIMEOUT_LONG_MS - 100);
  EXPECT_EQ(PowerEvents(), 0u);
  tk::RunFor(200);
  EXPECT_EQ(PowerEvents(), 1u);
  EXPECT_EQ(Drain(), "") << "no reply yet";
}

}  // namespace
