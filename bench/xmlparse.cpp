// XML PARSE benchmark. Generates record-like documents of about 1, 10 and
// 100 MB in memory and times, over the same bytes:
//   xerces   Xerces-C SAX2 with an empty handler (MemBufInputSource)
//   ours     full XML PARSE through CBL_XMLPARSE_INTERFACE: the first call
//            (which parses the whole document), every event delivered, and
//            the cleanup call
//   libxml2  SAX2 with empty callbacks (xmlSAXUserParseMemory)
//   expat    empty callbacks
//   floor    no parser: the event records' own mallocs, copies and frees,
//            replayed with the text lengths of a real parse (the least any
//            parse in this record design can add to the parser's time)
// Small sizes take the best of N runs. Memory is measured in a separate,
// untimed run of each parser with a counter on the malloc family: the peak
// growth of heap bytes in use during the parse (not the process RSS).
//
//   xmlparse [--sizes 1,10,100] [--runs N] [--only PARSER]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "cobxml.h"

// ------------------------------------------------------------------------
// Heap counter. The executable's malloc family takes precedence over libc's
// for every library in the process (Xerces, libcobxml, libstdc++), so all
// allocations pass through here. Counting is off while timing.

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
bool g_counting = false;
long long g_in_use = 0; // bytes allocated minus bytes freed since counting began
long long g_peak = 0;
long long g_calls = 0; // allocations (malloc, calloc, realloc, memalign) while counting

inline void count_add(void *p) {
    if (g_counting && p != nullptr) {
        ++g_calls;
        g_in_use += static_cast<long long>(malloc_usable_size(p));
        if (g_in_use > g_peak)
            g_peak = g_in_use;
    }
}
inline void count_sub(void *p) {
    if (g_counting && p != nullptr)
        g_in_use -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace

extern "C" {
void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    count_add(p);
    return p;
}
void *calloc(size_t n, size_t m) {
    void *p = __libc_calloc(n, m);
    count_add(p);
    return p;
}
void *realloc(void *old, size_t n) {
    count_sub(old);
    void *p = __libc_realloc(old, n);
    if (p == nullptr && n != 0)
        count_add(old); // the old block is still there
    count_add(p);
    return p;
}
void free(void *p) {
    count_sub(p);
    __libc_free(p);
}
void *memalign(size_t align, size_t n) {
    void *p = __libc_memalign(align, n);
    count_add(p);
    return p;
}
void *aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void **out, size_t align, size_t n) {
    void *p = memalign(align, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

// ------------------------------------------------------------------------
// Documents

// About `target` bytes of records: elements with attributes, text, entity
// and character references, and whitespace between the elements.
std::string make_document(size_t target) {
    std::string doc;
    doc.reserve(target + 1024);
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
    char buf[768];
    for (unsigned i = 0; doc.size() < target; ++i) {
        int n = std::snprintf(
            buf, sizeof buf,
            "  <record id=\"%07u\" type=\"customer\" status=\"active &amp; checked\">\n"
            "    <name>Customer %u &amp; Sons</name>\n"
            "    <city>Montr&#233;al</city>\n"
            "    <amount currency=\"EUR\">%u.%02u</amount>\n"
            "    <note>Ordered %u items; delivery &lt;express&gt; requested by phone.</note>\n"
            "  </record>\n",
            i, i, i * 37 % 100000, i % 100, i % 50 + 1);
        doc.append(buf, static_cast<size_t>(n));
    }
    doc += "</records>\n";
    return doc;
}

// ------------------------------------------------------------------------
// Parsers

using xercesc::DefaultHandler;
using xercesc::MemBufInputSource;
using xercesc::SAX2XMLReader;
using xercesc::XMLReaderFactory;
using xercesc::XMLUni;

class EmptyHandler : public DefaultHandler {};

bool run_xerces(const std::string &doc) {
    SAX2XMLReader *reader = XMLReaderFactory::createXMLReader();
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    EmptyHandler handler;
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    reader->setErrorHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), "bench",
                             false);
    source.setCopyBufToStream(false); // read the caller's bytes in place
    bool ok = true;
    try {
        reader->parse(source);
        ok = reader->getErrorCount() == 0;
    } catch (...) {
        ok = false;
    }
    delete reader;
    return ok;
}

struct OursResult {
    bool ok = false;
    size_t events = 0;
    double first = 0, deliver = 0, cleanup = 0; // seconds of the three phases
};

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

