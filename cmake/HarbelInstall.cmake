include(CMakePackageConfigHelpers)

get_property(_libs GLOBAL PROPERTY HARBEL_LIBRARIES)
add_library(harbel INTERFACE)
add_library(harbel::harbel ALIAS harbel)
target_link_libraries(harbel INTERFACE ${_libs})
install(TARGETS harbel EXPORT harbelTargets)

install(EXPORT harbelTargets NAMESPACE harbel:: DESTINATION lib/cmake/harbel)
configure_package_config_file(cmake/harbelConfig.cmake.in
  "${PROJECT_BINARY_DIR}/harbelConfig.cmake" INSTALL_DESTINATION lib/cmake/harbel)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/harbelConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/harbelConfig.cmake" "${PROJECT_BINARY_DIR}/harbelConfigVersion.cmake"
  DESTINATION lib/cmake/harbel)
