/* Environment: the registry of message and enum descriptions, its queries,
 * the registration of serialized descriptor sets and the built-in description
 * of the descriptor messages that makes such sets readable. */
#include "game/protobuf/Protobuf.h"

#include <stdlib.h>
#include <string.h>

/* ---- records and queries ------------------------------------------------------ */

message_desc *proto_env_message(const proto_env *env, const char *name)
{
    return env ? string_map_query(env->messages, name) : NULL;
}

enum_desc *proto_env_enum(const proto_env *env, const char *name)
{
    return env ? string_map_query(env->enums, name) : NULL;
}

/* A null message gives NULL, so the result of proto_env_message can be passed straight in, as
   proto_env_field_type does. */
field_desc *message_field(const message_desc *message, const char *name)
{
    return message ? string_map_query(message->by_name, name) : NULL;
}

void proto_env_set_error(proto_env *env, const char *text)
{
    if (env)
        env->last_error = text;
}

/* Reading the error also resets it to an empty text, so a second call in a row no longer reports
   it. Unlike the setter, this needs a non-null env. The setter keeps just the pointer, which is
   why the texts passed to it in this code are literals. */
const char *proto_env_last_error(proto_env *env)
{
    const char *text = env->last_error;
    env->last_error = "";
    return text;
}

/* type_name is cleared before the lookup, so it is NULL for an unknown field and for scalar types.
   For messages and enums it is the name held by the resolved description or, while the reference
   is unresolved, the name written in the field. */
int proto_env_field_type(const proto_env *env, const char *message, const char *field, const char **type_name)
{
    *type_name = NULL;
    const field_desc *f = message_field(proto_env_message(env, message), field);
    if (!f)
        return CODE_INVALID;
    if (f->type == TYPE_MESSAGE)
        *type_name = f->ref.message ? f->ref.message->name : f->type_name;
    else if (f->type == TYPE_ENUM)
        *type_name = f->ref.enumeration ? f->ref.enumeration->name : f->type_name;
    return proto_type_code(f->type, f->label);
}

/* An unknown enum and an unknown value name both give -1, which a caller cannot tell apart from a
   value whose id really is -1. */
int proto_env_enum_id(const proto_env *env, const char *enum_name, const char *value_name)
{
    const enum_desc *e = proto_env_enum(env, enum_name);
    int32_t id;
    if (!e || name_id_map_query(e->by_name, value_name, &id))
        return -1;
    return id;
}

/* Returns the raw field type, not the combined code that proto_env_field_type gives. The cell is
   copied as it stands, so any text in it still belongs to the environment. An unknown field yields
   a zeroed cell and -1. */
int proto_env_field_default(const message_desc *message, const char *field, value_cell *out)
{
    const field_desc *f = message_field(message, field);
    if (!f) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    *out = f->def;
    return f->type;
}

/* ---- creation and deletion ------------------------------------------------------ */

proto_env *proto_env_new(void)
{
    proto_env *env = counted_malloc(sizeof *env);
    env->files = string_map_new(1, NULL);
    env->enums = string_map_new(1, NULL);
    env->messages = string_map_new(1, NULL);
    env->last_error = "";
    /* The three maps must exist by now, because this call fills them. If the built-in data cannot
       be unpacked, the environment is still returned, but without the descriptor messages that
       register_file_set reads with. */
    bootstrap_descriptors(env);
    return env;
}

static void free_field(void *value, void *user)
{
    counted_free(value);
}

static void free_message(void *value, void *user)
{
    message_desc *m = value;
    /* by_number merely indexes the field records; by_name is the map whose walk frees them.
       Freeing them through both would release each record twice. */
    id_map_delete(m->by_number);
    counted_free(m->empty_reader);
    string_map_for_each(m->by_name, free_field, NULL);
    string_map_delete(m->by_name);
    counted_free(m);
}

static void free_enum(void *value, void *user)
{
    enum_desc *e = value;
    id_map_delete(e->by_id);
    name_id_map_delete(e->by_name);
    counted_free(e);
}

static void free_pool(void *value, void *user)
{
    string_pool_delete(value);
}

