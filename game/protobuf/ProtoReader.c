/* Message reader: a message decoded once into a field map, read by name. All
 * memory of a reader, nested readers included, comes from one block heap. */
#include "game/protobuf/Protobuf.h"

#include <string.h>

/* Nesting deeper than this is refused: a hostile buffer could otherwise
 * exhaust the stack through a self-containing message type. */
enum { READER_MAX_DEPTH = 100 };

/* Shared text for zero-length elements of repeated strings, which saves a heap copy. */
static char empty_text[1] = "";

/* One entry of a reader's field map. The field decides which union member is live: array when
   is_repeated holds, message for a singular TYPE_MESSAGE, cell otherwise. */
typedef struct stored_value {
    field_desc *field;
    union {
        value_cell cell;
        rmessage message;
        value_array array;
    } v;
} stored_value;

static int is_repeated(const field_desc *field)
{
    return field->label == LABEL_REPEATED || field->label == LABEL_PACKED;
}

/* Declared ahead because the calls form a loop: atom_cell decodes sub-messages with it, and it
   reaches atom_cell through the two store functions. */
static int decode_message(rmessage *reader, message_desc *desc, const uint8_t *buffer, int32_t length, block_heap *heap,
                          int depth);

/* Builds the value of one non-packed atom. Returns 0 when nothing may be
 * stored (wrong wire type, group, failed sub-message). `out_string` receives a
 * string copy made on the heap when one was needed. */
static int atom_cell(rmessage *reader, const decode_context *context, const wire_atom *atom, field_desc *field,
                     int repeated, value_cell *cell, int depth)
{
    int wire = atom->wire_key & 7;
    const uint8_t *payload = context->buffer + atom->first;
    int32_t length = (int32_t)(atom->second - atom->first);
    memset(cell, 0, sizeof *cell);
    switch (field->type) {
    case TYPE_FLOAT: {
        float f;
        memcpy(&f, &atom->first, 4);
        /* Widened so that rmessage_real can read float and double fields alike. */
        cell->real = f;
        return 1;
    }
    case TYPE_STRING:
        if (wire != 2)
            return 0;
        /* Text that already ends in a zero byte is used in place, and its length counts that byte.
           Other text is copied to gain a terminator: "abc" takes 4 bytes on the heap. */
        if (length > 0 && payload[length - 1] == '\0') {
            cell->slice.data = (char *)payload;
            cell->slice.length = length;
        } else if (repeated && length == 0) {
            cell->slice.data = empty_text;
            cell->slice.length = 0;
        } else {
            char *copy = block_heap_alloc(reader->heap, length + 1);
            if (length)
                memcpy(copy, payload, (size_t)length);
            copy[length] = '\0';
            cell->slice.data = copy;
            /* A copied element of a repeated field gets a negative length, which rmessage_string
               turns back: "abc" is held as -3 and read as 3. */
            cell->slice.length = repeated ? -length : length;
        }
        return 1;
    case TYPE_BYTES:
        if (wire != 2)
            return 0;
        cell->slice.data = (char *)payload;
        cell->slice.length = length;
        return 1;
    case TYPE_MESSAGE: {
        if (wire != 2 || !field->ref.message || depth >= READER_MAX_DEPTH)
            return 0;
        /* Nested readers use the parent's heap and live as long as it does. One that fails to
           decode stays allocated until that heap is deleted. */
        rmessage *nested = block_heap_alloc(reader->heap, sizeof *nested);
        if (!decode_message(nested, field->ref.message, payload, length, reader->heap, depth + 1))
            return 0;
        cell->pair.first = nested;
        cell->pair.second = nested->fields;
        return 1;
    }
    case TYPE_ENUM:
        cell->e.id = (int32_t)atom->first;
        cell->e.name = field->ref.enumeration ? id_map_query(field->ref.enumeration->by_id, cell->e.id) : NULL;
        return 1;
    case TYPE_SINT32:
        cell->integer.low = atom->first;
        zigzag_decode32(cell);
        return 1;
    case TYPE_SINT64:
        cell->integer.low = atom->first;
        cell->integer.high = atom->second;
        zigzag_decode64(cell);
        return 1;
    case TYPE_GROUP:
        return 0;
    default:
        /* Doubles take this path as well: their two halves fill the bytes that rmessage_real reads
           as a real. */
        cell->integer.low = atom->first;
        cell->integer.high = atom->second;
        return 1;
    }
}

