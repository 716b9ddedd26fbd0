# docs/ and README.md: the sample commands they show, run against the built quarnc, print
# the text shown after them (tests/docs_test.sh says how a sample is marked).
set(quarn_docs_test_options)
if(NOT QUARN_BUILD_GUI)
  list(APPEND quarn_docs_test_options --without-render)
endif()
add_test(NAME Docs.SampleOutputs
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/docs_test.sh $<TARGET_FILE:quarnc> ${PROJECT_SOURCE_DIR}
          ${quarn_docs_test_options})
set_tests_properties(Docs.SampleOutputs PROPERTIES LABELS docs)

# The pages of the commands, their man pages and the bash completion name the options of
# each command's --help, and no other (tests/options_test.sh); the man pages only when the
# build makes them.
set(quarn_options_test_mandir)
if(QUARN_BUILD_DOCS)
  set(quarn_options_test_mandir ${PROJECT_BINARY_DIR}/share/man/man1)
endif()
add_test(NAME Docs.Options
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/options_test.sh $<TARGET_FILE:quarnc>
          ${PROJECT_SOURCE_DIR} ${quarn_docs_test_options} ${quarn_options_test_mandir})
set_tests_properties(Docs.Options PROPERTIES LABELS docs TIMEOUT 120)
