/* Small containers of the protocol-buffer module: counted allocator, block
 * heap, string pool, hash maps and the value array. */
#include "game/protobuf/Protobuf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Supplies the storage the protocol-buffer module builds on: malloc wrappers that keep a running
   block count, and containers layered over them. String maps and value arrays take an optional
   block heap. With one, their memory comes from its pages and is released by block_heap_delete;
   without one, it comes from the counted allocator and needs the container's own delete or close.
   The string and id maps chain colliding entries through 1-based slot links, so zeroed memory
   already reads as empty slots with no successor. Running out of memory, or asking a heap for an
   oversized block, aborts the process, so callers get no null to test for. */
int32_t allocation_count = 0;

static void *checked(void *p)
{
    /* Nothing in the module can recover half-built records: fail loudly. */
    if (!p) {
        fputs("protobuf: out of memory\n", stderr);
        abort();
    }
    return p;
}

void *counted_malloc(size_t size)
{
    /* malloc(0) may return null, which checked would take for exhaustion, so an empty request asks
       for one byte. */
    void *p = checked(malloc(size ? size : 1));
    ++allocation_count;
    return p;
}

void counted_free(void *p)
{
    /* Null returns before the decrement, so optional blocks can be passed unconditionally without
       upsetting the count. */
    if (!p)
        return;
    free(p);
    --allocation_count;
}

/* The count stays unchanged because one live block replaces another. Pass a block that
   counted_malloc returned: one born here from a null pointer would be subtracted by counted_free
   without having been added. */
void *counted_realloc(void *p, size_t size)
{
    return checked(realloc(p, size ? size : 1));
}

void report_allocations(void)
{
    printf("%d\n", (int)allocation_count);
}

/* ---- block heap ------------------------------------------------------------ */

struct heap_page {
    heap_page *prev;
    /* payload follows, 8-byte aligned */
};

/* Blocks are rounded to 8 bytes (not 4) so that every block can hold pointers
 * and doubles at their natural alignment. */
static int32_t round_block(int32_t n)
{
    /* Widening first keeps the addition from overflowing near INT32_MAX. For example, 13 becomes
       20, and clearing the low three bits gives 16. */
    int64_t rounded = ((int64_t)n + 7) & ~(int64_t)7;
    if (rounded > INT32_MAX)
        checked(NULL); /* no block of the heap can be that large */
    return (int32_t)rounded;
}

block_heap *block_heap_new(int32_t size_hint)
{
    block_heap *heap = counted_malloc(sizeof *heap);
    /* Doubles from 1024 until the hint fits, so 3000 gives 4096. Stopping at 1 << 29 keeps the
       size within int32_t; a block larger than that still gets a page of its own. */
    int32_t size = 1024;
    while (size < size_hint && size < (1 << 29))
        size *= 2;
    heap->page_size = size;
    heap->current = counted_malloc(sizeof(heap_page) + (size_t)size);
    /* The null ends the walk in block_heap_delete. */
    heap->current->prev = NULL;
    heap->used = 0;
    return heap;
}

/* Bump allocation: a block is cut from the current page and cannot be freed singly. The contents
   are not cleared. A size of zero or less does not advance the page, so the next block may share
   its address. */
void *block_heap_alloc(block_heap *heap, int32_t n)
{
    n = round_block(n < 0 ? 0 : n);
    /* An oversized page leaves used above page_size, making this difference negative, so the next
       request opens another page. With 1024-byte pages, a 5000-byte block leaves 1024 - 5000 =
       -3976. Whatever remained in the previous page is not used again. */
    if (heap->page_size - heap->used < n) {
        int32_t size = n > heap->page_size ? n : heap->page_size;
        heap_page *page = counted_malloc(sizeof(heap_page) + (size_t)size);
        page->prev = heap->current;
        heap->current = page;
        heap->used = n;
        return page + 1;
    }
    void *block = (char *)(heap->current + 1) + heap->used;
    heap->used += n;
    return block;
}