void proto_env_delete(proto_env *env)
{
    if (!env)
        return;
    /* The names inside these descriptions live in the file pools or in the built-in data, so no
       description or name obtained from the environment may be used after this call. */
    string_map_for_each(env->enums, free_enum, NULL);
    string_map_for_each(env->messages, free_message, NULL);
    string_map_for_each(env->files, free_pool, NULL);
    string_map_delete(env->enums);
    string_map_delete(env->messages);
    string_map_delete(env->files);
    counted_free(env);
}

/* ---- building descriptions ---------------------------------------------------------- */

static message_desc *message_get(proto_env *env, const char *name)
{
    /* Finds the description or creates an empty one. Creating on demand lets an extension add
       fields to a message that has not been registered yet; the later registration then adds its
       own fields to the same record. The name pointer is stored without a copy, so it must live as
       long as the environment. */
    message_desc *m = proto_env_message(env, name);
    if (!m) {
        m = counted_malloc(sizeof *m);
        m->name = name;
        /* There is no number index until finalise_message builds it. */
        m->by_number = NULL;
        m->by_name = string_map_new(1, NULL);
        m->empty_reader = NULL;
        m->env = env;
        string_map_insert(env->messages, name, m);
    }
    return m;
}

/* Stores a heap copy, since callers fill the field on their stack. Callers must run
   finalise_message afterwards, or the number index misses the new field. */
static void add_field(proto_env *env, const char *message, const field_desc *field, value_array *pending)
{
    message_desc *m = message_get(env, message);
    field_desc *copy = counted_malloc(sizeof *copy);
    *copy = *field;
    string_map_insert(m->by_name, copy->name, copy);
    /* The type named here may be declared later in the same file, so the reference is left for
       resolve_pending. The pending entry points at the stored copy, not at the caller's field, so
       that the resolution reaches the registered record. */
    if (copy->type == TYPE_ENUM || copy->type == TYPE_MESSAGE) {
        value_cell cell;
        memset(&cell, 0, sizeof cell);
        cell.pair.first = copy;
        value_array_push(pending, cell);
    }
}

typedef struct pair_list {
    id_pointer_pair *pairs;
    int32_t count;
} pair_list;

static void collect_field(void *value, void *user)
{
    pair_list *list = user;
    field_desc *f = value;
    list->pairs[list->count++] = (id_pointer_pair){f->number, f};
}

/* Rebuilds the number index from all fields in by_name instead of extending it. It can therefore
   be repeated whenever extensions add fields to a message that already has an index. */
static void finalise_message(proto_env *env, const char *message)
{
    message_desc *m = message_get(env, message);
    /* Room for at least one pair keeps the allocation from being zero bytes for a message without
       fields. collect_field does no bounds check and relies on this size matching the map's count. */
    pair_list list = {counted_malloc((size_t)(m->by_name->count ? m->by_name->count : 1) * sizeof(id_pointer_pair)), 0};
    string_map_for_each(m->by_name, collect_field, &list);
    id_map_delete(m->by_number);
    m->by_number = id_map_build(list.pairs, list.count);
    counted_free(list.pairs);
}

/* The first registration of a name wins and later ones are ignored. The pairs array may be
   temporary, but the names it points to must outlive the environment's use of the enum. */
static void register_enum(proto_env *env, const char *name, const id_name_pair *pairs, int32_t n)
{
    if (proto_env_enum(env, name))
        return;
    enum_desc *e = counted_malloc(sizeof *e);
    e->name = name;
    id_pointer_pair *by_id = counted_malloc((size_t)(n > 0 ? n : 1) * sizeof *by_id);
    for (int32_t i = 0; i < n; ++i)
        by_id[i] = (id_pointer_pair){pairs[i].id, (void *)pairs[i].name};
    e->by_id = id_map_build(by_id, n);
    counted_free(by_id);
    e->by_name = name_id_map_build(pairs, n);
    memset(&e->def, 0, sizeof e->def);
    /* An enum without values has no first value: its default is id 0 without
     * a name. */
    if (n > 0) {
        /* The default is the first value listed, not the one with id 0: for the values (5, "X"),
           (0, "Y") it is 5 with the name "X". */
        e->def.e.id = pairs[0].id;
        e->def.e.name = pairs[0].name;
    }
    string_map_insert(env->enums, name, e);
}

