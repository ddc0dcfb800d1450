#include "sim/factory_codeplug_boot.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/startup.h"
#include "platform/kernel/kernel.h"
#include "sim/restart.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"

namespace {

constexpr char kEnv[] = "KR5100_FACTORY_CODEPLUG";
constexpr int kBuilt = 0;
constexpr int kNothingToDo = 3;
static_assert(SIM_FACTORY_EXIT_STOPPED != kBuilt && SIM_FACTORY_EXIT_STOPPED != kNothingToDo &&
              SIM_FACTORY_EXIT_STOPPED != 1);
constexpr KernCounts kLimit = 600'000ull * KERN_COUNTS_PER_MS;  // radio time the generator may take

struct Progress {
  bool built;
  uint32_t status;
  bool flushed;
};
Progress g_progress;
KernThreadObj g_thread;
uint8_t g_stack[8192];

bool g_data_port;
bool g_serial_command;
bool g_accessory;
int g_otap_port;
uint32_t g_location_seconds;  // 0: reporting as the factory has it (off)

// One field the options replace: by default of instance 1, which holds what
// the options above set.
struct Override {
  uint32_t id;
  uint16_t record;
  uint32_t number;
  uint8_t instance = 1;
  bool is_array = false;         // a word array: words replace the row's value
  std::vector<uint32_t> words{};
};

std::vector<Override> g_fields;  // --codeplug-field, in the order given

// The data port on logical port 1 (its API type and enable), the serial
// command protocol on port 0 (its enable 0x10922 and API type 0x10910), the
// accessory connection (0x12211, also the GPS receiver's enable),
// over-the-air programming (enabled, entity 0x123456, profile 0's ports A =
// P and B = P + 1; its addresses are the bridge's host side already), and
// location reporting: reporting on (0x1450F), the trunked network (record
// 2) selects the location protocol (0x11554 = 5) with reporting profile key
// 1 (0x11553), the profile table's one row gets that key (0x12D00) and the
// periodic interval (0x12D06), and the server's port 0x14523 (its address
// 0x14522, 10.0.0.1, the local port 0x14524, 4001, and reply-to-sender 0
// are the factory's).
std::vector<Override> Overrides() {
  std::vector<Override> o;
  if (g_data_port) o.insert(o.end(), {{0x1EC00, 0, 1}, {0x1EC02, 0, 1}});
  if (g_serial_command) o.insert(o.end(), {{0x10922, 0, 1}, {0x10910, 0, 0}});
  if (g_accessory) o.push_back({0x12211, 0, 1});
  if (g_otap_port != 0) {
    const auto p = static_cast<uint32_t>(g_otap_port);
    o.insert(o.end(), {{0x1F500, 0, 1}, {0x1F501, 0, 0x123456}, {0x1F603, 0, p}, {0x1F605, 0, p + 1}});
  }
  if (g_location_seconds != 0) {
    o.insert(o.end(), {{0x1450F, 0, 1},
                       {0x11554, 2, 5},
                       {0x11553, 2, 1},
                       {0x12D00, 0, 1},
                       {0x12D06, 0, g_location_seconds},
                       {0x14523, 0, 4001},
                       {0x14524, 0, 4001},
                       {0x14525, 0, 0}});
  }
  o.insert(o.end(), g_fields.begin(), g_fields.end());
  return o;
}

// The instances with the options' values replaced. A field the schema
// lacks fails the build (status 2): the option would silently do nothing.
uint32_t BuildWithOptions(const std::vector<Override>& overrides) {
  static std::vector<FcValue> values;
  for (uint8_t i = 0; i < DB_INSTANCES; i++) {
    if (db_IsInstanceOpen(i)) continue;
    FcInstance inst = fc_FactoryInstance(i);
    values.assign(inst.values, inst.values + inst.valueCount);
    for (const Override& o : overrides) {
      if (o.instance != i) continue;
      bool found = false;
      for (FcValue& v : values) {
        if (v.id != o.id || v.record != o.record) continue;
        v.number = o.number;
        if (o.is_array) {
          v.number = 0;
          v.words = o.words.data();
          v.length = static_cast<uint16_t>(o.words.size());
          v.text = o.words.empty() ? "" : nullptr;
          v.bytes = nullptr;
        }
        found = true;
      }
      if (!found) {
        printf("kr5100: factory codeplug: no field %05X record %u in instance %u to set\n", o.id, o.record, i);
        return 2;
      }
    }
    inst.values = values.data();
    const uint32_t status = fc_BuildInstance(i, inst);
    if (status != 0) return status;
  }
  return db_AreAllInstancesOpen() ? 0 : 1;
}

void Generate(uintptr_t) {
  const std::vector<Override> overrides = Overrides();
  g_progress.status = overrides.empty() ? fc_BuildFactoryCodeplug() : BuildWithOptions(overrides);
  g_progress.built = true;
}

bool Built(void*) { return g_progress.built; }
bool Flushed(void*) { return g_progress.flushed; }

}  // namespace

