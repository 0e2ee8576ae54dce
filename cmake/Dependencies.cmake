# Every third-party library comes from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.3)
# Lua from the same package's static archive: a bound call makes a dozen or
# more calls into the Lua API, and into a shared library each is an indirect
# jump (as are the library's calls between its own exported functions). The
# script modules linked as shared libraries (sockets, MIME, JSON) name no Lua
# library of their own: they take the API from the program, which exports
# what they use.
find_library(LUA_STATIC_ARCHIVE NAMES liblua5.3.a HINTS ${LUA_LIBRARY_DIRS} REQUIRED NO_CACHE)
set_target_properties(PkgConfig::LUA PROPERTIES INTERFACE_LINK_LIBRARIES "${LUA_STATIC_ARCHIVE};m;dl")
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
# Property lists: a streaming reader that does not recurse per element
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# Window, GL and device text
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Images
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# Audio
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Networking and the script modules that come with it
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LUASOCKET REQUIRED IMPORTED_TARGET lua5.3-socket)
pkg_check_modules(LUAMIME REQUIRED IMPORTED_TARGET lua5.3-mime)
pkg_check_modules(LUACJSON REQUIRED IMPORTED_TARGET lua5.3-cjson)
# Their package files name the shared Lua library too: left out, so that one
# Lua (the static one above) is in the program.
foreach(module IN ITEMS LUASOCKET LUAMIME LUACJSON)
  get_target_property(links PkgConfig::${module} INTERFACE_LINK_LIBRARIES)
  list(FILTER links EXCLUDE REGEX "/liblua5\\.3\\.so$")
  set_target_properties(PkgConfig::${module} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
endforeach()
# The player's console window, message boxes and file dialogs
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# Voice notes: AAC in MPEG-4, encoded and decoded
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
# Polygon offsetting
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)

if(STAGE2D_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(STAGE2D_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