OursResult run_ours(const std::string &doc) {
    OursResult r;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *document = doc.data();
    const int32_t doc_length = static_cast<int32_t>(doc.size());
    const int32_t options = 0;
    int32_t text_length = 0;
    unsigned char code[4];
    char name[XD_EVENT_NAME_LEN];
    const double t0 = now_seconds();
    double t1 = t0;
    do {
        std::memset(name, ' ', sizeof name);
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &text_length, code, name,
                               &options);
        if (name[0] == ' ')
            break;
        if (++r.events == 1)
            t1 = now_seconds(); // the first call parses the whole document
    } while (queue != nullptr);
    const double t2 = now_seconds();
    r.ok = std::memcmp(name, "END-OF-DOCUMENT", 15) == 0;
    CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &text_length, nullptr, nullptr,
                           &options);
    const double t3 = now_seconds();
    r.first = t1 - t0;
    r.deliver = t2 - t1;
    r.cleanup = t3 - t2;
    return r;
}

// The allocation floor of the record design: the text length of every
// event of a real parse (SIZE_MAX for none), then replayed with only the
// mallocs, frees and copies the design itself requires: per event a record,
// a 30-byte name and a text, delivered as a fresh copy, all freed in queue
// order. No parsing, no conversion.
std::vector<size_t> event_shapes(const std::string &doc) {
    std::vector<size_t> shapes;
    xd_parse_info *head = static_cast<xd_parse_info *>(std::calloc(1, sizeof *head));
    qZt_xe_xmlparse(head, doc.data(), static_cast<int32_t>(doc.size()), 0);
    for (xd_parse_info *ev = head->next; ev != nullptr;) {
        shapes.push_back(ev->text != nullptr ? std::strlen(ev->text) : SIZE_MAX);
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    std::free(head);
    return shapes;
}

void run_floor(const std::vector<size_t> &shapes) {
    static const char kBytes[4096] = {'x'};
    xd_parse_info head{};
    xd_parse_info *tail = &head;
    for (size_t len : shapes) {
        xd_parse_info *ev = static_cast<xd_parse_info *>(std::malloc(sizeof *ev));
        std::memset(ev, 0, sizeof *ev);
        ev->name = static_cast<char *>(std::malloc(XD_EVENT_NAME_LEN));
        std::memcpy(ev->name, "CONTENT-CHARACTERS            ", XD_EVENT_NAME_LEN);
        if (len != SIZE_MAX) {
            size_t n = len < sizeof kBytes ? len : sizeof kBytes - 1;
            ev->text = static_cast<char *>(std::malloc(len + 2));
            std::memcpy(ev->text, kBytes, n);
            ev->text[len] = ev->text[len + 1] = 0;
        }
        ev->prev = tail;
        tail->next = ev;
        tail = ev;
    }
    char *copy = nullptr;
    for (xd_parse_info *ev = head.next; ev != nullptr;) {
        std::free(copy);
        size_t len = ev->text != nullptr ? std::strlen(ev->text) : 0;
        copy = static_cast<char *>(std::malloc(len > 0 ? len : 1));
        std::memcpy(copy, ev->text != nullptr ? ev->text : "", len > 0 ? len : 1);
        xd_parse_info *next = ev->next;
        std::free(ev->name);
        std::free(ev->text);
        std::free(ev);
        ev = next;
    }
    std::free(copy);
}

void lx_start(void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **,
              int, int, const xmlChar **) {}
void lx_end(void *, const xmlChar *, const xmlChar *, const xmlChar *) {}
void lx_chars(void *, const xmlChar *, int) {}
void lx_error(void *, xmlErrorPtr) {}

bool run_libxml2(const std::string &doc) {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = lx_start;
    sax.endElementNs = lx_end;
    sax.characters = lx_chars;
    sax.serror = lx_error;
    return xmlSAXUserParseMemory(&sax, nullptr, doc.data(), static_cast<int>(doc.size())) == 0;
}

void XMLCALL ex_start(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL ex_end(void *, const XML_Char *) {}
void XMLCALL ex_chars(void *, const XML_Char *, int) {}

bool run_expat(const std::string &doc) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr)
        return false;
    XML_SetElementHandler(p, ex_start, ex_end);
    XML_SetCharacterDataHandler(p, ex_chars);
    bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

// ------------------------------------------------------------------------
// Measuring

double seconds_of(const std::function<void()> &f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

double best_of(int runs, const std::function<void()> &f) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        double t = seconds_of(f);
        if (i == 0 || t < best)
            best = t;
    }
    return best;
}

