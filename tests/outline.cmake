# Building and town-area outlines: rings, their joining and trimming, outline records.
quarn_add_test(outline_test SOURCES outline_test.cpp TestFiles.cpp LIBS quarn_compiler LABELS compiler)
