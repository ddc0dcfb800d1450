// Storage of a flash model's contents: a shared anonymous mapping (tests; a
// forked boot writes into the same pages) or a file mapped shared (the
// simulator's state directory, kept across runs). Host-side only. Every
// backing is listed, so board_FlashImagesPrivate (below) reaches them all.
#pragma once

#include <cstddef>
#include <cstdint>

class FlashBacking {
 public:
  // size: bytes of the image; fresh(base) fills a new image (erased contents).
  FlashBacking(size_t size, void (*fresh)(uint8_t* base));
  uint8_t* Base();  // maps the memory image on first use
  bool IsFile() const { return file_base_ != nullptr; }
  bool AttachFile(const char* path);
  void DetachFile();
  // A new chip's contents. A memory image not mapped yet stays so until its
  // first use: a board that attaches a file before any access, as the
  // simulator does, never pays for filling the memory image.
  void Fresh();
  // The memory image, when mapped, becomes private to this process with its
  // contents: a process forked afterwards gets its own copy of it.
  void MakePrivate();

 private:
  size_t size_;
  void (*fresh_)(uint8_t* base);
  uint8_t* mem_base_ = nullptr;
  uint8_t* file_base_ = nullptr;
};

// Makes the memory-backed images of every flash device (NOR, serial flash,
// clock chip) private to this process with their contents: a process forked
// afterwards works on its own copy (the fuzz kit's copy per input) instead of
// writing into this one's.
void board_FlashImagesPrivate();
