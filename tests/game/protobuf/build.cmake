# The protocol-buffer tests run Debian's protoc at test time as the reference
# peer (descriptor sets, --encode, --decode, --decode_raw).
target_compile_definitions(game_tests PRIVATE STAGE2D_PROTOC="${STAGE2D_PROTOC}")
