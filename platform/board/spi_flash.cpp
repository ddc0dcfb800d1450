// Serial NOR flash and configuration controller models; behaviour in
// spi_flash.h.
#include "platform/board/spi_flash.h"

#include <cstring>
#include <vector>

#include "platform/board/flash_backing.h"
#include "platform/board/nor_flash.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kPage = 256;
constexpr uint32_t kBlock = 0x10000;
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWel = 0x02;
constexpr uint8_t kProtect = 0x9C;

void FreshImage(uint8_t* base) { std::memset(base, 0xFF, SPI_FLASH_SIZE); }

FlashBacking g_backing(SPI_FLASH_SIZE, FreshImage);

// The 128 Mbit parameter table: header, one parameter header pointing at the
// basic table at 0x30; the basic table's second word is the density in bits
// minus 1 (little-endian, as the standard lays it out).
std::vector<uint8_t> DefaultSfdp() {
  std::vector<uint8_t> t(0x30 + 9 * 4, 0xFF);
  const uint8_t head[16] = {'S', 'F', 'D', 'P', 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x09, 0x30, 0x00, 0x00, 0xFF};
  std::memcpy(t.data(), head, sizeof head);
  const uint32_t density = SPI_FLASH_SIZE * 8 - 1;
  for (int i = 0; i < 4; i++) t[0x34 + i] = static_cast<uint8_t>(density >> (8 * i));
  t[0x30] = 0xE5;
  t[0x31] = 0x20;
  t[0x32] = 0xF1;
  t[0x33] = 0xFF;
  return t;
}

struct Chip {
  std::vector<uint8_t> sfdp = DefaultSfdp();
  uint8_t status = 0;  // protection bits and write enable; busy is derived
  uint32_t busy_polls = 0;
  uint32_t busy_setting = 3;
  uint32_t programs = 0;
  // The transfer in progress.
  uint32_t count = 0;  // bytes shifted in this transfer
  uint8_t opcode = 0;
  uint32_t addr = 0;
  uint8_t page[kPage];
  bool page_used[kPage];
  uint8_t new_status = 0;
  bool took = false;  // the opcode was accepted
};

struct Controller {
  bool selected = false;
  bool response = false;
  bool last = false;
  bool available = false;
  uint8_t latch = 0;
};

Chip g_chip;
Controller g_ctl;

uint8_t* Image() { return g_backing.Base(); }

uint8_t Status() { return static_cast<uint8_t>(g_chip.status | (g_chip.busy_polls > 0 ? kBusy : 0)); }

void BeginTransfer() {
  g_chip.count = 0;
  g_chip.opcode = 0;
  g_chip.addr = 0;
  g_chip.took = false;
  std::memset(g_chip.page_used, 0, sizeof g_chip.page_used);
}

// One byte in, one byte out.
uint8_t Shift(uint8_t in) {
  Chip& c = g_chip;
  const uint32_t n = c.count++;
  if (n == 0) {
    c.opcode = in;
    c.took = c.busy_polls == 0 || in == 0x05;
    return 0xFF;
  }
  if (!c.took) return 0xFF;
  switch (c.opcode) {
    case 0x05: {
      const uint8_t s = Status();
      if (c.busy_polls > 0) c.busy_polls--;
      return s;
    }
    case 0x01:
      if (n == 1) c.new_status = in;
      return 0xFF;
    case 0x03:
    case 0x02:
    case 0xD8:
    case 0x5A:
      if (n <= 3) {
        c.addr = (c.addr << 8) | in;
        return 0xFF;
      }
      if (c.opcode == 0x03) {
        const uint8_t b = Image()[c.addr % SPI_FLASH_SIZE];
        c.addr = (c.addr + 1) % SPI_FLASH_SIZE;
        return b;
      }
      if (c.opcode == 0x5A) {
        if (n == 4) return 0xFF;  // dummy byte
        const uint32_t at = c.addr++;
        return at < c.sfdp.size() ? c.sfdp[at] : 0xFF;
      }
      if (c.opcode == 0x02) {
        const uint32_t at = (c.addr + (n - 4)) % kPage;
        c.page[at] = in;
        c.page_used[at] = true;
      }
      return 0xFF;
    default:
      return 0xFF;
  }
}

void EndTransfer() {
  Chip& c = g_chip;
  if (!c.took || c.count == 0) return;
  const bool wel = (c.status & kWel) != 0;
  const bool protect = (c.status & kProtect) != 0;
  switch (c.opcode) {
    case 0x06:
      c.status |= kWel;
      return;
    case 0x01:
      if (!wel || c.count < 2) return;
      c.status = static_cast<uint8_t>(c.new_status & kProtect);
      c.busy_polls = c.busy_setting;
      return;
    case 0x02:
      if (!wel || c.count < 4) return;
      c.status &= static_cast<uint8_t>(~kWel);
      c.busy_polls = c.busy_setting;
      if (protect) return;
      c.programs++;
      for (uint32_t i = 0; i < kPage; i++) {
        if (c.page_used[i]) Image()[(c.addr & ~(kPage - 1)) % SPI_FLASH_SIZE + i] &= c.page[i];
      }
      return;
    case 0xD8:
      if (!wel || c.count < 4) return;
      c.status &= static_cast<uint8_t>(~kWel);
      c.busy_polls = c.busy_setting;
      if (!protect) std::memset(Image() + (c.addr % SPI_FLASH_SIZE & ~(kBlock - 1)), 0xFF, kBlock);
      return;
    default:
      return;
  }
}

