#include "sim/restart.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/startup.h"
#include "platform/board/boot_loader.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "sim/board_control.h"
#include "sim/board_script.h"
#include "sim/display_view.h"
#include "sim/fault_events.h"
#include "sim/fault_print.h"
#include "sim/serial_ports.h"
#include "sim/udp_bridge.h"

namespace {

constexpr char kEnv[] = "KR5100_RESTART";

char** g_argv;
SimBoot g_boot;
unsigned g_max_restarts = SIM_MAX_RESTARTS_DEFAULT;
int g_store = -1;  // the memory file holding the surviving block between boots
const char* g_label = "";
int g_stop_exit = 0;
// The reset reason behind this boot's crash path, should it take one: the
// reason that ended the last boot, or, after the restart into the boot
// loader that ends a crash-path boot, the reason behind that crash.
uint32_t g_cause = BOOTLDR_POWER_UP;

volatile sig_atomic_t g_stop_signal;  // the first stop signal that came
volatile sig_atomic_t g_forward_pid;  // 0: no child to pass a stop signal on to

// SIGHUP: the terminal closed, the same orderly stop. SIGQUIT keeps its core dump.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSet() {
  sigset_t s;
  sigemptyset(&s);
  for (const int sig : kStopSignals) sigaddset(&s, sig);
  return s;
}

void OnStopSignal(int sig) {
  if (g_stop_signal == 0) g_stop_signal = sig;
  if (g_forward_pid > 0) kill(static_cast<pid_t>(g_forward_pid), sig);
  kern_RequestStop();  // async-signal-safe
}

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

// Ends the program at a reset: the boot's own threads and the I/O thread go
// with the process, the descriptors with it.
[[noreturn]] void EndAtReset(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

uint64_t Elapsed() { return g_boot.elapsed_counts + kern_Now(); }

// The board's reset: the boot ends here, the next image takes over.
void ResetHook(uint32_t reason) {
  printf("kr5100: %sreset: %s\n", g_label, ResetText(reason));
  // The restart into the boot loader that ends a crash path carries on the
  // fault that led to the crash path.
  const bool crashed = sys_StartupCrashPath() != 0;
  const uint32_t cause = reason == HAL_RESET_SOFTWARE && crashed ? g_cause : reason;
  char text[96];
  snprintf(text, sizeof text, "reset: %s", ResetText(reason));
  sim_FaultEvent(sim_FaultKindOfReset(cause), Elapsed(), text);
  // The boot ends here: the board script's lines not run, the glass as left.
  if (g_label[0] == '\0') {
    sim_BoardScriptBootEnd();
    sim_DisplayPngBootEnd();
    sim_FaultPrintBootEnd();
  }
  // Blocked from here to the next image's sim_StopSignalsInstall: a stop
  // signal that comes now stays pending instead of being lost with this image.
  const sigset_t stop = StopSet();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const uint64_t elapsed = Elapsed();
  if (g_stop_signal != 0) {
    printf("kr5100: %sstopped at %.3f s radio time\n", g_label,
           static_cast<double>(elapsed) / (KERN_COUNTS_PER_MS * 1000.0));
    sim_FaultImageEnd(elapsed);
    EndAtReset(g_stop_exit);
  }
  const unsigned failed = sys_TasksReleased() != 0 ? 0 : g_boot.failed_in_row + 1;
  if (failed >= g_max_restarts) {
    printf("kr5100: %sstopped: %u resets in a row without reaching tasks released\n", g_label, failed);
    snprintf(text, sizeof text, "stopped: %u resets in a row without reaching tasks released", failed);
    sim_FaultEvent(sim_FaultKindOfReset(cause), elapsed, text);
    sim_FaultImageEnd(elapsed);
    EndAtReset(1);
  }
  if (pwrite(g_store, Block(), HAL_SURVIVING_SIZE, 0) != static_cast<ssize_t>(HAL_SURVIVING_SIZE)) {
    Die("cannot save the surviving memory");
  }
  char value[128];
  snprintf(value, sizeof value, "%u %" PRIu32 " %d %" PRIu64 " %u %" PRIu32, g_boot.number + 1, reason, g_store,
           elapsed, failed, cause);
  setenv(kEnv, value, 1);
  sim_SerialPortsHandOver();
  sim_BoardControlHandOver();
  sim_UdpBridgeHandOver();
  sim_FaultImageEnd(elapsed);
  fflush(stdout);
  fflush(stderr);
  execv("/proc/self/exe", g_argv);
  Die("cannot re-execute the program");
}

void PrintFatal(uint32_t info1, uint32_t info2, uint32_t pc) {
  char text[96];
  snprintf(text, sizeof text, "fatal: info1 0x%08" PRIX32 " info2 0x%08" PRIX32 " pc 0x%08" PRIX32, info1, info2, pc);
  printf("kr5100: %s%s\n", g_label, text);
  sim_FaultEvent(SimFaultKind::kFatal, Elapsed(), text);
}

}  // namespace

