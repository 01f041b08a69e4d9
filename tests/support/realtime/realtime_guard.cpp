#include "support/realtime/realtime_guard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdarg>
#include <cstdio>

namespace {

constinit thread_local zv::test::RealtimeViolations* watched = nullptr;

// Used only without a sanitizer, whose own interceptors stand where ours of write and send would.
[[maybe_unused]] void noteWrite() {
    if (watched) ++watched->writes;
}

/// The C library's own function of that name, which a definition here hides.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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

// Files, sockets and the log: the log writes its lines with stdio.

ssize_t write(int fd, const void* bytes, std::size_t count) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    noteWrite();
    return real(fd, bytes, count);
}

ssize_t writev(int fd, const iovec* pieces, int count) {
    static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
    noteWrite();
    return real(fd, pieces, count);
}

// A distinct symbol from pwrite64, though the same call; the black box writes with it.
ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    noteWrite();
    return real(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, std::size_t count, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t, off64_t)>("pwrite64");
    noteWrite();
    return real(fd, bytes, count, offset);
}

ssize_t send(int fd, const void* bytes, std::size_t count, int flags) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t, int)>("send");
    noteWrite();
    return real(fd, bytes, count, flags);
}

ssize_t sendto(int fd, const void* bytes, std::size_t count, int flags, const sockaddr* to, socklen_t length) {
    static const auto real =
        next<ssize_t (*)(int, const void*, std::size_t, int, const sockaddr*, socklen_t)>("sendto");
    noteWrite();
    return real(fd, bytes, count, flags, to, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto real = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    noteWrite();
    return real(fd, message, flags);
}

std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, FILE* file) {
    static const auto real = next<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>("fwrite");
    noteWrite();
    return real(bytes, size, count, file);
}

int fputs(const char* text, FILE* file) {
    static const auto real = next<int (*)(const char*, FILE*)>("fputs");
    noteWrite();
    return real(text, file);
}

// The C library's own stdio calls its write through a name of its own, which the write above never sees.

int vfprintf(FILE* file, const char* format, va_list arguments) {
    static const auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
    noteWrite();
    return real(file, format, arguments);
}

int fprintf(FILE* file, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = vfprintf(file, format, arguments);
    va_end(arguments);
    return written;
}

int printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = vfprintf(stdout, format, arguments);
    va_end(arguments);
    return written;
}

int puts(const char* text) {
    static const auto real = next<int (*)(const char*)>("puts");
    noteWrite();
    return real(text);
}

int fflush(FILE* file) {
    static const auto real = next<int (*)(FILE*)>("fflush");
    noteWrite();
    return real(file);
}
}

#endif

namespace zv::test {

bool realtimeGuardSeesCallsIntoTheSystem() {
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
}

RealtimeViolations watchRealtime(const std::function<void()>& code) {
    RealtimeViolations violations;
    watched = &violations;
    code();
    watched = nullptr;
    return violations;
}

} // namespace zv::test
