/* Wire format: varints, zigzag, splitting a message buffer into atoms, packed
 * payloads and the callback decoder. Every read is bounded by the buffer: wire
 * bytes come from outside the program. */
#include "game/protobuf/Protobuf.h"

#include <string.h>

/* Emits seven bits per byte, lowest group first, with the top bit set on every byte but the last.
   300 becomes AC 02: the low seven bits 0x2C plus the top bit, then 300 >> 7 = 2. Zero still takes
   one byte. The caller must have room for five bytes at out. */
int varint_encode32(uint32_t value, uint8_t *out)
{
    int n = 0;
    while (value >= 0x80) {
        /* The cast keeps the low eight bits, so the OR only has to force the continuation bit; the
           higher bits wait in value for the next round. */
        out[n++] = (uint8_t)(value | 0x80);
        value >>= 7;
    }
    out[n++] = (uint8_t)value;
    return n;
}

/* Needs room for up to ten bytes, since 64 bits split into groups of seven. */
int varint_encode64(uint64_t value, uint8_t *out)
{
    /* Values that fit in 32 bits give the same bytes on the narrower path. */
    if (value <= 0xFFFFFFFFu)
        return varint_encode32((uint32_t)value, out);
    int n = 0;
    while (value >= 0x80) {
        out[n++] = (uint8_t)(value | 0x80);
        value >>= 7;
    }
    out[n++] = (uint8_t)value;
    return n;
}

/* Folds the sign into bit 0 so that small negative numbers stay short: -1 becomes 1, 1 becomes 2,
   -2 becomes 3. The right shift spreads the sign into a mask of all ones or all zeros, and the
   left shift is done unsigned so a negative value is not shifted. */
int zigzag_encode32(int32_t value, uint8_t *out)
{
    uint32_t v = ((uint32_t)value << 1) ^ (uint32_t)(value >> 31);
    return varint_encode32(v, out);
}

/* Same folding over 64 bits; without it a small negative number would take all ten varint bytes. */
int zigzag_encode64(int64_t value, uint8_t *out)
{
    uint64_t v = ((uint64_t)value << 1) ^ (uint64_t)(value >> 63);
    return varint_encode64(v, out);
}

/* Reassembles the seven-bit groups and returns the number of bytes used: AC 02 gives 0x2C | 2 << 7
   = 300 and returns 2. It has no length argument and may read ten bytes, so input that can end
   earlier has to go through read_varint. */
int varint_decode(const uint8_t *in, value_cell *halves)
{
    uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        value |= (uint64_t)(in[i] & 0x7F) << (7 * i);
        if (!(in[i] & 0x80)) {
            halves->integer.low = (uint32_t)value;
            halves->integer.high = (uint32_t)(value >> 32);
            return i + 1;
        }
    }
    /* Reached when all ten bytes have the top bit set: the result is zero and the ten bytes count
       as consumed. */
    halves->integer.low = 0;
    halves->integer.high = 0;
    return 10;
}

/* Undoes zigzag_encode32: 3 gives 1 ^ 0xFFFFFFFF, which is -2. The high half is then filled with
   the sign, so the cell also reads correctly as a 64-bit integer. */
void zigzag_decode32(value_cell *halves)
{
    uint32_t low = halves->integer.low;
    low = (low >> 1) ^ (uint32_t) - (int32_t)(low & 1);
    halves->integer.low = low;
    halves->integer.high = (int32_t)low < 0 ? 0xFFFFFFFFu : 0;
}

/* Joins the halves first because the shift has to carry bit 32 down into the low word. */
void zigzag_decode64(value_cell *halves)
{
    uint64_t v = (uint64_t)halves->integer.high << 32 | halves->integer.low;
    v = (v >> 1) ^ (uint64_t) - (int64_t)(v & 1);
    halves->integer.low = (uint32_t)v;
    halves->integer.high = (uint32_t)(v >> 32);
}

