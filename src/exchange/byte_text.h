// The byte text of the record-to-document mapping: a NUL-terminated text
// grown geometrically, short texts inside the object.
#ifndef XD_EXCHANGE_BYTE_TEXT_H
#define XD_EXCHANGE_BYTE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/alloc.h"

namespace xd_exchange {

// A NUL-terminated text once it holds a block: short texts live in the
// object itself, longer ones in a malloc'd block. No exceptions: a failed
// allocation sets `failed` and leaves the text as it was.
struct Text {
    static constexpr size_t kInline = 200;
    char *data = nullptr;
    size_t len = 0;
    size_t cap = 0; // bytes available (the NUL included)
    bool failed = false;
    char local[kInline];

    Text() = default;
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() {
        if (data != local)
            xd_free(data);
    }

    // Room for n bytes of text and the NUL; grows geometrically.
    bool reserve(size_t n) {
        if (n + 1 <= cap)
            return true;
        if (data == nullptr && n + 1 <= kInline) {
            data = local;
            cap = kInline;
            return true;
        }
        size_t want = cap < 32 ? 32 : cap;
        while (want < n + 1)
            want = want > SIZE_MAX / 2 ? n + 1 : want * 2;
        char *d;
        if (data == local) {
            d = static_cast<char *>(xd_malloc(want));
            if (d != nullptr)
                std::memcpy(d, local, len + 1);
        } else {
            d = static_cast<char *>(xd_realloc(data, want));
        }
        if (d == nullptr) {
            failed = true;
            return false;
        }
        data = d;
        cap = want;
        return true;
    }
    bool append(const char *s, size_t n) {
        if (n > SIZE_MAX - len - 1 || !reserve(len + n))
            return false;
        if (n > 0)
            std::memcpy(data + len, s, n);
        len += n;
        data[len] = '\0';
        return true;
    }
    // Appends spaces until the text holds at least n bytes.
    bool pad(size_t n) {
        if (len >= n)
            return true;
        if (!reserve(n))
            return false;
        std::memset(data + len, ' ', n - len);
        len = n;
        data[len] = '\0';
        return true;
    }
    void clear() {
        len = 0;
        if (data != nullptr)
            data[0] = '\0';
    }
    const char *c_str() const { return data != nullptr ? data : ""; }
    // The text as a malloc'd block the caller owns; NULL when it holds
    // none or no memory is left.
    char *take() {
        char *d = data;
        if (d == local) {
            d = static_cast<char *>(xd_malloc(len + 1));
            if (d != nullptr)
                std::memcpy(d, local, len + 1);
        }
        data = nullptr;
        len = cap = 0;
        return d;
    }
};

} // namespace xd_exchange

#endif