/* Turns the plain integers left by unpack_packed into id and name pairs. Starting at from leaves
   alone the elements that earlier atoms added. */
static void name_enum_elements(const field_desc *field, value_array *array, int32_t from)
{
    for (int32_t i = from; i < array->count; ++i) {
        value_cell *cell = &array->cells[i];
        /* Read before e is written, since both views share the cell's storage. */
        int32_t id = (int32_t)cell->integer.low;
        cell->e.id = id;
        cell->e.name = field->ref.enumeration ? id_map_query(field->ref.enumeration->by_id, id) : NULL;
    }
}

static void store_repeated(rmessage *reader, const decode_context *context, const wire_atom *atom, field_desc *field,
                           int depth)
{
    proto_env *env = reader->message->env;
    void **slot = string_map_query_or_insert(reader->fields, field->name);
    stored_value *stored = *slot;
    /* Values are keyed by name, and a hand-made description may give two
     * fields one name: a value stored for the other field (a singular cell,
     * or elements of another type) is never taken for this field's array. */
    if (!stored || stored->field != field) {
        stored = block_heap_alloc(reader->heap, sizeof *stored);
        stored->field = field;
        value_array_open(&stored->v.array, reader->heap);
        *slot = stored;
    }
    value_array *array = &stored->v.array;
    int wire = atom->wire_key & 7;
    /* A packed payload is accepted for every repeated scalar field, and a lone
     * element for a packed field: both encodings are valid on the wire. */
    if (wire == 2 && (field->label == LABEL_PACKED || proto_is_packable(field->type))) {
        int32_t before = array->count;
        int n = unpack_packed(context->buffer + atom->first, (int32_t)(atom->second - atom->first), field->type, array);
        if (n <= 0)
            proto_env_set_error(env, "Unpack packed field error");
        else if (field->type == TYPE_ENUM)
            name_enum_elements(field, array, before);
        /* An entry without elements is cleared again, so find and rmessage_size treat the field as
           absent. */
        if (array->count == 0) {
            proto_env_set_error(env, "rmessage decode packed data error");
            *slot = NULL;
        }
        return;
    }
    value_cell cell;
    /* If this fails while earlier elements exist, they stay in place and nothing is added. */
    if (atom_cell(reader, context, atom, field, 1, &cell, depth))
        value_array_push(array, cell);
    if (array->count == 0) {
        proto_env_set_error(env, "rmessage decode repeated data error");
        *slot = NULL;
    }
}

/* A failed atom sets the error but keeps any earlier value, and decode_message goes on with the
   next atom. */
static void store_singular(rmessage *reader, const decode_context *context, const wire_atom *atom, field_desc *field,
                           int depth)
{
    value_cell cell;
    if (!atom_cell(reader, context, atom, field, 0, &cell, depth)) {
        proto_env_set_error(reader->message->env, "rmessage decode data error");
        return;
    }
    stored_value *stored = block_heap_alloc(reader->heap, sizeof *stored);
    stored->field = field;
    /* The nested reader is copied into the entry so that rmessage_message can return its address;
       the copy refers to the same field map. */
    if (field->type == TYPE_MESSAGE)
        stored->v.message = *(rmessage *)cell.pair.first;
    else
        stored->v.cell = cell;
    /* A singular field that occurs again replaces the earlier value, as the
     * wire format prescribes (the last one wins). */
    void **slot = string_map_query_or_insert(reader->fields, field->name);
    *slot = stored;
}

/* Returns 0 only if the bytes can't be split into atoms. Errors in single fields are recorded on
   env without failing the message, so 1 does not mean that each field was stored. */
