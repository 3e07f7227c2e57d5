// File-handler write benchmark. Builds and writes documents of 10^4, 10^5
// and 10^6 records to a file (a byte stream on /dev/null):
//   record   opcode 3 with the whole table in the record area
//   one-by-one  opcode 7 once per record (each written at the current
//            position), then opcode 3
// each with the generated DTD and without it (a schema-described file with
// no location attributes), and for 10^4 and 10^5 records also with the
// output check (the text is parsed and validated before it is sent).
// The peer is libxml2: a tree of the same content built with
// xmlNewChild/xmlNewProp and written with xmlDocDumpFormatMemory. Opcode 7
// writes each order element with its attribute only, so the one-by-one
// cases are compared with a libxml2 tree of such elements; the others with
// the whole orders. Both sides' bytes are printed (they differ only by the
// DTD and by layout). Goal: within 1.5 x libxml2; 10 x the records within
// 11 x the time. Each case takes the best of N runs.
//
//   xmlio-write [--counts 10000,100000,1000000] [--runs N] [--case NAME] [--no-peer]
//
// --case runs one case only; --no-peer leaves libxml2 out (for profiling).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "bench_util.h"
#include "cobxml.h"
#include "support/descriptors.h"

namespace {

using bench::Clock;
using bench::parse_list;
using bench::seconds_since;

void put_field(unsigned char *at, size_t size, const char *text) {
    size_t n = std::min(size, std::strlen(text));
    std::memset(at, ' ', size);
    std::memcpy(at, text, n);
}

void put_digits(unsigned char *at, size_t size, long v) {
    for (size_t i = size; i > 0; --i) {
        at[i - 1] = static_cast<unsigned char>('0' + v % 10);
        v /= 10;
    }
}

const size_t kId = 10, kName = 20, kQty = 4, kOrder = kId + kName + kQty;

struct Fixture {
    xd_test::Block block;
    explicit Fixture(long occurs)
        : block({
              {.depth = 1, .level = 1, .name = "orders"},
              {.depth = 2, .name = "order", .occurs = static_cast<int32_t>(occurs)},
              {.depth = 3, .name = "id", .size = kId, .item_flags = XD_ITEM_ATTRIBUTE,
               .category = 2},
              {.depth = 3, .name = "name", .size = kName, .category = 2},
              {.depth = 3, .name = "qty", .size = kQty, .digits = 4, .category = 1,
               .usage = 1},
          }) {}
};

void fill_record(unsigned char *data, long i) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", i);
    put_field(data, kId, text);
    std::snprintf(text, sizeof text, "customer %ld", i % 9973);
    put_field(data + kId, kName, text);
    put_digits(data + kId + kName, kQty, i % 1000);
}

// kOneByOne writes each record with opcode 7 (the element with its text and
// attributes only), kOneByOneTree with opcode 8 (with its sub-elements, the
// same document as the record mode).
enum Mode { kRecord, kOneByOne, kOneByOneTree };

// Returns the seconds taken; *bytes receives the status of opcode 3.
double time_ours(long n, Mode mode, uint32_t extra_flags, int32_t *bytes) {
    Fixture fx(mode == kRecord ? n : 1);
    xd_test::Block &b = fx.block;
    b.link();
    // The text goes to a byte stream on /dev/null: one write of the whole
    // text, as to a file, without the disk's time.
    static const char kTarget[] = "/dev/null";
    xd_file_info f = b.file_info();
    f.file_name = kTarget;
    f.file_name_len = static_cast<int32_t>(sizeof kTarget - 1);
    f.flags = extra_flags;
    f.open_mode = XD_MODE_OUTPUT;
    f.record_no = 1;
    const char *dtd_name = "orders";
    if ((extra_flags & XD_FILE_SCHEMA) == 0) {
        f.schema_text = dtd_name;
        f.schema_text_len = 6;
    }
    xd_item *order = b.find("order");
    Clock::time_point t0 = Clock::now();
    f.opcode = XD_OP_OPEN;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    if (mode == kRecord) {
        for (long i = 0; i < n; ++i)
            fill_record(b.data() + i * kOrder, i);
        *qZt_xe_xml_itm_countadd_get(b.record(0), order) = static_cast<int32_t>(n);
    } else {
        f.op_item = order;
        for (long i = 0; i < n; ++i) {
            fill_record(b.data(), i);
            f.opcode = mode == kOneByOne ? XD_OP_WRITE : XD_OP_WRITE_TREE;
            CBL_XMLIO_INTERFACE(&f, nullptr);
            if (f.status != 0) {
                std::fprintf(stderr, "record write: status %d at record %ld\n", f.status, i);
                break;
            }
        }
    }
    f.opcode = XD_OP_WRITE_DOCUMENT;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    *bytes = f.status;
    f.opcode = XD_OP_CLOSE;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    return seconds_since(t0);
}

