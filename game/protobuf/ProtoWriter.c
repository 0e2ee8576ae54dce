/* Message writer: wire bytes built from field writes by name, in write order;
 * packed values and sub-messages are appended when the message is serialised. */
#include "game/protobuf/Protobuf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Values collected for one packed field until wmessage_buffer writes them as a single payload. */
typedef struct packed_field {
    int32_t number;
    int32_t type;
    value_array values;
} packed_field;

static proto_env *env_of(const wmessage *writer)
{
    return writer->message->env;
}

/* Allocates the writer, its first 64 bytes and its lists from the given heap, so nothing is freed
   one by one. */
static wmessage *writer_create(message_desc *desc, block_heap *heap)
{
    wmessage *writer = block_heap_alloc(heap, sizeof *writer);
    writer->message = desc;
    writer->heap = heap;
    writer->start = block_heap_alloc(heap, 64);
    writer->cursor = writer->start;
    writer->end = writer->start + 64;
    value_array_open(&writer->subs, heap);
    writer->packed = NULL;
    return writer;
}

/* Creates a root writer with a heap of its own, which every sub-message writer below it will
   share. Returns NULL for an unknown message name. */
wmessage *wmessage_new(proto_env *env, const char *message)
{
    message_desc *desc = proto_env_message(env, message);
    if (!desc)
        return NULL;
    return writer_create(desc, block_heap_new(0));
}

/* Releases the whole heap, including the writer, its sub-writers and any slice wmessage_buffer
   returned. Call it on the root only: a sub-writer holds the same heap, so deleting one would take
   the root with it. */
void wmessage_delete(wmessage *writer)
{
    if (writer)
        block_heap_delete(writer->heap);
}

/* Makes room for n more bytes at the cursor; the put functions do no checks of their own and
   depend on it. Growing moves the contents to a new block, so positions that must survive a call
   are kept as offsets from start. */
static void ensure(wmessage *writer, int64_t n)
{
    int64_t offset = writer->cursor - writer->start;
    int64_t capacity = writer->end - writer->start;
    if (capacity - offset >= n)
        return;
    /* With 60 of 64 bytes used and n = 20, one doubling to 128 is enough. The sums are 64-bit, so
       the limit check below sees the true size. */
    do
        capacity *= 2;
    while (offset + n > capacity);
    if (capacity > INT32_MAX) {
        fputs("protobuf: message larger than 2 GiB\n", stderr);
        abort();
    }
    uint8_t *buffer = block_heap_alloc(writer->heap, (int32_t)capacity);
    memcpy(buffer, writer->start, (size_t)offset);
    writer->start = buffer;
    writer->cursor = buffer + offset;
    writer->end = buffer + capacity;
}

/* Needs up to five free bytes, reserved beforehand by the caller. */
static void put_varint32(wmessage *writer, uint32_t v)
{
    writer->cursor += varint_encode32(v, writer->cursor);
}

static void put_varint64(wmessage *writer, uint64_t v)
{
    writer->cursor += varint_encode64(v, writer->cursor);
}

static void put_le32(wmessage *writer, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *writer->cursor++ = (uint8_t)(v >> (8 * i));
}

/* Field 1 with wire type 2 gives 1 << 3 | 2 = 0x0A. The key is a 32-bit varint, so it takes at
   most five bytes. */
static void put_key(wmessage *writer, int32_t number, int wire)
{
    put_varint32(writer, (uint32_t)number << 3 | (uint32_t)wire);
}

/* Finds the value list of a packed field, creating the map on first use and the list when its slot
   is still empty. Number and type are copied so packed_append can work without the field
   descriptor. */
static packed_field *packed_for(wmessage *writer, field_desc *field)
{
    if (!writer->packed)
        writer->packed = string_map_new(4, writer->heap);
    void **slot = string_map_query_or_insert(writer->packed, field->name);
    if (!*slot) {
        packed_field *packed = block_heap_alloc(writer->heap, sizeof *packed);
        packed->number = field->number;
        packed->type = field->type;
        value_array_open(&packed->values, writer->heap);
        *slot = packed;
    }
    return *slot;
}

/* Writes the value without its key, so single fields and packed payloads share it. Types not
   listed write nothing. */
