# The Debian package: cpack -G DEB in a build folder packs what `cmake --install` puts
# under /usr. dpkg's triggers refresh the desktop, MIME and icon caches when the package
# comes and goes, so it needs no maintainer scripts.
set(QUARN_PACKAGE_MAINTAINER "Quarn developers <maintainers@quarn.org>"
  CACHE STRING "The Maintainer field of the Debian package")

# Debian wants a changelog with every package; this one names the version of project()
# and the time of configuring (SOURCE_DATE_EPOCH when set, for reproducible packages).
string(TIMESTAMP quarn_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/desktop/changelog.in ${PROJECT_BINARY_DIR}/share/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/share/changelog.gz
  COMMAND ${QUARN_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/share/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/share/changelog
  VERBATIM)
add_custom_target(quarn_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/share/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/share/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${quarn_package_prefix})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map compiler for buildings, town areas and house numbers")
set(CPACK_PACKAGE_DESCRIPTION
"Quarn reads vector maps in the Polish map format (.mp) and compiles three
kinds of objects from them: building outlines, town-area outlines and
house-number points, into a compact compiled map (.lmp). Several maps, and
earlier compiled maps, accumulate into one compiled map; large country
extracts are read in bounded memory.

The package holds the window, quarn, and the command-line program, quarnc,
which also describes, exports (GeoJSON) and draws (PNG) compiled maps.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quarn.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