/* A varint at p with `remain` bytes left; 0 when it runs past the end. */
static int read_varint(const uint8_t *p, int64_t remain, value_cell *out)
{
    /* A key can end exactly at the end of the buffer, which leaves nothing for its value. */
    if (remain <= 0)
        return 0;
    if (remain >= 10)
        return varint_decode(p, out);
    /* Near the end the bytes are copied into a zeroed block so the decoder cannot read past the
       buffer. A cut-off varint then ends on a padding zero and reports more bytes than remained: a
       lone 0x80 with remain 1 gives 2, which becomes 0. */
    uint8_t scratch[10] = {0};
    memcpy(scratch, p, (size_t)remain);
    int used = varint_decode(scratch, out);
    return used > remain ? 0 : used;
}

/* Assembling from single bytes works at any alignment and on any host byte order. The casts come
   before the shifts so the top byte is not shifted into a signed int's sign bit. */
static uint32_t read_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* One atom at `offset`; returns its byte length, 0 on failure. */
static int parse_atom(const uint8_t *buffer, int32_t length, int32_t offset, wire_atom *atom)
{
    /* The meaning of first and second depends on the wire type in the low three bits of the key.
       Varints and fixed values store their low and high words there; length-delimited atoms store
       the start and end offsets of the payload. Key 0x12 is 18, so wire type 2 and field number 2. */
    const uint8_t *p = buffer + offset;
    int64_t remain = (int64_t)length - offset;
    value_cell key;
    int n = read_varint(p, remain, &key);
    /* A key has to fit in 32 bits, as wire_key holds no more. */
    if (!n || key.integer.high != 0)
        return 0;
    atom->wire_key = (int32_t)key.integer.low;
    value_cell value;
    switch (key.integer.low & 7) {
    case 0: {
        int m = read_varint(p + n, remain - n, &value);
        if (!m)
            return 0;
        atom->first = value.integer.low;
        atom->second = value.integer.high;
        return n + m;
    }
    case 1:
        if (remain - n < 8)
            return 0;
        atom->first = read_le32(p + n);
        atom->second = read_le32(p + n + 4);
        return n + 8;
    case 2: {
        int m = read_varint(p + n, remain - n, &value);
        if (!m || value.integer.high != 0)
            return 0;
        /* Compared in 64 bits, so a declared length near 4 GiB cannot turn negative and slip
           through. Once this passes, the offsets and the returned size stay within length and fit
           an int. */
        if ((int64_t)value.integer.low > remain - n - m)
            return 0;
        /* Offsets count from the start of the buffer, not of the atom. At offset 0, the bytes 0A
           03 and three payload bytes give first 2, second 5 and a return of 5. */
        atom->first = (uint32_t)(offset + n + m);
        atom->second = atom->first + value.integer.low;
        return n + m + (int)value.integer.low;
    }
    case 5:
        if (remain - n < 4)
            return 0;
        atom->first = read_le32(p + n);
        atom->second = 0;
        return n + 4;
    /* Group markers (3 and 4) and the undefined types 6 and 7 have no size that could be skipped,
       so splitting stops here. */
    default:
        return 0;
    }
}

/* Returns the slot for index count without claiming it; the caller raises count once the slot is
   filled, so a failed parse leaves no atom behind. The pointer holds only until the next call,
   which may move the heap array. */
static wire_atom *next_atom_slot(decode_context *context)
{
    int32_t index = context->count;
    if (index < DECODE_INLINE_ATOMS)
        return &context->inline_atoms[index];
    /* The heap array uses the same indices as the whole list, so its first DECODE_INLINE_ATOMS
       places stay unset until finish_atoms fills them. The first index needed here is
       DECODE_INLINE_ATOMS itself, so DECODE_ATOM_GROWTH must be larger than that. */
    if (!context->atoms) {
        context->capacity = DECODE_ATOM_GROWTH;
        context->atoms = counted_malloc((size_t)context->capacity * sizeof(wire_atom));
    } else if (index >= context->capacity) {
        context->capacity += DECODE_ATOM_GROWTH;
        context->atoms = counted_realloc(context->atoms, (size_t)context->capacity * sizeof(wire_atom));
    }
    return &context->atoms[index];
}

