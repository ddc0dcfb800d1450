// The libFuzzer entry of one target: KR_FUZZ_ENTRY names its kr_Fuzz<Name>
// function (set per program by the build).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return KR_FUZZ_ENTRY(data, size); }
