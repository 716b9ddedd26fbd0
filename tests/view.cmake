# quarnc export (GeoJSON) and quarnc render (a picture; built with the GUI only).
quarn_add_test(view_export_test SOURCES view_export_test.cpp TestFiles.cpp LIBS quarn_cli LABELS cli)
add_dependencies(view_export_test quarnc)
if(QUARN_BUILD_GUI)
  quarn_add_test(view_render_test SOURCES view_render_test.cpp TestFiles.cpp
    LIBS quarn_render Qt6::Gui LABELS cli)
  add_dependencies(view_render_test quarnc)
endif()
