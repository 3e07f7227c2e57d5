// XmlDomDeclHandler passes the XML declaration on to the parse handler and
// tells it when the parser starts an element; XdEntityResolver keeps the
// parser from fetching external entities.
#ifndef XD_PARSER_DECL_HANDLER_H
#define XD_PARSER_DECL_HANDLER_H

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

class XmlDomHandlers;

class XmlDomDeclHandler : public xercesc::XMLDocumentHandler {
public:
    explicit XmlDomDeclHandler(XmlDomHandlers *o) : owner(o) {}
    ~XmlDomDeclHandler() override = default;

    void docCharacters(const XMLCh *const, const XMLSize_t, const bool) override {}
    void docComment(const XMLCh *const) override {}
    void docPI(const XMLCh *const, const XMLCh *const) override {}
    void endDocument() override {}
    void endElement(const xercesc::XMLElementDecl &, const unsigned int, const bool,
                    const XMLCh *const) override {}
    void endEntityReference(const xercesc::XMLEntityDecl &) override {}
    void ignorableWhitespace(const XMLCh *const, const XMLSize_t, const bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const xercesc::XMLElementDecl &, const unsigned int, const XMLCh *const,
                      const xercesc::RefVectorOf<xercesc::XMLAttr> &, const XMLSize_t,
                      const bool, const bool) override;
    void startEntityReference(const xercesc::XMLEntityDecl &) override {}
    void XMLDecl(const XMLCh *const version, const XMLCh *const encoding,
                 const XMLCh *const standalone, const XMLCh *const detected) override;

private:
    XmlDomHandlers *owner;
};

// External general and parameter entities named by a document are resolved
// to empty text, so a parse never reaches outside the document. A
// validating parse may load its grammars, and the external DTD and the
// parameter entities of its prolog.
class XdEntityResolver : public xercesc::XMLEntityResolver {
public:
    explicit XdEntityResolver(const XmlDomHandlers *o) : owner(o) {}
    xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *resource) override;

private:
    const XmlDomHandlers *owner;
};

#endif
