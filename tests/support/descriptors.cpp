// Descriptor-block builder for tests (see descriptors.h).
#include "support/descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace xd_test {

// Rounds a text length up to whole 16-byte units: 0 stays 0, 1 and 16 give 16, 17 gives 32.
size_t text_bytes(size_t n) { return (n + 15) / 16 * 16; }

size_t fixed_bytes(uint32_t item_flags) {
    return (item_flags & XD_ITEM_EXTENSION) != 0 ? XD_ITEM_EXT_SIZE : XD_ITEM_FIXED_SIZE;
}

namespace {

// An item with everything the description left open worked out.
struct Resolved {
    ItemDesc desc;
    int parent = -1; // index inside the record; -1 for the top item
    std::vector<int> children;
    int32_t span = 0;
    bool name_text = false, ns_text = false, picture_text = false;

    // Must agree with what add_record writes, since it both sizes the block and places the next
    // descriptor. Texts of 4, 26 and 4 bytes add 16 + 32 + 16 = 64 to the fixed part.
    size_t bytes() const {
        size_t n = fixed_bytes(desc.item_flags);
        if (name_text)
            n += text_bytes(static_cast<size_t>(desc.name_len));
        if (ns_text)
            n += text_bytes(static_cast<size_t>(desc.ns_len));
        if (picture_text)
            n += text_bytes(static_cast<size_t>(desc.picture_len));
        return n;
    }
    // Bytes taken by all occurrences, with occurs 0 counting as one. The product is formed in 64
    // bits so that two large 32-bit values cannot overflow it.
    int64_t extent() const {
        return static_cast<int64_t>(desc.size) * (desc.occurs != 0 ? desc.occurs : 1);
    }
};

// Counter slots an item adds to its parent's span: its own, plus its span once for each
// occurrence. A table of 5 with span 2 adds 1 + 2 * 5 = 11.
int32_t share(const Resolved &r) {
    return 1 + (r.desc.occurs != 0 ? r.span * r.desc.occurs : r.span);
}

// A negative length means the description left it open; an explicit 0 is kept and later suppresses
// the text.
int32_t length_or(int32_t given, const std::string &text) {
    return given >= 0 ? given : static_cast<int32_t>(text.size());
}

// Works out parents the way linking reads the depths: an item deeper than the
// current child is its child, one of equal depth its sibling, a shallower one
// closes levels; one shallower than the top item's children ends the tree.
void link_by_depth(std::vector<Resolved> &v) {
    if (v.size() < 2)
        return;
    int cur = 1;
    v[1].parent = 0;
    for (size_t j = 2; j < v.size(); ++j) {
        uint8_t d = v[j].desc.depth;
        // Climbing stops at a child of the top item. For depths 1, 2, 3, 2 the last item climbs
        // from the depth 3 item to the first depth 2 item, matches its depth and becomes its
        // sibling under the top.
        while (v[cur].parent != 0 && d < v[cur].desc.depth)
            cur = v[cur].parent;
        if (d < v[cur].desc.depth)
            break; // not part of this tree
        v[j].parent = d == v[cur].desc.depth ? v[cur].parent : cur;
        cur = static_cast<int>(j);
    }
    // Items after an early end of the tree keep parent -1, so they join no child list and add
    // nothing to spans or group sizes, though they are still placed in the block.
    for (size_t j = 1; j < v.size(); ++j)
        if (v[j].parent >= 0)
            v[static_cast<size_t>(v[j].parent)].children.push_back(static_cast<int>(j));
}

void *aligned_block(size_t size) {
    void *p = nullptr;
    if (posix_memalign(&p, 16, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

template <typename T> T *checked(void *p) {
    if (p == nullptr)
        throw std::bad_alloc();
    return static_cast<T *>(p);
}

} // namespace

Block::Block(std::initializer_list<ItemDesc> items) : Block(std::vector<ItemDesc>(items)) {}

Block::Block(const std::vector<ItemDesc> &items) { build(items); }

// Memory from both posix_memalign and malloc is released with free. Descriptor pointers handed out
// by item and find end with the block.
Block::~Block() {
    for (Part &p : parts_) {
        std::free(p.bytes);
        std::free(p.counters);
        std::free(p.data);
    }
}

void Block::build(const std::vector<ItemDesc> &items) {
    std::vector<ItemDesc> one;
    for (size_t i = 0; i < items.size(); ++i) {
        // Only an explicit level 1 starts another record; a level left at 0 stays in the current
        // one, even at depth 1.
        if (i > 0 && items[i].level == 1) {
            add_record(std::move(one));
            one.clear();
        }
        one.push_back(items[i]);
    }
    if (!one.empty())
        add_record(std::move(one));
    // The zeroed record starts with no link bit and no last item, which linking sets. Top items
    // are filled in by the next loop, once the array has its final size.
    for (size_t r = 0; r < parts_.size(); ++r) {
        xd_record rec;
        std::memset(&rec, 0, sizeof rec);
        rec.counters = parts_[r].counters;
        rec.data = parts_[r].data;
        records_.push_back(rec);
    }
    size_t first = 0;
    for (size_t r = 0; r < records_.size(); ++r) {
        size_t n = 0;
        // Descriptors were appended record by record, so each record owns one unbroken run of
        // items_ and its length is the item count.
        while (first + n < items_.size() && items_[first + n].record == r)
            ++n;
        records_[r].top_item = item(first);
        records_[r].item_count = static_cast<int32_t>(n);
        first += n;
    }
}

void Block::add_record(std::vector<ItemDesc> descs) {
    std::vector<Resolved> v(descs.size());
    for (size_t j = 0; j < descs.size(); ++j) {
        Resolved &r = v[j];
        r.desc = descs[j];
        ItemDesc &s = r.desc;
        if (s.extension && (s.item_flags & XD_ITEM_EXTENSION) == 0)
            s.item_flags |= 0x100u;
        // The first item gets level 1 and the others 5 per depth step below it: under a top of
        // depth 1, depth 2 gives 5 and depth 3 gives 10.
        if (s.level == 0)
            s.level = j == 0 ? 1 : 5 * std::max(1, s.depth - descs[0].depth);
        s.name_len = length_or(s.name_len, s.name);
        s.ns_len = length_or(s.ns_len, s.ns);
        s.picture_len = length_or(s.picture_len, s.picture);
        // A text is present only if its flag does not suppress it and its length is not zero. The
        // length itself is still written to the descriptor, so a suppressed name can carry length
        // 5.
        r.name_text = (s.item_flags & XD_ITEM_NO_NAME) == 0 && s.name_len != 0;
        r.ns_text = (s.item_flags & XD_ITEM_NO_NS) == 0 && s.ns_len != 0;
        r.picture_text = s.picture_len != 0;
    }
    link_by_depth(v);

    // Bottom-up (children follow their parent): spans and group sizes.
    for (size_t j = v.size(); j-- > 0;) {
        // Going backwards, each child's span and size are final before its parent adds them up. A
        // size that was given is kept; only a group with size 0 gets the sum of its children.
        for (int c : v[j].children)
            v[j].span += share(v[static_cast<size_t>(c)]);
        if (v[j].desc.size == 0 && !v[j].children.empty()) {
            int64_t sum = 0;
            for (int c : v[j].children)
                sum += v[static_cast<size_t>(c)].extent();
            v[j].desc.size = static_cast<int32_t>(sum);
        }
    }
    // Top-down: offsets left open follow the preceding sibling.
    if (v[0].desc.offset < 0)
        v[0].desc.offset = 0;
    // Parents come before children, so p's offset is settled here. After a sibling at 0 with size
    // 3 and occurs 3, the next open offset is 9; an explicit offset moves the position for those
    // that follow it.
    for (Resolved &p : v) {
        int64_t at = p.desc.offset;
        for (int c : p.children) {
            Resolved &k = v[static_cast<size_t>(c)];
            if (k.desc.offset < 0)
                k.desc.offset = static_cast<int32_t>(at);
            at = k.desc.offset + k.extent();
        }
    }

    Part part;
    for (const Resolved &r : v)
        part.size += r.bytes();
    part.bytes = static_cast<unsigned char *>(aligned_block(part.size));
    std::memset(part.bytes, 0, part.size);
    parts_.push_back(part); // owned from here on, even if a later step throws
    Part &p = parts_.back();

    size_t at = 0;
    size_t record = parts_.size() - 1;
    for (const Resolved &r : v) {
        const ItemDesc &s = r.desc;
        // The block was zeroed, so link fields not assigned below, such as parent, slot and the
        // text addresses, stay clear until link runs.
        xd_item *d = reinterpret_cast<xd_item *>(p.bytes + at);
        d->level = s.level;
        d->offset = s.offset;
        d->size = s.size;
        d->occurs = s.occurs;
        d->item_flags = s.item_flags;
        d->ns_len = s.ns_len;
        d->name_len = s.name_len;
        d->picture_len = s.picture_len;
        d->depth = s.depth;
        d->digits = s.digits;
        d->scale = s.scale;
        d->sign = s.sign;
        d->category = s.category;
        d->usage = s.usage;
        size_t t = at + fixed_bytes(s.item_flags);
        if ((s.item_flags & XD_ITEM_EXTENSION) != 0)
            std::memcpy(p.bytes + at + offsetof(xd_item_ext, extension), &s.extension_word,
                        sizeof s.extension_word);
        // An absent text leaves t in place, so the next one starts where it would have been.
        // Blanks fill the whole rounded area first: "ab" with length 5 takes 16 bytes, and a text
        // longer than its length is cut.
        auto put = [&](bool present, const std::string &text, int32_t len) {
            if (!present)
                return;
            size_t n = text_bytes(static_cast<size_t>(len));
            std::memset(p.bytes + t, ' ', n);
            std::memcpy(p.bytes + t, text.data(), std::min(text.size(), static_cast<size_t>(len)));
            t += n;
        };
        put(r.name_text, s.name, s.name_len);
        put(r.ns_text, s.ns, s.ns_len);
        put(r.picture_text, s.picture, s.picture_len);
        // The byte position is stored rather than a pointer; item adds it to the start of the
        // record's block.
        items_.push_back(Placed{record, at, s.name});
        at += r.bytes();
    }

    // Slots run from 0 for the top item to its span, hence one more than the span. The 0xFF fill
    // makes each counter -1.
    p.counter_count = static_cast<size_t>(v[0].span) + 1;
    p.counters = checked<int32_t>(std::malloc(p.counter_count * sizeof(int32_t)));
    std::memset(p.counters, 0xFF, p.counter_count * sizeof(int32_t));

    // Explicit offsets can reach past the end of the top item, so the data area covers the
    // furthest end of any item, and at least one byte.
    int64_t extent = 1;
    for (const Resolved &r : v)
        extent = std::max(extent, r.desc.offset + r.extent());
    p.data_size = static_cast<size_t>(extent);
    p.data = checked<unsigned char>(std::malloc(p.data_size));
    std::memset(p.data, ' ', p.data_size);
}

void Block::link() { qZt_xe_xml_rec_link(records_.data(), record_count()); }

xd_item *Block::item(size_t i) const {
    if (i >= items_.size())
        throw std::out_of_range("descriptor index");
    const Placed &pl = items_[i];
    return reinterpret_cast<xd_item *>(parts_[pl.record].bytes + pl.at);
}

// Searches in block order across all records, so a repeated name gives its first descriptor; NULL
// if there is none.
xd_item *Block::find(const std::string &name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name == name)
            return item(i);
    return nullptr;
}

// The result points into this block's own record array, so it must not outlive the block; fields
// not set here are zero.
xd_file_info Block::file_info() {
    xd_file_info f;
    std::memset(&f, 0, sizeof f);
    f.records = records_.data();
    f.record_count = record_count();
    return f;
}

} // namespace xd_test
