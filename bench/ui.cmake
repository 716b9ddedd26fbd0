# ui/: the window's load command against quarnc on the same map (bench/load.sh runs it).
if(TARGET quarn_ui)
  quarn_add_bench(load_bench SOURCES load_bench.cpp LIBS quarn_ui)
  target_compile_definitions(load_bench PRIVATE QUARNC_PATH="$<TARGET_FILE:quarnc>")
  add_dependencies(load_bench quarnc)
endif()
