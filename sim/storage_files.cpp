#include "sim/storage_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/rtc_chip_model.h"
#include "platform/board/spi_flash.h"

namespace {

// The file's size, -1 when it does not exist, -2 (errno set) on another error.
long long SizeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return st.st_size;
  return errno == ENOENT ? -1 : -2;
}

bool CannotUse(const std::string& path) {
  fprintf(stderr, "kr5100: cannot use %s: %s\n", path.c_str(), strerror(errno));
  return false;
}

}  // namespace

bool sim_StateDirTake(const std::string& state_dir, bool create) {
  static int lock_fd = -1;
  if (lock_fd >= 0) return true;
  if (create && mkdir(state_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "kr5100: cannot create state directory '%s': %s\n", state_dir.c_str(), strerror(errno));
    return false;
  }
  // No close-on-exec: the lock lives as long as this simulator's images do.
  const int fd = open(state_dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 && !create && errno == ENOENT) return true;  // nothing to lock yet
  if (fd < 0) {
    fprintf(stderr, "kr5100: cannot open state directory '%s': %s\n", state_dir.c_str(), strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      fprintf(stderr, "kr5100: state directory '%s' is in use by another simulator\n", state_dir.c_str());
    } else {
      fprintf(stderr, "kr5100: cannot lock state directory '%s': %s\n", state_dir.c_str(), strerror(errno));
    }
    close(fd);
    return false;
  }
  lock_fd = fd;
  return true;
}

bool sim_StorageCheck(const std::string& state_dir) {
  const std::string nor = state_dir + "/nor-flash.img";
  const std::string serial = state_dir + "/serial-flash.img";
  const std::string clock = state_dir + "/clock-chip.img";
  const long long nor_size = SizeOf(nor);
  const long long serial_size = SizeOf(serial);
  const long long clock_size = SizeOf(clock);
  if (nor_size == -2) return CannotUse(nor);
  if (serial_size == -2) return CannotUse(serial);
  if (clock_size == -2) return CannotUse(clock);
  if (nor_size >= 0 && nor_size != NOR_FILE_SIZE) {
    fprintf(stderr, "kr5100: %s is %lld bytes, not the %u bytes of a NOR flash image\n", nor.c_str(), nor_size,
            NOR_FILE_SIZE);
    return false;
  }
  if (nor_size == -1 && serial_size != -1) printf("kr5100: %s is missing: the NOR flash starts erased\n", nor.c_str());
  if (serial_size >= 0 && serial_size != SPI_FLASH_SIZE) {
    printf("kr5100: %s is %lld bytes, not the %u bytes of a serial flash image: re-formatted (erased)\n",
           serial.c_str(), serial_size, SPI_FLASH_SIZE);
  }
  if (clock_size >= 0 && clock_size != RTC_CHIP_FILE_SIZE) {
    printf("kr5100: %s is %lld bytes, not the %u bytes of a clock chip image: replaced by a chip at first power\n",
           clock.c_str(), clock_size, RTC_CHIP_FILE_SIZE);
  }
  return true;
}

bool sim_StorageAttach(const std::string& state_dir) {
  const std::string nor = state_dir + "/nor-flash.img";
  const std::string serial = state_dir + "/serial-flash.img";
  const long long serial_size = SizeOf(serial);
  if (serial_size == -2) return CannotUse(serial);
  const bool fresh = serial_size == -1;
  if (!board_NorAttachFile(nor.c_str())) return CannotUse(nor);
  if (!board_SpiFlashAttachFile(serial.c_str())) return CannotUse(serial);
  const std::string clock = state_dir + "/clock-chip.img";
  if (!board_RtcChipAttachFile(clock.c_str())) return CannotUse(clock);
  if (fresh) {
    FactoryImage image;
    image.version = FACTORY_VERSION;
    image.slot0_marker = 1;
    image.slot0_text = FACTORY_IMAGE_TEXT;
    image.running_text = FACTORY_IMAGE_TEXT;
    image.flash_text = FACTORY_IMAGE_TEXT;
    board_FactoryImageWrite(image);
    printf("kr5100: factory contents written to %s\n", serial.c_str());
  }
  return true;
}
