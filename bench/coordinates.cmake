# Coordinate lines: numbers of decimal degrees converted to map units.
quarn_add_bench(coordinates_bench SOURCES coordinates_bench.cpp LIBS quarn_compiler)
