// XmlDomDeclHandler passes the XML declaration on to the parse handler and
// tells it when the parser starts an element (and, in a parse without
// content callbacks, when it ends one, for the nesting bound) and how much
// text the parser delivers (for the expansion bound), in every mode;
// XdEntityResolver keeps the parser from fetching external entities.
#ifndef XD_PARSER_DECL_HANDLER_H
#define XD_PARSER_DECL_HANDLER_H

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

class XmlDomHandlers;

class XmlDomDeclHandler : public xercesc::XMLDocumentHandler {
public:
    explicit XmlDomDeclHandler(XmlDomHandlers *o) : owner(o) {}
    ~XmlDomDeclHandler() override = default;

    // The parse runs without the handler's content callbacks: element
    // nesting is counted here instead.
    void countNesting(bool on) { counting = on; }

    void docCharacters(const XMLCh *const, const XMLSize_t length, const bool) override;
    void docComment(const XMLCh *const comment) override;
    void docPI(const XMLCh *const target, const XMLCh *const data) override;
    void endDocument() override {}
    void endElement(const xercesc::XMLElementDecl &, const unsigned int, const bool,
                    const XMLCh *const) override;
    void endEntityReference(const xercesc::XMLEntityDecl &) override {
        if (in_entities > 0)
            --in_entities;
    }
    void ignorableWhitespace(const XMLCh *const, const XMLSize_t length, const bool) override;
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const xercesc::XMLElementDecl &, const unsigned int, const XMLCh *const,
                      const xercesc::RefVectorOf<xercesc::XMLAttr> &, const XMLSize_t,
                      const bool, const bool) override;
    void startEntityReference(const xercesc::XMLEntityDecl &) override { ++in_entities; }
    void XMLDecl(const XMLCh *const version, const XMLCh *const encoding,
                 const XMLCh *const standalone, const XMLCh *const detected) override;

private:
    // What a node or event that an entity reference brings costs beside its
    // characters (0 outside entities): see startElement.
    uint64_t entityNode() const { return in_entities > 0 ? 16 : 0; }

    // The names the validator searches for each child of an element of decl
    // (counted once for each declaration).
    uint64_t searchedNames(const xercesc::XMLElementDecl &decl);

    XmlDomHandlers *owner;
    bool counting = false;
    // Entity references in content being expanded (one inside another).
    uint64_t in_entities = 0;
    // Each open element: searchedNames (in a validating parse) and the
    // namespace declarations in scope in it.
    struct Open {
        uint64_t names;
        uint64_t namespaces;
    };
    std::vector<Open> open;
    std::unordered_map<const xercesc::XMLElementDecl *, uint64_t> searched;
};

// Nothing a document names is fetched: external general and parameter
// entities, a document type declaration's external subset and schema
// locations are resolved to empty text. Only while fetching is allowed
// (the driver loading the grammars its caller listed, with what they
// include or import) does the parser open what is named.
class XdEntityResolver : public xercesc::XMLEntityResolver {
public:
    xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *resource) override;
    void allowFetching(bool allow) { fetching = allow; }

private:
    bool fetching = false;
};

#endif