/* Links the collected fields to their descriptions once all types of the file are entered. A name
   that is still unknown leaves a NULL reference, and later registrations do not revisit it, so a
   file's dependencies have to be registered before it. */
static void resolve_pending(proto_env *env, value_array *pending)
{
    for (int32_t i = 0; i < pending->count; ++i) {
        field_desc *f = pending->cells[i].pair.first;
        if (f->type == TYPE_MESSAGE) {
            f->ref.message = f->type_name ? proto_env_message(env, f->type_name) : NULL;
            continue;
        }
        enum_desc *e = f->type_name ? proto_env_enum(env, f->type_name) : NULL;
        f->ref.enumeration = e;
        /* Until this point an enum field's default cell holds the text from the descriptor. It
           must be read out before the memset below wipes the cell. */
        const char *text = f->def.slice.data;
        int32_t length = f->def.slice.length;
        memset(&f->def, 0, sizeof f->def);
        /* The default text only lives as long as the registration: it is
         * replaced here by the value's id and the enum's own name for it. An
         * unregistered enum leaves id 0 without a name. */
        if (!e)
            continue;
        /* Start from the enum's first value, then override it if the text names a known one. With
           the values (0, "NONE"), (2, "FULL"), the text "FULL" gives id 2 and the name "FULL",
           while a missing or unknown text keeps 0 and "NONE". */
        f->def = e->def;
        int32_t id;
        if (text && length > 0 && text[0] && name_id_map_query(e->by_name, text, &id) == 0) {
            f->def.e.id = id;
            f->def.e.name = id_map_query(e->by_id, id);
        }
    }
}

/* ---- registration of descriptor sets ---------------------------------------------------- */

typedef struct file_context {
    /* Working state for registering one file. The pool outlives it, because env->files takes it
       over; the pending list is closed at the end of register_file. */
    proto_env *env;
    string_pool *pool;
    value_array pending;
} file_context;

/* Copies reader text into the file's pool so that it survives the deletion of the reader. NULL is
   stored as an empty string, and its length is then ignored. */
static const char *pooled(file_context *fc, const char *text, int32_t length)
{
    return string_pool_add(fc->pool, text ? text : "", text ? length : 0);
}

/* prefix "." name, or the name alone under an empty prefix. */
static const char *full_name(file_context *fc, const char *prefix, const char *name, int32_t length)
{
    size_t prefix_length = prefix ? strlen(prefix) : 0;
    if (!prefix_length)
        return pooled(fc, name, length);
    /* For the prefix "game" and the name "Item" this is 4 + 1 + 4 = 9. The joined text gets no
       terminator in the buffer; the pool is given its length instead. Totals below 256 are built
       on the stack, longer ones on the heap. */
    size_t total = prefix_length + 1 + (size_t)length;
    char small[256];
    char *buffer = total < sizeof small ? small : counted_malloc(total + 1);
    memcpy(buffer, prefix, prefix_length);
    buffer[prefix_length] = '.';
    if (length)
        memcpy(buffer + prefix_length + 1, name, (size_t)length);
    const char *result = string_pool_add(fc->pool, buffer, (int32_t)total);
    if (buffer != small)
        counted_free(buffer);
    return result;
}

/* Turns the default text into a cell that fits f->type, so the type must be set first. Without a
   text the cell stays zero, except that strings and bytes get a non-null empty text. */
