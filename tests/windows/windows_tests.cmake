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

add_test(NAME Windows.ProfileOfTheWindowsDirectoryIsCopiedOnce
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/isolate.sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/profile_adoption_test.sh
          ${VELTRANE_WINE} ${PROJECT_BINARY_DIR} $<TARGET_FILE:veltrane-convert> ${PROJECT_SOURCE_DIR}/samples)
set_tests_properties(Windows.ProfileOfTheWindowsDirectoryIsCopiedOnce PROPERTIES
  ENVIRONMENT "VELTRANE_TEST_HOMES=${VELTRANE_TEST_HOMES}")

# A run that never reads what is typed waits for ever: the timeout ends it.
add_test(NAME Windows.QuestionsAreAnsweredInTheConsole
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/isolate.sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/console_test.sh
          ${VELTRANE_WINE} ${PROJECT_BINARY_DIR} $<TARGET_FILE:veltrane-convert> ${PROJECT_SOURCE_DIR}/samples)
set_tests_properties(Windows.QuestionsAreAnsweredInTheConsole PROPERTIES TIMEOUT 180
  ENVIRONMENT "VELTRANE_TEST_HOMES=${VELTRANE_TEST_HOMES}")

# The setup is made by cpack before the tests (scripts/windows.sh).
add_test(NAME Windows.SetupInstallsRunsAndUninstallsSilently
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/isolate.sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/install_test.sh
          ${VELTRANE_WINE} ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/Veltrane-${PROJECT_VERSION}-setup.exe
          ${PROJECT_SOURCE_DIR}/samples)
set_tests_properties(Windows.SetupInstallsRunsAndUninstallsSilently PROPERTIES
  ENVIRONMENT "VELTRANE_TEST_HOMES=${VELTRANE_TEST_HOMES}")

# GoogleTest from the source Debian ships (googletest), built for Windows.
set(VELTRANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built for the Windows tests")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELTRANE_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(veltrane_test_setup OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/program_setup.cpp)
target_link_libraries(veltrane_test_setup PUBLIC veltrane_ui veltrane_version)

# One test program per folder, of the folder's tests that need neither Qt nor
# what only Linux has (the tests' `skip` list: file names, or gtest filters
# after FILTER), and tests of its own for Windows (WINDOWS_ONLY, in windows/);
# run under Wine as one test each.
function(veltrane_windows_test_dir dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SKIP;FILTER;LINKS;WINDOWS_ONLY")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  list(TRANSFORM arg_WINDOWS_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/windows/)
  list(APPEND srcs ${arg_WINDOWS_ONLY})
  foreach(skip ${arg_SKIP})
    list(FILTER srcs EXCLUDE REGEX "/${skip}$")
  endforeach()
  set(target test_${dir})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${arg_LINKS} veltrane_test_setup gtest gtest_main gmock)
  target_compile_definitions(${target} PRIVATE
    VELTRANE_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    VELTRANE_REAL_FIXTURES="${VELTRANE_REAL_FIXTURES}")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/windows/posix_compat.h)
  set(filter "")
  if(arg_FILTER)
    list(JOIN arg_FILTER ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  add_test(NAME Windows.${dir}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/isolate.sh ${VELTRANE_WINE} ${PROJECT_BINARY_DIR}
            $<TARGET_FILE:${target}> ${filter})
endfunction()

# FIFOs, sockets, modes, links, inode stamps, TMPDIR and XDG folders, errno
# names and the Wine-prefix registry are Linux's.
veltrane_windows_test_dir(platform LINKS veltrane_platform veltrane_dialogs
  WINDOWS_ONLY leftovers_windows_test.cpp
  SKIP file_ops_test.cpp profile_lookup_test.cpp registry_test.cpp safe_file_test.cpp services_test.cpp
  FILTER Leftovers.* Profile.CreatesFolderAndFileWithCrLf Profile.ReadOnlyFolderOrFileRefusesTheWrite
         Profile.WritesThroughALinkAndKeepsIt ProfilePath.ConfigDirVariableThenXdgThenHome
         TextFileOpen.FailsForUnreadableFile)
veltrane_windows_test_dir(dialogs LINKS veltrane_dialogs)
veltrane_windows_test_dir(lists LINKS veltrane_lists
  FILTER QuickBooksListsLoad.BadFilesFailWithoutContents QuickBooksListsLoad.UnreadableFileFails)
# Stamps set with utimensat.
veltrane_windows_test_dir(resolution LINKS veltrane_ui SKIP association_list_model_test.cpp)
# The ledger and the OFX/CSV readers are not in the Windows build; the Convert
# command's tests limit the file size and raise signals.
veltrane_windows_test_dir(engine LINKS veltrane_ui
  SKIP ledger_test.cpp print_spill_test.cpp csv_layout_test.cpp csv_reader_test.cpp csv_real_files_test.cpp
       csv_values_test.cpp input_format_test.cpp ofx_reader_test.cpp ofx_real_files_test.cpp
       convert_command_test.cpp)
# The window's folders and its QuickBooks folder from a Wine prefix wait for
# the window program on Windows.
veltrane_windows_test_dir(ui LINKS veltrane_ui SKIP duplicates_preview_test.cpp input_questions_test.cpp
  FILTER Buttons/BrowseFolders.* Cases/QuickBooksFolder.* FirstUseTest.FirstStartProposesASampleFileInTheRegisteredFolder
         ConverterDlgTest.SecondConvertWithTheSameFilesKeepsTheHistories)
# The batch converter's tests run it as a process through POSIX calls
# (batch_support.h); its runs on Windows are the comparison with the Linux
# build above.
