# The strip's skin and its composition.
gavel_add_test(tst_meterskin SOURCES tst_meterskin.cpp LIBS gavel_ui LABELS ui)
gavel_add_test(tst_stripcomposer SOURCES tst_stripcomposer.cpp LIBS gavel_ui LABELS ui)

# The committed skin and icon files must be exactly what the generator draws.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
    add_test(NAME skin_files_match_generator
        COMMAND ${CMAKE_COMMAND}
            -DPYTHON=${Python3_EXECUTABLE}
            -DRES=${PROJECT_SOURCE_DIR}/res
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/skin_regenerated
            -P ${PROJECT_SOURCE_DIR}/res/check_generated.cmake)
    set_tests_properties(skin_files_match_generator PROPERTIES LABELS ui)
endif()

# What both front ends share builds without Qt (the Windows build has none).
add_test(NAME view_links_no_qt
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:gavel_view>
            -P ${PROJECT_SOURCE_DIR}/tests/meter/check_no_qt.cmake)
set_tests_properties(view_links_no_qt PROPERTIES LABELS ui)