void block_heap_delete(block_heap *heap)
{
    if (!heap)
        return;
    heap_page *page = heap->current;
    while (page) {
        /* The link lives inside the page, so it must be read before the page is freed. */
        heap_page *prev = page->prev;
        counted_free(page);
        page = prev;
    }
    counted_free(heap);
}

/* ---- string pool ------------------------------------------------------------ */

static string_pool *pool_block(size_t payload)
{
    /* The header and its payload share one allocation, so freeing the block releases its strings
       too. */
    string_pool *block = counted_malloc(sizeof(string_pool) + payload);
    block->buffer = block->payload;
    block->used = 0;
    block->next = NULL;
    return block;
}

string_pool *string_pool_new(void)
{
    return pool_block(STRING_POOL_PAYLOAD);
}

/* Copies length bytes, embedded zeros included, and adds a terminator. The copy does not move
   while the pool lives, and the caller's pool pointer remains the handle because new blocks are
   linked behind it. */
const char *string_pool_add(string_pool *pool, const char *text, int32_t length)
{
    if (length < 0)
        length = 0;
    size_t need = (size_t)length + 1;
    char *copy;
    /* The subtraction cannot wrap, since the first block's used stays at or below
       STRING_POOL_PAYLOAD. The comparison is strict, so a string that would exactly fill the
       remainder goes to a fresh block. */
    if (need < STRING_POOL_PAYLOAD - pool->used) {
        copy = pool->buffer + pool->used;
        pool->used += need;
    } else if (need > STRING_POOL_PAYLOAD) {
        /* A string larger than a whole payload gets an exactly sized block behind the first one,
           which goes on being filled where it was. */
        string_pool *own = pool_block(need);
        own->used = need;
        own->next = pool->next;
        pool->next = own;
        copy = own->payload;
    } else {
        /* The new block keeps the full payload; the first block moves on to
         * the fresh one, so the first block always describes the payload
         * being filled. */
        string_pool *block = pool_block(STRING_POOL_PAYLOAD);
        char *fresh = block->buffer;
        block->buffer = pool->buffer;
        block->used = pool->used;
        block->next = pool->next;
        pool->next = block;
        pool->buffer = fresh;
        pool->used = need;
        copy = fresh;
    }
    /* With length zero, text is not read and may be null. */
    if (length)
        memcpy(copy, text, (size_t)length);
    copy[length] = '\0';
    return copy;
}

void string_pool_delete(string_pool *pool)
{
    while (pool) {
        string_pool *next = pool->next;
        counted_free(pool);
        pool = next;
    }
}

/* Samples from the end backwards, with a step that grows with length. Under 32 characters the step
   is 1 and every character counts; at 40 it is 2 and 20 characters are mixed in. For "a", h starts
   at 1 and becomes 1 ^ (32 + 0 + 97) = 128. The signed char cast gives bytes above 127 the same
   result whether or not plain char is signed. */
uint64_t string_hash(const char *text)
{
    uint64_t length = strlen(text);
    uint64_t h = length;
    uint64_t step = (length >> 5) + 1;
    for (uint64_t i = length; i >= step; i -= step)
        h ^= (h << 5) + (h >> 2) + (uint64_t)(int64_t)(signed char)text[i - 1];
    return h;
}

/* ---- string_map --------------------------------------------------------------- */

/* A heap block takes a 32-bit size: a larger request must stop here rather
 * than wrap to a small block that the caller then overruns. */
static void *heap_block(block_heap *heap, size_t size)
{
    if (size > INT32_MAX)
        checked(NULL);
    return block_heap_alloc(heap, (int32_t)size);
}

static void *map_alloc(block_heap *heap, size_t size)
{
    void *p = heap ? heap_block(heap, size) : counted_malloc(size);
    /* Clearing is required: a null key marks a free slot and a zero link ends a chain. */
    memset(p, 0, size);
    return p;
}

string_map *string_map_new(int32_t size_hint, block_heap *heap)
{
    /* Capacity must be a power of two because slots are chosen with hash & (capacity - 1). A hint
       of 5 gives 8, and hints below 1 give 1. */
    uint64_t capacity = 1;
    while (capacity < (uint64_t)(size_hint > 1 ? size_hint : 1))
        capacity *= 2;
    string_map *map = heap ? block_heap_alloc(heap, sizeof *map) : counted_malloc(sizeof *map);
    map->capacity = capacity;
    map->count = 0;
    map->heap = heap;
    map->slots = map_alloc(heap, capacity * sizeof(string_map_slot));
    return map;
}

