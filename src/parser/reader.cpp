// The parse reader's bounds on what a document type declaration costs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/framework/XMLNotationDecl.hpp>
#include <xercesc/validators/DTD/DTDAttDef.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>

#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "parser/reader.h"
#include "platform/runtime.h"

using namespace xercesc;

namespace {

const size_t kDefaultMaxParticles = 10000;

uint64_t length(const XMLCh *text) { return text != nullptr ? XMLString::stringLen(text) : 0; }

// Calls visit with each particle of the model (see xd_content_particles)
// until it returns false. The walk keeps its own stack: the tree is as deep
// as the model is long.
template <typename Visit> void each_particle(const ContentSpecNode *root, Visit visit) {
    std::vector<const ContentSpecNode *> stack;
    if (root != nullptr)
        stack.push_back(root);
    while (!stack.empty()) {
        const ContentSpecNode *node = stack.back();
        stack.pop_back();
        const ContentSpecNode *first = node->getFirst();
        const ContentSpecNode *second = node->getSecond();
        if (second == nullptr && !visit(node))
            return;
        if (first != nullptr)
            stack.push_back(first);
        if (second != nullptr)
            stack.push_back(second);
    }
}

} // namespace

size_t xd_content_particles(const ContentSpecNode *root, size_t stop_after) {
    size_t count = 0;
    each_particle(root, [&](const ContentSpecNode *) { return ++count <= stop_after; });
    return count;
}

size_t xd_content_names(const ContentSpecNode *root, bool distinct) {
    size_t count = 0;
    std::unordered_set<std::u16string> seen;
    each_particle(root, [&](const ContentSpecNode *node) {
        const QName *name = node->getElement();
        if (name == nullptr || node->getType() != ContentSpecNode::Leaf)
            return true;
        const XMLCh *raw = name->getRawName();
        if (!distinct || seen.insert(raw != nullptr ? raw : u"").second)
            ++count;
        return true;
    });
    return count;
}

size_t xd_max_content_particles(void) {
    return static_cast<size_t>(
        rt_env_number("XD_MAX_CONTENT_PARTICLES", kDefaultMaxParticles, SIZE_MAX));
}

XdParseReader::XdParseReader(size_t max_particles, XdMemoryManager *memory)
    : XdReader(memory), max_particles_(max_particles), memory_(memory) {}

void XdParseReader::declared(uint64_t characters) {
    if (memory_ != nullptr)
        memory_->declarationMark();
    if (handler_ != nullptr)
        handler_->chargeText(characters);
}

void XdParseReader::refuse(const DTDElementDecl &decl, const char16_t *what, uint64_t limit) {
    refused_ = true;
    // Reported as a validity error at the declaration; the text names the
    // element but never formats the model (which recurses).
    std::u16string text = u"the content model of element '";
    const XMLCh *name = decl.getFullName();
    if (name != nullptr)
        text.append(name, XMLString::stringLen(name));
    text += what;
    std::string number = std::to_string(limit);
    text.append(number.begin(), number.end());
    text += u")";
    if (XMLValidator *validator = getValidator())
        validator->emitError(XMLValid::DisplayErrorMessage, text.c_str());
    // The scanner ends the scan on this code; the validator has not built
    // the model.
    throw XMLValid::DisplayErrorMessage;
}

void XdParseReader::elementDecl(const DTDElementDecl &decl, const bool isIgnored) {
    const size_t particles = xd_content_particles(decl.getContentSpec(), SIZE_MAX - 1);
    if (max_particles_ != 0 && !refused_) {
        if (particles > max_particles_)
            refuse(decl, u"' has more particles than a validating parse accepts (",
                   max_particles_);
        const uint64_t max = static_cast<uint64_t>(max_particles_);
        const uint64_t allowed = max > (uint64_t{1} << 31) ? UINT64_MAX : 2 * max * max;
        const uint64_t square = static_cast<uint64_t>(particles) * particles;
        if (square > allowed - squares_)
            refuse(decl,
                   u"' takes the document type's content models past what a validating "
                   u"parse accepts (their particle counts squared add up to more than ",
                   allowed);
        squares_ += square;
    }
    declared(length(decl.getFullName()) + particles);
    SAX2XMLReaderImpl::elementDecl(decl, isIgnored);
}