static void parse_default(file_context *fc, field_desc *f, const char *text, int32_t length)
{
    memset(&f->def, 0, sizeof f->def);
    if (!text || length <= 0) {
        if (f->type == TYPE_STRING || f->type == TYPE_BYTES)
            f->def.slice.data = (char *)"";
        return;
    }
    /* Reader strings are NUL-terminated copies (or end in a NUL in place). */
    switch (f->type) {
    case TYPE_DOUBLE:
    case TYPE_FLOAT:
        f->def.real = strtod(text, NULL);
        break;
    case TYPE_INT32:
    case TYPE_FIXED32:
    case TYPE_SFIXED32:
    case TYPE_SINT32: {
        int32_t v = (int32_t)strtol(text, NULL, 10);
        f->def.integer.low = (uint32_t)v;
        /* The high word repeats the sign, so that both halves together read as the same 64-bit
           number: -5 becomes low 0xFFFFFFFB and high 0xFFFFFFFF. */
        f->def.integer.high = v < 0 ? 0xFFFFFFFFu : 0;
        break;
    }
    case TYPE_UINT32:
        f->def.integer.low = (uint32_t)strtoul(text, NULL, 10);
        break;
    case TYPE_INT64:
    case TYPE_UINT64:
    case TYPE_SFIXED64:
    case TYPE_SINT64: {
        uint64_t v = (uint64_t)strtoll(text, NULL, 10);
        /* The value is split into two 32-bit halves: 4294967297, which is 2^32 + 1, gives low 1
           and high 1. */
        f->def.integer.low = (uint32_t)v;
        f->def.integer.high = (uint32_t)(v >> 32);
        break;
    }
    case TYPE_BOOL:
        f->def.integer.low = strcmp(text, "true") == 0;
        break;
    case TYPE_STRING:
        /* A string default is kept for the life of the environment, so it is copied into the pool. */
        f->def.slice.data = (char *)pooled(fc, text, length);
        f->def.slice.length = length;
        break;
    case TYPE_ENUM:
        /* Borrowed from the reader without a copy. resolve_pending replaces it, and has to do so
           before the reader is deleted. */
        f->def.slice.data = (char *)text;
        f->def.slice.length = length;
        break;
    default:
        break;
    }
}

/* Fills f from one field descriptor without registering it. References stay NULL here; add_field
   queues them for resolve_pending. */
static void parse_field(file_context *fc, rmessage *r, field_desc *f)
{
    int32_t length;
    const char *name = rmessage_string(r, "name", 0, &length);
    memset(f, 0, sizeof *f);
    f->name = pooled(fc, name, length);
    f->number = (int32_t)rmessage_integer(r, "number", 0, NULL);
    f->type = (int32_t)rmessage_integer(r, "type", 0, NULL);
    /* Descriptors number the labels 1 optional, 2 required and 3 repeated, while the stored labels
       are one lower, so 3 becomes 2. Whatever falls outside the known range is treated as
       optional. */
    int32_t label = (int32_t)rmessage_integer(r, "label", 0, NULL) - 1;
    f->label = label >= LABEL_OPTIONAL && label <= LABEL_REPEATED ? label : LABEL_OPTIONAL;
    if (rmessage_size(r, "options") > 0) {
        rmessage *options = rmessage_message(r, "options", 0);
        /* Only repeated scalars can be packed on the wire. */
        if (options && rmessage_integer(options, "packed", 0, NULL) && f->label == LABEL_REPEATED &&
            proto_is_packable(f->type))
            f->label = LABEL_PACKED;
    }
    const char *type_name = rmessage_string(r, "type_name", 0, &length);
    if (type_name && length > 0) {
        /* A leading dot marks a fully qualified name, but the maps are keyed without it:
           ".game.Item" is looked up as "game.Item". A name without the dot is taken as it stands,
           with no search through enclosing scopes. */
        if (type_name[0] == '.') {
            ++type_name;
            --length;
        }
        f->type_name = pooled(fc, type_name, length);
    }
    const char *text = rmessage_string(r, "default_value", 0, &length);
    parse_default(fc, f, text, length);
}

static void register_enum_reader(file_context *fc, const char *prefix, rmessage *r)
{
    int32_t length;
    const char *name = rmessage_string(r, "name", 0, &length);
    const char *full = full_name(fc, prefix, name ? name : "", name ? length : 0);
    int32_t n = rmessage_size(r, "value");
    id_name_pair *pairs = counted_malloc((size_t)(n > 0 ? n : 1) * sizeof *pairs);
    /* Counted apart from n so that values without a reader leave no gaps in the pairs. */
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        rmessage *v = rmessage_message(r, "value", i);
        if (!v)
            continue;
        const char *value_name = rmessage_string(v, "name", 0, &length);
        pairs[count].id = (int32_t)rmessage_integer(v, "number", 0, NULL);
        pairs[count].name = pooled(fc, value_name, length);
        ++count;
    }
    register_enum(fc->env, full, pairs, count);
    counted_free(pairs);
}

