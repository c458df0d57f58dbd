# The browser build (Emscripten): the outside libraries come from build/web-deps/prefix, made
# by tools/web_deps.sh from Debian's source packages, under the same target names the desktop
# build finds on the system, so that the libraries' own CMakeLists.txt files stay as they are.
set(KOSTKA_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Where tools/web_deps.sh installed the browser's libraries")
if(NOT EXISTS "${KOSTKA_WEB_PREFIX}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "no browser libraries in ${KOSTKA_WEB_PREFIX}: run tools/web_deps.sh")
endif()
set(web_include "${KOSTKA_WEB_PREFIX}/include")
set(web_lib "${KOSTKA_WEB_PREFIX}/lib")

# kostka_web_target(<name> [DEFINES ...] [INCLUDES ...] [LIBS ...]): an imported library.
function(kostka_web_target name)
  cmake_parse_arguments(ARG "" "" "DEFINES;INCLUDES;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
  target_include_directories(${name} SYSTEM INTERFACE ${ARG_INCLUDES})
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
endfunction()

# Header-only libraries from the system's headers (one folder each, see web_deps.sh).
kostka_web_target(nlohmann_json::nlohmann_json INCLUDES ${web_include}/system)
kostka_web_target(fmt::fmt DEFINES FMT_HEADER_ONLY INCLUDES ${web_include}/system)
kostka_web_target(spdlog::spdlog DEFINES SPDLOG_FMT_EXTERNAL SPDLOG_NO_THREAD_ID
                  INCLUDES ${web_include}/system LIBS fmt::fmt)
kostka_web_target(CLI11::CLI11 INCLUDES ${web_include}/system)

kostka_web_target(SQLite::SQLite3 INCLUDES ${web_include} LIBS ${web_lib}/libsqlite3.a)
kostka_web_target(PkgConfig::SDL2 INCLUDES ${web_include}/SDL2 LIBS ${web_lib}/libSDL2.a)
# The browser's GL is WebGL 2 through Emscripten's GLES3 headers: no loader library.
kostka_web_target(PkgConfig::EPOXY)
kostka_web_target(PkgConfig::STB INCLUDES ${web_include}/stb LIBS ${web_lib}/libstb.a)
kostka_web_target(PkgConfig::BULLET INCLUDES ${web_include}/bullet
                  LIBS ${web_lib}/libBulletSoftBody.a ${web_lib}/libBulletDynamics.a
                       ${web_lib}/libBulletCollision.a ${web_lib}/libLinearMath.a)
# What the folders' find_library and find_path calls would find (set here, they skip the search).
set(KOSTKA_RECAST_LIB ${web_lib}/libRecast.a CACHE FILEPATH "")
set(KOSTKA_DETOUR_LIB ${web_lib}/libDetour.a CACHE FILEPATH "")
set(KOSTKA_DETOUR_CROWD_LIB ${web_lib}/libDetourCrowd.a CACHE FILEPATH "")
set(KOSTKA_RECAST_INCLUDE ${web_include}/recastnavigation CACHE PATH "")
set(KOSTKA_IMGUI_ARCHIVE ${web_lib}/libimgui.a CACHE FILEPATH "")
set(MSGPACK_CXX_INCLUDE_DIR ${web_include}/system CACHE PATH "")
set(IMGUI_INCLUDE_DIRS ${web_include}/imgui)

# The content is packed into the page's file system at /content.
set(KOSTKA_CONTENT_DIR "/content")
