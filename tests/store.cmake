# The compiled store and quarnc over many inputs.
quarn_add_test(compiled_store_test SOURCES compiled_store_test.cpp TestFiles.cpp LIBS quarn_store LABELS store)
quarn_add_test(cli_store_test SOURCES cli_store_test.cpp TestFiles.cpp LIBS quarn_cli LABELS cli)
add_dependencies(cli_store_test quarnc)
