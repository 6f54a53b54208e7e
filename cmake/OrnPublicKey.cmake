# Reads a public key file into `out` as 64 hex digits: either the DER form of an Ed25519 public key
# (`openssl pkey -pubout -outform DER`), whose last 32 bytes are the key, or the hex digits themselves.
function(orn_read_public_key file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "public key file ${file} does not exist")
  endif()
  file(READ "${file}" der HEX)
  # SubjectPublicKeyInfo of Ed25519: SEQUENCE { SEQUENCE { OID 1.3.101.112 } BIT STRING (32 bytes) }
  if(der MATCHES "^302a300506032b6570032100([0-9a-f]+)$")
    set(hex "${CMAKE_MATCH_1}")
  else()
    file(STRINGS "${file}" lines LIMIT_COUNT 2 REGEX "^[0-9a-fA-F]+$")
    list(LENGTH lines count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "public key file ${file} is neither a DER Ed25519 public key nor 64 hex digits")
    endif()
    set(hex "${lines}")
  endif()
  string(LENGTH "${hex}" length)
  if(NOT length EQUAL 64)
    message(FATAL_ERROR "public key file ${file} does not hold a 32-byte key")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# As a script: cmake -DORN_KEY_FILE=<file> -P cmake/OrnPublicKey.cmake prints the key's hex digits
# (what a build given that file would trust).
if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orn_read_public_key("${ORN_KEY_FILE}" hex)
  message("${hex}")
endif()