class SpiController : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the SPI register 0x%08X", width, addr);
    const uint32_t v = (g_ctl.available ? SPI_SHIFT : 0) | g_ctl.latch;
    g_ctl.available = false;
    return v;
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the SPI register 0x%08X", width, addr);
    if (v == 0) {
      g_ctl.last = true;
    } else if (v == SPI_END_COMMAND) {
      if (g_ctl.selected) g_ctl.response = true;
    } else if ((v & ~0xFFu) == SPI_SHIFT) {
      if (!g_ctl.selected) {
        g_ctl.selected = true;
        g_ctl.response = false;
        BeginTransfer();
      }
      const uint8_t out = Shift(static_cast<uint8_t>(v));
      if (g_ctl.response) {
        g_ctl.latch = out;
        g_ctl.available = true;
      }
      if (g_ctl.last) {
        EndTransfer();
        g_ctl.selected = false;
        g_ctl.last = false;
      }
    } else {
      hal_Panic("SPI data register written with 0x%08X", v);
    }
  }
};

struct CfgCtrl {
  ConfigCtrlState state{true, 1, 0, 0, 0};
  uint32_t result = 0;
  uint32_t busy_reads = 0;
};

class ConfigController : public HalRegModel {
 public:
  CfgCtrl c;
  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the configuration register 0x%08X", width, addr);
    if (addr != CFG_CTRL_RESULT || !c.state.present) return 0;
    if (c.busy_reads > 0) {
      c.busy_reads--;
      return 0x80000000u;
    }
    return c.result & 0x1FFFFFFF;
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the configuration register 0x%08X", width, addr);
    if (!c.state.present) return;
    if (addr == CFG_CTRL_CONTROL) {
      if (v == 0) c.state.reconfigures++;
      return;
    }
    if (addr != CFG_CTRL_COMMAND) return;
    c.busy_reads = 2;
    c.result = 0;
    if (v == 0) {
      c.result = 1;
    } else if (v == 0x24000000u) {
      c.result = c.state.bank << 19;
    } else if ((v & 0xFF000000u) == 0x84000000u) {
      c.state.select_word = v;
      c.state.completions = 0;
    } else if (v == 0x81000001u || v == 0x83000000u || v == 0x86000001u) {
      c.state.completions++;
    }
  }
};

SpiController g_spi;
ConfigController g_cfg;

}  // namespace

void board_SpiFlashPowerUp() {
  g_chip = Chip{};
  g_ctl = Controller{};
  g_cfg.c = CfgCtrl{};
  if (!board_FlashContentsKept() && !g_backing.IsFile()) g_backing.Fresh();
  hal_RegMap(SPI_DATA, 4, &g_spi);
  hal_RegMap(CFG_CTRL_COMMAND, 12, &g_cfg);
}

bool board_SpiFlashAttachFile(const char* path) { return g_backing.AttachFile(path); }

void board_SpiFlashDetachFile() {
  g_backing.DetachFile();
  g_backing.Fresh();
}

void board_SpiFlashPeek(uint32_t addr, void* dst, uint32_t n) {
  if (static_cast<uint64_t>(addr) + n > SPI_FLASH_SIZE) hal_Panic("serial flash peek beyond the device");
  std::memcpy(dst, Image() + addr, n);
}

void board_SpiFlashPoke(uint32_t addr, const void* src, uint32_t n) {
  if (static_cast<uint64_t>(addr) + n > SPI_FLASH_SIZE) hal_Panic("serial flash poke beyond the device");
  std::memcpy(Image() + addr, src, n);
}

void board_SpiFlashSetSfdp(const uint8_t* table, size_t n) {
  g_chip.sfdp.assign(table, table == nullptr ? table : table + n);
}

void board_SpiFlashDefaultSfdp() { g_chip.sfdp = DefaultSfdp(); }
void board_SpiFlashSetProtection(uint8_t bits) { g_chip.status = static_cast<uint8_t>((g_chip.status & ~kProtect) | (bits & kProtect)); }
uint8_t board_SpiFlashStatus() { return Status(); }
void board_SpiFlashSetBusyPolls(uint32_t polls) { g_chip.busy_setting = polls; }
uint32_t board_SpiFlashProgramCount() { return g_chip.programs; }

void board_ConfigCtrlSet(bool present, uint32_t bank) {
  g_cfg.c.state.present = present;
  g_cfg.c.state.bank = bank;
}

void board_ConfigCtrlLoadedFrom(uint32_t slot) { g_cfg.c.state.bank = slot; }

ConfigCtrlState board_ConfigCtrlState() { return g_cfg.c.state; }
