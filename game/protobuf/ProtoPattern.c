/* Patterns: chosen fields of a message mapped onto a flat record of slots,
 * packed to and unpacked from wire bytes in one pass.
 *
 * Records are laid out without padding, so every slot is read and written
 * with memcpy. An array slot holds a pointer to its value_array (a zero slot
 * is an empty array), which keeps the array itself properly aligned. */
#include "game/protobuf/Protobuf.h"

#include <stdlib.h>
#include <string.h>

/* Compiles a format such as "id %d name %s" into a sorted table of fields, then uses that table to
   move values between a flat record and wire bytes. pattern_new resolves each name against the
   message descriptor, checks the slot type and sets the offset; pattern_finish must run before the
   table is used, since lookups depend on its sort. pattern_pack walks the table and writes slots
   through an out_buffer that tracks the remaining room. pattern_unpack looks up each atom's field
   number, stores the value, then gives defaults to slots that got no atom. Array slots own heap
   arrays that pattern_close_arrays releases. */
int pattern_slot_size(int ctype)
{
    switch (ctype) {
    case CTYPE_INT32:
    case CTYPE_FLOAT:
        return 4;
    case CTYPE_INT64:
    case CTYPE_DOUBLE:
        return 8;
    case CTYPE_BOOL:
    case CTYPE_INT8:
        return 1;
    case CTYPE_INT16:
        return 2;
    case CTYPE_ARRAY:
    case CTYPE_PACKED:
        return VALUE_ARRAY_SLOT_SIZE;
    case CTYPE_CELL:
        return 16;
    default:
        return 0;
    }
}

/* Maps the letter after '%' to a slot type; 0 means no such letter, which pattern_new reports as
   an invalid ctype. Case matters: 'd' is a 4-byte integer slot, 'D' an 8-byte one. */
static int letter_ctype(char letter, int label)
{
    switch (letter) {
    case 'd':
        return CTYPE_INT32;
    case 'D':
        return CTYPE_INT64;
    case 'F':
        return CTYPE_DOUBLE;
    case 'f':
        return CTYPE_FLOAT;
    case 'b':
        return CTYPE_BOOL;
    case 'c':
        return CTYPE_INT8;
    case 'h':
        return CTYPE_INT16;
    /* The one letter that depends on the label. On a singular field it gives CTYPE_ARRAY, which
       ctype_allowed then rejects. */
    case 'a':
        return label == LABEL_PACKED ? CTYPE_PACKED : CTYPE_ARRAY;
    case 's':
        return CTYPE_CELL;
    default:
        return 0;
    }
}

/* The label is tested before the type, because a repeated or packed field lives in an array slot
   whatever its elements are. */
static int ctype_allowed(const field_desc *field, int ctype)
{
    if (field->label == LABEL_REPEATED)
        return ctype == CTYPE_ARRAY;
    if (field->label == LABEL_PACKED)
        return ctype == CTYPE_PACKED;
    switch (field->type) {
    case TYPE_STRING:
    case TYPE_MESSAGE:
    case TYPE_BYTES:
        return ctype == CTYPE_CELL;
    case TYPE_DOUBLE:
    case TYPE_FLOAT:
        return ctype == CTYPE_DOUBLE || ctype == CTYPE_FLOAT;
    case TYPE_ENUM:
        return ctype == CTYPE_INT32 || ctype == CTYPE_INT64 || ctype == CTYPE_INT8 || ctype == CTYPE_INT16;
    /* Remaining types are treated as integers and may go into a narrower slot; unpacking then
       keeps just the low bits. */
    default:
        return ctype == CTYPE_INT32 || ctype == CTYPE_INT64 || ctype == CTYPE_BOOL || ctype == CTYPE_INT8 ||
               ctype == CTYPE_INT16;
    }
}

