// Internal tuning of the XML PARSE interface: one settings record for the
// process, read by every statement, set by tests and benchmarks.
#ifndef XD_XMLPARSE_INTERFACE_H
#define XD_XMLPARSE_INTERFACE_H

#include <cstddef>

// Plain UTF-8 documents of at least this many bytes are read from the second
// call on, keeping one copy of the document instead of two (the first call
// then sets up a second reader to see how the document starts, which only
// pays for itself on larger documents).
constexpr size_t XD_DEFER_FROM_DEFAULT = 256 * 1024;

struct xd_xmlparse_settings {
    // The deferral size above (tests take every document that way with 1).
    size_t defer_from;
    // NULL, or where the interface stores what it is doing
    // (xd_profile_phase_code in xmlparse/profile.h) for a sampling profiler.
    volatile int *phase;
};

// The settings in force, and a call that replaces them and returns the ones
// it replaces.
xd_xmlparse_settings xd_xmlparse_get_settings();
xd_xmlparse_settings xd_xmlparse_set_settings(const xd_xmlparse_settings &settings);

// Replaces the deferral size alone and returns the one it replaces.
size_t xd_xmlparse_set_defer_from(size_t bytes);

#endif
