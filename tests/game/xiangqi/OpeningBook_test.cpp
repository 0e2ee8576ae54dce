#include "game/xiangqi/OpeningBook.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "XiangqiFixtures.h"
#include "game/xiangqi/BookWriter.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/Search.h"
#include "support/ScratchFolder.h"

namespace stage2d::xiangqi {
namespace {

using namespace testing;

// Book loads go through the recording seams; every test starts and ends with an
// empty book and the default seams.
class XiangqiBook : public ::testing::Test {
protected:
    struct Shown {
        std::string message;
        std::string title;
    };

    void SetUp() override {
        setBookFileReader([this](const std::string& name, std::vector<uint8_t>& bytes) {
            requested.push_back(name);
            if (!file) return false;
            bytes = *file;
            return true;
        });
        setBookMessageBox([this](const std::string& message, const std::string& title) {
            shown.push_back({message, title});
        });
        clearBook();
        std::srand(7);
    }
    void TearDown() override {
        setBookFileReader({});
        setBookMessageBox({});
        clearBook();
    }

    void load(const std::vector<BookEntry>& entries) {
        file = encodeBook(entries);
        loadBook();
        ASSERT_EQ(openingBook().count, static_cast<int>(entries.size()));
    }

    // How often each move is picked in `draws` tries.
    std::map<int, int> picks(const XiangqiPosition& p, int draws = 400) {
        std::map<int, int> counts;
        for (int i = 0; i < draws; ++i) ++counts[pickBookMove(p)];
        return counts;
    }