static int is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* Next token of the format; returns its length, 0 at the end. */
static int next_token(const char **text, const char **token)
{
    /* The token is not zero-terminated, so callers need the returned length. *text is left just
       past it for the next call. */
    const char *p = *text;
    while (*p && is_space(*p))
        ++p;
    *token = p;
    while (*p && !is_space(*p))
        ++p;
    *text = p;
    return (int)(p - *token);
}

/* Number of (name, type) pairs in a format body. */
static int count_pairs(const char *body)
{
    /* Advances its own copy of the body pointer, so pattern_new can scan the same text again. A
       trailing name without a type is not counted: "a %d b" gives 1. */
    int n = 0;
    const char *token;
    for (;;) {
        if (!next_token(&body, &token))
            return n;
        if (!next_token(&body, &token))
            return n;
        ++n;
    }
}

/* Header and field table form one block, which is why pattern_delete needs a single free. A
   negative count is treated as 0. The caller fills the zeroed fields and then calls
   pattern_finish. */
pattern *pattern_alloc(proto_env *env, int32_t count)
{
    size_t size = sizeof(pattern) + (size_t)(count > 0 ? count : 0) * sizeof(pattern_field);
    pattern *pat = counted_malloc(size);
    memset(pat, 0, size);
    pat->env = env;
    pat->count = count > 0 ? count : 0;
    return pat;
}

/* Orders by number, then by offset, so entries sharing a number sit together in a fixed order that
   find_field counts on. Comparing instead of subtracting avoids signed overflow. */
static int compare_fields(const void *a, const void *b)
{
    const pattern_field *x = a, *y = b;
    if (x->number != y->number)
        return x->number < y->number ? -1 : 1;
    return x->offset < y->offset ? -1 : x->offset > y->offset;
}

/* Call it once numbers, offsets and slot types are set: find_field's binary search needs the
   order, and pattern_pack emits fields in it. */
void pattern_finish(pattern *pat)
{
    qsort(pat->fields, (size_t)pat->count, sizeof(pattern_field), compare_fields);
    pat->extent = 0;
    for (int32_t i = 0; i < pat->count; ++i) {
        /* The extent is the furthest slot end, not the sum of sizes, since explicit offsets may
           leave gaps. Slots of 4 bytes at 0 and 8 bytes at 16 give 24. */
        int32_t end = pat->fields[i].offset + pattern_slot_size(pat->fields[i].ctype);
        if (end > pat->extent)
            pat->extent = end;
    }
}

/* Offsets come from the caller's array, in format order, unless the format starts with '@' or
   offsets is null. On failure the error is set on env and NULL is returned; a successful result is
   released with pattern_delete. */
pattern *pattern_new(proto_env *env, const char *message, const char *format, const int32_t *offsets)
{
    message_desc *desc = proto_env_message(env, message);
    if (!desc) {
        proto_env_set_error(env, "Pattern new can't find proto");
        return NULL;
    }
    /* A missing offsets array also selects automatic layout, but the error texts follow the '@'
       alone, hence two flags. */
    int automatic = format[0] == '@' || !offsets;
    int explicit_form = format[0] != '@';
    const char *body = format[0] == '@' ? format + 1 : format;
    int n = count_pairs(body);
    pattern *pat = pattern_alloc(env, n);
    int32_t offset = 0;
    const char *text = body;
    for (int i = 0; i < n; ++i) {
        const char *name, *type;
        int name_length = next_token(&text, &name);
        next_token(&text, &type);
        /* Names of up to 127 characters fit here with their terminator. A longer one gets a
           temporary block, freed right after the lookup so that the error path has just the
           pattern to release. */
        char small[128];
        char *key = name_length < (int)sizeof small ? small : counted_malloc((size_t)name_length + 1);
        memcpy(key, name, (size_t)name_length);
        key[name_length] = '\0';
        field_desc *field = message_field(desc, key);
        if (key != small)
            counted_free(key);
        const char *error = NULL;
        int ctype = 0;
        /* The order of tests matters: the field must exist before its label can steer
           letter_ctype, and that must yield a slot type before ctype_allowed is asked. Characters
           after the letter are ignored. */
        if (!field)
            error = explicit_form ? "Pattern new query none exist field" : "Pattern @new query none exist field";
        else if (type[0] != '%' || !(ctype = letter_ctype(type[1], field->label)))
            error = explicit_form ? "Pattern new use an invalid ctype" : "Pattern @new use an invalid ctype";
        else if (!ctype_allowed(field, ctype))
            error = explicit_form ? "Pattern new ctype check error" : "Pattern @new ctype check error";
        if (error) {
            proto_env_set_error(env, error);
            pattern_delete(pat);
            return NULL;
        }
        pattern_field *pf = &pat->fields[i];
        pf->number = field->number;
        pf->field_type = field->type;
        pf->label = field->label;
        pf->ctype = ctype;
        /* The cell is copied, but a string default still points at the same text as the
           descriptor's. */
        pf->def = field->def;
        if (automatic) {
            /* Slots follow each other in format order: "a %d b %D c %b" puts a at 0, b at 4 and c
               at 12, for an extent of 13. Offsets are fixed before pattern_finish sorts, so
               sorting moves no slot. */
            pf->offset = offset;
            offset += pattern_slot_size(ctype);
        } else {
            pf->offset = offsets[i];
        }
    }
    pattern_finish(pat);
    return pat;
}

