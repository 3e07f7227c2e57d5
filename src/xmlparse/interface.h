// Internal tuning of the XML PARSE interface.
#ifndef XD_XMLPARSE_INTERFACE_H
#define XD_XMLPARSE_INTERFACE_H

#include <cstddef>

// Plain UTF-8 documents of at least this many bytes are read from the second
// call on, keeping one copy of the document instead of two (the first call
// then sets up a second reader to see how the document starts, which only
// pays for itself on larger documents).
constexpr size_t XD_DEFER_FROM_DEFAULT = 256 * 1024;

// Sets that size for the whole process (tests take every document that way
// with 1) and returns the one it replaces.
size_t xd_xmlparse_set_defer_from(size_t bytes);

#endif
