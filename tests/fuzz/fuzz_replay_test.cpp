// Replays every fuzz target's seed corpus (fuzz/corpus/<target>/) and every
// kept reproducer (fuzz/reproducers/<target>/) through the target's entry
// function, one test case per file, so the normal build keeps them without
// libFuzzer. A finding fails the case with the target's description.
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

struct Input {
  const FuzzTarget* target;
  fs::path file;
};

std::vector<Input> AllInputs() {
  std::vector<Input> out;
  for (const FuzzTarget& t : kFuzzTargets) {
    for (const char* kind : {"corpus", "reproducers"}) {
      const fs::path dir = fs::path(KR_FUZZ_DIR) / kind / t.name;
      if (!fs::is_directory(dir)) continue;
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) out.push_back({&t, f});
    }
  }
  return out;
}

std::vector<std::string> g_findings;
void Collect(const std::string& what) { g_findings.push_back(what); }

class FuzzReplay : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, RunsWithoutAFinding) {
  std::ifstream in(GetParam().file, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().file;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_findings.clear();
  fz::SetFindingSink(Collect);
  GetParam().target->entry(bytes.data(), bytes.size());
  fz::SetFindingSink(nullptr);
  for (const std::string& f : g_findings) ADD_FAILURE() << GetParam().file.string() << ": " << f;
}

std::string CaseName(const ::testing::TestParamInfo<Input>& info) {
  std::string name = std::string(info.param.target->name) + "_" +
                     info.param.file.parent_path().parent_path().filename().string() + "_" +
                     info.param.file.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzReplay, ::testing::ValuesIn(AllInputs()), CaseName);

}  // namespace
