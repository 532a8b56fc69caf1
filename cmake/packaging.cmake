# The Debian package: the client as one folder under /opt/quelmarsaas (whatever the install()
# rules of the default component put there), plus the pieces a desktop user expects. Built with
# `cpack --config CPackConfig.cmake` from an already built tree; see scripts/package.sh.
#
# The desktop pieces have absolute destinations and belong to their own component, left out of a
# plain `cmake --install`, which lays out a portable folder only.

set(QUELMARSAAS_PACKAGE_DIR "/opt/quelmarsaas")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${packaging_out}/launcher" "${packaging_out}/config-link")

# The launcher on the PATH and config.ini in /etc/opt, where an administrator's changes are kept
# over upgrades (a conffile); the client still finds it beside its executable through the link.
file(CREATE_LINK "${QUELMARSAAS_PACKAGE_DIR}/quelmarsaas" "${packaging_out}/launcher/quelmarsaas" SYMBOLIC)
file(CREATE_LINK "/etc/opt/quelmarsaas/config.ini" "${packaging_out}/config-link/config.ini" SYMBOLIC)

# Files that carry the version; Debian wants the manual page and changelog compressed without a
# time stamp in them.
configure_file(packaging/quelmarsaas.metainfo.xml "${packaging_out}/quelmarsaas.metainfo.xml" @ONLY)
foreach(doc quelmarsaas.1 changelog)
  configure_file("packaging/${doc}" "${packaging_out}/${doc}" @ONLY)
  execute_process(COMMAND gzip -9nf "${packaging_out}/${doc}" RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()

install(FILES "${packaging_out}/launcher/quelmarsaas" DESTINATION /usr/bin COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES "${packaging_out}/config-link/config.ini" DESTINATION "${QUELMARSAAS_PACKAGE_DIR}"
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES packaging/config.ini DESTINATION /etc/opt/quelmarsaas COMPONENT desktop EXCLUDE_FROM_ALL)
# The marker that makes the client keep every user's data in that user's folders (a portable
# folder, laid out by a plain `cmake --install`, has none).
install(FILES packaging/installed-by-package DESTINATION "${QUELMARSAAS_PACKAGE_DIR}" COMPONENT desktop
        EXCLUDE_FROM_ALL)
install(FILES packaging/quelmarsaas.desktop DESTINATION /usr/share/applications COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES "${packaging_out}/quelmarsaas.metainfo.xml" DESTINATION /usr/share/metainfo
        COMPONENT desktop EXCLUDE_FROM_ALL)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES "packaging/icons/${size}.png" DESTINATION "/usr/share/icons/hicolor/${size}x${size}/apps"
          RENAME quelmarsaas.png COMPONENT desktop EXCLUDE_FROM_ALL)
endforeach()
install(FILES packaging/icons/quelmarsaas.svg DESTINATION /usr/share/icons/hicolor/scalable/apps
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES "${packaging_out}/quelmarsaas.1.gz" DESTINATION /usr/share/man/man1 COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES packaging/copyright "${packaging_out}/changelog.gz" DESTINATION /usr/share/doc/quelmarsaas
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES app/config.ini.example DESTINATION /usr/share/doc/quelmarsaas/examples COMPONENT desktop
        EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides RENAME quelmarsaas
        COMPONENT desktop EXCLUDE_FROM_ALL)

# The package's runtime needs beyond the linked libraries (found by dpkg-shlibdeps): the engine's
# helper process, the exact engine version the client checks at start, the desktop's opener, a
# font with Chinese glyphs, and the print service's library, loaded when the first page is printed.
set(webengine_version "${Qt6WebEngineCore_VERSION}")
string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)\\.([0-9]+).*" "\\3" webengine_patch "${webengine_version}")
string(REGEX REPLACE "^([0-9]+\\.[0-9]+)\\..*" "\\1" webengine_minor "${webengine_version}")
math(EXPR webengine_next_patch "${webengine_patch} + 1")
set(webengine_next "${webengine_minor}.${webengine_next_patch}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelmarsaas)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quelmarsaas")
set(CPACK_PACKAGE_CONTACT "Quelmarsaas developers <packages@quelmarsaas.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quelmarsaas business system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One window that opens the Quelmarsaas web-based business system in an\n\
embedded Chromium browser (Qt WebEngine): a loading screen, a switch to\n\
backup hosts when a host fails, silent downloads opened when finished,\n\
printing and zoom. Each user keeps a profile, a cache and downloads of\n\
their own.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${QUELMARSAAS_PACKAGE_DIR}")
set(CPACK_INSTALL_PREFIX "${QUELMARSAAS_PACKAGE_DIR}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Every component in one package: the default one (the client folder) and the desktop pieces.
set(CPACK_COMPONENTS_ALL Unspecified desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(QUELMARSAAS_OWN_DEPENDS
    "libqt6webenginecore6-bin (>= ${webengine_version}), libqt6webenginecore6 (>= ${webengine_version}), libqt6webenginecore6 (<< ${webengine_next}~), xdg-utils, publicsuffix, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, libcups2")
# The linked libraries' packages join these when cpack runs, each package named once.
configure_file(cmake/package_depends.cmake.in "${packaging_out}/package_depends.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${packaging_out}/package_depends.cmake")
# Chinese input with Fcitx 5 needs its Qt 6 front end (IBus's comes with Qt).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-user-dirs, fcitx5-frontend-qt6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/../packaging/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)

# Where the package lands, for the tests and the build script.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QUELMARSAAS_DEB_PATH "${CMAKE_BINARY_DIR}/package/quelmarsaas_${PROJECT_VERSION}_${deb_architecture}.deb")
