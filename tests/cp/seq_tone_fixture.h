// A booted radio with the audio services on the CP task (CpAudioTest), the
// sequential tone modules, the radio operating state and the channel
// overrides cleared, and helpers: a codeplug with numbers and word arrays,
// the reporter's codes, the segments the decoder saw and the PERS messages
// with their bodies.
#pragma once

#include <algorithm>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "calls/short_data.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/channel/conv_requests.h"
#include "cp/cp_seq_services.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/radio_state.h"
#include "pers/pers_cp_services.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/doubles/cp/seq_tone_segment_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"

class SeqToneFixture : public CpAudioTest {
 protected:
  using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;
  using Arrays = std::map<std::pair<uint32_t, uint16_t>, std::vector<uint32_t>>;
  using Tables = std::map<uint8_t, uint16_t>;  // instance 1 table -> records
  struct Segment {
    uint16_t mask;
    uint16_t duration;
    bool operator==(const Segment&) const = default;
  };

  void SetUp() override {
    CpAudioTest::SetUp();
    OnCp([] {
      cp_SeqToneDecoderTestReset();
      cp_SeqToneParamsTestReset();
      cp_RadioStateTestReset();
      cp_ChannelOverrideTestReset();
    });
    pers_StatusModuleTestReset();
    pers_EventFanoutTestSet(false, false);
    msg_DataPathTestOwnAddressSet(nullptr);
    Codes().clear();
    Segments().clear();
    Bodies().clear();
    Starts().clear();
    Refusals().clear();
    cp_SeqToneSegmentTap([](uint16_t mask, uint16_t d) { Segments().push_back({mask, d}); });
    cp_ConvStartTap([](const ConvRequest* r, ConvCompletionFn, uint32_t) { Starts().push_back(*r); });
    cp_ConvFailureListenerSet([](const ConvRequest* r, uint32_t bits) { Refusals().push_back({*r, bits}); });
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      Events().push_back(id);
      Bodies().emplace_back(id, std::vector<uint8_t>(body, body + n));
    });
  }
  void TearDown() override {
    cp_SeqToneSegmentTap(nullptr);
    cp_ConvStartTap(nullptr);
    cp_ConvFailureListenerSet(nullptr);
    CpAudioTest::TearDown();
  }

  // Instances 0 and 1 from the factory schema with numbers (ids below
  // 0x10000 in instance 0) and word arrays (instance 1) replaced or added,
  // instance 1 tables grown to the given record counts, and the tables in
  // `replaced` taking the given table rows (runs) instead.
  void Plug(const Rows& rows, const Arrays& arrays = {}, const Tables& tables = {},
            const std::vector<FcTable>& replaced = {}) {
    static std::vector<FcValue> values[2];
    static std::vector<FcTable> grown;
    static std::list<std::vector<uint32_t>> words;
    words.clear();
    FcInstance inst[2] = {fc_FactoryInstance(0), fc_FactoryInstance(1)};
    for (uint32_t i = 0; i < 2; ++i) values[i].assign(inst[i].values, inst[i].values + inst[i].valueCount);
    // A table shrunk below the factory's records drops their factory values.
    std::erase_if(values[1], [&tables](const FcValue& v) {
      const auto it = tables.find(static_cast<uint8_t>(v.id >> 8));
      return it != tables.end() && v.record >= it->second;
    });
    auto put = [](const FcValue& v) {
      std::vector<FcValue>& list = values[v.id > 0xFFFF ? 1 : 0];
      for (FcValue& old : list) {
        if (old.id == v.id && old.record == v.record) {
          old = v;
          return;
        }
      }
      list.push_back(v);
    };
    for (const auto& [key, number] : rows) put({key.first, key.second, number, nullptr, nullptr, 0});
    for (const auto& [key, w] : arrays) {
      words.push_back(w);
      words.back().reserve(1);  // an empty array still has its words
      put({key.first, key.second, 0, nullptr, nullptr, static_cast<uint16_t>(w.size()), words.back().data()});
    }
    grown.assign(inst[1].tables, inst[1].tables + inst[1].tableCount);
    for (FcTable& t : grown) {
      const auto it = tables.find(t.table);
      if (it != tables.end()) t.records = it->second;
      for (const FcTable& r : replaced)
        if (r.table == t.table) t = r;
    }
    // A replaced table the factory instance lacks is added.
    for (const FcTable& r : replaced)
      if (std::none_of(grown.begin(), grown.end(), [&r](const FcTable& t) { return t.table == r.table; }))
        grown.push_back(r);
    inst[1].tableCount = static_cast<uint32_t>(grown.size());
    inst[1].tables = grown.data();
    for (uint32_t i = 0; i < 2; ++i) {
      inst[i].values = values[i].data();
      inst[i].valueCount = static_cast<uint32_t>(values[i].size());
    }
    uint32_t status = 99;
    InThread([&] { status = fc_BuildInstance(0, inst[0]) | fc_BuildInstance(1, inst[1]); }, 600'000);
    ASSERT_EQ(status, 0u);
    board_DspClearLogs();
    tk::ClearLogs();
  }

  static std::vector<uint32_t>& Codes() {
    static std::vector<uint32_t> v;
    return v;
  }
  static void Reporter(uint32_t code) { Codes().push_back(code); }
  static uint32_t Accept() { return 1; }
  // Requests the conventional request layer saw: started (its tap) and
  // refused or handed on without a transmission (its failure listener, with
  // the refusal bits).
  struct Refusal {
    ConvRequest request;
    uint32_t bits;
  };
  static std::vector<ConvRequest>& Starts() {
    static std::vector<ConvRequest> v;
    return v;
  }
  static std::vector<Refusal>& Refusals() {
    static std::vector<Refusal> v;
    return v;
  }
  static std::vector<Segment>& Segments() {
    static std::vector<Segment> v;
    return v;
  }
  static std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& Bodies() {
    static std::vector<std::pair<uint16_t, std::vector<uint8_t>>> v;
    return v;
  }
  static std::vector<uint8_t> Body(uint16_t id) {
    for (auto it = Bodies().rbegin(); it != Bodies().rend(); ++it)
      if (it->first == id) return it->second;
    return {};
  }
  static uint32_t Count(uint16_t id) {
    uint32_t n = 0;
    for (uint16_t e : Events()) n += e == id ? 1 : 0;
    return n;
  }
};