static void write_integer_value(wmessage *writer, int type, uint32_t low, uint32_t high)
{
    uint64_t v = (uint64_t)high << 32 | low;
    switch (type) {
    case TYPE_INT64:
    case TYPE_UINT64:
    /* Int32 goes out as a 64-bit varint, so the caller's high word counts: -1 with high 0xFFFFFFFF
       takes ten bytes. */
    case TYPE_INT32:
        put_varint64(writer, v);
        break;
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        put_le32(writer, low);
        put_le32(writer, high);
        break;
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        put_le32(writer, low);
        break;
    case TYPE_BOOL:
    case TYPE_UINT32:
    case TYPE_ENUM:
        put_varint32(writer, low);
        break;
    case TYPE_SINT32:
        writer->cursor += zigzag_encode32((int32_t)low, writer->cursor);
        break;
    case TYPE_SINT64:
        writer->cursor += zigzag_encode64((int64_t)v, writer->cursor);
        break;
    }
}

/* Must agree with write_integer_value: the key announces the layout that function then writes. -1
   marks types with no integer form. */
static int integer_wire(int type)
{
    switch (type) {
    case TYPE_INT64:
    case TYPE_UINT64:
    case TYPE_INT32:
    case TYPE_BOOL:
    case TYPE_UINT32:
    case TYPE_ENUM:
    case TYPE_SINT32:
    case TYPE_SINT64:
        return 0;
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        return 1;
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        return 5;
    default:
        return -1;
    }
}

/* Writes one integer field at the cursor, or queues it if the field is packed. Calling it again
   for a repeated field adds another element. */
int wmessage_integer(wmessage *writer, const char *name, uint32_t low, uint32_t high)
{
    field_desc *field = message_field(writer->message, name);
    if (!field) {
        proto_env_set_error(env_of(writer), "wmessage_interger query key error");
        return -1;
    }
    /* An optional field equal to its default is left out, as a reader can supply the default
       itself. Enums compare only the id. */
    if (field->label == LABEL_OPTIONAL) {
        if (field->type == TYPE_ENUM) {
            if ((int32_t)low == field->def.e.id)
                return 0;
        } else if (low == field->def.integer.low && high == field->def.integer.high) {
            return 0;
        }
    }
    if (field->label == LABEL_PACKED) {
        value_array_push_integer(&packed_for(writer, field)->values, low, high);
        return 0;
    }
    int wire = integer_wire(field->type);
    if (wire < 0)
        return 0;
    /* Covers the largest case, a five-byte key and a ten-byte varint. */
    ensure(writer, 20);
    put_key(writer, field->number, wire);
    write_integer_value(writer, field->type, low, high);
    return 0;
}

static void put_double(wmessage *writer, double value)
{
    uint64_t bits;
    memcpy(&bits, &value, 8);
    put_le32(writer, (uint32_t)bits);
    put_le32(writer, (uint32_t)(bits >> 32));
}

/* Narrows to float first, so the four bytes written hold the rounded value. */
static void put_float(wmessage *writer, double value)
{
    float f = (float)value;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    put_le32(writer, bits);
}

int wmessage_real(wmessage *writer, const char *name, double value)
{
    field_desc *field = message_field(writer->message, name);
    if (!field) {
        proto_env_set_error(env_of(writer), "wmessage_real query key error");
        return -1;
    }
    /* NaN is equal to nothing, itself included, so it is never dropped as a default. */
    if (field->label == LABEL_OPTIONAL && value == field->def.real)
        return 0;
    if (field->label == LABEL_PACKED) {
        value_array_push_real(&packed_for(writer, field)->values, value);
        return 0;
    }
    ensure(writer, 18);
    if (field->type == TYPE_DOUBLE) {
        put_key(writer, field->number, 1);
        put_double(writer, value);
    } else if (field->type == TYPE_FLOAT) {
        put_key(writer, field->number, 5);
        put_float(writer, value);
    }
    return 0;
}

/* Id of an enum value named by (text, length); 0 when found. */
static int enum_id(const field_desc *field, const char *text, int32_t length, int32_t *id)
{
    /* The name lookup takes a NUL-terminated string while text may not be terminated, so it is
       copied first. The NUL check matters because the copy would otherwise be cut short, and
       "A\0B" would match a value named A. */
    if (!field->ref.enumeration)
        return 1;
    if (memchr(text, '\0', (size_t)length))
        return 1; /* no value name holds a NUL */
    char small[128];
    /* Up to 127 characters fit on the stack with the terminator; from 128 on the copy is allocated
       and freed after the lookup. */
    char *copy = (size_t)length < sizeof small ? small : counted_malloc((size_t)length + 1);
    memcpy(copy, text, (size_t)length);
    copy[length] = '\0';
    int missing = name_id_map_query(field->ref.enumeration->by_name, copy, id);
    if (copy != small)
        counted_free(copy);
    return missing;
}

