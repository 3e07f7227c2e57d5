// The parse's memory manager over the allocation seam.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "parser/memory_manager.h"
#include "platform/alloc.h"

using namespace xercesc;

namespace {

// Room for what the parser allocates while it unwinds and releases its
// grammars, readers and buffers.
const size_t kReserveBytes = 64 * 1024;

// Each block starts with its size, so that a release can count it; the
// header keeps the block's alignment.
const size_t kHeader = alignof(std::max_align_t) > sizeof(uint64_t) ? alignof(std::max_align_t)
                                                                    : sizeof(uint64_t);

void *with_size(void *block, XMLSize_t size) {
    uint64_t n = size;
    std::memcpy(block, &n, sizeof n);
    return static_cast<char *>(block) + kHeader;
}

} // namespace

XdMemoryManager::XdMemoryManager() : reserve(xd_malloc(kReserveBytes)) {}

XdMemoryManager::~XdMemoryManager() { xd_free(reserve); }

MemoryManager *XdMemoryManager::getExceptionMemoryManager() {
    return XMLPlatformUtils::fgMemoryManager;
}

void *XdMemoryManager::allocate(XMLSize_t size) {
    if (bound_ != 0 && (size > bound_ || used_ > bound_ - size)) {
        exceeded_ = true;
        bound_ = 0;
        throw OutOfMemoryException();
    }
    if (size > SIZE_MAX - kHeader)
        throw OutOfMemoryException();
    void *p = xd_malloc(size + kHeader);
    if (p == nullptr) {
        failed_ = true;
        if (reserve != nullptr) {
            xd_free(reserve);
            reserve = nullptr;
            p = xd_malloc(size + kHeader);
        }
        if (p == nullptr)
            throw OutOfMemoryException();
    }
    used_ += size;
    return with_size(p, size);
}

void XdMemoryManager::deallocate(void *p) {
    if (p == nullptr)
        return;
    char *block = static_cast<char *>(p) - kHeader;
    uint64_t n;
    std::memcpy(&n, block, sizeof n);
    used_ -= n;
    xd_free(block);
}
