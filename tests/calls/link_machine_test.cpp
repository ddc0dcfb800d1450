// The data links' state machine and microsecond event queue: table cells,
// indications, a keying walk on the microsecond clock, queue order and the
// queue's limits.
#include <gtest/gtest.h>

#include "tests/calls/data_link_fixture.h"

namespace {

struct Seen {
  uint32_t indication;
  uint32_t on;
  uint32_t us;
};
std::vector<Seen>& Indications() {
  static std::vector<Seen> v;
  return v;
}
void Record(uint32_t which, uint32_t on, uint32_t us) { Indications().push_back({which, on, us}); }
void SeenActive(DataLink*, uint32_t on, uint32_t us) { Record(LINK_IND_ACTIVE, on, us); }
void SeenKeyed(DataLink*, uint32_t on, uint32_t us) { Record(LINK_IND_KEYED, on, us); }
void SeenSending(DataLink*, uint32_t on, uint32_t us) { Record(LINK_IND_SENDING, on, us); }
void SeenEnding(DataLink*, uint32_t on, uint32_t us) { Record(LINK_IND_ENDING, on, us); }
void SeenReceiving(DataLink*, uint32_t on, uint32_t us) { Record(LINK_IND_RECEIVING, on, us); }

class LinkMachineTest : public DataLinkTest {
 protected:
  // A framed link that works without the SIBT path (mode 0), so the cells
  // run without the channel; its indications are recorded, and its delays
  // are long, so one event does not run on into the next cells.
  uint32_t Recorded() {
    Plug({{{0x1510A, 0}, 0}});
    const uint32_t link = Create(0).link;
    WithLink(link, [](DataLink* l) {
      l->p.keyDelay = l->p.endDelay = 50000;
      l->p.onActive = SeenActive;
      l->p.onKeyed = SeenKeyed;
      l->p.onSending = SeenSending;
      l->p.onEnding = SeenEnding;
      l->p.onReceiving = SeenReceiving;
    });
    Indications().clear();
    tk::ClearLogs();
    return link;
  }
  static std::vector<Seen> Of(uint32_t indication) {
    std::vector<Seen> out;
    for (const Seen& s : Indications())
      if (s.indication == indication) out.push_back(s);
    return out;
  }
};

TEST_F(LinkMachineTest, CellsOfEachRow) {
  struct Cell {
    uint32_t state;
    uint32_t event;
    uint32_t next;
    bool invalid;
  };
  const Cell cells[] = {
      {0, 0, 0, false},  {0, 1, 1, false},  {0, 6, 0, true},   {0, 12, 0, false}, {1, 0, 0, false},
      {1, 12, 1, false}, {1, 11, 0, true},  {1, 5, 2, false},  {2, 7, 1, false},  {2, 6, 3, false},
      {2, 8, 0, true},   {2, 0, 6, false},  {3, 8, 4, false},  {3, 13, 6, false}, {3, 7, 0, true},
      {4, 9, 5, false},  {4, 11, 3, false}, {4, 14, 0, true},  {5, 10, 6, false}, {5, 12, 5, false},
      {5, 9, 0, true},   {6, 14, 0, false}, {6, 2, 1, false},  {6, 1, 6, false},  {6, 6, 0, true},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " event " << c.event);
    const uint32_t link = Recorded();
    uint32_t after = 99;
    WithLink(link, [&](DataLink* l) {
      l->state = c.state;
      l->indication[LINK_IND_ACTIVE] = 1;
      link_Dispatch(l, c.event);
      after = l->state;
    });
    EXPECT_EQ(after, c.next);
    EXPECT_EQ(tk::Logged(LINK_LOG_INVALID), c.invalid);
    if (c.invalid) {
      const std::vector<Seen> active = Of(LINK_IND_ACTIVE);
      ASSERT_FALSE(active.empty());
      EXPECT_EQ(active.back().on, 0u);  // idle lets the link go
    }
  }
}

TEST_F(LinkMachineTest, IndicationsOnlyOnChangeButIdleAlwaysTellsActive) {
  const uint32_t link = Recorded();
  WithLink(link, [](DataLink* l) {
    l->state = LINK_KEYED;
    link_Dispatch(l, LINK_E_CHANNEL_KEYED);
    l->state = LINK_KEYED;
    link_Dispatch(l, LINK_E_CHANNEL_KEYED);
  });
  EXPECT_EQ(Of(LINK_IND_KEYED).size(), 1u);
  WithLink(link, [](DataLink* l) {
    l->state = LINK_LISTENING;
    link_Dispatch(l, LINK_E_STOP);            // idle: keyed goes off, active is told off
    link_Dispatch(l, LINK_E_CHANNEL_KEYED);  // invalid in idle: idle again, told again
  });
  ASSERT_EQ(Of(LINK_IND_KEYED).size(), 2u);
  EXPECT_EQ(Of(LINK_IND_KEYED)[1].on, 0u);
  const std::vector<Seen> active = Of(LINK_IND_ACTIVE);
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].on + active[1].on, 0u);
}

