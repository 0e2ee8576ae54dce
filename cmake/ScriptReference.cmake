# The script API reference: Markdown pages, one per script module, written at
# build time into doc/script-api of the build tree from the binding
# descriptions and the live state of the script runner (which has every class
# the hand-written registrations add). Included after the programs exist.
if(NOT TARGET stage2d-luarun)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(script_reference_dir ${PROJECT_BINARY_DIR}/doc/script-api)
set(script_reference_generator ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/generator/apiref.py)
file(GLOB script_reference_descriptions CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/descriptions/*.binding)
list(SORT script_reference_descriptions)
# The runner is built with the sanitizers in the test tree: it runs in their
# test environment (leak suppressions included).
add_custom_command(
  OUTPUT ${script_reference_dir}/README.md
  COMMAND ${CMAKE_COMMAND} -E env ${STAGE2D_TEST_ENVIRONMENT}
          ${Python3_EXECUTABLE} ${script_reference_generator} --luarun $<TARGET_FILE:stage2d-luarun>
          --out ${script_reference_dir} ${script_reference_descriptions}
  DEPENDS ${script_reference_generator} ${PROJECT_SOURCE_DIR}/engine/scripting/bindings/generator/bindgen.py
          ${script_reference_descriptions} stage2d-luarun
  COMMENT "Writing the script API reference"
  VERBATIM)
add_custom_target(script_reference ALL DEPENDS ${script_reference_dir}/README.md)

if(STAGE2D_BUILD_TESTS)
  add_test(NAME script_reference
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/engine/scripting/bindings/generator/apiref_test.py
                   ${script_reference_dir} $<TARGET_FILE:stage2d-luarun>)
  set_tests_properties(script_reference PROPERTIES ENVIRONMENT "${STAGE2D_TEST_ENVIRONMENT}" TIMEOUT 120)
endif()
