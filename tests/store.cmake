# The compiled store and quarnc over many inputs.
quarn_add_test(compiled_store_test SOURCES compiled_store_test.cpp TestFiles.cpp LIBS quarn_store LABELS store)
