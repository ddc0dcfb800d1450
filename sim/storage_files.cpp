#include "sim/storage_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/rtc_chip_model.h"
#include "platform/board/spi_flash.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool sim_StorageAttach(const std::string& state_dir) {
  const std::string nor = state_dir + "/nor-flash.img";
  const std::string serial = state_dir + "/serial-flash.img";
  const bool fresh = !Exists(serial);
  if (!board_NorAttachFile(nor.c_str())) {
    fprintf(stderr, "kr5100: cannot use %s\n", nor.c_str());
    return false;
  }
  if (!board_SpiFlashAttachFile(serial.c_str())) {
    fprintf(stderr, "kr5100: cannot use %s\n", serial.c_str());
    return false;
  }
  const std::string clock = state_dir + "/clock-chip.img";
  if (!board_RtcChipAttachFile(clock.c_str())) {
    fprintf(stderr, "kr5100: cannot use %s\n", clock.c_str());
    return false;
  }
  if (fresh) {
    FactoryImage image;
    image.version = "KR5100-1.0";
    image.slot0_marker = 1;
    image.slot0_text = "QKR5100-1.0";
    board_FactoryImageWrite(image);
    printf("kr5100: factory contents written to %s\n", serial.c_str());
  }
  return true;
}
