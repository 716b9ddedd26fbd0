# The Load and Save buttons of the window, headless (offscreen), with the scripted
# platform answering the dialogs and keeping the clock.
if(TARGET quarn_ui)
  quarn_add_test(ui_load_test
    SOURCES ui_test_main.cpp ui_load_test.cpp TestFiles.cpp
    LIBS quarn_ui_scripted
    LABELS ui)
endif()