/* Makes atoms one continuous array whichever storage was used. It has to run before anyone reads
   atoms, on the failure path too, and exactly once per open. */
static void finish_atoms(decode_context *context)
{
    if (context->atoms)
        memcpy(context->atoms, context->inline_atoms, sizeof context->inline_atoms);
    else
        context->atoms = context->inline_atoms;
}

/* Splits the whole buffer into atoms and returns their count. The buffer is borrowed, and wire
   type 2 atoms are only offsets into it, so it must outlive the context. For short messages atoms
   points into the context itself, so an open context must not be copied or moved. */
int decode_context_open(decode_context *context, const void *buffer, int32_t length)
{
    context->buffer = buffer;
    context->length = length;
    context->count = 0;
    context->atoms = NULL;
    context->capacity = 0;
    if (!buffer || length <= 0) {
        context->atoms = context->inline_atoms;
        return 0;
    }
    int32_t offset = 0;
    while (offset < length) {
        wire_atom *atom = next_atom_slot(context);
        int used = parse_atom(buffer, length, offset, atom);
        /* The negated count tells how many atoms were read before the bad one: three good atoms
           give -3. A failure on the very first atom gives 0, the same as empty input. */
        if (!used) {
            finish_atoms(context);
            return -context->count;
        }
        offset += used;
        ++context->count;
    }
    finish_atoms(context);
    return context->count;
}

/* The range test relies on TYPE_DOUBLE and TYPE_SINT64 being the lowest and highest type values,
   with the four unpackable types removed by name. */
int proto_is_packable(int field_type)
{
    return field_type >= TYPE_DOUBLE && field_type <= TYPE_SINT64 && field_type != TYPE_STRING &&
           field_type != TYPE_GROUP && field_type != TYPE_MESSAGE && field_type != TYPE_BYTES;
}

static int element_width(int field_type)
{
    switch (field_type) {
    case TYPE_DOUBLE:
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        return 8;
    case TYPE_FLOAT:
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        return 4;
    default:
        return 0; /* varint */
    }
}

/* Walks a packed payload, calling `emit` with each element's cell. Returns the
 * element count, or -1 on a wrong width, an overrunning varint or a type that
 * packed payloads cannot carry. */
typedef int (*element_fn)(void *user, const value_cell *cell);

/* Elements already passed to emit before a failure are not taken back, so on -1 the receiver may
   hold part of the payload. A non-zero return from emit ends the walk the same way. */
static int walk_packed(const uint8_t *payload, int32_t length, int field_type, element_fn emit, void *user)
{
    if (!proto_is_packable(field_type))
        return -1;
    if (length <= 0)
        return 0;
    int width = element_width(field_type);
    int n = 0;
    value_cell cell;
    if (width) {
        /* A trailing partial element is refused before anything is emitted. */
        if (length % width)
            return -1;
        for (int32_t at = 0; at < length; at += width, ++n) {
            memset(&cell, 0, sizeof cell);
            if (field_type == TYPE_DOUBLE) {
                uint64_t bits = (uint64_t)read_le32(payload + at + 4) << 32 | read_le32(payload + at);
                memcpy(&cell.real, &bits, 8);
            } else if (field_type == TYPE_FLOAT) {
                uint32_t bits = read_le32(payload + at);
                float f;
                memcpy(&f, &bits, 4);
                /* Widened to double, so readers of real need not know which of the two types it
                   came from. */
                cell.real = f;
            } else {
                cell.integer.low = read_le32(payload + at);
                cell.integer.high = width == 8 ? read_le32(payload + at + 4) : 0;
            }
            if (emit(user, &cell))
                return -1;
        }
        return n;
    }
    /* The index advances by the size of each varint, inside the body. */
    for (int32_t at = 0; at < length; ++n) {
        memset(&cell, 0, sizeof cell);
        int used = read_varint(payload + at, (int64_t)length - at, &cell);
        if (!used)
            return -1;
        at += used;
        if (field_type == TYPE_SINT32)
            zigzag_decode32(&cell);
        else if (field_type == TYPE_SINT64)
            zigzag_decode64(&cell);
        if (emit(user, &cell))
            return -1;
    }
    return n;
}