// Peak growth of heap bytes in use while f runs.
long long peak_heap_of(const std::function<void()> &f) {
    g_in_use = 0;
    g_peak = 0;
    g_calls = 0;
    g_counting = true;
    f();
    g_counting = false;
    return g_peak;
}

long max_rss_kb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

struct SizeResult {
    size_t mb = 0;
    size_t bytes = 0;
    size_t events = 0;
    double xerces = 0, ours = 0, libxml2 = 0, expat = 0;
    double floor = 0; // the record design's allocations alone
    double ours_cold = 0; // first run of ours at this size: the heap's pages are new
    long long xerces_heap = 0, ours_heap = 0;
    long long ours_calls = 0, xerces_calls = 0;
    bool ok = true;
};

// Runs one parser N times per size and prints each time.
int profile_one(const std::string &parser, const std::vector<size_t> &sizes, int runs) {
    bool ok = true;
    for (size_t mb : sizes) {
        std::string doc = make_document(mb * 1000000);
        std::vector<size_t> shapes;
        if (parser == "floor")
            shapes = event_shapes(doc);
        for (int i = 0; i < runs; ++i) {
            double t = seconds_of([&] {
                if (parser == "floor")
                    run_floor(shapes);
                else if (parser == "xerces")
                    ok = run_xerces(doc) && ok;
                else if (parser == "ours")
                    ok = run_ours(doc).ok && ok;
                else if (parser == "libxml2")
                    ok = run_libxml2(doc) && ok;
                else
                    ok = run_expat(doc) && ok;
            });
            std::printf("%zu MB %s run %d: %.4f s\n", mb, parser.c_str(), i + 1, t);
        }
    }
    return ok ? 0 : 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: xmlparse [--sizes MB[,MB...]] [--runs N] [--only PARSER]\n"
                 "  defaults: --sizes 1,10,100 --runs 3 (best of N below 100 MB)\n"
                 "  --only xerces|ours|libxml2|expat|floor: time just that parser, N runs, no\n"
                 "  warm-up or memory run (for profiling)\n");
}

bool parse_sizes(const char *s, std::vector<size_t> *out) {
    out->clear();
    while (*s != '\0') {
        char *end = nullptr;
        unsigned long v = std::strtoul(s, &end, 10);
        if (end == s || v == 0 || v > 1000)
            return false;
        out->push_back(v);
        s = end;
        if (*s == ',')
            ++s;
        else if (*s != '\0')
            return false;
    }
    return !out->empty();
}

} // namespace

