// Packet buffer functions over lwIP pbufs, and lwIP's system hooks on the
// radio's timers and CP task.
#include <gtest/gtest.h>

#include "core/byte_stream.h"
#include "lwip/pbuf.h"
#include "lwip/sys.h"
#include "packet_data/data_port/lwip_sys_hooks.h"
#include "tests/packet_data/net_fixture.h"

namespace nettest {
namespace {

class NetPbufTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    net_StackEnsureStarted();
    live_ = net_PbufLiveCount();
  }
  void TearDown() override {
    EXPECT_EQ(net_PbufLiveCount(), live_) << "every pbuf freed";
    tk::MachineTest::TearDown();
  }
  static NetPbuf* Filled(uint16_t n, uint8_t first) {
    NetPbuf* p = net_PbufAlloc(n);
    for (uint16_t i = 0; i < n; ++i) static_cast<uint8_t*>(p->payload)[i] = static_cast<uint8_t>(first + i);
    return p;
  }
  uint32_t live_ = 0;
};

TEST_F(NetPbufTest, ChainReadFreesWhatItHasReadAndMovesOn) {
  NetPbuf* head = Filled(10, 0);
  NetPbuf* second = Filled(20, 100);
  net_PbufCat(head, second);
  uint16_t offset = 8;
  uint8_t out[5] = {};
  net_PbufChainRead(&head, out, 5, &offset);
  EXPECT_EQ(IpBytes(out, out + 5), (IpBytes{8, 9, 100, 101, 102}));
  EXPECT_EQ(head, second) << "the first was read to its end and freed";
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(net_PbufLiveCount(), live_ + 1);
  uint8_t rest[17];
  net_PbufChainRead(&head, rest, 17, &offset);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(rest[16], 119);
  NetPbuf* one = Filled(4, 0);
  uint16_t at = 2;
  EXPECT_FATAL(net_PbufChainRead(&one, out, 3, &at), NET_PBUF_FATAL_CHAIN_READ, 5);
  net_PbufFree(one);
}

TEST_F(NetPbufTest, StreamAndBufferConversions) {
  NetPbuf* chain = Filled(3, 1);
  net_PbufCat(chain, Filled(2, 4));
  ByteStream* s = net_PbufToStream(chain);
  EXPECT_EQ(sys_StreamAvailable(s), 5);
  uint8_t b[5];
  EXPECT_EQ(sys_StreamRead(s, b, 2), 2);
  NetPbuf* back = net_PbufFromStream(s);
  EXPECT_EQ(Bytes(back), (IpBytes{3, 4, 5})) << "the unread bytes";
  EXPECT_EQ(sys_StreamAvailable(s), 3) << "the stream is unchanged";
  NetPbuf* taken = net_PbufFromStreamTake(s);
  EXPECT_EQ(Bytes(taken), (IpBytes{3, 4, 5}));
  EXPECT_EQ(net_PbufFromStreamTake(nullptr), nullptr);
  uint16_t length = 0;
  uint8_t* flat = net_PbufToBuffer(chain, &length);
  EXPECT_EQ(IpBytes(flat, flat + length), (IpBytes{1, 2, 3, 4, 5}));
  sys_Free(flat);
  NetPbuf* copy = net_PbufCopy(chain);
  EXPECT_EQ(copy->next, nullptr) << "one pbuf";
  EXPECT_EQ(Bytes(copy), (IpBytes{1, 2, 3, 4, 5}));
  ByteStream* freed = net_PbufToStreamFree(chain);
  EXPECT_EQ(sys_StreamAvailable(freed), 5);
  sys_StreamFree(freed);
  for (NetPbuf* p : {back, taken, copy}) net_PbufFree(p);
}

TEST_F(NetPbufTest, ChainWhoseLengthsDoNotAddUpStopsEveryCheckedFunction) {
  NetPbuf* chain = Filled(10, 0);
  net_PbufCat(chain, Filled(20, 0));
  chain->tot_len = 31;
  uint8_t out[4];
  uint16_t length;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"free", [&] { net_PbufFree(chain); }},
      {"total length", [&] { net_PbufTotalLength(chain); }},
      {"copy out", [&] { net_PbufCopyOut(chain, out, 4); }},
      {"copy in", [&] { net_PbufCopyIn(chain, out, 4); }},
      {"copy", [&] { net_PbufCopy(chain); }},
      {"to stream", [&] { net_PbufToStream(chain); }},
      {"to stream free", [&] { net_PbufToStreamFree(chain); }},
      {"to buffer", [&] { net_PbufToBuffer(chain, &length); }},
      {"check", [&] { net_PbufCheck(chain); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_FATAL(call(), 31, 30);
  }
  chain->tot_len = 30;
  net_PbufFree(chain);
}

// ---- lwIP's system hooks ----

std::vector<uintptr_t>& Fired() {
  static std::vector<uintptr_t> v;
  return v;
}
void Handler(void* arg) { Fired().push_back(reinterpret_cast<uintptr_t>(arg)); }

class SysHooksTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    RunUntilStartUpFlashIdle();
    Fired().clear();
  }
};

TEST_F(SysHooksTest, TimeoutsOnTheCpTask) {
  RunOnTask(TASK_CP, [] {
    pd_SysTimeout(0, Handler, reinterpret_cast<void*>(1));
    EXPECT_EQ(Fired().size(), 1u) << "0 ms runs inside the call";
    pd_SysTimeout(50, Handler, reinterpret_cast<void*>(2));
    pd_SysTimeout(30, Handler, reinterpret_cast<void*>(2));
    pd_SysTimeout(40, Handler, reinterpret_cast<void*>(3));
    pd_SysUntimeout(Handler, reinterpret_cast<void*>(2));  // the first of the two: the 50 ms one
  });
  EXPECT_EQ(pd_SysTimeoutCount(), 2u);
  tk::RunFor(45);  // 30 ms: never early, at most one tick late
  EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1, 2})) << "the 30 ms one stayed";
  tk::RunFor(100);
  EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(pd_SysTimeoutCount(), 0u);
}

TEST_F(SysHooksTest, ExpiryPostedBeforeItsUntimeoutDoesNotCallTheHandler) {
  RunOnTask(TASK_CP, [] {
    pd_SysTimeout(10, Handler, reinterpret_cast<void*>(4));
    sys_TaskDelayMs(40);  // the expiry is posted meanwhile
    pd_SysUntimeout(Handler, reinterpret_cast<void*>(4));
  });
  tk::RunFor(20);
  EXPECT_TRUE(Fired().empty());
  EXPECT_TRUE(tk::Logged(PD_SYS_LOG_EXPIRY_GONE));
}

TEST_F(SysHooksTest, ThreadIsACpCallAndTimeIsThePlatformClock) {
  pd_SysThreadNew(Handler, reinterpret_cast<void*>(5), 0, 0);
  tk::RunFor(10);
  EXPECT_EQ(Fired(), (std::vector<uintptr_t>{5}));
  const uint32_t j = pd_SysJiffies();
  const uint32_t now = sys_now();
  tk::RunFor(30);
  EXPECT_EQ(pd_SysJiffies() - j, 3u) << "10 ms ticks";
  EXPECT_EQ(sys_now() - now, 30u);
}

}  // namespace
}  // namespace nettest
