# Installation and the Debian package: both programs into bin/, their
# manual pages into share/man/man1/, and CPack's DEB generator for
# `cpack -G DEB` in the build directory (installs under /usr).
include(GNUInstallDirs)

# Installing and packaging take the programs as they are built: neither
# `make install` nor cpack starts a build of every target first (which
# costs seconds even when all is up to date, and would race the other tests
# when the package test runs under ctest -j).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS velm spavlen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# The manual pages: `cmake --install` puts them in as written (component
# "manual"); the Debian package carries them compressed with `gzip -9n`
# as Debian policy asks (component "debian-manual", made by the build and
# installed only when named, which CPack does below).
set(VELM_MAN_PAGES velm.1 spavlen.1)
find_program(VELM_GZIP gzip REQUIRED)
set(VELM_MAN_GZ)
foreach(page IN LISTS VELM_MAN_PAGES)
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${VELM_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND VELM_MAN_GZ ${gz})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${page}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
endforeach()
add_custom_target(velm_man_gz ALL DEPENDS ${VELM_MAN_GZ})
install(FILES ${VELM_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian-manual EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The velm developers")
set(CPACK_PACKAGE_CONTACT "The velm developers <velm@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text editor for one file, and a tab-expansion filter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package of the programs and the compressed pages (not the plain ones).
set(CPACK_COMPONENTS_ALL programs debian-manual)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The long description below the summary line: CPack indents it as Debian
# wants; a lone "." stands for an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "velm edits one text file in an 80-column text screen, driven by control
keys with the prefixes ^Q, ^K and ^P: insert and overwrite typing,
automatic indentation, search and replace with options, stream and column
blocks, block files, and a prompt before unsaved changes are dropped.
Lines end with CR LF; a line holds at most 255 characters.
.
spavlen copies standard input to standard output and expands every tab to
the next stop of eight columns.")

# The library dependencies are read from the binaries where dpkg-shlibdeps
# (dpkg-dev) is at hand; otherwise they are named as Debian calls them.
find_program(VELM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
endif()

include(CPack)
