/* Protocol-buffer module: message descriptions registered at run time, readers
 * and writers of wire bytes by field name, flat-record patterns and a callback
 * decoder. Plain C so that the Lua face can raise errors without skipping any
 * destructor. Single-threaded: everything runs on the thread of the script
 * state that opened the module. */
#ifndef STAGE2D_GAME_PROTOBUF_PROTOBUF_H
#define STAGE2D_GAME_PROTOBUF_PROTOBUF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- counted allocator ------------------------------------------------- */

extern int32_t allocation_count;
void *counted_malloc(size_t size);
void counted_free(void *p);
void *counted_realloc(void *p, size_t size);
void report_allocations(void);

/* ---- values ------------------------------------------------------------- */

typedef struct byte_slice {
    char *data;
    int32_t length;
} byte_slice;

/* Every stored value of the module is one 16-byte cell. 64-bit integers are
 * always carried as two 32-bit halves. */
typedef union value_cell {
    struct {
        uint32_t low;
        uint32_t high;
    } integer;
    double real;
    byte_slice slice;
    struct {
        int32_t id;
        const char *name;
    } e;
    struct {
        void *first;
        void *second;
    } pair;
} value_cell;

/* ---- block heap: all memory of one message ------------------------------ */

typedef struct heap_page heap_page;
typedef struct block_heap {
    heap_page *current;
    int32_t page_size;
    int32_t used;
} block_heap;

block_heap *block_heap_new(int32_t size_hint);
void *block_heap_alloc(block_heap *heap, int32_t n);
void block_heap_delete(block_heap *heap);

/* ---- string pool: names of one registered file -------------------------- */

typedef struct string_pool {
    char *buffer; /* payload currently filled (first block only) */
    uint64_t used;
    struct string_pool *next;
    char payload[]; /* 256 bytes, or exactly one long name */
} string_pool;

enum { STRING_POOL_PAYLOAD = 256 };

string_pool *string_pool_new(void);
const char *string_pool_add(string_pool *pool, const char *text, int32_t length);
void string_pool_delete(string_pool *pool);

uint64_t string_hash(const char *text);

/* ---- string_map: string key to pointer, growable ------------------------ */

typedef struct string_map_slot {
    const char *key;
    uint64_t hash;
    void *value;
    int32_t link;
} string_map_slot;

typedef struct string_map {
    uint64_t capacity;
    uint64_t count;
    block_heap *heap;
    string_map_slot *slots;
} string_map;

string_map *string_map_new(int32_t size_hint, block_heap *heap);
void string_map_insert(string_map *map, const char *key, void *value);
void *string_map_query(const string_map *map, const char *key);
void **string_map_query_or_insert(string_map *map, const char *key);
void string_map_for_each(const string_map *map, void (*fn)(void *value, void *user), void *user);
const char *string_map_next(const string_map *map, const char *key, void **value);
void string_map_delete(string_map *map);

/* ---- name_id_map: string key to id, fixed ------------------------------- */

typedef struct name_id_slot {
    const char *key;
    uint64_t hash;
    int32_t id;
    int32_t link;
} name_id_slot;

typedef struct name_id_map {
    uint64_t count;
    name_id_slot slots[];
} name_id_map;

typedef struct id_name_pair {
    int32_t id;
    const char *name;
} id_name_pair;

name_id_map *name_id_map_build(const id_name_pair *pairs, int32_t n);
int name_id_map_query(const name_id_map *map, const char *key, int32_t *id);
void name_id_map_delete(name_id_map *map);

/* ---- id_map: integer key to pointer, fixed ------------------------------ */

typedef struct id_map_slot {
    int32_t key;
    void *value;
    int32_t link;
} id_map_slot;

typedef struct id_map {
    uint64_t dense_size;
    void **dense;
    uint64_t slot_count;
    id_map_slot *slots;
} id_map;

typedef struct id_pointer_pair {
    int32_t id;
    void *pointer;
} id_pointer_pair;

id_map *id_map_build(const id_pointer_pair *pairs, int32_t n);
void *id_map_query(const id_map *map, int32_t id);
id_map *id_map_merge(const id_map *a, const id_map *b);
void id_map_delete(id_map *map);

/* ---- value_array: up to two values inline -------------------------------- */

typedef struct value_array {
    int32_t count;
    block_heap *heap;
    value_cell *cells;
    value_cell inline_cells[2];
} value_array;

enum { VALUE_ARRAY_SLOT_SIZE = 64 };

