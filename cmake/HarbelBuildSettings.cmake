# Build-time constants of the generated private header build_settings_values.h (see
# build_settings_values.h.in), read through the accessors of src/util/build_settings.h.
#
# The defaults are the committed test values. A real build passes its own with -D, for example
#   -DHARBEL_GAME_TOKEN=... -DHARBEL_DICT_FIXED_KEY=... -DHARBEL_URL_PROD_BL_HOSTS="a.com;b.com;c.com"
# Host settings are bare host names (optionally host:port); the code adds the schemes and paths.
# Lists of three hosts are CMake lists (semicolon separated), in failover order.
#
# HARBEL_FORCE_TEST_SERVER (declared in the top-level CMakeLists) also takes a test
# environment name: -DHARBEL_FORCE_TEST_SERVER=tamo-test-05. OFF means "None"; ON means "tamo-test-01".

set(HARBEL_GAME_TOKEN "a1b2c3" CACHE STRING "BI service token of the game: 6 lower-case hex digits")
set(HARBEL_CLIENT_INPACK_VERSION "1.45.1" CACHE STRING "Version of the content packaged with the app (x.y.z)")
set(HARBEL_BUILD_TIME "Tue, 30 Jun 2026 12:01:40 GMT" CACHE STRING "Build time stamp (RFC 1123)")
set(HARBEL_BUILD_NUMBER "8770" CACHE STRING "Build number")
set(HARBEL_COMMIT_SHA "editor" CACHE STRING "Source revision of the build")
set(HARBEL_FORCE_TEST_SCHEMA "None" CACHE STRING "Test configuration schema to force, None for none")
# 29 ASCII punctuation characters. Files enciphered with one key can only be read with the same
# key, so a shipped game must keep its value forever. Must not contain ", \ or @.
set(HARBEL_DICT_FIXED_KEY "!#%&*+,-./:<=>?[]^_{|}~()!%&*" CACHE STRING "Key of the enciphered dictionaries")

set(HARBEL_URL_PROD_UDP_HOST "udp.tamo.example" CACHE STRING "Production UDP gateway host")
set(HARBEL_URL_PROD_BL_HOSTS "api.tamo.example;api.tamo-alt.example;api.tamo-backup.example"
  CACHE STRING "Production client API hosts")
set(HARBEL_URL_PROD_S3_HOSTS "cdn.tamo.example;cdn.tamo-alt.example;cdn.tamo-backup.example"
  CACHE STRING "Production content network hosts")
set(HARBEL_URL_PROD_SO_HOSTS "sso.tamo.example;sso.tamo-alt.example;sso.tamo-backup.example"
  CACHE STRING "Production sign-in hosts")
set(HARBEL_URL_PROD_DA_HOSTS "data.tamo.example;data.tamo-alt.example;data.tamo-backup.example"
  CACHE STRING "Production BI collector hosts")
set(HARBEL_URL_PROD_AC_HOSTS "pay.tamo.example;pay.tamo-alt.example;pay.tamo-backup.example"
  CACHE STRING "Production payment API hosts")
set(HARBEL_URL_PROD_OP_HOSTS "op.tamo.example;op.tamo-alt.example;op.tamo-backup.example"
  CACHE STRING "Production control service hosts")
set(HARBEL_URL_STAGING_UDP_HOST "udp-staging.tamo.example" CACHE STRING "Staging UDP gateway host")
set(HARBEL_URL_TEST_DOMAIN_SUFFIX ".test.tamo.example" CACHE STRING "Domain suffix of test environments")
set(HARBEL_URL_TEST_HOTFIX_HOST "cdn.test.tamo.example" CACHE STRING "Test hot-update host")
set(HARBEL_URL_TEST_SIGNIN_HOST "sso.test.tamo.example" CACHE STRING "Test sign-in host")
set(HARBEL_URL_TEST_DATA_HOST "data.test.tamo.example" CACHE STRING "Test BI collector host")
set(HARBEL_URL_TEST_CONTROL_HOST "op.test.tamo.example" CACHE STRING "Test control service host")
set(HARBEL_URL_PROD_LOG_UPLOAD_HOST "feedback.tamo.example" CACHE STRING "Production host of the players' log uploads")

