// Copybook reading shared by cobxml-describe and xmlio-dump: COBOL data
// description entries (fixed or free format, COPY statements, *>XML
// annotations) to record descriptions with GnuCOBOL's data layout, and the
// item-descriptor bytes of each record for a pointer width.
#ifndef XD_TOOLS_COPYBOOK_DESCRIBE_H
#define XD_TOOLS_COPYBOOK_DESCRIBE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xd_copybook {

// A place in the source: index of the file (0 the copybook named on the
// command line, then the COPY members in the order they were read) and the
// 1-based line.
struct Where {
    int file = 0;
    int line = 0;
};

// Raised for a copybook the tool refuses.
struct Refusal {
    Where at;
    std::string reason;
};

[[noreturn]] void refuse(Where at, const std::string &reason);

std::string upper(std::string s);

// ------------------------------------------------------------------
// Source text (source.cpp)
// ------------------------------------------------------------------

struct Token {
    std::string text; // "." for the separator period; a literal without its quotes
    Where at;
    bool literal = false;    // quoted literal
    char quote = '\'';       // its quote character
    std::string prefix;      // X, N, NX or Z before a literal's quote
    bool annotation = false; // *>XML comment: text after "*>XML"
    bool own_line = false;   // annotation on a line of its own
    bool is(const char *word) const; // a word (not a literal) equal to word, any case
    bool period() const { return !literal && !annotation && text == "."; }
};

struct SourceOptions {
    bool free_format = false;
    std::vector<std::string> include_dirs; // searched for COPY members
};

// The program text of a copybook (its lines, read from path) as tokens:
// fixed format read to column 72 with tabs expanded, COPY statements
// replaced by their members (with REPLACING), EXEC ... END-EXEC blocks left
// out. files receives the file names (index 0 is path, then the members in
// the order they were read).
std::vector<Token> read_text(const std::vector<std::string> &lines, const std::string &path,
                             const SourceOptions &opt, std::vector<std::string> &files);

// ------------------------------------------------------------------
// Data description entries (entries.cpp)
// ------------------------------------------------------------------

enum Usage { U_DISPLAY, U_BINARY, U_PACKED, U_COMP5, U_NATIONAL, U_OTHER };
enum SignPos { S_NONE, S_LEADING, S_TRAILING };

struct Entry {
    Where at;
    int level = 0;
    std::string name;           // as written; empty for FILLER
    std::vector<Token> written; // the entry as written, level number to period
    // Level 88 and 66 entries that follow this one, as written.
    std::vector<std::vector<Token>> followers;
    std::string picture;        // as written
    bool has_usage = false;
    Usage usage = U_DISPLAY;
    std::string usage_word;     // for U_OTHER: the usage as written, upper case
    SignPos sign_pos = S_NONE;
    bool sign_separate = false;
    int64_t occurs = 0;
    bool redefines = false;
    bool renames = false;       // a level 66 entry (skipped)
    // The first clause the descriptors cannot represent; refused unless the
    // item is skipped.
    bool has_problem = false;
    Where problem_at;
    std::string problem;
    bool storage_unknown = false; // the problem also hides the item's size
    // Annotations.
    bool attribute = false, text = false, pi = false, name_holder = false, ns_holder = false;
    bool any_name = false, all_occurrences = false, skip = false;
    bool has_xml_name = false, has_ns = false;
    std::string xml_name, ns;
    // Structure and layout (worked out after parsing).
    int parent = -1;
    std::vector<int> children;
    bool skipped = false; // skip on the item or above it, or a FILLER without annotations
    bool mapped = false;
    int depth = 0;
    int64_t offset = 0, size = 0;
    // Descriptor values.
    uint8_t digits = 0, scale = 0, sign = 0, category = 0, dm_usage = 0;
    uint32_t flags = 0;
    std::string edited_picture; // picture text in the descriptor (edited items)
    int64_t name_len = 0, ns_len = 0;
    int64_t span = 0;
    int64_t slot = 0; // index of the item's counter (first occurrences)
};

struct Parsed {
    std::vector<Entry> entries;
};

// Reads the entries. With record_name, the entries are wrapped in an 01 of
// that name (for copybooks COPYed under the program's own 01).
Parsed parse_entries(const std::vector<Token> &toks, const std::string &record_name = std::string());

// Whether w (upper case) is a word GnuCOBOL reserves in every context.
bool is_reserved_word(const std::string &w);

// ------------------------------------------------------------------
// Layout and mapping (layout.cpp)
// ------------------------------------------------------------------

struct Record {
    int top;                // entry index
    std::vector<int> items; // mapped entries in declaration order
    int64_t data_size = 0;
};

// Builds the records for a pointer width (8 or 4; it sizes POINTER items
// that are skipped): structure from level numbers, layout, mapping, spans.
std::vector<Record> build_records(Parsed &p, int ptr);

bool valid_xml_name(const std::string &s);

// ------------------------------------------------------------------
// Descriptor bytes (descriptor.cpp)
// ------------------------------------------------------------------

// Sizes and offsets of the descriptor and the record link for a pointer
// width; checked against include/cobxml.h at compile time.
struct Layout {
    size_t ptr;
    size_t links;      // the linking words at the start of a descriptor
    size_t level, offset, size, occurs, slot, span, item_flags, cur_occurrence, ns_len, name_len, picture_len;
    size_t depth, digits, scale, sign, category, usage;
    size_t fixed;      // descriptor without texts
    size_t record;     // record link block
    size_t record_item_count;
};

const Layout &layout_for(int ptr);

struct Target {
    int ptr; // 8 or 4
    const Layout &layout() const { return layout_for(ptr); }
};

// One descriptor: its bytes and where each part is.
struct Piece {
    size_t zeros;                   // leading link words (all zero)
    size_t fields;                  // bytes of compiled fields after them
    std::vector<std::string> texts; // each padded to its 16-byte area
};

std::vector<Piece> descriptors(const std::vector<Entry> &v, const Record &r, const Target &t,
                               std::vector<unsigned char> &bytes);

} // namespace xd_copybook

#endif