/* Adds each extension to the message it extends, not to the scope that declares it. That scope
   just prefixes the field's name: "bonus" declared under "game" is stored as "game.bonus" in the
   extended message. */
static void register_extensions(file_context *fc, const char *prefix, rmessage *r)
{
    int32_t n = rmessage_size(r, "extension");
    const char *previous = NULL;
    for (int32_t i = 0; i < n; ++i) {
        rmessage *x = rmessage_message(r, "extension", i);
        if (!x)
            continue;
        field_desc f;
        parse_field(fc, x, &f);
        f.name = full_name(fc, prefix, f.name, (int32_t)strlen(f.name));
        int32_t length;
        const char *extendee = rmessage_string(x, "extendee", 0, &length);
        if (extendee && length > 0 && extendee[0] == '.') {
            ++extendee;
            --length;
        }
        const char *target = pooled(fc, extendee, length);
        /* The index is rebuilt once per run of extensions with the same target, not once per
           field. For the targets A, A, B, A it is rebuilt for A, B and A again; the last run is
           closed after the loop. */
        if (previous && strcmp(previous, target) != 0)
            finalise_message(fc->env, previous);
        add_field(fc->env, target, &f, &fc->pending);
        previous = target;
    }
    if (previous)
        finalise_message(fc->env, previous);
}

/* Registers a message and, with its full name as the prefix, everything declared inside it: "Slot"
   nested in "game.Item" becomes "game.Item.Slot". Fields may name types nested further down, since
   their references wait in the pending list. */
static void register_message(file_context *fc, const char *prefix, rmessage *r, int depth)
{
    int32_t length;
    const char *name = rmessage_string(r, "name", 0, &length);
    const char *full = full_name(fc, prefix, name ? name : "", name ? length : 0);
    int32_t n = rmessage_size(r, "field");
    for (int32_t i = 0; i < n; ++i) {
        rmessage *fr = rmessage_message(r, "field", i);
        if (!fr)
            continue;
        field_desc f;
        parse_field(fc, fr, &f);
        add_field(fc->env, full, &f, &fc->pending);
    }
    finalise_message(fc->env, full);
    register_extensions(fc, full, r);
    n = rmessage_size(r, "enum_type");
    for (int32_t i = 0; i < n; ++i) {
        rmessage *e = rmessage_message(r, "enum_type", i);
        if (e)
            register_enum_reader(fc, full, e);
    }
    if (depth >= 100)
        return; /* the reader refuses deeper nesting anyway */
    n = rmessage_size(r, "nested_type");
    for (int32_t i = 0; i < n; ++i) {
        rmessage *m = rmessage_message(r, "nested_type", i);
        if (m)
            register_message(fc, full, m, depth + 1);
    }
}

static void register_file(proto_env *env, rmessage *file)
{
    file_context fc;
    fc.env = env;
    fc.pool = string_pool_new();
    value_array_open(&fc.pending, NULL);
    int32_t length;
    const char *name = rmessage_string(file, "name", 0, &length);
    /* From here env->files owns the pool, and proto_env_delete releases it. The entry also marks
       the file as registered, which is what satisfies files that depend on it. */
    string_map_insert(env->files, pooled(&fc, name, length), fc.pool);
    const char *text = rmessage_string(file, "package", 0, &length);
    const char *package = pooled(&fc, text, length);
    int32_t n = rmessage_size(file, "enum_type");
    for (int32_t i = 0; i < n; ++i) {
        rmessage *e = rmessage_message(file, "enum_type", i);
        if (e)
            register_enum_reader(&fc, package, e);
    }
    n = rmessage_size(file, "message_type");
    for (int32_t i = 0; i < n; ++i) {
        rmessage *m = rmessage_message(file, "message_type", i);
        if (m)
            register_message(&fc, package, m, 0);
    }
    register_extensions(&fc, package, file);
    /* Must follow all messages, enums and extensions of the file so that forward references are
       found, and must run while the reader is alive because enum default texts still point into
       it. */
    resolve_pending(env, &fc.pending);
    value_array_close(&fc.pending);
}

