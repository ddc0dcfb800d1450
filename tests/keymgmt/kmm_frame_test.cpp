// Key management frames and RSIs on a booted radio: the header parser's
// checks on every transport kind, the header writer's bytes, the RSI
// classes, the stored RSIs and message numbers, and the number window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/testkit.h"
#include "storage/codeplug_writer.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOwn = 7654321;       // 74 CB B1
constexpr uint32_t kFacility = 9999999;  // 98 96 7F
constexpr uint32_t kGroup = 10000001;

void Put24(Bytes* b, uint32_t v) { b->insert(b->end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// A frame: id, length (the bytes behind it unless given), format, RSIs, a
// number in the format's width and a body.
Bytes Frame(uint8_t id, uint8_t format, uint32_t dst, uint32_t src, uint32_t mn = 0, Bytes body = {},
            int length = -1) {
  Bytes b = {id, 0, 0, format};
  Put24(&b, dst);
  Put24(&b, src);
  const int width[4] = {0, 1, 2, 4};
  for (int i = width[(format & 0x30) >> 4] - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(mn >> (8 * i)));
  b.insert(b.end(), body.begin(), body.end());
  const uint16_t n = static_cast<uint16_t>(length >= 0 ? length : static_cast<int>(b.size()) - 3);
  b[1] = static_cast<uint8_t>(n >> 8);
  b[2] = static_cast<uint8_t>(n);
  return b;
}

struct Parsed {
  bool ok;
  uint16_t read;  // bytes consumed
};
Parsed Parse(const Bytes& frame) {
  ByteStream* s = sys_StreamNewZeroed(static_cast<uint16_t>(frame.size() + 1));
  sys_StreamWrite(s, frame.data(), static_cast<uint32_t>(frame.size()));
  const bool ok = kmm_ParseHeader(s);
  const Parsed p{ok, sys_StreamReadPos(s)};
  sys_StreamFree(s);
  return p;
}

Bytes Written(uint8_t id, bool request) {
  ByteStream* s = sys_StreamNewZeroed(64);
  kmm_WriteResponseHeader(s, id, request);
  Bytes out(sys_StreamAvailable(s));
  sys_StreamReadBytes(s, out.data(), static_cast<uint32_t>(out.size()));
  sys_StreamFree(s);
  return out;
}

class KmmFrameTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
    kmm_HeaderTestReset();
    ResetKmmEngine();
  }
  void TearDown() override {
    kmm_TransportTestSet(0, 0);
    BootedTest::TearDown();
  }
};