/* Returns 0 each time, so only bad input can end the walk. */
static int push_element(void *user, const value_cell *cell)
{
    value_array_push(user, *cell);
    return 0;
}

/* Appends the decoded elements to array and returns how many; on -1 the elements before the fault
   remain in the array. An empty payload returns 0 before the type is looked at. */
int unpack_packed(const uint8_t *payload, int32_t length, int field_type, value_array *array)
{
    if (length <= 0)
        return 0;
    return walk_packed(payload, length, field_type, push_element, array);
}

/* Carries the target context and the wire key shared by every atom made from one packed payload. */
typedef struct packed_atoms {
    decode_context *context;
    int key;
} packed_atoms;

/* Count goes up last because next_atom_slot picks the slot from it. */
static int push_atom(void *user, const value_cell *cell)
{
    packed_atoms *pa = user;
    wire_atom *atom = next_atom_slot(pa->context);
    atom->wire_key = pa->key;
    atom->first = cell->integer.low;
    atom->second = cell->integer.high;
    ++pa->context->count;
    return 0;
}

/* Builds one atom per packed element, so readers of a context can treat the payload like a split
   message. Signed zigzag types arrive already decoded by walk_packed. A bad payload returns the
   negated number of atoms made, which is 0 if it fails at once. */
int decode_context_open_packed(decode_context *context, const void *payload, int32_t length, int field_type)
{
    context->buffer = payload;
    context->length = length;
    context->count = 0;
    context->atoms = NULL;
    context->capacity = 0;
    int width = element_width(field_type);
    /* Floats keep their raw bits here: atoms carry wire words, not values. */
    int raw_type = field_type == TYPE_FLOAT ? TYPE_FIXED32 : field_type == TYPE_DOUBLE ? TYPE_FIXED64 : field_type;
    /* The made-up key holds only a wire type, 1 for eight bytes, 5 for four and 0 for varints; its
       field number bits are zero. */
    packed_atoms pa = {context, width == 8 ? 1 : width == 4 ? 5 : 0};
    int n = length > 0 ? walk_packed(payload, length, raw_type, push_atom, &pa) : 0;
    finish_atoms(context);
    return n < 0 ? -context->count : context->count;
}

/* Frees atoms only when it is a heap array, never the inline one. Clearing the pointer makes a
   second close do nothing. */
void decode_context_close(decode_context *context)
{
    if (context->atoms && context->atoms != context->inline_atoms)
        counted_free(context->atoms);
    context->atoms = NULL;
}

/* ---- callback decoder ------------------------------------------------------------ */

int proto_type_code(int field_type, int label)
{
    int code;
    switch (field_type) {
    case TYPE_INT32:
    case TYPE_SINT32:
        code = CODE_INTEGER;
        break;
    case TYPE_DOUBLE:
    case TYPE_FLOAT:
        code = CODE_REAL;
        break;
    case TYPE_BOOL:
        code = CODE_BOOLEAN;
        break;
    case TYPE_ENUM:
        code = CODE_ENUM;
        break;
    case TYPE_STRING:
        code = CODE_STRING;
        break;
    case TYPE_MESSAGE:
        code = CODE_MESSAGE;
        break;
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        code = CODE_FIXED64;
        break;
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
        code = CODE_FIXED32;
        break;
    case TYPE_BYTES:
        code = CODE_BYTES;
        break;
    case TYPE_INT64:
    case TYPE_SINT64:
        code = CODE_INT64;
        break;
    case TYPE_UINT64:
    case TYPE_UINT32:
        code = CODE_UINT;
        break;
    default:
        code = CODE_INVALID;
        break;
    }
    /* The repeated flag is added on top of the base code, so code that compares or indexes by the
       base has to mask it off first. */
    if (label == LABEL_REPEATED || label == LABEL_PACKED)
        code |= CODE_REPEATED;
    return code;
}

