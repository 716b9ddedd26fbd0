# compiler/: coordinates, the chunked line reader, the file driver, outlines (rings, their
# joining and trimming), house numbers (label, thinning, records), the code pages of
# labels and the locations of OpenStreetMap objects.
quarn_add_test(coordinates_test SOURCES coordinates_test.cpp LIBS quarn_compiler)
quarn_add_test(line_reader_test SOURCES line_reader_test.cpp LIBS quarn_compiler)
quarn_add_test(chunk_pipeline_test SOURCES chunk_pipeline_test.cpp LIBS quarn_compiler)
quarn_add_test(driver_test SOURCES driver_test.cpp LIBS quarn_compiler)
quarn_add_test(outline_test SOURCES outline_test.cpp LIBS quarn_compiler)
quarn_add_test(house_number_test SOURCES house_number_test.cpp LIBS quarn_compiler)
add_dependencies(house_number_test quarnc)
quarn_add_test(codepage_test SOURCES codepage_test.cpp LIBS quarn_compiler)
quarn_add_test(osm_location_test SOURCES osm_location_test.cpp LIBS quarn_compiler)
quarn_add_test(osm_rules_test SOURCES osm_rules_test.cpp LIBS quarn_compiler)
quarn_add_test(osm_compile_test SOURCES osm_compile_test.cpp LIBS quarn_compiler)

# The direction of the includes between store/, the compiler's core and readers and the
# front ends, and the one table of OpenStreetMap suffixes.
add_test(NAME Layering.IncludesPointOneWay
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layering_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Layering.IncludesPointOneWay PROPERTIES LABELS compiler)