// One row per check of the parser, on the transport kinds given.
TEST_F(KmmFrameTest, HeaderParseTable) {
  struct Row {
    const char* name;
    std::vector<uint32_t> kinds;
    Bytes frame;
    bool ok;
    int read;  // bytes consumed; -1 not checked
  };
  const Bytes twelve = Frame(12, 0x80, kOwn, kFacility);
  Bytes excess = twelve;
  excess.insert(excess.end(), {1, 2, 3});
  const std::vector<Row> rows = {
      {"6 bytes: nothing read", {1, 2, 3, 4}, Bytes(twelve.begin(), twelve.begin() + 6), false, 0},
      {"length beyond the data", {1, 2, 3, 4}, Frame(12, 0x80, kOwn, kFacility, 0, {}, 8), false, 3},
      {"message 12, immediate", {1, 2, 3, 4}, twelve, true, 10},
      {"bytes beyond the length", {2}, excess, true, 10},
      {"message 12 with an 8-bit number and no MAC", {2, 3}, Frame(12, 0x90, kOwn, kFacility, 5), false, -1},
      {"message 1 delayed", {2, 3}, Frame(1, 0x40, kOwn, kFacility), false, -1},
      {"message 2 delayed, numbered and signed", {2, 3}, Frame(2, 0x68, kOwn, kFacility, 0x1234), true, 12},
      {"message 23 immediate off the key-fill link", {2, 3, 4}, Frame(23, 0x80, kOwn, kFacility), false, -1},
      {"message 23 immediate on the key-fill link", {1}, Frame(23, 0x80, kOwn, kFacility), true, 10},
      {"message 23 without response on the key-fill link", {1}, Frame(23, 0x00, kOwn, kFacility), false, -1},
      {"message 23 without response", {2, 3}, Frame(23, 0x00, kOwn, kFacility), true, 10},
      {"destination 0", {1, 2, 3, 4}, Frame(12, 0x80, 0, kFacility), false, -1},
      {"destination every radio", {1, 2, 3, 4}, Frame(12, 0x80, KMM_RSI_ALL, kFacility), true, 10},
      {"destination the default facility", {2}, Frame(12, 0x80, kFacility, kFacility), true, 10},
      {"another individual destination", {1, 2}, Frame(12, 0x80, kOwn + 1, kFacility), false, -1},
      {"a group destination, no group held", {1, 2}, Frame(12, 0x80, kGroup, kFacility), false, -1},
      {"a foreign source on the data service and UDP", {2, 3}, Frame(12, 0x80, kOwn, 1234), false, -1},
      {"a foreign source on the local transports", {1, 4}, Frame(12, 0x80, kOwn, 1234), true, 10},
      {"message 13 without a number", {2, 3}, Frame(13, 0x80, kOwn, kFacility), false, -1},
      {"message 13 without a number, locally", {1, 4}, Frame(13, 0x80, kOwn, kFacility), true, 10},
      {"message 13 with a 32-bit number", {2}, Frame(13, 0xB8, kOwn, kFacility, 0x01020304), true, 14},
      // Mend: a length that does not cover the number is a cut header.
      {"length 7 with a 16-bit number", {2}, Frame(13, 0xA8, kOwn, kFacility, 0x0102, {}, 7), false, -1},
      {"length 7 without a number", {1}, Frame(13, 0x80, kOwn, kFacility, 0, {}, 7), true, 10},
      {"length 6: the RSIs cut", {1}, Frame(13, 0x80, kOwn, kFacility, 0, {}, 6), false, -1},
  };
  for (const Row& r : rows) {
    for (uint32_t kind : r.kinds) {
      SCOPED_TRACE(std::string(r.name) + " on kind " + std::to_string(kind));
      kmm_TransportTestSet(kind, 0);
      const Parsed p = Parse(r.frame);
      EXPECT_EQ(p.ok, r.ok);
      if (r.read >= 0) {
        EXPECT_EQ(p.read, r.read);
      }
    }
  }
  EXPECT_FALSE(tk::Logged(KMM_LOG_FRAME_SHORT)) << "a checked header never reads short";
  // The facility and group RSIs as stored.
  kmm_TransportTestSet(KMM_TRANSPORT_UDP, 0);
  ASSERT_TRUE(kmm_RsiSet(3, 8888888));
  EXPECT_FALSE(Parse(Frame(12, 0x80, kFacility, 8888888)).ok) << "9999999 is not the stored facility";
  EXPECT_TRUE(Parse(Frame(12, 0x80, kOwn, 8888888)).ok);
  ASSERT_TRUE(kmm_RsiSet(2, kGroup));
  EXPECT_TRUE(Parse(Frame(12, 0x80, kGroup, 8888888)).ok);
  EXPECT_EQ(kmm_RxDestinationRsi(), kGroup);
  EXPECT_EQ(kmm_RxSourceRsi(), 8888888u);
  // A received length of 8 is a frame of 11.
  kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
  EXPECT_TRUE(Parse(Frame(13, 0x80, kOwn, 5, 0, {0xAB}, 8)).ok);
  EXPECT_EQ(kmm_RxFrameLength(), 11);
  EXPECT_EQ(kmm_RxMessageId(), 13);
  EXPECT_EQ(kmm_RxResponseKind(), 0x80);
}

// The accessors read the format fields masked in place.
TEST_F(KmmFrameTest, AccessorsMaskInPlace) {
  ASSERT_TRUE(Parse(Frame(2, 0x6C | 0x03, kOwn, kFacility, 0x4321)).ok);
  EXPECT_EQ(std::vector<uint32_t>({kmm_RxResponseKind(), kmm_RxMnType(), kmm_RxMacType(), kmm_RxMessageNumber()}),
            std::vector<uint32_t>({0x40, 0x20, 0x0C, 0x4321}));
}

