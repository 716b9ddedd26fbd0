# cli/: quarnc compile against a plain line count of the same file (bench/e2e.sh): the
# map generator and the line-count yardstick.
quarn_add_tool(quarn-genmap SOURCES genmap.cpp LIBS CLI11::CLI11)
quarn_add_tool(quarn-linecount SOURCES linecount.cpp LIBS quarn_store)

# The OpenStreetMap extract generator writes through libosmium, whose Debian package is
# headers only and ships no CMake configuration: the headers are found here and the
# libraries of its formats linked by hand.
find_path(OSMIUM_INCLUDE_DIR osmium/osm.hpp REQUIRED)
find_path(PROTOZERO_INCLUDE_DIR protozero/version.hpp REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(Threads REQUIRED)
quarn_add_tool(quarn-osmgen SOURCES osmgen.cpp
  LIBS CLI11::CLI11 ZLIB::ZLIB BZip2::BZip2 EXPAT::EXPAT Threads::Threads)
target_include_directories(quarn-osmgen SYSTEM PRIVATE ${OSMIUM_INCLUDE_DIR}
                                                       ${PROTOZERO_INCLUDE_DIR})

if(QUARN_BUILD_TESTS)
  add_test(NAME OsmGen.MakesEveryCase
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/osmgen_test.sh $<TARGET_FILE:quarn-osmgen>)
  set_tests_properties(OsmGen.MakesEveryCase PROPERTIES LABELS bench)
endif()
