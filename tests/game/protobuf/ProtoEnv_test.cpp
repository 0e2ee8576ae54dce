/*
 * Tests how a proto_env takes in descriptor sets and answers questions about messages, enums and
 * defaults. The sets come from four sources: the built-in descriptor, protoc's output, that output
 * reordered or stripped of a dependency, and handMadeSet, which writes one field by field. Each
 * test registers a set first and then looks names up, since lookups see only what registration
 * stored. Tests that record allocation_count at the start compare it again after the environment
 * is gone, so a leaked block fails them.
 */
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using protobuf_test::descriptorSet;
using protobuf_test::sliceOf;

// Turns a missing type name into an empty string, so that expectations compare by value. The
// pointer starts null in case the lookup leaves it untouched.
int typeOf(proto_env* env, const char* message, const char* field, std::string* typeName = nullptr) {
    const char* name = nullptr;
    const int code = proto_env_field_type(env, message, field, &name);
    if (typeName) *typeName = name ? name : "";
    return code;
}

uint64_t countOf(const string_map* map) { return map->count; }

TEST(ProtoEnv, BuiltInDescriptorIsRegistered) {
    // Taken before the environment exists; the count must return to this value after
    // proto_env_delete.
    const int32_t before = allocation_count;
    proto_env* env = proto_env_new();
    EXPECT_EQ(20u, countOf(env->messages));
    EXPECT_EQ(4u, countOf(env->enums));
    EXPECT_EQ(1u, countOf(env->files));
    EXPECT_STREQ("descriptor", env->files->slots[0].key);
    // The callbacks capture nothing, so the running total travels through the last argument as an
    // untyped pointer and must really be a uint64_t.
    uint64_t fields = 0, values = 0;
    string_map_for_each(
        env->messages,
        [](void* m, void* n) { *static_cast<uint64_t*>(n) += static_cast<message_desc*>(m)->by_name->count; }, &fields);
    string_map_for_each(
        env->enums, [](void* e, void* n) { *static_cast<uint64_t*>(n) += static_cast<enum_desc*>(e)->by_name->count; },
        &values);
    EXPECT_EQ(73u, fields);
    EXPECT_EQ(27u, values);

    std::string typeName;
    EXPECT_EQ(CODE_ENUM, typeOf(env, "google.protobuf.FieldDescriptorProto", "label", &typeName));
    EXPECT_EQ("google.protobuf.FieldDescriptorProto.Label", typeName);
    // A repeated field's code is its base type code with the CODE_REPEATED bit set, so one integer
    // carries both facts.
    EXPECT_EQ(CODE_MESSAGE | CODE_REPEATED, typeOf(env, "google.protobuf.FileDescriptorSet", "file", &typeName));
    EXPECT_EQ("google.protobuf.FileDescriptorProto", typeName);
    // Plain repeated (not packed) path, required name parts, option number 999.
    const field_desc* path = message_field(proto_env_message(env, "google.protobuf.SourceCodeInfo.Location"), "path");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(LABEL_REPEATED, path->label);
    EXPECT_EQ(
        LABEL_REQUIRED,
        message_field(proto_env_message(env, "google.protobuf.UninterpretedOption.NamePart"), "name_part")->label);
    EXPECT_EQ(999,
              message_field(proto_env_message(env, "google.protobuf.MethodOptions"), "uninterpreted_option")->number);

    value_cell def;
    // The return value is the field's declared type and def receives the default. An enum default
    // fills both the name and the id.
    EXPECT_EQ(TYPE_ENUM,
              proto_env_field_default(proto_env_message(env, "google.protobuf.FileOptions"), "optimize_for", &def));
    EXPECT_STREQ("SPEED", def.e.name);
    EXPECT_EQ(1, def.e.id);
    EXPECT_EQ(TYPE_ENUM,
              proto_env_field_default(proto_env_message(env, "google.protobuf.FieldOptions"), "ctype", &def));
    EXPECT_STREQ("STRING", def.e.name);
    // An unknown field gives -1 instead of a type, so a caller has to test the result before
    // reading def.
    EXPECT_EQ(-1, proto_env_field_default(proto_env_message(env, "google.protobuf.FieldOptions"), "nope", &def));
    EXPECT_EQ(18, proto_env_enum_id(env, "google.protobuf.FieldDescriptorProto.Type", "TYPE_SINT64"));
    EXPECT_EQ(3, proto_env_enum_id(env, "google.protobuf.FieldDescriptorProto.Label", "LABEL_REPEATED"));

    proto_env_delete(env);
    EXPECT_EQ(before, allocation_count);
}

