# Control-flow protection in the optimised builds on both systems: indirect
# branches land only on marked targets and returns can be checked against a
# shadow stack where the processor and system enforce it (Intel CET). Both
# GCC for Linux and mingw-w64's GCC take the flag; a compiler without it
# builds as before and says so.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection=full GAVEL_HAVE_CF_PROTECTION)
if(GAVEL_HAVE_CF_PROTECTION)
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-fcf-protection=full>)
else()
    message(STATUS "The compiler has no -fcf-protection: built without control-flow protection")
endif()
