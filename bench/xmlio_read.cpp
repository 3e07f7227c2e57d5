// File-handler read benchmark. For documents of 10^4, 10^5 and 10^6 records
// under one root, generated in memory, times over the same bytes:
//   dom      Xerces-C XercesDOMParser parse of the document (MemBufInputSource)
//   ours     CBL_XMLIO_INTERFACE on a memory file: open, read the whole
//            document (opcode 4), read-next (opcode 6) through every record
//            until status -7, close
//   next     of ours, the read-next loop alone, per record
//   pos      open and read the document, then for k = 1 .. records:
//            position on occurrence k of the record (opcode 5) and read it
//            (opcode 6); the loop alone, per record
// and prints the ratio ours/dom, between sizes how the time grows with the
// number of records (goal: ours within 2 x dom; 10 x the records within
// 11 x the time), and the ratio pos/next (goal: flat over the sizes and
// within 2). Each size takes the best of N runs.
//
//   xmlio-read [--counts 1000,10000,100000,1000000] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "bench_util.h"
#include "cobxml.h"
#include "support/descriptors.h"

using namespace xercesc;

namespace {

using bench::Clock;
using bench::parse_list;
using bench::seconds_since;

std::string make_document(long records) {
    std::string doc;
    doc.reserve(static_cast<size_t>(records) * 80 + 64);
    doc += "<?xml version=\"1.0\"?>\n<orders>\n";
    char line[160];
    for (long i = 0; i < records; ++i) {
        std::snprintf(line, sizeof line,
                      "  <order id=\"%ld\"><name>customer %ld</name><qty>%ld</qty></order>\n", i,
                      i % 9973, i % 1000);
        doc += line;
    }
    doc += "</orders>\n";
    return doc;
}

double time_dom(const std::string &doc) {
    Clock::time_point t0 = Clock::now();
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    MemBufInputSource input(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), "bench",
                            false);
    parser.parse(input);
    if (parser.getDocument() == nullptr)
        std::fprintf(stderr, "dom: no document\n");
    double s = seconds_since(t0);
    return s;
}

// The record: orders / order (a table of one occurrence, read one at a time)
// with its attribute and two elementary children.
xd_test::Block order_block() {
    return xd_test::Block({
        {.depth = 1, .level = 1, .name = "orders"},
        {.depth = 2, .name = "order"},
        {.depth = 3, .name = "id", .size = 10, .item_flags = XD_ITEM_ATTRIBUTE, .category = 2},
        {.depth = 3, .name = "name", .size = 20, .category = 2},
        {.depth = 3, .name = "qty", .size = 4, .digits = 4, .category = 1, .usage = 1},
    });
}

// Opens the document held in doc as a memory file of b and reads it whole;
// true when the read found the record.
bool open_and_read(xd_test::Block &b, xd_file_info &f, const std::string &doc) {
    f = b.file_info();
    f.file_name = doc.data();
    f.file_name_len = static_cast<int32_t>(doc.size());
    f.flags = XD_FILE_MEMORY;
    f.open_mode = XD_MODE_INPUT;
    f.opcode = XD_OP_OPEN;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    f.opcode = XD_OP_READ_DOCUMENT;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    return f.status == 1;
}

// Seconds of the position-and-read loop over every record: opcode 5 on
// occurrence k, then `reads` read-next calls (the first reads record k, the
// others the records after it, so that with more than two the next
// positioning moves back from where read-next ended).
double time_positioning(const std::string &doc, long records, int reads, bool *ok) {
    xd_test::Block b = order_block();
    xd_file_info f;
    bool good = open_and_read(b, f, doc);
    f.record_no = 1;
    f.op_item = b.find("order");
    Clock::time_point t0 = Clock::now();
    long k = 1;
    for (; good && k <= records; ++k) {
        f.occurrence = static_cast<int32_t>(k);
        f.opcode = XD_OP_POSITION;
        CBL_XMLIO_INTERFACE(&f, nullptr);
        if (f.status != 0)
            break;
        bool read = true;
        for (int r = 0; r < reads && k + r <= records; ++r) {
            f.opcode = XD_OP_READ_NEXT;
            CBL_XMLIO_INTERFACE(&f, nullptr);
            read = read && f.status == 0;
        }
        if (!read)
            break;
    }
    double s = seconds_since(t0);
    *ok = good && k == records + 1;
    if (!*ok)
        std::fprintf(stderr, "pos: status %d at record %ld\n", f.status, k);
    f.opcode = XD_OP_CLOSE;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    return s;
}

