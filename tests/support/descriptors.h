// Descriptor-block builder for tests: lays out compiled item descriptors,
// their 16-byte-rounded texts, the record link blocks, the counter vectors and
// the record areas exactly as compiled code hands them to the library, for
// the pointer width of the build.
//
//   xd_test::Block b({
//       {.depth = 1, .level = 1, .name = "rec"},
//       {.depth = 2, .name = "row", .size = 6, .occurs = 5},
//       {.depth = 3, .name = "a", .size = 2},
//       {.depth = 3, .name = "b", .size = 4},
//       {.depth = 1, .level = 1, .name = "other", .size = 8},  // second record
//   });
//   b.link();
//   xd_item *row = b.item(1);             // or b.find("row")
//   int32_t *c = b.counters(0);           // b.counter_count(0) entries
//
// Every item whose level is 1 starts a new record description; the first item
// is always a top item. Each record's descriptors live in their own aligned
// heap block, and every counter vector and record area in its own exactly
// sized allocation, so that the sanitizers catch a read or write past any of
// them.
#ifndef XD_TEST_DESCRIPTORS_H
#define XD_TEST_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cobxml.h"

namespace xd_test {

// One item of a compact description. Fields follow the order in which
// designated initializers must name them.
struct ItemDesc {
    uint8_t depth = 1;     // nesting depth; subordinate items are deeper
    int32_t level = 0;     // 0: 1 for a record's first item, else 5 per depth step
    std::string name{};    // name text (bytes, not NUL-terminated in the block)
    std::string ns{};      // namespace URI text
    std::string picture{}; // picture text
    int32_t offset = -1;   // -1: laid out after the preceding siblings
    int32_t size = 0;      // 0 on an item with children: the children's extent
    int32_t occurs = 0;    // 0: not a table
    uint32_t item_flags = 0;
    uint8_t digits = 0;
    uint8_t scale = 0;
    uint8_t sign = 0;
    uint8_t category = 0;
    uint8_t usage = 0;
    bool extension = false; // adds XD_ITEM_EXTENSION bit 0x100 (the word follows)
    // Compiled lengths; -1 takes the length of the text. A length given while
    // XD_ITEM_NO_NAME / XD_ITEM_NO_NS is set has no text in the block.
    int32_t name_len = -1;
    int32_t ns_len = -1;
    int32_t picture_len = -1;
    uint32_t extension_word = 0; // value of the extension word when present
};

// Bytes a text of n bytes occupies (n rounded up to 16; 0 for 0).
size_t text_bytes(size_t n);

// The fixed part for these flags: XD_ITEM_EXT_SIZE when any extension bit
// is set, else XD_ITEM_FIXED_SIZE.
size_t fixed_bytes(uint32_t item_flags);

class Block {
public:
    Block(std::initializer_list<ItemDesc> items);
    explicit Block(const std::vector<ItemDesc> &items);
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    Block(Block &&) = default;
    Block &operator=(Block &&) = delete;
    ~Block();

    // Links the record array (qZt_xe_xml_rec_link).
    void link();

    // Descriptor i, counting over all records in description order.
    xd_item *item(size_t i) const;
    size_t item_count() const { return items_.size(); }
    // First descriptor whose name text is `name` (NULL when none).
    xd_item *find(const std::string &name) const;
    // Index of the record description descriptor i belongs to.
    size_t record_of(size_t i) const { return items_[i].record; }

    // The record link blocks.
    xd_record *records() { return records_.data(); }
    xd_record *record(size_t r) { return &records_[r]; }
    int32_t record_count() const { return static_cast<int32_t>(records_.size()); }

    // Counter vector of record r: span of its top item + 1 entries, computed
    // from the description as linking numbers the slots.
    int32_t *counters(size_t r = 0) const { return parts_[r].counters; }
    size_t counter_count(size_t r = 0) const { return parts_[r].counter_count; }
    // Record area of record r (data_size(r) bytes, filled with spaces).
    unsigned char *data(size_t r = 0) const { return parts_[r].data; }
    size_t data_size(size_t r = 0) const { return parts_[r].data_size; }
    // The descriptor block of record r and its length in bytes.
    unsigned char *block_bytes(size_t r = 0) const { return parts_[r].bytes; }
    size_t block_size(size_t r = 0) const { return parts_[r].size; }

    // A zero-filled control block describing this block's records.
    xd_file_info file_info();

private:
    struct Placed {
        size_t record;
        size_t at; // byte offset inside the record's descriptor block
        std::string name;
    };
    struct Part {
        unsigned char *bytes = nullptr;
        size_t size = 0;
        int32_t *counters = nullptr;
        size_t counter_count = 0;
        unsigned char *data = nullptr;
        size_t data_size = 0;
    };
    void build(const std::vector<ItemDesc> &items);
    void add_record(std::vector<ItemDesc> items);

    std::vector<Placed> items_;
    std::vector<Part> parts_;
    std::vector<xd_record> records_;
};

} // namespace xd_test

#endif
