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

# The package installs under /usr (cmake/Package.cmake), whatever prefix the build has.
set(quarn_package_prefix /usr)
set(quarn_package_doc_dir ${quarn_package_prefix}/${CMAKE_INSTALL_DOCDIR})
# The pages of docs/ installed as they are, in the package's doc folder: the man pages
# name them there.
set(quarn_installed_docs guide.md osm-rules.md)
# quarnc's man pages: the overview, docs/quarnc.md, and the page of each command,
# docs/quarnc-COMMAND.md.
file(GLOB quarnc_command_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/quarnc-*.md)
list(TRANSFORM quarnc_command_pages REPLACE "^.*/(quarnc-[^/]*)\\.md$" "\\1")
list(SORT quarnc_command_pages)
set(quarnc_man_pages quarnc ${quarnc_command_pages})

if(QUARN_BUILD_DOCS)
  find_program(QUARN_PANDOC pandoc)
  if(NOT QUARN_PANDOC)
    message(FATAL_ERROR "pandoc not found: it makes the man pages from docs/ (bash scripts/setup.sh installs it)")
  endif()
  find_program(QUARN_RSVG_CONVERT rsvg-convert)
  if(NOT QUARN_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: it draws the icons from desktop/quarn.svg (bash scripts/setup.sh installs librsvg2-bin)")
  endif()
  # Man pages, compressed as Debian ships them: quarnc(1), the overview that lists the
  # commands, a page per command (quarnc-compile(1), ...) and quarn(1), each made from its
  # page in docs/. The pages refer to the user's guide and the OpenStreetMap rules at the
  # path the package installs them to (quarn_installed_docs, below).
  set(quarn_man_dir ${quarn_generated_dir}/man/man1)
  set(quarn_man_pages)
  function(quarn_add_man_page name)
    set(page ${quarn_man_dir}/${name}.1)
    set(source ${PROJECT_SOURCE_DIR}/docs/${name}.md)
    string(TOUPPER ${name} title)
    set(installed)
    foreach(doc IN LISTS quarn_installed_docs)
      list(APPEND installed --metadata installed=${doc})
    endforeach()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${quarn_man_dir}
      COMMAND ${QUARN_PANDOC} --standalone --to man --from markdown
              --lua-filter ${PROJECT_SOURCE_DIR}/cmake/ManPage.lua
              --metadata title=${title} --metadata section=1
              --metadata header=Quarn --metadata "footer=quarn ${PROJECT_VERSION}"
              --metadata docdir=${quarn_package_doc_dir} ${installed}
              --output ${page} ${source}
      COMMAND ${QUARN_GZIP} -9 -n -f ${page}
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.lua
      COMMENT "Man page ${name}(1)"
      VERBATIM)
    set(quarn_man_pages ${quarn_man_pages} ${page}.gz PARENT_SCOPE)
  endfunction()
  foreach(name IN LISTS quarnc_man_pages)
    quarn_add_man_page(${name})
  endforeach()
  if(QUARN_BUILD_GUI)
    quarn_add_man_page(quarn)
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
  foreach(name IN LISTS quarnc_man_pages)
    install(FILES ${quarn_man_dir}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()
list(TRANSFORM quarn_installed_docs PREPEND ${PROJECT_SOURCE_DIR}/docs/
  OUTPUT_VARIABLE quarn_installed_doc_files)
install(FILES ${quarn_installed_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${quarn_desktop_dir}/quarnc.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarnc)
install(FILES ${quarn_desktop_dir}/${QUARN_APP_ID}.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${QUARN_APP_ID}.xml)
# The licence (LICENSE) is in the copyright file, where Debian wants it, and nowhere else.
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
