# The usage record's file in the state folder.
gavel_add_test(tst_usagestore SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_usagestore.cpp
    LIBS gavel_platform LABELS platform)
target_compile_definitions(tst_usagestore PRIVATE
    GAVEL_LANDED_FILES="${CMAKE_CURRENT_LIST_DIR}/landed")
