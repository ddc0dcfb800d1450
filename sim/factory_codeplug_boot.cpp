#include "sim/factory_codeplug_boot.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/startup.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"

namespace {

constexpr char kEnv[] = "KR5100_FACTORY_CODEPLUG";
constexpr char kRestartEnv[] = "KR5100_RESTART";
constexpr int kBuilt = 0;
constexpr int kNothingToDo = 3;
constexpr KernCounts kLimit = 600'000ull * KERN_COUNTS_PER_MS;  // radio time the generator may take

struct Progress {
  bool built;
  uint32_t status;
  bool flushed;
};
Progress g_progress;
KernThreadObj g_thread;
uint8_t g_stack[8192];

void Generate(uintptr_t) {
  g_progress.status = fc_BuildFactoryCodeplug();
  g_progress.built = true;
}

bool Built(void*) { return g_progress.built; }
bool Flushed(void*) { return g_progress.flushed; }

}  // namespace

bool sim_FactoryCodeplugIsGenerator() { return getenv(kEnv) != nullptr; }

bool sim_FactoryCodeplugPrepare(char** argv, bool* virtual_clock, double* run_for_s) {
  if (sim_FactoryCodeplugIsGenerator()) {
    *virtual_clock = true;
    *run_for_s = -1;
    return true;
  }
  if (getenv(kRestartEnv) != nullptr) return true;  // a restart, not a power-up
  fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    setenv(kEnv, "1", 1);
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return false;
  if (WEXITSTATUS(st) == kBuilt) printf("kr5100: factory codeplug written\n");
  return WEXITSTATUS(st) == kBuilt || WEXITSTATUS(st) == kNothingToDo;
}

int sim_FactoryCodeplugRun() {
  if (sys_TasksReleased() == 0) return 1;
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