/* Scans circularly from the slot after main. The map must have a free slot or the loop would not
   end, which is why callers grow a full map first. */
static uint64_t probe_free(const string_map *map, uint64_t main)
{
    uint64_t mask = map->capacity - 1;
    uint64_t i = (main + 1) & mask;
    while (map->slots[i].key)
        i = (i + 1) & mask;
    return i;
}

/* Stores the key pointer, not a copy, so the text must outlive the map. No search for an equal key
   is made. */
static void insert_slot(string_map *map, const char *key, uint64_t hash, void *value)
{
    uint64_t main = hash & (map->capacity - 1);
    string_map_slot *slot = &map->slots[main];
    if (!slot->key) {
        slot->key = key;
        slot->hash = hash;
        slot->value = value;
        slot->link = 0;
    } else {
        /* The newcomer takes a free slot and is linked directly behind the occupant of its main
           slot, even if that occupant came there from another chain. Chains may therefore mix main
           slots, and lookups must compare keys. */
        uint64_t i = probe_free(map, main);
        string_map_slot *fresh = &map->slots[i];
        fresh->key = key;
        fresh->hash = hash;
        fresh->value = value;
        fresh->link = slot->link;
        slot->link = (int32_t)(i + 1);
    }
    ++map->count;
}

static void grow(string_map *map)
{
    string_map_slot *old = map->slots;
    uint64_t old_count = map->count;
    map->capacity *= 2;
    map->slots = map_alloc(map->heap, map->capacity * sizeof(string_map_slot));
    map->count = 0;
    /* Growth happens only when the map is full, so old_count equals the old capacity and this
       visits the whole old table. Stored hashes are reused, but positions change with the new
       mask. */
    for (uint64_t i = 0; i < old_count; ++i)
        if (old[i].key)
            insert_slot(map, old[i].key, old[i].hash, old[i].value);
    /* A heap cannot take back a single block, so there the old table stays until the heap is
       deleted. */
    if (!map->heap)
        counted_free(old);
}

void string_map_insert(string_map *map, const char *key, void *value)
{
    while (map->count >= map->capacity)
        grow(map);
    insert_slot(map, key, string_hash(key), value);
}

static string_map_slot *find_slot(const string_map *map, const char *key, uint64_t hash)
{
    int64_t i = (int64_t)(hash & (map->capacity - 1));
    while (i >= 0) {
        string_map_slot *slot = &map->slots[i];
        /* Comparing the full hash first spares strcmp for most entries that merely share a chain. */
        if (slot->key && slot->hash == hash && strcmp(slot->key, key) == 0)
            return slot;
        /* A link of 0 becomes -1 and ends the loop, hence the signed index. */
        i = (int64_t)slot->link - 1;
    }
    return NULL;
}

void *string_map_query(const string_map *map, const char *key)
{
    if (!map || !key)
        return NULL;
    string_map_slot *slot = find_slot(map, key, string_hash(key));
    return slot ? slot->value : NULL;
}

/* Returns the address of the key's value, adding the key with a null value if absent. Use the
   address before the next insertion: growth moves entries to a new table, and writes through an
   old address would no longer reach the map. */
void **string_map_query_or_insert(string_map *map, const char *key)
{
    uint64_t hash = string_hash(key);
    for (;;) {
        string_map_slot *slot = find_slot(map, key, hash);
        if (slot)
            return &slot->value;
        if (map->count < map->capacity)
            break;
        /* Growth waits until the key is known to be missing, so finding an existing key does not
           move the table. */
        grow(map);
    }
    /* Computed after the loop, because growth changes the mask. */
    uint64_t main = hash & (map->capacity - 1);
    string_map_slot *slot = &map->slots[main];
    if (!slot->key) {
        slot->key = key;
        slot->hash = hash;
        slot->value = NULL;
        slot->link = 0;
        ++map->count;
        return &slot->value;
    }
    uint64_t i = probe_free(map, main);
    string_map_slot *last = slot;
    /* Unlike insert_slot, the new entry goes at the end of the chain. */
    while (last->link)
        last = &map->slots[last->link - 1];
    string_map_slot *fresh = &map->slots[i];
    fresh->key = key;
    fresh->hash = hash;
    fresh->value = NULL;
    fresh->link = 0;
    last->link = (int32_t)(i + 1);
    ++map->count;
    return &fresh->value;
}

