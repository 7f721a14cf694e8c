# What `cmake --install` puts where, and the Debian package made from it
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

install(TARGETS morvane morvane-edb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules the program loads when first needed, where it looks for them.
install(TARGETS morvane_charts morvane_tls LIBRARY DESTINATION ${MORVANE_MODULE_DIR})

set(MORVANE_APP_ID org.morvane.Morvane)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${MORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${MORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/morvane-edb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvane RENAME copyright)

# The window icon in every size the project draws (src/ui/pictures).
file(GLOB icon_pictures ${PROJECT_SOURCE_DIR}/src/ui/pictures/icon_*.png)
foreach(picture IN LISTS icon_pictures)
  string(REGEX REPLACE ".*icon_([0-9]+)\\.png$" "\\1" size "${picture}")
  install(FILES ${picture} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${MORVANE_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "Morvane developers")
set(CPACK_PACKAGE_CONTACT "Morvane developers <morvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household ledger: income, expenses and the balance")
set(CPACK_PACKAGE_DESCRIPTION "A small desktop household ledger. Records money coming in and going out
with its moment, way, amount and memo, keeps the running balance, lists,
copies and deletes entries, and keeps preset lists for the entry forms.
Free software under the MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link come from dpkg-shlibdeps; the fonts that
# draw Chinese text are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
# Chinese texts on Qt's standard buttons (确定, 取消).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
