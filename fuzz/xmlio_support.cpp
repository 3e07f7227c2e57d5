// Shared part of the file-handler fuzz targets (see xmlio_support.h).
#include "xmlio_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

// Drives the file handler over one fixed test record held in memory and aborts the process when a
// result breaks a rule. rich_items describes the record; File joins it to a control block and one
// storage buffer that serves as input text or output area, and each operation goes through
// File::call, which leaves its outcome in info.status. Snapshot carries record bytes and counters
// from one File to another, so check_round_trip can alternate read_into and write_from. A Xerces
// parser judges whether written text is well formed. A File has to be opened before it reads or
// writes, and written() has to follow the write directly.
XERCES_CPP_NAMESPACE_USE

namespace xmlio_fuzz {

namespace {

using xd_test::ItemDesc;

// Usage and category codes of the compiled descriptors.
constexpr uint8_t kAlnum = 2, kNumeric = 1, kNationalCat = 6;
// Category and usage are separate code sets that share numbers: 2 is the alphanumeric category but
// the national usage, and 6 is the national category but the packed usage. Swapping the two fields
// still compiles.
constexpr uint8_t kDisplay = 1, kNationalUsage = 2, kBinary = 4, kPacked = 6;

ItemDesc alnum(uint8_t depth, const char *name, int32_t size, uint32_t flags = 0) {
    ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.size = size;
    d.item_flags = flags;
    d.category = kAlnum;
    d.usage = kDisplay;
    return d;
}

// The size in bytes is not derived from digits and usage, so the caller must keep them in step: 5
// display digits take 5 bytes, 5 packed digits and a sign nibble take 3, and 4 binary digits take
// 2. Scale counts the digits after the decimal point, so 5 digits with scale 2 reach 999.99.
ItemDesc number(uint8_t depth, const char *name, int32_t size, uint8_t usage, uint8_t digits,
                uint8_t scale, uint32_t flags) {
    ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.size = size;
    d.item_flags = flags;
    d.digits = digits;
    d.scale = scale;
    d.category = kNumeric;
    d.usage = usage;
    return d;
}

// An occurs of 0 marks an item that is no table; counter_limits counts it as one occurrence.
ItemDesc group(uint8_t depth, const char *name, int32_t occurs = 0) {
    ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.occurs = occurs;
    return d;
}

// An item that matches any name: its holders supply name and namespace.
ItemDesc any_name(uint8_t depth, int32_t occurs, uint32_t flags) {
    ItemDesc d;
    d.depth = depth;
    d.occurs = occurs;
    d.item_flags = flags | XD_ITEM_NO_NAME | XD_ITEM_NO_NS;
    // These lengths equal the sizes of the name and namespace holders that follow each any-name
    // item in rich_items (6 and 8), so change both places together.
    d.name_len = 6;
    d.ns_len = 8;
    return d;
}

// transcode allocates the returned buffer, so the text is copied into the string before release
// frees it.
std::string report_text(const XMLCh *message) {
    char *m = XMLString::transcode(message);
    std::string s = m != nullptr ? m : "(no message)";
    XMLString::release(&m);
    return s;
}

// Keeps the first error of a parse.
class FirstError : public DefaultHandler {
public:
    void error(const SAXParseException &e) override { keep(e); }
    void fatalError(const SAXParseException &e) override { keep(e); }
    void warning(const SAXParseException &) override {}
    bool seen = false;
    std::string what;

private:
    // Records the error and returns instead of throwing, so the parser decides whether to go on;
    // later errors are dropped because they may only follow from the first.
    void keep(const SAXParseException &e) {
        if (seen)
            return;
        seen = true;
        what = "line " + std::to_string(e.getLineNumber()) + " column " +
               std::to_string(e.getColumnNumber()) + ": " + report_text(e.getMessage());
    }
};

} // namespace

// The list is in document order, with depth giving the nesting: the items of depth 3 after "row"
// belong to it, and those of depth 4 after "c" belong to that inner table.
std::vector<ItemDesc> rich_items() {
    const uint32_t kAttr = XD_ITEM_ATTRIBUTE;
    std::vector<ItemDesc> v = {
        group(1, "r"),
        alnum(2, "id", 4, kAttr),
        number(2, "n", 3, kDisplay, 3, 0, kAttr),
        any_name(2, 2, kAttr),
        alnum(3, "", 6, XD_ITEM_NAME_HOLDER),
        alnum(3, "", 8, XD_ITEM_NS_HOLDER),
        alnum(3, "", 4),
        alnum(2, "t", 8),
        alnum(2, "u", 8),
        group(2, "row", 3),
        alnum(3, "k", 2, kAttr),
        number(3, "q", 4, kDisplay, 4, 0, 0),
        number(3, "s", 5, kDisplay, 5, 2, XD_ITEM_SIGNED),
        number(3, "p", 3, kPacked, 5, 0, XD_ITEM_SIGNED),
        number(3, "b", 2, kBinary, 4, 0, 0),
        group(3, "c", 2),
        alnum(4, "a", 2, kAttr),
        alnum(4, "v", 3),
        alnum(3, "", 5),
        group(2, "g"),
        any_name(3, 2, 0),
        alnum(4, "", 6, XD_ITEM_NAME_HOLDER),
        alnum(4, "", 8, XD_ITEM_NS_HOLDER),
        alnum(4, "x", 3, kAttr),
        alnum(4, "", 4),
        group(2, "m"),
        alnum(3, "", 4),
        alnum(3, "", 10, XD_ITEM_PI),
        alnum(3, "", 4),
        alnum(2, "w", 3),
        alnum(2, "", 12, XD_ITEM_PI),
    };
    // The item constants are positions in this list, so adding, removing or moving an entry means
    // renumbering them; otherwise these lines would alter the wrong item.
    v[kNational].category = kNationalCat;
    v[kNational].usage = kNationalUsage;
    v[kNsElem].ns = "urn:f";
    return v;
}

std::string rich_schema_path() { return XD_FUZZ_DIR "/xmlio-rich.xsd"; }

// info is initialised from block, so block has to stay declared ahead of it in the class.
File::File() : block(rich_items()), info(block.file_info()) { info.record_no = 1; }

// Closes only what is still open. The members outlive this body, so storage is still valid while
// the handler closes.
File::~File() {
    if (open)
        call(XD_OP_CLOSE);
}

int32_t File::open_input(const std::string &text, uint32_t flags) {
    storage = text;
    // The control block holds a bare pointer into storage, with the document itself in place of a
    // file name; changing storage while the file is open would leave that pointer stale.
    info.file_name = storage.data();
    info.file_name_len = static_cast<int32_t>(storage.size());
    info.open_mode = XD_MODE_INPUT;
    // Of the flags from before, only the linked bit is kept, so options of an earlier open do not
    // leak into this one.
    info.flags = (info.flags & XD_FILE_LINKED) | flags | XD_FILE_MEMORY;
    int32_t st = call(XD_OP_OPEN);
    open = st == 0;
    return st;
}

int32_t File::open_output(uint32_t flags) {
    // The whole buffer is allotted up front, and its full size is passed as the room the handler
    // may fill.
    storage.assign(kStorageBytes, ' ');
    info.file_name = storage.data();
    info.file_name_len = static_cast<int32_t>(storage.size());
    info.open_mode = XD_MODE_OUTPUT;
    info.flags = (info.flags & XD_FILE_LINKED) | flags | XD_FILE_MEMORY;
    int32_t st = call(XD_OP_OPEN);
    open = st == 0;
    return st;
}

int32_t File::call(int opcode, void *value) {
    info.opcode = static_cast<uint8_t>(opcode);
    CBL_XMLIO_INTERFACE(&info, value);
    // The file counts as closed whatever status the close gives, so the destructor does not close
    // it a second time.
    if (opcode == XD_OP_CLOSE)
        open = false;
    return info.status;
}

void File::schema(const std::string &text) {
    // The copy is kept in the File because info stores only a pointer and a length.
    schema_text = text;
    info.schema_text = schema_text.data();
    info.schema_text_len = static_cast<int32_t>(schema_text.size());
}

// Takes the status of the last call as the text length, so another call in between would spoil it.
// A status of 120 gives the first 120 bytes, zero or less gives an empty string, and a length
// beyond the buffer is cut to the buffer.
std::string File::written() const {
    if (info.status <= 0)
        return "";
    return storage.substr(0, std::min(storage.size(), static_cast<size_t>(info.status)));
}

Snapshot File::snapshot() const {
    Snapshot s;
    s.data.assign(reinterpret_cast<const char *>(block.data()), block.data_size());
    s.counters.assign(block.counters(), block.counters() + block.counter_count());
    return s;
}

void File::restore(const Snapshot &s) {
    // Sizes are capped at the smaller side, so a snapshot of another size cannot overrun the
    // block; bytes it does not cover keep their values.
    std::memcpy(block.data(), s.data.data(), std::min(s.data.size(), block.data_size()));
    std::memcpy(block.counters(), s.counters.data(),
                std::min(s.counters.size(), block.counter_count()) * sizeof(int32_t));
}

// Walks the item tree once per occurrence, because a nested item has a separate counter in each
// occurrence of the tables around it.
std::vector<int32_t> counter_limits(const xd_test::Block &b) {
    std::vector<int32_t> limit(b.counter_count(), 1);
    struct Step {
        const xd_item *item;
        size_t slot; // the counter of this occurrence context
    };
    std::vector<Step> stack{{b.item(0), 0}};
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        const xd_item *d = s.item;
        int32_t n = std::max(d->occurs, 1);
        if (s.slot < limit.size())
            limit[s.slot] = n;
        // Each occurrence of the parent takes span counters after its own. With a parent at
        // counter 10, a span of 4 and a child two slots after it, occurrence k = 2 puts the child
        // at 10 + 1 + 8 + 1 = 20.
        for (int32_t k = 0; k < n; ++k)
            for (const xd_item *c = d->first_child; c != nullptr; c = c->next_sibling)
                stack.push_back({c, s.slot + 1 + static_cast<size_t>(k) * d->span +
                                        static_cast<size_t>(c->slot - d->slot - 1)});
    }
    return limit;
}