void string_map_for_each(const string_map *map, void (*fn)(void *value, void *user), void *user)
{
    if (!map)
        return;
    /* Keys whose value is still null, such as those just added by string_map_query_or_insert, are
       skipped. */
    for (uint64_t i = 0; i < map->capacity; ++i)
        if (map->slots[i].value)
            fn(map->slots[i].value, user);
}

/* Start with a null key, then pass back the key returned. An unknown key gives null, just like the
   end of the table. Order follows slot positions, so growth between calls can reorder the walk. */
const char *string_map_next(const string_map *map, const char *key, void **value)
{
    uint64_t i = 0;
    if (key) {
        string_map_slot *slot = find_slot(map, key, string_hash(key));
        if (!slot)
            return NULL;
        i = (uint64_t)(slot - map->slots) + 1;
    }
    for (; i < map->capacity; ++i) {
        if (map->slots[i].value) {
            if (value)
                *value = map->slots[i].value;
            return map->slots[i].key;
        }
    }
    return NULL;
}

void string_map_delete(string_map *map)
{
    /* A map on a heap owns nothing separately; its record and slots go with the heap. */
    if (!map || map->heap)
        return;
    counted_free(map->slots);
    counted_free(map);
}

/* ---- name_id_map ------------------------------------------------------------------ */

name_id_map *name_id_map_build(const id_name_pair *pairs, int32_t n)
{
    /* Builds a fixed table with exactly one slot per pair, so the slot is taken by modulo rather
       than by mask. Names are kept by pointer and must outlive the map. */
    if (n < 0)
        n = 0;
    size_t size = sizeof(name_id_map) + (size_t)n * sizeof(name_id_slot);
    name_id_map *map = counted_malloc(size);
    memset(map, 0, size);
    map->count = (uint64_t)n;
    uint64_t cursor = 0;
    for (int32_t k = 0; k < n; ++k) {
        uint64_t hash = string_hash(pairs[k].name);
        uint64_t main = hash % (uint64_t)n;
        name_id_slot *slot = &map->slots[main];
        if (!slot->key) {
            slot->key = pairs[k].name;
            slot->hash = hash;
            slot->id = pairs[k].id;
            continue;
        }
        /* Slots are not emptied again, so everything behind the cursor stays occupied and the
           search need not restart. With n slots and fewer than n entries placed, a free one
           exists. */
        while (map->slots[cursor].key)
            ++cursor;
        name_id_slot *fresh = &map->slots[cursor];
        fresh->key = pairs[k].name;
        fresh->hash = hash;
        fresh->id = pairs[k].id;
        fresh->link = slot->link;
        slot->link = (int32_t)(cursor + 1);
    }
    return map;
}

/* Returns 0 when found and 1 when not, leaving *id untouched on a miss. The empty-map test also
   prevents a modulo by zero. */
int name_id_map_query(const name_id_map *map, const char *key, int32_t *id)
{
    if (!map || !map->count || !key)
        return 1;
    uint64_t hash = string_hash(key);
    int64_t i = (int64_t)(hash % map->count);
    while (i >= 0) {
        const name_id_slot *slot = &map->slots[i];
        if (slot->key && slot->hash == hash && strcmp(slot->key, key) == 0) {
            *id = slot->id;
            return 0;
        }
        i = (int64_t)slot->link - 1;
    }
    return 1;
}

void name_id_map_delete(name_id_map *map)
{
    counted_free(map);
}

/* ---- id_map ------------------------------------------------------------------------- */

