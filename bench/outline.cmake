# Joining the rings of large polygons: spatial search against the plain scan.
quarn_add_bench(bridge_bench SOURCES bridge_bench.cpp LIBS quarn_compiler)