TEST(ProtoEnv, ProtocDescriptorSetRegisters) {
    const int32_t before = allocation_count;
    {
        // Lives in an inner block so that its destructor runs before the allocation count is
        // compared.
        protobuf_test::Env e;
        proto_env* env = e.env;
        std::string typeName;
        struct Case {
            const char* message;
            const char* field;
            int code;
            const char* typeName;
        };
        // The repeated rows share the bit 0x80 over the base code: 0x81 for integers, 0x84 for
        // enums, 0x86 for messages. Packing does not show in the code, so r_i32 and p_i32 expect
        // the same 0x81. An unknown field and an unknown message both give 0 with no type name.
        // The field dep.extra is looked up in dep.Base under its name with the package in front.
        const std::vector<Case> cases = {
            {"test.Lists", "r_i32", 0x81, ""},
            {"test.Lists", "p_i32", 0x81, ""},
            {"test.Lists", "r_inner", 0x86, "test.Inner"},
            {"test.Scalars", "color", CODE_ENUM, "test.Color"},
            {"test.Scalars", "inner", CODE_MESSAGE, "test.Inner"},
            {"test.Scalars", "u64", CODE_UINT, ""},
            {"test.Scalars", "sfx64", CODE_FIXED64, ""},
            {"test.Scalars", "s32", CODE_INTEGER, ""},
            {"test.Scalars", "nope", 0, ""},
            {"test.Nope", "d", 0, ""},
            {"dep.Derived", "kinds", 0x84, "dep.Kind"},
            {"dep.Derived", "nested", CODE_MESSAGE, "dep.Derived.Nested"},
            {"dep.Base", "dep.extra", CODE_INTEGER, ""},
        };
        for (const Case& k : cases) {
            EXPECT_EQ(k.code, typeOf(env, k.message, k.field, &typeName)) << k.message << "." << k.field;
            EXPECT_EQ(k.typeName, typeName) << k.message << "." << k.field;
        }
        // The label is what tells a packed list from a plain one.
        EXPECT_EQ(LABEL_PACKED, message_field(proto_env_message(env, "test.Lists"), "p_i32")->label);
        // Negative enum numbers come back unchanged, while -1 answers an unknown value name and an
        // unknown enum alike.
        EXPECT_EQ(-3, proto_env_enum_id(env, "test.Color", "NEGATIVE"));
        EXPECT_EQ(-1, proto_env_enum_id(env, "test.Color", "PURPLE"));
        EXPECT_EQ(-1, proto_env_enum_id(env, "test.Nope", "RED"));

        value_cell def;
        const message_desc* scalars = proto_env_message(env, "test.Scalars");
        proto_env_field_default(scalars, "def_i32", &def);
        // The default -5 is sign-extended to 64 bits and split in two words: low 0xFFFFFFFB, high
        // 0xFFFFFFFF.
        EXPECT_EQ(0xFFFFFFFBu, def.integer.low);
        EXPECT_EQ(0xFFFFFFFFu, def.integer.high);
        proto_env_field_default(scalars, "def_color", &def);
        EXPECT_EQ(2, def.e.id);
        EXPECT_STREQ("BLUE", def.e.name);
        proto_env_field_default(scalars, "color", &def);
        EXPECT_STREQ("RED", def.e.name);
        proto_env_field_default(scalars, "def_fx64", &def);
        EXPECT_EQ(0u, def.integer.low) << "fixed64 defaults are always 0";
        proto_env_field_default(proto_env_message(env, "test.Inner"), "label", &def);
        EXPECT_EQ("none", std::string(def.slice.data, def.slice.length));
        proto_env_field_default(proto_env_message(env, "dep.Base"), "kind", &def);
        EXPECT_STREQ("BETA", def.e.name);

        // The same set again changes nothing.
        const uint64_t messages = env->messages->count, files = env->files->count;
        // The result 0 together with unchanged counts means that files already known count as
        // success and not as a conflict.
        EXPECT_EQ(0, register_file_set(env, sliceOf(descriptorSet("derived.proto"))));
        EXPECT_EQ(messages, env->messages->count);
        EXPECT_EQ(files, env->files->count);
        EXPECT_STREQ("", proto_env_last_error(env));
    }
    EXPECT_EQ(before, allocation_count);
}