void pattern_delete(pattern *pat)
{
    counted_free(pat);
}

/* ---- slot access ------------------------------------------------------------------ */

static value_array *slot_array(const void *record, const pattern_field *pf)
{
    value_array *array;
    memcpy(&array, (const char *)record + pf->offset, sizeof array);
    return array;
}

/* Returns the slot's array, or creates an empty one and stores its pointer if the slot is zero.
   The struct comes from counted_malloc and is owned by the record. */
static value_array *open_slot_array(void *record, const pattern_field *pf)
{
    value_array *array = slot_array(record, pf);
    if (!array) {
        array = counted_malloc(sizeof *array);
        value_array_open(array, NULL);
        memcpy((char *)record + pf->offset, &array, sizeof array);
    }
    return array;
}

/* Zeroing each slot after the free makes a second call harmless and lets a later unpack open a new
   array. */
void pattern_close_arrays(pattern *pat, void *record)
{
    for (int32_t i = 0; i < pat->count; ++i) {
        const pattern_field *pf = &pat->fields[i];
        if (pf->ctype != CTYPE_ARRAY && pf->ctype != CTYPE_PACKED)
            continue;
        value_array *array = slot_array(record, pf);
        if (array) {
            value_array_close(array);
            counted_free(array);
            memset((char *)record + pf->offset, 0, sizeof array);
        }
    }
}

/* ---- pack ----------------------------------------------------------------------------- */

typedef struct out_buffer {
    uint8_t *p;
    /* Bytes still free from p onwards; the two must move together. */
    int64_t room;
    /* Set when a value has no valid encoding. Both kinds of failure return 0 up the call chain,
       and this flag lets pattern_pack tell them apart. */
    int unencodable;
} out_buffer;

/* Writes all n bytes or none; a failed call leaves p and room untouched. */
static int put_bytes(out_buffer *out, const void *bytes, int64_t n)
{
    if (out->room < n)
        return 0;
    /* An empty value may come with a null pointer, which memcpy must not be given. */
    if (n)
        memcpy(out->p, bytes, (size_t)n);
    out->p += n;
    out->room -= n;
    return 1;
}

static int put_varint(out_buffer *out, uint64_t v)
{
    /* At 7 bits per byte a 64-bit value needs at most 10 bytes. Encoding into scratch first lets
       the room check use the true size. */
    uint8_t scratch[10];
    return put_bytes(out, scratch, varint_encode64(v, scratch));
}

/* Shifts put the low byte first whatever the host's byte order: 0x0102 at width 4 becomes 02 01 00
   00. The width may be at most 8. */
static int put_le(out_buffer *out, uint64_t v, int width)
{
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = (uint8_t)(v >> (8 * i));
    return put_bytes(out, bytes, width);
}

