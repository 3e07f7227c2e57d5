// XdParseReader: the reader of every parse. It keeps the parser's last
// message (XdReader) and, in a validating parse, refuses a document type
// declaration whose element content model is too large for Xerces-C to
// build: its content-model builder recurses once per particle, and a model
// of some 48,000 particles overflows an 8 MB stack when validation starts.
#ifndef XD_PARSER_READER_H
#define XD_PARSER_READER_H

#include <stddef.h>
#include <stdint.h>

#include <xercesc/framework/MemoryManager.hpp>

#include "platform/msgloader.h"

// Particles a validating parse accepts in one element content model: the
// setting XD_MAX_CONTENT_PARTICLES (read by rt_env_number), default 10,000.
size_t xd_max_content_particles(void);

class XdParseReader : public XdReader {
public:
    // max_particles 0: every content model is accepted (no validation).
    // memory: the parse's memory manager as for XdReader (outlives the reader).
    explicit XdParseReader(size_t max_particles, xercesc::MemoryManager *memory = nullptr)
        : XdReader(memory), max_particles_(max_particles) {}

    // True when a content model was refused; the refusal is also reported
    // to the error handler as a validity error.
    bool refused() const { return refused_; }

    // Counts the model's particles before anything else looks at it; past
    // the bound the declaration is refused and the scan ends.
    void elementDecl(const xercesc::DTDElementDecl &decl, const bool isIgnored) override;

private:
    size_t max_particles_;
    bool refused_ = false;
};

#endif