// Seconds of the whole run (open to close) and, in *loop, of the read-next
// loop alone.
double time_ours(const std::string &doc, long expected, bool *ok, double *loop) {
    xd_test::Block b = order_block();
    xd_file_info f = b.file_info();
    f.file_name = doc.data();
    f.file_name_len = static_cast<int32_t>(doc.size());
    f.flags = XD_FILE_MEMORY;
    f.open_mode = XD_MODE_INPUT;
    Clock::time_point t0 = Clock::now();
    f.opcode = XD_OP_OPEN;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    f.opcode = XD_OP_READ_DOCUMENT;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    bool good = f.status == 1;
    f.record_no = 1;
    f.op_item = b.find("order");
    long reads = 0;
    f.opcode = XD_OP_READ_NEXT;
    Clock::time_point t1 = Clock::now();
    // Bounded: a read-next that never reports the end must not hang the run.
    while (reads <= expected) {
        CBL_XMLIO_INTERFACE(&f, nullptr);
        if (f.status != 0)
            break;
        ++reads;
    }
    good = good && f.status == XD_STATUS_NOTHING_TO_READ;
    *loop = seconds_since(t1);
    f.opcode = XD_OP_CLOSE;
    CBL_XMLIO_INTERFACE(&f, nullptr);
    double s = seconds_since(t0);
    // Read-next after the whole-document read moves past the first record,
    // which the document read itself mapped.
    *ok = good && reads == expected - 1;
    if (!*ok)
        std::fprintf(stderr, "ours: status %d after %ld reads (expected %ld)\n", f.status, reads,
                     expected - 1);
    return s;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<long> counts = {1000, 10000, 100000, 1000000};
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc)
            counts = parse_list(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: xmlio-read [--counts N,N,...] [--runs N]\n");
            return 2;
        }
    }
    XMLPlatformUtils::Initialize();
    std::printf("%10s %10s %10s %10s %8s %8s %10s %10s %8s %10s %8s\n", "records", "MB", "dom s",
                "ours s", "ratio", "growth", "next us", "pos us", "pos/next", "pos2 us", "pos2/next");
    double prev = 0;
    long prev_n = 0;
    int rc = 0;
    for (long n : counts) {
        std::string doc = make_document(n);
        double dom = 1e30, ours = 1e30, next = 1e30, pos = 1e30, pos2 = 1e30;
        for (int r = 0; r < runs; ++r) {
            dom = std::min(dom, time_dom(doc));
            bool ok = false;
            double loop = 0;
            ours = std::min(ours, time_ours(doc, n, &ok, &loop));
            next = std::min(next, loop);
            if (!ok)
                rc = 1;
            pos = std::min(pos, time_positioning(doc, n, 1, &ok));
            if (!ok)
                rc = 1;
            pos2 = std::min(pos2, time_positioning(doc, n, 3, &ok));
            if (!ok)
                rc = 1;
        }
        // The read-next loop reads every record but the first.
        double next_us = next * 1e6 / static_cast<double>(std::max(1L, n - 1));
        double pos_us = pos * 1e6 / static_cast<double>(n);
        double pos2_us = pos2 * 1e6 / static_cast<double>(n);
        char growth[32] = "-";
        if (prev_n > 0)
            std::snprintf(growth, sizeof growth, "%.2f/%ld", ours / prev,
                          n / prev_n);
        std::printf("%10ld %10.1f %10.3f %10.3f %8.2f %8s %10.3f %10.3f %8.2f %10.3f %8.2f\n", n,
                    doc.size() / 1e6, dom, ours, ours / dom, growth, next_us, pos_us,
                    pos_us / next_us, pos2_us, pos2_us / next_us);
        std::fflush(stdout);
        prev = ours;
        prev_n = n;
    }
    return rc;
}
