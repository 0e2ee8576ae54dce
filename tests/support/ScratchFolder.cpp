/*
 * Makes a uniquely named temporary folder for each object, resolves relative names below it, and
 * deletes the tree when the object goes. The constructor takes its path from makeUniqueFolder, and
 * both write overloads go through writeBytes, which makes the parent folders and reports a failed
 * write as a test failure. The two readers at the end work on any path and need no object.
 */
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace stage2d::test {

namespace fs = std::filesystem;

namespace {

std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // gtest has no current test outside a test body and its fixture, for example during suite
    // set-up, and the folder still needs a name then.
    if (info == nullptr) return "outside-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised names carry '/'.
    for (char& c : name)
        if (c == '/') c = '_';
    return name.substr(0, 120);  // well below the length of one path component
}

fs::path makeUniqueFolder() {
    // One counter serves the whole process and is atomic, so threads draw different numbers; the
    // process id in the stem keeps programs running side by side apart.
    static std::atomic<unsigned> counter{0};
    const fs::path base = fs::temp_directory_path();
    const std::string stem = "stage2d-" + currentTestName() + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate = base / (stem + std::to_string(counter++));
        // create_directory is false when the folder already exists: take the next name.
        if (fs::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("no fresh scratch folder below " + base.string());
}

void writeBytes(const fs::path& full, const char* data, size_t size) {
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    if (!out) ADD_FAILURE() << "cannot write " << full;
}

}  // namespace

ScratchFolder::ScratchFolder() : _path(makeUniqueFolder()) {}

ScratchFolder::~ScratchFolder() {
    // The error_code overloads report here instead of throwing, since an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    // Tests may leave read-only folders behind: make them writable first.
    for (auto it = fs::recursive_directory_iterator(_path, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Deleting an entry needs write permission on the folder that holds it, so files are left
        // as they are. is_directory follows links, so without the second check a link's target
        // outside the tree would have its permissions changed. The change comes before the
        // iterator steps into the folder, which may need it to be read.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator yields only what is below the root, so the root gets its own call.
    fs::permissions(_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(_path, ignored);
}

// An absolute argument would replace the folder in the / operator, so names must be relative.
std::string ScratchFolder::file(std::string_view relative) const { return (_path / relative).string(); }

std::string ScratchFolder::write(std::string_view relative, std::string_view content) const {
    const fs::path full = _path / relative;
    writeBytes(full, content.data(), content.size());
    return full.string();
}

std::string ScratchFolder::write(std::string_view relative, const std::vector<unsigned char>& content) const {
    const fs::path full = _path / relative;
    writeBytes(full, reinterpret_cast<const char*>(content.data()), content.size());
    return full.string();
}

std::string ScratchFolder::makeFolder(std::string_view relative) const {
    const fs::path full = _path / relative;
    fs::create_directories(full);
    return full.string();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace stage2d::test
