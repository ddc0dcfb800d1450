// Fuzz target of the structured event logs' write position search over a
// stored log file: the first byte picks the log (its record size and size
// limit), the rest is the file. The search either asks for a new file or
// names a slot start inside the limit with a pass bit of 0 or 1; it never
// reads past the file.
#include <string>

#include "drivers/structured_log.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"

namespace {

struct File {
  const uint8_t* data;
  uint32_t size;
  bool outside;
};

bool ReadByte(void* ctx, uint32_t offset, uint8_t* out) {
  auto* f = static_cast<File*>(ctx);
  if (offset >= f->size) {
    f->outside = true;
    return false;
  }
  *out = f->data[offset];
  return true;
}

}  // namespace

int kr_FuzzSmlogFile(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const SmlogDescriptor* d = log_SmlogDescriptor(data[0] % LOG_SMLOG_COUNT);
  File f{data + 1, static_cast<uint32_t>(size - 1), false};
  uint32_t offset = 0;
  uint8_t pass = 0;
  if (!log_SmlogFindPosition(f.size, d->record_size, d->limit, ReadByte, &f, &offset, &pass)) return 0;
  if (f.outside) fz::Finding("smlog_file", "search", "read past the end of the file");
  if (offset % d->record_size != 0 || offset + d->record_size > d->limit || pass > 1) {
    fz::Finding("smlog_file", "search",
                "position " + std::to_string(offset) + " pass " + std::to_string(pass) + " for " + d->name);
  }
  return 0;
}