/* Decides whether an optional field can be left out. Bytes fields count as default only when
   empty, and an enum is compared by the name of its default value, so one without a default name
   is always written. */
static int string_is_default(const field_desc *field, const char *text, int32_t length)
{
    switch (field->type) {
    case TYPE_STRING: {
        const char *def = field->def.slice.data ? field->def.slice.data : "";
        /* The stored length may be negative; only its magnitude is used. */
        int32_t def_length = field->def.slice.length < 0 ? -field->def.slice.length : field->def.slice.length;
        return length == def_length && memcmp(text, def, (size_t)length) == 0;
    }
    case TYPE_BYTES:
        return length == 0;
    case TYPE_ENUM: {
        const char *def = field->def.e.name;
        return def && strlen(def) == (size_t)length && memcmp(text, def, (size_t)length) == 0;
    }
    default:
        return 0;
    }
}

/* Writes a string, a bytes field or an enum given by name. An unknown enum name sets the error and
   returns -1 with nothing written. */
int wmessage_string(wmessage *writer, const char *name, const char *text, int32_t length)
{
    field_desc *field = message_field(writer->message, name);
    if (!field) {
        proto_env_set_error(env_of(writer), "wmessage_string query key error");
        return -1;
    }
    if (!text)
        text = "";
    /* A length of 0 means measure the text, and -1 counts the terminator as well: "abc" gives 3 or
       4. */
    if (length <= 0)
        length = (int32_t)strlen(text) - length;
    if (field->label == LABEL_OPTIONAL && string_is_default(field, text, length))
        return 0;
    if (field->label == LABEL_PACKED) {
        /* Of the types this function handles, only enums can be packed; other packed fields are
           skipped without an error. */
        if (field->type != TYPE_ENUM)
            return 0;
        int32_t id;
        if (enum_id(field, text, length, &id)) {
            proto_env_set_error(env_of(writer), "wmessage_string packed invalid enum");
            return -1;
        }
        value_array_push_integer(&packed_for(writer, field)->values, (uint32_t)id, 0);
        return 0;
    }
    switch (field->type) {
    case TYPE_STRING:
    case TYPE_BYTES:
        /* The 20 spare bytes hold the key and the length varint, at most five bytes each. The sum
           is 64-bit so that a length near the int limit does not overflow. */
        ensure(writer, 20 + (int64_t)length);
        put_key(writer, field->number, 2);
        put_varint32(writer, (uint32_t)length);
        memcpy(writer->cursor, text, (size_t)length);
        writer->cursor += length;
        return 0;
    case TYPE_ENUM: {
        int32_t id;
        if (enum_id(field, text, length, &id)) {
            proto_env_set_error(env_of(writer), "wmessage_string invalid enum");
            return -1;
        }
        ensure(writer, 20);
        put_key(writer, field->number, 0);
        put_varint32(writer, (uint32_t)id);
        return 0;
    }
    default:
        return 0;
    }
}

/* Returns a writer for a nested message, to be filled before the parent is serialised. Nothing
   goes into the parent yet, because the length that precedes the payload is not known until the
   sub-message is complete. */
wmessage *wmessage_message(wmessage *writer, const char *name)
{
    field_desc *field = message_field(writer->message, name);
    if (!field || field->type != TYPE_MESSAGE || !field->ref.message) {
        proto_env_set_error(env_of(writer), "wmessage_message query key error");
        return NULL;
    }
    wmessage *sub = writer_create(field->ref.message, writer->heap);
    value_cell cell;
    memset(&cell, 0, sizeof cell);
    /* Keeps the writer with its field, whose number wmessage_buffer needs for the key. */
    cell.pair.first = sub;
    cell.pair.second = field;
    value_array_push(&writer->subs, cell);
    return sub;
}

/* Called for each entry of the packed map; writes key, byte length and then all values of one
   field. */
