// Clock chip model; registers and commands in rtc_chip_model.h.
#include "platform/board/rtc_chip_model.h"

#include <vector>

#include "platform/board/flash_backing.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_controller.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kImage = RTC_CHIP_FILE_SIZE;
constexpr uint8_t kHold = 0x20;
constexpr uint8_t kFault = 0x04;
constexpr uint8_t kStopped = 0x80;
constexpr KernCounts kSecond = 1000ull * KERN_COUNTS_PER_MS;

void Fresh(uint8_t* base) {
  for (uint32_t i = 0; i < kImage; ++i) base[i] = 0;
  base[2] = kStopped;
  base[5] = 0x01;  // 2000-01-01, a Saturday
  base[6] = 6;
  base[7] = 0x01;
}

FlashBacking g_backing(kImage, Fresh);

uint32_t FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0xF); }
uint8_t ToBcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

// Days since 2000-01-01 of a date in 2000..2099.
int64_t DaysOf(uint32_t y, uint32_t m, uint32_t d) {
  static constexpr uint32_t kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t days = 365 * int64_t{y} + (y + 3) / 4;
  if (m >= 1 && m <= 12) days += kBefore[m - 1];
  if (m > 2 && y % 4 == 0) days += 1;
  return days + d - 1;
}

struct Chip : SpiPeripheral {
  KernCounts ref;  // when the registers last showed the current second
  bool osc_failed;
  bool fault;
  std::vector<uint8_t> wire;
  uint32_t transactions;
  bool first;
  bool read;
  uint32_t reg;

  uint8_t* R() { return g_backing.Base(); }

  void CatchUp() {
    const KernCounts now = kern_Now();
    uint8_t* r = R();
    if ((r[0] & kHold) != 0 || now < ref) {
      ref = now;
      return;
    }
    const uint64_t secs = (now - ref) / kSecond;
    if (secs == 0) return;
    ref += secs * kSecond;
    const uint32_t y = FromBcd(r[8]) % 100;
    const uint32_t mo = FromBcd(r[7] & 0x1F);
    const uint32_t d = FromBcd(r[5] & 0x3F);
    int64_t t = (DaysOf(y, mo, d) * 24 + FromBcd(r[4] & 0x3F)) * 3600 + FromBcd(r[3] & 0x7F) * 60 +
                FromBcd(r[2] & 0x7F);
    t += static_cast<int64_t>(secs);
    const int64_t days = t / 86400;
    const int64_t in_day = t % 86400;
    r[2] = static_cast<uint8_t>((r[2] & kStopped) | ToBcd(static_cast<uint32_t>(in_day % 60)));
    r[3] = ToBcd(static_cast<uint32_t>(in_day / 60 % 60));
    r[4] = ToBcd(static_cast<uint32_t>(in_day / 3600));
    r[6] = static_cast<uint8_t>((days + 6) % 7);
    uint32_t year = 0;
    while (year < 99 && DaysOf(year + 1, 1, 1) <= days) year++;
    uint32_t month = 1;
    while (month < 12 && DaysOf(year, month + 1, 1) <= days) month++;
    r[8] = ToBcd(year);
    r[7] = ToBcd(month);
    r[5] = ToBcd(static_cast<uint32_t>(days - DaysOf(year, month, 1) + 1));
  }

  uint8_t Read(uint32_t n) {
    uint8_t v = R()[n];
    if (n == 0 && fault) v |= kFault;
    if (n == 2 && osc_failed) v |= kStopped;
    return v;
  }
  void Write(uint32_t n, uint8_t v) {
    uint8_t* r = R();
    if (n == 0 && (r[0] & kHold) != 0 && (v & kHold) == 0) ref = kern_Now();  // counting restarts
    if (n == 2 && osc_failed) v |= kStopped;
    r[n] = v;
  }

  void Begin() override {
    CatchUp();
    first = true;
    transactions++;
    wire.clear();
  }
  uint8_t Exchange(uint8_t tx) override {
    wire.push_back(tx);
    if (first) {
      first = false;
      read = (tx & 0x80) != 0;
      reg = tx & 0x0F;
      return 0xFF;
    }
    uint8_t out = 0xFF;
    if (read) {
      out = Read(reg);
    } else {
      Write(reg, tx);
    }
    reg = (reg + 1) % RTC_CHIP_REGS;
    return out;
  }
  void End(uint32_t, KernCounts) override {}
};

Chip g;

}  // namespace

SpiPeripheral* board_RtcChipPeripheral() { return &g; }

void board_RtcChipPowerUp() {
  if (!g_backing.IsFile() && !board_FlashContentsKept()) g_backing.Fresh();
  g.ref = kern_Now();
  g.osc_failed = false;
  g.fault = false;
  g.wire.clear();
  g.transactions = 0;
  g.first = false;
}

bool board_RtcChipAttachFile(const char* path) { return g_backing.AttachFile(path); }
void board_RtcChipDetachFile() { g_backing.DetachFile(); }

uint8_t board_RtcChipRegister(uint32_t r) {
  g.CatchUp();
  return g.Read(r % RTC_CHIP_REGS);
}
void board_RtcChipSetRegister(uint32_t r, uint8_t value) {
  g.CatchUp();
  g.R()[r % RTC_CHIP_REGS] = value;
}
void board_RtcChipSetOscillatorFailed(bool failed) { g.osc_failed = failed; }
void board_RtcChipSetFaultBit(bool on) { g.fault = on; }
uint32_t board_RtcChipTransactions() { return g.transactions; }
const uint8_t* board_RtcChipLastTransaction(uint32_t* length) {
  *length = static_cast<uint32_t>(g.wire.size());
  return g.wire.data();
}