static int file_registered(proto_env *env, const char *name)
{
    /* The built-in file is entered with a null pool: look at keys, not values. */
    if (!name)
        return 0;
    for (uint64_t i = 0; i < env->files->capacity; ++i) {
        const string_map_slot *slot = &env->files->slots[i];
        if (slot->key && strcmp(slot->key, name) == 0)
            return 1;
    }
    return 0;
}

/* Returns 0 on success, or 1 with the reason in last_error. The set is itself read as a message,
   through the built-in description that bootstrap_descriptors entered. */
int register_file_set(proto_env *env, byte_slice set)
{
    rmessage *reader = rmessage_new(env, "google.protobuf.FileDescriptorSet", set);
    if (!reader) {
        proto_env_set_error(env, "register open google.protobuf.FileDescriptorSet fail");
        return 1;
    }
    int32_t n = rmessage_size(reader, "file");
    if (n == 0) {
        proto_env_set_error(env, "register empty");
        rmessage_delete(reader);
        return 1;
    }
    rmessage **files = counted_malloc((size_t)n * sizeof *files);
    uint8_t *done = counted_malloc((size_t)n);
    memset(done, 0, (size_t)n);
    int result = 0;
    /* All files are opened before any is registered, so one that cannot be opened stops the set
       before the environment changes. */
    for (int32_t i = 0; i < n; ++i) {
        files[i] = rmessage_message(reader, "file", i);
        if (!files[i]) {
            proto_env_set_error(env, "register open fail");
            result = 1;
        }
    }
    /* Files may come in any order, so passes repeat until none is waiting. If A needs B and the
       set lists A first, pass one registers B and leaves A waiting, and pass two registers A.
       Starting at n lets even the first pass detect that nothing moved. */
    int32_t previous_waiting = n;
    while (result == 0) {
        int32_t waiting = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (done[i])
                continue;
            int32_t length;
            const char *name = rmessage_string(files[i], "name", 0, &length);
            /* A file name that is already known counts as done, so registering the same set again
               succeeds without changing anything. */
            if (file_registered(env, name)) {
                done[i] = 1;
                continue;
            }
            int32_t deps = rmessage_size(files[i], "dependency");
            int ready = 1;
            for (int32_t d = 0; d < deps && ready; ++d)
                ready = file_registered(env, rmessage_string(files[i], "dependency", d, &length));
            if (!ready) {
                ++waiting;
                continue;
            }
            register_file(env, files[i]);
            done[i] = 1;
        }
        if (waiting == 0)
            break;
        /* No file left the waiting list during a whole pass, so another one would not help: a
           dependency is missing or the files depend on each other in a circle. Files registered in
           earlier passes remain in the environment. */
        if (waiting == previous_waiting) {
            proto_env_set_error(env, "register dependency error");
            result = 1;
        }
        previous_waiting = waiting;
    }
    counted_free(done);
    counted_free(files);
    /* The reader has to last until here, because the file readers and the enum default texts used
       during registration come from it. */
    rmessage_delete(reader);
    return result;
}

/* ---- built-in descriptor ------------------------------------------------------------------ */

/* Record layouts of the two hand-built patterns over the built-in data. */
enum {
    /* Byte offsets into a char buffer: three text cells at steps of 16, four 32-bit integers from
       48 to 60, then the double at 64, a multiple of 8. They must agree with the types in
       field_record_pattern and with the copies in bootstrap_descriptors. */
    FR_NAME = 0,
    FR_TYPE_NAME = 16,
    FR_STRING_DEFAULT = 32,
    FR_NUMBER = 48,
    FR_LABEL = 52,
    FR_TYPE = 56,
    FR_INT_DEFAULT = 60,
    FR_REAL_DEFAULT = 64,
    FR_SIZE = 72
};
enum { FILE_NAME = 0, FILE_ARRAYS = 16, FILE_SIZE = 16 + 8 * VALUE_ARRAY_SLOT_SIZE };

