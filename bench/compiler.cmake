# compiler/: numbers of decimal degrees and coordinate lines converted to map units;
# thinning of house numbers (through the grids, against the plain scan, and whole files);
# joining the rings of large polygons (spatial search against the plain scan).
quarn_add_bench(coordinates_bench SOURCES coordinates_bench.cpp LIBS quarn_compiler)
quarn_add_bench(thinning_bench SOURCES thinning_bench.cpp LIBS quarn_compiler)
quarn_add_bench(bridge_bench SOURCES bridge_bench.cpp LIBS quarn_compiler)
# The walk over a file's pieces alone (the walking thread's work), on maps from quarn-genmap.
quarn_add_bench(walk_bench SOURCES walk_bench.cpp LIBS quarn_compiler)
target_compile_definitions(walk_bench PRIVATE QUARN_GENMAP="$<TARGET_FILE:quarn-genmap>")
add_dependencies(walk_bench quarn-genmap)
