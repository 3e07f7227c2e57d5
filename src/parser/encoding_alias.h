// Canonical names of declared encodings.
#ifndef XD_PARSER_ENCODING_ALIAS_H
#define XD_PARSER_ENCODING_ALIAS_H

#include <xercesc/util/XercesDefs.hpp>

// *name is a malloc'd zero-terminated UTF-16 string,
// already upper-cased. When it is a known spelling it is released with free
// and replaced by a malloc'd copy of the canonical name;
// otherwise it stays. Returns true when it was replaced.
bool xd_encoding_alias(XMLCh **name);

// True when a declared encoding name (zero-terminated, any case) stands for
// a UTF-16 or UCS-4 form after xd_encoding_alias or is one that the
// transcoding service writes ASCII in with more than one byte (UCS-2,
// UTF-32, ...), and when memory runs out for the upper-cased copy: a tree
// parsed from such a document keeps UTF-8 texts, no transcoder of the
// declared name.
bool xd_encoding_is_wide(const XMLCh *encoding);

#endif
