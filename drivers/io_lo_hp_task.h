// IO_LO_HP task: background IO polling every 50 ms.
#pragma once

void io_IoLoHpTaskStart();
void io_IoLoHpLoop();
