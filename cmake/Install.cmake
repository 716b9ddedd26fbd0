# What `cmake --install` puts where, and the Debian package made of it (cpack -G DEB).
# The desktop integration files live in desktop/; the man pages are made from the pages
# in docs/ and the icons from desktop/quarn.svg while building, so that each has one
# source. A build without QUARN_BUILD_DOCS makes neither (and needs neither pandoc nor
# rsvg-convert): it is not for installing or packaging.
include(GNUInstallDirs)

set(QUARN_APP_ID org.quarn.Quarn)
set(quarn_desktop_dir ${PROJECT_SOURCE_DIR}/desktop)
set(quarn_generated_dir ${PROJECT_BINARY_DIR}/share)

find_program(QUARN_GZIP gzip REQUIRED)

if(QUARN_BUILD_DOCS)
  find_program(QUARN_PANDOC pandoc)
  if(NOT QUARN_PANDOC)
    message(FATAL_ERROR "pandoc not found: it makes the man pages from docs/ (bash scripts/setup.sh installs it)")
  endif()
  find_program(QUARN_RSVG_CONVERT rsvg-convert)
  if(NOT QUARN_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: it draws the icons from desktop/quarn.svg (bash scripts/setup.sh installs librsvg2-bin)")
  endif()
  # Man pages, compressed as Debian ships them. quarnc's page is its overview followed by
  # the page of each command, in the order the commands are listed in its help.
  set(quarn_man_dir ${quarn_generated_dir}/man/man1)
  set(quarnc_man_sources
    ${PROJECT_SOURCE_DIR}/docs/quarnc.md
    ${PROJECT_SOURCE_DIR}/docs/quarnc-compile.md
    ${PROJECT_SOURCE_DIR}/docs/quarnc-info.md
    ${PROJECT_SOURCE_DIR}/docs/quarnc-export.md
    ${PROJECT_SOURCE_DIR}/docs/quarnc-render.md)
  set(quarn_man_pages)
  function(quarn_add_man_page name)
    set(page ${quarn_man_dir}/${name}.1)
    string(TOUPPER ${name} title)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${quarn_man_dir}
      COMMAND ${QUARN_PANDOC} --standalone --to man --from markdown
              --lua-filter ${PROJECT_SOURCE_DIR}/cmake/ManPage.lua
              --metadata title=${title} --metadata section=1
              --metadata header=Quarn --metadata "footer=quarn ${PROJECT_VERSION}"
              --output ${page} ${ARGN}
      COMMAND ${QUARN_GZIP} -9 -n -f ${page}
      DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/ManPage.lua
      COMMENT "Man page ${name}(1)"
      VERBATIM)
    set(quarn_man_pages ${quarn_man_pages} ${page}.gz PARENT_SCOPE)
  endfunction()
  quarn_add_man_page(quarnc ${quarnc_man_sources})
  if(QUARN_BUILD_GUI)
    quarn_add_man_page(quarn ${PROJECT_SOURCE_DIR}/docs/quarn.md)
  endif()

  # The icon at the sizes desktops look for first, drawn from the one SVG.
  set(quarn_icon_sizes 16 32 48 64 128 256)
  set(quarn_icons)
  foreach(size IN LISTS quarn_icon_sizes)
    set(icon ${quarn_generated_dir}/icons/${size}x${size}/quarn.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${quarn_generated_dir}/icons/${size}x${size}
      COMMAND ${QUARN_RSVG_CONVERT} --width ${size} --height ${size}
              --output ${icon} ${quarn_desktop_dir}/quarn.svg
      DEPENDS ${quarn_desktop_dir}/quarn.svg
      COMMENT "Icon ${size}x${size}"
      VERBATIM)
    list(APPEND quarn_icons ${icon})
  endforeach()

  add_custom_target(quarn_install_files ALL DEPENDS ${quarn_man_pages} ${quarn_icons})
endif()

install(TARGETS quarnc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUARN_BUILD_DOCS)
  install(FILES ${quarn_man_dir}/quarnc.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${quarn_desktop_dir}/quarnc.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarnc)
install(FILES ${quarn_desktop_dir}/${QUARN_APP_ID}.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${QUARN_APP_ID}.xml)
install(FILES ${quarn_desktop_dir}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${quarn_desktop_dir}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quarn)
if(QUARN_BUILD_GUI)
  # quarnc render runs it from there (cli/RenderLauncher.cpp).
  install(TARGETS quarnc-render RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quarn)
  install(TARGETS quarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${quarn_desktop_dir}/${QUARN_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${quarn_desktop_dir}/${QUARN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${quarn_desktop_dir}/quarn.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  if(QUARN_BUILD_DOCS)
    install(FILES ${quarn_man_dir}/quarn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    foreach(size IN LISTS quarn_icon_sizes)
      install(FILES ${quarn_generated_dir}/icons/${size}x${size}/quarn.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()
endif()

include(cmake/Package.cmake)
