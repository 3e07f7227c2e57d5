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
    owner->chargeText(entityNode() + length);
}

void XmlDomDeclHandler::ignorableWhitespace(const XMLCh *const, const XMLSize_t length,
                                            const bool) {
    owner->chargeText(entityNode() + length);
}

// A comment or an instruction of the document's own is in its bytes; one an
// entity reference brings is charged as its characters and a node.
void XmlDomDeclHandler::docComment(const XMLCh *const comment) {
    if (in_entities > 0)
        owner->chargeText(entityNode() + (comment != nullptr ? XMLString::stringLen(comment) : 0));
}

void XmlDomDeclHandler::docPI(const XMLCh *const target, const XMLCh *const data) {
    if (in_entities > 0)
        owner->chargeText(entityNode() + (target != nullptr ? XMLString::stringLen(target) : 0) +
                          (data != nullptr ? XMLString::stringLen(data) : 0));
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
    uint64_t namespaces = open.empty() ? 0 : open.back().namespaces;
    uint64_t lookups = 1; // the element's own prefix (or the default namespace)
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLAttr *attr = attrs.elementAt(i);
        const XMLCh *value = attr->getValue();
        if (value != nullptr)
            text += XMLString::stringLen(value);
        if (!attr->getSpecified() && attr->getQName() != nullptr)
            text += XMLString::stringLen(attr->getQName());
        const XMLCh *prefix = attr->getPrefix();
        if (prefix != nullptr && *prefix != 0) {
            if (*prefix == u'x' && XMLString::equals(prefix, u"xmlns"))
                ++namespaces;
            else
                ++lookups;
        } else if (attr->getName() != nullptr && *attr->getName() == u'x' &&
                   XMLString::equals(attr->getName(), u"xmlns")) {
            ++namespaces;
        }
    }
    // An element an entity reference brings is not in the document's bytes:
    // it counts as 16 characters and its name, and each of its attributes
    // as 8 and its name, as the events or nodes made for it cost about that.
    if (in_entities > 0) {
        text += entityNode() + (decl.getFullName() != nullptr ? XMLString::stringLen(decl.getFullName()) : 0);
        for (XMLSize_t i = 0; i < count; ++i) {
            const XMLCh *qname = attrs.elementAt(i)->getQName();
            text += 8 + (qname != nullptr ? XMLString::stringLen(qname) : 0);
        }
    }
    owner->chargeText(text);
    // The parser goes through the attributes declared for the element at
    // every start tag, and looks each prefix up through the namespace
    // declarations in scope (a step for each 8 of them).
    uint64_t work = decl.hasAttDefs() ? decl.getAttDefList().getAttDefCount() : 0;
    work += namespaces * lookups / 8;
    uint64_t names = 0;
    if (owner->validatingParse()) {
        if (!open.empty())
            work += open.back().names;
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
            names = searchedNames(decl);
    }
    if (!empty)
        open.push_back(Open{names, namespaces});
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
    if (!open.empty())
        open.pop_back();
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
