#include "sim/board_script.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "sim/board_commands.h"

namespace {

constexpr KernCounts kNever = UINT64_MAX;
constexpr size_t kWholeDigitsMax = 9;  // far above any run, far below overflow

// "<digits>[.<1..3 digits>]" in milliseconds.
bool ParseTime(std::string_view s, uint64_t* ms) {
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() || whole.size() > kWholeDigitsMax) return false;
  if (dot != std::string_view::npos && (frac.empty() || frac.size() > 3)) return false;
  uint64_t v = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  uint64_t f = 0;
  for (size_t i = 0; i < 3; i++) {
    const char c = i < frac.size() ? frac[i] : '0';
    if (c < '0' || c > '9') return false;
    f = f * 10 + static_cast<uint64_t>(c - '0');
  }
  *ms = v * 1000 + f;
  return true;
}

std::vector<BoardScriptLine> g_lines;
size_t g_next;

void PrintAnswer(const std::string& answer) {
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find('\n', start);
    if (end == std::string::npos) end = answer.size();
    printf("kr5100: board: %.*s\n", static_cast<int>(end - start), answer.data() + start);
    start = end + 1;
  }
}

}  // namespace

bool sim_BoardScriptParse(const std::string& text, std::vector<BoardScriptLine>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  uint32_t number = 0;
  uint64_t last = 0;
  out->clear();
  auto fail = [&](const char* reason) {
    *error = "board script line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string_view rest(line);
    rest.remove_prefix(first);
    const size_t gap = rest.find_first_of(" \t");
    uint64_t ms = 0;
    if (!ParseTime(rest.substr(0, gap), &ms)) return fail("bad time");
    if (ms < last) return fail("time below the line before");
    const size_t start = gap == std::string_view::npos ? std::string_view::npos : rest.find_first_not_of(" \t", gap);
    const std::string_view command = start == std::string_view::npos ? std::string_view() : rest.substr(start);
    if (!sim_BoardCommandKnown(command.substr(0, command.find(' ')))) return fail("unknown command");
    last = ms;
    out->push_back({number, ms, std::string(command)});
  }
  return true;
}

bool sim_BoardScriptLoad(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    fprintf(stderr, "kr5100: cannot read board script %s\n", path);
    return false;
  }
  std::stringstream text;
  text << f.rdbuf();
  std::string error;
  if (!sim_BoardScriptParse(text.str(), &g_lines, &error)) {
    fprintf(stderr, "kr5100: %s\n", error.c_str());
    return false;
  }
  g_next = 0;
  return true;
}

void sim_BoardScriptDrop() {
  g_lines.clear();
  g_next = 0;
}

KernCounts sim_BoardScriptNextDue() {
  if (g_next >= g_lines.size()) return kNever;
  return static_cast<KernCounts>(g_lines[g_next].ms) * KERN_COUNTS_PER_MS;
}

void sim_BoardScriptRunDue() {
  while (g_next < g_lines.size() && sim_BoardScriptNextDue() <= kern_Now()) {
    const std::string& command = g_lines[g_next++].command;
    sim_BoardAnswerSinkSet(PrintAnswer);
    PrintAnswer(sim_BoardCommand(command.data(), command.size()));
  }
}

void sim_BoardScriptBootEnd() {
  for (; g_next < g_lines.size(); g_next++) printf("kr5100: board script line %u not run\n", g_lines[g_next].number);
}