void check_counters(const char *where, const File &f) {
    // Computed once from a block of its own, which fits every File since each is built from the
    // same rich_items.
    static const std::vector<int32_t> limits = [] {
        xd_test::Block b(rich_items());
        b.link();
        return counter_limits(b);
    }();
    const int32_t *c = f.block.counters();
    for (size_t i = 0; i < f.block.counter_count(); ++i)
        if (c[i] < -1 || c[i] > limits[i])
            fail(where, "counter " + std::to_string(i) + " is " + std::to_string(c[i]) +
                            ", beyond -1.." + std::to_string(limits[i]));
}

void check_tree(const char *where, const File &f) {
    const xd_document *d = f.info.doc;
    if (d == nullptr)
        return;
    const xd_node *doc = d->doc_node;
    if (doc == nullptr || doc->kind != XD_DOCUMENT)
        fail(where, "the document holds no document node");
    // A document without a current node passes; otherwise the walk has to meet that node.
    bool current_seen = d->current == nullptr;
    std::vector<const xd_node *> stack{doc};
    while (!stack.empty()) {
        const xd_node *n = stack.back();
        stack.pop_back();
        if (n == d->current)
            current_seen = true;
        for (int list = 0; list < 2; ++list) {
            const xd_node *first = list == 0 ? n->first_child : n->first_attr;
            const xd_node *last = list == 0 ? n->last_child : n->last_attr;
            const xd_node *prev = nullptr;
            for (const xd_node *c = first; c != nullptr; c = c->next) {
                // Requiring the right parent and previous link also keeps the walk finite: a list
                // that loops back reaches a node whose prev does not match, and fail ends the run.
                if (c->parent != n || c->prev != prev || c->owner_doc != doc ||
                    (c->kind == XD_ATTRIBUTE) != (list == 1) || c->kind == XD_DOCUMENT)
                    fail(where, "a node is linked wrongly under a node of kind " +
                                    std::to_string(n->kind));
                prev = c;
                stack.push_back(c);
            }
            // For an empty list prev is still null, so the last link must be null too.
            if (last != prev)
                fail(where, "a list's last link is not its last node");
        }
    }
    if (!current_seen)
        fail(where, "the current node is not in the tree");
}

