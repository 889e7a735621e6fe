# The Debian package: `cpack -G DEB` in the build folder (scripts/package). The executable goes
# to lib/controle-acesso, started by the launcher in bin, which gives it its station folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON) # scripts/package builds the executable alone

install(TARGETS controle-acesso RUNTIME DESTINATION lib/controle-acesso)
install(PROGRAMS packaging/controle-acesso DESTINATION bin)
install(FILES packaging/controle-acesso.desktop DESTINATION share/applications)
install(FILES db/schema.sql db/schema-mariadb.sql DESTINATION share/controle-acesso/db OPTIONAL)
# The README links into docs/, kept beside it as in the sources.
install(FILES README.md packaging/copyright DESTINATION share/doc/controle-acesso)
install(DIRECTORY docs DESTINATION share/doc/controle-acesso)
# The example station folder is made by the launcher at a user's first start, from the demo's
# sources and the schema, so that its dates count from that day.
install(DIRECTORY demo/ DESTINATION share/controle-acesso/demo)
install(PROGRAMS scripts/make-demo-station DESTINATION share/controle-acesso/scripts)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME controle-acesso)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Controle de acesso <controle-acesso@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Estação de controle de acesso da academia")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The libraries the executable links, found by dpkg-shlibdeps; the Qt plug-ins it loads at run
# time (the window's platform, the database drivers) and its font are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# sqlite3 makes the example station's database at a user's first start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-mysql, libqt6sql6-odbc, fonts-dejavu-core, sqlite3")
# The check-in store's default ODBC driver (FreeTDS), needed only where a check-in server is set.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
# After installing: who may use the serial ports.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
