# harbel_library(<name> [STANDALONE] [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library per source folder: every .cpp/.c of the folder (not of its subfolders, which
# are targets of their own) goes into harbel_<name>, aliased harbel::<name>. Headers are included
# as "folder/file.h" relative to src/; installed, they are also reachable as <harbel/folder/file.h>.
# The installed target keeps the in-tree name (harbel::<name>). STANDALONE: installed, but not part of harbel::harbel (for
# a layer that needs what not every user has, such as a JDK).
function(harbel_library name)
  cmake_parse_arguments(ARG "STANDALONE" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(_target harbel_${name})
  if(_sources)
    add_library(${_target} STATIC ${_sources} ${_headers})
    set(_scope PUBLIC)
    # Warning flags are this build's business: never part of the installed package.
    target_link_libraries(${_target} PRIVATE $<BUILD_INTERFACE:harbel_build_flags>)
  else()
    add_library(${_target} INTERFACE)
    set(_scope INTERFACE)
  endif()
  add_library(harbel::${name} ALIAS ${_target})
  set_target_properties(${_target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${_target} ${_scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:include/harbel>
    $<INSTALL_INTERFACE:include>)
  target_compile_features(${_target} ${_scope} cxx_std_20)
  if(ARG_DEPS)
    target_link_libraries(${_target} ${_scope} ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    if(_sources)
      target_link_libraries(${_target} PRIVATE ${ARG_PRIVATE_DEPS})
    else()
      target_link_libraries(${_target} INTERFACE ${ARG_PRIVATE_DEPS})
    endif()
  endif()
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  install(FILES ${_headers} DESTINATION include/harbel/${_rel})
  install(TARGETS ${_target} EXPORT harbelTargets ARCHIVE DESTINATION lib)
  if(NOT ARG_STANDALONE)
    set_property(GLOBAL APPEND PROPERTY HARBEL_LIBRARIES ${_target})
  endif()
endfunction()

# harbel_test(<name> LIBS <targets>... [LABELS <labels>...])
# One test binary per test folder: every *_test.cpp of the folder, plus the shared fixtures.
function(harbel_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT _sources)
    return()  # a test folder without tests yet
  endif()
  set(_target test_${name})
  add_executable(${_target} ${_sources} ${ARG_SOURCES})
  target_link_libraries(${_target} PRIVATE ${ARG_LIBS} harbel_test_support GTest::gtest GTest::gmock
    GTest::gtest_main harbel_build_flags)
  target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/generated/private)
  add_test(NAME ${name} COMMAND ${_target} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "HARBEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 600)
endfunction()
