#pragma once

// LOOPVIEW_TEST_ASAN is 1 in a build under AddressSanitizer, from either
// compiler: GCC says so with __SANITIZE_ADDRESS__, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define LOOPVIEW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOOPVIEW_TEST_ASAN 1
#endif
#endif
#ifndef LOOPVIEW_TEST_ASAN
#define LOOPVIEW_TEST_ASAN 0
#endif
