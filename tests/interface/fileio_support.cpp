// Helpers of the file handler tests.
#include "fileio_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fileio {

// The member block is declared before info, so it already holds the moved descriptions when
// file_info() is called on it.
File::File(xd_test::Block &&b) : block(std::move(b)), info(block.file_info()) {
    info.record_no = 1;
}

File::~File() {
    if ((info.flags & XD_FILE_LINKED) != 0)
        close();
}

int32_t File::open(const std::string &name, uint8_t mode, uint32_t flags) {
    // The control block stores only a pointer and a length, so the name is copied into the object
    // first and stays valid for later calls.
    name_text = name;
    info.file_name = name_text.data();
    info.file_name_len = static_cast<int32_t>(name_text.size());
    info.open_mode = mode;
    // A File can be opened again without a close: the linked bit is carried over, while every
    // other flag left from the earlier use is dropped.
    info.flags = (info.flags & XD_FILE_LINKED) | flags;
    return call(XD_OP_OPEN);
}

int32_t File::open_memory(const std::string &text, uint8_t mode, uint32_t flags) {
    return open(text, mode, flags | XD_FILE_MEMORY);
}

int32_t File::call(int opcode) {
    info.opcode = static_cast<uint8_t>(opcode);
    CBL_XMLIO_INTERFACE(&info, nullptr);
    return info.status;
}

void File::schema(const std::string &text) {
    schema_text = text;
    info.schema_text = schema_text.data();
    info.schema_text_len = static_cast<int32_t>(schema_text.size());
}

std::string File::root() const {
    if (info.doc == nullptr || info.doc->doc_node == nullptr)
        return "";
    // Comments or instructions may come before the root element, so nodes of other kinds are
    // skipped.
    for (const xd_node *n = info.doc->doc_node->first_child; n != nullptr; n = n->next)
        if (n->kind == XD_ELEMENT)
            return n->name != nullptr ? n->name : "";
    return "";
}

std::string File::pending() const {
    if (info.doc_text == nullptr)
        return "(none)";
    // Built from the length, so zero bytes inside the text are kept.
    return std::string(info.doc_text, static_cast<size_t>(info.doc_text_len));
}

std::string File::data(size_t r) const {
    return std::string(reinterpret_cast<const char *>(block.data(r)), block.data_size(r));
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/xd-fileio-XXXXXX";
    // mkdtemp fills in the X characters in place. If it fails, path_ stays empty and the
    // destructor removes nothing.
    if (mkdtemp(&pattern[0]) != nullptr)
        path_ = pattern;
}

namespace {

// Works depth first, because rmdir only removes an empty folder.
void remove_tree(const std::string &path) {
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "/" + name;
            struct stat st;
            // lstat does not follow links, so a symbolic link to a folder is unlinked and its
            // target is left alone.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(full);
            else
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

} // namespace

TempDir::~TempDir() {
    if (!path_.empty())
        remove_tree(path_);
}

std::string TempDir::write(const std::string &name, const std::string &bytes) const {
    std::string full = path_ + "/" + name;
    if (FILE *f = std::fopen(full.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return full;
}

std::string in_child(const std::string &stdin_path, const std::function<std::string()> &body) {
    int out[2];
    if (pipe(out) != 0)
        return "(child failed)";
    // Empties the stdio buffers before the fork; otherwise the child would inherit unwritten
    // output that could appear twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        int in = stdin_path.empty() ? ::open("/dev/null", O_RDONLY)
                                    : ::open(stdin_path.c_str(), O_RDONLY);
        if (in >= 0) {
            dup2(in, 0);
            close(in);
        }
        std::string report = body();
        ssize_t ignored = write(out[1], report.data(), report.size());
        (void)ignored;
        // Leaves without running exit handlers or static destructors inherited from the test
        // program.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // pipe.
    close(out[1]);
    std::string report;
    char buf[512];
    ssize_t n;
    // Drained before waitpid, since a report larger than the pipe's buffer would leave both
    // processes waiting.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // A child ended by a signal, such as alarm, counts as failed, and so does an empty report, so
    // body must return some text.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || report.empty())
        return "(child failed)";
    return report;
}

std::string url_encode(const std::string &text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The unsigned type keeps both indexes within 0 to 15: '<' is 0x3C, giving 3 and 12,
            // hence "%3C".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace fileio
