// Shared part of the file-handler fuzz targets: the rich record they read
// into and write from (attributes, any-name attributes and elements with
// their holders, nested tables, text items, processing instructions,
// national and numeric items, a namespaced element), an XML-enabled file
// over it that lives in the program's storage, the checks a run makes, and
// the round trip whose second and third rounds must agree.
//
// A failed check prints what failed and aborts, which ends the fuzz run
// like a sanitizer report does.
#ifndef XD_FUZZ_XMLIO_SUPPORT_H
#define XD_FUZZ_XMLIO_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cobxml.h"
#include "support/descriptors.h"

namespace xmlio_fuzz {

// Descriptor indexes of the rich record (see rich_items()).
enum RichItem : size_t {
    kRec = 0,
    kId = 1,       // @id
    kNum = 2,      // @n, unsigned display numeric
    kAnyAttr = 3,  // any-name attribute, occurs 2, with name and namespace holders
    kTitle = 7,    // <t>
    kNational = 8, // <u>, national
    kRow = 9,      // <row>, occurs 3
    kKey = 10,     // row/@k
    kCell = 15,    // row/<c>, occurs 2
    kCellAttr = 16,
    kCellValue = 17,
    kRowText = 18, // text of <row>
    kAnyGroup = 19, // <g>
    kAnyElem = 20, // any-name element under <g>, occurs 2, with holders
    kMixed = 25,   // <m>: text, processing instruction, text
    kNsElem = 29,  // <w xmlns="urn:f">
    kRecPi = 30,   // processing instruction of <r>
    kItemCount = 31
};

std::vector<xd_test::ItemDesc> rich_items();

// The XML schema of the rich record, for validating input.
std::string rich_schema_path();

// The record area and the counters of the rich record.
struct Snapshot {
    std::string data;
    std::vector<int32_t> counters;
    bool operator==(const Snapshot &o) const { return data == o.data && counters == o.counters; }
    bool operator!=(const Snapshot &o) const { return !(*this == o); }
};

// Size of the program's storage item that output goes to. A text that
// does not fit is cut there; the checks pass such a text over.
constexpr size_t kStorageBytes = 1u << 16;

// One XML-enabled file over the rich record, in the program's storage.
class File {
public:
    File();
    ~File(); // closes the file when it is open
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens the storage item: for input holding text, for output a space
    // filled item of kStorageBytes. Returns the status.
    int32_t open_input(const std::string &text, uint32_t flags);
    int32_t open_output(uint32_t flags);
    int32_t call(int opcode, void *value = nullptr);
    void schema(const std::string &text);

    // The document text the last whole-document write left in storage
    // (status bytes, at most the item's size).
    std::string written() const;
    Snapshot snapshot() const;
    void restore(const Snapshot &s);

    xd_test::Block block;
    xd_file_info info;
    bool open = false;
    std::string storage;
    std::string schema_text;
};

// The greatest value each counter may hold: the occurrences of the item
// that owns the slot (1 for an item that is not a table).
std::vector<int32_t> counter_limits(const xd_test::Block &b);
// Every counter between -1 and its limit.
void check_counters(const char *where, const File &f);

// The held document's tree is sound: every list doubly linked with
// correct ends, every node's parent its holder and its owner the
// document node, attributes only in attribute lists, and the current node
// (when there is one) inside the tree.
void check_tree(const char *where, const File &f);

// True when plain Xerces-C (namespaces on, no validation, nothing
// external) finds the text well formed; *why receives the first error.
bool well_formed(const std::string &text, std::string *why);

// Flags that decide how values convert, carried into every round.
struct Setting {
    uint32_t file_flags = 0; // XD_FILE_DECIMAL_COMMA and XD_FILE_NO_LINE_BREAKS only
};

// Reads text as a memory document into a fresh rich record (filled with
// spaces, counters -1); returns the status and the record.
int32_t read_into(const std::string &text, const Setting &s, Snapshot *out);
// Writes a record as a whole document from a fresh file; returns the
// status and the text.
int32_t write_from(const Snapshot &rec, const Setting &s, std::string *text);

// The text was written by the file handler: it must be well formed and
// read back; writing and reading what was read must give the same record
// a second and a third time (values the items cannot hold settle in the
// first round), and those texts must be well formed too.
void check_round_trip(const char *where, const std::string &text, const Setting &s);

[[noreturn]] void fail(const char *where, const std::string &what);

// Text shown in a report: control bytes and bytes from 0x80 as \xHH.
std::string shown(const std::string &bytes);

} // namespace xmlio_fuzz

#endif
