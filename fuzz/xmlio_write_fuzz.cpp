// libFuzzer target: arbitrary bytes as the rich record's contents and
// counters (xmlio_support.h) and as a run of record operations on a file
// opened for output in the program's storage (write, write with
// sub-elements, processing instruction, pass-through text, delete,
// replace, with position and read next between them), followed by a
// whole-document write. Every status must be one the operation may give;
// the text written must be well formed and round-trip (check_round_trip);
// with the output check on, the generated DTD must accept its document.
// Sanitizer reports and leaks end the run too.
//
// Input:
//   byte 0      options: bit 0 no line ends, bit 1 schema instead of the
//               document type declaration, bit 2 decimal comma, bit 3 the
//               run-time code set IBM-1140, bit 4 record bytes made
//               printable (ASCII 0x20..0x7E; national items the same
//               characters as UTF-16; name holders name characters,
//               namespace holders URI characters), bit 5 the output check
//   next bytes  the record area, then one byte per counter (taken modulo
//               the counter's range -1..occurrences)
//   the rest    operations, one byte each (modulo 9): 0 changes one record
//               byte (offset, value follow), 1..8 are opcodes 5..12 with
//               the item index following (modulo the item count);
//               opcode 5 then takes the occurrence (modulo 4), opcodes 9
//               and 10 a length byte (modulo 24) and that many text bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "xmlio_support.h"

using namespace xmlio_fuzz;

