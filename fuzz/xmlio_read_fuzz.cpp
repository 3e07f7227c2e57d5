// libFuzzer target: arbitrary bytes as a document the file handler reads
// into the rich record (xmlio_support.h) from the program's storage. Each
// document read (a text holding more than one document reads again) is
// followed by position and read-next loops over every kind of record item;
// every status must be one the operation may give and every counter must
// stay within its item's occurrences. A document that reads is written
// back and must round-trip (check_round_trip). Close must find the
// document unchanged. Sanitizer reports and leaks end the run too.
//
// Input: when the first byte is below 0x10 it is the option byte (bit 0
// validate against the rich record's schema, bit 1 decimal comma, bit 2
// the run-time code set IBM-1140 instead of UTF-8, bit 3 no round trip)
// and the document follows; otherwise the whole input is the document,
// read with no options (so plain XML files serve as seeds).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "xmlio_support.h"

using namespace xmlio_fuzz;

namespace {

// The items records are read through: elements, attributes, tables and
// items nested in tables, any-name items, a namespaced element and a
// processing-instruction item.
const size_t kRecordItems[] = {kRec,  kRow,      kCell,  kKey,   kCellAttr, kAnyAttr,
                               kTitle, kNational, kMixed, kAnyElem, kNsElem,  kRecPi};

bool one_of(int32_t st, std::initializer_list<int32_t> allowed) {
    for (int32_t a : allowed)
        if (st == a)
            return true;
    return false;
}

void record_loops(File &f) {
    for (size_t item : kRecordItems) {
        f.info.op_item = f.block.item(item);
        for (int32_t occurrence = 0; occurrence <= 3; ++occurrence) {
            f.info.occurrence = occurrence;
            int32_t st = f.call(XD_OP_POSITION);
            if (!one_of(st, {0, XD_STATUS_NO_MATCH}))
                fail("position", "status " + std::to_string(st));
            for (int i = 0; i < 8; ++i) {
                st = f.call(XD_OP_READ_NEXT);
                if (!one_of(st, {0, XD_STATUS_NO_MATCH, XD_STATUS_NOTHING_TO_READ}))
                    fail("read next", "status " + std::to_string(st));
                check_counters("read next", f);
                check_tree("read next", f);
                if (st != 0)
                    break;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A low nesting bound, so that the bound is reached by small inputs.
    setenv("XD_MAX_NESTING", "12", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    uint8_t options = 0;
    std::string doc(reinterpret_cast<const char *>(data), size);
    if (size > 0 && data[0] < 0x10) {
        options = data[0];
        doc.erase(0, 1);
    }
    rt_set_codeset((options & 4) != 0 ? XD_CODESET_IBM1140 : XD_CODESET_UTF8);
    Setting setting;
    uint32_t flags = 0;
    if ((options & 2) != 0)
        flags |= XD_FILE_DECIMAL_COMMA;
    setting.file_flags = flags;
    if ((options & 1) != 0)
        flags |= XD_FILE_VALIDATE_INPUT;
    {
        File f;
        if ((options & 1) != 0)
            f.schema(rich_schema_path() + "   ");
        if (f.open_input(doc, flags) != 0)
            fail("open", "status " + std::to_string(f.info.status));
        for (int round = 0; round < 4; ++round) {
            int32_t st = f.call(XD_OP_READ_DOCUMENT);
            if (!one_of(st, {1, XD_STATUS_NO_MATCH, XD_STATUS_NOTHING_TO_READ,
                             XD_STATUS_PARSE_ERROR}))
                fail("read document", "status " + std::to_string(st));
            check_counters("read document", f);
            check_tree("read document", f);
            if (st != 1)
                break;
            if ((options & 8) == 0) {
                Snapshot read = f.snapshot();
                std::string text;
                int32_t w = write_from(read, setting, &text);
                if (w <= 0 && w != XD_STATUS_NOT_XML)
                    fail("write back", "status " + std::to_string(w));
                if (w > 0 && static_cast<size_t>(w) <= kStorageBytes)
                    check_round_trip("read then write", text, setting);
            }
            record_loops(f);
        }
        int32_t st = f.call(XD_OP_CLOSE);
        if (st != 0)
            fail("close", "status " + std::to_string(st));
    }
    rt_set_codeset(XD_CODESET_UTF8);
    return 0;
}
