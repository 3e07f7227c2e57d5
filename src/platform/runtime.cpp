// Run-time system stand-in: the process-wide lock, environment lookup and
// byte streams over POSIX file descriptors.
#include "platform/runtime.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/alloc.h"

namespace {

// Never destroyed, so that code running at process exit can still lock.
std::recursive_mutex &process_lock() {
    static std::recursive_mutex *m = new std::recursive_mutex;
    return *m;
}

// Both halves pass through uint32_t so that a negative low word is not sign-extended over the high
// one: low -1 with high 0 gives 4294967295, while -1 in both gives -1.
int64_t offset_of(int32_t low, int32_t high) {
    uint64_t v = static_cast<uint32_t>(low) | (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
    return static_cast<int64_t>(v);
}

// The stream is freed even when close fails, so the pointer is dead after either result. Standard
// input and output stay open because their streams do not own the descriptor.
int32_t stream_close(rt_stream *s) {
    if (s == nullptr) return -1;
    int32_t rc = 0;
    if (s->owns_fd && s->fd >= 0 && close(s->fd) != 0) rc = -1;
    xd_free(s);
    return rc;
}

int32_t stream_read(rt_stream *s, void *buffer, int32_t maximum) {
    if (s == nullptr) return -1;
    if (buffer == nullptr || maximum < 0) {
        s->state = RT_STATE_READ_ERROR;
        return -1;
    }
    // Returns the same 0 as end of file, without touching the descriptor.
    if (maximum == 0) return 0;
    // Only an interrupted read is repeated. A short count goes back as it is, so a caller that
    // needs a full buffer must read again until it gets 0.
    for (;;) {
        ssize_t n = read(s->fd, buffer, static_cast<size_t>(maximum));
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        s->state = RT_STATE_READ_ERROR;
        return -1;
    }
}

int32_t stream_write(rt_stream *s, const void *buffer, int32_t length) {
    if (s == nullptr) return -1;
    if ((buffer == nullptr && length > 0) || length < 0) {
        s->state = RT_STATE_WRITE_ERROR;
        return -1;
    }
    const char *p = static_cast<const char *>(buffer);
    size_t left = static_cast<size_t>(length);
    // One write may take only part of the data: if 4 of 10 bytes go out, p moves on by 4 and left
    // becomes 6. After a failure, earlier parts may already be written although the result is -1.
    while (left > 0) {
        ssize_t n = write(s->fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since repeating a write that makes no progress could loop
        // forever.
        if (n <= 0) {
            s->state = RT_STATE_WRITE_ERROR;
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return length;
}

int32_t stream_seek(rt_stream *s, int32_t a, int32_t b, int32_t c, int32_t origin) {
    (void)c;
    if (s == nullptr) return -1;
    // An unknown origin becomes -1, and the test below then fails before lseek is called.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0 || lseek(s->fd, static_cast<off_t>(offset_of(a, b)), whence) == static_cast<off_t>(-1)) {
        s->state = RT_STATE_READ_ERROR;
        return -1;
    }
    return 0;
}

int32_t stream_truncate(rt_stream *s, int32_t a, int32_t b) {
    if (s == nullptr) return -1;
    int64_t len = offset_of(a, b);
    int rc;
    do {
        // A negative length fails without a system call, so errno may be left over from earlier;
        // the len >= 0 test in the loop condition keeps an old EINTR from repeating this forever.
        rc = len < 0 ? -1 : ftruncate(s->fd, static_cast<off_t>(len));
    } while (rc != 0 && errno == EINTR && len >= 0);
    if (rc != 0) {
        s->state = RT_STATE_WRITE_ERROR;
        return -1;
    }
    return 0;
}

int32_t stream_flush(rt_stream *s) {
    if (s == nullptr) return -1;
    // Writes go straight to the descriptor; flushing asks the file system to
    // store them. Pipes and terminals have nothing to store.
    struct stat st;
    if (fstat(s->fd, &st) != 0) {
        s->state = RT_STATE_WRITE_ERROR;
        return -1;
    }
    // EINVAL and EROFS count as success: the file cannot be synchronised there, which is not a
    // lost write.
    if (S_ISREG(st.st_mode) && fdatasync(s->fd) != 0 && errno != EINVAL && errno != EROFS) {
        s->state = RT_STATE_WRITE_ERROR;
        return -1;
    }
    return 0;
}

// Filled by position, so the order must match the members of rt_stream_ops.
const rt_stream_ops kStreamOps = {stream_close, stream_read,     stream_write,
                                  stream_seek,  stream_truncate, stream_flush};

// On NULL the descriptor is still open and remains the caller's to close.
rt_stream *new_stream(int fd, int owns) {
    rt_stream *s = static_cast<rt_stream *>(xd_malloc(sizeof(rt_stream)));
    if (s == nullptr) return nullptr;
    s->ops = &kStreamOps;
    s->state = RT_STATE_OK;
    s->fd = fd;
    s->owns_fd = owns;
    return s;
}

} // namespace

extern "C" {

// The mutex is recursive: a thread that locks twice must unlock twice before another can enter.
int32_t CBL_THREAD_LOCK(void) {
    process_lock().lock();
    return 0;
}

int32_t CBL_THREAD_UNLOCK(void) {
    process_lock().unlock();
    return 0;
}

const char *rt_env_lookup(const char *name) {
    if (name == nullptr) return nullptr;
    return getenv(name);
}

int rt_number_text(const char *text, uint64_t max, uint64_t *value) {
    if (text == nullptr) return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return 0;
    uint64_t n = 0;
    bool above = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tested before multiplying, so n cannot overflow. With max 100, "105" reaches n = 10,
        // then 10 > (100 - 5) / 10 sets the flag and the result is 100. Scanning goes on, so text
        // after the digits is still refused.
        if (n > (max - digit) / 10) above = true;
        else n = n * 10 + digit;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return 0;
    if (above) n = max;
    if (n == 0) return 0;
    *value = n;
    return 1;
}

uint64_t rt_env_number(const char *name, uint64_t fallback, uint64_t max) {
    uint64_t n = 0;
    // An unset variable arrives as NULL and is refused like bad text. The fallback is returned as
    // given, not held to max.
    return rt_number_text(rt_env_lookup(name), max, &n) != 0 ? n : fallback;
}

void *rt_file_name_open(const char *name, int32_t name_len, int32_t *word, int32_t limit) {
    if (word != nullptr) *word = 0;
    if (name == nullptr || name_len <= 0) return nullptr;
    size_t n = static_cast<size_t>(name_len);
    while (n > 0 && name[n - 1] == ' ') --n;
    // The limit applies to the trimmed length, and a negative limit means none.
    if (n == 0 || (limit >= 0 && n > static_cast<size_t>(limit))) return nullptr;
    // A zero byte inside would end the C string early, and a different file would be opened.
    if (memchr(name, 0, n) != nullptr) return nullptr;
    char *copy = static_cast<char *>(xd_malloc(n + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, name, n);
    copy[n] = 0;
    return copy;
}

rt_stream *rt_stream_open(void *name_object, int32_t mode, int32_t *word) {
    const char *name = static_cast<const char *>(name_object);
    if (word != nullptr) *word = 0;
    if (name == nullptr) {
        if (word != nullptr) *word = EINVAL;
        return nullptr;
    }
    int flags;
    switch (mode) {
    case RT_STREAM_INPUT: flags = O_RDONLY; break;
    case RT_STREAM_OUTPUT: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case RT_STREAM_UPDATE: flags = O_RDWR | O_CREAT; break;
    default:
        if (word != nullptr) *word = EINVAL;
        return nullptr;
    }
    // The mode has been checked by now but does not affect these two names: the third character
    // alone picks the descriptor.
    if (strcmp(name, ":CI:") == 0 || strcmp(name, ":CO:") == 0) {
        rt_stream *s = new_stream(name[2] == 'I' ? STDIN_FILENO : STDOUT_FILENO, 0);
        if (s == nullptr && word != nullptr) *word = ENOMEM;
        return s;
    }
    int fd;
    do {
        fd = open(name, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (word != nullptr) *word = errno;
        return nullptr;
    }
    struct stat st;
    // A directory can be opened for reading, so it is turned away here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        if (word != nullptr) *word = EISDIR;
        return nullptr;
    }
    rt_stream *s = new_stream(fd, 1);
    // No stream has taken over the descriptor, so it must be closed here or it would leak.
    if (s == nullptr) {
        close(fd);
        if (word != nullptr) *word = ENOMEM;
    }
    return s;
}

void rt_file_name_release(void *name_object) { xd_free(name_object); }

} // extern "C"
