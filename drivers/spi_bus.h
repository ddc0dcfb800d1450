// SPI bus.
#pragma once

void io_SpiShutdown();  // power-down: releases the bus mutexes
