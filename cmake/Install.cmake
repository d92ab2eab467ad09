# Install rules and the Debian package.
#
#   cmake --install build [--prefix DIR]        (DESTDIR is honoured)
#   cmake --build build --target package        builds halverin_<version>_<arch>.deb
#
# The programs keep their build-tree names (saver, subscribe) and are installed as halverin
# and halverin-subscribe; the XScreenSaver hack is a relative link to the installed saver, so
# the tree works under any prefix and inside a DESTDIR.

include(GNUInstallDirs)

set(halverin_data ${CMAKE_SOURCE_DIR}/data)

install(PROGRAMS $<TARGET_FILE:saver> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME halverin)
install(PROGRAMS $<TARGET_FILE:subscribe> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME halverin-subscribe)

# install(PROGRAMS) knows nothing of --strip (nor of CPACK_STRIP_FILES): strip the two
# programs here when asked to.
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program halverin halverin-subscribe)
      execute_process(COMMAND "@CMAKE_STRIP@"
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]] halverin_strip_code @ONLY)
install(CODE "${halverin_strip_code}")

# XScreenSaver runs its hacks from libexec/xscreensaver and describes them with an XML file of
# the same name in share/xscreensaver/config.
set(halverin_hackdir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}")
  file(RELATIVE_PATH halverin_hack_target ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
       ${CMAKE_INSTALL_FULL_BINDIR}/halverin)
else()
  file(RELATIVE_PATH halverin_hack_target /prefix/${halverin_hackdir}
       /prefix/${CMAKE_INSTALL_BINDIR}/halverin)
endif()
set(halverin_hack_link ${CMAKE_BINARY_DIR}/install/xscreensaver/halverin)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/xscreensaver)
file(CREATE_LINK ${halverin_hack_target} ${halverin_hack_link} SYMBOLIC)
install(FILES ${halverin_hack_link} DESTINATION ${halverin_hackdir})
install(FILES ${halverin_data}/halverin.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# The entry for the daemons that read desktop files (MATE and Xfce screen savers), and the
# menu entries of the setup dialog and the subscription program.
install(FILES ${halverin_data}/halverin-screensaver.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers RENAME halverin.desktop)
install(FILES ${halverin_data}/halverin-setup.desktop ${halverin_data}/halverin-subscribe.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the saver's own 32 x 32 artwork, and the larger sizes tools/make_icons renders.
install(FILES ${CMAKE_SOURCE_DIR}/resources/saver/ART/ICON.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME halverin.png)
install(DIRECTORY ${halverin_data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages and the changelog are installed compressed, as Debian has them: gzip -9n keeps
# no name or time in the file, so the same text always gives the same bytes.
function(halverin_gzip file)
  execute_process(COMMAND gzip -9n -c ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The manual pages of both programs, with the version filled in.
set(HALVERIN_VERSION ${PROJECT_VERSION})
foreach(page halverin halverin-subscribe)
  configure_file(${halverin_data}/${page}.1 ${CMAKE_BINARY_DIR}/install/${page}.1 @ONLY)
  halverin_gzip(${CMAKE_BINARY_DIR}/install/${page}.1)
  install(FILES ${CMAKE_BINARY_DIR}/install/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The documents: the README (settings reference, use with the screen-saver daemons), the
# credits of the embedded media (the About page points at them) and the copyright in Debian's
# machine-readable form, which names every photograph's author, licence and source (the
# Creative Commons licences want that to travel with the pictures) and the program's licence.
set(halverin_docdir ${CMAKE_INSTALL_DATADIR}/doc/halverin)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/resources/CREDITS.md
        DESTINATION ${halverin_docdir})
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/install/copyright
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/copyright DESTINATION ${halverin_docdir})

# The Debian package. Its library dependencies are computed from the installed programs by
# dpkg-shlibdeps; the sound font and the fonts are data the programs open at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halverin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Halverin maintainers <maintainers@${HALVERIN_SAVER_HOST}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo-slideshow screen saver for the X11 desktop")
# The control file indents every line by one space: 79 characters at most make 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Halverin shows twenty photographs full screen, each revealed by one of thirty\n"
    "transition effects, with a waving flag and MIDI music. It runs on its own, as\n"
    "an XScreenSaver hack, or under the MATE and Xfce screen savers. A companion\n"
    "program invites the user to the maker's announcement e-mail list.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES TRUE)
# The package's own revision: the package is made from the project's release, as a
# distribution would, so its changelog is changelog.Debian.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${HALVERIN_SAVER_HOST}/screensavers/hlvrin/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FluidSynth is loaded at run time (only when music plays), so dpkg-shlibdeps cannot see it:
# it is named here beside the sound font and the fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfluidsynth3, timgm6mb-soundfont | sf2-soundfont-gm | sf3-soundfont-gm, fonts-liberation2")
# The web links and the sign-up open the browser through xdg-open.
# qt6-wayland: the platform plugin Qt loads at run time on a Wayland desktop, which the
# computed dependencies cannot see.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver | xfce4-screensaver")

# The package's changelog: one entry, for this version and revision.
set(HALVERIN_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog
               ${CMAKE_BINARY_DIR}/install/changelog.Debian @ONLY)
halverin_gzip(${CMAKE_BINARY_DIR}/install/changelog.Debian)
install(FILES ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz DESTINATION ${halverin_docdir})
include(CPack)
