// A booted machine whose CP task runs the audio output arbiter and units
// (its task entry starts them), with helpers to run code on the CP task and
// to record what the arbiter's users and listeners are told.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_units.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/audio_unit_report_tap.h"

// What the users' call-backs heard, as "start 14", "granted 0", "stop 13".
inline std::vector<std::string> g_audio_calls;
// Whether a stop call-back lets go at once (cp_AudioUserReleasedPost).
inline bool g_release_on_stop = true;

template <uint32_t Id>
struct User {
  static void Stop() {
    g_audio_calls.push_back("stop " + std::to_string(Id));
    if (g_release_on_stop) cp_AudioUserReleasedPost(Id);
  }
  static void Start() { g_audio_calls.push_back("start " + std::to_string(Id)); }
  static void Granted() { g_audio_calls.push_back("granted " + std::to_string(Id)); }
  static void Register() {
    static constexpr CpAudioCallback kCallbacks[3] = {Stop, Start, Granted};
    cp_AudioUserCallbacksSet(Id, kCallbacks);
  }
};

// Every unit report as sent.
inline std::vector<std::vector<uint8_t>> g_audio_reports;
inline void RecordReport(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  g_audio_reports.emplace_back(p, p + m->size);
}

class AudioCpTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_audio_calls.clear();
    g_audio_reports.clear();
    g_release_on_stop = true;
    cp_AudioUnitReportTap(RecordReport);
  }
  void TearDown() override {
    cp_AudioUnitReportTap(nullptr);
    BootedTest::TearDown();
  }
  // Runs fn on the CP task and lets what it posted run for ms.
  void OnCp(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(ms);
  }
  static void RegisterAll() {
    User<0>::Register();
    User<1>::Register();
    User<3>::Register();
    User<5>::Register();
    User<9>::Register();
    User<12>::Register();
    User<13>::Register();
    User<14>::Register();
  }
};
