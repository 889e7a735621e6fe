# The Debian package: `cpack -G DEB` in the build folder (scripts/package). The executable goes
# to lib/controle-acesso, started by the launcher in bin, which gives it its station folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON) # scripts/package builds the executable alone

install(TARGETS controle-acesso RUNTIME DESTINATION lib/controle-acesso)
install(PROGRAMS packaging/controle-acesso DESTINATION bin)
install(FILES packaging/controle-acesso.desktop DESTINATION share/applications)
install(FILES db/schema.sql db/schema-mariadb.sql DESTINATION share/controle-acesso/db OPTIONAL)
install(FILES README.md docs/configuracoes.md DESTINATION share/doc/controle-acesso)
# The example station folder: the demo, with its database made from the schema.
install(CODE "execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/scripts/make-demo-station\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/controle-acesso/exemplo\"
                  COMMAND_ERROR_IS_FATAL ANY)")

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
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-mysql, libqt6sql6-odbc, fonts-dejavu-core")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
