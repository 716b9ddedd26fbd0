# libosmium, for reading and writing OpenStreetMap data. Its Debian package is headers
# only and ships no CMake configuration: the headers are found here and the libraries of
# its formats (PBF, XML, bzip2, gzip, the LZ4 blocks of PBF files) and its worker threads
# linked through one target. libosmium reads LZ4 blocks only when OSMIUM_WITH_LZ4 is
# defined wherever its headers are included.
find_path(OSMIUM_INCLUDE_DIR osmium/osm.hpp REQUIRED)
find_path(PROTOZERO_INCLUDE_DIR protozero/version.hpp REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(Threads REQUIRED)
find_path(LZ4_INCLUDE_DIR lz4.h REQUIRED)
find_library(LZ4_LIBRARY lz4 REQUIRED)
add_library(quarn_osmium INTERFACE)
target_include_directories(quarn_osmium SYSTEM INTERFACE ${OSMIUM_INCLUDE_DIR}
                                                         ${PROTOZERO_INCLUDE_DIR}
                                                         ${LZ4_INCLUDE_DIR})
target_link_libraries(quarn_osmium INTERFACE ZLIB::ZLIB BZip2::BZip2 EXPAT::EXPAT
                                             Threads::Threads ${LZ4_LIBRARY})
target_compile_definitions(quarn_osmium INTERFACE OSMIUM_WITH_LZ4)