// The bytes a peer sees of the headers the radio writes.
TEST_F(KmmFrameTest, HeaderWriterGoldens) {
  ASSERT_TRUE(Parse(Frame(12, 0x80, kOwn, kFacility)).ok);
  EXPECT_EQ(Written(12, false), Bytes({0x0C, 0xDE, 0xAD, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1}));
  EXPECT_EQ(kmm_TxMessageId(), 12);
  EXPECT_EQ(kmm_TxResponseKind(), 0x00);
  kmm_SetRxSourceRsi(kmm_RsiGet(3));
  EXPECT_EQ(Written(12, true), Bytes({0x0C, 0xDE, 0xAD, 0x80, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1}));
  // Message 37 always asks for an answer; it is not numbered while no MAC
  // signs it, but its number is drawn.
  EXPECT_EQ(Written(37, false), Bytes({0x25, 0xDE, 0xAD, 0x80, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1}));
  EXPECT_EQ(kmm_MnGet(kOwn, 1), 1u);
  EXPECT_EQ(kmm_TxMnType(), 0x00);
  EXPECT_EQ(kmm_TxMacType(), 0x00);
  // With a DES-OFB key it carries the 4-byte MAC with key fields and its number.
  ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 20, 1, Bytes(8, 0x5A)), 0u);
  EXPECT_EQ(Written(37, false), Bytes({0x25, 0xDE, 0xAD, 0xAC, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x00, 0x02}));
  kmm_KeysTestEmptyRecords();
  kmm_FrameTestReset();
}

TEST_F(KmmFrameTest, RsiClassesAndStoredRsis) {
  const std::vector<std::pair<uint32_t, uint8_t>> classes = {{0, 0},        {1, 1},        {9999998, 1},
                                                             {9999999, 3},  {10000000, 2}, {16777215, 2},
                                                             {16777216, 0}, {0xFFFFFFFF, 0}};
  for (const auto& [rsi, c] : classes) EXPECT_EQ(rsi_classify(rsi), c) << rsi;
  EXPECT_TRUE(kmm_IsAllOnesRsi(0xFFFFFF));
  EXPECT_FALSE(kmm_IsAllOnesRsi(0xFFFFFE));
  EXPECT_EQ(kmm_RsiGet(1), kOwn) << "the instance is closed";
  EXPECT_EQ(kmm_RsiGet(2), 0u) << "no group held";
  EXPECT_EQ(kmm_RsiGet(3), kFacility) << "variable 10 zero";
  EXPECT_EQ(kmm_RsiGet(4), 0u);
  EXPECT_TRUE(tk::Logged(KMM_LOG_RSI_KIND));
  EXPECT_EQ(kmm_MnPeriodGet(), 1680);
  // Failure is not reported as success: nothing stored, false.
  bool set = true;
  RunOnTask(TASK_PERS, [&set] { set = kmm_RsiSet(1, 1234567); });
  EXPECT_FALSE(set) << "no codeplug to write";
  EXPECT_EQ(kmm_RsiGet(1), kOwn);
  nv_TestRefuseSessions(true);
  EXPECT_FALSE(kmm_RsiSet(3, 5));
  EXPECT_FALSE(kmm_MnSet(kOwn, 0, 5));
  EXPECT_FALSE(kmm_MnPeriodSet(5));
  nv_TestRefuseSessions(false);
  EXPECT_EQ(kmm_RsiGet(3), kFacility);
  EXPECT_FALSE(kmm_RsiSet(7, 5));
  // The group RSI and the group number share variable 7.
  ASSERT_TRUE(kmm_RsiSet(2, kGroup));
  ASSERT_TRUE(kmm_MnSet(kGroup, 0, 0x55));
  Bytes v7(8);
  (void)nv_Read(KMM_NV_GROUP, v7.data(), 8);
  EXPECT_EQ(v7, Bytes({0x00, 0x98, 0x96, 0x81, 0, 0, 0, 0x55}));
  EXPECT_EQ(kmm_MnGet(kGroup, 7), 0x55u);
  EXPECT_FALSE(kmm_MnSet(kFacility, 0, 1)) << "no number is kept for the facility";
  EXPECT_TRUE(kmm_MnSet(kOwn, 2, 9));
  EXPECT_EQ(kmm_MnGet(kOwn, 0), 9u);
  EXPECT_EQ(kmm_MnGet(kOwn, 1), 9u);
}

