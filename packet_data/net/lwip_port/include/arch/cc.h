/* The IP stack's compiler and platform definitions for the radio's build.
 *
 * lwIP's assertions reach the radio's fatal stop (sys_Fatal) with the line of
 * the failed check; its diagnostics print nothing. Byte order: the simulator
 * host is little-endian, as lwIP assumes by default. */
#ifndef KR_LWIP_ARCH_CC_H
#define KR_LWIP_ARCH_CC_H

#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
/* Stops the radio (fatal record: the line and the text's address). */
void net_LwipAssert(const char* message, int line);
#ifdef __cplusplus
}
#endif

#define LWIP_PLATFORM_ASSERT(x) net_LwipAssert((x), __LINE__)
#define LWIP_PLATFORM_DIAG(x) do { } while (0)
/* The stack's own random numbers are not used: ports come from the fixed
   start of their ranges, which keeps every run the same. */
#define LWIP_NO_CTYPE_H 0

#endif /* KR_LWIP_ARCH_CC_H */