bool sim_FactoryCodeplugIsGenerator() { return getenv(kEnv) != nullptr; }

void sim_FactoryCodeplugGeneratorOptions(bool* virtual_clock, double* run_for_s) {
  *virtual_clock = true;
  *run_for_s = -1;
}

void sim_FactoryCodeplugDataPort(bool on) { g_data_port = on; }
void sim_FactoryCodeplugSerialCommand(bool on) { g_serial_command = on; }
void sim_FactoryCodeplugAccessory(bool on) { g_accessory = on; }
void sim_FactoryCodeplugOtapServer(int port) { g_otap_port = port; }
void sim_FactoryCodeplugLocationReporting(uint32_t seconds) { g_location_seconds = seconds; }
void sim_FactoryCodeplugField(uint8_t instance, uint32_t id, uint16_t record, uint32_t number) {
  g_fields.push_back({id, record, number, instance});
}
void sim_FactoryCodeplugArray(uint8_t instance, uint32_t id, uint16_t record, const std::vector<uint32_t>& words) {
  g_fields.push_back({id, record, 0, instance, true, words});
}

SimFactoryCodeplug sim_FactoryCodeplugPrepare(char** argv, bool* written) {
  *written = false;
  fflush(stdout);
  fflush(stderr);
  const pid_t parent = getpid();
  pid_t pid = -1;
  {
    // Blocked until the child is known to the handler, so that a stop signal
    // coming now is passed on. The child execs with them blocked; its image
    // unblocks them once its own handlers are in.
    const SimStopSignalsBlockedScope blocked;
    pid = fork();
    if (pid == 0) {
      // Ends with the simulator, whatever ends the simulator.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      setenv(kEnv, "1", 1);
      execv("/proc/self/exe", argv);
      _exit(127);
    }
    if (pid < 0) {
      fprintf(stderr, "kr5100: cannot start the factory codeplug process: %s\n", strerror(errno));
      return SimFactoryCodeplug::kFailed;
    }
    sim_StopForwardTo(pid);
  }
  int st = 0;
  pid_t w;
  while ((w = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
  }
  sim_StopForwardTo(0);
  if (w != pid) {
    fprintf(stderr, "kr5100: lost the factory codeplug process: %s\n", strerror(errno));
    return SimFactoryCodeplug::kFailed;
  }
  const bool stopped = (WIFEXITED(st) && WEXITSTATUS(st) == SIM_FACTORY_EXIT_STOPPED) ||
                       (WIFSIGNALED(st) && sim_IsStopSignal(WTERMSIG(st)));
  if (stopped && sim_StopSignal() != 0) return SimFactoryCodeplug::kStopped;
  if (WIFEXITED(st) && WEXITSTATUS(st) == kBuilt) {
    printf("kr5100: factory codeplug written\n");
    *written = true;
    return SimFactoryCodeplug::kReady;
  }
  if (WIFEXITED(st) && WEXITSTATUS(st) == kNothingToDo) return SimFactoryCodeplug::kReady;
  if (WIFSIGNALED(st)) {
    fprintf(stderr, "kr5100: the factory codeplug process ended by signal %d (%s)\n", WTERMSIG(st),
            strsignal(WTERMSIG(st)));
  } else {
    fprintf(stderr, "kr5100: the factory codeplug process failed (exit %d)\n", WEXITSTATUS(st));
  }
  return SimFactoryCodeplug::kFailed;
}

int sim_FactoryCodeplugRun() {
  if (sys_TasksReleased() == 0) {
    fprintf(stderr, "kr5100: factory codeplug: the boot took the crash path\n");
    return 1;
  }
  if (db_AreAllInstancesOpen()) return kNothingToDo;
  KernThread* t = kern_ThreadCreate(&g_thread, 20, Generate, 0, "factory codeplug", g_stack, sizeof g_stack);
  kern_ThreadResume(t);
  if (kern_RunUntilPred(Built, nullptr, kern_Now() + kLimit) != KERN_RUN_CONDITION || g_progress.status != 0) {
    fprintf(stderr, "kr5100: the factory codeplug could not be made (status %u)\n", g_progress.status);
    return 1;
  }
  fs_LbmFlush([](uint32_t) { g_progress.flushed = true; });
  if (kern_RunUntilPred(Flushed, nullptr, kern_Now() + kLimit) != KERN_RUN_CONDITION) return 1;
  return kBuilt;
}
