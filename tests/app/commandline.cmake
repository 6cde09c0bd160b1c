# The command line, in-process and on the real program without a display.
gavel_add_test(tst_commandline SOURCES tst_commandline.cpp LIBS gavel_app LABELS app)

add_test(NAME cli_without_display
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:gavelstrand>
        -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/scripts/cli_without_display.cmake)
set_tests_properties(cli_without_display PROPERTIES LABELS app TIMEOUT 60)

# The manual page made from --help (only where help2man made one).
if(TARGET gavel_manpage)
    add_test(NAME manual_page
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scripts/manual_page.sh
            ${CMAKE_BINARY_DIR}/app/gavelstrand.1.gz)
    set_tests_properties(manual_page PROPERTIES LABELS app TIMEOUT 60)
endif()

# The report reads the kept files and changes none of them.
add_test(NAME usage_report_only_looks
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scripts/usage_report_only_looks.sh
        $<TARGET_FILE:gavelstrand>)
set_tests_properties(usage_report_only_looks PROPERTIES LABELS app TIMEOUT 60)