/* The slot's number as a 64-bit value (see the encoding rules). */
static uint64_t slot_number(const char *slot, int ctype)
{
    /* Narrow integers are zero-extended, not sign-extended: an 8-bit slot holding -1 yields 255. */
    switch (ctype) {
    case CTYPE_INT32: {
        uint32_t v;
        memcpy(&v, slot, 4);
        return v;
    }
    case CTYPE_INT64:
    case CTYPE_DOUBLE:
    case CTYPE_CELL: {
        uint64_t v;
        memcpy(&v, slot, 8);
        return v;
    }
    case CTYPE_FLOAT: {
        float f;
        memcpy(&f, slot, 4);
        /* Widened so that a real travels as the bits of a double, the same form array cells use.
           encode_number narrows it again for TYPE_FLOAT. */
        double d = f;
        uint64_t v;
        memcpy(&v, &d, 8);
        return v;
    }
    case CTYPE_BOOL:
    case CTYPE_INT8:
        return (uint8_t)slot[0];
    case CTYPE_INT16: {
        uint16_t v;
        memcpy(&v, slot, 2);
        return v;
    }
    default:
        return 0;
    }
}

/* Writes the value without its tag, so pack_one and pack_packed can share it. For real types v
   must hold the bits of a double. */
static int encode_number(out_buffer *out, int field_type, uint64_t v)
{
    switch (field_type) {
    case TYPE_DOUBLE:
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        return put_le(out, v, 8);
    case TYPE_FLOAT: {
        double d;
        memcpy(&d, &v, 8);
        float f = (float)d;
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return put_le(out, bits, 4);
    }
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        return put_le(out, (uint32_t)v, 4);
    case TYPE_INT64:
    case TYPE_UINT64:
    /* All 64 bits are kept, so -1 from an 8-byte slot takes ten bytes. */
    case TYPE_INT32:
        return put_varint(out, v);
    case TYPE_BOOL:
    case TYPE_UINT32:
    case TYPE_ENUM:
        /* Cut to 32 bits so that the upper half of the slot is not sent. */
        return put_varint(out, (uint32_t)v);
    case TYPE_SINT32: {
        uint8_t scratch[10];
        return put_bytes(out, scratch, zigzag_encode32((int32_t)(uint32_t)v, scratch));
    }
    case TYPE_SINT64: {
        uint8_t scratch[10];
        return put_bytes(out, scratch, zigzag_encode64((int64_t)v, scratch));
    }
    default:
        out->unencodable = 1;
        return 0;
    }
}

/* Gives the low three bits of a tag: 0 varint, 1 eight bytes, 2 length-prefixed, 5 four bytes.
   Groups also fall to 0, so pack_one filters them out first. */
static int wire_type_of(int field_type)
{
    switch (field_type) {
    case TYPE_FLOAT:
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        return 5;
    case TYPE_DOUBLE:
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        return 1;
    case TYPE_STRING:
    case TYPE_MESSAGE:
    case TYPE_BYTES:
        return 2;
    default:
        return 0;
    }
}

/* Writes one field whose value is in `slot` of slot type `ctype`. */
static int pack_one(out_buffer *out, const pattern_field *pf, const char *slot, int ctype)
{
    /* A group counts as success: nothing is written and packing goes on. */
    if (pf->field_type == TYPE_GROUP)
        return 1;
    int wire = wire_type_of(pf->field_type);
    /* The tag is the number shifted left by 3 plus the wire type: string field 5 gives 5 * 8 + 2 =
       42. */
    if (!put_varint(out, (uint32_t)pf->number << 3 | (uint32_t)wire))
        return 0;
    if (wire == 2) {
        byte_slice slice;
        memcpy(&slice, slot, sizeof slice);
        int64_t length = slice.length;
        /* A negative length is accepted for strings alone, and its magnitude is added to strlen:
           "abc" with -1 sends 4 bytes, the terminator included. */
        if (length < 0) {
            if (pf->field_type != TYPE_STRING || !slice.data)
                return out->unencodable = 1, 0;
            length = (int64_t)strlen(slice.data) - length;
        }
        /* A null pointer is fine with length 0, which goes out as a tag and a zero length. */
        if (length && !slice.data)
            return out->unencodable = 1, 0;
        return put_varint(out, (uint32_t)length) && put_bytes(out, slice.data, length);
    }
    return encode_number(out, pf->field_type, slot_number(slot, ctype));
}

