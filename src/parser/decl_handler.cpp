// The declaration adapter and the entity resolver of the parse driver.
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "parser/decl_handler.h"
#include "parser/handler.h"

using namespace xercesc;

void XmlDomDeclHandler::startElement(const XMLElementDecl &, const unsigned int,
                                     const XMLCh *const, const RefVectorOf<XMLAttr> &,
                                     const XMLSize_t, const bool empty, const bool) {
    owner->noteElementStart();
    if (counting) {
        // An empty-element tag gets no end call.
        owner->enterNestingAtLocator();
        if (empty)
            owner->leaveNesting();
    }
}

void XmlDomDeclHandler::endElement(const XMLElementDecl &, const unsigned int, const bool,
                                   const XMLCh *const) {
    if (counting)
        owner->leaveNesting();
}

void XmlDomDeclHandler::XMLDecl(const XMLCh *const version, const XMLCh *const encoding,
                                const XMLCh *const standalone, const XMLCh *const) {
    owner->xmlDecl(version, encoding, standalone);
}

InputSource *XdEntityResolver::resolveEntity(XMLResourceIdentifier *resource) {
    if (fetching)
        return nullptr; // the parser's own resolution
    static const XMLByte kEmpty[1] = {0};
    const XMLCh *id = resource->getSystemId();
    return new MemBufInputSource(kEmpty, 0, id != nullptr ? id : u"", false);
}
