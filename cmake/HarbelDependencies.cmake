# Third-party libraries, all from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET GLOBAL lua5.4)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET GLOBAL fmt)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET GLOBAL uuid)
pkg_check_modules(HTTPLIB IMPORTED_TARGET GLOBAL cpp-httplib)

# RapidJSON is header-only; stb comes as Debian's compiled libstb with its headers under stb/. The
# library is an imported target, so the installed package names it (harbelConfig.cmake finds it
# again) instead of carrying this machine's path.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
find_library(HARBEL_STB_LIBRARY stb REQUIRED)
add_library(Stb::Stb UNKNOWN IMPORTED GLOBAL)
set_target_properties(Stb::Stb PROPERTIES IMPORTED_LOCATION ${HARBEL_STB_LIBRARY})
find_package(box2d 2.4 REQUIRED CONFIG)  # Debian's libbox2d-dev ships its CMake package (box2d::box2d)

if(HARBEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(HARBEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The JDK for the Java bridge's real back-end: javac and jar for add_jar, jni.h and libjvm.
# Without JAVA_HOME the JDK is the one whose javac is found (Debian has no default-java link
# unless default-jdk is installed).
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  file(REAL_PATH "${Java_JAVAC_EXECUTABLE}" _harbel_javac)
  cmake_path(GET _harbel_javac PARENT_PATH _harbel_java_bin)
  cmake_path(GET _harbel_java_bin PARENT_PATH JAVA_HOME)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
