// TEA block cipher (32 cycles, delta 0x9E3779B9) on one 64-bit block.
//
// The block is v[0] (left) and v[1] (right), the key key[0..3], all plain
// 32-bit values: a caller that starts from bytes (a challenge on the wire)
// builds the words big-endian itself, v[0] from bytes 0..3 with byte 0 most
// significant, and converts the result back the same way.
#pragma once

#include <cstdint>

void sys_TeaEncrypt(uint32_t v[2], const uint32_t key[4]);
void sys_TeaDecrypt(uint32_t v[2], const uint32_t key[4]);
