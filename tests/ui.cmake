# The window, headless (offscreen): controls, texts, memory indicators, the report
# area, closing. Its main() makes the QApplication; dialogs come from a scripted platform.
if(TARGET quarn_ui)
  quarn_add_test(ui_window_test
    SOURCES ui_test_main.cpp ui_window_test.cpp ui_memory_test.cpp ui_report_lines_test.cpp
            TestFiles.cpp
    LIBS quarn_ui_scripted Qt6::Test
    LABELS ui)
endif()
