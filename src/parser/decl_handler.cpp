// The declaration adapter and the entity resolver of the parse driver.
#include <cstdint>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "parser/decl_handler.h"
#include "parser/handler.h"

using namespace xercesc;

void XmlDomDeclHandler::docCharacters(const XMLCh *const, const XMLSize_t length, const bool) {
    owner->chargeText(length);
}

void XmlDomDeclHandler::ignorableWhitespace(const XMLCh *const, const XMLSize_t length,
                                            const bool) {
    owner->chargeText(length);
}

void XmlDomDeclHandler::startElement(const XMLElementDecl &, const unsigned int,
                                     const XMLCh *const, const RefVectorOf<XMLAttr> &attrs,
                                     const XMLSize_t count, const bool empty, const bool) {
    owner->noteElementStart();
    uint64_t text = 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLCh *value = attrs.elementAt(i)->getValue();
        if (value != nullptr)
            text += XMLString::stringLen(value);
    }
    owner->chargeText(text);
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