void XdParseReader::attDef(const DTDElementDecl &elemDecl, const DTDAttDef &def,
                           const bool ignoring) {
    declared(length(def.getFullName()) + length(def.getValue()) + length(def.getEnumeration()));
    SAX2XMLReaderImpl::attDef(elemDecl, def, ignoring);
}

void XdParseReader::entityDecl(const DTDEntityDecl &decl, const bool isPEDecl,
                               const bool isIgnored) {
    declared(length(decl.getName()) + decl.getValueLen());
    SAX2XMLReaderImpl::entityDecl(decl, isPEDecl, isIgnored);
}

void XdParseReader::notationDecl(const XMLNotationDecl &decl, const bool isIgnored) {
    declared(length(decl.getName()) + length(decl.getPublicId()) + length(decl.getSystemId()));
    SAX2XMLReaderImpl::notationDecl(decl, isIgnored);
}

void XdParseReader::doctypeComment(const XMLCh *const comment) {
    declared(length(comment));
    SAX2XMLReaderImpl::doctypeComment(comment);
}

void XdParseReader::doctypePI(const XMLCh *const target, const XMLCh *const data) {
    declared(length(target) + length(data));
    SAX2XMLReaderImpl::doctypePI(target, data);
}

void XdParseReader::doctypeWhitespace(const XMLCh *const chars, const XMLSize_t count) {
    declared(count);
    SAX2XMLReaderImpl::doctypeWhitespace(chars, count);
}

void XdParseReader::startAttList(const DTDElementDecl &elemDecl) {
    declared(0);
    SAX2XMLReaderImpl::startAttList(elemDecl);
}

void XdParseReader::endAttList(const DTDElementDecl &elemDecl) {
    declared(0);
    SAX2XMLReaderImpl::endAttList(elemDecl);
}

// Blocks one declaration may take: twelve for each particle a model may
// have, and 20,000. A particle that names an element not seen before takes
// about ten (its node, its name and their copies, the element declaration
// faulted in for it); a name of a mixed model that is already declared
// takes about eight, so a mixed model stops at some 17,000 names, whose
// check for repeated names takes about a second.
void XdParseReader::startIntSubset() {
    if (max_particles_ != 0 && memory_ != nullptr) {
        memory_->countDeclarationBlocks(max_particles_ > (UINT64_MAX - 20000) / 12
                                            ? UINT64_MAX
                                            : 12 * max_particles_ + 20000);
        counting_ = true;
    }
    SAX2XMLReaderImpl::startIntSubset();
}

void XdParseReader::endIntSubset() {
    // The validator builds the models after the subsets: that work is
    // bounded by the models' sizes, not counted in blocks.
    if (counting_) {
        memory_->countDeclarationBlocks(0);
        counting_ = false;
    }
    SAX2XMLReaderImpl::endIntSubset();
}

void XdParseReader::startExtSubset() {
    startIntSubset();
    SAX2XMLReaderImpl::startExtSubset();
}

void XdParseReader::endExtSubset() {
    endIntSubset();
    SAX2XMLReaderImpl::endExtSubset();
}

void XdParseReader::startElement(const XMLElementDecl &elemDecl, const unsigned int uriId,
                                 const XMLCh *const prefix, const RefVectorOf<XMLAttr> &attrs,
                                 const XMLSize_t count, const bool empty, const bool root) {
    if (counting_) {
        memory_->countDeclarationBlocks(0);
        counting_ = false;
    }
    SAX2XMLReaderImpl::startElement(elemDecl, uriId, prefix, attrs, count, empty, root);
}
