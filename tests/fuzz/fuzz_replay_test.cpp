// Replays every fuzz target's seed corpus (fuzz/corpus/<target>/) and every
// kept reproducer (fuzz/reproducers/<target>/) through the target's entry
// function, so the normal build keeps them without libFuzzer: one test case
// per target, in which each file runs on its own copy of the target's started
// machine (the fuzz kit starts it once). A finding fails the case with the
// file's name and the target's description; a corpus that no longer reaches
// a place the target is named for fails it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesOf(const FuzzTarget& t) {
  std::vector<fs::path> out;
  for (const char* kind : {"corpus", "reproducers"}) {
    const fs::path dir = fs::path(KR_FUZZ_DIR) / kind / t.name;
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    out.insert(out.end(), files.begin(), files.end());
  }
  return out;
}

std::vector<std::string> g_findings;
void Collect(const std::string& what) { g_findings.push_back(what); }

const FuzzTarget& TargetNamed(const std::string& name) {
  for (const FuzzTarget& t : kFuzzTargets)
    if (name == t.name) return t;
  return kFuzzTargets[0];
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    fz::SetFindingSink(nullptr);
    fz::EndStarts();
  }
};

TEST_P(FuzzReplay, RunsCleanAndReachesItsCode) {
  const FuzzTarget& t = TargetNamed(GetParam());
  const std::vector<fs::path> files = FilesOf(t);
  ASSERT_FALSE(files.empty()) << t.name << " has no corpus";
  fz::SetFindingSink(Collect);
  (void)fz::TakeReached();
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_findings.clear();
    t.entry(bytes.data(), bytes.size());
    for (const std::string& f : g_findings) ADD_FAILURE() << file.string() << ": " << f;
  }
  const std::vector<std::string> reached = fz::TakeReached();
  std::string seen;
  for (const std::string& r : reached) seen += "\n  " + r;
  for (const char* place : t.reaches) {
    if (place == nullptr) break;
    EXPECT_TRUE(std::find(reached.begin(), reached.end(), place) != reached.end())
        << t.name << ": no input of the corpus reaches \"" << place << "\"; reached:" << seen;
  }
}

std::vector<std::string> Targets() {
  std::vector<std::string> out;
  for (const FuzzTarget& t : kFuzzTargets) out.emplace_back(t.name);
  return out;
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Targets()), CaseName);

}  // namespace
