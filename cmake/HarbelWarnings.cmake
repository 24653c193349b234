# Warnings and sanitizers applied to every target of the project (not to third-party code).
add_library(harbel_build_flags INTERFACE)
target_compile_options(harbel_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)

if(HARBEL_SANITIZE AND HARBEL_TSAN)
  message(FATAL_ERROR "HARBEL_SANITIZE and HARBEL_TSAN cannot be combined")
endif()
if(HARBEL_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
if(HARBEL_TSAN)
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
