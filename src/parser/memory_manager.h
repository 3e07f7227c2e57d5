// XdMemoryManager: the memory manager every reader (and its input sources)
// of one parse takes at creation. Xerces-C's blocks then come from the
// library's allocation seam, and a shortage can never make the parser's
// clean-up fail: the manager holds a reserve block that it gives back on
// the first failure before it tries again. A parse whose manager has
// failed once is over (failed()), even when the second try succeeded: the
// reserve is gone and the next failure would throw.
//
// Every block goes through allocate/deallocate, so a byte budget for one
// parse would be counted there.
#ifndef XD_PARSER_MEMORY_MANAGER_H
#define XD_PARSER_MEMORY_MANAGER_H

#include <xercesc/framework/MemoryManager.hpp>

class XdMemoryManager : public xercesc::MemoryManager {
public:
    XdMemoryManager();
    ~XdMemoryManager() override;

    XdMemoryManager(const XdMemoryManager &) = delete;
    XdMemoryManager &operator=(const XdMemoryManager &) = delete;

    // False when the reserve could not be taken: nothing may be parsed.
    bool ready() const { return reserve != nullptr || failed_; }
    // An allocation failed during this parse.
    bool failed() const { return failed_; }

    // Exceptions may outlive the parse: their text comes from the parser
    // library's own manager.
    xercesc::MemoryManager *getExceptionMemoryManager() override;
    // Throws OutOfMemoryException when even the second try fails.
    void *allocate(XMLSize_t size) override;
    void deallocate(void *p) override;

private:
    void *reserve = nullptr;
    bool failed_ = false;
};

#endif
