# Settings dialog: the exchange rules on their own, then the dialog's flows.
gavel_add_test(tst_dataexchange SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dataexchange.cpp
    LIBS gavel_ui LABELS ui)
gavel_add_test(tst_dlgsetup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dlgsetup.cpp
    LIBS gavel_ui LABELS ui)
