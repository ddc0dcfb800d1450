#include "platform/board/storage_devices.h"

#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"

void board_StorageInit() {
  board_NorPowerUp();
  board_SpiFlashPowerUp();
}
