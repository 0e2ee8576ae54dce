# The fonts the tests see (cmake/TestFonts.conf.in): a fontconfig configuration
# in the build tree, handed to every test through STAGE2D_TEST_ENVIRONMENT as
# FONTCONFIG_FILE. Its one font folder holds links to the font files of the
# packages scripts/install-deps.sh names (read from it, so the list is kept in
# one place), found through dpkg: other faces installed in the same system
# folders (by an office or printing package) stay out.
set(STAGE2D_TEST_FONTCONFIG "${PROJECT_BINARY_DIR}/tests/fontconfig")
set(STAGE2D_TEST_FONT_DIR "${STAGE2D_TEST_FONTCONFIG}/fonts")
set(STAGE2D_TEST_FONT_CACHE "${STAGE2D_TEST_FONTCONFIG}/cache")
set(install_deps "${PROJECT_SOURCE_DIR}/scripts/install-deps.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${install_deps}")

file(STRINGS "${install_deps}" package_lines REGEX "^[^#]*fonts-")
string(REGEX MATCHALL "fonts-[a-z0-9][a-z0-9.+-]*" font_packages "${package_lines}")
execute_process(COMMAND dpkg-query -L ${font_packages}
                OUTPUT_VARIABLE listed RESULT_VARIABLE listed_status ERROR_QUIET)
if(NOT listed_status EQUAL 0)
  message(WARNING "The font packages ${font_packages} are not all installed (scripts/install-deps.sh installs them): "
                  "the tests that draw text will fail.")
endif()
string(REGEX MATCHALL "[^\n]+\\.(ttf|ttc|otf)" font_files "${listed}")

file(REMOVE_RECURSE "${STAGE2D_TEST_FONT_DIR}")
file(MAKE_DIRECTORY "${STAGE2D_TEST_FONT_DIR}" "${STAGE2D_TEST_FONT_CACHE}")
foreach(font IN LISTS font_files)
  get_filename_component(font_name "${font}" NAME)
  file(CREATE_LINK "${font}" "${STAGE2D_TEST_FONT_DIR}/${font_name}" SYMBOLIC)
endforeach()
set(STAGE2D_TEST_FONTS_CONF "${STAGE2D_TEST_FONTCONFIG}/fonts.conf")
configure_file("${PROJECT_SOURCE_DIR}/cmake/TestFonts.conf.in" "${STAGE2D_TEST_FONTS_CONF}" @ONLY)

# The cache made once here, not by the first suites at the same time.
find_program(STAGE2D_FC_CACHE fc-cache)
if(STAGE2D_FC_CACHE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${STAGE2D_TEST_FONTS_CONF} ${STAGE2D_FC_CACHE}
                  OUTPUT_QUIET ERROR_QUIET)
endif()

list(APPEND STAGE2D_TEST_ENVIRONMENT "FONTCONFIG_FILE=${STAGE2D_TEST_FONTS_CONF}")
