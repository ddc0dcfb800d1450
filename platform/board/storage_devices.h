// Power-up of the board's storage devices: the parallel NOR flash and the
// serial flash with the configuration controller (nor_flash.h, spi_flash.h).
#pragma once

// Called by board_Init after the on-chip models are mapped.
void board_StorageInit();
