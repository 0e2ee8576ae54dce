# The protocol-buffer module bootstraps from a built-in description of the
# descriptor messages, produced here from Debian's descriptor.proto.
find_program(STAGE2D_PROTOC protoc REQUIRED)
find_program(STAGE2D_LUA_INTERPRETER NAMES lua5.3 REQUIRED)
find_path(STAGE2D_PROTOBUF_INCLUDE google/protobuf/descriptor.proto
          PATHS /usr/include /usr/local/include REQUIRED)

set(protobuf_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/protobuf)
set(protobuf_descriptor_set ${protobuf_gen_dir}/descriptor.pb)
set(protobuf_builtin_source ${protobuf_gen_dir}/BuiltinDescriptor.c)

add_custom_command(
  OUTPUT ${protobuf_descriptor_set}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${protobuf_gen_dir}
  COMMAND ${STAGE2D_PROTOC} --proto_path=${STAGE2D_PROTOBUF_INCLUDE}
          --descriptor_set_out=${protobuf_descriptor_set} google/protobuf/descriptor.proto
  DEPENDS ${STAGE2D_PROTOBUF_INCLUDE}/google/protobuf/descriptor.proto
  COMMENT "Descriptor set of descriptor.proto"
  VERBATIM)

add_custom_command(
  OUTPUT ${protobuf_builtin_source}
  COMMAND ${STAGE2D_LUA_INTERPRETER} ${CMAKE_CURRENT_LIST_DIR}/MakeBuiltinDescriptor.lua
          ${protobuf_descriptor_set} ${protobuf_builtin_source}
  DEPENDS ${protobuf_descriptor_set} ${CMAKE_CURRENT_LIST_DIR}/MakeBuiltinDescriptor.lua
  COMMENT "Built-in descriptor of the protocol-buffer module"
  VERBATIM)

target_sources(game PRIVATE ${protobuf_builtin_source})
