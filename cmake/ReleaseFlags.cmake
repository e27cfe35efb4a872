# The optimised builds (the Release build that `make build` and `make package` use): hardened as
# Debian hardens its packages, and free of the paths of the machine that built them, so that two
# builds of one commit, in whatever directories, give the same bytes.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(LUMA_OPTIMISED_CONFIG "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

# Stack protector on functions with arrays or address-taken locals; the checked variants of
# memcpy, read and friends where the size is known (needs optimisation, hence not in Debug);
# format strings that cannot be a security hole.
set(LUMA_HARDENING_FLAGS -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
    -Wformat -Werror=format-security)
add_compile_options("$<${LUMA_OPTIMISED_CONFIG}:${LUMA_HARDENING_FLAGS}>")

# Relocations resolved at start and then made read-only (RELRO with BIND_NOW), where the linker
# has them.
check_linker_flag(CXX "LINKER:-z,relro,-z,now" LUMA_LINKER_HAS_BIND_NOW)
if(LUMA_LINKER_HAS_BIND_NOW)
  add_link_options("$<${LUMA_OPTIMISED_CONFIG}:LINKER:-z,relro,-z,now>")
endif()

# Source and build directories appear in the debug information and the file names of
# assertions as "."; the build directory's mapping comes last so that it wins where the build
# tree lies inside the source tree. The link needs them too: with link-time optimisation it
# compiles again, in the build directory.
check_cxx_compiler_flag("-ffile-prefix-map=/a=." LUMA_COMPILER_HAS_PREFIX_MAP)
if(LUMA_COMPILER_HAS_PREFIX_MAP)
  set(LUMA_PREFIX_MAPS -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
      -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
  add_compile_options("$<${LUMA_OPTIMISED_CONFIG}:${LUMA_PREFIX_MAPS}>")
  add_link_options("$<${LUMA_OPTIMISED_CONFIG}:${LUMA_PREFIX_MAPS}>")
endif()
