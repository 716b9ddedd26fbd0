# The compiled-map format, coordinates, the chunked reader, the file driver and
# quarnc compile on one file.
quarn_add_test(store_format_test SOURCES store_format_test.cpp LIBS quarn_store LABELS store)
quarn_add_test(coordinates_test SOURCES coordinates_test.cpp LIBS quarn_compiler LABELS compiler)
quarn_add_test(line_reader_test SOURCES line_reader_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS compiler)
quarn_add_test(driver_test SOURCES driver_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS compiler)
quarn_add_test(cli_test SOURCES cli_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS cli)
add_dependencies(cli_test quarnc)