void value_array_open(value_array *array, block_heap *heap);
void value_array_close(value_array *array);
void value_array_push(value_array *array, value_cell cell);
int32_t value_array_size(const value_array *array);
value_cell value_array_get(const value_array *array, int32_t i);
value_cell *value_array_cell_at(value_array *array, int32_t i);
uint32_t value_array_integer(const value_array *array, int32_t i, uint32_t *high);
double value_array_real(const value_array *array, int32_t i);
byte_slice *value_array_slice(value_array *array, int32_t i);
void value_array_push_integer(value_array *array, uint32_t low, uint32_t high);
void value_array_push_slice(value_array *array, byte_slice slice);
void value_array_push_real(value_array *array, double x);

/* ---- descriptor records -------------------------------------------------- */

enum {
    TYPE_DOUBLE = 1,
    TYPE_FLOAT = 2,
    TYPE_INT64 = 3,
    TYPE_UINT64 = 4,
    TYPE_INT32 = 5,
    TYPE_FIXED64 = 6,
    TYPE_FIXED32 = 7,
    TYPE_BOOL = 8,
    TYPE_STRING = 9,
    TYPE_GROUP = 10,
    TYPE_MESSAGE = 11,
    TYPE_BYTES = 12,
    TYPE_UINT32 = 13,
    TYPE_ENUM = 14,
    TYPE_SFIXED32 = 15,
    TYPE_SFIXED64 = 16,
    TYPE_SINT32 = 17,
    TYPE_SINT64 = 18
};

enum { LABEL_OPTIONAL = 0, LABEL_REQUIRED = 1, LABEL_REPEATED = 2, LABEL_PACKED = 3 };

/* Public type codes (`_env_type` and the decoder). */
enum {
    CODE_INVALID = 0,
    CODE_INTEGER = 1,
    CODE_REAL = 2,
    CODE_BOOLEAN = 3,
    CODE_ENUM = 4,
    CODE_STRING = 5,
    CODE_MESSAGE = 6,
    CODE_FIXED64 = 7,
    CODE_FIXED32 = 8,
    CODE_BYTES = 9,
    CODE_INT64 = 10,
    CODE_UINT = 11,
    CODE_REPEATED = 0x80
};

typedef struct proto_env proto_env;
typedef struct message_desc message_desc;
typedef struct enum_desc enum_desc;
typedef struct rmessage rmessage;

struct proto_env {
    string_map *files;
    string_map *enums;
    string_map *messages;
    const char *last_error;
};

struct message_desc {
    const char *name;
    id_map *by_number;
    string_map *by_name;
    rmessage *empty_reader;
    proto_env *env;
};

typedef struct field_desc {
    int32_t number;
    const char *name;
    int32_t type;
    int32_t label;
    value_cell def;
    const char *type_name;
    union {
        message_desc *message;
        enum_desc *enumeration;
        void *any;
    } ref;
} field_desc;

struct enum_desc {
    const char *name;
    id_map *by_id;
    name_id_map *by_name;
    value_cell def;
};

proto_env *proto_env_new(void);
void proto_env_delete(proto_env *env);
message_desc *proto_env_message(const proto_env *env, const char *name);
enum_desc *proto_env_enum(const proto_env *env, const char *name);
field_desc *message_field(const message_desc *message, const char *name);
/* type_code of a field type and label (0x80 added for repeated or packed). */
int proto_type_code(int field_type, int label);
const char *proto_type_code_text(int code);
/* Type query: returns the code (0 when unknown); *type_name receives the full
 * name of a message or enum field's type, else null. */
int proto_env_field_type(const proto_env *env, const char *message, const char *field, const char **type_name);
int proto_env_enum_id(const proto_env *env, const char *enum_name, const char *value_name);
/* Default of a named field: the cell and field type, or a null cell and -1. */
int proto_env_field_default(const message_desc *message, const char *field, value_cell *out);
void proto_env_set_error(proto_env *env, const char *text);
const char *proto_env_last_error(proto_env *env);

int register_file_set(proto_env *env, byte_slice set);
void bootstrap_descriptors(proto_env *env);

/* Built-in description of the descriptor messages (generated at build time). */
extern const unsigned char protobuf_builtin_descriptor[];
extern const size_t protobuf_builtin_descriptor_size;

/* ---- wire coding ---------------------------------------------------------- */

typedef struct wire_atom {
    int32_t wire_key;
    uint32_t first;  /* varint low / fixed low / payload start */
    uint32_t second; /* varint high / fixed high / payload end */
} wire_atom;

enum { DECODE_INLINE_ATOMS = 19, DECODE_ATOM_GROWTH = 64 };

typedef struct decode_context {
    const uint8_t *buffer;
    int32_t length;
    int32_t count;
    wire_atom *atoms;
    int32_t capacity;
    wire_atom inline_atoms[DECODE_INLINE_ATOMS];
} decode_context;