bool well_formed(const std::string &text, std::string *why) {
    static bool initialised = [] {
        XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)initialised;
    // A reader of its own for each check: one kept between checks holds
    // memory from one input to the next, which makes libFuzzer look for
    // leaks after every input.
    SAX2XMLReader *reader = [] {
        SAX2XMLReader *r = XMLReaderFactory::createXMLReader();
        // Namespace rules are checked, but validation, schemas and external DTDs are off, so the
        // verdict depends on the text alone.
        r->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
        r->setFeature(XMLUni::fgSAX2CoreValidation, false);
        r->setFeature(XMLUni::fgXercesSchema, false);
        r->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
        return r;
    }();
    FirstError errors;
    reader->setContentHandler(&errors);
    reader->setErrorHandler(&errors);
    try {
        // The final false leaves the buffer with the caller, so the parser does not free the
        // string's bytes.
        MemBufInputSource input(reinterpret_cast<const XMLByte *>(text.data()), text.size(),
                                "written", false);
        reader->parse(input);
    } catch (...) {
        // An exception counts as a failure even when no handler call came first; an error already
        // recorded is kept, as it says more.
        if (!errors.seen) {
            errors.seen = true;
            errors.what = "the parser threw";
        }
    }
    delete reader;
    if (errors.seen && why != nullptr)
        *why = errors.what;
    return !errors.seen;
}

