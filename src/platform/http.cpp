// HTTP client stand-in over libcurl: one easy handle per transfer, the body
// collected in a malloc'd buffer that the caller frees, never larger than
// the bound the caller gives.
#include "platform/http.h"

#include <curl/curl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/alloc.h"

namespace {

constexpr long kDefaultConnectMs = 30000;
constexpr long kDefaultTotalMs = 300000;
constexpr long kMaxRedirects = 5;
// The length travels back in an int32_t and the buffer holds a NUL behind
// the body.
constexpr size_t kMaxBody = static_cast<size_t>(INT32_MAX) - 1;
constexpr size_t kFirstCapacity = 4096;
constexpr int32_t kBadArgument = -1;
// Only these schemes, both for the first URL and for redirects.
constexpr const char *kProtocols = "http,https";

struct xd_http_settings {
    long connect_ms = kDefaultConnectMs;
    long total_ms = kDefaultTotalMs;
    std::string ca_bundle; // empty: the system store
};

// The one process-wide context. Transfers copy its settings under the lock,
// so a creation on another thread never changes a running transfer.
struct xd_http_context {
    std::mutex lock;
    xd_http_settings settings;
};

xd_http_context &the_context() {
    static xd_http_context context;
    return context;
}

CURLcode global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    try {
        std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    } catch (...) {
        return CURLE_FAILED_INIT;
    }
    return result;
}

// A positive decimal number of milliseconds, or `fallback` for anything else
// (unset, empty, signs, spaces, trailing text, zero, out of range).
long parse_ms(const char *text, long fallback) {
    if (text == nullptr || *text == '\0')
        return fallback;
    long value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return fallback;
        const int digit = *p - '0';
        if (value > (LONG_MAX - digit) / 10)
            return fallback;
        value = value * 10 + digit;
    }
    return value > 0 ? value : fallback;
}

xd_http_settings settings_from_environment() {
    xd_http_settings settings;
    settings.connect_ms = parse_ms(std::getenv("XD_HTTP_CONNECT_TIMEOUT_MS"), kDefaultConnectMs);
    settings.total_ms = parse_ms(std::getenv("XD_HTTP_TIMEOUT_MS"), kDefaultTotalMs);
    const char *ca = std::getenv("XD_HTTP_CA_BUNDLE");
    if (ca != nullptr)
        settings.ca_bundle = ca;
    return settings;
}

// The body as it arrives; capacity doubles so a long body costs linear time,
// and never passes max + 1 (the body and its NUL), so memory stays within
// the caller's bound whatever the server sends.
struct xd_body_buffer {
    char *data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    size_t max = kMaxBody;
    bool too_large = false; // the body passed max: the transfer was cut
    bool no_memory = false;
};

bool reserve(xd_body_buffer &buffer, size_t needed) {
    if (needed <= buffer.capacity)
        return true;
    const size_t most = buffer.max + 1;
    size_t capacity = buffer.capacity < kFirstCapacity ? kFirstCapacity : buffer.capacity;
    while (capacity < needed)
        capacity = capacity > most / 2 ? most : capacity * 2;
    if (capacity > most)
        capacity = most;
    char *grown = static_cast<char *>(xd_realloc(buffer.data, capacity));
    if (grown == nullptr) {
        buffer.no_memory = true;
        return false;
    }
    buffer.data = grown;
    buffer.capacity = capacity;
    return true;
}

// libcurl write callback; a short count makes libcurl end the transfer at
// once, which is what a body over the bound or a failed allocation needs.
size_t on_body(char *bytes, size_t size, size_t count, void *user) {
    auto &buffer = *static_cast<xd_body_buffer *>(user);
    const size_t n = size * count;
    if (n > buffer.max - buffer.length) {
        buffer.too_large = true;
        return 0;
    }
    if (!reserve(buffer, buffer.length + n + 1))
        return 0;
    std::memcpy(buffer.data + buffer.length, bytes, n);
    buffer.length += n;
    return n;
}

// What one transfer sends: the body of a POST, nothing for a GET.
struct xd_request {
    bool post = false;
    const char *data = nullptr;
    size_t data_len = 0;
};

CURLcode set_options(CURL *handle, const char *url, const xd_http_settings &settings,
                     const xd_request &request, curl_slist *headers, xd_body_buffer &buffer) {
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, url);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_FOLLOWLOCATION, request.post ? 0L : 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, settings.connect_ms);
    set(CURLOPT_TIMEOUT_MS, settings.total_ms);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_bundle.empty())
        set(CURLOPT_CAINFO, settings.ca_bundle.c_str());
    // A Content-Length over the bound ends the transfer before any of the
    // body is read (0 would mean no bound to libcurl: the callback holds a
    // bound of 0 to its first byte instead).
    if (buffer.max > 0)
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(buffer.max));
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, static_cast<void *>(&buffer));
    if (request.post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.data_len));
        // Never NULL: libcurl would then read the body from a callback.
        set(CURLOPT_POSTFIELDS, request.data != nullptr ? request.data : "");
        set(CURLOPT_HTTPHEADER, headers);
    }
    return rc;
}

