/*
 * Exercises the containers under the protobuf module directly: the name pool, the block heap, the
 * string, name and id maps and the value array. The tests read struct fields such as capacity,
 * used and dense_size as well as results, because growth points and the choice of storage form are
 * part of what they pin down. The fixture compares the count of allocated blocks around each test
 * body, so a body has to delete what it creates before it ends.
 */
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every container returns what it took from the counted allocator.
class ProtoContainers : public ::testing::Test {
protected:
    void SetUp() override { before_ = allocation_count; }
    void TearDown() override { EXPECT_EQ(before_, allocation_count) << "counted blocks leaked"; }

private:
    int32_t before_ = 0;
};

// The hash starts from the length, so one byte is enough to trace it: for a it is 1 ^ (32 + 0 +
// 97) = 128, and for the byte 0xff it is 1 ^ (32 - 1) = 30.
TEST_F(ProtoContainers, HashFollowsTheSampledFormula) {
    EXPECT_EQ(0u, string_hash(""));
    // One byte: h = 1, then h ^= (1 << 5) + (1 >> 2) + 'a'.
    EXPECT_EQ(uint64_t{1} ^ (32 + 0 + 'a'), string_hash("a"));
    // Bytes above 127 are taken as negative (sign-extended) values.
    const uint64_t high = uint64_t{1} ^ (uint64_t{32} + uint64_t(int64_t(-1)));
    EXPECT_EQ(high, string_hash("\xff"));
    // Long texts sample every (length / 32 + 1)-th byte from the end: the
    // other bytes do not change the hash.
    std::string a(64, 'x'), b(64, 'x');
    b[62] = 'y';  // step 3: bytes 63, 60, 57, ... are sampled, 62 is not
    EXPECT_EQ(string_hash(a.c_str()), string_hash(b.c_str()));
    // Byte 60 is one of the sampled positions, so this change must show. Names that differ only in
    // skipped bytes share a hash, so equal hashes never prove equal names.
    b[60] = 'y';
    EXPECT_NE(string_hash(a.c_str()), string_hash(b.c_str()));
}

// The block count tells whether a name was placed in the current payload or got a block of its
// own. The first pool starts with room for abc and its NUL, so that name adds no block.
TEST_F(ProtoContainers, PoolKeepsNamesInsideOneBlock) {
    string_pool* pool = string_pool_new();
    const int32_t base = allocation_count;
    const std::string n255(255, 'a'), n256(256, 'b');

    const char* small = string_pool_add(pool, "abc", 3);
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(base, allocation_count);

    // 256 bytes with its NUL never fits behind other names: a new block.
    const char* big = string_pool_add(pool, n255.c_str(), 255);
    EXPECT_EQ(n255, big);
    EXPECT_EQ(base + 1, allocation_count);
    EXPECT_EQ(256u, pool->used);
    EXPECT_EQ(pool->buffer, big);

    // 257 bytes: a block of exactly that size, the current payload stays.
    const char* huge = string_pool_add(pool, n256.c_str(), 256);
    EXPECT_EQ(n256, huge);
    EXPECT_EQ(base + 2, allocation_count);
    EXPECT_EQ(pool->buffer, big);

    // A name needing exactly the bytes left starts a new block too.
    string_pool* second = string_pool_new();
    string_pool_add(second, std::string(199, 'c').c_str(), 199);  // 200 used, 56 left
    const int32_t before = allocation_count;
    const char* exact = string_pool_add(second, std::string(55, 'd').c_str(), 55);
    // 55 characters and a NUL need exactly the 56 bytes left, yet a block is added: a name fits
    // only if it needs less than what remains.
    EXPECT_EQ(before + 1, allocation_count);
    EXPECT_EQ(second->buffer, exact);
    EXPECT_STREQ(std::string(55, 'd').c_str(), exact);
    // The earlier names survive in the moved block.
    EXPECT_STREQ("abc", small);

    string_pool_delete(second);
    string_pool_delete(pool);
}

// A hint of 0 gives pages of 1024 bytes and a hint of 3000 is raised to 4096. A request of 3 bytes
// takes 8, which puts the next block at offset 8. 5000 exceeds the page size and adds one page; as
// a multiple of 8 it is not rounded, so used reads exactly 5000.
TEST_F(ProtoContainers, HeapRoundsBlocksAndGivesLargeRequestsTheirOwnPage) {
    block_heap* heap = block_heap_new(0);
    EXPECT_EQ(1024, heap->page_size);
    char* a = static_cast<char*>(block_heap_alloc(heap, 3));
    char* b = static_cast<char*>(block_heap_alloc(heap, 1));
    EXPECT_EQ(8, b - a) << "blocks are rounded so that pointers and doubles stay aligned";
    const int32_t pages = allocation_count;
    block_heap_alloc(heap, 5000);
    EXPECT_EQ(pages + 1, allocation_count);
    EXPECT_EQ(5000, heap->used);
    block_heap_delete(heap);

    block_heap* hinted = block_heap_new(3000);
    EXPECT_EQ(4096, hinted->page_size);
    block_heap_delete(hinted);
}

