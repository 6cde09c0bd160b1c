# Control-flow protection in the optimised Linux builds: indirect branches
# land only on marked targets and returns can be checked against a shadow
# stack where the processor and kernel enforce it (Intel CET). A compiler
# without the flag builds as before and says so.
#
# Not for Windows: Windows enforces only the shadow stack, and only in images
# whose header is marked CET-compatible, a mark the mingw-w64 linker (GNU ld
# 2.40) cannot set; the flag would only add landing marks nobody checks.
if(WIN32)
    return()
endif()
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection=full GAVEL_HAVE_CF_PROTECTION)
if(GAVEL_HAVE_CF_PROTECTION)
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-fcf-protection=full>)
else()
    message(STATUS "The compiler has no -fcf-protection: built without control-flow protection")
endif()
