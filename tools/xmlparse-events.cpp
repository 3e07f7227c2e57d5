// xmlparse-events: runs XML PARSE over a document and prints every event the
// library delivers, one line each: the event name, its code and its text
// between << and >>.
//
//   xmlparse-events [--national] [--ebcdic] [--codeset NAME] [FILE | -]
//
// The document is read from FILE, or from standard input when FILE is "-" or
// missing. Exit status: 0 when the last event is END-OF-DOCUMENT, 1 when it
// is an EXCEPTION (or anything else that ends the queue early), 2 on a usage
// or input/output error, with a one-line message on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "cobxml.h"
#include "platform/runtime.h"
#include "events/event_format.h"

namespace {

const char kProgram[] = "xmlparse-events";

struct Options {
    int32_t flags = 0;
    int32_t codeset = -2; // -2: leave the run-time setting alone
    std::string path = "-";
};

void print_usage(FILE *out) {
    std::fprintf(out,
                 "usage: %s [--national] [--ebcdic] [--codeset NAME] [FILE | -]\n"
                 "Runs XML PARSE over FILE (standard input when FILE is - or missing) and\n"
                 "prints each event as: NAME CODE <<text>>\n"
                 "  --national      the document is national data (UTF-16LE)\n"
                 "  --ebcdic        the document is EBCDIC alphanumeric data; texts are shown\n"
                 "                  converted from the program code set\n"
                 "  --codeset NAME  program code set: UTF-8, IBM-037, IBM-1140 or none\n"
                 "                  (default: the XD_CODESET environment variable, else UTF-8)\n"
                 "  -h, --help      show this help\n"
                 "Exit status: 0 document ended (END-OF-DOCUMENT), 1 EXCEPTION, 2 usage or\n"
                 "input/output error.\n",
                 kProgram);
}

int usage_error(const std::string &message) {
    std::fprintf(stderr, "%s: %s (try --help)\n", kProgram, message.c_str());
    return 2;
}

// Code-set names accepted by --codeset, with and without the hyphen.
bool codeset_from_name(const char *name, int32_t *out) {
    static const struct {
        const char *name;
        int32_t value;
    } names[] = {
        {"UTF-8", XD_CODESET_UTF8},     {"UTF8", XD_CODESET_UTF8},
        {"IBM-037", XD_CODESET_IBM037}, {"IBM037", XD_CODESET_IBM037},
        {"IBM-1140", XD_CODESET_IBM1140}, {"IBM1140", XD_CODESET_IBM1140},
        {"none", XD_CODESET_NONE},
    };
    for (const auto &n : names) {
        if (strcasecmp(name, n.name) == 0) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// Returns -1 when the arguments are good, otherwise the exit status.
int parse_arguments(int argc, char **argv, Options *opt) {
    bool have_path = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!options_done && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
            print_usage(stdout);
            return 0;
        } else if (!options_done && std::strcmp(a, "--national") == 0) {
            opt->flags |= static_cast<int32_t>(XD_PARSE_NATIONAL);
        } else if (!options_done && std::strcmp(a, "--ebcdic") == 0) {
            opt->flags |= static_cast<int32_t>(XD_PARSE_EBCDIC);
        } else if (!options_done && (std::strcmp(a, "--codeset") == 0 ||
                                     std::strncmp(a, "--codeset=", 10) == 0)) {
            const char *value = nullptr;
            if (a[9] == '=')
                value = a + 10;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return usage_error("--codeset needs a name");
            if (!codeset_from_name(value, &opt->codeset))
                return usage_error(std::string("unknown code set '") + value + "'");
        } else if (!options_done && std::strcmp(a, "--") == 0) {
            options_done = true;
        } else if (!options_done && a[0] == '-' && a[1] != '\0') {
            return usage_error(std::string("unknown option '") + a + "'");
        } else {
            if (have_path)
                return usage_error("more than one document given");
            opt->path = a;
            have_path = true;
        }
    }
    return -1;
}

// Reads the whole of a stream; false on a read error.
bool read_stream(FILE *in, std::string *out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        out->append(buffer.data(), n);
        if (n < buffer.size())
            return std::ferror(in) == 0;
    }
}

