// Fuzz target of the key-fill link: the characters a key-fill device sends to
// port 0 of a radio started in keyloading mode (restart letter '$': PERS
// mode 5 gives port 0 to the key-fill link) with its factory codeplug and a
// DES key-encryption key. The input is cut into chunks, each a length byte
// and that many characters, fed to the UART one chunk per 20 ms; the
// characters go through the link's receive step, the hex pairs into the
// frame layer and complete KMM frames into the engine. The power-down
// request is held back (it would end the run); every stop is a finding. The
// radio's answers say how far the input went: each error text, a reply frame
// ('k') and a disconnect ('x').
#include <string>

#include "core/power_down.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint32_t kController = 2;  // UART channel 0: port 0
constexpr uint64_t kChunkMs = 20;
constexpr uint64_t kSettleMs = 300;

std::string g_out;

void Drain() {
  uint8_t buf[512];
  size_t n = 0;
  while ((n = board_SerialTake(kController, buf, sizeof buf)) != 0) g_out.append(reinterpret_cast<char*>(buf), n);
}

void Observe() {
  static const char* const kErrors[] = {"<E01>", "<E02>", "<E03>", "<E04>", "<E06>",
                                        "<E07>", "<E09>", "<E10>", "<E12>"};
  for (const char* e : kErrors) {
    if (g_out.find(e) != std::string::npos) fz::Reach(std::string("kfd link: ") + e);
  }
  if (g_out.find('k') != std::string::npos) fz::Reach("kfd link: reply");
  if (g_out.find('x') != std::string::npos) fz::Reach("kfd link: disconnect");
}

void RunLink(const uint8_t* data, size_t size) {
  try {
    g_out.clear();
    size_t at = 0;
    while (at < size) {
      const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
      board_SerialFeed(kController, data + at + 1, n);
      at += 1 + n;
      tk::RunFor(kChunkMs);
      Drain();
    }
    tk::RunFor(kSettleMs);
    Drain();
    Observe();
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kfd_link", "characters", stop);
  }
}

const fz::Start kKeyloading{"keyloading mode, the key-fill link on port 0", [] {
                              fz::PowerUpWithCodeplug();
                              bootldr_PowerUpLetterSet('$');
                              try {
                                if (!fz::Boot(BOOTLDR_POWER_UP, true, PERS_CP_START_DECIDE)) {
                                  fz::Finding("kfd_link", "start", "the tasks were not released within 10 s");
                                  return;
                                }
                                sys_PostCallNoArgs(TASK_PERS, [](void*) {
                                  path_PowerEventDisable(1);
                                  static const std::vector<uint8_t> kek = {0x01, 0x23, 0x45, 0x67,
                                                                           0x89, 0xAB, 0xCD, 0xEF};
                                  (void)kmm_KeysTestStore(0xFF, 0x81, 0xF001, 0x0A01, kek, KEY_TYPE_KEK);
                                });
                                tk::RunFor(1'000);
                              } catch (const tk::FatalStop& stop) {
                                fz::StopFinding("kfd_link", "start", stop);
                                return;
                              }
                              board_SerialSetInstant(true);
                              g_out.clear();
                              Drain();
                              if (g_out != ":") fz::Finding("kfd_link", "start", "no prompt: \"" + g_out + "\"");
                            }};

}  // namespace

int kr_FuzzKfdLink(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kfd_link", kKeyloading, RunLink, data, size);
  return 0;
}
