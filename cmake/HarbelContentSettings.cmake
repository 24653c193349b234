# Build-time settings of the file cipher and the content delivery (see the content block of
# build_settings_values.h.in). The defaults are the committed test values; a real build passes its own:
#   -DHARBEL_FILE_KEY=... -DHARBEL_CURRENCY_KEY=... -DHARBEL_REMOTE_LOAD_PATH_PREFIX=https://...
# The content build (harbel-pack) and the client must be built with the same file key and prefix.
# None of these is ever logged.

# 61 printable ASCII characters without blanks, ", \, @ or ;.
set(HARBEL_FILE_KEY "Hb7#kQ2!vX9mR4%tL6^wZ1&pN8*sC3(dF5)gJ0-yU+eA=iO[uE]rT{oW}qP.x" CACHE STRING
  "File cipher key of game data files and Lua code packs")
# 32 printable ASCII characters, same rules.
set(HARBEL_CURRENCY_KEY "Cu9.Rr3!Yx7:Mn2?Ke8,Lw4-Ps6+Tg1=" CACHE STRING "Key of the currency text cipher")
# "https://" and one placeholder host label, no path.
set(HARBEL_REMOTE_LOAD_PATH_PREFIX "https://harbel-remote" CACHE STRING
  "Placeholder prefix of remote load paths in content catalogs")

# --- checks: a wrong value fails the configure step, not a player's device -------------------
foreach(_setting HARBEL_FILE_KEY:61 HARBEL_CURRENCY_KEY:32)
  string(REPLACE ":" ";" _pair "${_setting}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _length)
  string(LENGTH "${${_name}}" _n)
  if(NOT _n EQUAL _length OR NOT "${${_name}}" MATCHES "^[!-~]+$" OR "${${_name}}" MATCHES "[\"\\\\@]")
    message(FATAL_ERROR "${_name} must be ${_length} printable ASCII characters without blanks, \", \\ or @")
  endif()
endforeach()
if(NOT HARBEL_REMOTE_LOAD_PATH_PREFIX MATCHES "^https://[A-Za-z0-9-]+$")
  message(FATAL_ERROR "HARBEL_REMOTE_LOAD_PATH_PREFIX must be https:// and a single host label, no path")
endif()
