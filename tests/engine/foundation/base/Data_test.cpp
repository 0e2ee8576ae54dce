/*
 * Checks who owns the malloc block behind a Data. Copying duplicates the block, while moving and
 * takeBuffer hand over the same pointer and fastSet adopts the block it is given. A block from
 * takeBuffer is the caller's to release with std::free.
 */
#include "foundation/base/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace stage2d {
namespace {

const unsigned char kBytes[] = {1, 2, 3, 4};

unsigned char* mallocCopy(const unsigned char* bytes, std::size_t size) {
    // malloc(0) may return null, so size 0 still asks for one byte: the zero-size test needs a
    // real block to adopt.
    auto* block = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(block, bytes, size);
    return block;
}

TEST(Data, CopyDuplicatesAndMoveHandsOver) {
    Data original;
    original.copy(kBytes, 4);
    ASSERT_EQ(original.getSize(), 4);

    Data copy(original);
    EXPECT_NE(copy.getBytes(), original.getBytes());
    EXPECT_EQ(0, std::memcmp(copy.getBytes(), kBytes, 4));

    unsigned char* block = original.getBytes();
    Data moved(std::move(original));
    EXPECT_EQ(moved.getBytes(), block);
    // The source has to end up empty, or two destructors would free one block.
    EXPECT_TRUE(original.isNull());
    EXPECT_EQ(original.getBytes(), nullptr);
    EXPECT_EQ(original.getSize(), 0);

    Data assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getBytes(), block);
    EXPECT_TRUE(moved.isNull());

    // Both assignments have their target as source, so dropping the old block first would destroy
    // the bytes to keep.
    Data& self = assigned;
    assigned = self;
    assigned = std::move(self);
    EXPECT_EQ(assigned.getBytes(), block);
    EXPECT_EQ(assigned.getSize(), 4);
}

TEST(Data, CopyOfNothingAllocatesNothing) {
    struct Case {
        const unsigned char* bytes;
        ssize_t size;
    } cases[] = {{kBytes, 0}, {kBytes, -3}, {nullptr, 4}};
    for (const Case& c : cases) {
        Data data;
        // Starting with two bytes shows that a copy of nothing drops the old content instead of
        // leaving it.
        data.copy(kBytes, 2);
        data.copy(c.bytes, c.size);
        EXPECT_EQ(data.getBytes(), nullptr);
        EXPECT_EQ(data.getSize(), 0);
    }
    Data empty;
    Data copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.getBytes(), nullptr);
}

TEST(Data, CopyFromItsOwnBytes) {
    Data data;
    data.copy(kBytes, 4);
    data.copy(data.getBytes() + 1, 2);  // reads the old block before freeing it
    ASSERT_EQ(data.getSize(), 2);
    EXPECT_EQ(data.getBytes()[0], 2);
    EXPECT_EQ(data.getBytes()[1], 3);
}

TEST(Data, TakeBufferGivesUpOwnership) {
    Data data;
    data.fastSet(mallocCopy(kBytes, 4), 4);
    ssize_t size = 0;
    unsigned char* block = data.takeBuffer(&size);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(data.isNull());
    std::free(block);

    data.fastSet(mallocCopy(kBytes, 4), 4);
    block = data.takeBuffer();  // no size wanted
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(data.getBytes(), nullptr);
    std::free(block);
}

TEST(Data, ZeroSizedAdoptedBlockIsNullButStillFreed) {
    Data data;
    data.fastSet(mallocCopy(kBytes, 0), 0);
    EXPECT_TRUE(data.isNull());
    // A null Data can still own a block, so isNull must not decide whether there is something to
    // free.
    EXPECT_NE(data.getBytes(), nullptr);
    // Leak detection fails the run if clear or the destructor skipped it.
}

TEST(Data, SharedNullIsEmpty) { EXPECT_TRUE(Data::Null.isNull()); }

}  // namespace
}  // namespace stage2d
