// The answers a session command (CP 0x1804) gets on the conventional route
// of a started radio on analog channel 0: the command runs as a voice
// transmission of the request layer whose client answers the PERS task with
// the command's request code (7 here, a code the request gate ignores)
// first: refused before the air, on the air, ended by its stop record
// (0x1806 naming the slot), interrupted by the transmitter's RF status.
#include <cstring>

#include "cp/channel/conv_requests.h"
#include "cp/channel/session_answers.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

struct ConvAnswer {
  uint16_t id;
  uint8_t code;
  uint32_t value;
  bool operator==(const ConvAnswer&) const = default;
};
std::vector<ConvAnswer> g_convAnswers;

void SendConvCommand(uint16_t id, uint8_t flags) {
  struct {
    TaskMessage head;
    uint8_t body[8];
  } m = {{16, id, MSG_KIND_PLAIN}, {0, 0, 0, 1, 7, flags, 0, 0}};
  sys_SendCopy(TASK_CP, &m.head);
}

class SessionAnswers : public StartedRadioTest {};

TEST_F(SessionAnswers, ConventionalRoute) {
  SelectChannelZero();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id < CP_ANSWER_INTERRUPTED || id > CP_ANSWER_ON_AIR || n < 4) return;
    uint32_t value = 0;
    if (n >= 8) std::memcpy(&value, b + 4, 4);
    g_convAnswers.push_back({id, b[0], value});
  });
  struct Case {
    const char* name;
    void (*before)();  // on the CP task before the command
    void (*end)();     // after 300 ms; nullptr: none
    std::vector<ConvAnswer> answers;
    bool keyed;
  };
  constexpr ConvAnswer kOnAir{CP_ANSWER_ON_AIR, 7, 0};
  const std::vector<Case> cases = {
      {"refused",
       [] { cp_ConvRefusalSet(CP_REFUSE_TX_STATUS); },
       nullptr,
       {{CP_ANSWER_REFUSED, 7, CP_ANSWER_FLAGS}},
       false},
      {"transmitting", nullptr, nullptr, {kOnAir}, true},
      {"ended by the stop record",
       nullptr,
       [] { SendConvCommand(0x1806, 0x10); },
       {kOnAir, {CP_ANSWER_DONE, 7, 0}},
       true},
      {"interrupted",
       nullptr,
       [] { RunOnTask(TASK_CP, [] { cp_ConvNotify(true, 2, true); }); },
       {kOnAir, {CP_ANSWER_INTERRUPTED, 7, CP_ANSWER_FLAGS}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_convAnswers.clear();
    if (c.before != nullptr) RunOnTask(TASK_CP, c.before);
    SendConvCommand(0x1804, 0x10);
    tk::RunFor(300);
    EXPECT_EQ(cp_ConvMachineView().state == CONV_TRANSMITTING, c.keyed);
    if (c.end != nullptr) c.end();
    // Back to listening for the next case.
    if (c.keyed && c.end == nullptr) SendConvCommand(0x1806, 0x10);
    RunOnTask(TASK_CP, [] { cp_ConvNotify(true, 2, false); });
    EXPECT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 1'000), KERN_RUN_CONDITION);
    if (c.keyed && c.end == nullptr) g_convAnswers.pop_back();  // the clean-up's own 0x0C09
    EXPECT_EQ(g_convAnswers, c.answers);
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
