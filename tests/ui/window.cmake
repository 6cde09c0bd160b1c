gavel_add_test(tst_traymenu SOURCES tst_traymenu.cpp LIBS gavel_ui LABELS ui)
