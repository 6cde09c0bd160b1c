# The usage window, drawn from a fixture and read back from its charts.
gavel_add_test(tst_usagedlg SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_usagedlg.cpp
    LIBS gavel_ui LABELS ui)
