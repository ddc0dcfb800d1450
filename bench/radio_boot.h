// The one boot of the radio that every benchmark in the program shares.
//
// Drivers initialise once per boot, as on the target (a second start-up in
// the same image stops in the UART driver's init), so the radio boots at the
// first call and later calls return at once. The NOR flash is in memory,
// erased at the boot: partitions 0..3 hold no codeplug.
#pragma once

void bench_BootRadio();
