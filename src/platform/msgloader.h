// The parser's reader with a memory of its last message: number and domain
// of the report being handled, in Xerces-C's own numbering (XMLErrs::Codes
// for the XML error domain, XMLExcepts::Codes for the exception domain,
// XMLValid::Codes for the validity domain).
#ifndef XD_PLATFORM_MSGLOADER_H
#define XD_PLATFORM_MSGLOADER_H

#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>

class XdReader : public xercesc::SAX2XMLReaderImpl {
public:
    explicit XdReader(xercesc::MemoryManager *manager = xercesc::XMLPlatformUtils::fgMemoryManager);
    ~XdReader() override;

    XdReader(const XdReader &) = delete;
    XdReader &operator=(const XdReader &) = delete;

    // The scanner reports every message here, with its exact code and
    // domain, before the error handler sees it.
    void error(const unsigned int errCode, const XMLCh *const msgDomain,
               const xercesc::XMLErrorReporter::ErrTypes errType, const XMLCh *const errorText,
               const XMLCh *const systemId, const XMLCh *const publicId,
               const XMLFileLoc lineNum, const XMLFileLoc colNum) override;

    // Number of the last message; 0 before the first.
    unsigned int getLastError() const { return last_code; }
    // A new copy of the last message's domain (release it with
    // xercesc::XMLString::release); NULL before the first message.
    XMLCh *getLastErrorDomain() const;
    // The last message's domain without a copy; NULL before the first.
    const XMLCh *lastErrorDomain() const { return last_domain; }

private:
    unsigned int last_code = 0;
    XMLCh *last_domain = nullptr;
};

#endif
