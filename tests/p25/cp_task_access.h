// The CP task's side of a booted machine as the P25 fixtures use it: run a
// function on the CP task, change the shared radio state there, or take a
// copy of it.
#pragma once

#include <functional>
#include <utility>

#include "cp/core/shared_state.h"
#include "tests/core/boot_fixture.h"

struct CpTaskAccess {
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Shared(std::function<void(RadioSharedState*)> fn) {
    OnCp([&] { fn(cp_SharedStateModify()); });
  }
  static RadioSharedState Snapshot() {
    RadioSharedState s{};
    OnCp([&] { s = *cp_SharedStateGet(); });
    return s;
  }
};
