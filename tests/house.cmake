# House numbers (label, thinning, records) and the code pages of labels.
quarn_add_test(house_number_test SOURCES house_number_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS compiler)
add_dependencies(house_number_test quarnc)
quarn_add_test(codepage_test SOURCES codepage_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS compiler)
