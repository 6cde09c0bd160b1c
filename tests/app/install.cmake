# The installation into a staging folder, with the desktop validators.
add_test(NAME install_layout
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scripts/install_layout.sh ${CMAKE_BINARY_DIR}
        ${CMAKE_SOURCE_DIR})
set_tests_properties(install_layout PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 120)