// A heap block's size is 32-bit: a map whose slots need 2 GiB must stop the
// program instead of getting a wrapped, tiny block and writing past it.
TEST(ProtoContainersDeathTest, HeapMapBeyondTwoGibibytesStops) {
    block_heap* heap = block_heap_new(0);
    // 2^26 slots at 32 bytes each come to 2^31, one more than a signed 32-bit size can hold. The
    // death check runs the statement in a child process, so this process carries on and still has
    // to delete the heap.
    EXPECT_DEATH(string_map_new(1 << 26, heap), "protobuf: out of memory");
    block_heap_delete(heap);
}

// Capacity doubles when an insert finds the map full: 1 holds one key, the second makes it 2, and
// 40 keys end at 64.
TEST_F(ProtoContainers, StringMapGrowsChainsAndKeepsDuplicates) {
    string_map* map = string_map_new(0, nullptr);
    EXPECT_EQ(1u, map->capacity);
    int values[40];
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i));
    string_map_insert(map, keys[0].c_str(), &values[0]);
    EXPECT_EQ(1u, map->capacity);
    string_map_insert(map, keys[1].c_str(), &values[1]);
    EXPECT_EQ(2u, map->capacity) << "the second insert doubles the map";
    for (int i = 2; i < 40; ++i) string_map_insert(map, keys[i].c_str(), &values[i]);
    EXPECT_EQ(64u, map->capacity);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(&values[i], string_map_query(map, keys[i].c_str())) << keys[i];
    EXPECT_EQ(nullptr, string_map_query(map, "missing"));
    EXPECT_EQ(nullptr, string_map_query(map, ""));

    // Insert never replaces: the key is present twice.
    int other = 0;
    string_map_insert(map, keys[3].c_str(), &other);
    EXPECT_EQ(41u, map->count);

    // The returned pointer is the place of the value, null for a key just added, so the caller
    // stores through it. Asking again for the same key must give the same place and add nothing.
    void** slot = string_map_query_or_insert(map, "fresh");
    EXPECT_EQ(nullptr, *slot);
    *slot = &other;
    EXPECT_EQ(&other, string_map_query(map, "fresh"));
    EXPECT_EQ(slot, string_map_query_or_insert(map, "fresh"));

    int visited = 0;
    string_map_for_each(
        map, [](void*, void* user) { ++*static_cast<int*>(user); }, &visited);
    // 40 keys, the duplicate of keys[3] and fresh make 42: iteration visits both entries of a
    // duplicate.
    EXPECT_EQ(42, visited);
    string_map_delete(map);
}

// The empty key hashes to 0 and so starts at slot 0, whose key is null here. The lookup must treat
// that as a miss and not compare text through the null pointer. b hashes to 1 ^ (32 + 98) = 131,
// which is slot 3 of 4.
TEST_F(ProtoContainers, EmptyKeyMissesAFreeFirstSlot) {
    string_map* map = string_map_new(4, nullptr);
    int v = 0;
    string_map_insert(map, "b", &v);  // hash of "b" is odd: slot 0 stays free
    ASSERT_EQ(nullptr, map->slots[0].key);
    EXPECT_EQ(nullptr, string_map_query(map, ""));
    string_map_insert(map, "", &v);
    EXPECT_EQ(&v, string_map_query(map, ""));
    string_map_delete(map);
}

// Queries return 0 when the name is found and 1 when it is not, with the id in the out parameter.
// The ids run from -3 to 3, so 99 can't be mistaken for a result.
TEST_F(ProtoContainers, NameIdMapFindsEveryName) {
    const std::vector<std::string> names = {"RED", "GREEN", "BLUE", "NEGATIVE", "X", "Y", "Z"};
    std::vector<id_name_pair> pairs;
    for (size_t i = 0; i < names.size(); ++i) pairs.push_back({static_cast<int32_t>(i) - 3, names[i].c_str()});
    name_id_map* map = name_id_map_build(pairs.data(), static_cast<int32_t>(pairs.size()));
    for (const id_name_pair& p : pairs) {
        int32_t id = 99;
        EXPECT_EQ(0, name_id_map_query(map, p.name, &id));
        EXPECT_EQ(p.id, id);
    }
    int32_t id = 0;
    EXPECT_EQ(1, name_id_map_query(map, "PURPLE", &id));
    name_id_map_delete(map);

    name_id_map* empty = name_id_map_build(nullptr, 0);
    EXPECT_EQ(1, name_id_map_query(empty, "RED", &id));
    name_id_map_delete(empty);
}