// The own individual RSI comes from the codeplug and is written there.
class KmmOwnRsiTest : public tk::MachineTest {};

TEST_F(KmmOwnRsiTest, CodeplugFieldReadAndWritten) {
  FirstStartWithFactoryCodeplug();
  if (HasFatalFailure()) return;
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  EXPECT_EQ(kmm_RsiGet(1), kOwn) << "the factory value";
  bool set = false;
  RunOnTask(TASK_PERS, [&set] { set = kmm_RsiSet(1, 1234567); });
  EXPECT_TRUE(set);
  EXPECT_EQ(kmm_RsiGet(1), 1234567u);
  db_WriterTestFailNextBlock(7);
  RunOnTask(TASK_PERS, [&set] { set = kmm_RsiSet(1, 2345678); });
  EXPECT_FALSE(set) << "refused by the writer";
  EXPECT_EQ(kmm_RsiGet(1), 1234567u);
}

TEST_F(KmmFrameTest, MessageNumberWindow) {
  struct Row {
    uint32_t last;
    uint8_t format;
    uint32_t mn;
    bool ok;
  } rows[] = {{65000, 0x80, 65500, true}, {65000, 0x80, 100, true},   {65000, 0x80, 2000, false},
              {65000, 0x80, 1144, false}, {65000, 0x40, 65000, true}, {65000, 0x00, 65000, false},
              {65000, 0xC0, 65500, false}, {100, 0x00, 101, true},    {100, 0x00, 1780, false},
              {100, 0x40, 100, true},      {100, 0x40, 99, false},    {100, 0xC0, 101, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.last) + "/" + std::to_string(r.format) + "/" + std::to_string(r.mn));
    ASSERT_TRUE(kmm_MnSet(kOwn, 0, r.last));
    EXPECT_EQ(kmm_CheckMessageNumber(13, kOwn, r.mn, r.format), r.ok);
    EXPECT_EQ(kmm_MnGet(kOwn, 0), r.ok ? r.mn : r.last) << "an accepted number is kept";
  }
  // Mend: the number belongs to the RSI the command was addressed to, not to
  // the facility that sent it; 0xFFFFFF counts as the individual RSI.
  ASSERT_TRUE(kmm_MnSet(kOwn, 0, 10));
  ASSERT_TRUE(Parse(Frame(13, 0xA8, kOwn, kFacility, 11)).ok);
  EXPECT_TRUE(kmm_CheckMessageNumber(kmm_RxMessageId(), kmm_RxDestinationRsi(), kmm_RxMessageNumber(), 0x80));
  EXPECT_TRUE(kmm_CheckMessageNumber(13, KMM_RSI_ALL, 12, 0x80));
  EXPECT_EQ(kmm_MnGet(kOwn, 0), 12u);
  EXPECT_FALSE(kmm_CheckMessageNumber(13, kFacility, 13, 0x80));
  // Answers to the radio's own messages: only its last sent number.
  ASSERT_TRUE(kmm_MnSet(kOwn, 1, 500));
  for (uint8_t id : {22, 36, 38}) {
    EXPECT_TRUE(kmm_CheckMessageNumber(id, kOwn, 500, 0x00)) << int(id);
    EXPECT_FALSE(kmm_CheckMessageNumber(id, kOwn, 501, 0x00)) << int(id);
  }
  EXPECT_EQ(kmm_MnGet(kOwn, 0), 12u) << "nothing stored for answers";
}