TEST(ProtoEnv, DependenciesDecideTheOrder) {
    const std::vector<std::string> files = protobuf_test::setFiles(descriptorSet("derived.proto"));
    ASSERT_EQ(2u, files.size());  // base.proto, then derived.proto
    // The dependent file comes first here, so registration has to put it off until its base is in.
    const std::string reversed = protobuf_test::makeSet({files[1], files[0]});
    const std::string missingBase = protobuf_test::makeSet({files[1]});
    const std::string partly =
        protobuf_test::makeSet({files[1], protobuf_test::setFiles(descriptorSet("test_messages.proto"))[0]});

    proto_env* env = proto_env_new();
    EXPECT_EQ(0, register_file_set(env, sliceOf(reversed)));
    EXPECT_NE(nullptr, proto_env_message(env, "dep.Derived"));
    EXPECT_EQ(CODE_MESSAGE, typeOf(env, "dep.Derived", "base"));
    proto_env_delete(env);

    env = proto_env_new();
    // A single unresolved file is enough for the result 1, and none of its messages become
    // visible.
    EXPECT_EQ(1, register_file_set(env, sliceOf(missingBase)));
    EXPECT_STREQ("register dependency error", proto_env_last_error(env));
    EXPECT_EQ(nullptr, proto_env_message(env, "dep.Derived"));
    // Failure is not all or nothing: the call returns 1 for the file lacking its base, yet the
    // other file of the same set stays usable.
    EXPECT_EQ(1, register_file_set(env, sliceOf(partly)));
    EXPECT_NE(nullptr, proto_env_message(env, "test.Scalars")) << "files without the dependency stay registered";
    EXPECT_EQ(nullptr, proto_env_message(env, "dep.Derived"));

    struct Case {
        std::string bytes;
        const char* error;
    };
    // The second entry is key 0x0a (field 1, length-delimited) announcing 5 bytes with only 2
    // following. Its literal is split because a and b are hex digits and would otherwise extend
    // the \x05 escape. In the third entry, key 0x12 is field 2, which is not the file list. The
    // explicit length there keeps the zero byte.
    const std::vector<Case> failures = {
        {"", "register empty"},
        {std::string("\x0a\x05"
                     "ab",
                     4),
         "register open google.protobuf.FileDescriptorSet fail"},
        {std::string("\x12\x00", 2), "register empty"},  // no file entries
    };
    for (const Case& k : failures) {
        EXPECT_EQ(1, register_file_set(env, sliceOf(k.bytes)));
        EXPECT_STREQ(k.error, proto_env_last_error(env));
        EXPECT_STREQ("", proto_env_last_error(env)) << "reading the error clears it";
    }
    proto_env_delete(env);
}

// A descriptor set written by hand with the module's own writer, for the
// cases protoc refuses to produce.
std::string handMadeSet(proto_env* env, const char* dependency) {
    // The nested writers belong to the set, so only the set is deleted at the end. A length of 0
    // makes wmessage_string measure the text itself.
    wmessage* set = wmessage_new(env, "google.protobuf.FileDescriptorSet");
    wmessage* file = wmessage_message(set, "file");
    wmessage_string(file, "name", "hand.proto", 0);
    wmessage_string(file, "package", "hand", 0);
    if (dependency) wmessage_string(file, "dependency", dependency, 0);
    wmessage* e = wmessage_message(file, "enum_type");
    wmessage_string(e, "name", "E", 0);
    // The first value is 5 and not 0, so falling back to the first value can be told from a plain
    // zero.
    const std::pair<const char*, int> values[] = {{"A", 5}, {"B", 6}};
    for (const auto& [name, number] : values) {
        wmessage* v = wmessage_message(e, "value");
        wmessage_string(v, "name", name, 0);
        wmessage_integer(v, "number", static_cast<uint32_t>(number), 0);
    }
    wmessage* m = wmessage_message(file, "message_type");
    wmessage_string(m, "name", "M", 0);
    struct Field {
        const char* name;
        int number;
        const char* type;
        const char* typeName;
        const char* def;
    };
    // Null entries leave the descriptor field out. The number texts are chosen for their range:
    // 4000000000 fits 32 bits only when unsigned, and -9000000000 needs both words.
    const Field fields[] = {
        {"e", 1, "TYPE_ENUM", ".hand.E", "C"},  // names no value
        {"f", 2, "TYPE_ENUM", ".hand.E", "B"},          {"g", 3, "TYPE_ENUM", ".hand.Missing", nullptr},
        {"i", 4, "TYPE_INT32", nullptr, "-5"},          {"x", 5, "TYPE_FIXED64", nullptr, "9"},
        {"u", 6, "TYPE_UINT32", nullptr, "4000000000"}, {"s", 7, "TYPE_SINT64", nullptr, "-9000000000"},
        {"d", 8, "TYPE_DOUBLE", nullptr, "2.5"},        {"b", 9, "TYPE_BOOL", nullptr, "true"},
        {"t", 10, "TYPE_STRING", nullptr, "text"},      {"sub", 11, "TYPE_MESSAGE", ".hand.Unknown", nullptr},
    };
    for (const Field& f : fields) {
        wmessage* w = wmessage_message(m, "field");
        wmessage_string(w, "name", f.name, 0);
        wmessage_integer(w, "number", static_cast<uint32_t>(f.number), 0);
        wmessage_string(w, "label", "LABEL_OPTIONAL", 0);
        // The type is an enum field written by value name; a result of 0 means the name was known.
        EXPECT_EQ(0, wmessage_string(w, "type", f.type, 0)) << f.type;
        if (f.typeName) wmessage_string(w, "type_name", f.typeName, 0);
        if (f.def) wmessage_string(w, "default_value", f.def, 0);
    }
    const byte_slice bytes = wmessage_buffer(set);
    // Copied out because the slice points into memory that goes away with the set.
    std::string result(bytes.data, bytes.length);
    wmessage_delete(set);
    return result;
}

