# Build settings: the secrets and identifiers of one game's build. Every value lives here and nowhere
# else; a game team overrides them on the cmake command line (-DORN_DES_KEY_CONSTANT=...), never in code.

# Added to the integer key before the DES key is derived from its decimal text (eight digits).
set(ORN_DES_KEY_CONSTANT "52837461" CACHE STRING "DES key derivation constant (eight decimal digits)")
# The DES initialisation vector, eight bytes as C initialisers.
set(ORN_DES_IV "0x4F,0x72,0x6E,0x21,0x19,0x5A,0xC3,0x07" CACHE STRING "DES initialisation vector (8 bytes)")

# The integer key of the hot-fix package's DES encryption; the same value in orn pack and the shell.
set(ORN_ILR_KEY "417305926" CACHE STRING "DES integer key of the hot-fix package (nine decimal digits)")
# Raw Ed25519 public keys (64 hex digits) the shell checks signatures against: the hot-fix
# package's and the server manifest's ("ABFiles.txt.sig"). The defaults pair with
# samples/demo/keys/dev-signing-key.pem, a development key that anyone can read: a build that still
# carries it says so at every start. A release build gives its own public keys, as hex digits here
# or as key files through ORN_HOTFIX_PUBLIC_KEY_FILE / ORN_MANIFEST_PUBLIC_KEY_FILE (docs/release-keys.md).
set(ORN_DEVELOPMENT_PUBLIC_KEY "3e40bff1b0ddb5dca4a62e94133caef5ee9a2b81065a8865bb830e98fc53f62b")
set(ORN_HOTFIX_PUBLIC_KEY "${ORN_DEVELOPMENT_PUBLIC_KEY}"
    CACHE STRING "Ed25519 public key of the hot-fix package signature (64 hex digits)")
set(ORN_MANIFEST_PUBLIC_KEY "${ORN_DEVELOPMENT_PUBLIC_KEY}"
    CACHE STRING "Ed25519 public key of the server manifest's signature (64 hex digits)")
set(ORN_HOTFIX_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Release public key of the hot-fix package: a DER public key file or 64 hex digits (overrides ORN_HOTFIX_PUBLIC_KEY)")
set(ORN_MANIFEST_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Release public key of the server manifest: a DER public key file or 64 hex digits (overrides ORN_MANIFEST_PUBLIC_KEY)")

include(${CMAKE_CURRENT_LIST_DIR}/OrnPublicKey.cmake)

foreach(kind HOTFIX MANIFEST)
  if(ORN_${kind}_PUBLIC_KEY_FILE)
    orn_read_public_key("${ORN_${kind}_PUBLIC_KEY_FILE}" ORN_${kind}_PUBLIC_KEY_VALUE)
  else()
    set(ORN_${kind}_PUBLIC_KEY_VALUE "${ORN_${kind}_PUBLIC_KEY}")
  endif()
  string(TOLOWER "${ORN_${kind}_PUBLIC_KEY_VALUE}" ORN_${kind}_PUBLIC_KEY_VALUE)
  string(LENGTH "${ORN_${kind}_PUBLIC_KEY_VALUE}" length)
  if(NOT ORN_${kind}_PUBLIC_KEY_VALUE MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 64)
    message(FATAL_ERROR "ORN_${kind}_PUBLIC_KEY must be 64 hex digits")
  endif()
  if(ORN_${kind}_PUBLIC_KEY_VALUE STREQUAL ORN_DEVELOPMENT_PUBLIC_KEY)
    set(ORN_${kind}_KEY_IS_DEVELOPMENT true)
  else()
    set(ORN_${kind}_KEY_IS_DEVELOPMENT false)
  endif()
endforeach()
if(NOT ORN_ILR_KEY MATCHES "^[1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "ORN_ILR_KEY must be a nine-digit decimal number")
endif()

# The crash-loop guard (shell/update/BootGuard.h): a resource version whose starts fail three times
# in a row is set aside until the server offers a newer one.
option(ORN_CRASH_LOOP_GUARD "Set aside a hot update whose starts keep failing" ON)
if(ORN_CRASH_LOOP_GUARD)
  set(ORN_CRASH_LOOP_GUARD_VALUE true)
else()
  set(ORN_CRASH_LOOP_GUARD_VALUE false)
endif()

# Partner services: the game's identifier at the rewarded-ads SDK (seven decimal digits) and its app
# token at the install-attribution SDK (twelve lower-case letters and digits).
set(ORN_ADS_GAME_ID "4820117" CACHE STRING "Rewarded-ads SDK game identifier (seven decimal digits)")
set(ORN_ATTRIBUTION_APP_TOKEN "o7rn2demo4ks" CACHE STRING "Install-attribution SDK app token (12 of a-z0-9)")
if(NOT ORN_ADS_GAME_ID MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "ORN_ADS_GAME_ID must be seven decimal digits")
endif()
if(NOT ORN_ATTRIBUTION_APP_TOKEN MATCHES "^[a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9]$")
  message(FATAL_ERROR "ORN_ATTRIBUTION_APP_TOKEN must be twelve lower-case letters and digits")
endif()

if(NOT ORN_DES_KEY_CONSTANT MATCHES "^[1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "ORN_DES_KEY_CONSTANT must be an eight-digit decimal number")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${PROJECT_BINARY_DIR}/generated/orn/BuildSettings.h @ONLY)
add_library(orn_build_settings INTERFACE)
target_include_directories(orn_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
