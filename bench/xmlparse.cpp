// XML PARSE benchmark. Generates documents of three shapes (many small
// events; 64 KB texts; attribute-heavy elements beside short texts) of
// about 10 and 100 MB in memory and times, over the same bytes:
//   xerces   Xerces-C SAX2 with an empty handler (MemBufInputSource)
//   ours     full XML PARSE through CBL_XMLPARSE_INTERFACE: the first call
//            (which converts the document and reads its prolog), every event
//            delivered (the document is read a short run ahead), the texts
//            copied out, and the cleanup call
//   queue    qZt_xe_xmlparse: the whole document read into a queue in one
//            call, then every record freed (used for the phase split)
//   libxml2  SAX2 with empty callbacks (xmlSAXUserParseMemory)
//   expat    empty callbacks
//   floor    no parser: the event records' own mallocs and frees, replayed
//            with the text lengths of a real parse (one block per event,
//            handed out without a copy, freed at the next call: the least
//            any parse in this record design can add to the parser's time)
//   memory   no parser: the document copied into a new block (the text
//            START-OF-DOCUMENT hands out), the block grown to the size of
//            its UTF-16 form and every unit written, then freed: what the
//            memory that XML PARSE keeps for a document costs on this
//            machine before anything is parsed (mostly the page faults of
//            new memory once a block is past malloc's mapping threshold)
// Small sizes take the best of N runs. Memory is measured in a separate,
// untimed run of each parser with a counter on the malloc family: the peak
// growth of heap bytes in use during the parse (not the process RSS).
//
// The phase split of ours comes from a separate, sampled run (SIGPROF every
// 100 us of CPU time): conversion = the document's copy, its UTF-16 form and
// line index; Xerces scan = samples inside Xerces-C while a piece of the
// document is read; callbacks = the rest of that reading (the handler, its
// records, their mallocs); delivery = everything else (handing events out,
// releasing texts, the caller's copies of the texts, the cleanup call).
//
//   xmlparse [--shapes small,text,attr] [--sizes 10,100] [--runs N] [--only PARSER]
//   xmlparse --nesting [--bound N]   element chains nested to the bound
//                                    against a flat document of the same size
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <link.h>
#include <malloc.h>
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "cobxml.h"
#include "xmlparse/interface.h"
#include "xmlparse/profile.h"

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
// and character references, and whitespace between the elements. Many
// small events (the "small" shape).
std::string make_small_events(size_t target) {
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

// Texts of 64 KB (words, line breaks, one reference per text) in elements
// one level below the root: few events, most of the bytes in content (the
// "text" shape).
std::string make_text_heavy(size_t target) {
    std::string doc;
    doc.reserve(target + 70000);
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<texts>\n";
    static const char *const words[] = {"order", "delivery", "customer", "invoice",
                                        "the",   "of",       "quantity", "payment"};
    for (unsigned i = 0; doc.size() < target; ++i) {
        doc += "  <text n=\"";
        doc += std::to_string(i);
        doc += "\">";
        size_t start = doc.size();
        for (unsigned w = 0; doc.size() - start < 65536; ++w) {
            doc += words[(w * 7 + i) % 8];
            doc += (w % 12 == 11) ? '\n' : ' ';
        }
        doc += "&amp; more</text>\n";
    }
    doc += "</texts>\n";
    return doc;
}

// Empty elements with eight attributes each (values with references now and
// then) beside short texts: the mixed, attribute-heavy shape ("attr").
std::string make_attribute_heavy(size_t target) {
    std::string doc;
    doc.reserve(target + 1024);
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
    char buf[768];
    for (unsigned i = 0; doc.size() < target; ++i) {
        int n = std::snprintf(
            buf, sizeof buf,
            "<item a=\"%u\" b=\"x%u\" c=\"left &amp; right\" d=\"%u.%02u\" e=\"EUR\" "
            "f=\"Montr&#233;al\" g=\"%u\" h=\"yes\"/><v>%u</v>\n",
            i, i % 977, i % 1000, i % 100, i * 13 % 10007, i % 89);
        doc.append(buf, static_cast<size_t>(n));
    }
    doc += "</items>\n";
    return doc;
}

const char *const kShapes[] = {"small", "text", "attr"};

std::string make_document(const std::string &shape, size_t target) {
    if (shape == "text")
        return make_text_heavy(target);
    if (shape == "attr")
        return make_attribute_heavy(target);
    return make_small_events(target);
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

// Xerces-C with an empty handler as the library sets it up for XML PARSE
// (namespace prefixes reported, the DTD handler and the entity-expansion
// limit), read whole or a piece at a time (parseFirst / parseNext): the
// parser's own share of ours.
bool run_xerces_setup(const std::string &doc, bool pieces) {
    SAX2XMLReader *reader = XMLReaderFactory::createXMLReader();
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(100000);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesSchemaFullChecking, false);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, true);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
    EmptyHandler handler;
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    reader->setDTDHandler(&handler);
    reader->setErrorHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), "bench",
                             false);
    source.setCopyBufToStream(false);
    bool ok = true;
    try {
        if (pieces) {
            xercesc::XMLPScanToken token;
            if (reader->parseFirst(source, token))
                while (reader->parseNext(token)) {
                }
        } else {
            reader->parse(source);
        }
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
    double first = 0, deliver = 0, cleanup = 0; // seconds of the three kinds of call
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
    // The caller's text area: every delivered text is copied out.
    static std::vector<char> area;
    if (area.size() < doc.size() + 16)
        area.assign(doc.size() + 16, 0);
    const double t0 = now_seconds();
    double t1 = t0;
    do {
        std::memset(name, ' ', sizeof name);
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &text_length, code, name,
                               &options);
        if (name[0] == ' ')
            break;
        if (text != nullptr && text_length > 0)
            std::memcpy(area.data(), text, static_cast<size_t>(text_length));
        if (++r.events == 1)
            t1 = now_seconds(); // the first call: conversion and the prolog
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
// mallocs and frees the design itself requires: per event one block (the
// record, its 30-byte name and its text), handed out without a copy and
// freed at the next call. No parsing, no conversion.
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
    const size_t text_at = sizeof(xd_parse_info) + XD_EVENT_NAME_LEN;
    char *handed = nullptr;
    for (size_t len : shapes) {
        size_t n = len == SIZE_MAX ? 0 : len;
        char *block = static_cast<char *>(std::malloc(text_at + n + 3));
        xd_parse_info *ev = reinterpret_cast<xd_parse_info *>(block);
        std::memset(ev, 0, sizeof *ev);
        ev->name = block + sizeof(xd_parse_info);
        std::memcpy(ev->name, "CONTENT-CHARACTERS            ", XD_EVENT_NAME_LEN);
        if (len != SIZE_MAX) {
            ev->text = block + text_at;
            std::memcpy(ev->text, kBytes, n < sizeof kBytes ? n : sizeof kBytes - 1);
            ev->text[n] = ev->text[n + 1] = 0;
        }
        std::free(handed);
        handed = block;
    }
    std::free(handed);
}

