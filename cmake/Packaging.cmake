# The Debian package (cpack -G DEB): the files that `cmake --install` lays out, under /usr,
# with the dependencies that dpkg-shlibdeps finds from the shared libraries the console links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorell)
set(CPACK_PACKAGE_VENDOR Vantorell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantorell Desktop developers <desktop@vantorell.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTORELL_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linked library names them: Qt's own texts in Russian, and the
# sound back end.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, libqt5multimedia5-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "console of a live-chat operator for websites
The desktop console of an operator of the Vantorell live-chat service. After
signing in, the operator sees live who is on the customers' websites, chats
with visitors in tabs, co-browses their pages, answers with tagged quick
responses, is told of new messages by sound and notification, reads the
diagnostics log and mails bug reports. English and Russian interface.")

include(CPack)