TEST_F(LinkMachineTest, KeyingWalkOnTheMicrosecondClock) {
  struct Case {
    uint32_t preamble;
    uint32_t used;  // the preamble the machine waits
  };
  for (const Case& c : {Case{300, 1000}, Case{4000, 4000}}) {
    SCOPED_TRACE(c.preamble);
    const uint32_t link = Recorded();
    WithLink(link, [&c](DataLink* l) {
      l->p.keyDelay = 5000;
      l->p.preambleDelay = c.preamble;
      l->p.endDelay = 7000;
      l->p.endMode = 2;
      link_PostEvent(l, LINK_E_START, 0);
      EXPECT_EQ(l->state, LINK_LISTENING);
      link_PostEvent(l, LINK_E_KEY_DATA, 0);
      EXPECT_EQ(l->state, LINK_KEYING);
      link_PostEvent(l, LINK_E_CHANNEL_KEYED, 0);
      EXPECT_EQ(l->state, LINK_KEYED);
    }, 1);
    EXPECT_EQ(dsp_SoundGenSound(1), LINK_DSP_SERVICE) << "the keying sound on generator 1";
    tk::RunFor(3);
    EXPECT_EQ(StateOf(link), LINK_KEYED);
    tk::RunFor(25);
    EXPECT_EQ(StateOf(link), LINK_ENDING);
    const std::vector<Seen> keyed = Of(LINK_IND_KEYED), sending = Of(LINK_IND_SENDING), ending = Of(LINK_IND_ENDING);
    ASSERT_EQ(keyed.size(), 1u);
    ASSERT_EQ(sending.size(), 1u);
    ASSERT_EQ(ending.size(), 1u);
    EXPECT_NEAR(static_cast<double>(sending[0].us - keyed[0].us), 5000.0 + c.used, 150.0);
    EXPECT_NEAR(static_cast<double>(ending[0].us - sending[0].us), 7000.0, 150.0);
    WithLink(link, [](DataLink* l) { link_PostEvent(l, LINK_E_KEY, 0); });
    EXPECT_EQ(StateOf(link), LINK_LISTENING);
    EXPECT_FALSE(tk::Logged(LINK_LOG_INVALID));
  }
}

TEST_F(LinkMachineTest, QueueOrderAndTheAtOnceLimit) {
  const uint32_t link = Recorded();
  WithLink(link, [](DataLink* l) {
    link_PostEvent(l, LINK_E_START, 0);
    // Same microsecond: received (on) then frame done (off), in queue order.
    link_PostEvent(l, LINK_E_RECEIVED, 3000);
    link_PostEvent(l, LINK_E_FRAME_DONE, 3000);
  }, 10);
  std::vector<uint32_t> order;
  for (const Seen& s : Of(LINK_IND_RECEIVING)) order.push_back(s.on);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 0}));
  WithLink(link, [](DataLink* l) {
    link_PostEvent(l, LINK_E_RECEIVED, LINK_AT_ONCE_US);
    EXPECT_EQ(l->indication[LINK_IND_RECEIVING], 1);  // before PostEvent returned
    link_PostEvent(l, LINK_E_FRAME_DONE, LINK_AT_ONCE_US + 1);
    EXPECT_EQ(l->indication[LINK_IND_RECEIVING], 1);  // queued
    EXPECT_EQ(link_QueueLength(), 1u);
  }, 1);
  tk::RunFor(5);
  EXPECT_EQ(Of(LINK_IND_RECEIVING).back().on, 0u);
}

TEST_F(LinkMachineTest, ADestroyedLinksEventsDoNothing) {
  const uint32_t link = Recorded();
  WithLink(link, [](DataLink* l) {
    link_PostEvent(l, LINK_E_START, 0);
    link_PostEvent(l, LINK_E_KEY_DATA, 4000);
    link_PostEvent(l, LINK_E_CHANNEL_KEYED, 6000);
  }, 1);
  Handle(LINK_MSG_CLOSE, link);
  const uint32_t next = Create(0).link;  // the slot and perhaps the memory again
  tk::RunFor(20);
  EXPECT_EQ(StateOf(next), LINK_IDLE);
  EXPECT_FALSE(tk::Logged(LINK_LOG_INVALID));
  uint32_t queued = 99;
  OnCp([&queued] { queued = link_QueueLength(); });
  EXPECT_EQ(queued, 0u);
}

TEST_F(LinkMachineTest, TheEleventhQueuedEventStopsTheRadio) {
  const uint32_t link = Recorded();
  EXPECT_FATAL(WithLink(link, [](DataLink* l) {
    for (uint32_t i = 0; i <= LINK_QUEUE_NODES; ++i) link_PostEvent(l, LINK_E_QUEUED, 50000);
  }),
               LINK_E_QUEUED, 0u);
}

}  // namespace
