// The parse's memory manager over the allocation seam.
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "parser/memory_manager.h"
#include "platform/alloc.h"

using namespace xercesc;

namespace {

// Room for what the parser allocates while it unwinds and releases its
// grammars, readers and buffers.
const size_t kReserveBytes = 64 * 1024;

} // namespace

XdMemoryManager::XdMemoryManager() : reserve(xd_malloc(kReserveBytes)) {}

XdMemoryManager::~XdMemoryManager() { xd_free(reserve); }

MemoryManager *XdMemoryManager::getExceptionMemoryManager() {
    return XMLPlatformUtils::fgMemoryManager;
}

void *XdMemoryManager::allocate(XMLSize_t size) {
    void *p = xd_malloc(size > 0 ? size : 1);
    if (p != nullptr)
        return p;
    failed_ = true;
    if (reserve != nullptr) {
        xd_free(reserve);
        reserve = nullptr;
        p = xd_malloc(size > 0 ? size : 1);
        if (p != nullptr)
            return p;
    }
    throw OutOfMemoryException();
}

void XdMemoryManager::deallocate(void *p) { xd_free(p); }
