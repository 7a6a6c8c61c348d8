# The hardening Debian builds its packages with, for every optimised Linux build (the package is
# made from one, and a user's own build gains the same): glibc's checked string and memory
# functions, and relocations that are read-only once every symbol is bound at start. A debug
# build (-O0) cannot have the checks, and a sanitizer build leaves them to the sanitizers. When
# the compiler or the flags given already set _FORTIFY_SOURCE (another level, a distribution's
# default), that setting stays.
include(CheckCXXSourceCompiles)
if(NOT VESPARO_SANITIZE)
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("
        #ifdef _FORTIFY_SOURCE
        #error already set
        #endif
        int main() { return 0; }" VESPARO_FORTIFY_SOURCE_UNSET)
    unset(CMAKE_REQUIRED_FLAGS)
    if(VESPARO_FORTIFY_SOURCE_UNSET)
        add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
endif()
add_link_options(LINKER:-z,relro,-z,now)
