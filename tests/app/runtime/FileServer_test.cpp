// The file server over real loopback connections: frames in, files and
// results out, with hostile names, corrupt streams, oversized parts and
// connections that end or stop.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "FileTransfer.pb.h"
#include "TransferClient.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/TransferFrames.h"
#include "core/base/Scheduler.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

using runtime::FileServer;

class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FileServer>(scratch.file("write"));
        ASSERT_TRUE(server->listenOnTCP(0));
        client = std::make_unique<TransferClient>(server->getListeningPort());
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override { server->stop(); }

    std::string written(const std::string& name) const { return readFile(scratch.file("write/" + name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(scratch.file("write/" + name)); }
    // A first part of another file and its result: every part sent before it
    // has been handled once it is answered (one connection, queues in order).
    void expectHandled() {
        ASSERT_TRUE(client->sendPart("marker", "m"));
        const TransferResult marker = client->readResult();
        ASSERT_TRUE(marker.received);
        EXPECT_EQ(marker.name, "marker");
        EXPECT_EQ(marker.result, 0);
    }

    ScratchFolder scratch;
    std::unique_ptr<FileServer> server;
    std::unique_ptr<TransferClient> client;
};

TEST_F(FileServerTest, FirstPartMakesItsFoldersWritesRecordsAndAnswersSuccess) {
    PartOptions options;
    options.modifiedTime = 1700000000123ull;
    ASSERT_TRUE(client->sendPart("src/a.lua", "hello", options));
    const TransferResult result = client->readResult();
    ASSERT_TRUE(result.received);
    EXPECT_EQ(result.name, "src/a.lua");
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(written("src/a.lua"), "hello");
    EXPECT_EQ(server->getFileInfo().toJson(), R"({"src/a.lua":"1700000000123"})");
    EXPECT_EQ(server->getTransingFileName(), "src/a.lua");
}

TEST_F(FileServerTest, LaterPartsAppendWithoutAnAnswerAndCompressedPartsInflate) {
    PartOptions second;
    second.partNumber = 2;
    second.partCount = 3;
    second.compress = true;
    PartOptions first = second;
    first.partNumber = 1;
    PartOptions third = second;
    third.partNumber = 3;
    third.compress = false;
    ASSERT_TRUE(client->sendPart("big.bin", "part one;", first));
    ASSERT_TRUE(client->sendPart("big.bin", std::string(100000, 'z'), second));
    ASSERT_TRUE(client->sendPart("big.bin", ";three", third));
    const TransferResult result = client->readResult();
    ASSERT_TRUE(result.received);
    EXPECT_EQ(result.name, "big.bin");
    EXPECT_EQ(result.result, 0);
    expectHandled();  // parts 2 and 3 were not answered: the next result is the marker's
    EXPECT_EQ(written("big.bin"), "part one;" + std::string(100000, 'z') + ";three");

    // A later part of a file never opened is appended to a new file.
    PartOptions orphan;
    orphan.partNumber = 2;
    ASSERT_TRUE(client->sendPart("orphan.txt", "tail", orphan));
    expectHandled();
    EXPECT_EQ(written("orphan.txt"), "tail");
}

TEST_F(FileServerTest, CorruptStreamAnswersTwoAndDropsTheFilesLaterPartsUntilItsFirstPartComesAgain) {
    std::string broken = deflateBytes("the first part");
    broken[3] = static_cast<char>(broken[3] ^ 0x5a);
    broken[4] = static_cast<char>(broken[4] ^ 0x5a);
    ASSERT_TRUE(client->sendPart("c.lua", ""));  // the file exists, empty
    ASSERT_EQ(client->readResult().result, 0);

    // Sent raw, so the broken stream goes out as it is.
    ::runtime::FileSendProtos header;
    header.set_file_name("c.lua");
    header.set_part_number(1);
    header.set_part_count(2);
    header.set_content_size(broken.size());
    header.set_compress_type(::runtime::FileSendProtos::COMPRESS_ZLIB);
    header.set_uncompressed_size(14);
    ASSERT_TRUE(client->sendRaw(runtime::makeRequestFrame(header, broken)));
    const TransferResult failed = client->readResult();
    ASSERT_TRUE(failed.received);
    EXPECT_EQ(failed.name, "c.lua");
    EXPECT_EQ(failed.result, 2);
    EXPECT_EQ(failed.errorCode, Z_DATA_ERROR);

    PartOptions later;
    later.partNumber = 2;
    later.partCount = 2;
    ASSERT_TRUE(client->sendPart("c.lua", "must not land", later));
    expectHandled();  // the dropped part's content was read past, not taken for frames
    EXPECT_EQ(written("c.lua"), "");

    PartOptions again;
    again.compress = true;
    again.partCount = 2;
    ASSERT_TRUE(client->sendPart("c.lua", "fresh", again));
    EXPECT_EQ(client->readResult().result, 0);
    ASSERT_TRUE(client->sendPart("c.lua", "+more", later));
    expectHandled();
    EXPECT_EQ(written("c.lua"), "fresh+more");
}

TEST_F(FileServerTest, NamesOutsideTheWriteFolderAndOversizedPartsAreRefusedWithTheirResults) {
    std::filesystem::create_directories(scratch.file("write"));
    std::filesystem::create_directories(scratch.file("outside"));
    std::filesystem::create_directory_symlink(scratch.file("outside"), scratch.file("write/link"));
    // Links to what does not exist yet: a write would make it outside.
    std::filesystem::create_symlink(scratch.file("outside/new.txt"), scratch.file("write/dangling"));
    std::filesystem::create_directory_symlink(scratch.file("outside/later"), scratch.file("write/gone"));
    struct Case {
        std::string name;
        PartOptions options;
        int result;
        int errorCode;
    };
    PartOptions huge;
    huge.compress = true;
    huge.uncompressedSize = static_cast<int64_t>(FileServer::kMaxPartBytes) + 1;
    std::string deepName;
    while (deepName.size() < 5000) deepName += "folder/";
    deepName += "f";
    const Case cases[] = {
        {"../x", {}, 3, EACCES},
        {"src/../../x", {}, 3, EACCES},
        {scratch.file("outside/abs"), {}, 3, EACCES},
        {"link/escape.txt", {}, 3, EACCES},
        {"dangling", {}, 3, EACCES},
        {"gone/x.txt", {}, 3, EACCES},
        {"gone/deeper/x.txt", {}, 3, EACCES},
        {"folder/", {}, 3, EISDIR},
        {deepName, {}, 3, ENAMETOOLONG},
        {"inflates-too-far", huge, 2, Z_MEM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        ASSERT_TRUE(client->sendPart(c.name, "x", c.options));
        const TransferResult result = client->readResult();
        ASSERT_TRUE(result.received);
        EXPECT_EQ(result.name, c.name);
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.errorCode, c.errorCode);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("x")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("outside/escape.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("outside/abs")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("outside/new.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("outside/later")));
    EXPECT_EQ(server->getFileInfo().toJson(), "{}");

    // A long name that fits is written and answered with a frame sized to it
    // (far beyond a kilobyte).
    std::string longName;
    while (longName.size() < 2000) longName += "sub/";
    longName += "leaf.txt";
    ASSERT_TRUE(client->sendPart(longName, "deep"));
    const TransferResult result = client->readResult();
    ASSERT_TRUE(result.received);
    EXPECT_EQ(result.name, longName);
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(written(longName), "deep");
}

TEST_F(FileServerTest, BytesThatAreNotTheStartFlagAreSkippedTwelveAtATime) {
    ASSERT_TRUE(client->sendRaw("garbage-12b!"));
    ASSERT_TRUE(client->sendRaw("0123456789ab"));
    ASSERT_TRUE(client->sendPart("after.txt", "ok"));
    const TransferResult result = client->readResult();
    ASSERT_TRUE(result.received);
    EXPECT_EQ(result.name, "after.txt");
    EXPECT_EQ(written("after.txt"), "ok");
}

// A connection that ends halfway through a frame ends the receive worker:
// stop() then returns instead of waiting on a worker that reads for ever.
TEST_F(FileServerTest, AConnectionEndingMidFrameEndsTheWorkerAndStopReturns) {
    ASSERT_TRUE(client->sendRaw(std::string("RuntimeSend:\x01\x00\x20", 15)));
    client->close();
    server->stop();
    EXPECT_EQ(server->getListeningPort(), -1);
    // The server may listen again.
    ASSERT_TRUE(server->listenOnTCP(0));
    TransferClient again(server->getListeningPort());
    ASSERT_TRUE(again.sendPart("second.txt", "2"));
    EXPECT_EQ(again.readResult().result, 0);
}

TEST(FileServerStop, ReturnsWhileWorkersWaitInAcceptOrInARead) {
    ScratchFolder scratch;
    FileServer waitingInAccept(scratch.file("a"));
    ASSERT_TRUE(waitingInAccept.listenOnTCP(0));
    waitingInAccept.stop();

    FileServer waitingInRead(scratch.file("b"));
    ASSERT_TRUE(waitingInRead.listenOnTCP(0));
    TransferClient idle(waitingInRead.getListeningPort());
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.sendRaw("Runtime"));  // the worker now waits for the rest of the flag
    waitingInRead.stop();
    // The server shut the connection down: the client sees its end.
    char byte = 0;
    EXPECT_LE(::recv(idle.socket(), &byte, 1, 0), 0);
}