/* Tells whether an optional slot can be left off the wire. Integers are compared at slot width: a
   default of 300 is 44 in an 8-bit slot and still matches. */
static int equals_default(const pattern_field *pf, const char *slot)
{
    const value_cell *def = &pf->def;
    uint64_t def64 = (uint64_t)def->integer.high << 32 | def->integer.low;
    /* An enum default keeps its number in e.id, so that replaces the two integer halves. */
    if (pf->field_type == TYPE_ENUM)
        def64 = (uint32_t)def->e.id;
    switch (pf->ctype) {
    case CTYPE_INT32: {
        uint32_t v;
        memcpy(&v, slot, 4);
        return v == (uint32_t)def64;
    }
    case CTYPE_INT64: {
        uint64_t v;
        memcpy(&v, slot, 8);
        return v == def64;
    }
    case CTYPE_INT8:
        return (uint8_t)slot[0] == (uint8_t)def64;
    case CTYPE_INT16: {
        uint16_t v;
        memcpy(&v, slot, 2);
        return v == (uint16_t)def64;
    }
    case CTYPE_DOUBLE: {
        double v;
        memcpy(&v, slot, 8);
        return v == def->real;
    }
    case CTYPE_FLOAT: {
        float v;
        memcpy(&v, slot, 4);
        /* The default is narrowed just as store_default does it; 0.1 as a float would not equal
           0.1 as a double. */
        return v == (float)def->real;
    }
    case CTYPE_BOOL:
        /* Compares truth values, so a slot byte of 2 matches a default of 1. */
        return (slot[0] != 0) == (def->integer.low != 0);
    case CTYPE_CELL: {
        byte_slice slice;
        memcpy(&slice, slot, sizeof slice);
        /* Bytes count as absent when the pointer is null; an empty but non-null value is still
           packed. */
        if (pf->field_type == TYPE_BYTES)
            return slice.data == NULL;
        /* A sub-message has no default to match, so its slot is packed even when empty. */
        if (pf->field_type != TYPE_STRING)
            return 0;
        const char *def_text = def->slice.data ? def->slice.data : "";
        int32_t def_length = def->slice.length < 0 ? -def->slice.length : def->slice.length;
        if (!slice.data)
            return def_length == 0;
        /* With a zero or negative length the text runs to its terminator. A positive length must
           equal the default's before memcmp is reached. */
        if (slice.length <= 0)
            return strcmp(slice.data, def_text) == 0;
        return slice.length == def_length && memcmp(slice.data, def_text, (size_t)def_length) == 0;
    }
    default:
        return 0;
    }
}

/* Writes one tag, one length and the elements back to back. An empty or null array writes nothing,
   not even the tag. */
