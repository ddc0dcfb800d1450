#include "sim/io_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int sim_IoWakeOpen() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    perror("kr5100: eventfd");
    exit(1);
  }
  return fd;
}

void sim_IoWakeSignal(int fd) {
  const uint64_t one = 1;
  const ssize_t n = write(fd, &one, sizeof one);
  (void)n;
}

void sim_IoWakeDrain(int fd) {
  uint64_t drained = 0;
  const ssize_t n = read(fd, &drained, sizeof drained);
  (void)n;
}
