# Build-time secrets and addresses of the network client (see the network block of
# build_settings_values.h.in). The defaults are the committed test values; a real build passes the values
# it shares with its servers, for example
#   -DHARBEL_SIGNATURE_SECRET=... -DHARBEL_DES_KEY=... -DHARBEL_DES_SBOXES=...
# None of these is ever logged.

# 61 printable ASCII characters (letters of both cases, digits, punctuation) without ", \, @ or ;.
set(HARBEL_SIGNATURE_SECRET "Tq7#Lm2!Vx9$Rb4%Wn8&Kd3*Pz6(Hs1)Jf5-Gc0+Ya7=Ue2?Io9~Nr4^Xw8<Q"
  CACHE STRING "Signing secret of API requests and datagrams (shared with the servers)")
set(HARBEL_SIGNATURE_HTTP_LABEL "harbel request"
  CACHE STRING "Label of the HTTP signing key chain: 14 characters, letters and one blank")
set(HARBEL_SIGNATURE_UDP_LABEL "harbel packet"
  CACHE STRING "Label of the datagram trailer: 13 characters, letters and one blank")
set(HARBEL_DES_KEY "20260630" CACHE STRING "Key of the text cipher: 8 decimal digits")
# The 8 S-boxes of the text cipher: 512 hexadecimal digits, box 0 first, each box's 64 entries in
# the usual row order (row = outer bits, column = inner bits), one digit per entry.
set(HARBEL_DES_SBOXES
  "3f985ea2140c6d7b1b286ac4e9df7530e2cda5634b98f107028691bf3ad5ce473cb7d2614fe59a08fb57ca0982e14d365dfc7e3164a2b9802da31e578c9b4f603c481695ebd27fa0cd617f08a9e354b2ef2d0b9c173864a534127c8bef596ad063d5e98ba0c741f2fb864a01c5e37d290436b9172eacdf584fcdae56872b3109db3aec965240178f2937f4d5a6ecb0181f7408a5c3d92be618cb564327df90ea205af19b37dec486da25b483c06e7f91536a27df90be841c54d178b3c09e6af2ca0fb59d3724861e7be1dfa62950384ca3cd07bf291e68457b063f8c4e1d9a520fbc4879d2361ae54957b3a28cedf06135a61c40edb7892f091d5f7e23cb486a"
  CACHE STRING "S-boxes of the text cipher (512 hex digits)")
set(HARBEL_BASE32_ALPHABET "EAMSYJPFD4TWNQIBHXR587CV2K3UZ96G"
  CACHE STRING "Base32 short-code alphabet: the upper-case letters but L and O and the digits 2-9, in any order")
set(HARBEL_HMAC_SHA1_KEY "harbel-sha1-test-key" CACHE STRING "Key of EncryptionHandler.GetHMAC_SHA1")
# Alias channels: base URLs (scheme and host, no path) that scripts may address instead of the
# "DA" and "AC" hosts; the network manager maps them onto those hosts.
set(HARBEL_NET_BI_ALIAS_URL "https://bi.alias.tamo.example" CACHE STRING "Alias base URL of the BI data channel")
set(HARBEL_NET_PAY_ALIAS_URL "https://pay.alias.tamo.example" CACHE STRING "Alias base URL of the payment channel")

# --- checks: a wrong value fails the configure step, not a player's device -------------------
string(LENGTH "${HARBEL_SIGNATURE_SECRET}" _n)
if(NOT _n EQUAL 61 OR NOT HARBEL_SIGNATURE_SECRET MATCHES "^[!-~]+$"
   OR HARBEL_SIGNATURE_SECRET MATCHES "[\\\\@\";]")
  message(FATAL_ERROR "HARBEL_SIGNATURE_SECRET must be 61 printable ASCII characters without \", \\, @ or ;")
endif()
string(LENGTH "${HARBEL_SIGNATURE_HTTP_LABEL}" _n)
if(NOT _n EQUAL 14 OR NOT HARBEL_SIGNATURE_HTTP_LABEL MATCHES "^[A-Za-z]+ [A-Za-z]+$")
  message(FATAL_ERROR "HARBEL_SIGNATURE_HTTP_LABEL must be 14 characters: letters and one blank inside")
endif()
string(LENGTH "${HARBEL_SIGNATURE_UDP_LABEL}" _n)
if(NOT _n EQUAL 13 OR NOT HARBEL_SIGNATURE_UDP_LABEL MATCHES "^[A-Za-z]+ [A-Za-z]+$")
  message(FATAL_ERROR "HARBEL_SIGNATURE_UDP_LABEL must be 13 characters: letters and one blank inside")
endif()
if(NOT HARBEL_DES_KEY MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "HARBEL_DES_KEY must be 8 decimal digits")
endif()
string(LENGTH "${HARBEL_DES_SBOXES}" _n)
if(NOT _n EQUAL 512 OR NOT HARBEL_DES_SBOXES MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "HARBEL_DES_SBOXES must be 512 hexadecimal digits")
endif()
string(LENGTH "${HARBEL_BASE32_ALPHABET}" _n)
if(NOT _n EQUAL 32)
  message(FATAL_ERROR "HARBEL_BASE32_ALPHABET must have 32 symbols")
endif()
foreach(_c IN ITEMS A B C D E F G H I J K M N P Q R S T U V W X Y Z 2 3 4 5 6 7 8 9)
  string(FIND "${HARBEL_BASE32_ALPHABET}" "${_c}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "HARBEL_BASE32_ALPHABET lacks the symbol ${_c}")
  endif()
endforeach()
if(HARBEL_HMAC_SHA1_KEY STREQUAL "" OR NOT HARBEL_HMAC_SHA1_KEY MATCHES "^[ -~]+$"
   OR HARBEL_HMAC_SHA1_KEY MATCHES "[\\\\@\"]")
  message(FATAL_ERROR "HARBEL_HMAC_SHA1_KEY must be printable ASCII without \", \\ or @")
endif()
foreach(_s IN ITEMS BI_ALIAS_URL PAY_ALIAS_URL)
  if(NOT HARBEL_NET_${_s} MATCHES "^https?://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
    message(FATAL_ERROR "HARBEL_NET_${_s} must be a base URL (scheme and host, no path): '${HARBEL_NET_${_s}}'")
  endif()
endforeach()
