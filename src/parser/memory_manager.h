// XdMemoryManager: the memory manager every reader (and its input sources)
// of one parse takes at creation. Xerces-C's blocks then come from the
// library's allocation seam, and a shortage can never make the parser's
// clean-up fail: the manager holds a reserve block that it gives back on
// the first failure before it tries again. A parse whose manager has
// failed once is over (failed()), even when the second try succeeded: the
// reserve is gone and the next failure would throw.
//
// The manager also bounds the parser's memory for one parse (the reader,
// its scanner, buffers and grammars): an allocation past the bound throws
// the parser's out-of-memory exception, which ends the parse. The parser
// expands entity references in attribute values (and in the defaults of
// attribute declarations) into its own buffers before it reports anything,
// so only this bound stops such a value from growing without end.
//
// In a validating parse the manager also counts the blocks the parser takes
// for one markup declaration of a document type (the reader marks where each
// declaration ends): Xerces-C checks a mixed content model for repeated
// names, in time that grows with the square of its names, before the
// declaration reaches the reader, so the count is what stops a model of
// hundreds of thousands of names while it is read.
//
// Every block the manager hands out stays on its list until it comes back,
// and the manager frees what is still on it when it goes (after the reader
// and everything else of the parse). Xerces-C 3.2.4 never gives back some
// blocks (the entity record of a document type declaration's external
// subset, the content-model nodes of a malformed element declaration), so
// without this each such parse would lose them for good.
#ifndef XD_PARSER_MEMORY_MANAGER_H
#define XD_PARSER_MEMORY_MANAGER_H

#include <cstddef>
#include <cstdint>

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

    // From now on at most bytes more may be in use (0: no bound).
    void boundFromNow(uint64_t bytes) { bound_ = bytes == 0 ? 0 : used_ + bytes; }
    // True once an allocation was refused for the bound. The bound is then
    // lifted: the parse is over and its clean-up must not fail.
    bool exceeded() const { return exceeded_; }

    // From now on at most blocks may be taken between two declaration
    // marks (0: no count).
    void countDeclarationBlocks(uint64_t blocks) {
        declaration_max_ = blocks;
        declaration_blocks_ = 0;
    }
    // A markup declaration ended (or something else between declarations).
    void declarationMark() { declaration_blocks_ = 0; }
    // True once an allocation was refused for the declaration count (which is
    // then lifted, as the bound is).
    bool declarationRefused() const { return declaration_refused_; }
    uint64_t declarationBlocks() const { return declaration_limit_; }

    // Exceptions may outlive the parse: their text comes from the parser
    // library's own manager.
    xercesc::MemoryManager *getExceptionMemoryManager() override;
    // Throws OutOfMemoryException when even the second try fails.
    void *allocate(XMLSize_t size) override;
    void deallocate(void *p) override;

private:
    // The header of every block: its size and its links in the list of
    // blocks in use (a ring through `ring`).
    struct Block {
        Block *prev;
        Block *next;
        uint64_t size;
    };
    // The header before every block, rounded up to keep the block's
    // alignment.
    static constexpr size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                      alignof(std::max_align_t) * alignof(std::max_align_t);
    Block ring{&ring, &ring, 0};
    void *reserve = nullptr;
    bool failed_ = false;
    uint64_t used_ = 0;
    uint64_t bound_ = 0;
    bool exceeded_ = false;
    uint64_t declaration_max_ = 0;
    uint64_t declaration_blocks_ = 0;
    uint64_t declaration_limit_ = 0; // the count that was passed
    bool declaration_refused_ = false;
};

#endif
