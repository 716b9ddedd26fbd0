# cli/: quarnc compile on one file and over many inputs, quarnc info, the progress bar,
# quarnc export (GeoJSON) and quarnc render (a picture; built with the GUI only); and bad
# input of every kind through quarnc and the core: fixtures tests/data/bad-*, large inputs
# made at test time, a full disk as a file-size limit.
quarn_add_test(cli_test SOURCES cli_test.cpp LIBS quarn_compiler)
add_dependencies(cli_test quarnc)
quarn_add_test(cli_store_test SOURCES cli_store_test.cpp LIBS quarn_cli)
add_dependencies(cli_store_test quarnc)
quarn_add_test(cli_progress_test SOURCES cli_progress_test.cpp LIBS quarn_cli)
add_dependencies(cli_progress_test quarnc)
quarn_add_test(cli_export_test SOURCES cli_export_test.cpp LIBS quarn_cli)
add_dependencies(cli_export_test quarnc)
if(QUARN_BUILD_GUI)
  quarn_add_test(cli_render_test SOURCES cli_render_test.cpp
    LIBS quarn_render Qt6::Gui)
  add_dependencies(cli_render_test quarnc)
endif()
quarn_add_test(robust_test SOURCES robust_test.cpp LIBS quarn_cli)
add_dependencies(robust_test quarnc)
if(QUARN_BUILD_GUI)
  target_compile_definitions(robust_test PRIVATE QUARN_WITH_RENDER)
endif()
# quarnc compile over OpenStreetMap files among the other inputs.
quarn_add_test(cli_osm_test SOURCES cli_osm_test.cpp LIBS quarn_cli quarn_osmium)
add_dependencies(cli_osm_test quarnc)
# The version, one number set in CMake.
add_test(NAME Quarnc.PrintsItsVersion COMMAND quarnc --version)
set_tests_properties(Quarnc.PrintsItsVersion PROPERTIES LABELS cli
  PASS_REGULAR_EXPRESSION "^${PROJECT_VERSION}\n$")
# quarnc compile's report modes: --report json, --quiet and the closing summary.
quarn_add_test(cli_report_test SOURCES cli_report_test.cpp
  LIBS quarn_cli CLI11::CLI11)
add_dependencies(cli_report_test quarnc)
# quarnc --codepage: each map's own code page ("file") and values refused as usage errors.
quarn_add_test(cli_codepage_test SOURCES cli_codepage_test.cpp LIBS quarn_cli)
add_dependencies(cli_codepage_test quarnc)
if(QUARN_BUILD_GUI)
  target_compile_definitions(cli_codepage_test PRIVATE QUARN_WITH_RENDER)
endif()
