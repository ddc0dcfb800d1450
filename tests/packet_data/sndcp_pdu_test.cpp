// SNDCP PDUs: the bytes the radio builds, the fields it reads back (with
// every control PDU cut at each field), and what the receive dispatcher does
// with each type: which forward call it makes, what it does to the context
// table and the timers, and which flag the datagram goes back with.
#include <gtest/gtest.h>

#include "platform/board/sndcp_fne_model.h"
#include "tests/packet_data/sndcp_fixture.h"

namespace sndcp_pdu_test {

using namespace sndcp_fixture;

const Bytes kAccept = {0x01, 0x26, 0x41, 0x0A, 0x01, 0x02, 0x03, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00};

class SndcpPduTest : public SndcpTest {
 protected:
  void SetUp() override {
    SndcpTest::SetUp();
    Occupy();
  }
};

using Strings = std::vector<std::string>;

TEST_F(SndcpPduTest, EncodersGiveTheGoldenBytes) {
  RunOnTask(TASK_PERS, [] {
    const uint8_t apn[] = {'a', 'b', 'c'};
    const uint8_t pco[] = {0xC0, 0x21};
    SndcpActivationFields v1{1, 1, 0, 0x0A000001, 1, 0, 0, 0, 0, 2, 0, nullptr, 0, nullptr};
    SndcpActivationFields v2 = v1;
    v2.version = 2;
    SndcpActivationFields v2full = v2;
    v2full.ApnLen = 3;
    v2full.Apn = apn;
    v2full.PcoLen = 2;
    v2full.Pco = pco;
    SndcpActivationFields v1full = v2full;
    v1full.version = 1;
    SndcpActivationFields dynamic = v1;
    dynamic.NAT = 1;
    struct Row {
      const char* name;
      SndcpActivationFields f;
      Bytes want;
    } rows[] = {
        {"v1", v1, {0x01, 0x10, 0x0A, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x02}},
        {"v2 bare", v2, {0x02, 0x10, 0x0A, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00}},
        {"v2 apn pco",
         v2full,
         {0x02, 0x10, 0x0A, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x02, 3, 'a', 'b', 'c', 2, 0xC0, 0x21}},
        {"v1 ignores apn pco", v1full, {0x01, 0x10, 0x0A, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x02}},
        {"dynamic zeroes address", dynamic, {0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02}},
    };
    for (const Row& r : rows) {
      ByteStream* s = sndcp_ActivationReqEncode(r.f);
      EXPECT_EQ(Contents(s), r.want) << r.name;
      EXPECT_EQ(s->head->chainLength, r.want.size()) << r.name;
      sys_StreamFree(s);
    }
    ByteStream* d = sndcp_DeactivationReqEncode(3, 1);
    EXPECT_EQ(Contents(d), (Bytes{0x23, 0x01}));
    sys_StreamFree(d);

    struct HeaderRow {
      SndcpUserDataHeader h;
      Bytes want;
    } headers[] = {{{0, 3, 0, 0}, {0x53, 0x00}}, {{1, 3, 0, 0}, {0x43, 0x00}}, {{1, 3, 1, 0}, {0x43, 0x00}},
                   {{0, 3, 1, 0}, {0x53, 0x10}}};
    for (const HeaderRow& r : headers) {
      ByteStream* s = Datagram({0xAA, 0xBB});
      sndcp_UserDataHeaderAdd(r.h, s);
      Bytes want = r.want;
      want.insert(want.end(), {0xAA, 0xBB});
      EXPECT_EQ(Contents(s), want);
      sndcp_UserDataHeaderStrip(s);
      EXPECT_EQ(Contents(s), (Bytes{0xAA, 0xBB}));
      EXPECT_EQ(s->available, 2u);
      sys_StreamFree(s);
    }
  });
}

TEST_F(SndcpPduTest, AnActivationRequestOfAnotherVersionStopsTheRadio) {
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] {
                 SndcpActivationFields f{3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr};
                 (void)sndcp_ActivationReqEncode(f);
               }),
               3, 4);
}

