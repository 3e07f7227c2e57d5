// xmlio-dump: reads a document through the file handler into the record
// described by a copybook (annotated as for cobxml-describe) and prints each
// record item with its occurrence counter and value.
//
//   xmlio-dump [--free | --fixed] COPYBOOK DOCUMENT
//
// DOCUMENT is a file name or an http:// / https:// URL. One line per item,
// indented by nesting: the data name, the XML name (<element>, @attribute,
// or the item's kind), "count N" (its counter; "of M" for tables), and for
// elementary items "= 'value'" (trailing spaces left out). A table shows each occurrence it holds as
// "(k)" with the items of that occurrence below. Exit status 0 when the
// document was read, 1 when the copybook cannot be described or the file
// handler reports an error (its status is printed; for a document that is
// not well formed with the parser's line, column and message), 2 on a usage
// or input/output error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cobxml.h"
#include "copybook/describe.h"
#include "platform/datamap.h"

using namespace xd_copybook;

namespace {

const char kProgram[] = "xmlio-dump";

// One record description laid out in memory for the file handler.
struct Laid {
    unsigned char *block = nullptr;
    int32_t *counters = nullptr;
    unsigned char *data = nullptr;
    std::map<int, xd_item *> items; // entry index -> its descriptor
};

struct Dumper {
    const std::vector<Entry> &v;
    xd_record *rec;
    const Laid &laid;
    int32_t dm;

    std::string value(xd_item *it) const {
        unsigned char *addr = static_cast<unsigned char *>(qZt_xe_xml_itm_addr_get(rec, it, 1));
        if (addr == nullptr)
            return "(no address)";
        xd_dm_item d;
        if (xd_dm_item_from(it, &d) != 0)
            return "(out of memory)";
        std::vector<char> buf(static_cast<size_t>(it->size) * 16 + 16, 0);
        int32_t count = static_cast<int32_t>(buf.size());
        int32_t rc = DMGetCblData(dm, &d, addr, 64, buf.data(), &count);
        std::free(d.picture);
        if (rc == 0) {
            std::string t(buf.data());
            t.erase(t.find_last_not_of(' ') + 1);
            return "'" + t + "'";
        }
        std::string hex = "X'";
        static const char digits[] = "0123456789ABCDEF";
        for (int32_t i = 0; i < it->size; ++i) {
            hex += digits[addr[i] >> 4];
            hex += digits[addr[i] & 15];
        }
        return "(not convertible) " + hex + "'";
    }

    std::string label(const Entry &e) const {
        std::string s = e.name.empty() ? "FILLER" : e.name;
        if (e.text)
            s += " text";
        else if (e.pi)
            s += " pi";
        else if (e.name_holder)
            s += " name-holder";
        else if (e.ns_holder)
            s += " ns-holder";
        else if (e.any_name)
            s += " <*>";
        else if (e.attribute)
            s += " @" + e.xml_name;
        else
            s += " <" + e.xml_name + ">";
        return s;
    }

    // Recursion over the item tree (at most 49 levels).
    void item(int k, int indent) const {
        const Entry &e = v[static_cast<size_t>(k)];
        xd_item *it = laid.items.at(k);
        std::string pad(static_cast<size_t>(indent), ' ');
        it->cur_occurrence = 1;
        int32_t count = qZt_xe_xml_itm_count_get(rec, it);
        bool elementary = it->first_child == nullptr;
        if (it->occurs == 0) {
            std::printf("%s%s count %d", pad.c_str(), label(e).c_str(), static_cast<int>(count));
            if (elementary)
                std::printf(" = %s", value(it).c_str());
            std::printf("\n");
            children(e, indent + 2);
            return;
        }
        std::printf("%s%s count %d of %d\n", pad.c_str(), label(e).c_str(), static_cast<int>(count),
                    static_cast<int>(it->occurs));
        int32_t shown = count < 0 || count > it->occurs ? it->occurs : count;
        for (int32_t o = 1; o <= shown; ++o) {
            it->cur_occurrence = o;
            std::printf("%s  (%d)", pad.c_str(), static_cast<int>(o));
            if (elementary)
                std::printf(" = %s", value(it).c_str());
            std::printf("\n");
            children(e, indent + 4);
        }
    }