/* The table is indexed by code, so its order must follow the CODE_ constants, with CODE_UINT last.
   The repeated flag is removed before the range check, otherwise a repeated code would fall
   outside it. */
const char *proto_type_code_text(int code)
{
    static const char *const texts[] = {"invalid", "integer", "real",    "boolean", "enum",  "string",
                                        "message", "fixed64", "fixed32", "bytes",   "int64", "uint"};
    code &= ~CODE_REPEATED;
    return code >= 0 && code <= CODE_UINT ? texts[code] : "invalid";
}

/* Enum and message fields report the name of their linked descriptor, or the stored type_name when
   none is linked; other types report the name of their code. */
static const char *field_type_name(const field_desc *field, int code)
{
    if (field->type == TYPE_ENUM)
        return field->ref.enumeration ? field->ref.enumeration->name : field->type_name;
    if (field->type == TYPE_MESSAGE)
        return field->ref.message ? field->ref.message->name : field->type_name;
    return proto_type_code_text(code);
}

/* The id is copied out before the e members are written, so the result does not depend on how the
   cell lays them out. Name is NULL when no enum is linked. */
static void enum_name_for(const field_desc *field, value_cell *cell)
{
    int32_t id = (int32_t)cell->integer.low;
    cell->e.id = id;
    cell->e.name = field->ref.enumeration ? id_map_query(field->ref.enumeration->by_id, id) : NULL;
}

/* What emit_packed needs to turn one packed element into a call of the user's callback. */
typedef struct packed_callback {
    const field_desc *field;
    int code;
    const char *type_name;
    wire_decode_callback callback;
    void *user;
} packed_callback;

/* Works on a copy because the element is const and enum_name_for rewrites the cell. A non-zero
   result from the callback passes back through walk_packed and stops the decode. */
static int emit_packed(void *user, const value_cell *element)
{
    packed_callback *pc = user;
    value_cell cell = *element;
    if (pc->field->type == TYPE_ENUM)
        enum_name_for(pc->field, &cell);
    return pc->callback(pc->user, pc->code, pc->type_name, &cell, pc->field->number, pc->field->name);
}

/* One value of a known field from a non-packed atom; 0 on success. */
static int atom_value(const decode_context *context, const wire_atom *atom, const field_desc *field, value_cell *cell)
{
    int wire = atom->wire_key & 7;
    memset(cell, 0, sizeof *cell);
    switch (field->type) {
    case TYPE_DOUBLE: {
        uint64_t bits = (uint64_t)atom->second << 32 | atom->first;
        memcpy(&cell->real, &bits, 8);
        return 0;
    }
    case TYPE_FLOAT: {
        float f;
        memcpy(&f, &atom->first, 4);
        cell->real = f;
        return 0;
    }
    case TYPE_STRING:
    case TYPE_MESSAGE:
    case TYPE_BYTES:
        /* Only wire type 2 stores offsets in first and second. With another wire type they are
           plain numbers from the message and would make a slice outside the buffer. */
        if (wire != 2)
            return -1;
        /* The slice points into the message buffer, without a copy and without a terminating NUL. */
        cell->slice.data = (char *)context->buffer + atom->first;
        cell->slice.length = (int32_t)(atom->second - atom->first);
        return 0;
    case TYPE_ENUM:
        cell->integer.low = atom->first;
        enum_name_for(field, cell);
        return 0;
    case TYPE_SINT32:
        cell->integer.low = atom->first;
        zigzag_decode32(cell);
        return 0;
    case TYPE_SINT64:
        cell->integer.low = atom->first;
        cell->integer.high = atom->second;
        zigzag_decode64(cell);
        return 0;
    case TYPE_INT64:
    case TYPE_UINT64:
    case TYPE_FIXED64:
    case TYPE_SFIXED64:
        cell->integer.low = atom->first;
        cell->integer.high = atom->second;
        return 0;
    case TYPE_GROUP:
        return 0;
    default:
        /* Only the low word is taken; high keeps the zero from the memset. */
        cell->integer.low = atom->first;
        return 0;
    }
}

