# The Windows build's packages: cpack -G NSIS makes Veltrane-<version>-setup.exe
# (Program Files, an uninstaller, an option to put the folder on PATH) and
# cpack -G ZIP a zip of the same files. The help file lies beside the
# program, where it looks first.
install(TARGETS veltrane-convert RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/ui/help/veltrane.HLP DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
install(FILES ${PROJECT_SOURCE_DIR}/samples/sample-lists.iif ${PROJECT_SOURCE_DIR}/samples/sample.qif
        DESTINATION samples)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Veltrane)
set(CPACK_PACKAGE_VENDOR Pelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELTRANE_SUMMARY}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Veltrane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Veltrane)
set(CPACK_PACKAGE_FILE_NAME Veltrane-${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright)
set(CPACK_SOURCE_GENERATOR "")

# NSIS: 64-bit Program Files, the program's icon, and the PATH page.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit setup for the 64-bit program (Unicode, as every call of the program).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_PACKAGE_NAME "Veltrane ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Veltrane ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/veltrane.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/veltrane.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME veltrane-convert.exe)
set(CPACK_NSIS_URL_INFO_ABOUT "${VELTRANE_HOMEPAGE}")
set(CPACK_NSIS_CONTACT "${VELTRANE_MAINTAINER}")
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# Veltrane-<version>-setup.exe and Veltrane-<version>-win64.zip.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows-cpack.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/windows-cpack.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/windows-cpack.cmake)
include(CPack)