static void set_pattern_field(pattern_field *pf, int32_t number, int32_t offset, int32_t field_type, int32_t ctype,
                              int32_t label)
{
    memset(pf, 0, sizeof *pf);
    pf->number = number;
    pf->offset = offset;
    pf->field_type = field_type;
    pf->ctype = ctype;
    pf->label = label;
    /* An absent string thus unpacks as a non-null text of length 0, which builtin_text reports as
       NULL. */
    if (field_type == TYPE_STRING)
        pf->def.slice.data = (char *)"";
}

static pattern *field_record_pattern(proto_env *env)
{
    pattern *p = pattern_alloc(env, 8);
    set_pattern_field(&p->fields[0], 1, FR_NAME, TYPE_STRING, CTYPE_CELL, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[1], 2, FR_NUMBER, TYPE_INT32, CTYPE_INT32, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[2], 3, FR_LABEL, TYPE_INT32, CTYPE_INT32, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[3], 4, FR_TYPE, TYPE_INT32, CTYPE_INT32, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[4], 5, FR_TYPE_NAME, TYPE_STRING, CTYPE_CELL, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[5], 6, FR_INT_DEFAULT, TYPE_INT32, CTYPE_INT32, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[6], 7, FR_STRING_DEFAULT, TYPE_STRING, CTYPE_CELL, LABEL_OPTIONAL);
    set_pattern_field(&p->fields[7], 8, FR_REAL_DEFAULT, TYPE_DOUBLE, CTYPE_DOUBLE, LABEL_OPTIONAL);
    pattern_finish(p);
    return p;
}

static pattern *file_record_pattern(proto_env *env)
{
    static const int32_t types[8] = {TYPE_STRING, TYPE_STRING, TYPE_INT32,  TYPE_MESSAGE,
                                     TYPE_STRING, TYPE_INT32,  TYPE_STRING, TYPE_INT32};
    pattern *p = pattern_alloc(env, 9);
    set_pattern_field(&p->fields[0], 1, FILE_NAME, TYPE_STRING, CTYPE_CELL, LABEL_OPTIONAL);
    /* Field number k gets the array slot k - 2: number 2 lies at FILE_ARRAYS and number 9 in the
       eighth slot. file_array reverses this mapping, so both must change together. */
    for (int i = 0; i < 8; ++i)
        set_pattern_field(&p->fields[i + 1], i + 2, FILE_ARRAYS + i * VALUE_ARRAY_SLOT_SIZE, types[i], CTYPE_ARRAY,
                          LABEL_REPEATED);
    pattern_finish(p);
    return p;
}

/* Built-in texts carry their NUL inside the slice, so they are used in place. */
static const char *builtin_text(const value_cell *cell)
{
    /* Accepts a slice whose last byte is NUL: "name" has to arrive with length 5. Empty or
       unterminated slices give NULL, which callers treat as absent. */
    const byte_slice *s = &cell->slice;
    return s->data && s->length > 0 && s->data[s->length - 1] == '\0' ? s->data : NULL;
}

static value_array *file_array(const char *record, int k)
{
    value_array *array;
    /* The slot starts with a pointer to the array. It is copied out because the record is a plain
       char buffer with no promised alignment for pointers. */
    memcpy(&array, record + FILE_ARRAYS + (k - 2) * VALUE_ARRAY_SLOT_SIZE, sizeof array);
    return array;
}

