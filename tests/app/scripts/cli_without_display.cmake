# The real program with no display at all: --version and --help answer and
# exit 0, an unknown argument and a missing display end with a line on stderr.
function(run_program expected_status out_var err_var)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=1 ${PROGRAM} ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT status STREQUAL "${expected_status}")
        message(FATAL_ERROR "'${ARGN}': status ${status}, expected ${expected_status}\nstdout: ${out}\nstderr: ${err}")
    endif()
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

run_program(0 out err --version)
if(NOT out STREQUAL "gavelstrand ${VERSION}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "--version printed '${out}' and '${err}'")
endif()

run_program(0 out err --help)
if(NOT out MATCHES "^Usage: gavelstrand" OR NOT out MATCHES "setcap cap_net_raw,cap_bpf\\+ep")
    message(FATAL_ERROR "--help printed '${out}'")
endif()

run_program(2 out err --no-such-option)
if(NOT err MATCHES "^gavelstrand: unknown argument '--no-such-option'")
    message(FATAL_ERROR "an unknown argument printed '${err}'")
endif()

run_program(1 out err)
if(NOT err MATCHES "^gavelstrand: no display")
    message(FATAL_ERROR "without a display the program printed '${err}'")
endif()
message(STATUS "the command line works without a display")