static int decode_message(rmessage *reader, message_desc *desc, const uint8_t *buffer, int32_t length, block_heap *heap,
                          int depth)
{
    reader->heap = heap;
    reader->message = desc;
    reader->fields = NULL;
    /* Zero bytes are a valid message with no fields set, unlike non-empty bytes that yield no
       atoms. */
    if (length <= 0) {
        reader->fields = string_map_new(1, heap);
        return 1;
    }
    decode_context context;
    int count = decode_context_open(&context, buffer, length);
    if (count <= 0) {
        decode_context_close(&context);
        proto_env_set_error(desc->env, "rmessage decode context error");
        reader->message = NULL;
        return 0;
    }
    /* Values are stored one per field name, so the message's field count
     * bounds the map however many atoms the bytes hold. */
    uint64_t names = desc->by_name ? desc->by_name->count : 1;
    /* Takes the smaller bound: 1000 atoms for a type with 3 field names ask for a map of 3. */
    reader->fields = string_map_new((uint64_t)count < names ? count : (int32_t)names, heap);
    for (int i = 0; i < count; ++i) {
        const wire_atom *atom = &context.atoms[i];
        field_desc *field = id_map_query(desc->by_number, (int32_t)((uint32_t)atom->wire_key >> 3));
        if (!field)
            continue;
        if (is_repeated(field))
            store_repeated(reader, &context, atom, field, depth);
        else
            store_singular(reader, &context, atom, field, depth);
    }
    /* The atoms can go now, because stored values refer to the buffer or the heap and not to the
       context. */
    decode_context_close(&context);
    return 1;
}

static rmessage *reader_new(proto_env *env, const char *message, byte_slice slice, int copy)
{
    message_desc *desc = proto_env_message(env, message);
    if (!desc) {
        proto_env_set_error(env, "Proto not found");
        return NULL;
    }
    int32_t length = slice.data && slice.length > 0 ? slice.length : 0;
    /* Doubling leaves space for the copied bytes as well as the decoded values. It is done in 64
       bits and capped, as twice a length of 2^30 would overflow int32_t. */
    int64_t hint = copy ? 2 * (int64_t)length : length;
    block_heap *heap = block_heap_new(hint > INT32_MAX ? INT32_MAX : (int32_t)hint);
    const uint8_t *bytes = (const uint8_t *)slice.data;
    if (copy && length) {
        uint8_t *own = block_heap_alloc(heap, length);
        memcpy(own, slice.data, (size_t)length);
        bytes = own;
    }
    rmessage decoded;
    if (!decode_message(&decoded, desc, bytes, length, heap, 0)) {
        block_heap_delete(heap);
        return NULL;
    }
    /* The reader is placed in its own heap, so deleting the heap frees it together with its
       values. */
    rmessage *reader = block_heap_alloc(heap, sizeof *reader);
    *reader = decoded;
    return reader;
}

/* Values may point into slice, so the caller must keep those bytes unchanged until the reader is
   deleted. */
rmessage *rmessage_new(proto_env *env, const char *message, byte_slice slice)
{
    return reader_new(env, message, slice, 0);
}

/* Decodes from a private copy, so the caller may release slice as soon as this returns. */
rmessage *rmessage_new_copy(proto_env *env, const char *message, byte_slice slice)
{
    return reader_new(env, message, slice, 1);
}

/* Call it on the top reader: a nested one names the same heap, so deleting it would free the whole
   tree. Shared empty readers have no heap and are left alone. */
void rmessage_delete(rmessage *reader)
{
    if (reader && reader->heap)
        block_heap_delete(reader->heap);
}

/* The stored value for a read, or null; *cell receives the cell to read (the
 * element for repeated fields, the default for absent ones). */
typedef struct read_target {
    field_desc *field;
    /* Null when cell is a default; rmessage_message uses this to tell a decoded sub-message from
       an absent one. */
    stored_value *stored;
    value_cell *cell;
} read_target;

/* Returns 0 for a null reader or name and for an unknown field. A known field that is absent still
   succeeds, with its default. */
static int find(rmessage *reader, const char *name, int32_t index, read_target *target)
{
    target->field = NULL;
    target->stored = NULL;
    target->cell = NULL;
    if (!reader || !name)
        return 0;
    stored_value *stored = reader->fields ? string_map_query(reader->fields, name) : NULL;
    if (stored) {
        target->field = stored->field;
        if (!is_repeated(stored->field)) {
            target->stored = stored;
            /* For a sub-message this storage holds a reader, not a cell, so the getters refuse
               TYPE_MESSAGE before reading it. */
            target->cell = &stored->v.cell;
            return 1;
        }
        value_cell *element = value_array_cell_at(&stored->v.array, index);
        if (element) {
            target->stored = stored;
            target->cell = element;
            return 1;
        }
        /* An index outside the elements reads as the field's default. */
    }
    field_desc *field = reader->message ? message_field(reader->message, name) : NULL;
    if (!field)
        return 0;
    target->field = field;
    target->cell = &field->def;
    return 1;
}

