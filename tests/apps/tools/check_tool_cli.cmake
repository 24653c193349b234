# One tool's command-line convention: -h and --help print the golden help on stdout with status 0,
# --version prints "<tool> <version>", an unknown option gives "unknown option X" on stderr only,
# with status 2.
#   cmake -DTOOL=path -DNAME=harbel-pack -DGOLDEN=file -P check_tool_cli.cmake
foreach(_flag -h --help)
  execute_process(COMMAND ${TOOL} ${_flag} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT _err STREQUAL "")
    message(FATAL_ERROR "${NAME} ${_flag}: status ${_rc} (want 0), stderr: ${_err}")
  endif()
  file(READ ${GOLDEN} _golden)
  if(NOT _out STREQUAL _golden)
    file(WRITE ${WORK_DIR}/${NAME}.help.txt "${_out}")
    execute_process(COMMAND diff -u ${GOLDEN} ${WORK_DIR}/${NAME}.help.txt)
    message(FATAL_ERROR "${NAME} ${_flag} differs from ${GOLDEN}; after a deliberate change regenerate it:\n"
      "  ${TOOL} --help > ${GOLDEN}")
  endif()
endforeach()
execute_process(COMMAND ${TOOL} --version RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "^${NAME} [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "${NAME} --version: status ${_rc}, output '${_out}'")
endif()
execute_process(COMMAND ${TOOL} --no-such-option RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 2 OR NOT _out STREQUAL "" OR NOT _err MATCHES "^${NAME}: unknown option --no-such-option\n")
  message(FATAL_ERROR "${NAME} --no-such-option: status ${_rc} (want 2), stdout '${_out}', stderr '${_err}'")
endif()
