# make package: a Debian package of everything `make install` installs (the programs
# under both names, the demo tool, the data, the manual pages), stripped, built with
# CPack's DEB generator. The package's prefix is the configured install prefix, the one
# compiled into the programs' search path: the Makefile configures the package build
# with /usr. The dependencies come from dpkg-shlibdeps (package dpkg-dev): libncursesw6,
# libtinfo6, libutf8proc2, libstdc++6 and the C library, at the versions the binaries need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Reelmark maintainers <reelmark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of a home movie collection for the terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "RMK keeps a catalogue of movies on tape and disc: a data-entry form, seven
browse orders, find by key, a scrolling movie list, queries, search and count,
reports and labels to a printer, a text file or the screen, and CSV import and
export. AFFIX rebuilds a catalogue's indexes and purges deleted movies;
rmk-demo makes a demo catalogue to try it with.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
