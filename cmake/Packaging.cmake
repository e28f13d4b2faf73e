# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build directory). Every path is relative to the
# prefix, so any prefix works; the launcher finds the program and the sample
# tests relative to itself.
include(GNUInstallDirs)

set(LUMARET_APP_ID "org.lumaret.lumaret")
set(LUMARET_SAMPLES_DIR "${CMAKE_INSTALL_DATADIR}/lumaret/daten")
set(LUMARET_MAINTAINER_EMAIL "dev@lumaret.org")
set(dist "${CMAKE_SOURCE_DIR}/dist")
set(staged "${CMAKE_BINARY_DIR}/dist")

install(TARGETS lumaret RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS lumaret_window_module LIBRARY DESTINATION "${LUMARET_MODULE_DIR}")

# The sample tests daten/samples.txt lists (cmake/Samples.cmake), not
# whatever else lies in daten/.
install(FILES ${LUMARET_SAMPLES} DESTINATION "${LUMARET_SAMPLES_DIR}")

# The launcher of the desktop entry.
file(RELATIVE_PATH samples_from_bin "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${LUMARET_SAMPLES_DIR}")
set(SAMPLES_FROM_BIN "${samples_from_bin}")
configure_file("${dist}/lumaret-start.in" "${staged}/lumaret-start" @ONLY)
install(PROGRAMS "${staged}/lumaret-start" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The manual pages, German and English, from the one bilingual source; the
# launcher's page is a link to the program's.
set(man_pages)
foreach(language en de)
  set(page "${staged}/man/${language}/lumaret.1.gz")
  add_custom_command(
    OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${staged}/man/${language}"
    COMMAND sh "${dist}/make-man-page" ${language} "${dist}/lumaret.1.in" "${page}"
            "VERSION=${PROJECT_VERSION}"
    DEPENDS "${dist}/lumaret.1.in" "${dist}/make-man-page"
    COMMENT "Writing the ${language} manual page")
  list(APPEND man_pages "${page}")
  file(MAKE_DIRECTORY "${staged}/man/${language}")
  file(CREATE_LINK lumaret.1.gz "${staged}/man/${language}/lumaret-start.1.gz" SYMBOLIC)
  if(language STREQUAL "en")
    set(man_dir "${CMAKE_INSTALL_MANDIR}/man1")
  else()
    set(man_dir "${CMAKE_INSTALL_MANDIR}/${language}/man1")
  endif()
  install(FILES "${page}" "${staged}/man/${language}/lumaret-start.1.gz" DESTINATION "${man_dir}")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})

# The desktop: entry, icon, AppStream metadata.
install(FILES "${dist}/${LUMARET_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${dist}/${LUMARET_APP_ID}.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${dist}/${LUMARET_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Copyright and change log where Debian looks for them.
set(MAINTAINER_EMAIL "${LUMARET_MAINTAINER_EMAIL}")
configure_file("${dist}/changelog.in" "${staged}/changelog" @ONLY)
add_custom_command(
  OUTPUT "${staged}/changelog.gz"
  COMMAND gzip -9 -n -f -k "${staged}/changelog"
  DEPENDS "${staged}/changelog")
add_custom_target(changelog ALL DEPENDS "${staged}/changelog.gz")
install(FILES "${dist}/copyright" "${staged}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The user's guides beside them: guide.md for the English screens,
# anleitung.md for the German ones (their pictures are those of the web page
# and the repository; the text stands without them).
install(FILES "${CMAKE_SOURCE_DIR}/docs/guide.md" "${CMAKE_SOURCE_DIR}/docs/anleitung.md"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The Debian package: lumaret_VERSION_ARCH.deb, installed under /usr, its
# library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lumaret")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_CONTACT "The Lumaret developers <${LUMARET_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "evaluate the Foucault knife-edge test of a telescope mirror")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Lumaret evaluates the readings of the Foucault knife-edge test of a concave
mirror that is being figured into a paraboloid: it averages the readings,
balances their common offset, reduces them to longitudinal and transverse
aberration and wavefront, fits a reference parabola and states the
peak-to-valley wavefront error. It shows a test report on the screen and the
printer and five diagrams, in a window, in a terminal or without a screen,
and has commands for reports, images and overviews of many tests.")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded on their first use, so dpkg-shlibdeps does not see them: Cairo and
# FreeType when a PDF is made (the fonts are embedded in every PDF), libpng
# when a PNG is written or read, zlib when the terminal sends a picture or a PDF holds a screen, FFTW
# when shadows are simulated, libjpeg when a photo is read.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcairo2 (>= 1.16), libfreetype6 (>= 2.10), fonts-dejavu-core, libpng16-16 (>= 1.6.2), zlib1g (>= 1:1.2.3.4), libfftw3-double3 (>= 3.3.5), libjpeg62-turbo (>= 1.3.1)")
set(CPACK_STRIP_FILES ON)
include(CPack)
