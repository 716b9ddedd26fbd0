# cli/: quarnc compile against a plain line count of the same file (bench/e2e.sh): the
# map generator and the line-count yardstick.
quarn_add_tool(quarn-genmap SOURCES genmap.cpp LIBS CLI11::CLI11)
quarn_add_tool(quarn-linecount SOURCES linecount.cpp LIBS quarn_store)

# The OpenStreetMap extract generator writes through libosmium.
quarn_add_tool(quarn-osmgen SOURCES osmgen.cpp LIBS CLI11::CLI11 quarn_osmium)

if(QUARN_BUILD_TESTS)
  add_test(NAME OsmGen.MakesEveryCase
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/osmgen_test.sh $<TARGET_FILE:quarn-osmgen>)
  set_tests_properties(OsmGen.MakesEveryCase PROPERTIES LABELS bench)
endif()
