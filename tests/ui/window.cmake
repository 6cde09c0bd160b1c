gavel_add_test(tst_traymenu SOURCES tst_traymenu.cpp LIBS gavel_ui LABELS ui)
gavel_add_test(tst_meterdlg SOURCES tst_meterdlg.cpp LIBS gavel_ui LABELS ui)
gavel_add_test(tst_trayicon SOURCES tst_trayicon.cpp LIBS gavel_ui LABELS ui)
gavel_add_test(tst_meterfiles SOURCES tst_meterfiles.cpp LIBS gavel_ui LABELS ui)
