# The map generator and the line-count yardstick of bench/e2e.sh.
add_executable(quarn-genmap GenerateMap.cpp)
target_link_libraries(quarn-genmap PRIVATE CLI11::CLI11)
add_executable(quarn-linecount LineCount.cpp)
