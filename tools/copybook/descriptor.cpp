// Item-descriptor bytes of a record for a pointer width. The offsets come
// from the field list of xd_item and xd_record in include/cobxml.h; the
// build checks them against the structures of its own width (the x86_64
// build the 8-byte layout, the i386 build the 4-byte one).
#include <cstddef>

#include "cobxml.h"
#include "describe.h"

namespace xd_copybook {

namespace {

// Builds the bytes of one record's item descriptors for 4-byte or 8-byte pointers, whatever the
// width of the program doing it. make_layout works out both layouts at compile time, assertions
// compare the native one with the real structures, and layout_for picks one at run time.
// descriptors then appends a fixed block per item, filled by offset through put32, with the item's
// padded texts behind it, and returns Pieces that tell the caller how to split the byte stream.
constexpr size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// xd_item: ten pointers (the linking words), eleven 32-bit fields, six
// bytes, two reserved bytes, padded to pointer alignment. xd_record: four
// pointers, three 32-bit fields, 20 reserved bytes, padded likewise.
constexpr Layout make_layout(size_t ptr) {
    Layout l{};
    l.ptr = ptr;
    l.links = 10 * ptr;
    size_t at = l.links;
    size_t *words[] = {&l.level, &l.offset, &l.size, &l.occurs, &l.slot, &l.span,
                       &l.item_flags, &l.cur_occurrence, &l.ns_len, &l.name_len, &l.picture_len};
    // List order is declaration order in xd_item; swapping two names swaps their offsets. For
    // width 8, level lands at 80 and picture_len at 120, leaving 124 for the first single byte.
    for (size_t *w : words) {
        *w = at;
        at += 4;
    }
    size_t *bytes[] = {&l.depth, &l.digits, &l.scale, &l.sign, &l.category, &l.usage};
    for (size_t *b : bytes)
        *b = at++;
    // The 2 is the reserved bytes. Width 8 gives 130 + 2 = 132, rounded up to 136; width 4 gives
    // 90 + 2 = 92, already aligned.
    l.fixed = round_up(at + 2, ptr);
    l.record_item_count = 4 * ptr + 4;
    l.record = round_up(4 * ptr + 12 + 20, ptr);
    return l;
}

constexpr Layout kLayout8 = make_layout(8);
constexpr Layout kLayout4 = make_layout(4);
constexpr const Layout &kNative = sizeof(void *) == 8 ? kLayout8 : kLayout4;

// offsetof knows only this build's pointer width, so the comparison goes through kNative.
#define XD_SAME(field) static_assert(kNative.field == offsetof(xd_item, field), "xd_item." #field)
XD_SAME(level);
XD_SAME(offset);
XD_SAME(size);
XD_SAME(occurs);
XD_SAME(slot);
XD_SAME(span);
XD_SAME(item_flags);
XD_SAME(cur_occurrence);
XD_SAME(ns_len);
XD_SAME(name_len);
XD_SAME(picture_len);
XD_SAME(depth);
XD_SAME(digits);
XD_SAME(scale);
XD_SAME(sign);
XD_SAME(category);
XD_SAME(usage);
#undef XD_SAME
static_assert(kNative.links == offsetof(xd_item, level), "linking words");
static_assert(kNative.fixed == sizeof(xd_item), "descriptor size");
static_assert(kNative.record == sizeof(xd_record), "record link size");
static_assert(kNative.record_item_count == offsetof(xd_record, item_count), "record link item count");
static_assert(4 * kNative.ptr == offsetof(xd_record, reserved16), "record link pointers");
// Literal sizes also pin the width that offsetof cannot check in this build.
static_assert(kLayout8.fixed == 136 && kLayout4.fixed == 92, "descriptor sizes of both widths");
static_assert(kLayout8.record == 64 && kLayout4.record == 48, "record link sizes of both widths");

// 1 to 16 give 16, 17 gives 32; zero or less takes no area.
size_t round16(int64_t n) { return n <= 0 ? 0 : static_cast<size_t>((n + 15) / 16 * 16); }

// Shifting writes the low byte first on any host. Only the low 32 bits of v are kept, and the four
// bytes must already exist in b.
void put32(std::vector<unsigned char> &b, size_t at, int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(u >> (8 * i));
}

} // namespace

const Layout &layout_for(int ptr) { return ptr == 8 ? kLayout8 : kLayout4; }

std::vector<Piece> descriptors(const std::vector<Entry> &v, const Record &r, const Target &t,
                               std::vector<unsigned char> &bytes) {
    const Layout &l = t.layout();
    std::vector<Piece> out;
    bytes.clear();
    for (int k : r.items) {
        const Entry &e = v[static_cast<size_t>(k)];
        Piece pc;
        pc.zeros = l.links;
        pc.fields = l.fixed - pc.zeros;
        size_t at = bytes.size();
        // Zero fill supplies the link words and reserved bytes. Texts add multiples of 16, so the
        // next descriptor stays pointer-aligned.
        bytes.resize(at + l.fixed, 0);
        put32(bytes, at + l.level, e.level);
        put32(bytes, at + l.offset, e.offset);
        put32(bytes, at + l.size, e.size);
        put32(bytes, at + l.occurs, e.occurs);
        put32(bytes, at + l.item_flags, e.flags);
        put32(bytes, at + l.ns_len, e.ns_len);
        put32(bytes, at + l.name_len, e.name_len);
        put32(bytes, at + l.picture_len, static_cast<int64_t>(e.edited_picture.size()));
        bytes[at + l.depth] = static_cast<unsigned char>(e.depth);
        bytes[at + l.digits] = e.digits;
        bytes[at + l.scale] = e.scale;
        bytes[at + l.sign] = e.sign;
        bytes[at + l.category] = e.category;
        bytes[at + l.usage] = e.dm_usage;
        auto text = [&](const std::string &s) {
            std::string padded = s;
            padded.resize(round16(static_cast<int64_t>(s.size())), ' ');
            bytes.insert(bytes.end(), padded.begin(), padded.end());
            pc.texts.push_back(padded);
        };
        // The fixed fields hold text lengths but no text positions, so the order name, namespace,
        // picture is part of the format.
        if ((e.flags & XD_ITEM_NO_NAME) == 0 && e.name_len != 0)
            text(e.xml_name);
        if ((e.flags & XD_ITEM_NO_NS) == 0 && e.ns_len != 0)
            text(e.ns);
        if (!e.edited_picture.empty())
            text(e.edited_picture);
        out.push_back(pc);
    }
    return out;
}

} // namespace xd_copybook