    std::optional<std::vector<uint8_t>> file;
    std::vector<std::string> requested;
    std::vector<Shown> shown;
};

TEST_F(XiangqiBook, RecordCountFollowsTheFileSize) {
    struct Case {
        size_t bytes;
        int records;
    };
    const Case cases[] = {{8 * 16384 + 8, 16384}, {17, 2}, {7, 0}, {8, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        file = bytes;
        loadBook();
        EXPECT_EQ(openingBook().count, c.records) << c.bytes << " bytes";
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(requested.back(), "xiangqi.dat");
}

TEST_F(XiangqiBook, RecordsAreLittleEndianLockMoveWeight) {
    file = std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xA4, 0xA7, 0x05, 0x01};
    loadBook();
    ASSERT_EQ(openingBook().count, 1);
    const BookEntry& e = openingBook().entries[0];
    EXPECT_EQ(e.lock, 0x12345678u);
    EXPECT_EQ(e.move, 0xA7A4);
    EXPECT_EQ(e.weight, 0x0105);
    EXPECT_EQ(encodeBook({e}), *file);
}

TEST_F(XiangqiBook, SeamsAreSetWhileASearchHoldsTheEngineLock) {
    // A program that shuts down resets the seams while a worker may still search.
    std::unique_lock<std::recursive_mutex> searching(engineLock());
    std::thread shutDown([] {
        setBookMessageBox({});
        setBookFileReader({});
    });
    shutDown.join();  // returns only if neither waits for the engine lock
    searching.unlock();
    loadBook();  // the default reader and message box again: no book through the file system here
    EXPECT_TRUE(requested.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(XiangqiBook, MissingFileShowsTheMessageAndKeepsTheOldBook) {
    const XiangqiPosition start = startPosition();
    load({bookEntryFor(start, mv(10, 4, 10, 7), 1), bookEntryFor(start, mv(10, 10, 10, 7), 1)});
    file.reset();
    loadBook();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Can't read xiangqi.dat");
    EXPECT_EQ(shown[0].title, "xiangqi.dat");
    EXPECT_EQ(openingBook().count, 2);
    EXPECT_NE(pickBookMove(start), 0);
    // An empty file reads as nothing too.
    file = std::vector<uint8_t>{};
    loadBook();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(openingBook().count, 2);
}

TEST_F(XiangqiBook, WeightsChooseAndZeroWeightsNeverDo) {
    const XiangqiPosition start = startPosition();
    const Move cannon = mv(10, 4, 10, 7), knight = mv(12, 4, 10, 5), pawn = mv(9, 7, 8, 7);
    load({bookEntryFor(start, cannon, 3), bookEntryFor(start, knight, 0), bookEntryFor(start, pawn, 1)});
    const auto counts = picks(start);
    EXPECT_EQ(counts.count(knight), 0u);
    EXPECT_EQ(counts.count(0), 0u);
    EXPECT_GT(counts.at(cannon), counts.at(pawn));
    EXPECT_GT(counts.at(pawn), 0);

    // A group whose weights are all 0 gives no book move.
    clearBook();
    load({bookEntryFor(start, cannon, 0), bookEntryFor(start, knight, 0)});
    EXPECT_EQ(pickBookMove(start), 0);
}

TEST_F(XiangqiBook, MovesThatAreNotPseudoLegalAreSkipped) {
    const XiangqiPosition start = startPosition();
    // A damaged record (a rook jumping) next to a good one.
    load({bookEntryFor(start, mv(12, 3, 8, 4), 50), bookEntryFor(start, mv(9, 3, 8, 3), 1)});
    EXPECT_EQ(picks(start, 50), (std::map<int, int>{{mv(9, 3, 8, 3), 50}}));
    // Nothing known about other positions.
    XiangqiPosition other = start;
    ASSERT_TRUE(other.playMove(mv(9, 3, 8, 3)));
    EXPECT_EQ(pickBookMove(other), 0);
}

TEST_F(XiangqiBook, PositionFoundOnlyThroughItsMirrorGetsTheMirroredMove) {
    // After Red's left cannon goes to the centre; the book only knows the mirror
    // (right cannon to the centre) and answers there with Black's right knight.
    XiangqiPosition p = startPosition();
    ASSERT_TRUE(p.playMove(mv(10, 4, 10, 7)));
    XiangqiPosition mirror;
    p.mirrorPosition(mirror);
    ASSERT_NE(mirror.key.lock2, p.key.lock2);
    const Move answer = mv(3, 10, 5, 9);
    ASSERT_TRUE(isPseudoLegal(mirror, answer));
    load({bookEntryFor(mirror, answer, 5)});
    EXPECT_EQ(pickBookMove(p), mirrorMove(answer));
    EXPECT_EQ(mirrorMove(answer), mv(3, 4, 5, 5));
    // The mirror position itself is a direct hit: no mirroring.
    EXPECT_EQ(pickBookMove(mirror), answer);
}

TEST_F(XiangqiBook, EveryLockIsFoundWhateverTheFileOrder) {
    // Locks over the whole 32-bit range, written in descending order and with a
    // group split in two: each is still found, group order kept.
    std::vector<uint8_t> bytes;
    const uint32_t locks[] = {0xF0000000u, 0xA0000000u, 0x7FFFFFFFu, 0x80000001u, 0x40000000u, 0x00000010u};
    const XiangqiPosition start = startPosition();
    std::vector<BookEntry> entries;
    for (uint32_t lock : locks) entries.push_back(BookEntry{lock, 1, 1});
    entries.push_back(BookEntry{start.key.lock2, static_cast<uint16_t>(mv(9, 3, 8, 3)), 1});
    entries.insert(entries.begin() + 2, BookEntry{start.key.lock2, static_cast<uint16_t>(mv(9, 11, 8, 11)), 1});
    for (const BookEntry& e : entries) {
        const std::vector<uint8_t> record = encodeBook({e});
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    file = bytes;
    loadBook();
    ASSERT_EQ(openingBook().count, static_cast<int>(entries.size()));
    for (int i = 1; i < openingBook().count; ++i)
        EXPECT_LE(openingBook().entries[i - 1].lock, openingBook().entries[i].lock);
    const auto counts = picks(start, 200);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts.at(mv(9, 3, 8, 3)), 0);
    EXPECT_GT(counts.at(mv(9, 11, 8, 11)), 0);
}

TEST_F(XiangqiBook, SearchPlaysTheBookMoveUnlessItRepeatsAThirdTime) {
    XiangqiPosition p = startPosition();
    const Move out = mv(12, 4, 10, 5);
    load({bookEntryFor(p, out, 1)});

    const auto searchFrom = [](const XiangqiPosition& position) {
        std::lock_guard<std::recursive_mutex> guard(engineLock());
        searchState().position = position;
        searchBest(2, 1e9);
        return searchState().bestMove;
    };
    EXPECT_EQ(searchFrom(p), out);
    EXPECT_EQ(searchState().completedDepth, 0);

    // Knights out and back three times: playing `out` again would make the
    // position after it occur a fourth time, so the search decides instead.
    const Move cycle[] = {out, mv(3, 4, 5, 5), mv(10, 5, 12, 4), mv(5, 5, 3, 4)};
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(p.playMove(cycle[i % 4]));
    searchFrom(p);
    EXPECT_EQ(searchState().completedDepth, 2);
    EXPECT_TRUE(shown.empty());
}

TEST_F(XiangqiBook, BookMoveThatCannotBeMadeIsNeverTheResult) {
    // Black is mated; the book still offers a king step that the rules of movement
    // allow but that leaves the king attacked.
    const XiangqiPosition mated = fromFen("2Rk5/8R/9/9/9/9/9/9/9/4K4 b");
    const Move step = mv(3, 6, 3, 7);
    ASSERT_TRUE(isPseudoLegal(mated, step));
    load({bookEntryFor(mated, step, 1)});
    ASSERT_EQ(pickBookMove(mated), step);
    EXPECT_EQ(findComputerMove(mated, 5), 0);
}

TEST_F(XiangqiBook, DefaultReaderFindsTheBookThroughTheSearchPaths) {
    const stage2d::test::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    const XiangqiPosition start = startPosition();
    ASSERT_TRUE(writeBookFile((folder / "xiangqi.dat").string(),
                              {bookEntryFor(start, mv(10, 4, 10, 7), 2), bookEntryFor(start, mv(9, 7, 8, 7), 1)}));
    EXPECT_FALSE(std::filesystem::exists(folder / "xiangqi.dat.tmp"));
    EXPECT_EQ(std::filesystem::file_size(folder / "xiangqi.dat"), 16u);

    setBookFileReader({});
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> previous = files->getSearchPaths();
    files->addSearchPath(folder.string(), true);
    loadBook();
    files->setSearchPaths(previous);
    EXPECT_EQ(openingBook().count, 2);
    EXPECT_TRUE(shown.empty());
}

// A FIFO where the book should be must not hang the load: it is no book.
TEST_F(XiangqiBook, AFifoInTheSearchPathsIsNoBook) {
    const stage2d::test::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    const std::string fifo = (folder / "xiangqi.dat").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    setBookFileReader({});
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> previous = files->getSearchPaths();
    files->addSearchPath(folder.string(), true);
    auto loading = std::async(std::launch::async, [] { loadBook(); });
    const bool returned = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        loading.wait();
        ::close(unblock);
    }
    files->setSearchPaths(previous);
    EXPECT_TRUE(returned) << "loading the book blocked on a FIFO";
    EXPECT_EQ(openingBook().count, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Can't read xiangqi.dat");
}

}  // namespace
}  // namespace stage2d::xiangqi
