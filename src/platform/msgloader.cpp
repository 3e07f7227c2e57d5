// Reader that keeps the number and domain of the message being reported.
#include <xercesc/util/XMLString.hpp>

#include "platform/msgloader.h"

using namespace xercesc;

XdReader::XdReader(MemoryManager *manager) : SAX2XMLReaderImpl(manager) {}

// The reader owns its copy of the domain, so the last one is released here.
XdReader::~XdReader() { XMLString::release(&last_domain); }

// Recording comes before the base class call, so an error handler that call reaches can already
// ask the reader for this message's number and domain.
void XdReader::error(const unsigned int errCode, const XMLCh *const msgDomain,
                     const XMLErrorReporter::ErrTypes errType, const XMLCh *const errorText,
                     const XMLCh *const systemId, const XMLCh *const publicId,
                     const XMLFileLoc lineNum, const XMLFileLoc colNum) {
    last_code = errCode;
    XMLString::release(&last_domain);
    // The copy outlives the caller's string, and the next report or the destructor releases it.
    last_domain = msgDomain != nullptr ? XMLString::replicate(msgDomain) : nullptr;
    SAX2XMLReaderImpl::error(errCode, msgDomain, errType, errorText, systemId, publicId, lineNum,
                             colNum);
}

XMLCh *XdReader::getLastErrorDomain() const {
    return last_domain != nullptr ? XMLString::replicate(last_domain) : nullptr;
}
