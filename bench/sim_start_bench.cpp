// Wall time from starting the simulator program to its "tasks released"
// line, on an existing state directory, beside the start of the same program
// that only prints its usage and exits (the reference: loading the image).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the simulator with args; reads its output until a line contains
// `until` (empty: to the end), then stops it. Returns whether the line came;
// peak_kib, when given, gets the child's peak resident set (KiB).
bool RunSim(const std::vector<std::string>& args, const char* until, long* peak_kib = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::vector<char*> argv;
  std::string prog = KR_SIM_PROGRAM;
  argv.push_back(prog.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  // The child's peak resident set is its own high-water mark (VmHWM), read
  // while it runs: the exit's ru_maxrss also counts the address space the
  // child shared with this process until its exec, which is this process's
  // size (a booted radio in the same benchmark run).
  long hwm = 0;
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  auto look = [&] {
    if (FILE* s = fopen(status.c_str(), "r")) {
      char row[256];
      long kib = 0;
      while (fgets(row, sizeof row, s) != nullptr)
        if (sscanf(row, "VmHWM: %ld kB", &kib) == 1 && kib > hwm) hwm = kib;
      fclose(s);
    }
  };
  // With no line to wait for, the output is read to its end: closing the
  // pipe early would stop the child at its next print (SIGPIPE) long before
  // its run is over.
  const bool to_end = *until == '\0';
  bool seen = false;
  std::string pending;
  char chunk[512];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20) == 0) {  // quiet: a look at the high-water mark
      look();
      continue;
    }
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    look();
    pending.append(chunk, static_cast<size_t>(n));
    if (!to_end && pending.find(until) != std::string::npos) {
      seen = true;
      break;
    }
    if (const size_t cut = pending.rfind('\n'); cut != std::string::npos) pending.erase(0, cut + 1);
  }
  if (to_end) seen = true;
  else kill(pid, SIGTERM);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (peak_kib != nullptr) *peak_kib = hwm;
  return seen;
}

bool PortFree(int port, int type) {
  const int s = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// The simulator's ports from its base: the serial ports, the board control
// line (TCP) and the UDP bridge's rows.
bool PortsFree(int base) {
  for (const int p : {0, 1, 2, 10, 20})
    if (!PortFree(base + p, SOCK_STREAM)) return false;
  for (const int p : {30, 31})
    if (!PortFree(base + p, SOCK_DGRAM)) return false;
  return true;
}

// The simulator's command line on a state directory of this process's own,
// with a port base whose four ports are free; the first call makes the
// directory (the factory contents and codeplug) outside any timing.
const std::vector<std::string>* SimArgs() {
  static std::vector<std::string> args;
  static bool ready = false;
  if (ready) return args.empty() ? nullptr : &args;
  ready = true;
  char dir[] = "/tmp/kr_bench_state.XXXXXX";
  if (mkdtemp(dir) == nullptr) return nullptr;
  const std::string state = std::string(dir) + "/st";
  // Bases from 8000 to 19960: below the simulator tests' (20000 up) and the
  // kernel's ephemeral range, so no other test takes a port between the
  // check and the simulator's listen; a start that fails anyway tries the
  // next free base.
  int base = 8000 + static_cast<int>(getpid() % 300) * 40;
  bool started = false;
  for (int tries = 0; tries < 50 && !started; ++tries, base = 8000 + (base - 8000 + 440) % 12000) {
    if (!PortsFree(base)) continue;
    args = {"--virtual", "--state", state, "--port-base", std::to_string(base)};
    started = RunSim(args, "tasks released");
  }
  if (!started) args.clear();
  static std::string made;
  made = dir;
  atexit([] { std::filesystem::remove_all(made); });
  return args.empty() ? nullptr : &args;
}

// One iteration: the simulator started on an existing state directory, up to
// its "tasks released" line.
void BM_SimStartToTasksReleased(benchmark::State& state) {
  const auto* args = SimArgs();
  if (args == nullptr) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  for (auto _ : state) {
    if (!RunSim(*args, "tasks released")) {
      state.SkipWithError("no tasks released line");
      return;
    }
  }
}
BENCHMARK(BM_SimStartToTasksReleased)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same program started to print its usage and exit.
void BM_SimStartUsageOnly(benchmark::State& state) {
  for (auto _ : state) RunSim({"--help"}, "");
}
BENCHMARK(BM_SimStartUsageOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulator's peak resident set after one and after two hours of radio
// time on the P25 site model: what the radio keeps must not grow with time
// (counters "peak_1h_MiB", "peak_2h_MiB").
void BM_SimPeakRssOverRadioHours(benchmark::State& state) {
  const auto* args = SimArgs();
  if (args == nullptr) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  long peak[2] = {};
  for (auto _ : state) {
    for (int hours = 1; hours <= 2; hours++) {
      std::vector<std::string> run = *args;
      run.insert(run.end(), {"--p25-site", "--run-for", std::to_string(hours * 3600)});
      (void)RunSim(run, "", &peak[hours - 1]);
    }
  }
  state.counters["peak_1h_MiB"] = static_cast<double>(peak[0]) / 1024;
  state.counters["peak_2h_MiB"] = static_cast<double>(peak[1]) / 1024;
}
BENCHMARK(BM_SimPeakRssOverRadioHours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
