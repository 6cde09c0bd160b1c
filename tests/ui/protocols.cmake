# The protocols dialog behind the settings dialog's "설정" button.
gavel_add_test(tst_dlgprotocols SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dlgprotocols.cpp
    LIBS gavel_ui LABELS ui)