// Only the loopback address listens unless a bind address is set.
TEST(FileServerListen, BindsTheLoopbackAddressByDefault) {
    ScratchFolder scratch;
    FileServer server(scratch.file("w"));
    ASSERT_TRUE(server.listenOnTCP(0));
    char portHex[8];
    std::snprintf(portHex, sizeof(portHex), "%04X", server.getListeningPort());
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::string localAddress;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() == 13 && local.substr(9) == portHex) localAddress = local.substr(0, 8);
    }
    EXPECT_EQ(localAddress, "0100007F");
    server.stop();

    FileServer wide(scratch.file("w2"));
    wide.setBindAddress("not an address");
    EXPECT_FALSE(wide.listenOnTCP(0));
}

TEST(FileInfoRecordTest, KeepsTheMembersOrderThroughRemovalsAndSavesAndLoadsIt) {
    ScratchFolder scratch;
    runtime::FileInfoRecord record;
    record.add("one", 1);
    record.add("two", 2);
    record.remove("one");
    record.add("three", 18446744073709551615ull);
    record.add("two", 22);  // replacing moves the name to the end
    EXPECT_EQ(record.toJson(), R"({"three":"18446744073709551615","two":"22"})");
    ASSERT_TRUE(record.save(scratch.file("info.json")));

    runtime::FileInfoRecord loaded;
    loaded.load(scratch.file("info.json"));
    EXPECT_EQ(loaded.toJson(), record.toJson());
    for (const char* text : {"[1,2]", "{not json", ""}) {
        scratch.write("bad.json", text);
        loaded.load(scratch.file("bad.json"));
        EXPECT_EQ(loaded.toJson(), "{}") << text;
    }
    loaded.load(scratch.file("missing.json"));
    EXPECT_EQ(loaded.toJson(), "{}");
}

TEST(FileServerRecord, IsLoadedFromTheWriteFolderAndSavedEveryFiveSeconds) {
    ScratchFolder scratch;
    scratch.write("w/fileinfo_debug.json", R"({"kept.lua":"7"})");
    Scheduler* scheduler = new Scheduler();
    {
        FileServer server(scratch.file("w"));
        server.readResFileFinfo(scheduler);
        EXPECT_EQ(server.getFileInfo().toJson(), R"({"kept.lua":"7"})");
        server.addResFileInfo("new.lua", 9);
        scheduler->update(0.0f);  // a timer's first tick starts its clock
        scheduler->update(4.0f);
        EXPECT_EQ(readFile(scratch.file("w/fileinfo_debug.json")), R"({"kept.lua":"7"})");
        scheduler->update(1.5f);
        EXPECT_EQ(readFile(scratch.file("w/fileinfo_debug.json")), R"({"kept.lua":"7","new.lua":"9"})");
    }
    // The server that went took its periodic save with it.
    std::filesystem::remove(scratch.file("w/fileinfo_debug.json"));
    scheduler->update(6.0f);
    scheduler->update(6.0f);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("w/fileinfo_debug.json")));
    scheduler->release();
}

}  // namespace
}  // namespace stage2d::test
