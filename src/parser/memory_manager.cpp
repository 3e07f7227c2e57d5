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

} // namespace

// The reserve is taken before any parsing; if that fails, ready() returns false.
XdMemoryManager::XdMemoryManager() : reserve(xd_malloc(kReserveBytes)) {}

XdMemoryManager::~XdMemoryManager() {
    // What the parser never gave back.
    for (Block *b = ring.next; b != &ring;) {
        Block *next = b->next;
        xd_free(b);
        b = next;
    }
    xd_free(reserve);
}

MemoryManager *XdMemoryManager::getExceptionMemoryManager() {
    return XMLPlatformUtils::fgMemoryManager;
}

void *XdMemoryManager::allocate(XMLSize_t size) {
    // Testing size > bound_ first keeps bound_ - size from wrapping. With a bound of 100 and 70 in
    // use, 30 more passes and 31 is refused.
    if (bound_ != 0 && (size > bound_ || used_ > bound_ - size)) {
        exceeded_ = true;
        bound_ = 0;
        throw OutOfMemoryException();
    }
    if (declaration_max_ != 0 && ++declaration_blocks_ > declaration_max_) {
        declaration_refused_ = true;
        // Kept for the error message, since zeroing declaration_max_ switches the count off.
        declaration_limit_ = declaration_max_;
        declaration_max_ = 0;
        throw OutOfMemoryException();
    }
    if (size > SIZE_MAX - kHeader)
        throw OutOfMemoryException();
    void *p = xd_malloc(size + kHeader);
    if (p == nullptr) {
        // Stays set even if the retry succeeds, because the reserve can be spent only once.
        failed_ = true;
        if (reserve != nullptr) {
            xd_free(reserve);
            reserve = nullptr;
            p = xd_malloc(size + kHeader);
        }
        if (p == nullptr)
            throw OutOfMemoryException();
    }
    // Counts the requested bytes without the header; deallocate subtracts the same stored size.
    used_ += size;
    Block *b = static_cast<Block *>(p);
    b->size = size;
    // The ring's own member acts as list head, so linking and unlinking need no case for an empty
    // list.
    b->prev = &ring;
    b->next = ring.next;
    ring.next->prev = b;
    ring.next = b;
    return static_cast<char *>(p) + kHeader;
}

void XdMemoryManager::deallocate(void *p) {
    if (p == nullptr)
        return;
    // Steps back to the header, so p must come from this manager's allocate.
    Block *b = reinterpret_cast<Block *>(static_cast<char *>(p) - kHeader);
    used_ -= b->size;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    xd_free(b);
}