// The memory a plain UTF-8 document takes while XML PARSE reads it, made
// and let go as the library does (see the head of this file); the units
// are widened in place from the end, as ASCII text is.
void run_memory(const std::string &doc) {
    const size_t n = doc.size();
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return;
    std::memcpy(copy, doc.data(), n);
    char *grown = static_cast<char *>(std::realloc(copy, 2 * n + 2));
    if (grown == nullptr) {
        std::free(copy);
        return;
    }
    uint16_t *units = reinterpret_cast<uint16_t *>(grown);
    for (size_t i = n; i-- > 0;)
        units[i] = static_cast<unsigned char>(grown[i]);
    units[n] = 0;
    // Keeps the stores from being dropped as dead.
    volatile uint16_t sink = units[n / 2];
    (void)sink;
    std::free(grown);
}

// qZt_xe_xmlparse over the whole document, then every record freed.
bool run_queue(const std::string &doc) {
    xd_parse_info *head = static_cast<xd_parse_info *>(std::calloc(1, sizeof *head));
    qZt_xe_xmlparse(head, doc.data(), static_cast<int32_t>(doc.size()), 0);
    bool ok = false;
    for (xd_parse_info *ev = head->next; ev != nullptr;) {
        xd_parse_info *next = ev->next;
        if (next == nullptr)
            ok = std::memcmp(ev->name, "END-OF-DOCUMENT", 15) == 0;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    std::free(head);
    return ok;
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

// ------------------------------------------------------------------------
// Phase sampler

uintptr_t g_xerces_lo = 0, g_xerces_hi = 0; // Xerces-C's code
// What the XML PARSE interface is doing (its settings point here); the
// parses run on the sampled thread.
volatile int g_phase = XD_PHASE_DELIVERY;
volatile long g_samples[3][2];               // [phase][in Xerces]

int find_xerces(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libxerces-c") == nullptr)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
            g_xerces_lo = info->dlpi_addr + ph.p_vaddr;
            g_xerces_hi = g_xerces_lo + ph.p_memsz;
        }
    }
    return 1;
}