// Reads the document; on failure returns false with a message.
bool read_document(const std::string &path, std::string *doc, std::string *message) {
    if (path == "-") {
        if (!read_stream(stdin, doc)) {
            *message = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        *message = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = read_stream(in, doc);
    int saved = errno;
    std::fclose(in);
    if (!ok) {
        *message = "cannot read '" + path + "': " + std::strerror(saved);
        return false;
    }
    return true;
}

bool name_is(const char name[XD_EVENT_NAME_LEN], const char *literal) {
    size_t n = std::strlen(literal);
    return std::memcmp(name, literal, n) == 0 &&
           (n == XD_EVENT_NAME_LEN || name[n] == ' ');
}

// True when the event's text is UTF-16: every text of a national parse, and
// the national-character events of any parse.
bool national_event(const char name[XD_EVENT_NAME_LEN], int32_t flags) {
    return (flags & static_cast<int32_t>(XD_PARSE_NATIONAL)) != 0 ||
           std::memcmp(name, "CONTENT-NATIONAL-CHARACTER", 26) == 0 ||
           std::memcmp(name, "ATTRIBUTE-NATIONAL-CHARACTER", 28) == 0;
}

// EBCDIC texts are shown in UTF-8 when the run-time system can convert them
// from the program code set; otherwise as they are.
std::string displayable(const char *text, int32_t length) {
    std::string raw(text != nullptr ? text : "", text != nullptr ? length : 0);
    if (length <= 0)
        return raw;
    int32_t needed = 0;
    if (cobstringconvert(text, length, XD_CODE_PROGRAM, nullptr, &needed, XD_CODE_DOCUMENT, 0,
                         nullptr) != 0 ||
        needed <= 0)
        return raw;
    std::string out(static_cast<size_t>(needed), '\0');
    int32_t produced = needed;
    if (cobstringconvert(text, length, XD_CODE_PROGRAM, &out[0], &produced, XD_CODE_DOCUMENT, 0,
                         nullptr) != 0)
        return raw;
    out.resize(static_cast<size_t>(produced));
    return out;
}

// Delivers every event, printing one line per event, then makes the cleanup
// call. Returns the exit status.
int run_parse(const std::string &doc, int32_t flags) {
    const char *document = doc.data();
    const int32_t doc_length = static_cast<int32_t>(doc.size());
    const int32_t options = flags;
    const bool ebcdic = (flags & static_cast<int32_t>(XD_PARSE_EBCDIC)) != 0;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    char last[XD_EVENT_NAME_LEN];
    std::memset(last, ' ', sizeof last);
    bool delivered = false;

    // Each call takes one event off a finite queue, so the loop ends when the
    // queue handle comes back null (a further call would parse again).
    do {
        char name[XD_EVENT_NAME_LEN];
        std::memset(name, ' ', sizeof name);
        unsigned char code[4] = {0, 0, 0, 0};
        int32_t text_length = 0;
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &text_length, code, name,
                               &options);
        if (name[0] == ' ')
            break; // nothing was delivered (the parser could not start)
        delivered = true;
        std::memcpy(last, name, sizeof last);
        const bool national = national_event(name, flags);
        std::string line;
        if (ebcdic && !national) {
            std::string shown = displayable(text, text_length);
            line = xd_format_event(name, code, shown.data(), static_cast<int32_t>(shown.size()),
                                   false);
        } else {
            line = xd_format_event(name, code, text, text != nullptr ? text_length : 0, national);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    } while (queue != nullptr);

    int32_t unused_length = 0;
    CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &unused_length, nullptr,
                           nullptr, &options);

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(errno));
        return 2;
    }
    if (!delivered) {
        std::fprintf(stderr, "%s: the library delivered no event\n", kProgram);
        return 2;
    }
    return name_is(last, "END-OF-DOCUMENT") ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    Options opt;
    int status = parse_arguments(argc, argv, &opt);
    if (status >= 0)
        return status;

    if (opt.codeset != -2 && rt_set_codeset(opt.codeset) != 0) {
        std::fprintf(stderr, "%s: the run-time system refused the code set\n", kProgram);
        return 2;
    }

    try {
        std::string doc;
        std::string message;
        if (!read_document(opt.path, &doc, &message)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
            return 2;
        }
        if (doc.size() > static_cast<size_t>(INT32_MAX)) {
            std::fprintf(stderr, "%s: document too large (%zu bytes)\n", kProgram, doc.size());
            return 2;
        }
        return run_parse(doc, opt.flags);
    } catch (const std::bad_alloc &) {
        // A document (or its listing) larger than the memory at hand.
        std::fprintf(stderr, "%s: out of memory\n", kProgram);
        return 2;
    }
}
