# Installation and Debian packages. Two components, each its own package:
#   client -> pellam         the shell, its menu entry, icons, AppStream data, man page
#   server -> pellam-server  the API server, its systemd unit, defaults, man page
# `cpack` in a configured build directory writes both .deb files; binaries are
# stripped while they are staged, and debug symbols are left out.
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
#         -DPELLAM_API_BASE_URL=https://crm.example.org
#   cmake --build build-release --target pellam pellam-server
#   (cd build-release && cpack)
include(GNUInstallDirs)

set(PELLAM_PACKAGE_MAINTAINER "Pellam developers <packaging@pellam.com>"
    CACHE STRING "Maintainer named in the Debian packages")

# `install` and `cpack` need only the installed targets, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(pkg_src ${CMAKE_CURRENT_LIST_DIR})
set(pkg_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

# Debian wants man pages and changelogs compressed with gzip -9n (no name or
# time stamp, so the packages are reproducible).
find_program(GZIP_PROGRAM gzip REQUIRED)
function(pellam_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${source} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${source}")
  endif()
endfunction()

set(pellam_components "")
set(doc_files ${pkg_src}/debian/copyright)
pellam_gzip(${pkg_src}/debian/changelog ${pkg_out}/changelog.gz)

if(TARGET pellam)
  list(APPEND pellam_components client)
  pellam_gzip(${pkg_src}/man/pellam.1 ${pkg_out}/pellam.1.gz)
  install(TARGETS pellam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  install(FILES ${pkg_src}/pellam.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
  install(FILES ${pkg_src}/com.pellam.crm.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
  # Every size the artwork comes in, under the name the menu entry uses.
  foreach(icon IN ITEMS 32x32:32x32.png 128x128:128x128.png 512x512:icon.png)
    string(REPLACE ":" ";" icon ${icon})
    list(GET icon 0 size)
    list(GET icon 1 file)
    install(FILES ${PROJECT_SOURCE_DIR}/desktop/icons/${file}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
            RENAME pellam.png COMPONENT client)
  endforeach()
  install(FILES ${pkg_out}/pellam.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
  install(FILES ${doc_files} ${pkg_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellam COMPONENT client)
endif()

if(TARGET pellam-server)
  list(APPEND pellam_components server)
  pellam_gzip(${pkg_src}/man/pellam-server.1 ${pkg_out}/pellam-server.1.gz)
  install(TARGETS pellam-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${pkg_src}/server/pellam-server.service
          DESTINATION /lib/systemd/system COMPONENT server)
  # Readable by root alone: it may carry the password of the seeded accounts.
  install(FILES ${pkg_src}/server/pellam-server.default DESTINATION /etc/default
          RENAME pellam-server PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT server)
  install(FILES ${pkg_out}/pellam-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT server)
  install(FILES ${doc_files} ${pkg_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellam-server COMPONENT server)
  install(FILES ${pkg_src}/server/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pellam-server
          COMPONENT server)
endif()

if(NOT pellam_components)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellam)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELLAM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${pellam_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The unit and the defaults file have fixed places outside the prefix; staging
# through DESTDIR keeps every file inside the package tree.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELLAM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME pellam)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Programs the shell runs: the link scheme is registered through
# update-desktop-database and xdg-mime, and the web content runs under bwrap.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "bubblewrap, desktop-file-utils, xdg-utils")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "case work for the staff of a constituency office
Pellam is the desktop client of a case-management service for the staff of an
elected representative's constituency office. Staff open a case for each
request a constituent brings, work it through a board and queues, attach
documents, write replies from templates and log calls; they keep the records
of constituents and outside contacts and watch the office's open work on an
overview.
.
This package holds the desktop application. It talks to the one API server
chosen when it was built.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME pellam-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${pkg_src}/server/conffiles ${pkg_src}/server/postinst
    ${pkg_src}/server/prerm ${pkg_src}/server/postrm)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "API server for the Pellam case-management client
The server answers every request of the Pellam desktop client over HTTP:
sign-in and sessions, offices, cases with their notes, calls, documents and
labels, constituents, contacts, reply templates and the overview figures. It
keeps its records in one SQLite database.
.
This package runs it as a system service under its own user, with its data in
/var/lib/pellam-server.")

include(CPack)
