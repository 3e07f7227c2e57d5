// Canonical names of declared encodings.
#ifndef XD_PARSER_ENCODING_ALIAS_H
#define XD_PARSER_ENCODING_ALIAS_H

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XercesDefs.hpp>

// A transcoder for an encoding name (char or XMLCh) whose blocks come from
// manager; NULL when the transcoding service is not running or knows no
// such encoding. The caller deletes it.
template <typename Name>
xercesc::XMLTranscoder *
xd_make_transcoder(const Name *name, XMLSize_t block_size,
                   xercesc::MemoryManager *manager = xercesc::XMLPlatformUtils::fgMemoryManager) {
    using namespace xercesc;
    if (XMLPlatformUtils::fgTransService == nullptr)
        return nullptr;
    try {
        XMLTransService::Codes code = XMLTransService::Ok;
        return XMLPlatformUtils::fgTransService->makeNewTranscoderFor(name, code, block_size,
                                                                      manager);
    } catch (...) {
        return nullptr;
    }
}

// *name is a malloc'd zero-terminated UTF-16 string,
// already upper-cased. When it is a known spelling it is released with free
// and replaced by a malloc'd copy of the canonical name;
// otherwise it stays. Returns true when it was replaced.
bool xd_encoding_alias(XMLCh **name);

// True when a declared encoding name (zero-terminated, any case) stands for
// a UTF-16 or UCS-4 form after xd_encoding_alias, and when memory runs out
// for the upper-cased copy. A tree parsed from such a document keeps UTF-8
// texts, no transcoder of the declared name; so does one whose transcoder
// writes wide (xd_transcoder_writes_wide).
bool xd_encoding_named_wide(const XMLCh *encoding);

// True when the transcoder writes an ASCII letter as anything but one byte
// that is not zero: a UTF-16 or UCS-4 form under another name (UCS-2,
// UTF-32, ISO-10646-UCS-2, ...). False for NULL.
bool xd_transcoder_writes_wide(xercesc::XMLTranscoder *transcoder);

#endif
