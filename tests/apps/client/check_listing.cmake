# Runs harbel-client --list-bindings --lua-annotations into WORK_DIR and compares both outputs with
# the golden copies in GOLDEN_DIR; a difference fails with a unified diff and the command that
# regenerates the golden files. An annotations file that cannot be written must fail with status 2.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CLIENT} --list-bindings --lua-annotations ${WORK_DIR}/bindings.lua
  OUTPUT_FILE ${WORK_DIR}/bindings.txt
  ERROR_VARIABLE _stderr
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "harbel-client --list-bindings failed (${_rc}): ${_stderr}")
endif()
# A file that cannot be written is a clear failure, not an empty success.
execute_process(
  COMMAND ${CLIENT} --lua-annotations ${WORK_DIR}/missing-folder/bindings.lua
  OUTPUT_QUIET ERROR_VARIABLE _stderr RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 2 OR NOT _stderr MATCHES "cannot write")
  message(FATAL_ERROR "an unwritable annotations file gave status ${_rc} and: ${_stderr}")
endif()
set(_failed FALSE)
foreach(_file bindings.txt bindings.lua)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN_DIR}/${_file} ${WORK_DIR}/${_file}
    RESULT_VARIABLE _same)
  if(NOT _same EQUAL 0)
    set(_failed TRUE)
    execute_process(COMMAND diff -u ${GOLDEN_DIR}/${_file} ${WORK_DIR}/${_file} OUTPUT_VARIABLE _diff)
    message("${_file} differs from the golden copy:\n${_diff}")
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "The script-facing surface changed. If that is meant, regenerate the golden files from the "
    "source folder:\n  <build>/apps/client/harbel-client --list-bindings "
    "--lua-annotations tests/apps/client/golden/bindings.lua > tests/apps/client/golden/bindings.txt")
endif()
