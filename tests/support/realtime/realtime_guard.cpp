#include "support/realtime/realtime_guard.h"

#include <dlfcn.h>
#include <pthread.h>

namespace {

constinit thread_local zv::test::RealtimeViolations* watched = nullptr;

void noteHeapCall(std::size_t bytes = 0) {
    if (!watched) return;
    ++watched->heapCalls;
    if (bytes > watched->largestBlock) watched->largestBlock = bytes;
}

} // namespace

#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)

extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t size) {
    noteHeapCall(size);
}

extern "C" void __sanitizer_free_hook(const volatile void*) {
    noteHeapCall();
}

#else

// A program's own definitions of these take precedence over the C library's, for every library that it loads.
extern "C" {

void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) noexcept {
    noteHeapCall(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    noteHeapCall(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept {
    noteHeapCall(size);
    return __libc_realloc(memory, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteHeapCall(size);
    return __libc_memalign(alignment, size);
}

void free(void* memory) noexcept {
    noteHeapCall();
    __libc_free(memory);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    static const auto lock = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (watched) ++watched->locks;
    return lock(mutex);
}
}

#endif

namespace zv::test {

RealtimeViolations watchRealtime(const std::function<void()>& code) {
    RealtimeViolations violations;
    watched = &violations;
    code();
    watched = nullptr;
    return violations;
}

} // namespace zv::test