static void packed_append(void *value, void *user)
{
    packed_field *packed = value;
    wmessage *writer = user;
    int32_t n = packed->values.count;
    if (n == 0)
        return;
    ensure(writer, 20);
    put_key(writer, packed->number, 2);
    switch (packed->type) {
    case TYPE_DOUBLE:
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        /* Reserving comes before the multiplication below: a count for which 8 * n would overflow
           an int makes ensure abort first. */
        ensure(writer, 10 + 8 * (int64_t)n);
        put_varint32(writer, (uint32_t)(8 * n));
        for (int32_t i = 0; i < n; ++i) {
            value_cell *cell = &packed->values.cells[i];
            if (packed->type == TYPE_DOUBLE) {
                put_double(writer, cell->real);
            } else {
                put_le32(writer, cell->integer.low);
                put_le32(writer, cell->integer.high);
            }
        }
        return;
    case TYPE_FLOAT:
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        ensure(writer, 10 + 4 * (int64_t)n);
        put_varint32(writer, (uint32_t)(4 * n));
        for (int32_t i = 0; i < n; ++i) {
            value_cell *cell = &packed->values.cells[i];
            if (packed->type == TYPE_FLOAT)
                put_float(writer, cell->real);
            else
                put_le32(writer, cell->integer.low);
        }
        return;
    case TYPE_INT64:
    case TYPE_UINT64:
    case TYPE_INT32:
    case TYPE_BOOL:
    case TYPE_UINT32:
    case TYPE_ENUM:
    case TYPE_SINT32:
    case TYPE_SINT64: {
        /* The payload is written behind an estimated length, then the length
         * is patched, moving the payload when its varint size changed. */
        uint32_t provisional = packed->type == TYPE_BOOL ? (uint32_t)n : 2u * (uint32_t)n;
        uint8_t scratch[10];
        int provisional_size = varint_encode32(provisional, scratch);
        ensure(writer, provisional_size);
        /* Both positions are offsets because ensure in the loop may move the buffer. */
        int64_t length_at = writer->cursor - writer->start;
        put_varint32(writer, provisional);
        int64_t payload_at = writer->cursor - writer->start;
        for (int32_t i = 0; i < n; ++i) {
            ensure(writer, 10);
            value_cell *cell = &packed->values.cells[i];
            write_integer_value(writer, packed->type, cell->integer.low, cell->integer.high);
        }
        int64_t payload = (writer->cursor - writer->start) - payload_at;
        int actual_size = varint_encode32((uint32_t)payload, scratch);
        /* 100 one-byte values are guessed at 200, a two-byte length, but need 100, a one-byte
           length, so the payload moves down by one. 50 three-byte values go from a guess of 100 to
           150 and move up by one, which needs extra room first. */
        if (actual_size != provisional_size) {
            int64_t shift = actual_size - provisional_size;
            if (shift > 0)
                ensure(writer, shift);
            /* The ranges overlap, hence memmove. It has to run before the length is written, as a
               longer length would overwrite the first payload byte. */
            memmove(writer->start + payload_at + shift, writer->start + payload_at, (size_t)payload);
            writer->cursor += shift;
        }
        /* Scratch now holds the real length; it is written even when the width was right, because
           the guessed value may still differ. */
        memcpy(writer->start + length_at, scratch, (size_t)actual_size);
        return;
    }
    default:
        /* The key is already out, so n zero bytes with a matching length follow it, keeping the
           fields behind it readable, and the error is set. */
        ensure(writer, 10 + (int64_t)n);
        put_varint32(writer, (uint32_t)n);
        memset(writer->cursor, 0, (size_t)n);
        writer->cursor += n;
        proto_env_set_error(env_of(writer), "wmessage type error when pack packed");
        return;
    }
}

/* Finishes the message and returns its bytes: direct writes first, then packed fields, then
   sub-messages in the order they were created. The slice points into the writer's own buffer, so
   it lasts no longer than the heap. */
byte_slice wmessage_buffer(wmessage *writer)
{
    /* Packed values and sub-messages are appended once: serialising again
     * returns the same bytes plus whatever was written since. */
    if (writer->packed) {
        string_map_for_each(writer->packed, packed_append, writer);
        /* Packed values written after this start a new map and come out as a second payload under
           the same field number. */
        writer->packed = NULL;
    }
    for (int32_t i = 0; i < writer->subs.count; ++i) {
        wmessage *sub = writer->subs.cells[i].pair.first;
        field_desc *field = writer->subs.cells[i].pair.second;
        /* Serialises the sub-message first, recursing through its own children, to learn its
           length. The bytes lie in the sub-writer's buffer, so growing this one does not move
           them. An empty sub-message still gets a key and a zero length. */
        byte_slice bytes = wmessage_buffer(sub);
        ensure(writer, 20 + (int64_t)bytes.length);
        put_key(writer, field->number, 2);
        put_varint32(writer, (uint32_t)bytes.length);
        memcpy(writer->cursor, bytes.data, (size_t)bytes.length);
        writer->cursor += bytes.length;
    }
    /* Starts an empty list so that a later call does not append the same sub-messages again. Their
       bytes are already copied, so further writes to those sub-writers no longer reach this
       message. */
    value_array_open(&writer->subs, writer->heap);
    byte_slice result = {(char *)writer->start, (int32_t)(writer->cursor - writer->start)};
    return result;
}