const char *rmessage_string(rmessage *reader, const char *name, int32_t index, int32_t *length)
{
    read_target t;
    *length = 0;
    if (!find(reader, name, index, &t) || t.field->type == TYPE_MESSAGE)
        return NULL;
    if (t.field->type == TYPE_ENUM) {
        const char *text = t.cell->e.name;
        *length = text ? (int32_t)strlen(text) : 0;
        return text;
    }
    int32_t n = t.cell->slice.length;
    *length = n < 0 ? -n : n;
    return t.cell->slice.data;
}

/* high may be null. It is cleared first, so it reads 0 on failure and for enums, whose id is
   returned alone. */
uint32_t rmessage_integer(rmessage *reader, const char *name, int32_t index, uint32_t *high)
{
    read_target t;
    if (high)
        *high = 0;
    if (!find(reader, name, index, &t) || t.field->type == TYPE_MESSAGE)
        return 0;
    if (t.field->type == TYPE_ENUM)
        return (uint32_t)t.cell->e.id;
    if (high)
        *high = t.cell->integer.high;
    return t.cell->integer.low;
}

/* The cell is read as a double without conversion, so the result has meaning for float and double
   fields alone. */
double rmessage_real(rmessage *reader, const char *name, int32_t index)
{
    read_target t;
    if (!find(reader, name, index, &t) || t.field->type == TYPE_MESSAGE)
        return 0.0;
    return t.cell->real;
}

/* Made on first request and cached in the descriptor, so absent sub-messages of one type share it.
   With no field map, find falls through to the defaults. Creating it lazily lets a type contain
   itself without endless recursion. */
static rmessage *empty_reader(message_desc *desc)
{
    if (!desc->empty_reader) {
        rmessage *reader = counted_malloc(sizeof *reader);
        reader->message = desc;
        reader->fields = NULL;
        reader->heap = NULL;
        desc->empty_reader = reader;
    }
    return desc->empty_reader;
}

/* The result belongs to the reader's heap or to the descriptor, so the caller must not delete it.
   An absent sub-message gives the shared empty reader. */
rmessage *rmessage_message(rmessage *reader, const char *name, int32_t index)
{
    read_target t;
    if (!find(reader, name, index, &t) || t.field->type != TYPE_MESSAGE) {
        if (reader && reader->message)
            proto_env_set_error(reader->message->env, "Invalid key for sub-message");
        return NULL;
    }
    if (t.stored) {
        /* A singular sub-message sits inside its entry; a repeated one is reached through the
           first pointer of its array cell. */
        if (!is_repeated(t.field))
            return &t.stored->v.message;
        return t.cell->pair.first;
    }
    return t.field->ref.message ? empty_reader(t.field->ref.message) : NULL;
}

/* Counts stored values, not defaults: the elements of a repeated field, 1 for a singular field
   that was present, otherwise 0. */
int32_t rmessage_size(rmessage *reader, const char *name)
{
    if (!reader || !reader->fields || !name)
        return 0;
    stored_value *stored = string_map_query(reader->fields, name);
    if (!stored)
        return 0;
    return is_repeated(stored->field) ? stored->v.array.count : 1;
}

/* *key is both cursor and result, so the caller must set it before the first call and pass it back
   each time. Returns the field's type code, or CODE_INVALID with *key null at the end. */
int rmessage_next(rmessage *reader, const char **key)
{
    if (!reader || !reader->fields) {
        *key = NULL;
        return CODE_INVALID;
    }
    void *value = NULL;
    *key = string_map_next(reader->fields, *key, &value);
    if (!*key)
        return CODE_INVALID;
    const field_desc *field = ((stored_value *)value)->field;
    return proto_type_code(field->type, field->label);
}