void sim_StopSignalsInstall() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // On the alternate stack where there is one: a fiber's stack may end in
  // an inaccessible page just below the stack pointer (the stack watch's
  // guard), where no signal frame can be written.
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  for (const int sig : kStopSignals) {
    // A SIGHUP ignored from the start (nohup) stays ignored, in every image:
    // an ignored signal stays ignored across exec.
    struct sigaction old {};
    if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  const sigset_t stop = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

bool sim_IsStopSignal(int sig) {
  for (const int s : kStopSignals) {
    if (s == sig) return true;
  }
  return false;
}

int sim_StopSignal() { return g_stop_signal; }
const volatile sig_atomic_t* sim_StopFlag() { return &g_stop_signal; }
void sim_StopForwardTo(pid_t pid) { g_forward_pid = pid; }

SimStopSignalsBlockedScope::SimStopSignalsBlockedScope() {
  const sigset_t stop = StopSet();
  pthread_sigmask(SIG_BLOCK, &stop, &old_);
}

SimStopSignalsBlockedScope::~SimStopSignalsBlockedScope() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool sim_IsRestart() { return getenv(kEnv) != nullptr; }

SimBoot sim_BootBegin(char** argv, unsigned max_restarts) {
  g_argv = argv;
  g_max_restarts = max_restarts;
  const char* handed = getenv(kEnv);
  if (handed == nullptr) {
    g_store = memfd_create("kr5100-surviving", 0);  // no close-on-exec: it outlives the image
    if (g_store < 0 || ftruncate(g_store, HAL_SURVIVING_SIZE) != 0) Die("cannot create the surviving memory file");
    g_boot = SimBoot{1, BOOTLDR_POWER_UP, 0, 0};
    return g_boot;
  }
  unsigned number = 0;
  uint32_t reason = 0;
  int fd = -1;
  uint64_t elapsed = 0;
  unsigned failed = 0;
  uint32_t cause = 0;
  if (sscanf(handed, "%u %" SCNu32 " %d %" SCNu64 " %u %" SCNu32, &number, &reason, &fd, &elapsed, &failed,
             &cause) != 6 ||
      number < 2 || fd < 0) {
    Die("bad hand-over from the previous boot");
  }
  unsetenv(kEnv);
  g_store = fd;
  g_cause = cause;
  g_boot = SimBoot{number, reason, elapsed, failed};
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

void sim_RestartInstall(const char* label, int stop_exit) {
  g_label = label;
  g_stop_exit = stop_exit;
  hal_SetResetHook(ResetHook);
  hal_SetFatalSink(PrintFatal);
  sim_FaultImageStart(label, g_boot.number, g_boot.elapsed_counts);
}

void sim_CrashPathEvent() {
  char text[48];
  snprintf(text, sizeof text, "boot %u: crash path", g_boot.number);
  sim_FaultEvent(sim_FaultKindOfReset(g_cause), Elapsed(), text);
}