TEST_F(SndcpPduTest, AcceptDecodesItsFieldsAndOptionalBlocks) {
  RunOnTask(TASK_PERS, [] {
    ByteStream* s = Datagram(kAccept);
    SndcpAcceptPdu p{};
    EXPECT_TRUE(sndcp_AcceptRead(s, &p));
    EXPECT_EQ(p.NSAPI, 1u);
    EXPECT_EQ(p.PDUPM, 2u);
    EXPECT_EQ(kSndcpReadyMs[p.ReadyCode], 10000);
    EXPECT_EQ(kSndcpStandbyMs[p.StandbyCode], 300000);
    EXPECT_EQ(p.NAT, 1u);
    EXPECT_EQ(p.IpAddr, 0x0A010203u);
    EXPECT_EQ(sndcp_MtuFromCode(p.MtuCode), 1500);
    EXPECT_EQ(p.MDPCO, 2u);
    EXPECT_EQ(p.DAC, 0u);
    EXPECT_EQ(p.Apn, nullptr);
    EXPECT_EQ(p.Pco, nullptr);
    sys_StreamFree(s);

    Bytes full = kAccept;
    full.insert(full.end(), {2, 'x', 'y', 3, 1, 2, 3});
    s = Datagram(full);
    EXPECT_TRUE(sndcp_AcceptRead(s, &p));
    ASSERT_EQ(p.ApnLen, 2);
    EXPECT_EQ(Bytes(p.Apn, p.Apn + 2), (Bytes{'x', 'y'}));
    ASSERT_EQ(p.PcoLen, 3);
    EXPECT_EQ(Bytes(p.Pco, p.Pco + 3), (Bytes{1, 2, 3}));
    sys_Free(p.Apn);
    sys_Free(p.Pco);
    sys_StreamFree(s);
  });
  EXPECT_EQ(LogCount(SNDCP_LOG_PDU_FIELD), 0u);
}

TEST_F(SndcpPduTest, MtuCodesOutsideTheTableGiveZeroWithAFault) {
  RunOnTask(TASK_PERS, [] {
    const uint16_t want[16] = {0, 296, 510, 1020, 1500};
    for (uint32_t code = 0; code < 16; ++code) EXPECT_EQ(sndcp_MtuFromCode(code), want[code]) << code;
  });
  EXPECT_EQ(LogCount(SNDCP_LOG_MTU_CODE), 12u);
}

// Every control PDU cut after each octet short of its full length is not
// intact, logs the cut field, and leaks no block.
TEST_F(SndcpPduTest, ControlPdusCutAtEachFieldAreNotIntact) {
  RunOnTask(TASK_PERS, [] {
    const uint32_t live = sys_HeapLiveBlocks();
    Bytes accept_full = kAccept;
    accept_full.insert(accept_full.end(), {2, 'x', 'y', 1, 9});
    struct Pdu {
      Bytes full;
      uint32_t shortest_intact;  // cuts from here on are complete
    } pdus[] = {
        {accept_full, 13},  // the optional blocks may be absent, but not cut inside
        {{0x12, 0x41, 2, 'a', 'b', 10, 0, 0, 4}, 9},
        {{0x23, 0x01}, 2},
        {{0x35, 0x07}, 2},
    };
    for (const Pdu& p : pdus) {
      for (uint32_t cut = 0; cut <= p.full.size(); ++cut) {
        ByteStream* s = Datagram(Bytes(p.full.begin(), p.full.begin() + cut));
        bool intact = false;
        switch (p.full[0] >> 4) {
          case 0: {
            SndcpAcceptPdu a{};
            intact = sndcp_AcceptRead(s, &a);
            sys_Free(a.Apn);
            sys_Free(a.Pco);
            break;
          }
          case 1: {
            SndcpActivationCmdPdu c{};
            intact = sndcp_ActivationCmdRead(s, &c);
            sys_Free(c.Apn);
            break;
          }
          case 2: {
            SndcpDeactivationPdu d{};
            intact = sndcp_DeactivationRead(s, &d);
            break;
          }
          default: {
            SndcpRejectPdu r{};
            intact = sndcp_RejectRead(s, &r);
            break;
          }
        }
        const bool whole = cut >= p.shortest_intact && !(p.full[0] == 0x01 && cut > 13 && cut != 16 && cut < 18);
        EXPECT_EQ(intact, whole) << "type " << (p.full[0] >> 4) << " cut " << cut;
        sys_StreamFree(s);
      }
    }
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
  });
}