static int pack_packed(out_buffer *out, const pattern_field *pf, const value_array *array)
{
    int32_t n = array ? array->count : 0;
    if (n == 0)
        return 1;
    if (!proto_is_packable(pf->field_type))
        return out->unencodable = 1, 0;
    if (!put_varint(out, (uint32_t)pf->number << 3 | 2))
        return 0;
    int wire = wire_type_of(pf->field_type);
    if (wire == 1 || wire == 5) {
        int width = wire == 1 ? 8 : 4;
        /* Fixed-width elements give the payload size in advance: three 4-byte values make 12. The
           room for all of them is checked once, before the first is written. */
        if (!put_varint(out, (uint64_t)width * (uint64_t)n) || out->room < (int64_t)width * n)
            return 0;
        for (int32_t i = 0; i < n; ++i) {
            uint64_t v;
            memcpy(&v, &array->cells[i], 8);
            if (!encode_number(out, pf->field_type, v))
                return 0;
        }
        return 1;
    }
    uint8_t scratch[10];
    /* The payload size of varints is known only after encoding, so the prefix is first sized from
       the element count. An element takes at least one byte, so this guess is never too large and
       the shift below is never negative. */
    int provisional_size = varint_encode32((uint32_t)n, scratch);
    uint8_t *length_at = out->p;
    if (!put_bytes(out, scratch, provisional_size))
        return 0;
    uint8_t *payload_at = out->p;
    for (int32_t i = 0; i < n; ++i) {
        uint64_t v;
        memcpy(&v, &array->cells[i], 8);
        if (!encode_number(out, pf->field_type, v))
            return 0;
    }
    int64_t payload = out->p - payload_at;
    int actual_size = varint_encode32((uint32_t)payload, scratch);
    int64_t shift = actual_size - provisional_size;
    /* For example, 100 elements of two bytes reserve a 1-byte prefix, but a payload of 200 needs
       2, so the payload moves up by 1. The ranges overlap, hence memmove. */
    if (shift) {
        if (shift > out->room)
            return 0;
        memmove(payload_at + shift, payload_at, (size_t)payload);
        out->p += shift;
        out->room -= shift;
    }
    memcpy(length_at, scratch, (size_t)actual_size);
    return 1;
}

/* slice->length is the capacity on entry and the bytes written on success, when the room left is
   returned: capacity 100 with 30 bytes written sets 30 and returns 70. On failure the length is
   unchanged, though part of the buffer may have been written. */
int pattern_pack(pattern *pat, const void *record, byte_slice *slice)
{
    out_buffer out = {(uint8_t *)slice->data, slice->length, 0};
    for (int32_t i = 0; i < pat->count; ++i) {
        const pattern_field *pf = &pat->fields[i];
        const char *slot = (const char *)record + pf->offset;
        int ok = 1;
        switch (pf->label) {
        case LABEL_OPTIONAL:
            if (!equals_default(pf, slot))
                ok = pack_one(&out, pf, slot, pf->ctype);
            break;
        case LABEL_REQUIRED:
            ok = pack_one(&out, pf, slot, pf->ctype);
            break;
        case LABEL_REPEATED: {
            const value_array *array = slot_array(record, pf);
            /* Each element gets its own tag, and a null array counts as empty. */
            for (int32_t k = 0; ok && array && k < array->count; ++k)
                ok = pack_one(&out, pf, (const char *)&array->cells[k], CTYPE_CELL);
            break;
        }
        case LABEL_PACKED:
            ok = pack_packed(&out, pf, slot_array(record, pf));
            break;
        }
        if (!ok)
            return out.unencodable ? PATTERN_PACK_UNENCODABLE : PATTERN_PACK_NO_ROOM;
    }
    slice->length = (int32_t)(out.p - (uint8_t *)slice->data);
    return (int)out.room;
}

/* ---- unpack ------------------------------------------------------------------------------ */

