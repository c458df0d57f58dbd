# Helpers for the project's libraries and test programs.

# kostka_add_library(<target> [LIBS <libs>...] [PRIVATE_LIBS <libs>...] [DESKTOP_ONLY <files>...])
# A static library of every .cpp in the calling folder. Files named *_browser.cpp are the
# browser build's own; DESKTOP_ONLY files are left out of it (they stand for what the browser
# does another way or cannot do). It joins the libraries that the
# executables link whole (components register themselves at static initialisation). LIBS are
# the project's own libraries it builds on; PRIVATE_LIBS the outside libraries it wraps, whose
# include paths stay off the compile lines of everything above it (the game never sees Bullet,
# SDL, GL, SQLite, ENet or Recast). Whoever includes such a library's headers links it itself.
function(kostka_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;DESKTOP_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kostka_platform_sources(sources ${ARG_DESKTOP_ONLY})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC kostka_engine ${ARG_LIBS})
  target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY KOSTKA_LIBRARIES ${target})
endfunction()

# kostka_platform_sources(<list variable> <desktop-only files>...): keeps the sources of the
# platform being built: *_browser.cpp only in the browser, the desktop-only files only on it.
function(kostka_platform_sources list)
  set(kept "")
  foreach(file ${${list}})
    get_filename_component(name ${file} NAME)
    if(EMSCRIPTEN)
      if(name IN_LIST ARGN)
        continue()
      endif()
    elseif(name MATCHES "_browser\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()

# kostka_link_whole(<target> <libs>...): links libraries whole, so their registrations stay.
function(kostka_link_whole target)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${ARGN} -Wl,--no-whole-archive ${ARGN})
endfunction()

# kostka_add_tests(<name> [LIBS <libs>...] [NEEDS_BINARY] [NO_LEAK_CHECK])
# A GoogleTest program tests_<name> of every .cpp in the calling folder, linking the engine
# and the given libraries whole. NEEDS_BINARY makes it depend on the kostka executable
# (for tests that start it); its path is in KOSTKA_BINARY. NO_LEAK_CHECK turns the sanitizer
# build's leak check off for tests that load the system's GL driver, which keeps allocations
# of its own past the driver's unloading.
function(kostka_add_tests name)
  cmake_parse_arguments(ARG "NEEDS_BINARY;NO_LEAK_CHECK" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tests_${name})
  add_executable(${target} ${sources})
  kostka_link_whole(${target} kostka_engine ${ARG_LIBS})
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    KOSTKA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KOSTKA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_NEEDS_BINARY)
    add_dependencies(${target} kostka)
    target_compile_definitions(${target} PRIVATE KOSTKA_BINARY="$<TARGET_FILE:kostka>")
  endif()
  set(environment "")
  if(ARG_NO_LEAK_CHECK)
    set(environment ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} ${environment})
endfunction()
