// What the XML PARSE interface is doing, for a sampling profiler (the
// benchmark's phase split): converting the document, reading a piece of it
// (the parser and the handler's callbacks), or anything else (handing events
// out). The interface stores the code where its settings say
// (xd_xmlparse_settings::phase in xmlparse/interface.h), one store per piece
// read; nothing reads it in the library.
#ifndef XD_XMLPARSE_PROFILE_H
#define XD_XMLPARSE_PROFILE_H

enum xd_profile_phase_code { XD_PHASE_DELIVERY = 0, XD_PHASE_CONVERSION = 1, XD_PHASE_SCAN = 2 };

#endif
