# store/: adding, substituting and saving compiled maps, and the compile buffer's growth.
quarn_add_bench(store_bench SOURCES store_bench.cpp LIBS quarn_store)
