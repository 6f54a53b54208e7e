# Build settings: the secrets and identifiers of one game's build. Every value lives here and nowhere
# else; a game team overrides them on the cmake command line (-DORN_DES_KEY_CONSTANT=...), never in code.

# Added to the integer key before the DES key is derived from its decimal text (eight digits).
set(ORN_DES_KEY_CONSTANT "52837461" CACHE STRING "DES key derivation constant (eight decimal digits)")
# The DES initialisation vector, eight bytes as C initialisers.
set(ORN_DES_IV "0x4F,0x72,0x6E,0x21,0x19,0x5A,0xC3,0x07" CACHE STRING "DES initialisation vector (8 bytes)")

if(NOT ORN_DES_KEY_CONSTANT MATCHES "^[1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "ORN_DES_KEY_CONSTANT must be an eight-digit decimal number")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${PROJECT_BINARY_DIR}/generated/orn/BuildSettings.h @ONLY)
add_library(orn_build_settings INTERFACE)
target_include_directories(orn_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
