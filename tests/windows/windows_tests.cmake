# The tests of the Windows build, run under Wine (wine.sh: one prefix in the
# build folder, made once). The comparison with the Linux build needs that
# build's converter: VELTRANE_LINUX_CONVERTER.
set(VELTRANE_WINE ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh)
set(VELTRANE_LINUX_CONVERTER "${PROJECT_SOURCE_DIR}/build/app/veltrane-convert" CACHE FILEPATH
    "The Linux build's veltrane-convert, which the Windows build is compared with")
set(VELTRANE_TEST_HOMES "${CMAKE_CURRENT_BINARY_DIR}/homes")
file(MAKE_DIRECTORY "${VELTRANE_TEST_HOMES}")

add_test(NAME Windows.ConvertsAsTheLinuxBuild
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/isolate.sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/compare_test.sh
          ${VELTRANE_WINE} ${PROJECT_BINARY_DIR} $<TARGET_FILE:veltrane-convert> ${VELTRANE_LINUX_CONVERTER}
          ${PROJECT_SOURCE_DIR}/samples ${VELTRANE_REAL_FIXTURES})
set_tests_properties(Windows.ConvertsAsTheLinuxBuild PROPERTIES
  ENVIRONMENT "VELTRANE_TEST_HOMES=${VELTRANE_TEST_HOMES}")

# The setup is made by cpack before the tests (scripts/windows.sh).
add_test(NAME Windows.SetupInstallsRunsAndUninstallsSilently
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/isolate.sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/install_test.sh
          ${VELTRANE_WINE} ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/Veltrane-${PROJECT_VERSION}-setup.exe
          ${PROJECT_SOURCE_DIR}/samples)
set_tests_properties(Windows.SetupInstallsRunsAndUninstallsSilently PROPERTIES
  ENVIRONMENT "VELTRANE_TEST_HOMES=${VELTRANE_TEST_HOMES}")
