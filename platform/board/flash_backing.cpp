#include "platform/board/flash_backing.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hal/hal.h"


namespace {
constexpr int kBackingsMax = 8;
FlashBacking* g_backings[kBackingsMax];
int g_backing_count;
}  // namespace

FlashBacking::FlashBacking(size_t size, void (*fresh)(uint8_t* base)) : size_(size), fresh_(fresh) {
  if (g_backing_count == kBackingsMax) hal_Panic("more than %d flash images", kBackingsMax);
  g_backings[g_backing_count++] = this;
}

// At the same address (the models may hold pointers into it).
void FlashBacking::MakePrivate() {
  if (mem_base_ == nullptr) return;
  auto* keep = static_cast<uint8_t*>(malloc(size_));
  if (keep == nullptr) hal_Panic("cannot copy a flash image of %zu bytes", size_);
  memcpy(keep, mem_base_, size_);
  void* p = mmap(mem_base_, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (p == MAP_FAILED) hal_Panic("cannot map a flash image of %zu bytes", size_);
  memcpy(mem_base_, keep, size_);
  free(keep);
}

void board_FlashImagesPrivate() {
  for (int i = 0; i < g_backing_count; i++) g_backings[i]->MakePrivate();
}

uint8_t* FlashBacking::Base() {
  if (file_base_ != nullptr) return file_base_;
  if (mem_base_ == nullptr) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) hal_Panic("cannot map a flash image of %zu bytes", size_);
    mem_base_ = static_cast<uint8_t*>(p);
    fresh_(mem_base_);
  }
  return mem_base_;
}

// A memory image already mapped is filled again where it is: mapping it anew
// would fault in every page again at each new chip (each test's boot), which
// costs many times the fill.
void FlashBacking::Fresh() {
  if (file_base_ != nullptr) {
    fresh_(file_base_);
    return;
  }
  if (mem_base_ != nullptr) fresh_(mem_base_);
}

bool FlashBacking::AttachFile(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  const bool is_new = static_cast<size_t>(st.st_size) != size_;
  if (is_new && ftruncate(fd, static_cast<off_t>(size_)) != 0) {
    close(fd);
    return false;
  }
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return false;
  DetachFile();
  file_base_ = static_cast<uint8_t*>(p);
  if (is_new) fresh_(file_base_);
  return true;
}

void FlashBacking::DetachFile() {
  if (file_base_ == nullptr) return;
  msync(file_base_, size_, MS_SYNC);
  munmap(file_base_, size_);
  file_base_ = nullptr;
}
