#pragma once

// Debian's Qt is built without ThreadSanitizer: the futexes behind its event queue and the end of
// a QThread are invisible to it. Where an object passes between threads only through that queue,
// the sending thread calls handOver() once it is done with the object and the receiving thread
// calls takeOver() before it touches it, so ThreadSanitizer sees the order Qt already gives.
// Outside a ThreadSanitizer build both compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define CDESK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CDESK_THREAD_SANITIZER 1
#endif
#endif

#ifdef CDESK_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace cdesk::service {

inline void handOver([[maybe_unused]] const void* object) {
#ifdef CDESK_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void takeOver([[maybe_unused]] const void* object) {
#ifdef CDESK_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace cdesk::service