TEST_F(SndcpPduTest, TruncatedCommandReadsIntoZeroedFields) {
  RunOnTask(TASK_PERS, [] {
    ByteStream* s = Datagram({0x12, 0x41, 5, 'a'});
    SndcpActivationCmdPdu c{};
    c.NSAPI = 0xEE;
    c.IpAddr = 0xDEADBEEF;
    EXPECT_FALSE(sndcp_ActivationCmdRead(s, &c));
    EXPECT_EQ(c.NSAPI, 4u);
    EXPECT_EQ(c.IpAddr, 0u);
    EXPECT_EQ(c.Apn, nullptr);
    EXPECT_EQ(c.ApnLen, 0);
    sys_StreamFree(s);
  });
}

// The FNE model's codec, written apart from the radio's: each reads what
// the other writes, field for field.
TEST_F(SndcpPduTest, TheFneModelAndTheRadioReadEachOther) {
  RunOnTask(TASK_PERS, [] {
    const uint8_t apn[] = {'n', 'e', 't'};
    const SndcpActivationFields f{2, 5, 0, 0x0A000009, 1, 0, 0, 3, 4, 9, 3, apn, 0, nullptr};
    ByteStream* s = sndcp_ActivationReqEncode(f);
    const sndcpfne::Received r = sndcpfne::Decode(Contents(s));
    sys_StreamFree(s);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ((std::vector<uint32_t>{r.type, r.version, r.nsapi, r.nat, r.ip, r.dsut, r.tcpss, r.udpss, r.mdpco}),
              (std::vector<uint32_t>{0, 2, 5, 0, 0x0A000009, 1, 3, 4, 9}));
    EXPECT_EQ(r.apn, (Bytes{'n', 'e', 't'}));

    sndcpfne::AcceptFields a;
    a.nsapi = 5;
    a.pdupm = 7;
    a.mtuCode = 2;
    a.dac = 0xBEEF;
    a.withApn = true;
    a.apn = {'x'};
    a.pco = {1, 2};
    ByteStream* d = Datagram(sndcpfne::Accept(a));
    SndcpAcceptPdu p{};
    EXPECT_TRUE(sndcp_AcceptRead(d, &p));
    sys_StreamFree(d);
    EXPECT_EQ((std::vector<uint32_t>{p.NSAPI, p.PDUPM, p.ReadyCode, p.StandbyCode, p.NAT, p.IpAddr, p.MtuCode, p.DAC}),
              (std::vector<uint32_t>{5, 7, 6, 4, 1, 0x0A010203, 2, 0xBEEF}));
    EXPECT_EQ(Bytes(p.Apn, p.Apn + p.ApnLen), (Bytes{'x'}));
    EXPECT_EQ(Bytes(p.Pco, p.Pco + p.PcoLen), (Bytes{1, 2}));
    sys_Free(p.Apn);
    sys_Free(p.Pco);
    sndcpfne::AcceptFields example;  // the layout's worked example
    example.mdpco = 2;
    EXPECT_EQ(sndcpfne::Accept(example), kAccept);

    ByteStream* u = Datagram({});
    sndcp_UserDataHeaderAdd(SndcpUserDataHeader{0, 3, 1, 0}, u);
    const sndcpfne::Received ud = sndcpfne::Decode(Contents(u));
    sys_StreamFree(u);
    EXPECT_EQ((std::vector<uint32_t>{ud.type, ud.nsapi, ud.pcomp, ud.dcomp}), (std::vector<uint32_t>{5, 3, 1, 0}));
  });
}

// ---- Dispatch ----

// An activation procedure planted waiting for NSAPI 5 hears its completion here.
void EstDone(void*, uint32_t failed, uint32_t reason, uint32_t cause, uint32_t ip, uint16_t mtu) {
  g_calls.push_back("EstDone " + Dec(failed) + " " + Dec(reason) + " " + Dec(cause) + " " + Dec(ip) + " " +
                    Dec(mtu));
}

