# The command line, in-process and on the real program without a display.
gavel_add_test(tst_commandline SOURCES tst_commandline.cpp LIBS gavel_app LABELS app)

add_test(NAME cli_without_display
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:gavelstrand>
        -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/scripts/cli_without_display.cmake)
set_tests_properties(cli_without_display PROPERTIES LABELS app TIMEOUT 60)
