# Fails when the core's archive refers to any Qt symbol.
execute_process(COMMAND nm -C ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIB}")
endif()
if(syms MATCHES "Q[A-Z][A-Za-z]+::|qt_")
    message(FATAL_ERROR "the metering core refers to Qt")
endif()
message(STATUS "no Qt symbol in ${LIB}")