static void store_default(void *record, const pattern_field *pf)
{
    char *slot = (char *)record + pf->offset;
    const value_cell *def = &pf->def;
    /* An enum default holds an id and a name. Taking the id with a zero high half keeps the name
       out of 64-bit slots. */
    uint32_t low = pf->field_type == TYPE_ENUM ? (uint32_t)def->e.id : def->integer.low;
    uint32_t high = pf->field_type == TYPE_ENUM ? 0 : def->integer.high;
    switch (pf->ctype) {
    case CTYPE_ARRAY:
    case CTYPE_PACKED:
        /* Leaves a usable array even when the field was absent; elements already in an existing
           array are kept. */
        open_slot_array(record, pf);
        break;
    case CTYPE_INT32:
        memcpy(slot, &low, 4);
        break;
    case CTYPE_INT64: {
        uint64_t v = (uint64_t)high << 32 | low;
        memcpy(slot, &v, 8);
        break;
    }
    case CTYPE_DOUBLE:
        if (pf->field_type == TYPE_ENUM) {
            uint64_t v = low;
            memcpy(slot, &v, 8);
        } else {
            memcpy(slot, def, 8);
        }
        break;
    case CTYPE_FLOAT: {
        float f = (float)def->real;
        memcpy(slot, &f, 4);
        break;
    }
    case CTYPE_BOOL:
        slot[0] = low != 0;
        break;
    case CTYPE_INT8:
        slot[0] = (char)(uint8_t)low;
        break;
    case CTYPE_INT16: {
        uint16_t v = (uint16_t)low;
        memcpy(slot, &v, 2);
        break;
    }
    case CTYPE_CELL:
        if (pf->field_type == TYPE_ENUM) {
            value_cell cell;
            memset(&cell, 0, sizeof cell);
            cell.integer.low = low;
            memcpy(slot, &cell, sizeof cell);
        } else {
            memcpy(slot, def, sizeof *def);
        }
        break;
    }
}

/* Decodes a non-packed atom into a slot of slot type `ctype`; 0 on failure. */
static int decode_into(const decode_context *context, const wire_atom *atom, const pattern_field *pf, char *slot,
                       int ctype)
{
    int wire = atom->wire_key & 7;
    value_cell cell;
    memset(&cell, 0, sizeof cell);
    switch (pf->field_type) {
    case TYPE_DOUBLE: {
        /* The atom carries a double as two 32-bit halves, the low one in first. */
        uint64_t bits = (uint64_t)atom->second << 32 | atom->first;
        double d;
        memcpy(&d, &bits, 8);
        if (ctype == CTYPE_DOUBLE || ctype == CTYPE_CELL) {
            cell.real = d;
            memcpy(slot, &cell, ctype == CTYPE_CELL ? 16 : 8);
        } else if (ctype == CTYPE_FLOAT) {
            float f = (float)d;
            memcpy(slot, &f, 4);
        } else {
            return 0;
        }
        return 1;
    }
    case TYPE_FLOAT: {
        float f;
        memcpy(&f, &atom->first, 4);
        if (ctype == CTYPE_DOUBLE || ctype == CTYPE_CELL) {
            cell.real = f;
            memcpy(slot, &cell, ctype == CTYPE_CELL ? 16 : 8);
        } else if (ctype == CTYPE_FLOAT) {
            memcpy(slot, &f, 4);
        } else {
            return 0;
        }
        return 1;
    }
    case TYPE_STRING:
    case TYPE_MESSAGE:
    case TYPE_BYTES:
        if (wire != 2 || ctype != CTYPE_CELL)
            return 0;
        /* For length-prefixed atoms, first and second are start and end offsets. The slice points
           into the buffer instead of copying, so the buffer must outlive any use of the slot. */
        cell.slice.data = (char *)context->buffer + atom->first;
        cell.slice.length = (int32_t)(atom->second - atom->first);
        memcpy(slot, &cell, sizeof cell);
        return 1;
    case TYPE_GROUP:
        return 0;
    default:
        break;
    }
    cell.integer.low = atom->first;
    cell.integer.high = atom->second;
    /* Zigzag is undone before narrowing: wire value 3 means -2, and a narrow slot must get the low
       bits of -2, not of 3. */
    if (pf->field_type == TYPE_SINT32)
        zigzag_decode32(&cell);
    else if (pf->field_type == TYPE_SINT64)
        zigzag_decode64(&cell);
    uint32_t low = cell.integer.low;
    switch (ctype) {
    case CTYPE_INT32:
        memcpy(slot, &low, 4);
        return 1;
    case CTYPE_INT64:
    case CTYPE_CELL:
        memcpy(slot, &cell, ctype == CTYPE_CELL ? 16 : 8);
        return 1;
    case CTYPE_BOOL:
        slot[0] = low != 0;
        return 1;
    case CTYPE_INT8:
        slot[0] = (char)(uint8_t)low;
        return 1;
    case CTYPE_INT16: {
        uint16_t v = (uint16_t)low;
        memcpy(slot, &v, 2);
        return 1;
    }
    default:
        return 0;
    }
}