id_map *id_map_build(const id_pointer_pair *pairs, int32_t n)
{
    id_map *map = counted_malloc(sizeof *map);
    memset(map, 0, sizeof *map);
    if (n <= 0)
        return map;
    /* Ids that all lie in 0..2n get a directly indexed array; otherwise the map is hashed. With
       three pairs the limit is 6: ids 1, 2, 6 give a 7-cell array, while 1, 2, 7 give three hashed
       slots. */
    int64_t limit = 2 * (int64_t)n;
    int dense = pairs[0].id >= 0 && pairs[0].id <= limit;
    int32_t largest = pairs[0].id;
    for (int32_t k = 1; dense && k < n; ++k) {
        int32_t id = pairs[k].id;
        if (id < 0 || (id > largest && id > limit))
            dense = 0;
        else if (id > largest)
            largest = id;
    }
    if (dense) {
        map->dense_size = (uint64_t)largest + 1;
        map->dense = counted_malloc(map->dense_size * sizeof(void *));
        memset(map->dense, 0, map->dense_size * sizeof(void *));
        for (int32_t k = 0; k < n; ++k)
            map->dense[pairs[k].id] = pairs[k].pointer;
        return map;
    }
    map->slot_count = (uint64_t)n;
    map->slots = counted_malloc((size_t)n * sizeof(id_map_slot));
    memset(map->slots, 0, (size_t)n * sizeof(id_map_slot));
    uint64_t cursor = 0;
    for (int32_t k = 0; k < n; ++k) {
        /* The cast makes negative ids usable as slot numbers: -1 becomes 4294967295, which modulo
           4 is slot 3. id_map_query must compute the same thing. */
        uint64_t main = (uint64_t)(uint32_t)pairs[k].id % (uint64_t)n;
        id_map_slot *slot = &map->slots[main];
        if (!slot->value) {
            slot->key = pairs[k].id;
            slot->value = pairs[k].pointer;
            continue;
        }
        while (cursor < (uint64_t)n && map->slots[cursor].value)
            ++cursor;
        if (cursor >= (uint64_t)n)
            break; /* only reachable with null pointers among the pairs */
        id_map_slot *fresh = &map->slots[cursor];
        fresh->key = pairs[k].id;
        fresh->value = pairs[k].pointer;
        fresh->link = slot->link;
        slot->link = (int32_t)(cursor + 1);
    }
    return map;
}

void *id_map_query(const id_map *map, int32_t id)
{
    if (!map)
        return NULL;
    if (map->dense)
        return id >= 0 && (uint64_t)id < map->dense_size ? map->dense[id] : NULL;
    if (!map->slot_count)
        return NULL;
    int64_t i = (int64_t)((uint64_t)(uint32_t)id % map->slot_count);
    while (i >= 0) {
        const id_map_slot *slot = &map->slots[i];
        if (slot->value && slot->key == id)
            return slot->value;
        i = (int64_t)slot->link - 1;
    }
    return NULL;
}

/* With a null out it only counts, letting id_map_merge size its buffer before a second, filling
   pass. At most one loop does work, since a map is either dense or hashed. */
static int32_t id_map_collect(const id_map *map, id_pointer_pair *out)
{
    int32_t n = 0;
    if (!map)
        return 0;
    for (uint64_t i = 0; i < map->dense_size; ++i)
        if (map->dense[i]) {
            if (out)
                out[n] = (id_pointer_pair){(int32_t)i, map->dense[i]};
            ++n;
        }
    for (uint64_t i = 0; i < map->slot_count; ++i)
        if (map->slots[i].value) {
            if (out)
                out[n] = (id_pointer_pair){map->slots[i].key, map->slots[i].value};
            ++n;
        }
    return n;
}

/* Builds a separate map and leaves both inputs intact, still owned by the caller. The stored
   pointers are shared, not duplicated. Either input may be null. */
id_map *id_map_merge(const id_map *a, const id_map *b)
{
    int32_t n = id_map_collect(a, NULL) + id_map_collect(b, NULL);
    id_pointer_pair *pairs = counted_malloc((size_t)(n ? n : 1) * sizeof *pairs);
    int32_t k = id_map_collect(a, pairs);
    id_map_collect(b, pairs + k);
    id_map *map = id_map_build(pairs, n);
    counted_free(pairs);
    return map;
}

