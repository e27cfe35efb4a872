# Installation and the Debian package: `make install PREFIX=... DESTDIR=...` installs (and
# `make uninstall` removes what it installed, cmake/Uninstall.cmake), `make package` makes
# lumapix_<version>_<arch>.deb.
include(GNUInstallDirs)

set(LUMA_STAGE_DIR ${CMAKE_BINARY_DIR}/package-files)

# The manual pages, with the version filled in and compressed as Debian wants them (gzip -9n:
# no name or time stamp inside); left uncompressed where there is no gzip.
find_program(LUMA_GZIP gzip)
set(LUMA_MAN_PAGES)
foreach(page lumapix.1 griscopy.1 lumapix-export.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${LUMA_STAGE_DIR}/${page} @ONLY)
  if(LUMA_GZIP)
    execute_process(COMMAND ${LUMA_GZIP} -9n -c ${LUMA_STAGE_DIR}/${page}
                    OUTPUT_FILE ${LUMA_STAGE_DIR}/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND LUMA_MAN_PAGES ${LUMA_STAGE_DIR}/${page}.gz)
  else()
    list(APPEND LUMA_MAN_PAGES ${LUMA_STAGE_DIR}/${page})
  endif()
endforeach()

# The copyright file of the documentation directory (the package's name above the licence) and
# the Debian-format change log that a package carries beside CHANGELOG.md.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LUMA_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(WRITE ${LUMA_STAGE_DIR}/copyright
     "lumapix ${PROJECT_VERSION}: LUMAPIX and GRISCOPY\n\n${LUMA_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${LUMA_STAGE_DIR}/changelog @ONLY)
set(LUMA_CHANGELOG ${LUMA_STAGE_DIR}/changelog)
if(LUMA_GZIP)
  execute_process(COMMAND ${LUMA_GZIP} -9n -c ${LUMA_STAGE_DIR}/changelog
                  OUTPUT_FILE ${LUMA_STAGE_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  set(LUMA_CHANGELOG ${LUMA_STAGE_DIR}/changelog.gz)
endif()

install(TARGETS lumapix griscopy lumapix-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md CHANGELOG.md ${LUMA_STAGE_DIR}/copyright ${LUMA_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The screenshots, so that the README's pictures show in the installed copy too.
file(GLOB LUMA_SCREENSHOTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${LUMA_SCREENSHOTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${SAMPLE_DIR}/sample.txt ${SAMPLE_DIR}/mono.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumapix)
set(CPACK_PACKAGE_VENDOR "the Lumapix developers")
set(CPACK_PACKAGE_CONTACT "the Lumapix developers <developers@lumapix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and converter of PC text-screen pictures")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "LUMAPIX shows pictures of a PC colour text screen (frames of 4000 bytes,\n"
  "a character and an attribute byte for each of the 80x25 cells) in a\n"
  "terminal, one frame at a time, in the VGA colours and the code page 437\n"
  "glyphs. GRISCOPY appends a monochrome picture to a text file, one line\n"
  "for each screen row of 80 characters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lumapix-export draws PNG glyphs from a console font when it finds one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-setup-linux | kbd")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