void bootstrap_descriptors(proto_env *env)
{
    pattern *fields = field_record_pattern(env);
    pattern *file = file_record_pattern(env);
    char record[FILE_SIZE];
    memset(record, 0, sizeof record);
    byte_slice data = {(char *)protobuf_builtin_descriptor, (int32_t)protobuf_builtin_descriptor_size};
    if (pattern_unpack(file, data, record) != 0) {
        pattern_delete(fields);
        pattern_delete(file);
        return;
    }
    /* The null pool is deliberate: built-in names point into the program's own data and need no
       copies. */
    string_map_insert(env->files, "descriptor", NULL);
    value_array pending;
    value_array_open(&pending, NULL);

    value_array *enum_names = file_array(record, 6), *enum_sizes = file_array(record, 7);
    value_array *value_names = file_array(record, 8), *value_ids = file_array(record, 9);
    /* The values of all enums lie in one flat list, and the sizes cut it up. Sizes 3 and 2 give
       the first enum entries 0 to 2 and the second entries 3 and 4, with next moving from 0 to 3
       to 5. */
    int32_t next = 0;
    for (int32_t i = 0; i < enum_sizes->count && i < enum_names->count; ++i) {
        int32_t size = (int32_t)enum_sizes->cells[i].integer.low;
        const char *name = builtin_text(&enum_names->cells[i]);
        /* Ends the loop instead of skipping one enum, since each start position depends on the
           sizes before it. */
        if (size < 0 || next + size > value_names->count || next + size > value_ids->count || !name)
            break;
        id_name_pair *pairs = counted_malloc((size_t)(size ? size : 1) * sizeof *pairs);
        int32_t count = 0;
        for (int32_t k = 0; k < size; ++k) {
            const char *value = builtin_text(&value_names->cells[next + k]);
            if (value)
                pairs[count++] = (id_name_pair){(int32_t)value_ids->cells[next + k].integer.low, value};
        }
        register_enum(env, name, pairs, count);
        counted_free(pairs);
        next += size;
    }

    value_array *message_names = file_array(record, 3), *message_sizes = file_array(record, 4);
    value_array *records = file_array(record, 5);
    /* Field records are cut up by message sizes in the same way. A record that is skipped below
       still counts, because next advances by the full size. */
    next = 0;
    for (int32_t i = 0; i < message_sizes->count && i < message_names->count; ++i) {
        int32_t size = (int32_t)message_sizes->cells[i].integer.low;
        const char *name = builtin_text(&message_names->cells[i]);
        if (size < 0 || next + size > records->count || !name)
            break;
        for (int32_t k = 0; k < size; ++k) {
            char fr[FR_SIZE];
            memset(fr, 0, sizeof fr);
            if (pattern_unpack(fields, records->cells[next + k].slice, fr) != 0)
                continue;
            field_desc f;
            memset(&f, 0, sizeof f);
            value_cell cell;
            memcpy(&cell, fr + FR_NAME, sizeof cell);
            f.name = builtin_text(&cell);
            memcpy(&f.number, fr + FR_NUMBER, 4);
            /* The built-in records hold the label in its stored form, so the subtraction done in
               parse_field does not apply here. */
            memcpy(&f.label, fr + FR_LABEL, 4);
            memcpy(&f.type, fr + FR_TYPE, 4);
            memcpy(&cell, fr + FR_TYPE_NAME, sizeof cell);
            f.type_name = builtin_text(&cell);
            if (!f.name)
                continue;
            if (f.type == TYPE_DOUBLE || f.type == TYPE_FLOAT) {
                memcpy(&f.def.real, fr + FR_REAL_DEFAULT, 8);
            } else if (f.type == TYPE_STRING || f.type == TYPE_ENUM) {
                memcpy(&cell, fr + FR_STRING_DEFAULT, sizeof cell);
                /* An enum text keeps its NUL in the length, which does no harm: resolve_pending
                   merely tests that the length is positive and looks the text up by pointer. For a
                   string the length is part of the value, so "abc" goes from 4 to 3. */
                f.def.slice = cell.slice;
                if (!builtin_text(&cell)) {
                    f.def.slice.data = (char *)"";
                    f.def.slice.length = 0;
                } else if (f.type == TYPE_STRING) {
                    --f.def.slice.length; /* the NUL is not part of the value */
                }
            } else {
                memcpy(&f.def.integer.low, fr + FR_INT_DEFAULT, 4);
            }
            add_field(env, name, &f, &pending);
        }
        finalise_message(env, name);
        next += size;
    }
    /* Runs after both loops, so built-in messages can refer to each other in any order. */
    resolve_pending(env, &pending);
    value_array_close(&pending);
    /* Needs the file pattern to find the arrays in the record, so it comes before that pattern is
       deleted. The registered names stay valid, as they point into the built-in data and not into
       the arrays. */
    pattern_close_arrays(file, record);
    pattern_delete(fields);
    pattern_delete(file);
}