// What a PDU led to: the users' primitives and completions, the channel
// access asked for, and the context an accept created for NSAPI 5.
Strings Effects() {
  Strings v = g_calls;
  for (const std::string& c : AccessCalls()) v.push_back(c);
  SndcpContext* c = nullptr;
  if (sndcp_ContextGet(5, &c) != 0) v.push_back("Context 5 PComp " + Dec(c->PComp));
  return v;
}

struct DispatchRow {
  const char* name;
  Bytes pdu;
  uint32_t waiting;  // NSAPI of a waiting activation procedure (0: none)
  Strings effects;
  uint32_t flag;             // the datagram's release flag
  uint32_t contexts_after;   // of NSAPIs 1, 2, 3 created before
};

TEST_F(SndcpPduTest, DispatchByTypeAndValidity) {
  Bytes accept5 = kAccept;
  accept5[0] = 0x05;
  Bytes accept_blocks = accept5;
  accept_blocks.insert(accept_blocks.end(), {2, 'x', 'y', 1, 9});
  Bytes accept_past = accept5;
  accept_past.insert(accept_past.end(), {9, 'x'});
  Bytes iphc1 = accept5, iphc2 = accept5, iphc3 = accept5, udpc1 = accept5;
  iphc1[7] = 1;
  iphc2[7] = 2;
  iphc3[7] = 3;
  udpc1[9] = 0x41;
  Bytes blocks_elsewhere = kAccept;
  blocks_elsewhere.insert(blocks_elsewhere.end(), {2, 'x', 'y', 1, 9});
  const std::string done = "EstDone 0 0 0 167838211 1500";
  const DispatchRow rows[] = {
      {"empty", {}, 0, {}, 1, 3},
      {"type 6", {0x60}, 0, {}, 1, 3},
      {"type 15", {0xF1, 0}, 0, {}, 1, 3},
      {"uuser data", {0x41, 0x00, 1}, 0, {"RxDataInd 0"}, 0, 3},
      {"cuser data", {0x51, 0x00, 1}, 0, {"RxDataInd 0"}, 0, 3},
      {"accept not waited for", kAccept, 5, {"AccessControlSet 0"}, 0, 3},
      {"accept waited for", accept5, 5, {done, "AccessControlSet 0", "Context 5 PComp 0"}, 0, 4},
      {"accept with blocks waited for", accept_blocks, 5, {done, "AccessControlSet 0", "Context 5 PComp 0"}, 0, 4},
      {"accept with blocks not waited for", blocks_elsewhere, 0, {"AccessControlSet 0"}, 0, 3},
      {"accept apn past the end", accept_past, 5, {}, 1, 3},
      {"accept iphc 1", iphc1, 5, {done, "AccessControlSet 0", "Context 5 PComp 1"}, 0, 4},
      {"accept iphc 3", iphc3, 5, {done, "AccessControlSet 0", "Context 5 PComp 1"}, 0, 4},
      {"accept iphc 2", iphc2, 5, {}, 1, 3},
      {"accept udpc 1", udpc1, 5, {}, 1, 3},
      {"accept cut", Bytes(accept5.begin(), accept5.begin() + 12), 5, {}, 1, 3},
      // The commanded deactivation is queued and starts by asking for access.
      {"command", {0x12, 0x41, 0, 10, 0, 0, 4}, 0, {"AccessRequest 0 4"}, 1, 3},
      {"command cut", {0x12}, 0, {"AccessRequest 0 0"}, 1, 3},
      {"deactivate all", {0x20, 0x00}, 0, {"ConInd 0 0 0 0 0", "ConInd 1 0 0 0 0", "ConInd 2 0 0 0 0"}, 0, 0},
      {"deactivate this", {0x22, 0x01}, 0, {"ConInd 1 0 0 0 0"}, 0, 2},
      {"deactivate type 7", {0x23, 0x07}, 0, {"ConInd 2 0 0 0 0"}, 0, 2},
      {"deactivate cut", {0x22}, 0, {}, 1, 3},
      {"reject waited for", {0x35, 0x03}, 5, {"EstDone 1 4 3 0 0"}, 0, 3},
      {"reject not waited for", {0x31, 0x03}, 5, {}, 0, 3},
      {"reject cut", {0x35}, 5, {}, 1, 3},
  };
  for (const DispatchRow& row : rows) {
    g_releases.clear();
    static const DispatchRow* r;
    static ByteStream* d;
    r = &row;
    RunOnTask(TASK_PERS, [] {
      sndcp_ContextDestroyAll(0);
      sndcp_ProcInit();
      sndcp_AccessInit();
      sndcp_UserDataInit();
      for (uint32_t n = 1; n <= 3; ++n) sndcp_ContextCreate(0, Image(n, static_cast<uint8_t>(n - 1)));
      g_calls.clear();
      g_rx_streams.clear();
      if (r->waiting != 0) sndcp_ProcTestWaiting(r->waiting, 3, EstDone);
      d = Datagram(r->pdu);
      sndcp_PduReceive(d);
      for (ByteStream* s : g_rx_streams) sndcp_OnRxDataRspApply(0, s);
    });
    tk::RunFor(20);
    RunOnTask(TASK_PERS, [] {
      EXPECT_EQ(Effects(), r->effects) << r->name;
      EXPECT_EQ(sndcp_ContextCount(), r->contexts_after) << r->name;
    });
    ASSERT_EQ(g_releases.size(), 1u) << row.name;
    EXPECT_EQ(g_releases[0].datagram, d) << row.name;
    EXPECT_EQ(g_releases[0].flag, row.flag) << row.name;
  }
  // The blocks handed over arrived whole, in the context created.
  RunOnTask(TASK_PERS, [] {
    sndcp_ContextDestroyAll(0);
    sndcp_ProcTestWaiting(5, 3, EstDone);
    Bytes b = kAccept;
    b[0] = 0x05;
    b.insert(b.end(), {2, 'x', 'y', 1, 9});
    sndcp_PduReceive(Datagram(b));
    SndcpContext* c = nullptr;
    ASSERT_EQ(sndcp_ContextGet(5, &c), 1u);
    EXPECT_EQ(Bytes(c->Apn, c->Apn + c->ApnLen), (Bytes{'x', 'y'}));
    EXPECT_EQ(Bytes(c->Pco, c->Pco + c->PcoLen), (Bytes{9}));
    sndcp_ContextDestroyAll(0);
  });
}

