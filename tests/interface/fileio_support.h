// Helpers of the file handler tests: a control block over a descriptor
// block, called through CBL_XMLIO_INTERFACE as compiled code calls it; a
// temporary folder; a child process that runs part of a test (CGI input on
// its standard input, another user) and reports back.
#ifndef XD_TEST_FILEIO_SUPPORT_H
#define XD_TEST_FILEIO_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>

#include "cobxml.h"
#include "support/descriptors.h"

namespace fileio {

// One XML-enabled file: the descriptions, the control block and the name
// and schema texts it points at (owned here, so they outlive every call).
class File {
public:
    explicit File(xd_test::Block &&block);
    ~File(); // closes the block when it is still open
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens name (not NUL-terminated in the block) with the mode and the
    // caller's flags; returns the status.
    int32_t open(const std::string &name, uint8_t mode = XD_MODE_INPUT, uint32_t flags = 0);
    // Opens the memory document text (XD_FILE_MEMORY added to flags).
    int32_t open_memory(const std::string &text, uint8_t mode = XD_MODE_INPUT, uint32_t flags = 0);
    int32_t call(int opcode);
    int32_t read() { return call(XD_OP_READ_DOCUMENT); }
    int32_t close() { return call(XD_OP_CLOSE); }
    // Sets schema_text (space padded as the program's field holds it).
    void schema(const std::string &text);

    // The name of the document's root element, "" when there is no document.
    std::string root() const;
    // The pending text, or "(none)".
    std::string pending() const;
    // The record area of record description r (as bytes).
    std::string data(size_t r = 0) const;

    xd_test::Block block;
    xd_file_info info;
    std::string name_text;
    std::string schema_text;
};

// A fresh folder under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes a file of these bytes; returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;

private:
    std::string path_;
};

// Runs body in a child process whose standard input is the file at
// stdin_path (or /dev/null when empty); what body returns is handed back.
// "(child failed)" when the child did not report.
std::string in_child(const std::string &stdin_path, const std::function<std::string()> &body);

// The bytes of a text, percent-encoded for a URL query.
std::string url_encode(const std::string &text);

} // namespace fileio

#endif