int varint_encode32(uint32_t value, uint8_t *out);
int varint_encode64(uint64_t value, uint8_t *out);
int zigzag_encode32(int32_t value, uint8_t *out);
int zigzag_encode64(int64_t value, uint8_t *out);
int varint_decode(const uint8_t *in, value_cell *halves);
void zigzag_decode32(value_cell *halves);
void zigzag_decode64(value_cell *halves);

int decode_context_open(decode_context *context, const void *buffer, int32_t length);
int decode_context_open_packed(decode_context *context, const void *payload, int32_t length, int field_type);
void decode_context_close(decode_context *context);

int unpack_packed(const uint8_t *payload, int32_t length, int field_type, value_array *array);

/* Returns non-zero to stop the decoding (the decode then fails). */
typedef int (*wire_decode_callback)(void *user, int type_code, const char *type_name, const value_cell *value,
                                    int32_t number, const char *name);
int wire_decode(proto_env *env, const char *message, byte_slice slice, wire_decode_callback callback, void *user);

/* Whether a field type is one that packed payloads may carry. */
int proto_is_packable(int field_type);

/* ---- message reader --------------------------------------------------------- */

struct rmessage {
    message_desc *message;
    string_map *fields;
    block_heap *heap;
};

rmessage *rmessage_new(proto_env *env, const char *message, byte_slice slice);
/* As rmessage_new, but first copies the bytes into the reader's own memory so
 * that nothing read from it depends on the caller's buffer staying alive. */
rmessage *rmessage_new_copy(proto_env *env, const char *message, byte_slice slice);
void rmessage_delete(rmessage *reader);
const char *rmessage_string(rmessage *reader, const char *name, int32_t index, int32_t *length);
uint32_t rmessage_integer(rmessage *reader, const char *name, int32_t index, uint32_t *high);
double rmessage_real(rmessage *reader, const char *name, int32_t index);
rmessage *rmessage_message(rmessage *reader, const char *name, int32_t index);
int32_t rmessage_size(rmessage *reader, const char *name);
int rmessage_next(rmessage *reader, const char **key);

/* ---- message writer ----------------------------------------------------------- */

typedef struct wmessage {
    message_desc *message;
    uint8_t *start;
    uint8_t *cursor;
    uint8_t *end;
    value_array subs;
    string_map *packed;
    block_heap *heap;
} wmessage;

wmessage *wmessage_new(proto_env *env, const char *message);
void wmessage_delete(wmessage *writer);
int wmessage_integer(wmessage *writer, const char *name, uint32_t low, uint32_t high);
int wmessage_real(wmessage *writer, const char *name, double value);
int wmessage_string(wmessage *writer, const char *name, const char *text, int32_t length);
wmessage *wmessage_message(wmessage *writer, const char *name);
byte_slice wmessage_buffer(wmessage *writer);

/* ---- patterns ------------------------------------------------------------------- */

enum {
    CTYPE_INT32 = 1,
    CTYPE_INT64 = 2,
    CTYPE_DOUBLE = 3,
    CTYPE_FLOAT = 4,
    CTYPE_BOOL = 6,
    CTYPE_INT8 = 7,
    CTYPE_INT16 = 8,
    CTYPE_ARRAY = 9,
    CTYPE_CELL = 10,
    CTYPE_PACKED = 11
};

typedef struct pattern_field {
    int32_t number;
    int32_t offset;
    int32_t field_type;
    int32_t ctype;
    int32_t label;
    value_cell def;
} pattern_field;

typedef struct pattern {
    proto_env *env;
    int32_t count;
    int32_t extent; /* bytes of record the slots reach */
    pattern_field fields[];
} pattern;

/* Bytes a slot of a ctype occupies in a record. */
int pattern_slot_size(int ctype);
/* offsets: one per field in format order, or null for the automatic layout
 * (a format beginning with "@" always takes the automatic layout). */
pattern *pattern_new(proto_env *env, const char *message, const char *format, const int32_t *offsets);
/* A pattern of `count` fields filled in by the caller (no format). */
pattern *pattern_alloc(proto_env *env, int32_t count);
void pattern_finish(pattern *pat);
void pattern_delete(pattern *pat);

enum { PATTERN_PACK_NO_ROOM = -1, PATTERN_PACK_UNENCODABLE = -2 };
int pattern_pack(pattern *pat, const void *record, byte_slice *slice);
int pattern_unpack(pattern *pat, byte_slice slice, void *record);
void pattern_close_arrays(pattern *pat, void *record);

#ifdef __cplusplus
}
#endif

#endif
