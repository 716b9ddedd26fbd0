# Bad input of every kind through quarnc and the core: fixtures tests/data/bad-*, large
# inputs made at test time, a full disk as a file-size limit.
quarn_add_test(robust_test SOURCES robust_test.cpp TestFiles.cpp LIBS quarn_cli LABELS robust)
add_dependencies(robust_test quarnc)
