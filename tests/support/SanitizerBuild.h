#pragma once

// Which sanitizer this program was built with: gcc names it with a macro,
// clang answers __has_feature. Each is 1 or 0.
#if defined (__SANITIZE_ADDRESS__)
 #define QEL_UNDER_ADDRESS_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define QEL_UNDER_ADDRESS_SANITIZER 1
 #endif
#endif
#ifndef QEL_UNDER_ADDRESS_SANITIZER
 #define QEL_UNDER_ADDRESS_SANITIZER 0
#endif

#if defined (__SANITIZE_THREAD__)
 #define QEL_UNDER_THREAD_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define QEL_UNDER_THREAD_SANITIZER 1
 #endif
#endif
#ifndef QEL_UNDER_THREAD_SANITIZER
 #define QEL_UNDER_THREAD_SANITIZER 0
#endif

#if defined (__has_feature)
 #if __has_feature (memory_sanitizer)
  #define QEL_UNDER_MEMORY_SANITIZER 1
 #endif
#endif
#ifndef QEL_UNDER_MEMORY_SANITIZER
 #define QEL_UNDER_MEMORY_SANITIZER 0
#endif

// A sanitizer that replaces the allocator and the threading functions.
#define QEL_UNDER_SANITIZER (QEL_UNDER_ADDRESS_SANITIZER || QEL_UNDER_THREAD_SANITIZER || QEL_UNDER_MEMORY_SANITIZER)