void on_sample(int, siginfo_t *, void *context) {
    const ucontext_t *uc = static_cast<const ucontext_t *>(context);
    uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    int phase = g_phase;
    if (phase < 0 || phase > 2)
        phase = 0;
    ++g_samples[phase][pc >= g_xerces_lo && pc < g_xerces_hi ? 1 : 0];
}

struct PhaseSplit {
    double conversion = 0, scan = 0, callbacks = 0, delivery = 0; // shares
};

// Runs f with the sampler on and returns the share of each phase.
PhaseSplit sample_phases(const std::function<void()> &f) {
    if (g_xerces_hi == 0)
        dl_iterate_phdr(find_xerces, nullptr);
    for (auto &row : g_samples)
        row[0] = row[1] = 0;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_sample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGPROF, &sa, nullptr);
    struct itimerval every = {{0, 100}, {0, 100}}, off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_PROF, &every, nullptr);
    f();
    setitimer(ITIMER_PROF, &off, nullptr);
    signal(SIGPROF, SIG_IGN);
    double conv = g_samples[XD_PHASE_CONVERSION][0] + g_samples[XD_PHASE_CONVERSION][1];
    double scan = g_samples[XD_PHASE_SCAN][1], callbacks = g_samples[XD_PHASE_SCAN][0];
    double delivery = g_samples[XD_PHASE_DELIVERY][0] + g_samples[XD_PHASE_DELIVERY][1];
    double total = conv + scan + callbacks + delivery;
    PhaseSplit p;
    if (total > 0) {
        p.conversion = conv / total;
        p.scan = scan / total;
        p.callbacks = callbacks / total;
        p.delivery = delivery / total;
    }
    return p;
}

struct SizeResult {
    std::string shape;
    size_t mb = 0;
    size_t bytes = 0;
    size_t events = 0;
    double xerces = 0, ours = 0, queue = 0, libxml2 = 0, expat = 0;
    double xerces_setup = 0, xerces_pieces = 0; // Xerces as the library sets it up
    double floor = 0; // the record design's allocations alone
    double memory = 0; // the copy and the UTF-16 form in new memory alone
    double ours_cold = 0; // first run of ours at this size: the heap's pages are new
    double first = 0;     // ours: the first call
    long long xerces_heap = 0, ours_heap = 0, queue_heap = 0, libxml2_heap = 0, expat_heap = 0;
    long long ours_calls = 0, xerces_calls = 0;
    bool ok = true;
};