TEST_F(KmmFrameTest, OwnNumbersAndFields) {
  ASSERT_TRUE(kmm_MnSet(kOwn, 1, 0xFFFFFFFF));
  uint32_t n = 7;
  EXPECT_TRUE(kmm_NextMessageNumber(35, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(kmm_NextMessageNumber(39, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(kmm_NextMessageNumber(12, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(kmm_MnGet(kOwn, 1), 1u);
  const std::vector<std::pair<uint8_t, Bytes>> widths = {
      {0x00, {}}, {0x10, {0x04}}, {0x20, {0x03, 0x04}}, {0x30, {0x01, 0x02, 0x03, 0x04}}};
  for (const auto& [format, bytes] : widths) {
    SCOPED_TRACE(int(format));
    ByteStream* s = sys_StreamNewZeroed(8);
    kmm_WriteMnField(s, static_cast<uint8_t>(format | 0xCF), 0x01020304);
    Bytes out(sys_StreamAvailable(s));
    sys_StreamPeekBytesAt(s, 0, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(out, bytes);
    uint32_t want = 0;
    for (uint8_t b : bytes) want = want << 8 | b;
    EXPECT_EQ(kmm_ReadMnField(s, format), want);
    sys_StreamFree(s);
  }
  tk::ClearLogs();
  ByteStream* s = sys_StreamNewZeroed(8);
  sys_StreamWrite(s, Bytes({0xAA, 0xBB}).data(), 2);
  EXPECT_EQ(kmm_ReadMnField(s, 0x30), 0xAABB0000u) << "a short read in a zeroed value";
  EXPECT_EQ(tk::LogCount(KMM_LOG_MN_FIELD), 1u);
  sys_StreamFree(s);
}

TEST_F(KmmFrameTest, ProtectedMessages) {
  EXPECT_TRUE(kmm_MessageProtected(13));
  EXPECT_FALSE(kmm_MessageProtected(12));
  EXPECT_FALSE(kmm_MessageProtected(49));
  EXPECT_FALSE(kmm_MessageProtected(35)) << "no traffic key held";
  const Bytes key(32, 0x3C);
  ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 5, 5, key), 0u);
  EXPECT_TRUE(kmm_MessageProtected(35));
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  EXPECT_FALSE(kmm_MessageProtected(13));
  kmm_TransportTestSet(KMM_TRANSPORT_UDP, KMM_TRANSPORT_LOCAL);
  EXPECT_TRUE(kmm_TransportIsLocal()) << "while the local endpoint opens";
}

// The engine's seam: a handler's end is recorded once; jobs run at once.
TEST_F(KmmFrameTest, EngineSeam) {
  kmm_HandlerDone(0, 0);
  EXPECT_TRUE(tk::Logged(KMM_LOG_HANDLER_DONE)) << "no command";
  ByteStream* in = sys_StreamNewZeroed(4);
  kmm_EngineTestEnterHandler(in, nullptr);
  EXPECT_TRUE(kmm_IsBusy());
  EXPECT_EQ(kmm_InputStream(), in);
  EXPECT_EQ(kmm_OutputStream(), nullptr);
  kmm_HandlerDone(KMM_STATUS_NO_SUCH_ITEM, 3);
  tk::ClearLogs();
  kmm_HandlerDone(0, 0);
  EXPECT_TRUE(tk::Logged(KMM_LOG_HANDLER_DONE)) << "a second call";
  const KmmHandlerResult r = kmm_EngineTestLeaveHandler();
  EXPECT_TRUE(r.done);
  EXPECT_EQ(std::vector<uint8_t>({r.status, r.status2}), std::vector<uint8_t>({2, 3}));
  EXPECT_FALSE(kmm_IsBusy());
  sys_StreamFree(in);
  static uint32_t ran;
  ran = 0;
  const uint32_t arg = 5;
  EXPECT_TRUE(kmm_QueueAdd([](const void* a) { ran += *static_cast<const uint32_t*>(a); }, &arg, 4));
  EXPECT_EQ(ran, 5u);
  EXPECT_FALSE(kmm_QueueAdd([](const void*) {}, nullptr, 4));
  EXPECT_TRUE(tk::Logged(KMM_LOG_QUEUE_REFUSED));
  const KmmRequestItem req{37, 0, 0, 0, 0};
  kmm_StartRequest(&req);
  EXPECT_EQ(kmm_EngineTestRequestedId(), 37);
  uint16_t flags[2] = {9, 9};
  kmm_GetProfileFlags(flags);
  EXPECT_EQ(flags[0] + flags[1], 0);
}

}  // namespace
