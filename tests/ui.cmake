# ui/: the window, headless (offscreen). Its main() makes the QApplication; dialogs are
# answered and the clock kept by the scripted platform.
if(TARGET quarn_ui)
  # --version and --help answer without a display: no DISPLAY, the X11 platform asked for.
  add_test(NAME Quarn.PrintsItsVersionWithoutADisplay COMMAND quarn --version)
  set_tests_properties(Quarn.PrintsItsVersionWithoutADisplay PROPERTIES LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;DISPLAY=;WAYLAND_DISPLAY="
    PASS_REGULAR_EXPRESSION "^${PROJECT_VERSION}\n$")
  # A city level out of the list's range is a usage error (status 2), before any window.
  add_test(NAME Quarn.RefusesACityLevelOutOfRange
    COMMAND bash -c "\"$0\" --city-level 3; test $? -eq 2" $<TARGET_FILE:quarn>)
  set_tests_properties(Quarn.RefusesACityLevelOutOfRange PROPERTIES LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The main() of the window's tests, which makes the QApplication, compiled once.
  add_library(quarn_ui_test_main OBJECT ui_test_main.cpp)
  target_link_libraries(quarn_ui_test_main PRIVATE Qt6::Widgets GTest::gtest)
  # The Load and Save buttons.
  quarn_add_test(ui_load_test
    SOURCES ui_load_test.cpp
    LIBS quarn_ui_test_main quarn_ui_scripted)
  # Controls, texts, memory indicators, the report area, closing.
  quarn_add_test(ui_window_test
    SOURCES ui_window_test.cpp ui_memory_test.cpp ui_report_lines_test.cpp
    LIBS quarn_ui_test_main quarn_ui_scripted Qt6::Test)
endif()
