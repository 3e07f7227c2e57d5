// What the XML PARSE interface is doing on this thread, for a sampling
// profiler (the benchmark's phase split): converting the document, reading
// a piece of it (the parser and the handler's callbacks), or anything else
// (handing events out). One store per piece read; nothing reads it in the
// library.
#ifndef XD_XMLPARSE_PROFILE_H
#define XD_XMLPARSE_PROFILE_H

enum xd_profile_phase_code { XD_PHASE_DELIVERY = 0, XD_PHASE_CONVERSION = 1, XD_PHASE_SCAN = 2 };

extern thread_local volatile int xd_profile_phase;

#endif
