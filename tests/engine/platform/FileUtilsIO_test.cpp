/*
 * Exercises the engine's file reads, writes and ZIP lookups against real files in a temporary
 * folder, including FIFOs, links, a device and damaged data. Each test starts with a fresh file
 * layer whose one search path is a subfolder, so relative names go through the search and absolute
 * ones do not. The write tests compare both the content and the folder's full listing, since a
 * leftover temporary file would show only there. Process limits and user rights are changed either
 * for a few lines and put back, or in a forked child that takes them with it.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "PlatformTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsLinux.h"

namespace stage2d {
namespace {

using test::readFile;
using test::TempFolder;

// Files written at the top of the temporary folder are outside the search path, so tests reach
// them by absolute path. Names written below "search/" can be asked for without a folder.
class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file layer is a process-wide instance. Ending it first keeps search paths or state
        // set by an earlier test out of this one, and the pointer is good only until TearDown ends
        // the instance again.
        FileUtils::destroyInstance();
        fs = FileUtils::getInstance();
        fs->setSearchPaths({dir.path() + "/search"});
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Lists hidden names too, so a temporary file starting with a dot is still seen. A folder that
    // cannot be opened gives an empty list.
    std::vector<std::string> folderEntries(const std::string& folder) const {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (const dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    names.emplace_back(e->d_name);
                }
            }
            closedir(d);
        }
        // The order of readdir is unspecified; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder dir;
    FileUtils* fs = nullptr;
};

TEST_F(FileIOTest, ReadStatusAndWrappers) {
    // The length is given because construction from a plain literal would stop at the first zero
    // byte and leave just "a".
    const std::string withZeros("a\0b\0c", 5);
    dir.writeFile("search/zeros.bin", withZeros);
    dir.writeFile("search/empty.txt", "");
    dir.writeFile("search/ten.bin", "0123456789");

    std::string s;
    ResizableBufferAdapter<std::string> buffer(&s);
    EXPECT_EQ(fs->readContents("", &buffer), FileUtils::NotFound);
    EXPECT_EQ(fs->readContents("missing.txt", &buffer), FileUtils::NotFound);
    // An absolute name skips the search, so its absence shows up as a failed open and not as a
    // failed lookup.
    EXPECT_EQ(fs->readContents("/no/such/file", &buffer), FileUtils::CannotOpen);
    EXPECT_EQ(fs->readContents("empty.txt", &buffer), FileUtils::Success);
    EXPECT_EQ(s, "");

    EXPECT_EQ(fs->getStringFromFile("zeros.bin"), withZeros);
    EXPECT_EQ(fs->getStringFromFile("missing.txt"), "");
    const Data data = fs->getDataFromFile("zeros.bin");
    ASSERT_EQ(data.getSize(), 5);
    EXPECT_EQ(std::memcmp(data.getBytes(), withZeros.data(), 5), 0);
    EXPECT_TRUE(fs->getDataFromFile("missing.txt").isNull());

    // The odd starting value proves that the call itself sets the size to 0 on failure.
    ssize_t size = -7;
    EXPECT_EQ(fs->readFileBytes("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    size = -7;
    // An empty file gives the same null and 0 as a missing one here; a caller who must tell them
    // apart needs the status of readContents.
    EXPECT_EQ(fs->readFileBytes("empty.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    // The caller owns the returned block and releases it with std::free.
    unsigned char* bytes = fs->readFileBytes("ten.bin", "r", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::memcmp(bytes, "0123456789", 10), 0);
    std::free(bytes);
}

// A FIFO found through the search paths would block a reader until some
// writer opened it; reads take regular files only and return at once.
TEST_F(FileIOTest, NonRegularFilesAreRefusedWithoutBlocking) {
    dir.makeFolder("search");
    const std::string fifo = dir.path() + "/search/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.makeFolder("search/folder");
    // The reads run on a thread of their own so that a blocked one becomes a timeout here. The
    // future of std::async waits in its destructor, so simply returning would hang on the stuck
    // thread.
    auto reads = std::async(std::launch::async, [this] {
        std::string s;
        ResizableBufferAdapter<std::string> buffer(&s);
        return std::make_tuple(fs->readContents("pipe", &buffer), fs->getStringFromFile("pipe"),
                               fs->getDataFromFile("pipe").isNull(), fs->readContents("folder", &buffer));
    });
    if (reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // On Linux, opening a FIFO for both reading and writing succeeds without a peer, and it
        // gives a reader stuck in open the writer it waits for.
        const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // lets the stuck reads finish
        reads.wait();
        ::close(unblock);
        FAIL() << "reading a FIFO blocked";
    }
    const auto [status, text, dataIsNull, folderStatus] = reads.get();
    EXPECT_EQ(status, FileUtils::CannotOpen);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(dataIsNull);
    EXPECT_EQ(folderStatus, FileUtils::CannotOpen);
}

TEST_F(FileIOTest, AbsoluteNamesAreReadWithoutSearch) {
    dir.writeFile("search/same.txt", "searched");
    // Both files share a name, so the content alone tells which one was read.
    const std::string direct = dir.writeFile("elsewhere/same.txt", "direct");
    EXPECT_EQ(fs->getStringFromFile(direct), "direct");
    EXPECT_EQ(fs->getStringFromFile("same.txt"), "searched");
}

// A buffer that cannot grow to the file's size must not be read into.
TEST_F(FileIOTest, BufferThatCannotGrowIsAReadError) {
    // Refuses growth silently: asked for 4096 bytes it keeps used at 0, so the reader can notice
    // only by checking size() after resize().
    class Fixed : public ResizableBuffer {
    public:
        void resize(size_t size) override {
            if (size <= sizeof storage) {
                used = size;
            }
        }
        void* bytes() const override { return const_cast<char*>(storage); }
        size_t size() const override { return used; }
        char storage[4] = {};
        size_t used = 0;
    };
    dir.writeFile("search/big.txt", std::string(4096, 'x'));
    Fixed fixed;
    EXPECT_EQ(fs->readContents("big.txt", &fixed), FileUtils::ReadError);
}

// Both adapters keep their contents when asked for more than they can hold.
TEST(ResizableBufferTest, SizeThatCannotBeHeldKeepsTheBuffer) {
    std::string s = "abc";
    ResizableBufferAdapter<std::string> buffer(&s);
    // One more than max_size() makes std::string throw when resized, so the adapter has to turn
    // that into an unchanged buffer of 3 bytes.
    buffer.resize(s.max_size() + 1);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(s, "abc");
    buffer.resize(1);
    EXPECT_EQ(s, "a");
    ASSERT_NE(buffer.bytes(), nullptr);
    buffer.resize(0);
    EXPECT_EQ(buffer.bytes(), nullptr);
}

TEST_F(FileIOTest, WritesAreWholeAndExact) {
    const std::string path = dir.path() + "/out.bin";
    // Holds a zero byte and a CR LF pair, so both a cut at the zero and any line-end translation
    // would change the result.
    const std::string withZeros("x\0y\r\n", 5);
    EXPECT_TRUE(fs->writeStringToFile(withZeros, path));
    EXPECT_EQ(readFile(path), withZeros);

    // The path already holds five bytes, so this also shows that old content does not survive an
    // empty write.
    EXPECT_TRUE(fs->writeStringToFile("", path));
    EXPECT_TRUE(test::exists(path));
    EXPECT_EQ(readFile(path), "");

    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("bytes"), 5);
    EXPECT_TRUE(fs->writeDataToFile(data, path));
    EXPECT_EQ(readFile(path), "bytes");
    EXPECT_TRUE(fs->writeDataToFile(Data(), path));
    EXPECT_EQ(readFile(path), "");

    // A name at the length limit still works (the temporary name is short).
    const std::string longName = dir.path() + "/" + std::string(255, 'n');
    // 255 bytes is the longest file name Linux allows, so a temporary name made by adding a suffix
    // to it would be refused.
    EXPECT_TRUE(fs->writeStringToFile("long", longName));
    EXPECT_EQ(readFile(longName), "long");
    // Removed so that the listing at the end can expect out.bin alone.
    std::remove(longName.c_str());

    EXPECT_FALSE(fs->writeStringToFile("x", dir.path() + "/no/such/folder/f.txt"));
    EXPECT_FALSE(fs->writeStringToFile("x", dir.path()));  // a folder is not replaced
    EXPECT_FALSE(fs->writeStringToFile("x", ""));
    // No temporary file is left behind.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"out.bin"}));
}

// A write that fails part-way (here: the file-size limit) reports failure and
// leaves the old file whole.
TEST_F(FileIOTest, FailedWriteKeepsTheOldFile) {
    const std::string path = dir.writeFile("keep.txt", "old content");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With the signal ignored, a write past the limit returns an error; its default action would
    // kill the whole test program.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, so the process may raise it again without privileges. All three
    // payloads exceed 1000 bytes: 100000, 5000, and 500 strings of 10 characters before any
    // markup.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const bool written = fs->writeStringToFile(std::string(100000, 'n'), path);
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>(std::string(5000, 'd').data()), 5000);
    const bool dataWritten = fs->writeDataToFile(data, path);
    const bool plistWritten = fs->writeValueVectorToFile(ValueVector(500, Value(std::string(10, 's'))), path);

    // The limit applies to every file the process writes, possibly the test log too, so it is
    // restored before any expectation can print. That is why the results are kept in variables.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(dataWritten);
    EXPECT_FALSE(plistWritten);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"keep.txt"}));
}

TEST_F(FileIOTest, OverwriteKeepsPermissionsAndWritesThroughLinks) {
    const std::string target = dir.writeFile("target.txt", "old");
    // Replacing by rename puts a new file in place, so the old mode has to be carried over to it.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir.path() + "/link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_TRUE(fs->writeStringToFile("new", link));
    EXPECT_EQ(readFile(target), "new");
    struct stat status {};
    // lstat examines the link itself, while the stat below follows it to the target.
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Only a regular file (or a missing one) is replaced by renaming a temporary
// file over it: a FIFO or a dangling link would otherwise become a regular file.
TEST_F(FileIOTest, WritesKeepTheKindOfWhatIsAtThePath) {
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing normally blocks until a reader comes, so this must fail at once,
    // not wait.
    EXPECT_FALSE(fs->writeStringToFile("x", fifo)) << "nobody reads the FIFO";
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // A link to a file that does not exist yet: the file is made, the link stays.
    const std::string dangling = dir.path() + "/dangling";
    // The relative target is read from the folder the link lies in, so the new file appears beside
    // the link.
    ASSERT_EQ(symlink("made-through-link.txt", dangling.c_str()), 0);
    EXPECT_TRUE(fs->writeStringToFile("through", dangling));
    ASSERT_EQ(lstat(dangling.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readFile(dir.path() + "/made-through-link.txt"), "through");

    // A device is written in place and stays a device.
    const std::string nullDevice = dir.path() + "/null";
    ASSERT_EQ(symlink("/dev/null", nullDevice.c_str()), 0);
    EXPECT_TRUE(fs->writeStringToFile("discarded", nullDevice));
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(folderEntries(dir.path()),
              (std::vector<std::string>{"dangling", "made-through-link.txt", "null", "pipe"}));
}

// A write killed half-way leaves its temporary file; the next write to the same
// destination removes it.
TEST_F(FileIOTest, AKilledWritesTemporaryFileIsRemovedByTheNextWrite) {
    const std::string path = dir.writeFile("prefs.xml", "old content");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Hard and soft limits are both lowered; nothing needs restoring because they end with the
        // child.
        rlimit small{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_DFL);  // the file-size signal kills the writer mid-write
        fs->writeStringToFile(std::string(100000, 'n'), path);
        // Reached only if the write was not killed; the parent then sees a normal exit and fails
        // the signal check. _exit also keeps the child from running the parent's exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    ASSERT_EQ(folderEntries(dir.path()).size(), 2u) << "the killed write left no temporary file";
    EXPECT_EQ(readFile(path), "old content");

    const std::string other = dir.writeFile("other.xml", "other");
    EXPECT_TRUE(fs->writeStringToFile("other, again", other));
    // The three are prefs.xml, its leftover and other.xml, so cleaning up must go by destination
    // and not sweep the whole folder.
    EXPECT_EQ(folderEntries(dir.path()).size(), 3u) << "a write to another file leaves it alone";
    EXPECT_TRUE(fs->writeStringToFile("new content", path));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"other.xml", "prefs.xml"}));
    EXPECT_EQ(readFile(path), "new content");
}

// Writing through the folder must not get round a file's own permissions: a
// read-only file stays as it is, as it would for a plain overwrite. Run in a
// child process without root's rights, in a folder that anyone may write.
TEST_F(FileIOTest, ReadOnlyFileIsNotReplaced) {
    // With the folder open to anyone, a rename over the locked file would succeed, so only a check
    // of the file's own mode can protect it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string locked = dir.writeFile("locked.txt", "old");
    const std::string open = dir.writeFile("open.txt", "old");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(chmod(open.c_str(), 0666), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores file modes, so the child gives up its rights. The group goes first, because
        // after setuid it could no longer be changed.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        if (access(dir.path().c_str(), W_OK | X_OK) != 0 || access(open.c_str(), W_OK) != 0) {
            _exit(3);  // the temporary folder lies out of this user's reach
        }
        const bool lockedWritten = fs->writeStringToFile("new", locked);
        const bool openWritten = fs->writeStringToFile("new", open);
        _exit((lockedWritten ? 1 : 0) | (openWritten ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "no unprivileged user can write the test folder here";
    }
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "a read-only file was replaced";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "a writable file was not written";
    EXPECT_EQ(readFile(locked), "old");
    EXPECT_EQ(readFile(open), "new");
}

// Adds an archive built by the system's zip program, which must be installed; a failed assertion
// in SetUp keeps the test body from running.
class ZipEntryTest : public FileIOTest {
protected:
    void SetUp() override {
        FileIOTest::SetUp();
        dir.writeFile("content/Hello.txt", std::string(2000, 'h') + "end");
        dir.writeFile("content/sub/b.txt", "bee");
        archive = dir.path() + "/a.zip";
        // Zipping from inside the content folder gives entry names relative to it, such as
        // "sub/b.txt".
        ASSERT_EQ(test::runProgram({"sh", "-c", "cd '" + dir.path() + "/content' && zip -q -r '" + archive + "' ."}),
                  0);
    }
    std::string archive;
};

TEST_F(ZipEntryTest, ReadsEntriesByExactName) {
    ssize_t size = -1;
    unsigned char* bytes = fs->readZipEntry(archive, "sub/b.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), "bee");
    std::free(bytes);
    bytes = fs->readZipEntry(archive, "Hello.txt", &size);
    ASSERT_NE(bytes, nullptr);
    // 2000 letters plus "end" make 2003 bytes.
    EXPECT_EQ(size, 2003);
    std::free(bytes);

    // An empty archive path, a missing archive, a missing entry, and a name that differs only in
    // case.
    const std::pair<std::string, std::string> failures[] = {
        {"", "sub/b.txt"},
        {dir.path() + "/missing.zip", "sub/b.txt"},
        {archive, "missing.txt"},
        {archive, "hello.txt"},
    };
    for (const auto& [path, entry] : failures) {
        size = -1;
        EXPECT_EQ(fs->readZipEntry(path, entry, &size), nullptr) << path << " " << entry;
        EXPECT_EQ(size, 0);
    }
}

TEST_F(ZipEntryTest, DamagedEntryIsAFailure) {
    std::string bytes = readFile(archive);
    // Flip bytes inside Hello.txt's compressed data, which follows its local
    // header (30 bytes, the name, the extra field).
    const auto name = bytes.find("Hello.txt");
    ASSERT_NE(name, std::string::npos);
    const size_t header = name - 30;
    // ZIP stores numbers low byte first: bytes 09 00 give 9. Going through unsigned char keeps
    // values above 127 from turning negative.
    auto le16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    // The lengths of the name and the extra field stand at offsets 26 and 28. With the 9 bytes of
    // "Hello.txt" and an extra field of, say, 28, the data starts at header + 67.
    const size_t payload = header + 30 + le16(header + 26) + le16(header + 28);
    // Six bytes change and the headers stay intact, so the entry is still found and the failure
    // has to come from unpacking or checking its data.
    for (size_t i = payload + 2; i < payload + 8; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    }
    dir.writeFile("a.zip", bytes);
    ssize_t size = -1;
    unsigned char* data = fs->readZipEntry(archive, "Hello.txt", &size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    std::free(data);
}

}  // namespace
}  // namespace stage2d