namespace {

class Input {
public:
    Input(const uint8_t *d, size_t n) : data_(d), size_(n) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

bool one_of(int32_t st, std::initializer_list<int32_t> allowed) {
    for (int32_t a : allowed)
        if (st == a)
            return true;
    return false;
}

unsigned char printable(uint8_t b) { return static_cast<unsigned char>(0x20 + b % 95); }

// What the printable form of the record puts at each byte.
enum class Kind : char { kAny, kNational, kName, kUri };

// The kind of every byte of the record area: the national item, and the
// name and namespace holders in each occurrence of their parent.
std::vector<Kind> byte_kinds(const xd_test::Block &b) {
    std::vector<Kind> kinds(b.data_size(), Kind::kAny);
    auto mark = [&](size_t from, size_t n, Kind k) {
        for (size_t i = from; i < from + n && i < kinds.size(); ++i)
            kinds[i] = k;
    };
    const xd_item *national = b.item(kNational);
    mark(static_cast<size_t>(national->offset), static_cast<size_t>(national->size),
         Kind::kNational);
    for (size_t i = 0; i < b.item_count(); ++i) {
        const xd_item *d = b.item(i);
        bool name = (d->item_flags & XD_ITEM_NAME_HOLDER) != 0;
        if (!name && (d->item_flags & XD_ITEM_NS_HOLDER) == 0)
            continue;
        const xd_item *p = d->parent;
        for (int32_t k = 0; k < std::max(p->occurs, 1); ++k)
            mark(static_cast<size_t>(d->offset + k * p->size), static_cast<size_t>(d->size),
                 name ? Kind::kName : Kind::kUri);
    }
    return kinds;
}

// Fills the record area and the counters.
void fill_record(File &f, Input &in, bool make_printable) {
    static const std::vector<Kind> kinds = byte_kinds(f.block);
    static const char kNameChars[] = "abcdefghijklmnopqrstuvwxyz_-.0123456789 ";
    static const char kUriChars[] = "abcdefghijklmnopqrstuvwxyz:/.0123456789 ";
    unsigned char *area = f.block.data();
    const size_t national_at = static_cast<size_t>(f.block.item(kNational)->offset);
    for (size_t i = 0; i < f.block.data_size() && !in.empty(); ++i) {
        uint8_t b = in.byte();
        if (!make_printable) {
            area[i] = b;
            continue;
        }
        switch (kinds[i]) {
        case Kind::kNational: area[i] = (i - national_at) % 2 == 0 ? printable(b) : 0; break;
        case Kind::kName: area[i] = kNameChars[b % (sizeof kNameChars - 1)]; break;
        case Kind::kUri: area[i] = kUriChars[b % (sizeof kUriChars - 1)]; break;
        default: area[i] = printable(b); break;
        }
    }
    static const std::vector<int32_t> limits = counter_limits(f.block);
    int32_t *c = f.block.counters();
    for (size_t i = 0; i < f.block.counter_count() && !in.empty(); ++i)
        c[i] = static_cast<int32_t>(in.byte() % (limits[i] + 2)) - 1;
}

// The text of an opcode 9 or 10. Pass-through text is written as it
// stands, so the program keeps it well formed: letters and digits inside
// an element, white space beside the root element.
std::string op_text(const File &f, Input &in, int opcode) {
    size_t n = in.byte() % 24;
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += static_cast<char>(in.byte());
    if (opcode != XD_OP_INSERT_TEXT)
        return text;
    const xd_node *cur = f.info.doc != nullptr ? f.info.doc->current : nullptr;
    if (cur != nullptr && cur->kind == XD_ATTRIBUTE)
        cur = cur->parent;
    bool inside = cur != nullptr && cur->parent != nullptr && cur->parent->kind == XD_ELEMENT;
    static const char kInside[] = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    static const char kBeside[] = " \n\t";
    for (char &c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        c = inside ? kInside[b % (sizeof kInside - 1)] : kBeside[b % (sizeof kBeside - 1)];
    }
    return text;
}

void run_operations(File &f, Input &in) {
    for (int count = 0; count < 24 && !in.empty(); ++count) {
        uint8_t op = in.byte() % 9;
        if (op == 0) {
            size_t at = in.byte() % f.block.data_size();
            f.block.data()[at] = in.byte();
            continue;
        }
        int opcode = XD_OP_POSITION + (op - 1);
        size_t item = in.byte() % kItemCount;
        f.info.op_item = f.block.item(item);
        if (opcode == XD_OP_POSITION)
            f.info.occurrence = in.byte() % 4;
        int32_t st;
        if (opcode == XD_OP_INSERT_PI || opcode == XD_OP_INSERT_TEXT) {
            std::string text = op_text(f, in, opcode);
            f.info.op_text_len = static_cast<int32_t>(text.size());
            st = f.call(opcode, &text[0]);
        } else {
            st = f.call(opcode);
        }
        bool ok;
        switch (opcode) {
        case XD_OP_POSITION:
            ok = one_of(st, {0, XD_STATUS_NO_DOCUMENT, XD_STATUS_NO_MATCH});
            break;
        case XD_OP_READ_NEXT:
            ok = one_of(st, {0, XD_STATUS_NO_DOCUMENT, XD_STATUS_NO_MATCH,
                             XD_STATUS_NOTHING_TO_READ});
            break;
        case XD_OP_WRITE:
        case XD_OP_WRITE_TREE:
            ok = one_of(st, {0, XD_STATUS_NO_MATCH, XD_STATUS_NO_PLACE, XD_STATUS_NOT_XML});
            break;
        case XD_OP_INSERT_PI:
            ok = one_of(st, {0, XD_STATUS_NOT_XML});
            break;
        case XD_OP_INSERT_TEXT:
            ok = st == 0;
            break;
        default: // delete, replace
            ok = one_of(st, {0, XD_STATUS_NO_DOCUMENT, XD_STATUS_NO_MATCH,
                             XD_STATUS_NOTHING_TO_READ, XD_STATUS_NO_PLACE, XD_STATUS_NOT_XML});
            break;
        }
        if (std::getenv("XD_FUZZ_SHOW") != nullptr)
            std::fprintf(stderr, "opcode %d on item %zu: %d\n", opcode, item, st);
        if (!ok)
            fail("operation", "opcode " + std::to_string(opcode) + " gives " + std::to_string(st));
        check_counters("operation", f);
        check_tree("operation", f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    Input in(data, size);
    uint8_t options = in.byte();
    rt_set_codeset((options & 8) != 0 ? XD_CODESET_IBM1140 : XD_CODESET_UTF8);
    Setting setting;
    if ((options & 1) != 0)
        setting.file_flags |= XD_FILE_NO_LINE_BREAKS;
    if ((options & 4) != 0)
        setting.file_flags |= XD_FILE_DECIMAL_COMMA;
    uint32_t flags = setting.file_flags;
    bool schema = (options & 2) != 0;
    bool check_output = (options & 32) != 0;
    if (schema)
        flags |= XD_FILE_SCHEMA;
    if (check_output && !schema)
        flags |= XD_FILE_VALIDATE_OUTPUT;
    std::string text;
    {
        File f;
        f.schema(schema ? rich_schema_path() : "r");
        if (f.open_output(flags) != 0)
            fail("open", "status " + std::to_string(f.info.status));
        fill_record(f, in, (options & 16) != 0);
        run_operations(f, in);
        int32_t st = f.call(XD_OP_WRITE_DOCUMENT);
        if (std::getenv("XD_FUZZ_SHOW") != nullptr)
            std::fprintf(stderr, "whole-document write: %d\n", st);
        if (st > 0) {
            if (static_cast<size_t>(st) <= kStorageBytes)
                text = f.written();
        } else if (st != XD_STATUS_NOT_XML) {
            fail("write document", "status " + std::to_string(st));
        }
        f.call(XD_OP_CLOSE);
    }
    if (!text.empty())
        check_round_trip("write document", text, setting);
    rt_set_codeset(XD_CODESET_UTF8);
    return 0;
}