TEST_F(ProtoContainers, IdMapChoosesDenseOrHashedForm) {
    int a = 0, b = 0, c = 0;
    struct Case {
        std::vector<id_pointer_pair> pairs;
        bool dense;
        uint64_t size;
    };
    // The dense form is indexed by id, so its size is the largest id plus 1: ids 3 and 1 give 4,
    // in whatever order they come. Ids 1 and 100 would need 101 entries for two pairs, and a
    // negative id can't be an index, so those are hashed with one slot per pair.
    const std::vector<Case> cases = {
        {{{1, &a}, {2, &b}, {3, &c}}, true, 4},
        {{{1, &a}, {100, &b}}, false, 2},
        {{{-1, &a}}, false, 1},
        {{{3, &a}, {1, &b}}, true, 4},
        {{{5, &a}}, false, 1},
    };
    for (const Case& k : cases) {
        id_map* map = id_map_build(k.pairs.data(), static_cast<int32_t>(k.pairs.size()));
        EXPECT_EQ(k.dense, map->dense != nullptr);
        EXPECT_EQ(k.size, k.dense ? map->dense_size : map->slot_count);
        for (const id_pointer_pair& p : k.pairs) EXPECT_EQ(p.pointer, id_map_query(map, p.id)) << p.id;
        EXPECT_EQ(nullptr, id_map_query(map, 42));
        EXPECT_EQ(nullptr, id_map_query(map, -7));
        id_map_delete(map);
    }
    // Colliding hashed ids chain through the shared cursor.
    std::vector<id_pointer_pair> colliding = {{10, &a}, {13, &b}, {16, &c}};
    // With three slots, 10, 13 and 16 all leave remainder 1, so each lookup past the first has to
    // follow the chain.
    id_map* map = id_map_build(colliding.data(), 3);
    for (const id_pointer_pair& p : colliding) EXPECT_EQ(p.pointer, id_map_query(map, p.id));
    // Merging with null yields a separate map: both it and the source are deleted.
    id_map* merged = id_map_merge(map, nullptr);
    EXPECT_EQ(&b, id_map_query(merged, 13));
    id_map_delete(merged);
    id_map_delete(map);

    id_map* empty = id_map_build(nullptr, 0);
    EXPECT_EQ(nullptr, id_map_query(empty, 0));
    id_map_delete(empty);
    EXPECT_EQ(nullptr, id_map_query(nullptr, 0));
}

// The first two values live inside the struct, so the block count moves only with the third push.
// Valid indexes end at 19 for 20 values; 20 and -1 must give null.
TEST_F(ProtoContainers, ArrayKeepsTwoValuesInlineThenGrows) {
    value_array array;
    value_array_open(&array, nullptr);
    const int32_t base = allocation_count;
    value_array_push_integer(&array, 1, 0);
    value_array_push_integer(&array, 2, 0);
    EXPECT_EQ(array.inline_cells, array.cells);
    EXPECT_EQ(base, allocation_count);
    value_array_push_integer(&array, 3, 0);
    EXPECT_NE(array.inline_cells, array.cells);
    EXPECT_EQ(base + 1, allocation_count);
    for (uint32_t i = 4; i <= 20; ++i) value_array_push_integer(&array, i, i);
    EXPECT_EQ(20, value_array_size(&array));
    for (int32_t i = 0; i < 20; ++i) {
        uint32_t high = 0;
        EXPECT_EQ(static_cast<uint32_t>(i + 1), value_array_integer(&array, i, &high));
    }
    EXPECT_EQ(nullptr, value_array_slice(&array, 20));
    EXPECT_EQ(nullptr, value_array_slice(&array, -1));
    value_array_close(&array);

    // On a heap, the arrays grow inside the heap.
    block_heap* heap = block_heap_new(0);
    value_array on_heap;
    value_array_open(&on_heap, heap);
    for (int i = 0; i < 9; ++i) value_array_push_real(&on_heap, i * 0.5);
    EXPECT_DOUBLE_EQ(4.0, value_array_real(&on_heap, 8));
    // The array is closed while its heap still exists, since its cells lie in that heap's pages.
    value_array_close(&on_heap);
    block_heap_delete(heap);
}

}  // namespace