/* Calls callback for each value in wire order and returns the number of atoms, so a packed field
   counts once however many elements it holds. Sub-messages are not entered: the callback gets
   their bytes as a slice and the message name as type name, and can call wire_decode on them
   itself. The cell is a local, valid only during the callback. */
int wire_decode(proto_env *env, const char *message, byte_slice slice, wire_decode_callback callback, void *user)
{
    message_desc *desc = proto_env_message(env, message);
    if (!desc) {
        proto_env_set_error(env, "Proto not found");
        return -1;
    }
    /* An empty message is valid and simply has no fields; only the message name must be known. */
    if (!slice.data || slice.length <= 0)
        return 0;
    decode_context context;
    int count = decode_context_open(&context, slice.data, slice.length);
    /* Input is not empty here, so a count of 0 means the first atom was bad. It is turned into -1
       to keep it apart from success. */
    if (count <= 0) {
        decode_context_close(&context);
        proto_env_set_error(env, "decode context error");
        return count < 0 ? count : -1;
    }
    for (int i = 0; i < count; ++i) {
        const wire_atom *atom = &context.atoms[i];
        int wire = atom->wire_key & 7;
        /* Shifted as unsigned so a key with its top bit set does not give a negative field number. */
        int32_t number = (int32_t)((uint32_t)atom->wire_key >> 3);
        const field_desc *field = id_map_query(desc->by_number, number);
        value_cell cell;
        memset(&cell, 0, sizeof cell);
        /* A field missing from the descriptor is still reported, with a NULL name and a code
           guessed from the wire type alone. */
        if (!field) {
            int code;
            switch (wire) {
            case 0:
                code = CODE_INTEGER;
                cell.integer.low = atom->first;
                cell.integer.high = atom->second;
                break;
            case 1:
                code = CODE_FIXED64;
                cell.integer.low = atom->first;
                cell.integer.high = atom->second;
                break;
            case 2:
                code = CODE_BYTES;
                cell.slice.data = slice.data + atom->first;
                cell.slice.length = (int32_t)(atom->second - atom->first);
                break;
            /* Only wire type 5 gets here, since parse_atom refuses the rest. */
            default:
                code = CODE_FIXED32;
                cell.integer.low = atom->first;
                break;
            }
            if (callback(user, code, proto_type_code_text(code), &cell, number, NULL)) {
                decode_context_close(&context);
                /* The complement tells where the callback stopped and is negative even for index
                   0: atom 0 gives -1, atom 2 gives -3. */
                return ~i;
            }
            continue;
        }
        int code = proto_type_code(field->type, field->label);
        const char *type_name = field_type_name(field, code);
        /* A packed payload is accepted for any repeated scalar field, and a
         * lone element for a packed one: writers may use either form. */
        int packed_payload = wire == 2 && proto_is_packable(field->type) &&
                             (field->label == LABEL_PACKED || field->label == LABEL_REPEATED);
        int failed;
        /* The second test catches a field labelled packed whose type cannot be packed; walk_packed
           refuses it and the decode fails. A repeated string also has wire type 2 but goes on to
           the single-value branch. */
        if (packed_payload || (field->label == LABEL_PACKED && wire == 2)) {
            packed_callback pc = {field, code | CODE_REPEATED, type_name, callback, user};
            failed = walk_packed((const uint8_t *)slice.data + atom->first, (int32_t)(atom->second - atom->first),
                                 field->type, emit_packed, &pc) < 0;
        } else if (field->type == TYPE_GROUP) {
            /* Groups carry no value here, so callbacks must expect a NULL cell for them. */
            failed = callback(user, code, type_name, NULL, field->number, field->name);
        } else {
            failed = atom_value(&context, atom, field, &cell) ||
                     callback(user, code, type_name, &cell, field->number, field->name);
        }
        if (failed) {
            decode_context_close(&context);
            return ~i;
        }
    }
    decode_context_close(&context);
    return count;
}