int32_t read_into(const std::string &text, const Setting &s, Snapshot *out) {
    File f;
    // Only the decimal comma matters for reading back; the line-break option concerns writing and
    // is masked out.
    int32_t st = f.open_input(text, s.file_flags & XD_FILE_DECIMAL_COMMA);
    if (st != 0)
        fail("read_into", "open gives " + std::to_string(st));
    // The status is returned unjudged and the snapshot is taken whatever it is, so callers must
    // test for 1 before using the record.
    st = f.call(XD_OP_READ_DOCUMENT);
    check_counters("read_into", f);
    *out = f.snapshot();
    return st;
}

int32_t write_from(const Snapshot &rec, const Setting &s, std::string *text) {
    File f;
    f.schema("r");
    int32_t st = f.open_output(s.file_flags & (XD_FILE_DECIMAL_COMMA | XD_FILE_NO_LINE_BREAKS));
    if (st != 0)
        fail("write_from", "open gives " + std::to_string(st));
    f.restore(rec);
    st = f.call(XD_OP_WRITE_DOCUMENT);
    *text = f.written();
    return st;
}

// Follows text to r1 to t2 to r2, and on to t3 and r3 if needed. The first pass may change the
// record, so r1 and r2 may differ, but from r2 on it has to stay the same.
void check_round_trip(const char *where, const std::string &text, const Setting &s) {
    // XD_FUZZ_SHOW=1 prints the text checked (for looking at one input).
    static const bool show = std::getenv("XD_FUZZ_SHOW") != nullptr;
    if (show)
        std::fprintf(stderr, "%s:\n%s\n", where, shown(text).c_str());
    std::string why;
    if (!well_formed(text, &why))
        fail(where, "written text is not well formed (" + why + "):\n" + shown(text));
    Snapshot r1, r2, r3;
    int32_t st = read_into(text, s, &r1);
    if (st != 1)
        fail(where, "written text reads with status " + std::to_string(st) + ":\n" + shown(text));
    std::string t2, t3;
    st = write_from(r1, s, &t2);
    if (static_cast<size_t>(st) > kStorageBytes)
        return;
    if (st <= 0)
        fail(where, "the record read back writes with status " + std::to_string(st) + ":\n" +
                        shown(text));
    if (!well_formed(t2, &why))
        fail(where, "second text is not well formed (" + why + "):\n" + shown(t2));
    if ((st = read_into(t2, s, &r2)) != 1)
        fail(where, "second text reads with status " + std::to_string(st) + ":\n" + shown(t2));
    // The same record writes the same text: a record that came back
    // unchanged is settled.
    if (r2 == r1)
        return;
    if ((st = write_from(r2, s, &t3)) <= 0)
        fail(where, "second record writes with status " + std::to_string(st) + ":\n" + shown(t2));
    // Text longer than the buffer was cut by written(), so it cannot be read back and the check
    // ends here.
    if (static_cast<size_t>(st) > kStorageBytes)
        return;
    if (!well_formed(t3, &why))
        fail(where, "third text is not well formed (" + why + "):\n" + shown(t3));
    if ((st = read_into(t3, s, &r3)) != 1)
        fail(where, "third text reads with status " + std::to_string(st) + ":\n" + shown(t3));
    if (r3 != r2) {
        std::string what = "the second and third records differ:\n" + shown(r2.data) + "\n" +
                           shown(r3.data) + "\ncounters:";
        // Both snapshots come from the same item list, so one index serves both counter lists;
        // each difference shows as [index] second/third.
        for (size_t i = 0; i < r2.counters.size(); ++i)
            if (r2.counters[i] != r3.counters[i])
                what += " [" + std::to_string(i) + "] " + std::to_string(r2.counters[i]) + "/" +
                        std::to_string(r3.counters[i]);
        fail(where, what + "\nfirst text:\n" + shown(text) + "\nsecond text:\n" + shown(t2) +
                        "\nthird text:\n" + shown(t3));
    }
}

// Never returns, which callers rely on: check_tree, for one, goes on to use the document node
// right after testing it for null.
void fail(const char *where, const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", where, what.c_str());
    std::abort();
}

std::string shown(const std::string &bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned keeps both hex digit indexes within 0 to 15: byte 0xE9 gives
    // 14 and 9, shown as \xE9. Newlines stay as they are so that documents remain readable.
    for (unsigned char c : bytes) {
        if ((c < 0x20 && c != '\n') || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace xmlio_fuzz
