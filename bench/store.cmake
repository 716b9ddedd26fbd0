# The compiled store: adding, substituting and saving compiled maps.
quarn_add_bench(store_bench SOURCES StoreBench.cpp LIBS quarn_store)
