# store/: the compiled-map layout against hand-written bytes; the compiled store, its
# merging, substituting and saving, and its state after failures; the growable array of
# the large tables.
quarn_add_test(store_format_test SOURCES store_format_test.cpp LIBS quarn_store)
quarn_add_test(compiled_store_test SOURCES compiled_store_test.cpp LIBS quarn_store)
quarn_add_test(large_array_test SOURCES large_array_test.cpp LIBS quarn_store)
