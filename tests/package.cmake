# desktop/quarnc.bash-completion: the commands, options, values and files it offers are
# those the help of the built quarnc names (it needs bash-completion's functions).
add_test(NAME Package.Completion
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/completion_test.sh $<TARGET_FILE:quarnc>
          ${PROJECT_SOURCE_DIR})
set_tests_properties(Package.Completion PROPERTIES LABELS package TIMEOUT 60)

# desktop/ and the Debian package: the desktop entry, the AppStream metadata and the MIME
# types pass their validators; the package made by cpack from this build passes lintian,
# holds what an installation needs, and its quarnc, unpacked, compiles the sample map.
# Sanitized and fuzzing builds are never packaged, so they do not run it, nor does a build
# without the man pages and icons (QUARN_BUILD_DOCS).
if(QUARN_BUILD_DOCS AND NOT QUARN_SANITIZE AND NOT QUARN_SANITIZE_THREAD AND NOT QUARN_FUZZ)
  set(quarn_package_test_options)
  if(NOT QUARN_BUILD_GUI)
    list(APPEND quarn_package_test_options --without-gui)
  endif()
  add_test(NAME Package.Checks
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_BINARY_DIR}
            ${PROJECT_SOURCE_DIR} ${quarn_package_test_options})
  set_tests_properties(Package.Checks PROPERTIES LABELS package TIMEOUT 300)
endif()