void id_map_delete(id_map *map)
{
    if (!map)
        return;
    /* At most one of these tables is set, and counted_free ignores the null one. */
    counted_free(map->dense);
    counted_free(map->slots);
    counted_free(map);
}

/* ---- value_array ----------------------------------------------------------------------- */

void value_array_open(value_array *array, block_heap *heap)
{
    array->count = 0;
    array->heap = heap;
    array->cells = array->inline_cells;
}

void value_array_close(value_array *array)
{
    /* Inline cells were not allocated and heap cells belong to the heap, so only a spilled array
       without a heap is freed. The reset afterwards makes a second close harmless. */
    if (!array->heap && array->cells != array->inline_cells)
        counted_free(array->cells);
    array->cells = array->inline_cells;
    array->count = 0;
}

static value_cell *cells_alloc(value_array *array, int32_t n)
{
    size_t size = (size_t)n * sizeof(value_cell);
    return array->heap ? heap_block(array->heap, size) : counted_malloc(size);
}

/* Capacity is not stored but deduced from count, so count must change only through these
   functions. The cell arrives by value, so pushing a copy of an existing element works even when
   the storage moves. */
void value_array_push(value_array *array, value_cell cell)
{
    int32_t count = array->count;
    if (count == 0) {
        array->cells = array->inline_cells;
    } else if (count == 2) {
        /* The first two cells are inline; the third push moves them out to a block of four. */
        value_cell *cells = cells_alloc(array, 4);
        memcpy(cells, array->cells, 2 * sizeof(value_cell));
        array->cells = cells;
    } else if (count >= 3 && ((count + 1) & count) == 0) {
        int32_t capacity = 2 * (count + 1);
        if (array->heap) {
            value_cell *cells = cells_alloc(array, capacity);
            memcpy(cells, array->cells, (size_t)count * sizeof(value_cell));
            array->cells = cells;
        } else {
            array->cells = counted_realloc(array->cells, (size_t)capacity * sizeof(value_cell));
        }
    }
    array->cells[count] = cell;
    array->count = count + 1;
}

int32_t value_array_size(const value_array *array)
{
    return array->count;
}

/* An index out of range yields a zeroed cell, so value_array_integer reads 0 there without a
   separate check. */
value_cell value_array_get(const value_array *array, int32_t i)
{
    if (i < 0 || i >= array->count) {
        value_cell empty;
        memset(&empty, 0, sizeof empty);
        return empty;
    }
    return array->cells[i];
}

/* The address is good only until a push moves the cells or the array is closed. */
value_cell *value_array_cell_at(value_array *array, int32_t i)
{
    return i >= 0 && i < array->count ? &array->cells[i] : NULL;
}

uint32_t value_array_integer(const value_array *array, int32_t i, uint32_t *high)
{
    value_cell cell = value_array_get(array, i);
    if (high)
        *high = cell.integer.high;
    return cell.integer.low;
}

double value_array_real(const value_array *array, int32_t i)
{
    return value_array_get(array, i).real;
}

byte_slice *value_array_slice(value_array *array, int32_t i)
{
    value_cell *cell = value_array_cell_at(array, i);
    return cell ? &cell->slice : NULL;
}

void value_array_push_integer(value_array *array, uint32_t low, uint32_t high)
{
    value_cell cell;
    /* Clearing first gives defined contents to any bytes of the cell that the assignments do not
       cover. */
    memset(&cell, 0, sizeof cell);
    cell.integer.low = low;
    cell.integer.high = high;
    value_array_push(array, cell);
}

void value_array_push_slice(value_array *array, byte_slice slice)
{
    value_cell cell;
    memset(&cell, 0, sizeof cell);
    cell.slice = slice;
    value_array_push(array, cell);
}

void value_array_push_real(value_array *array, double x)
{
    value_cell cell;
    memset(&cell, 0, sizeof cell);
    cell.real = x;
    value_array_push(array, cell);
}
