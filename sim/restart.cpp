#include "sim/restart.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board/boot_loader.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "sim/serial_ports.h"

namespace {

constexpr char kEnv[] = "KR5100_RESTART";

char** g_argv;
SimBoot g_boot;
int g_store = -1;  // the memory file holding the surviving block between boots

[[noreturn]] void Die(const char* what) {
  fprintf(stderr, "kr5100: restart: %s\n", what);
  exit(1);
}

const char* ResetText(uint32_t reason) {
  switch (reason) {
    case HAL_RESET_FATAL:
      return "fatal";
    case HAL_RESET_WATCHDOG:
      return "watchdog";
    case HAL_RESET_SOFTWARE:
      return "boot loader";
    default:
      return "unknown";
  }
}

void* Block() { return hal_BootAddr(HAL_SURVIVING_BASE); }

// The board's reset: the boot ends here, the next image takes over.
void ResetHook(uint32_t reason) {
  printf("kr5100: reset: %s\n", ResetText(reason));
  if (pwrite(g_store, Block(), HAL_SURVIVING_SIZE, 0) != static_cast<ssize_t>(HAL_SURVIVING_SIZE)) {
    Die("cannot save the surviving memory");
  }
  char value[128];
  snprintf(value, sizeof value, "%u %" PRIu32 " %d %" PRIu64, g_boot.number + 1, reason, g_store,
           g_boot.elapsed_counts + kern_Now());
  setenv(kEnv, value, 1);
  sim_SerialPortsHandOver();
  fflush(stdout);
  fflush(stderr);
  execv("/proc/self/exe", g_argv);
  Die("cannot re-execute the program");
}

void PrintFatal(uint32_t info1, uint32_t info2, uint32_t pc) {
  printf("kr5100: fatal: info1 0x%08" PRIX32 " info2 0x%08" PRIX32 " pc 0x%08" PRIX32 "\n", info1, info2, pc);
}

}  // namespace

SimBoot sim_BootBegin(char** argv) {
  g_argv = argv;
  const char* handed = getenv(kEnv);
  if (handed == nullptr) {
    g_store = memfd_create("kr5100-surviving", 0);  // no close-on-exec: it outlives the image
    if (g_store < 0 || ftruncate(g_store, HAL_SURVIVING_SIZE) != 0) Die("cannot create the surviving memory file");
    g_boot = SimBoot{1, BOOTLDR_POWER_UP, 0};
    return g_boot;
  }
  unsigned number = 0;
  uint32_t reason = 0;
  int fd = -1;
  uint64_t elapsed = 0;
  if (sscanf(handed, "%u %" SCNu32 " %d %" SCNu64, &number, &reason, &fd, &elapsed) != 4 || number < 2 || fd < 0) {
    Die("bad hand-over from the previous boot");
  }
  unsetenv(kEnv);
  g_store = fd;
  g_boot = SimBoot{number, reason, elapsed};
  return g_boot;
}

void sim_SurvivingLoad(const SimBoot& boot) {
  if (boot.number == 1) {
    hal_SurvivingPowerUp();
    return;
  }
  if (pread(g_store, Block(), HAL_SURVIVING_SIZE, 0) != static_cast<ssize_t>(HAL_SURVIVING_SIZE)) {
    Die("cannot load the surviving memory");
  }
}

void sim_RestartInstall() {
  hal_SetResetHook(ResetHook);
  hal_SetFatalSink(PrintFatal);
}
