// Stand-in for the HTTP client library, over libcurl. The argument lists are
// the ones the file handler's call sites use.
#ifndef XD_PLATFORM_HTTP_H
#define XD_PLATFORM_HTTP_H

#include <stdint.h>

#include "cobxml_export.h"

XD_BEGIN_DECLS

// The client's initialisation entry: libcurl's global state, once per
// process (thread safe). No arguments; 0 on success, non-zero when libcurl
// could not be initialised. Transfers and WbxCreateContext also initialise
// it, so calling this first is not required.
XD_EXPORT int32_t WbxInitialize(void);

// Creates a transfer context and stores it in *context. Settings are read
// from the environment when it is made:
//   XD_HTTP_CA_BUNDLE           CA bundle file that HTTPS peers must chain to,
//                               for private CAs (default: the system store)
//   XD_HTTP_CONNECT_TIMEOUT_MS  milliseconds to connect (default 30000)
//   XD_HTTP_TIMEOUT_MS          milliseconds for the whole transfer, redirects
//                               included (default 300000)
// A time-out that is not a positive decimal number takes its default; an
// empty CA bundle setting means the system store. HTTPS always verifies the
// peer's certificate and host name.
// 0 on success; non-zero when context is NULL, libcurl could not be
// initialised or there was no memory for the settings. Callers never release
// a context, so the context is one process-wide record whose settings are
// read again at every creation; it holds no connection, and nothing of a
// transfer outlives the transfer.
XD_EXPORT int32_t WbxCreateContext(void **context);

// GET of url (NUL-terminated; spaces around it are dropped; the scheme, in
// any case, must be http:// or https://); `reserved` is 0 and not used. When
// the transfer completed, returns 0 with the body in *body (malloc'd,
// NUL-terminated behind its *length bytes, freed by the caller with free),
// its length in *length and the HTTP status in *status, whatever that status
// is. Non-zero when the transfer failed (refused, time-out, connection closed
// before the whole body came, untrusted certificate, another scheme, a body
// over INT32_MAX - 1 bytes, which gives CURLE_FILESIZE_EXCEEDED): *body NULL,
// *length 0, *status 0; the value is then libcurl's error number, or -1 for
// a NULL argument or a context that did not come from WbxCreateContext.
// Follows up to 5 redirects, only to http and https URLs. Nothing is logged.
XD_EXPORT int32_t WbxHttpGet(void *context, const char *url, int32_t reserved, char **body,
                             int32_t *length, int32_t *status);

// POST of the data_len bytes at data (any bytes; data may be NULL when
// data_len is 0) with Content-Type text/xml; `reserved1` and `reserved2` are
// 0 and not used. Redirects are not followed: a 3xx reply is reported with
// its status. Reply, results and failures as for GET; a negative data_len
// gives -1.
XD_EXPORT int32_t WbxHttpPost(void *context, const char *url, int32_t reserved1,
                              const char *data, int32_t data_len, int32_t reserved2,
                              char **reply, int32_t *length, int32_t *status);

// The same transfers with a bound on the body of the reply, for the file
// handler, whose documents have a largest size. A Content-Length over
// max_body bytes ends the transfer before any of the body is read, and a
// body without one ends as soon as the bytes received pass max_body: the
// call then fails with CURLE_FILESIZE_EXCEEDED (63), and no more than
// max_body + 1 bytes were ever held for the body. A max_body from
// INT32_MAX - 1 up is the bound of WbxHttpGet and WbxHttpPost (which are
// these calls with INT32_MAX); a negative max_body gives -1. Everything
// else as for WbxHttpGet and WbxHttpPost. Not exported.
int32_t xd_http_get_bounded(void *context, const char *url, int32_t max_body, char **body,
                            int32_t *length, int32_t *status);
int32_t xd_http_post_bounded(void *context, const char *url, const char *data, int32_t data_len,
                             int32_t max_body, char **reply, int32_t *length, int32_t *status);

XD_END_DECLS

#endif