    void children(const Entry &e, int indent) const {
        for (int c : e.children)
            if (v[static_cast<size_t>(c)].mapped)
                item(c, indent);
    }
};

const char kUsage[] = "usage: %s [--free | --fixed] [--record NAME] [-I DIR]... COPYBOOK DOCUMENT\n";

// Where and why the document is not well formed: the handler keeps no error
// record after a failed read, so the text is parsed again (the text the
// handler kept, or the local file) for the parser's line, column and
// message. " (line L, column C: message)", or "" when the parse succeeds.
std::string parse_error(const xd_file_info &f, const std::string &document) {
    std::string text;
    if (f.doc_text != nullptr && (f.flags & XD_FILE_LOCAL) == 0) {
        text.assign(f.doc_text, static_cast<size_t>(f.doc_text_len));
    } else {
        std::ifstream in(document, std::ios::binary);
        if (!in)
            return std::string();
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    xd_parse_error *error = static_cast<xd_parse_error *>(std::calloc(1, sizeof(xd_parse_error)));
    if (error == nullptr)
        return std::string();
    xd_node *tree = nullptr;
    int32_t rc = qZt_xe_xml_dom_parse(nullptr, text.c_str(), static_cast<int32_t>(text.size()) + 1, &tree, &error,
                                      XD_PARSE_TREE);
    std::string out;
    if (rc != 0 && error != nullptr && (error->line != 0 || error->message != nullptr))
        out = " (line " + std::to_string(error->line) + ", column " + std::to_string(error->column) + ": " +
              (error->message != nullptr ? error->message : "not well formed") + ")";
    if (tree != nullptr)
        qZt_xe_xml_dom_free_node(tree, 1);
    if (error != nullptr)
        std::free(error->message);
    std::free(error);
    return out;
}

int run(int argc, char **argv) {
    SourceOptions src;
    std::string record;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--free")
            src.free_format = true;
        else if (a == "--fixed")
            src.free_format = false;
        else if ((a == "--record" || a == "-I") && i + 1 < argc)
            (a == "-I" ? src.include_dirs.emplace_back() : record) = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf(kUsage, kProgram);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-")
            args.assign(3, "");
        else
            args.push_back(a);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, kUsage, kProgram);
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, args[0].c_str());
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    if (in.bad()) {
        // Opened but not readable (a directory, a failing device).
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, args[0].c_str());
        return 2;
    }
    Parsed p;
    std::vector<Record> recs;
    std::vector<std::string> files;
    try {
        p = parse_entries(read_text(lines, args[0], src, files), record);
        recs = build_records(p, static_cast<int>(sizeof(void *)));
    } catch (const Refusal &r) {
        const std::string &f =
            static_cast<size_t>(r.at.file) < files.size() ? files[static_cast<size_t>(r.at.file)] : args[0];
        std::fprintf(stderr, "%s:%d: %s\n", f.c_str(), r.at.line, r.reason.c_str());
        return 1;
    }
    const std::vector<Entry> &v = p.entries;

    std::vector<Laid> laid(recs.size());
    std::vector<xd_record> links(recs.size());
    int result = 0;
    for (size_t r = 0; r < recs.size(); ++r) {
        std::vector<unsigned char> bytes;
        descriptors(v, recs[r], Target{static_cast<int>(sizeof(void *))}, bytes);
        void *block = nullptr;
        if (posix_memalign(&block, 16, bytes.size()) != 0) {
            std::fprintf(stderr, "%s: out of memory\n", kProgram);
            result = 2;
            break;
        }
        laid[r].block = static_cast<unsigned char *>(block);
        std::memcpy(block, bytes.data(), bytes.size());
        const Entry &top = v[static_cast<size_t>(recs[r].top)];
        laid[r].counters = static_cast<int32_t *>(std::calloc(static_cast<size_t>(top.span) + 1, sizeof(int32_t)));
        laid[r].data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(recs[r].data_size)));
        if (laid[r].counters == nullptr || laid[r].data == nullptr) {
            std::fprintf(stderr, "%s: out of memory\n", kProgram);
            result = 2;
            break;
        }
        std::memset(laid[r].data, ' ', static_cast<size_t>(recs[r].data_size));
        std::memset(&links[r], 0, sizeof links[r]);
        links[r].top_item = reinterpret_cast<xd_item *>(laid[r].block);
        links[r].counters = laid[r].counters;
        links[r].data = laid[r].data;
        links[r].item_count = static_cast<int32_t>(recs[r].items.size());
    }
    if (result == 0) {
        xd_file_info f;
        std::memset(&f, 0, sizeof f);
        f.records = links.data();
        f.record_count = static_cast<int32_t>(links.size());
        f.file_name = args[1].c_str();
        f.file_name_len = static_cast<int32_t>(args[1].size());
        f.open_mode = XD_MODE_INPUT;
        f.opcode = XD_OP_OPEN;
        CBL_XMLIO_INTERFACE(&f, nullptr);
        if (f.status != XD_STATUS_OK) {
            std::printf("open: %d\n", static_cast<int>(f.status));
            result = 1;
        } else {
            // Linked by the open: every descriptor now knows its successor.
            for (size_t r = 0; r < recs.size(); ++r) {
                xd_item *it = links[r].top_item;
                for (int k : recs[r].items) {
                    laid[r].items[k] = it;
                    it = it->next_in_block;
                }
            }
            f.opcode = XD_OP_READ_DOCUMENT;
            CBL_XMLIO_INTERFACE(&f, nullptr);
            int32_t st = f.status;
            if (st <= 0 || st > f.record_count) {
                std::printf("read: %d%s\n", static_cast<int>(st),
                            st == XD_STATUS_PARSE_ERROR ? parse_error(f, args[1]).c_str() : "");
                result = 1;
            } else {
                size_t r = static_cast<size_t>(st) - 1;
                std::printf("read: record %d %s\n", static_cast<int>(st),
                            v[static_cast<size_t>(recs[r].top)].name.c_str());
                int32_t dm = DMInit(XD_DM_MODE_PARSE, 0, 0, 0, 0);
                Dumper d{v, &links[r], laid[r], dm};
                d.item(recs[r].top, 0);
                DMTerm(dm);
            }
            f.opcode = XD_OP_CLOSE;
            CBL_XMLIO_INTERFACE(&f, nullptr);
        }
    }
    for (Laid &l : laid) {
        std::free(l.block);
        std::free(l.counters);
        std::free(l.data);
    }
    return result;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 2;
    }
}
