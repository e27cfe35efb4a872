# Installation and the Debian packages: `make install PREFIX=... DESTDIR=...` installs (and
# `make uninstall` removes what it installed, cmake/Uninstall.cmake), `make package` makes
# lumapix_<version>_<arch>.deb and lumapix-dbgsym_<version>_<arch>.deb, the debug information
# of the programs.
include(GNUInstallDirs)
# Whatever is installed without a component of its own belongs to the main package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME lumapix)

# The installed programs; each has its manual page man/<program>.1.in.
set(LUMA_PROGRAMS lumapix griscopy lumapix-export)

set(LUMA_STAGE_DIR ${CMAKE_BINARY_DIR}/package-files)

# Compressed as Debian wants it (gzip -9n: no name or time stamp inside), into the stage
# directory; the name of the file to install goes to OUT. Left uncompressed where there is no
# gzip.
find_program(LUMA_GZIP gzip)
function(luma_compressed file out)
  get_filename_component(name ${file} NAME)
  if(LUMA_GZIP)
    execute_process(COMMAND ${LUMA_GZIP} -9n -c ${file} OUTPUT_FILE ${LUMA_STAGE_DIR}/${name}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    set(${out} ${LUMA_STAGE_DIR}/${name}.gz PARENT_SCOPE)
  else()
    set(${out} ${file} PARENT_SCOPE)
  endif()
endfunction()

# The manual pages, with the version filled in.
set(LUMA_MAN_PAGES)
foreach(program IN LISTS LUMA_PROGRAMS)
  configure_file(${CMAKE_SOURCE_DIR}/man/${program}.1.in ${LUMA_STAGE_DIR}/${program}.1 @ONLY)
  luma_compressed(${LUMA_STAGE_DIR}/${program}.1 page)
  list(APPEND LUMA_MAN_PAGES ${page})
endforeach()

# The copyright file of the documentation directory (the package's name above the licence) and
# the Debian-format change log that a package carries beside CHANGELOG.md.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LUMA_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(WRITE ${LUMA_STAGE_DIR}/copyright
     "lumapix ${PROJECT_VERSION}: LUMAPIX, GRISCOPY and LUMAPIX-EXPORT\n\n${LUMA_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${LUMA_STAGE_DIR}/changelog @ONLY)
luma_compressed(${LUMA_STAGE_DIR}/changelog LUMA_CHANGELOG)
# The other texts compressed when they are over 4 kB; the copyright file never is.
function(luma_texts out)
  set(texts)
  foreach(text IN LISTS ARGN)
    set(doc ${CMAKE_SOURCE_DIR}/${text})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${doc})
    file(SIZE ${doc} size)
    if(size GREATER 4096)
      luma_compressed(${doc} doc)
    endif()
    list(APPEND texts ${doc})
  endforeach()
  set(${out} ${texts} PARENT_SCOPE)
endfunction()
luma_texts(LUMA_TEXTS README.md CHANGELOG.md)
set(LUMA_DOCS ${LUMA_STAGE_DIR}/copyright ${LUMA_CHANGELOG} ${LUMA_TEXTS})
# The design notes and the figures that the README links, beside its pictures.
luma_texts(LUMA_DOC_NOTES docs/design.md docs/performance.md)

# The programs are installed stripped, each linked to its debug file, which the debug package
# lumapix-dbgsym installs under lib/debug/.build-id/ (cmake/SplitDebug.cmake, after every link):
# there addr2line and debuggers find it for the installed program. The build tree's programs
# keep their debug information.
foreach(program IN LISTS LUMA_PROGRAMS)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DSTAGE=${LUMA_STAGE_DIR}
            -DOBJCOPY=${CMAKE_OBJCOPY} -DREADELF=${CMAKE_READELF}
            -P ${CMAKE_SOURCE_DIR}/cmake/SplitDebug.cmake
    VERBATIM)
  install(PROGRAMS ${LUMA_STAGE_DIR}/stripped/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${LUMA_STAGE_DIR}/debug/${program}/ DESTINATION lib/debug
          COMPONENT dbgsym EXCLUDE_FROM_ALL
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# Its documentation is the main package's, which it depends on.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc\")
  file(CREATE_LINK lumapix
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/lumapix-dbgsym\" SYMBOLIC)"
        COMPONENT dbgsym EXCLUDE_FROM_ALL)
install(FILES ${LUMA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LUMA_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The screenshots, so that the README's pictures show in the installed copy too; like the
# samples, which the programs open as they are, they stay uncompressed.
file(GLOB LUMA_SCREENSHOTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${LUMA_SCREENSHOTS} ${LUMA_DOC_NOTES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${SAMPLE_DIR}/sample.txt ${SAMPLE_DIR}/mono.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumapix)
set(CPACK_PACKAGE_VENDOR "the Lumapix developers")
set(CPACK_PACKAGE_CONTACT "the Lumapix developers <developers@lumapix.invalid>")
# Each package's description is its summary line and then the long text (CPack would put one
# summary, CPACK_PACKAGE_DESCRIPTION_SUMMARY, above both).
string(CONCAT LUMA_DESCRIPTION
  "viewer, converter and exporter of PC text-screen pictures\n"
  "LUMAPIX shows pictures of a PC colour text screen (frames of 4000 bytes,\n"
  "a character and an attribute byte for each of the 80x25 cells) in a\n"
  "terminal, one frame at a time, in the VGA colours and the code page 437\n"
  "glyphs. GRISCOPY appends a monochrome picture to a text file, one line\n"
  "for each screen row of 80 characters. LUMAPIX-EXPORT writes the frames\n"
  "of a colour picture as ANSI text, HTML, plain text or PNG.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The same commit, the same bytes: cmake/PackageDate.cmake fixes the time stamps.
set(CPACK_LUMA_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageDate.cmake)
# Two packages: lumapix (everything installed without a component of its own) and
# lumapix-dbgsym.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} dbgsym)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
string(TOUPPER ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} LUMA_MAIN_COMPONENT)
set(CPACK_DEBIAN_${LUMA_MAIN_COMPONENT}_PACKAGE_NAME lumapix)
set(CPACK_DEBIAN_${LUMA_MAIN_COMPONENT}_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_${LUMA_MAIN_COMPONENT}_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_${LUMA_MAIN_COMPONENT}_DESCRIPTION "${LUMA_DESCRIPTION}")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME lumapix-dbgsym)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "lumapix (= ${PROJECT_VERSION})")
string(CONCAT CPACK_DEBIAN_DBGSYM_DESCRIPTION
  "debug symbols for lumapix\n"
  "The debug information of the programs in the lumapix package, which\n"
  "addr2line and gdb find for the installed programs by their build IDs:\n"
  "with it, the place that a runtime error report names resolves to its\n"
  "source line.")
# lumapix-export draws PNG glyphs from a console font when it finds one.
set(CPACK_DEBIAN_${LUMA_MAIN_COMPONENT}_PACKAGE_RECOMMENDS "console-setup-linux | kbd")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