int main(int argc, char **argv) {
    std::vector<size_t> sizes = {1, 10, 100};
    int runs = 3;
    std::string only; // run just this parser, untimed-memory run skipped (for profiling)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            if (!parse_sizes(argv[++i], &sizes)) {
                usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
            if (only != "xerces" && only != "ours" && only != "libxml2" && only != "expat" &&
                only != "floor") {
                usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }

    xercesc::XMLPlatformUtils::Initialize();
    xmlInitParser();

    if (!only.empty())
        return profile_one(only, sizes, runs);

    std::vector<SizeResult> results;
    bool all_ok = true;
    std::printf("%-7s %-8s %10s %9s %8s %12s\n", "size", "parser", "seconds", "MB/s", "ours/xrc",
                "events/s");
    for (size_t mb : sizes) {
        SizeResult r;
        r.mb = mb;
        std::string doc = make_document(mb * 1000000);
        r.bytes = doc.size();
        const int n = mb >= 100 ? 1 : runs;

        bool ok_x = true, ok_l = true, ok_e = true;
        OursResult ours;
        // One warm-up of each so that first-use costs (parser initialisation,
        // page faults of new heap memory) stay out of the best-of-N times. The
        // warm-up of ours is timed as its cold run; the single 100 MB run is
        // cold anyway.
        if (mb < 100) {
            run_xerces(doc);
            r.ours_cold = seconds_of([&] { run_ours(doc); });
        }
        r.xerces = best_of(n, [&] { ok_x = run_xerces(doc); });
        OursResult best_ours;
        r.ours = best_of(n, [&] {
            ours = run_ours(doc);
            double total = ours.first + ours.deliver + ours.cleanup;
            if (best_ours.events == 0 ||
                total < best_ours.first + best_ours.deliver + best_ours.cleanup)
                best_ours = ours;
        });
        ours = best_ours;
        if (mb >= 100)
            r.ours_cold = r.ours;
        {
            std::vector<size_t> shapes = event_shapes(doc);
            if (mb < 100)
                run_floor(shapes);
            r.floor = best_of(n, [&] { run_floor(shapes); });
        }
        r.libxml2 = best_of(n, [&] { ok_l = run_libxml2(doc); });
        r.expat = best_of(n, [&] { ok_e = run_expat(doc); });
        r.events = ours.events;
        r.ok = ok_x && ours.ok && ok_l && ok_e;
        if (!r.ok) {
            std::fprintf(stderr, "warning: %zu MB: a parser failed (xerces %d ours %d libxml2 %d"
                                 " expat %d)\n",
                         mb, ok_x, ours.ok, ok_l, ok_e);
            all_ok = false;
        }
        r.xerces_heap = peak_heap_of([&] { run_xerces(doc); });
        r.xerces_calls = g_calls;
        r.ours_heap = peak_heap_of([&] { run_ours(doc); });
        r.ours_calls = g_calls;

        const double mbytes = static_cast<double>(r.bytes) / 1e6;
        char label[32];
        std::snprintf(label, sizeof label, "%zu MB", mb);
        std::printf("%-7s %-8s %10.4f %9.1f\n", label, "xerces", r.xerces, mbytes / r.xerces);
        std::printf("%-7s %-8s %10.4f %9.1f %8.2f %12.0f\n", "", "ours", r.ours, mbytes / r.ours,
                    r.ours / r.xerces, static_cast<double>(r.events) / r.ours);
        std::printf("%-7s   phases: first call (parse) %.4f s, delivery %.4f s, cleanup %.4f s\n",
                    "", ours.first, ours.deliver, ours.cleanup);
        std::printf("%-7s %-8s %10.4f %9s %8.2f   (the record design's mallocs, copies and "
                    "frees alone)\n",
                    "", "floor", r.floor, "", r.floor / r.xerces);
        std::printf("%-7s %-8s %10.4f %9.1f\n", "", "libxml2", r.libxml2, mbytes / r.libxml2);
        std::printf("%-7s %-8s %10.4f %9.1f\n", "", "expat", r.expat, mbytes / r.expat);
        std::printf("%-7s %zu bytes, %zu events; peak heap growth: ours %.1f MB (%.0f bytes/event),"
                    " xerces %.1f MB\n",
                    "", r.bytes, r.events, static_cast<double>(r.ours_heap) / 1e6,
                    r.events ? static_cast<double>(r.ours_heap) / static_cast<double>(r.events)
                             : 0.0,
                    static_cast<double>(r.xerces_heap) / 1e6);
        std::printf("%-7s allocations: ours %.2f per event, xerces %.3f per event (the record "
                    "design needs 4)\n",
                    "", r.events ? static_cast<double>(r.ours_calls) / r.events : 0.0,
                    r.events ? static_cast<double>(r.xerces_calls) / r.events : 0.0);
        std::fflush(stdout);
        results.push_back(r);
    }

    std::printf("\n");
    const SizeResult *r10 = nullptr, *r100 = nullptr;
    for (const auto &r : results) {
        if (r.mb == 10)
            r10 = &r;
        if (r.mb == 100)
            r100 = &r;
    }
    for (const auto &r : results)
        std::printf("ours / empty-handler xerces at %zu MB: %.2f (goal <= 1.5); "
                    "(xerces + floor) / xerces: %.2f\n",
                    r.mb, r.ours / r.xerces, (r.xerces + r.floor) / r.xerces);
    if (r10 != nullptr && r100 != nullptr) {
        double size_ratio = static_cast<double>(r100->bytes) / static_cast<double>(r10->bytes);
        std::printf("ours time 100 MB / 10 MB: %.2f (size ratio %.2f; goal <= 11)\n",
                    r100->ours / r10->ours, size_ratio);
        std::printf("ours time 100 MB / 10 MB, both cold (first run at the size): %.2f "
                    "(%.4f s / %.4f s)\n",
                    r100->ours_cold / r10->ours_cold, r100->ours_cold, r10->ours_cold);
    }
    std::printf("memory: peak growth of heap bytes in use during one parse, counted on the "
                "malloc family (malloc_usable_size); process max RSS %.1f MB\n",
                static_cast<double>(max_rss_kb()) / 1024.0);
    return all_ok ? 0 : 1;
}
