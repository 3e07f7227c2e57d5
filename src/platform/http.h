// Stand-in for the HTTP client library, over libcurl. The argument lists are
// the ones the file handler's call sites use.
#ifndef XD_PLATFORM_HTTP_H
#define XD_PLATFORM_HTTP_H

#include <stdint.h>

#include "cobxml_export.h"

XD_BEGIN_DECLS

// The client's initialisation entry: libcurl's global state, once per
// process (thread safe). No arguments; 0 on success.
XD_EXPORT int32_t WbxInitialize(void);

// Creates a transfer context and stores it in *context. Settings are read
// from the environment when it is made:
//   XD_HTTP_CA_BUNDLE        CA bundle file for HTTPS peers (default: system store)
//   XD_HTTP_CONNECT_TIMEOUT  seconds to connect (default 30)
//   XD_HTTP_TIMEOUT          seconds for the whole transfer (default 300)
// 0 on success. Callers never release a context, so the context is one
// process-wide record whose settings are read again at every creation; it
// holds no connection, and nothing of a transfer outlives the transfer.
XD_EXPORT int32_t WbxCreateContext(void **context);

// GET of url (NUL-terminated); `reserved` is 0. When the transfer completed,
// returns 0 with the body in *body (malloc'd, NUL-terminated, freed by the
// caller with free), its length in *length and the HTTP status in *status,
// whatever that status is. Non-zero when the transfer failed (refused,
// time-out, broken connection, untrusted certificate): *body NULL, *length
// 0, *status 0. Follows up to 5 redirects within http and https.
XD_EXPORT int32_t WbxHttpGet(void *context, const char *url, int32_t reserved, char **body,
                             int32_t *length, int32_t *status);

// POST of data_len bytes at data with Content-Type text/xml; `reserved1` and
// `reserved2` are 0; reply as for GET.
XD_EXPORT int32_t WbxHttpPost(void *context, const char *url, int32_t reserved1,
                              const char *data, int32_t data_len, int32_t reserved2,
                              char **reply, int32_t *length, int32_t *status);

XD_END_DECLS

#endif
