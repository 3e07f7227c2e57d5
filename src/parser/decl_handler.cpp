// The declaration adapter and the entity resolver of the parse driver.
#include <cstdint>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLAttDefList.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/validators/DTD/DTDAttDef.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "parser/decl_handler.h"
#include "parser/handler.h"
#include "parser/reader.h"

using namespace xercesc;

void XmlDomDeclHandler::docCharacters(const XMLCh *const, const XMLSize_t length, const bool) {
    owner->chargeText(length);
}

void XmlDomDeclHandler::ignorableWhitespace(const XMLCh *const, const XMLSize_t length,
                                            const bool) {
    owner->chargeText(length);
}

uint64_t XmlDomDeclHandler::searchedNames(const XMLElementDecl &decl) {
    auto found = searched.find(&decl);
    if (found != searched.end())
        return found->second;
    // The validator looks for each child in a mixed model's list of names,
    // and in the list of the distinct names of any other model.
    bool mixed = decl.getObjectType() == XMLElementDecl::DTD &&
                 static_cast<const DTDElementDecl &>(decl).getModelType() ==
                     DTDElementDecl::Mixed_Simple;
    uint64_t n = xd_content_names(decl.getContentSpec(), !mixed);
    searched.emplace(&decl, n);
    return n;
}

void XmlDomDeclHandler::startElement(const XMLElementDecl &decl, const unsigned int,
                                     const XMLCh *const, const RefVectorOf<XMLAttr> &attrs,
                                     const XMLSize_t count, const bool empty, const bool) {
    owner->noteElementStart();
    // The values, and the names of the attributes the declarations added
    // (defaults): the document's own names are in its bytes.
    uint64_t text = 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLAttr *attr = attrs.elementAt(i);
        const XMLCh *value = attr->getValue();
        if (value != nullptr)
            text += XMLString::stringLen(value);
        if (!attr->getSpecified() && attr->getQName() != nullptr)
            text += XMLString::stringLen(attr->getQName());
    }
    owner->chargeText(text);
    uint64_t work = decl.hasAttDefs() ? decl.getAttDefList().getAttDefCount() : 0;
    if (owner->validatingParse()) {
        if (!open_models.empty())
            work += open_models.back();
        if (decl.getObjectType() == XMLElementDecl::DTD) {
            const DTDElementDecl &dtd = static_cast<const DTDElementDecl &>(decl);
            for (XMLSize_t i = 0; i < count; ++i) {
                const XMLAttr *attr = attrs.elementAt(i);
                XMLAttDef::AttTypes type = attr->getType();
                if (type != XMLAttDef::Enumeration && type != XMLAttDef::Notation)
                    continue;
                // The value is looked for in the enumeration's text.
                const DTDAttDef *def = dtd.getAttDef(attr->getQName());
                if (def != nullptr && def->getEnumeration() != nullptr)
                    work += XMLString::stringLen(def->getEnumeration()) / 8;
            }
        }
        if (!empty)
            open_models.push_back(searchedNames(decl));
    }
    owner->chargeWork(work);
    if (counting) {
        // An empty-element tag gets no end call.
        owner->enterNestingAtLocator();
        if (empty)
            owner->leaveNesting();
    }
}

void XmlDomDeclHandler::endElement(const XMLElementDecl &, const unsigned int, const bool,
                                   const XMLCh *const) {
    if (!open_models.empty())
        open_models.pop_back();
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