TEST_F(SndcpPduTest, AcceptAppliesTheDurationsWhetherOrNotAProcedureWaits) {
  for (uint32_t waiting : {0u, 1u}) {
    static uint32_t w;
    w = waiting;
    RunOnTask(TASK_PERS, [] {
      sndcp_StateInit();
      sndcp_AccessInit();
      if (w != 0) sndcp_ProcTestWaiting(1, 3, EstDone);
      Bytes b = kAccept;
      b[1] = 0x2F;  // Ready INDEFINITE
      b[2] = 0x71;  // Standby 1 hr
      b[11] = 0x12;
      b[12] = 0x34;
      sndcp_PduReceive(Datagram(b));
      EXPECT_EQ(sndcp_TimingView().readyMs, SNDCP_INDEFINITE);
      EXPECT_EQ(sndcp_TimingView().standbyMs, 3600000);
      EXPECT_EQ(AccessCalls().front(), "AccessControlSet 4660");
      sndcp_ContextDestroyAll(0);
    });
  }
}

// Every PDU refreshes the Ready timer first, whatever it is; in STANDBY a
// PDU starts nothing.
TEST_F(SndcpPduTest, EveryPduRefreshesTheReadyTimerFirst) {
  RunOnTask(TASK_PERS, [] {
    sndcp_StateSet(SNDCP_STATE_IDLE);
    sndcp_EnterReady();
  });
  tk::RunFor(6000);
  RunOnTask(TASK_PERS, [] {
    EXPECT_TRUE(sndcp_TimingView().readyRunning);
    EXPECT_LE(sndcp_TimingView().readyRemainingMs, 4100u);
    sndcp_PduReceive(Datagram({0x60}));  // refused, still a refresh
    EXPECT_GE(sndcp_TimingView().readyRemainingMs, 9900u);
    sndcp_StateSet(SNDCP_STATE_STANDBY);
    sndcp_ReadyTimerStop();
    sndcp_PduReceive(Datagram({0x23, 0x01}));
    EXPECT_FALSE(sndcp_TimingView().readyRunning);
  });
}

}  // namespace sndcp_pdu_test
