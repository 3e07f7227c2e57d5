// XdParseReader: the reader of every parse. It keeps the parser's last
// message (XdReader) and bounds what a document type declaration can make
// the parser do:
// - every declaration's text (and the whitespace, comments and instructions
//   between declarations) is charged to the parse's expansion bound, so
//   parameter entity references, which Xerces-C expands without a limit of
//   their own, cannot make a small document type scan without end;
// - in a validating parse, an element content model of more particles than
//   Xerces-C can build is refused (its content-model builder recurses once
//   per particle, and a model of some 48,000 particles overflows an 8 MB
//   stack when validation starts), and so are models whose particle counts,
//   squared, add up to more than twice the bound squared: the parser's work
//   to build a model, and to check a mixed one for repeated names, grows
//   with that square;
// - in a validating parse, the parse's memory manager counts the blocks the
//   parser takes for each declaration (see XdMemoryManager), which stops a
//   mixed content model of very many names before the parser checks it.
#ifndef XD_PARSER_READER_H
#define XD_PARSER_READER_H

#include <stddef.h>
#include <stdint.h>

#include <xercesc/validators/common/ContentSpecNode.hpp>

#include "platform/msgloader.h"

class XdMemoryManager;
class XmlDomHandlers;

// Particles a validating parse accepts in one element content model: the
// setting XD_MAX_CONTENT_PARTICLES (read by rt_env_number), default 10,000.
size_t xd_max_content_particles(void);

// The particles of a content model (element names, #PCDATA, wildcards and
// the occurrence operators ?, * and +; not the sequence and choice nodes
// that join them), counted up to stop_after + 1 at most. NULL: 0.
size_t xd_content_particles(const xercesc::ContentSpecNode *root, size_t stop_after);

// The element names of a content model (its leaves that name an element):
// all of them, or each name once when distinct.
size_t xd_content_names(const xercesc::ContentSpecNode *root, bool distinct);

class XdParseReader : public XdReader {
public:
    // max_particles 0: every content model is accepted (no validation).
    // memory: the parse's memory manager (outlives the reader).
    XdParseReader(size_t max_particles, XdMemoryManager *memory);

    // The handler whose expansion bound the declarations are charged to;
    // NULL (the default): they are not charged.
    void chargeTo(XmlDomHandlers *handler) { handler_ = handler; }

    // True when a content model was refused; the refusal is also reported
    // to the error handler as a validity error.
    bool refused() const { return refused_; }

    // Counts the model's particles before anything else looks at it; past
    // a bound the declaration is refused and the scan ends.
    void elementDecl(const xercesc::DTDElementDecl &decl, const bool isIgnored) override;
    void attDef(const xercesc::DTDElementDecl &elemDecl, const xercesc::DTDAttDef &attDef,
                const bool ignoring) override;
    void entityDecl(const xercesc::DTDEntityDecl &entityDecl, const bool isPEDecl,
                    const bool isIgnored) override;
    void notationDecl(const xercesc::XMLNotationDecl &notDecl, const bool isIgnored) override;
    void doctypeComment(const XMLCh *const comment) override;
    void doctypePI(const XMLCh *const target, const XMLCh *const data) override;
    void doctypeWhitespace(const XMLCh *const chars, const XMLSize_t length) override;
    void startAttList(const xercesc::DTDElementDecl &elemDecl) override;
    void endAttList(const xercesc::DTDElementDecl &elemDecl) override;
    void startIntSubset() override;
    void endIntSubset() override;
    void startExtSubset() override;
    void endExtSubset() override;
    // The content has started: whatever ended the document type, blocks
    // are no longer counted.
    void startElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int uriId,
                      const XMLCh *const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr> &attrs,
                      const XMLSize_t count, const bool empty, const bool root) override;

private:
    // A declaration (or the text between two) ended: charges its characters
    // and starts the next block count.
    void declared(uint64_t characters);
    // Reports the refusal of decl's model (text after the element's name)
    // as a validity error and ends the scan.
    [[noreturn]] void refuse(const xercesc::DTDElementDecl &decl, const char16_t *text,
                             uint64_t limit);

    size_t max_particles_;
    XdMemoryManager *memory_;
    XmlDomHandlers *handler_ = nullptr;
    uint64_t squares_ = 0; // the squared particle counts of the models so far
    bool counting_ = false; // the memory manager counts a declaration's blocks
    bool refused_ = false;
};

#endif
