// The wake-up of a simulator host I/O thread blocked in poll(): an eventfd
// that other threads signal when the thread should look at its queues again.
#pragma once

// A non-blocking, close-on-exec eventfd; the simulator ends when none can be
// made (the reason is printed).
int sim_IoWakeOpen();
// Makes the next poll() on fd return (a full counter is already a pending
// wake-up).
void sim_IoWakeSignal(int fd);
// Takes the pending wake-ups, after poll() reported fd readable.
void sim_IoWakeDrain(int fd);