TEST(ProtoEnv, DefaultsParsedFromTheirTexts) {
    const int32_t before = allocation_count;
    proto_env* env = proto_env_new();
    // The temporary string dies at the end of this statement, so the names and default texts read
    // below must not point into it.
    ASSERT_EQ(0, register_file_set(env, sliceOf(handMadeSet(env, nullptr))));
    const message_desc* m = proto_env_message(env, "hand.M");
    ASSERT_NE(nullptr, m);
    value_cell def;
    proto_env_field_default(m, "e", &def);
    EXPECT_EQ(5, def.e.id);
    EXPECT_STREQ("A", def.e.name) << "a default naming no value takes the first value";
    proto_env_field_default(m, "f", &def);
    EXPECT_EQ(6, def.e.id);
    EXPECT_STREQ("B", def.e.name);
    proto_env_field_default(m, "g", &def);
    EXPECT_EQ(0, def.e.id);
    EXPECT_EQ(nullptr, def.e.name) << "an unregistered enum leaves id 0 without a name";
    // The unknown enum did not fail the registration; the reference just stays null, and users of
    // the field must expect that.
    EXPECT_EQ(nullptr, message_field(m, "g")->ref.enumeration);
    proto_env_field_default(m, "i", &def);
    EXPECT_EQ(0xFFFFFFFBu, def.integer.low);
    EXPECT_EQ(0xFFFFFFFFu, def.integer.high);
    proto_env_field_default(m, "x", &def);
    EXPECT_EQ(0u, def.integer.low);
    proto_env_field_default(m, "u", &def);
    EXPECT_EQ(4000000000u, def.integer.low);
    // An unsigned default is not sign-extended: the top bit of 4000000000 is set, yet the high
    // word stays 0.
    EXPECT_EQ(0u, def.integer.high);
    proto_env_field_default(m, "s", &def);
    // Joins both words again: high 0xFFFFFFFD and low 0xE78EE600 make -9000000000.
    EXPECT_EQ(static_cast<uint64_t>(-9000000000LL), uint64_t{def.integer.high} << 32 | def.integer.low);
    proto_env_field_default(m, "d", &def);
    EXPECT_EQ(2.5, def.real);
    proto_env_field_default(m, "b", &def);
    EXPECT_EQ(1u, def.integer.low);
    proto_env_field_default(m, "t", &def);
    EXPECT_EQ("text", std::string(def.slice.data, def.slice.length));
    // An unknown message type is treated like the unknown enum above: the field exists with a null
    // reference.
    EXPECT_EQ(nullptr, message_field(m, "sub")->ref.message);
    proto_env_delete(env);

    env = proto_env_new();
    // The same description with an unresolvable dependency is refused, so the dependency alone
    // makes the difference.
    EXPECT_EQ(1, register_file_set(env, sliceOf(handMadeSet(env, "missing.proto"))));
    EXPECT_STREQ("register dependency error", proto_env_last_error(env));
    proto_env_delete(env);
    EXPECT_EQ(before, allocation_count);
}

}  // namespace