// with_children false: each order element with its id attribute only, as
// opcode 7 writes it.
double time_libxml2(long n, bool with_children, size_t *bytes) {
    Clock::time_point t0 = Clock::now();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "orders", nullptr);
    xmlDocSetRootElement(doc, root);
    char text[32];
    for (long i = 0; i < n; ++i) {
        xmlNodePtr order = xmlNewChild(root, nullptr, BAD_CAST "order", nullptr);
        std::snprintf(text, sizeof text, "%ld", i);
        xmlNewProp(order, BAD_CAST "id", BAD_CAST text);
        if (!with_children)
            continue;
        std::snprintf(text, sizeof text, "customer %ld", i % 9973);
        xmlNewTextChild(order, nullptr, BAD_CAST "name", BAD_CAST text);
        std::snprintf(text, sizeof text, "%04ld", i % 1000);
        xmlNewTextChild(order, nullptr, BAD_CAST "qty", BAD_CAST text);
    }
    xmlChar *out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(doc, &out, &size, 1);
    *bytes = static_cast<size_t>(size);
    xmlFree(out);
    xmlFreeDoc(doc);
    return seconds_since(t0);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<long> counts = {10000, 100000, 1000000};
    int runs = 3;
    const char *only = nullptr;
    bool peer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc)
            counts = parse_list(argv[++i]);
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--no-peer") == 0)
            peer = false;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: xmlio-write [--counts N,N,...] [--runs N] [--case NAME] [--no-peer]\n");
            return 2;
        }
    }
    xmlInitParser();
    struct Case {
        const char *name;
        Mode mode;
        uint32_t flags;
        long max_records;
    };
    const Case cases[] = {
        {"record+dtd", kRecord, 0, 0},
        {"record", kRecord, XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION, 0},
        {"one-by-one+dtd", kOneByOne, 0, 0},
        {"one-by-one", kOneByOne, XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION, 0},
        {"one-by-one-tree", kOneByOneTree, XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION, 0},
        {"record+dtd+check", kRecord, XD_FILE_VALIDATE_OUTPUT, 100000},
    };
    std::printf("%-18s %9s %10s %10s %8s %10s %10s %8s %8s\n", "case", "records", "bytes",
                "libxml2 B", "B ratio", "libxml2 s", "ours s", "ratio", "growth");
    int rc = 0;
    for (const Case &c : cases) {
        if (only != nullptr && std::strcmp(only, c.name) != 0)
            continue;
        double prev = 0;
        long prev_n = 0;
        for (long n : counts) {
            if (c.max_records != 0 && n > c.max_records)
                continue;
            double lx = 1e30, ours = 1e30;
            size_t lx_bytes = 0;
            int32_t bytes = 0;
            for (int r = 0; r < runs; ++r) {
                if (peer)
                    lx = std::min(lx, time_libxml2(n, c.mode != kOneByOne, &lx_bytes));
                ours = std::min(ours, time_ours(n, c.mode, c.flags, &bytes));
            }
            if (bytes <= 0)
                rc = 1;
            char growth[32] = "-";
            if (prev_n > 0)
                std::snprintf(growth, sizeof growth, "%.2f/%ld", ours / prev, n / prev_n);
            std::printf("%-18s %9ld %10d %10zu %8.2f %10.3f %10.3f %8.2f %8s\n", c.name, n,
                        bytes, lx_bytes,
                        lx_bytes > 0 ? static_cast<double>(bytes) / static_cast<double>(lx_bytes) : 0.0,
                        lx, ours, ours / lx, growth);
            std::fflush(stdout);
            prev = ours;
            prev_n = n;
        }
    }
    return rc;
}
