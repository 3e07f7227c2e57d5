// Canonical names of declared encodings.
#ifndef XD_PARSER_ENCODING_ALIAS_H
#define XD_PARSER_ENCODING_ALIAS_H

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XercesDefs.hpp>

// *name is a malloc'd zero-terminated UTF-16 string,
// already upper-cased. When it is a known spelling it is released with free
// and replaced by a malloc'd copy of the canonical name;
// otherwise it stays. Returns true when it was replaced.
bool xd_encoding_alias(XMLCh **name);

// True when a declared encoding name (zero-terminated, any case) stands for
// a UTF-16 or UCS-4 form after xd_encoding_alias, and when memory runs out
// for the upper-cased copy. Otherwise, when canonical is given, *canonical
// is that copy after xd_encoding_alias (malloc'd, the caller frees it).
bool xd_encoding_named_wide(const XMLCh *encoding, XMLCh **canonical = nullptr);

// True when the transcoder writes an ASCII letter as anything but one byte
// that is not zero: a UTF-16 or UCS-4 form under another name (UCS-2,
// UTF-32, ISO-10646-UCS-2, ...). False for NULL.
bool xd_transcoder_writes_wide(xercesc::XMLTranscoder *transcoder);

// True when a declared encoding name is wide by either test (its name, or
// the transcoding service's transcoder for it): a tree parsed from such a
// document keeps UTF-8 texts, no transcoder of the declared name.
bool xd_encoding_is_wide(const XMLCh *encoding);

#endif