# --- checks: a wrong value fails the configure step, not a player's device -------------------
if(NOT HARBEL_GAME_TOKEN MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  message(FATAL_ERROR "HARBEL_GAME_TOKEN must be 6 lower-case hex digits")
endif()
if(NOT HARBEL_CLIENT_INPACK_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "HARBEL_CLIENT_INPACK_VERSION must be three dot-separated numbers")
endif()
string(LENGTH "${HARBEL_DICT_FIXED_KEY}" _key_length)
if(NOT _key_length EQUAL 29 OR NOT HARBEL_DICT_FIXED_KEY MATCHES "^[]!#-/:-?[^_`{-~]+$"
   OR HARBEL_DICT_FIXED_KEY MATCHES "[\\\\@\"]")
  message(FATAL_ERROR "HARBEL_DICT_FIXED_KEY must be 29 ASCII punctuation characters without \", \\ or @")
endif()
foreach(_s IN ITEMS BUILD_TIME BUILD_NUMBER COMMIT_SHA FORCE_TEST_SCHEMA)
  if(HARBEL_${_s} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "HARBEL_${_s} must not contain quotes or backslashes")
  endif()
endforeach()

set(_host_regex "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
foreach(_s IN ITEMS PROD_UDP_HOST STAGING_UDP_HOST TEST_HOTFIX_HOST TEST_SIGNIN_HOST TEST_DATA_HOST
                    TEST_CONTROL_HOST)
  if(NOT HARBEL_URL_${_s} MATCHES "${_host_regex}")
    message(FATAL_ERROR "HARBEL_URL_${_s} must be a host name: '${HARBEL_URL_${_s}}'")
  endif()
endforeach()
if(NOT HARBEL_URL_PROD_LOG_UPLOAD_HOST MATCHES "${_host_regex}")
  message(FATAL_ERROR "HARBEL_URL_PROD_LOG_UPLOAD_HOST must be a host name: '${HARBEL_URL_PROD_LOG_UPLOAD_HOST}'")
endif()
if(NOT HARBEL_URL_TEST_DOMAIN_SUFFIX MATCHES "^\\.[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "HARBEL_URL_TEST_DOMAIN_SUFFIX must be a domain suffix starting with a dot")
endif()
foreach(_c IN ITEMS BL S3 SO DA AC OP)
  list(LENGTH HARBEL_URL_PROD_${_c}_HOSTS _n)
  if(NOT _n EQUAL 3)
    message(FATAL_ERROR "HARBEL_URL_PROD_${_c}_HOSTS must list three hosts")
  endif()
  foreach(_h IN LISTS HARBEL_URL_PROD_${_c}_HOSTS)
    if(NOT _h MATCHES "${_host_regex}")
      message(FATAL_ERROR "HARBEL_URL_PROD_${_c}_HOSTS: '${_h}' is not a host name")
    endif()
  endforeach()
  # "a;b;c" becomes the initializer "a", "b", "c"
  string(REPLACE ";" "\", \"" HARBEL_URL_PROD_${_c}_HOSTS_INIT "\"${HARBEL_URL_PROD_${_c}_HOSTS}\"")
endforeach()

# Switches as 0/1 and the forced test environment as text.
if(HARBEL_IS_TEST_MODE)
  set(HARBEL_IS_TEST_MODE_FLAG 1)
else()
  set(HARBEL_IS_TEST_MODE_FLAG 0)
endif()
if(NOT HARBEL_FORCE_TEST_SERVER OR HARBEL_FORCE_TEST_SERVER STREQUAL "None")
  set(HARBEL_FORCE_TEST_SERVER_NAME "None")
elseif(HARBEL_FORCE_TEST_SERVER MATCHES "^(ON|YES|TRUE|Y|1|on|yes|true|y)$")
  set(HARBEL_FORCE_TEST_SERVER_NAME "tamo-test-01")
elseif(HARBEL_FORCE_TEST_SERVER MATCHES "^[A-Za-z0-9_-]+$")
  set(HARBEL_FORCE_TEST_SERVER_NAME "${HARBEL_FORCE_TEST_SERVER}")
else()
  message(FATAL_ERROR "HARBEL_FORCE_TEST_SERVER must be OFF, ON or a test environment name: '${HARBEL_FORCE_TEST_SERVER}'")
endif()
if(HARBEL_FORCE_TEST_SERVER_NAME STREQUAL "None")
  set(HARBEL_FORCE_TEST_SERVER_FLAG 0)
else()
  set(HARBEL_FORCE_TEST_SERVER_FLAG 1)
endif()