static const pattern_field *find_field(const pattern *pat, int32_t number)
{
    int32_t lo = 0, hi = pat->count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t n = pat->fields[mid].number;
        if (n == number) {
            /* Among entries with the same number the first, with the lowest offset, receives the
               atoms. The others are not marked seen, so pattern_unpack gives them defaults. */
            while (mid > 0 && pat->fields[mid - 1].number == number)
                --mid;
            return &pat->fields[mid];
        }
        if (n < number)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return NULL;
}

/* Singular slots are overwritten, so the last atom for a field wins; array slots collect elements
   across atoms. */
static int decode_atom(const decode_context *context, const wire_atom *atom, const pattern_field *pf, void *record)
{
    char *slot = (char *)record + pf->offset;
    if (pf->ctype != CTYPE_ARRAY && pf->ctype != CTYPE_PACKED)
        return decode_into(context, atom, pf, slot, pf->ctype);
    value_array *array = open_slot_array(record, pf);
    int wire = atom->wire_key & 7;
    /* Both encodings of repeated scalars are accepted: a packed payload and
     * lone elements. */
    if (wire == 2 && proto_is_packable(pf->field_type))
        return unpack_packed(context->buffer + atom->first, (int32_t)(atom->second - atom->first), pf->field_type,
                             array) >= 0;
    /* Decoded into a temporary first, so a failed element is not pushed. */
    value_cell cell;
    if (!decode_into(context, atom, pf, (char *)&cell, CTYPE_CELL))
        return 0;
    value_array_push(array, cell);
    return 1;
}

/* Returns 0 on success and a negative value on failure. Array slots must be zero or hold a live
   array on entry, because decoding reads them before writing. */
int pattern_unpack(pattern *pat, byte_slice slice, void *record)
{
    if (!slice.data || slice.length <= 0) {
        /* Empty input is a valid message in which no field is present. */
        for (int32_t i = 0; i < pat->count; ++i)
            store_default(record, &pat->fields[i]);
        return 0;
    }
    decode_context context;
    int count = decode_context_open(&context, slice.data, slice.length);
    if (count <= 0) {
        decode_context_close(&context);
        proto_env_set_error(pat->env, "Pattern unpack open context error");
        /* Non-empty input without atoms is a failure too; -1 keeps it from reading as success. */
        return count < 0 ? count : -1;
    }
    uint8_t small[64];
    /* One flag per table entry, kept on the stack for patterns of up to 64 fields. */
    uint8_t *seen = pat->count <= (int32_t)sizeof small ? small : counted_malloc((size_t)pat->count);
    memset(seen, 0, (size_t)pat->count);
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const wire_atom *atom = &context.atoms[i];
        const pattern_field *pf = find_field(pat, (int32_t)((uint32_t)atom->wire_key >> 3));
        if (!pf)
            continue;
        seen[pf - pat->fields] = 1;
        if (!decode_atom(&context, atom, pf, record)) {
            /* Releases the record's arrays, so none are left for the caller to close. Scalar slots
               already written keep their values. */
            pattern_close_arrays(pat, record);
            proto_env_set_error(pat->env, "Pattern unpack field error");
            /* Reports the failing atom counted from 1: the third gives -3. Leaving by break lets
               the context and seen still be freed. */
            result = -(i + 1);
            break;
        }
    }
    decode_context_close(&context);
    /* Defaults go in last, and just where no atom arrived, so they can't replace decoded values. */
    if (result == 0)
        for (int32_t i = 0; i < pat->count; ++i)
            if (!seen[i])
                store_default(record, &pat->fields[i]);
    if (seen != small)
        counted_free(seen);
    return result;
}
