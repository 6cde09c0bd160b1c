# The hardening Debian gives its packages, in the optimised builds a package
# is made from: a strong stack protector, position independent executables,
# full RELRO with immediate binding, and fortified libc calls (_FORTIFY_SOURCE
# needs the optimiser; without it glibc only warns). Debug builds, the test
# build with its sanitizers among them, keep their plain flags.
option(GAVEL_HARDEN "Harden optimised builds: stack protector, PIE, RELRO, BIND_NOW, FORTIFY" ON)
if(GAVEL_HARDEN)
    set(_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    foreach(flag -fstack-protector-strong -fstack-clash-protection -fPIE -U_FORTIFY_SOURCE
            -D_FORTIFY_SOURCE=2)
        add_compile_options($<${_optimised}:${flag}>)
    endforeach()
    foreach(flag -pie -Wl,-z,relro -Wl,-z,now)
        add_link_options($<${_optimised}:${flag}>)
    endforeach()
endif()
