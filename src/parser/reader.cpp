// The parse reader's content-model bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>

#include "parser/reader.h"
#include "platform/runtime.h"

using namespace xercesc;

namespace {

const size_t kDefaultMaxParticles = 10000;

// True when the model has more than max particles: element names,
// #PCDATA, wildcards and the occurrence operators ?, * and +. The sequence
// and choice nodes that join them are not counted (a model of n names has
// n - 1 of them). The walk keeps its own stack: the tree is as deep as the
// model is long.
bool exceeds(const ContentSpecNode *root, size_t max) {
    std::vector<const ContentSpecNode *> stack;
    if (root != nullptr)
        stack.push_back(root);
    size_t count = 0;
    while (!stack.empty()) {
        const ContentSpecNode *node = stack.back();
        stack.pop_back();
        const ContentSpecNode *first = node->getFirst();
        const ContentSpecNode *second = node->getSecond();
        if (second == nullptr && ++count > max)
            return true;
        if (first != nullptr)
            stack.push_back(first);
        if (second != nullptr)
            stack.push_back(second);
    }
    return false;
}

} // namespace

size_t xd_max_content_particles(void) {
    return static_cast<size_t>(
        rt_env_number("XD_MAX_CONTENT_PARTICLES", kDefaultMaxParticles, SIZE_MAX));
}

void XdParseReader::elementDecl(const DTDElementDecl &decl, const bool isIgnored) {
    if (max_particles_ != 0 && !refused_ && exceeds(decl.getContentSpec(), max_particles_)) {
        refused_ = true;
        // Reported as a validity error at the declaration; the text names
        // the element but never formats the model (which recurses).
        std::u16string text = u"the content model of element '";
        const XMLCh *name = decl.getFullName();
        if (name != nullptr)
            text.append(name, XMLString::stringLen(name));
        text += u"' has more particles than a validating parse accepts (";
        std::string limit = std::to_string(max_particles_);
        text.append(limit.begin(), limit.end());
        text += u")";
        if (XMLValidator *validator = getValidator())
            validator->emitError(XMLValid::DisplayErrorMessage, text.c_str());
        // The scanner ends the scan on this code; the validator has not
        // built the model.
        throw XMLValid::DisplayErrorMessage;
    }
    SAX2XMLReaderImpl::elementDecl(decl, isIgnored);
}