// Runs one parser N times per size and prints each time.
int profile_one(const std::string &parser, const std::vector<size_t> &sizes, int runs,
                const std::string &shape) {
    bool ok = true;
    for (size_t mb : sizes) {
        std::string doc = make_document(shape, mb * 1000000);
        std::vector<size_t> shapes;
        if (parser == "floor")
            shapes = event_shapes(doc);
        for (int i = 0; i < runs; ++i) {
            double t = seconds_of([&] {
                if (parser == "floor")
                    run_floor(shapes);
                else if (parser == "memory")
                    run_memory(doc);
                else if (parser == "xerces")
                    ok = run_xerces(doc) && ok;
                else if (parser == "ours")
                    ok = run_ours(doc).ok && ok;
                else if (parser == "queue")
                    ok = run_queue(doc) && ok;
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

// Element chains nested to the bound, against a flat document of the same
// size, both through XML PARSE (each element at depth d costs the parser
// time in proportion to d).
int run_nesting(long bound, size_t mb) {
    if (bound > 0)
        setenv("XD_MAX_NESTING", std::to_string(bound).c_str(), 1);
    else
        bound = 1000;
    const size_t target = mb * 1000000;
    std::string chains = "<r>", flat = "<r>";
    chains.reserve(target + 8 * static_cast<size_t>(bound));
    while (chains.size() < target) {
        for (long i = 1; i < bound; ++i)
            chains += "<a>";
        for (long i = 1; i < bound; ++i)
            chains += "</a>";
    }
    chains += "</r>";
    flat.reserve(chains.size() + 8);
    while (flat.size() + 4 < chains.size())
        flat += "<a></a>";
    flat += "</r>";
    run_ours(flat);
    OursResult f, c;
    double tf = seconds_of([&] { f = run_ours(flat); });
    double tc = seconds_of([&] { c = run_ours(chains); });
    std::printf("nesting bound %ld, %zu bytes: flat %.4f s (%zu events), chains %.4f s (%zu events);"
                " chains / flat %.2f (goal <= 5)\n",
                bound, chains.size(), tf, f.events, tc, c.events, tc / tf);
    return f.ok && c.ok ? 0 : 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: xmlparse [--shapes S[,S...]] [--sizes MB[,MB...]] [--runs N] [--only PARSER]\n"
                 "       xmlparse --nesting [--bound N] [--sizes MB]\n"
                 "  defaults: --shapes small,text,attr --sizes 10,100 --runs 3 (best of N below\n"
                 "  100 MB); small: many small events, text: 64 KB texts, attr: eight\n"
                 "  attributes per element beside short texts\n"
                 "  --only xerces|ours|queue|libxml2|expat|floor|memory: time just that one, N\n"
                 "  runs, on the first shape given\n"
                 "  no warm-up and no heap-measuring run (for profiling)\n"
                 "  --nesting: XML PARSE of element chains nested to the bound (default the\n"
                 "  library's, 1000) against a flat document of the same size (default 20 MB)\n");
}

bool parse_shapes(const char *s, std::vector<std::string> *out) {
    out->clear();
    std::string list(s);
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (std::find(std::begin(kShapes), std::end(kShapes), one) == std::end(kShapes))
            return false;
        out->push_back(one);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return !out->empty();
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
    xd_xmlparse_settings tuning = xd_xmlparse_get_settings();
    tuning.phase = &g_phase;
    xd_xmlparse_set_settings(tuning);
    std::vector<size_t> sizes = {10, 100};
    std::vector<std::string> shapes(std::begin(kShapes), std::end(kShapes));
    int runs = 3;
    std::string only; // run just this parser, untimed-memory run skipped (for profiling)
    bool nesting = false;
    long bound = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nesting") == 0) {
            nesting = true;
            continue;
        }
        if (std::strcmp(argv[i], "--bound") == 0 && i + 1 < argc) {
            bound = std::atol(argv[++i]);
            if (bound < 1 || bound > 1000000) {
                usage();
                return 2;
            }
            continue;
        }
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            if (!parse_sizes(argv[++i], &sizes)) {
                usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--shapes") == 0 && i + 1 < argc) {
            if (!parse_shapes(argv[++i], &shapes)) {
                usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
            if (only != "xerces" && only != "ours" && only != "queue" && only != "libxml2" &&
                only != "expat" && only != "floor" && only != "memory") {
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
        return profile_one(only, sizes, runs, shapes.front());

    if (nesting)
        return run_nesting(bound, sizes.size() == 1 ? sizes[0] : 20);

    std::vector<SizeResult> results;
    bool all_ok = true;
    std::printf("%-7s %-8s %10s %9s %8s %12s %9s  %s\n", "size", "parser", "seconds", "MB/s",
                "ours/xrc", "events/s", "peak MB", "phases of ours (share of its time)");
    for (const std::string &shape : shapes)
    for (size_t mb : sizes) {
        SizeResult r;
        r.shape = shape;
        r.mb = mb;
        std::string doc = make_document(shape, mb * 1000000);
        r.bytes = doc.size();
        const int n = mb >= 100 ? 1 : runs;

        bool ok_x = true, ok_q = true, ok_l = true, ok_e = true;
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
        r.xerces_setup = best_of(n, [&] { run_xerces_setup(doc, false); });
        r.xerces_pieces = best_of(n, [&] { run_xerces_setup(doc, true); });
        OursResult best_ours;
        r.ours = best_of(n, [&] {
            ours = run_ours(doc);
            double total = ours.first + ours.deliver + ours.cleanup;
            if (best_ours.events == 0 ||
                total < best_ours.first + best_ours.deliver + best_ours.cleanup)
                best_ours = ours;
        });
        ours = best_ours;
        r.first = ours.first;
        if (mb >= 100)
            r.ours_cold = r.ours;
        if (mb < 100)
            run_queue(doc);
        r.queue = best_of(n, [&] { ok_q = run_queue(doc); });
        {
            std::vector<size_t> shapes = event_shapes(doc);
            if (mb < 100)
                run_floor(shapes);
            r.floor = best_of(n, [&] { run_floor(shapes); });
        }
        if (mb < 100)
            run_memory(doc);
        r.memory = best_of(n, [&] { run_memory(doc); });
        r.libxml2 = best_of(n, [&] { ok_l = run_libxml2(doc); });
        r.expat = best_of(n, [&] { ok_e = run_expat(doc); });
        r.events = ours.events;
        r.ok = ok_x && ours.ok && ok_q && ok_l && ok_e;
        if (!r.ok) {
            std::fprintf(stderr, "warning: %s %zu MB: a parser failed (xerces %d ours %d queue %d"
                                 " libxml2 %d expat %d)\n",
                         shape.c_str(), mb, ok_x, ours.ok, ok_q, ok_l, ok_e);
            all_ok = false;
        }
        r.xerces_heap = peak_heap_of([&] { run_xerces(doc); });
        r.xerces_calls = g_calls;
        r.ours_heap = peak_heap_of([&] { run_ours(doc); });
        r.ours_calls = g_calls;
        r.queue_heap = peak_heap_of([&] { run_queue(doc); });
        r.libxml2_heap = peak_heap_of([&] { run_libxml2(doc); });
        r.expat_heap = peak_heap_of([&] { run_expat(doc); });

        // The phase split (see the head of this file), in shares of ours
        // and in seconds of its timed run.
        const PhaseSplit ph = sample_phases([&] { run_ours(doc); });
        char phases[200];
        std::snprintf(phases, sizeof phases,
                      "conversion %.0f%% (%.3f s), Xerces scan %.0f%% (%.3f s), callbacks %.0f%% "
                      "(%.3f s), delivery %.0f%% (%.3f s)",
                      100 * ph.conversion, ph.conversion * r.ours, 100 * ph.scan,
                      ph.scan * r.ours, 100 * ph.callbacks, ph.callbacks * r.ours,
                      100 * ph.delivery, ph.delivery * r.ours);

        const double mbytes = static_cast<double>(r.bytes) / 1e6;
        auto heap = [](long long b) { return static_cast<double>(b) / 1e6; };
        char label[32];
        std::snprintf(label, sizeof label, "%s %zuM", shape.c_str(), mb);
        std::printf("%-7s %-8s %10.4f %9.1f %8s %12s %9.1f\n", label, "xerces", r.xerces,
                    mbytes / r.xerces, "", "", heap(r.xerces_heap));
        std::printf("%-7s %-8s %10.4f %9.1f %8.2f %12s %9s  (Xerces with the library's set-up,"
                    " empty handler)\n",
                    "", "xrc-set", r.xerces_setup, mbytes / r.xerces_setup,
                    r.xerces_setup / r.xerces, "", "");
        std::printf("%-7s %-8s %10.4f %9.1f %8.2f %12s %9s  (the same, parseFirst / parseNext)\n",
                    "", "xrc-step", r.xerces_pieces, mbytes / r.xerces_pieces,
                    r.xerces_pieces / r.xerces, "", "");
        std::printf("%-7s %-8s %10.4f %9.1f %8.2f %12.0f %9.1f  %s\n", "", "ours", r.ours,
                    mbytes / r.ours, r.ours / r.xerces, static_cast<double>(r.events) / r.ours,
                    heap(r.ours_heap), phases);
        std::printf("%-7s %-8s %10.4f %9.1f %8.2f %12s %9.1f\n", "", "queue", r.queue,
                    mbytes / r.queue, r.queue / r.xerces, "", heap(r.queue_heap));
        std::printf("%-7s %-8s %10.4f %9s %8.2f %12s %9s  (one block per event, no copy: the "
                    "record design's mallocs and frees alone)\n",
                    "", "floor", r.floor, "", r.floor / r.xerces, "", "");
        std::printf("%-7s %-8s %10.4f %9s %8.2f %12s %9s  (the document's copy and its UTF-16 "
                    "form in new memory, then freed: no parsing)\n",
                    "", "memory", r.memory, "", r.memory / r.xerces, "", "");
        std::printf("%-7s %-8s %10.4f %9.1f %8s %12s %9.1f\n", "", "libxml2", r.libxml2,
                    mbytes / r.libxml2, "", "", heap(r.libxml2_heap));
        std::printf("%-7s %-8s %10.4f %9.1f %8s %12s %9.1f\n", "", "expat", r.expat,
                    mbytes / r.expat, "", "", heap(r.expat_heap));
        std::printf("%-7s %zu bytes, %zu events; ours: first call %.4f s, delivery calls %.4f s,"
                    " cleanup %.4f s; peak heap %.2f x the document; %.2f allocations per event"
                    " (xerces %.3f)\n",
                    "", r.bytes, r.events, ours.first, ours.deliver, ours.cleanup,
                    static_cast<double>(r.ours_heap) / static_cast<double>(r.bytes),
                    r.events ? static_cast<double>(r.ours_calls) / r.events : 0.0,
                    r.events ? static_cast<double>(r.xerces_calls) / r.events : 0.0);
        std::fflush(stdout);
        results.push_back(r);
    }

    // One line per shape and size: each parser's time as a multiple of
    // Xerces SAX2 with an empty handler on the same bytes.
    std::printf("\n%-6s %6s %9s %9s %9s %9s %11s\n", "shape", "MB", "events", "ours/xrc",
                "libxml2/x", "expat/x", "ours heap/x");
    for (const auto &r : results)
        std::printf("%-6s %6zu %9zu %9.2f %9.2f %9.2f %11.2f\n", r.shape.c_str(), r.mb, r.events,
                    r.ours / r.xerces, r.libxml2 / r.xerces, r.expat / r.xerces,
                    static_cast<double>(r.ours_heap) / static_cast<double>(r.bytes));
    std::printf("goal: ours/xrc <= 1.5 on every shape and size\n");
    for (const std::string &shape : shapes) {
        const SizeResult *r10 = nullptr, *r100 = nullptr;
        for (const auto &r : results) {
            if (r.shape == shape && r.mb == 10)
                r10 = &r;
            if (r.shape == shape && r.mb == 100)
                r100 = &r;
        }
        if (r10 == nullptr || r100 == nullptr)
            continue;
        double size_ratio = static_cast<double>(r100->bytes) / static_cast<double>(r10->bytes);
        std::printf("%s: ours time 100 MB / 10 MB: %.2f (size ratio %.2f; goal <= 11); both cold"
                    " %.2f (%.4f s / %.4f s)\n",
                    shape.c_str(), r100->ours / r10->ours, size_ratio,
                    r100->ours_cold / r10->ours_cold, r100->ours_cold, r10->ours_cold);
    }
    std::printf("memory: peak growth of heap bytes in use during one parse, counted on the "
                "malloc family (malloc_usable_size); process max RSS %.1f MB\n",
                static_cast<double>(max_rss_kb()) / 1024.0);
    return all_ok ? 0 : 1;
}