// Runs one transfer with a handle of its own. On success the body is in
// `buffer` with room behind it for the NUL.
CURLcode perform(const char *url, const xd_http_settings &settings, const xd_request &request,
                 xd_body_buffer &buffer, long &status) {
    curl_slist *headers = nullptr;
    if (request.post) {
        headers = curl_slist_append(nullptr, "Content-Type: text/xml");
        // No "Expect: 100-continue" round trip for larger bodies.
        curl_slist *more = headers != nullptr ? curl_slist_append(headers, "Expect:") : nullptr;
        if (more == nullptr) {
            curl_slist_free_all(headers);
            return CURLE_OUT_OF_MEMORY;
        }
        headers = more;
    }
    CURL *handle = curl_easy_init();
    CURLcode rc = handle != nullptr ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    if (rc == CURLE_OK)
        rc = set_options(handle, url, settings, request, headers, buffer);
    if (rc == CURLE_OK)
        rc = curl_easy_perform(handle);
    // The callback's refusals, by their reason.
    if (rc == CURLE_WRITE_ERROR && buffer.too_large)
        rc = CURLE_FILESIZE_EXCEEDED;
    else if (rc == CURLE_WRITE_ERROR && buffer.no_memory)
        rc = CURLE_OUT_OF_MEMORY;
    if (rc == CURLE_OK)
        rc = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    if (rc == CURLE_OK && !reserve(buffer, buffer.length + 1))
        rc = CURLE_OUT_OF_MEMORY;
    return rc;
}

bool has_prefix(const std::string &text, const char *prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The URL without the spaces a COBOL name carries around it. Only http and
// https URLs are taken: without a scheme libcurl would guess one.
bool clean_url(const char *url, std::string &out) {
    const char *begin = url;
    while (*begin == ' ')
        ++begin;
    const char *end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ')
        --end;
    out.assign(begin, end);
    return has_prefix(out, "http://") || has_prefix(out, "https://");
}

// What every failed call leaves behind, for the outputs that are there.
void clear_outputs(char **body, int32_t *length, int32_t *status) {
    if (body != nullptr)
        *body = nullptr;
    if (length != nullptr)
        *length = 0;
    if (status != nullptr)
        *status = 0;
}

int32_t transfer(void *context, const char *url, const xd_request &request, int32_t max_body,
                 char **body, int32_t *length, int32_t *status) {
    clear_outputs(body, length, status);
    xd_http_context &shared = the_context();
    if (context != &shared || url == nullptr || body == nullptr || length == nullptr ||
        status == nullptr || max_body < 0)
        return kBadArgument;
    CURLcode rc = global_init();
    if (rc != CURLE_OK)
        return static_cast<int32_t>(rc);
    xd_body_buffer buffer;
    if (static_cast<size_t>(max_body) < kMaxBody)
        buffer.max = static_cast<size_t>(max_body);
    long code = 0;
    try {
        xd_http_settings settings;
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            settings = shared.settings;
        }
        std::string target;
        rc = clean_url(url, target) ? perform(target.c_str(), settings, request, buffer, code)
                                    : CURLE_UNSUPPORTED_PROTOCOL;
    } catch (...) {
        rc = CURLE_OUT_OF_MEMORY;
    }
    if (rc != CURLE_OK) {
        xd_free(buffer.data);
        return static_cast<int32_t>(rc);
    }
    buffer.data[buffer.length] = '\0';
    *body = buffer.data;
    *length = static_cast<int32_t>(buffer.length);
    *status = static_cast<int32_t>(code);
    return 0;
}

} // namespace

extern "C" {

int32_t WbxInitialize(void) { return global_init() == CURLE_OK ? 0 : 1; }

int32_t WbxCreateContext(void **context) {
    if (context == nullptr)
        return kBadArgument;
    *context = nullptr;
    const CURLcode rc = global_init();
    if (rc != CURLE_OK)
        return static_cast<int32_t>(rc);
    xd_http_context &shared = the_context();
    try {
        xd_http_settings settings = settings_from_environment();
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.settings = std::move(settings);
    } catch (...) {
        return static_cast<int32_t>(CURLE_OUT_OF_MEMORY);
    }
    *context = &shared;
    return 0;
}

int32_t WbxHttpGet(void *context, const char *url, int32_t reserved, char **body,
                   int32_t *length, int32_t *status) {
    (void)reserved;
    return xd_http_get_bounded(context, url, INT32_MAX, body, length, status);
}

int32_t WbxHttpPost(void *context, const char *url, int32_t reserved1, const char *data,
                    int32_t data_len, int32_t reserved2, char **reply, int32_t *length,
                    int32_t *status) {
    (void)reserved1;
    (void)reserved2;
    return xd_http_post_bounded(context, url, data, data_len, INT32_MAX, reply, length, status);
}

int32_t xd_http_get_bounded(void *context, const char *url, int32_t max_body, char **body,
                            int32_t *length, int32_t *status) {
    xd_request request;
    return transfer(context, url, request, max_body, body, length, status);
}

int32_t xd_http_post_bounded(void *context, const char *url, const char *data, int32_t data_len,
                             int32_t max_body, char **reply, int32_t *length, int32_t *status) {
    if (data_len < 0 || (data == nullptr && data_len > 0)) {
        clear_outputs(reply, length, status);
        return kBadArgument;
    }
    xd_request request;
    request.post = true;
    request.data = data;
    request.data_len = static_cast<size_t>(data_len);
    return transfer(context, url, request, max_body, reply, length, status);
}

} // extern "C"
