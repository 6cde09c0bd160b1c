gavel_add_test(tst_meterapp SOURCES tst_meterapp.cpp LIBS gavel_app LABELS app)
