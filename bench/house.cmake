# Thinning of house numbers: through the grids, against the plain scan, and whole files.
quarn_add_bench(thinning_bench SOURCES thinning_bench.cpp LIBS quarn_compiler)
